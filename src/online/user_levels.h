// Other players' levels: the New, Trending and Picks tabs, each a recycling list of rows
// filled from the level service, and the search field that opens a level by its code. Every
// way in ends in the read by code, which opens the level in Search mode. The panel is built
// under any parent, so the song list screen and the dashboard host the same one.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/enums.h"
#include "core/level_info.h"
#include "platform/engine/color.h"
#include "platform/engine/object.h"
#include "platform/ui/scroll_view.h"

namespace zv {

class Button;
class CanvasGroup;
class Image;
class InputField;
class Text;
struct UserSettingsData;

// One row: the level's texts, its play count and creator when it has them, its mode badge,
// and a dimmer look once the player has opened it.
class UserLevelButtonController : public Component {
  public:
    static constexpr float kOpenedAlpha = 0.6f;
    static constexpr const char* kPlaysFormat = "{0} PLAYS";

    Text *songName = nullptr, *artistName = nullptr, *creatorName = nullptr, *idText = nullptr,
         *playCount = nullptr, *levelModeText = nullptr;
    GameObject *creatorPanel = nullptr, *playCountPanel = nullptr, *levelModeButton = nullptr;
    Button* playButton = nullptr;
    Image* background = nullptr;
    CanvasGroup* rootCanvasGroup = nullptr;
    // Null: the player's profile.
    const UserSettingsData* profile = nullptr;

    void Show(const LevelInfo& level, Color backgroundColor);
    const LevelInfo& levelInfo() const { return level_; }
    // The row's play button: the selection sound, then the level read again by its code.
    void Play();

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    LevelInfo level_;
};

// One tab's list: fetched when the adapter starts (from the cache when it holds the list),
// then shown whole in the service's order. A list that could not be fetched says so and is
// asked for again each time its tab is shown, until it arrives.
class UserLevelsListAdapter : public Component, public ListAdapter {
  public:
    static constexpr float kRowHeight = 118, kRowWidth = 660;
    static constexpr const char* kEmptyNote = "No levels here yet.";
    static constexpr const char* kFailedNote =
        "This list could not be fetched.\nIt is asked for again when you come back to it.";

    UserListType type = UserListType::New;
    GameObject* loading = nullptr;
    Text* note = nullptr;  // shown over an empty list: why it is empty
    ListView* list = nullptr;
    std::vector<Color> backgrounds;  // in turn by row index
    std::vector<LevelInfo> Data;

    bool loaded() const { return loaded_; }
    bool failed() const { return failed_; }
    // The row bound to item i, if one is shown.
    UserLevelButtonController* RowAt(int index) const;

    // --- ListAdapter
    int ItemCount() const override { return int(Data.size()); }
    float ItemSize(int) const override { return kRowHeight; }
    RectTransform& CreateRow(int index, RectTransform& content) override;
    void BindRow(RectTransform& row, int index) override;

  protected:
    void Start() override;
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine RetrieveDataAndUpdate();
    bool started_ = false, loaded_ = false, failed_ = false;
};

// The three tabs; the shown one is remembered for the rest of the app run.
class UserSongListController : public Component {
  public:
    static inline UserSongListController* Instance = nullptr;
    // The tab the section opens on: Trending until the player picks one.
    static inline UserListType LastSelectedUserListType = UserListType::Trending;

    Image *newBg = nullptr, *trendingBg = nullptr, *picksBg = nullptr;
    GameObject *newContainer = nullptr, *trendingContainer = nullptr, *picksContainer = nullptr;
    // By UserListType: each tab's button and list.
    std::array<Button*, 3> tabButtons{};
    std::array<UserLevelsListAdapter*, 3> lists{};

    UserListType Type() const { return _type; }
    // The section is shown: it opens on the remembered tab.
    void ShowSection();
    void SetType(UserListType type);
    void OnTapNew() { SetType(UserListType::New); }
    void OnTapTrending() { SetType(UserListType::Trending); }
    void OnTapPicks() { SetType(UserListType::OurPicks); }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    void ShowTab(UserListType type, bool on);
    UserListType _type = UserListType::New;
    bool shownOnce_ = false;
};

class LevelSearchController : public Component {
  public:
    InputField* levelSearchTextField = nullptr;
    void SearchLevelIdWrap();
    void SearchCode(const std::string& code);

  protected:
    bool wantsUpdate() const override { return false; }
};

struct OnlineTab {
    GameObject* root = nullptr;
    UserSongListController* tabs = nullptr;
    std::array<UserLevelsListAdapter*, 3> lists{};  // by UserListType
    std::array<Button*, 3> tabButtons{};            // by UserListType
    LevelSearchController* search = nullptr;
    Button* searchButton = nullptr;
};

// The whole section under `parent`, stretched to fill it.
OnlineTab BuildOnlineTab(RectTransform& parent);

}  // namespace zv
