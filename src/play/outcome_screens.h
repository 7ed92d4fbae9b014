// The panels at the end of an attempt: the lose panel (the revive countdown, or straight to the
// result when no revive is offered), the win panel (the diamond multiplier, or straight to the
// result), and the revive countdown itself with its no-thanks button.
#pragma once
#include <cstdint>
#include <string>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class AdGate;
class Button;
class CanvasGroup;
class Image;
class LevelController;
class LevelOutcome;
class Text;

class LoseScreenController : public Component {
  public:
    GameObject* mainScreen = nullptr;
    GameObject* countdownScreen = nullptr;
    // Takes the main screen's place in a level that shows the end-of-level panel.
    GameObject* endScreen = nullptr;
    LevelController* level = nullptr;  // null: LevelController::instance

    // The result this level ends on: the end screen or the main screen.
    GameObject* MainScreen() const;

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }
};

class WinScreenController : public Component {
  public:
    GameObject* mainScreen = nullptr;
    GameObject* multiplierScreen = nullptr;
    GameObject* endScreen = nullptr;   // as the lose panel's
    LevelController* level = nullptr;  // null: LevelController::instance

    GameObject* MainScreen() const;

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }
};

class CountdownScreenController : public Component {
  public:
    static constexpr const char* kInterstitialPlace = "revive-countdown";
    static constexpr double kDropSeconds = 0.8;

    double countdownTime = 5;
    double buttonShowTime = 2.5;
    Image* countdownImage = nullptr;
    Text* numberText = nullptr;
    Button* noThanksButton = nullptr;
    Button* reviveButton = nullptr;
    std::string reviveLocation = "revive";
    LevelOutcome* outcome = nullptr;  // holds the fall joint
    AdGate* ads = nullptr;

    // The screen is over (no thanks, the countdown ran out, or the interstitial after it
    // ended): the scene leads on to the result screen.
    Event<> onEndOrSkip;

    void NoThanks();
    // The revive was pressed: the countdown waits for the video, and no thanks stays offered
    // in case the video does not pay.
    void Revive();
    bool ended() const { return ended_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine Countdown();
    Routine Decline();
    void End();
    void ShowNoThanks();

    uint64_t countdown_ = 0;
    int shownSeconds_ = -1;
    bool declined_ = false;
    bool ended_ = false;
    SubscriptionBag subscriptions_;
};

}  // namespace zv
