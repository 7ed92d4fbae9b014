/*
 * Decides what the player sees when an attempt ends and runs the revive countdown. Enabling a win
 * or lose panel picks between its offer screen and its result screen. The countdown ends in
 * NoThanks, by button or by time, which leads through Decline to End and the onEndOrSkip event;
 * Revive stops the clock but leaves that way out open. The two flags declined_ and ended_ let both
 * sources of a refusal and both sources of an ending meet without running twice.
 */
#include "play/outcome_screens.h"

#include <cmath>

#include "core/enums.h"
#include "core/remote_config.h"
#include "platform/engine/engine.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_tween.h"
#include "play/ad_gate.h"
#include "play/level_controller.h"
#include "play/level_outcome.h"
#include "play/reward_button.h"

namespace zv {

namespace {

LevelController* LevelOr(LevelController* level) {
    return level ? level : LevelController::instance;
}

void ShowOneOf(GameObject* on, GameObject* off) {
    // Hiding comes first, so if both pointers name the same object it ends up shown.
    if (off)
        off->SetActive(false);
    if (on)
        on->SetActive(true);
}

GameObject* EndOrMain(LevelController* level, GameObject* end, GameObject* main) {
    // The end panel needs all three: a panel, a level and the level's consent. Otherwise the main
    // screen is the result.
    return end && level && level->ShowsEndPanel() ? end : main;
}

}  // namespace

GameObject* LoseScreenController::MainScreen() const {
    return EndOrMain(LevelOr(level), endScreen, mainScreen);
}

GameObject* WinScreenController::MainScreen() const {
    return EndOrMain(LevelOr(level), endScreen, mainScreen);
}

void LoseScreenController::OnEnable() {
    LevelController* l = LevelOr(level);
    // When the end panel stands in, ShowOneOf below does not touch the ordinary result, so it is
    // hidden here.
    if (MainScreen() != mainScreen && mainScreen)
        mainScreen->SetActive(false);
    // Without a level there is nothing to revive, and the result comes straight away.
    if (!l || l->ShouldHideCountdown())
        ShowOneOf(MainScreen(), countdownScreen);
    else
        ShowOneOf(countdownScreen, MainScreen());
}

void WinScreenController::OnEnable() {
    LevelController* l = LevelOr(level);
    if (MainScreen() != mainScreen && mainScreen)
        mainScreen->SetActive(false);
    if (!l || l->ShouldHideMultiplier())
        ShowOneOf(MainScreen(), multiplierScreen);
    else
        ShowOneOf(multiplierScreen, MainScreen());
}

// --- the revive countdown

void CountdownScreenController::OnEnable() {
    // The state is reset because the same screen serves again after a revive. With -1 even second
    // 0 counts as a change and gets its number drawn.
    shownSeconds_ = -1;
    declined_ = ended_ = false;
    if (countdownImage)
        countdownImage->fillAmount = 0;
    if (noThanksButton)
        noThanksButton->gameObject().SetActive(false);
    // An interstitial's end closes the screen; Decline relies on this when it shows one.
    if (ads)
        subscriptions_ += ads->interstitialFinished.Subscribe([this] { End(); });
    if (reviveButton) {
        RewardedAdsButtonController& reward = RewardedAdsButtonController::Of(*reviveButton);
        reward.mode = AdRewardMode::Resurrect;
        reward.location = reviveLocation;
        // The gate is read when asked for, so an ad gate assigned later is still found.
        reward.gate = [this] { return ads; };
        reward.onPress = [this] { Revive(); };
        reward.Follow();
    }
    if (noThanksButton)
        subscriptions_ += noThanksButton->onClick.Subscribe([this] { NoThanks(); });
    countdown_ = StartRoutine(Countdown());
}

void CountdownScreenController::OnDisable() {
    // Matches the subscriptions made in OnEnable; kept, they would double at the next showing.
    subscriptions_.Clear();
    StopAllRoutines();
    countdown_ = 0;
}

Routine CountdownScreenController::Countdown() {
    const double shownAt = engine().time().time;
    for (;;) {
        const double e = engine().time().time - shownAt;
        if (e >= countdownTime) {
            NoThanks();
            co_return;
        }
        // The bar shows the share of time left: 2 of 5 seconds gone gives 0.6.
        if (countdownImage)
            countdownImage->fillAmount = float(1 - e / countdownTime);
        const int whole = int(e);
        // The number changes once a second: at 1.2 s the whole part is 1 and the text reads 4.
        if (whole != shownSeconds_) {
            shownSeconds_ = whole;
            if (numberText) {
                numberText->text = std::to_string(int(countdownTime - whole));
                Transform& t = numberText->transform();
                // Ends a punch still running, so the new one does not start from a swollen scale.
                tween::KillTarget(&t);
                tween::PunchScale(t, Vec3(0.3f), 0.3, 2, 1).SetTarget(&t).SetLink(t.gameObject());
            }
            // The show time is cut to whole seconds: 2.5 becomes 2, so the button appears as the
            // number turns to 3.
            if (whole == int(buttonShowTime))
                ShowNoThanks();
        }
        co_await NextFrame{};
    }
}

void CountdownScreenController::ShowNoThanks() {
    // Called by the countdown and by Revive; returning here keeps a second call from restarting
    // the fade.
    if (!noThanksButton || noThanksButton->gameObject().activeSelf())
        return;
    GameObject& b = noThanksButton->gameObject();
    b.SetActive(true);
    CanvasGroup* g = b.GetComponent<CanvasGroup>();
    if (!g)
        g = &b.AddComponent<CanvasGroup>();
    g->alpha = 0;
    tween::Fade(*g, 1, 1.0).SetLink(b);
}

// Running out while the video plays would decline the revive the player asked for.
void CountdownScreenController::Revive() {
    if (declined_ || !ads)
        return;
    if (countdown_) {
        StopRoutine(countdown_);
        countdown_ = 0;
    }
    ShowNoThanks();
    ads->ShowRewarded(AdRewardMode::Resurrect, reviveLocation);
}

void CountdownScreenController::NoThanks() {
    if (declined_)
        return;
    // Set before the routine starts, so the button and the timeout cannot both decline, and a late
    // Revive is refused.
    declined_ = true;
    StartRoutine(Decline());
}

Routine CountdownScreenController::Decline() {
    // If the fall joint was still holding the character, the drop gets its moment before an ad
    // covers it.
    if (outcome && outcome->DestroyFallJoint())
        co_await WaitSeconds{kDropSeconds};
    // With an interstitial, End comes from the subscription made in OnEnable; without one it is
    // called directly.
    if (ads && RemoteConfig::INTER_ON_END() && ads->CanDisplayAd())
        ads->ShowInterstitial(kInterstitialPlace);
    else
        End();
}

void CountdownScreenController::End() {
    // An interstitial finishing late must not announce the end a second time.
    if (ended_)
        return;
    ended_ = true;
    onEndOrSkip.Invoke();
}

}  // namespace zv
