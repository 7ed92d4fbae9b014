// Leaderboards and user names: the board of a level after each run with the player's own
// place, the random name suggestions, and the name entry that scores and published levels
// carry.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/net/http.h"

namespace zv {

class Button;
class Image;
class InputField;
class PlayHud;
class Random;
class RectTransform;
class Text;

// Random suggestions such as BraveOtter417.
struct UsernameGenerator {
    static const std::vector<std::string> colors, adjectives, animals;
    // An adjective or a colour (even odds), then an animal; each word drawn uniformly.
    static std::string UserName(Random& random);
};

// One row of a drawn board.
struct LeaderboardRow {
    int rank = 0;
    std::string username;
    int score = 0;
    bool mine = false;  // the player's own place
};

// The player's 0-based place for `score` under `username`: estimated past the board when the
// score is below its lowest, else the board entry with that score and name (none without).
std::optional<int> PlaceIndex(const LeaderboardResponse& board, int score,
                              const std::string& username);
// Exactly ten rows ("---" and 0 where the board has no entry), and an eleventh for the
// player when the place is beyond them.
std::vector<LeaderboardRow> LeaderboardRows(const LeaderboardResponse& board, int score,
                                            const std::string& username);
// The rows as JSON: [{"rank","username","score","mine"}, ...].
std::string LeaderboardJson(const std::vector<LeaderboardRow>& rows);

class LeaderboardRowController : public Component {
  public:
    Color evenColor = Color::FromHex("#F4F5FB"), oddColor = Color::FromHex("#FFFFFF");
    Color textColor = Color::FromHex("#20243A"), currentEntryTextColor = Color::FromHex("#FF4F8B");
    Image* bgImage = nullptr;
    Text *rank = nullptr, *username = nullptr, *score = nullptr;

    void Show(const LeaderboardRow& row, bool even);

  protected:
    bool wantsUpdate() const override { return false; }
};

// The board beside the end-of-run screen. Each time it is shown for a run outside the editor
// preview it submits the run's score and draws the answer; offline it shows its error look.
class LeaderboardController : public Component {
  public:
    static constexpr double kPollSeconds = 0.1;
    enum class Status {
        Idle,
        InProgress,
        Success,
        ConnectionError,
        ProtocolError,
        DataProcessingError
    };

    RectTransform* container = nullptr;  // the rows
    GameObject* progressIndicator = nullptr;
    GameObject* error = nullptr;
    GameObject* namePanel = nullptr;  // the name entry, shown while the player has none
    // The run's score and the level's id; read from the level controller when unset.
    std::optional<int> scoreOverride;

    Status submittingScore = Status::Idle;
    // The last answer said the player's name belongs to another player.
    bool nameTaken = false;
    std::optional<LeaderboardResponse> leaderboardResponse;
    int score = 0;
    std::vector<LeaderboardRow> rows;  // as drawn
    std::vector<LeaderboardRowController*> rowControllers;

    void SubmitScore();
    void RenderLeaderboard();

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine Submit(ScoreInfo info);
    Routine Await();
    // Opens the name entry and submits once a name is set; `taken`: the refused one.
    void AskForName(const std::string& taken);
    Subscription nameSet_;
};

// The name entry: a fresh suggestion for a player without a name or whose name belongs to
// another player, the stored one otherwise.
class UsernameController : public Component {
  public:
    static constexpr const char* kEmptyMessage = "Username cannot be empty.";
    static constexpr const char* kAskPrompt = "Choose a user name\nfor the leaderboard";
    // {0}: the refused name.
    static constexpr const char* kTakenPrompt =
        "{0}\nbelongs to another player.\nChoose another name";
    static constexpr const char* kTakenMessage =
        "This user name belongs to another player. Please choose another.";
    static inline Event<const std::string&> onUsernameChange;

    InputField* usernameField = nullptr;
    GameObject* parentPanel = nullptr;
    Button* refresh = nullptr;
    Text* prompt = nullptr;
    // The name the service refused; empty while none was.
    std::string takenName;

    void RefreshUsername();
    void SetUsername();
    // The service refused `name`: the entry says so and offers another.
    void AskAgain(const std::string& name);

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    void Fill();
    bool started_ = false;
};

// Adds the board to every end-of-run screen of a play scene's HUD (the results and the
// end-of-level panel).
void AttachLeaderboards(PlayHud& hud);

}  // namespace zv
