// A reward button: interactable exactly while a rewarded video is available, and a press
// shows one for its reward mode and reports the intent with the button's location and section.
// Every rewarded-video button of the game carries one; its owner may give the press its own
// way to the video (a song button remembers which song it unlocks first).
#pragma once
#include <functional>
#include <string>

#include "core/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class AdGate;
class Button;

class RewardedAdsButtonController : public Component {
  public:
    AdRewardMode mode = AdRewardMode::Skip;
    std::string location;
    std::string section;
    // The gate whose videos it follows; AdGate::current when unset or when it gives none.
    std::function<AdGate*()> gate;
    // What a press does; without it the gate shows a video for `mode` at `location`. It may
    // set `section` before the intent goes out.
    std::function<void()> onPress;

    // Hears every intent (the analytics funnel installs itself here).
    static inline std::function<void(const std::string& location, const std::string& section)>
        reportIntent;

    // The controller on `button`'s object, added when there is none.
    static RewardedAdsButtonController& Of(Button& button);

    void ShowRewardedVideo();
    // Follows the gate `gate` names now (call after changing it).
    void Follow();

  protected:
    void Awake() override;
    void OnEnable() override { Follow(); }
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    AdGate* Gate() const;

    Button* button_ = nullptr;
    AdGate* followed_ = nullptr;
    Subscription ready_;
    SubscriptionBag subscriptions_;
};

}  // namespace zv
