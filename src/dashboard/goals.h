// Goals: rewards that unlock at star totals and are claimed for free or by a rewarded video.
// The goal list with each goal's progress and claim, the badge counting goals ready to
// claim, and the progress screen that counts a level's stars towards the next goal. All of
// it shows only while the remote GOALS switch is on.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/tween/tween.h"

namespace zv {

class AnimatedPanel;
class Button;
class Image;
class RectTransform;
class Text;
class UserSettings;

struct GoalItem {
    std::string name;
    std::string detail;
    bool rewarded = true;  // claimed by a video; false: for free
    GoalType type = GoalType::LevelEditor;
    int starsToUnlock = 0;
    std::string sprite;  // icon, grey while locked and coloured once reached
    Color color;

    bool Unlocked(const UserSettings& p) const;
    float Progress(const UserSettings& p) const;
    bool Claimed(const UserSettings& p) const;
    // Claims (true) and saves either way.
    void SetClaimed(UserSettings& p, bool claimed) const;
};

// The goals authored for this game, in star order.
const std::vector<GoalItem>& GoalTable();
// Goals unlocked and not yet claimed.
int ClaimableGoalCount(const std::vector<GoalItem>& table, const UserSettings& p);
// The goal a rise from `oldStars` works towards: the first not reached now and above
// `oldStars`; null when every goal is already reached.
const GoalItem* NextGoal(const std::vector<GoalItem>& table, const UserSettings& p, int oldStars);

class GoalCellController : public Component {
  public:
    Image* bgImage = nullptr;
    Image* onImage = nullptr;  // filled to the progress
    Text* titleText = nullptr;
    Text* starCountText = nullptr;
    GameObject *starCount = nullptr, *launch = nullptr, *claim = nullptr, *claimFree = nullptr,
               *equip = nullptr;
    Button *launchButton = nullptr, *claimButton = nullptr, *claimFreeButton = nullptr;
    const GoalItem* item = nullptr;
    Event<const GoalItem&> onClaim, onFreeClaim;
    // Opens the level editor for the editor goal.
    std::function<void()> openEditor;

    void OnLaunch();
    void Refresh();

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }

  private:
    SubscriptionBag clicks_;
};

class GoalListController : public Component {
  public:
    static constexpr const char* kPlacement = "claim_goal";
    RectTransform* content = nullptr;
    const std::vector<GoalItem>* table = nullptr;  // null: GoalTable()
    float rowHeight = 120;
    const GoalItem* currentGoal = nullptr;
    std::function<void()> openEditor;

    void UpdateList();
    void HandleClaim(const GoalItem& goal);
    void HandleFreeClaim(const GoalItem& goal);
    void HandleRewardedAdControllerSuccess(AdRewardMode mode);
    const std::vector<GoalCellController*>& rows() const { return rows_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    void Claimed(const GoalItem& goal);
    std::vector<GoalCellController*> rows_;
    SubscriptionBag bindings_;
    Subscription video_;
};

class GoalNotifBadgeController : public Component {
  public:
    GameObject* badge = nullptr;
    Text* text = nullptr;
    const std::vector<GoalItem>* table = nullptr;

    void UpdateBadgeVisibility();

  protected:
    void Start() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    SubscriptionBag notices_;
};

// After a level that raised the star total: the stars count up towards the next goal, then
// its claim (or a close) is offered.
class ProgressScreenController : public Component {
  public:
    static constexpr double kCountSeconds = 1.5, kHoldSeconds = 1.0;
    AnimatedPanel* panel = nullptr;
    int oldStars = 0, newStars = 0;
    GameObject *closePanel = nullptr, *claimPanel = nullptr, *claimFreePanel = nullptr;
    Text* goalNameText = nullptr;
    Image* colorImage = nullptr;
    Image* grayImage = nullptr;
    Text* starCountText = nullptr;
    Button *claimButton = nullptr, *claimFreeButton = nullptr, *closeButton = nullptr;
    const std::vector<GoalItem>* table = nullptr;
    const GoalItem* currentGoal = nullptr;

    // Shows the screen for a rise from `from` to `to` (the profile still holds `from`).
    void Present(int from, int to);
    void HandleClaim();
    void HandleRewardedAdControllerSuccess(AdRewardMode mode);

  protected:
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine Count();
    Subscription video_;
    SubscriptionBag clicks_;
};

// The goal list panel with its opener's badge, under `root`.
GoalListController& BuildGoalList(RectTransform& root, Button& opener);
ProgressScreenController& BuildProgressScreen(RectTransform& root);

}  // namespace zv
