/*
 * Keeps a button's interactable state in step with an ad gate's readiness and turns a press into a
 * video request and an intent report. Awake disables the button and subscribes to its clicks;
 * Follow, run on each enable, listens to the gate that Gate picks and copies its present
 * readiness. ShowRewardedVideo picks the gate and asks it again at press time.
 */
#include "play/reward_button.h"

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/ui/controls.h"
#include "play/ad_gate.h"

namespace zv {

RewardedAdsButtonController& RewardedAdsButtonController::Of(Button& button) {
    if (auto* c = button.gameObject().GetComponent<RewardedAdsButtonController>())
        return *c;
    return button.gameObject().AddComponent<RewardedAdsButtonController>();
}

void RewardedAdsButtonController::Awake() {
    if (!button_)
        button_ = gameObject().GetComponent<Button>();
    if (!button_) {
        log::Error("a reward button without a button on " + gameObject().name);
        return;
    }
    button_->SetInteractable(false);
    subscriptions_ += button_->onClick.Subscribe([this] { ShowRewardedVideo(); });
}

void RewardedAdsButtonController::OnDestroy() {
    subscriptions_.Clear();
    ready_.Reset();
    followed_ = nullptr;
}

AdGate* RewardedAdsButtonController::Gate() const {
    AdGate* g = gate ? gate() : nullptr;
    return g ? g : AdGate::current;
}

void RewardedAdsButtonController::Follow() {
    AdGate* g = Gate();
    if (g != followed_) {
        followed_ = g;
        ready_ = g ? g->rewardedReady.Subscribe([this](bool ready) {
            if (button_)
                button_->SetInteractable(ready);
        })
                   : Subscription();
    }
    // Runs even when the gate is unchanged, so a re-enabled button shows the present readiness;
    // with no gate it is disabled.
    if (button_)
        button_->SetInteractable(g && g->RewardedReady());
}

void RewardedAdsButtonController::ShowRewardedVideo() {
    AdGate* g = Gate();
    if (!g || !g->RewardedReady()) {
        log::Info("no rewarded video ready for " + location);
        return;
    }
    if (onPress)
        onPress();
    else
        g->ShowRewarded(mode, location);
    // A press that found no video has already returned and reports nothing.
    if (reportIntent)
        reportIntent(location, section);
}

}  // namespace zv
