// The "Dashboard" scene, the game's home screen: two tabs (the built-in songs, and the
// online levels), the diamond total, the level-editor and settings buttons, the song list
// with its section bar and search, the keys that walk it, and the free-diamonds offer that
// sometimes opens on arrival.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include "core/enums.h"
#include "core/level_info.h"
#include "online/user_levels.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "shell/shell_scenes.h"

namespace zv {

class AnimatedPanel;
class CollectibleUiController;
class Button;
class GoalListController;
class Image;
class InputField;
class ListView;
class SongListAdapter;
class SongListRenderer;
class SongSectionAdapter;
class SongRowView;
class RectTransform;
class Text;

// Grants diamonds for a rewarded video: the base reward times the remote multiplier.
class FreeDiamondsScreenController : public Component {
  public:
    static constexpr const char* kPlacement = "free_diamonds";
    AnimatedPanel* panel = nullptr;
    Text* diamondsText = nullptr;
    Button* watchButton = nullptr;
    int diamonds = 200;

    void HandleRewardedAdControllerSuccess(AdRewardMode mode);

  protected:
    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    SubscriptionBag bindings_;
    Subscription success_;
};

class DashboardController : public Component {
  public:
    FreeDiamondsScreenController* freeCoinsPanel = nullptr;
    Image* levelsButton = nullptr;
    Image* userLevelsButton = nullptr;
    Color onColor = Color::FromHex("#FFFFFF");
    Color offColor = Color::FromHex("#FFFFFF40");
    GameObject* levels = nullptr;
    GameObject* userLevels = nullptr;
    GameObject* levelEditorButton = nullptr;
    GameObject* goalsButton = nullptr;  // behind the remote GOALS switch
    Text* diamondsText = nullptr;
    CollectibleUiController* totals = nullptr;
    SongListRenderer* songList = nullptr;
    // The scene's button wiring, dropped with the scene.
    SubscriptionBag bindings;

    // Kept for the run, not in the profile.
    static inline std::optional<LevelInfo> LastPlayedSong;
    static inline MusicSection LastSelectedSongSection = MusicSection::All;
    // The online section's own, so both read one value.
    static inline UserListType& LastSelectedUserListType =
        UserSongListController::LastSelectedUserListType;
    static inline DashboardTabMode LastSelectedTabMode = DashboardTabMode::Levels;
    static void ResetStatics();

    // Fills the online tab (RegisterGameScenes sets it); unset, the tab says what it needs.
    static inline std::function<void(RectTransform& tab)> userLevelsBuilder;

    void ShowLevels() { SetTabMode(DashboardTabMode::Levels); }
    void ShowUserLevels() { SetTabMode(DashboardTabMode::UserLevels); }
    void SetTabMode(DashboardTabMode mode);
    void DashboardSearchClick();
    void DashboardSearch(const std::string& text);
    void OpenEditor();

  protected:
    void Awake() override;
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    void ShowEditorButton();
    Subscription claims_;
};

// Arrow keys, Page Up/Down, Home and End move a focus frame through the song rows, keeping
// it in view; Enter opens the focused song as a tap on it would.
class DashboardKeys : public Component {
  public:
    SongListAdapter* adapter = nullptr;
    InputField* search = nullptr;
    GameObject* songsTab = nullptr;
    // Index among the songs shown; -1 before the first key.
    int focused = -1;

    void Move(int by);
    void MoveTo(int index);
    void Open();

  protected:
    void Update() override;

  private:
    void KeepInView();
    void ShowFocus();
    int pageRows() const;
};

// What the scene is built of, for the tests that drive it.
struct DashboardScene {
    DashboardController* controller = nullptr;
    SongListRenderer* renderer = nullptr;
    SongListAdapter* adapter = nullptr;
    SongSectionAdapter* sections = nullptr;
    InputField* search = nullptr;
    DashboardKeys* keys = nullptr;
    Button* levelsTab = nullptr;
    Button* userLevelsTab = nullptr;
    Button* editor = nullptr;
    Button* settings = nullptr;
    Button* goals = nullptr;
    GoalListController* goalList = nullptr;
    FreeDiamondsScreenController* freeDiamonds = nullptr;
    // The online tab's content, where the online levels go.
    RectTransform* userLevelsPanel = nullptr;
};

DashboardScene BuildDashboardScene(Engine& engine);

// The shell's scenes with this dashboard for "Dashboard" (unless the caller gives one) and
// the theme list joined to every play scene that has a themes button.
void RegisterGameScenes(Engine& engine, ShellScenes builders = {});

}  // namespace zv
