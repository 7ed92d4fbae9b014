// Themes unlock one after another with wins. The theme list, opened from the play scene's
// themes button, shows every theme with a picture drawn from its world's colours, its unlock
// condition and its use control; using one saves it and restarts the level in that world. A
// badge on the button counts the unlocked themes.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "track/world_attribute.h"

namespace zv {

class AnimatedPanel;
class Button;
class Image;
class RectTransform;
class Text;
struct UserSettingsData;

// Wins a theme needs: max(1, 4 x (k - 1)) for the first table position k with its type.
int LevelsToUnlock(const std::vector<ThemeWorld>& table, ThemeType type);
bool ThemeUnlocked(const std::vector<ThemeWorld>& table, ThemeType type, int completes);
// completes / LevelsToUnlock, within 0..1.
float ThemeProgress(const std::vector<ThemeWorld>& table, ThemeType type, int completes);
int UnlockedThemeCount(const std::vector<ThemeWorld>& table, int completes);
// "WIN {0} LEVELS".
std::string UnlockText(int levels);

class ThemeCellController : public Component {
  public:
    Image* bgImage = nullptr;
    Color onBgSprite = Color::FromHex("#FFFFFF"), offBgSprite = Color::FromHex("#C9CCE0");
    GameObject* onImage = nullptr;   // the picture, in colour
    GameObject* offImage = nullptr;  // its grey cover while locked
    Text* titleText = nullptr;
    Text* detailText = nullptr;
    Text* levelCountText = nullptr;
    Image* progress = nullptr;
    GameObject* levelCount = nullptr;
    GameObject* use = nullptr;
    GameObject* used = nullptr;
    Button* useButton = nullptr;
    // The table and the row's entry in it.
    const std::vector<ThemeWorld>* table = nullptr;
    int item = 0;
    const UserSettingsData* profile = nullptr;
    Event<const ThemeWorld&> onEquip;

    // The row's use button.
    void OnEquip();
    void Refresh();

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    Subscription click_;
};

class ThemeListController : public Component {
  public:
    // Builds one row under the list's content.
    std::function<ThemeCellController&(RectTransform& content)> themeCellTemplate;
    RectTransform* content = nullptr;
    const std::vector<ThemeWorld>* table = nullptr;  // null: the authored worlds
    // Reloads the play scene, so the level is rebuilt in the new theme.
    std::function<void()> restart;
    const ThemeWorld* currentTheme = nullptr;
    float rowHeight = 132;

    void UpdateList();
    void HandleUse(const ThemeWorld& item);
    const std::vector<ThemeCellController*>& rows() const { return rows_; }
    const std::vector<ThemeWorld>& Table() const;

  protected:
    void OnEnable() override { UpdateList(); }
    bool wantsUpdate() const override { return false; }

  private:
    std::vector<ThemeCellController*> rows_;
    SubscriptionBag bindings_;
};

class ThemeNotifBadgeController : public Component {
  public:
    GameObject* badge = nullptr;
    Text* text = nullptr;
    const std::vector<ThemeWorld>* table = nullptr;

    void UpdateBadgeVisibility();

  protected:
    void Start() override;
    void OnDestroy() override { stars_.Reset(); }
    bool wantsUpdate() const override { return false; }

  private:
    Subscription stars_;
};

// The panel and its list on the play scene's canvas, opened by `opener`, with the badge on
// it. The list restarts the level through the scene navigator.
ThemeListController& BuildThemeList(RectTransform& canvasRoot, Button& opener);

}  // namespace zv
