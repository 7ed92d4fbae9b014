// The ad controllers around the mediation service: the interstitial and rewarded-video
// notices reported to analytics, the banner's load and retry, the panel-side banner hider,
// the reward buttons, the data-sharing switch and the platform services' start-up. The
// interstitial spacing rules themselves are the play scene's ad gate (HouseAdGate).
#pragma once
#include <string>

#include "core/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/single_instance.h"
#include "platform/engine/task.h"

namespace zv {

class Button;
class HouseAdGate;
namespace services {
class AdMediation;
}

// A controller kept for the whole app that listens to the mediation from its first instance on.
template <class T>
class MediationListener : public SingleInstance<T> {
  protected:
    void OnDestroyInstance() override { subscriptions_.Clear(); }
    bool wantsUpdate() const override { return false; }

    SubscriptionBag subscriptions_;
};

// Interstitial notices: ready, opened, show failed and load failed, to analytics and the log.
class VideoAdController : public MediationListener<VideoAdController> {
  public:
    HouseAdGate* gate = nullptr;  // whose show requests are reported as intents

  protected:
    void AwakeInstance() override;
};

// Rewarded-video notices: availability, opened, rewarded, show and load failures.
class RewardedAdController : public MediationListener<RewardedAdController> {
  protected:
    void AwakeInstance() override;
};

// The banner: reports its load, and retries a failed one after kRetrySeconds.
class BannerAdController : public MediationListener<BannerAdController> {
  public:
    static constexpr double kRetrySeconds = 5;
    static constexpr const char* kPlacement = "Banner_Android";

  protected:
    void AwakeInstance() override;
};

// On a panel: the banner is hidden while the panel shows, and the scene's rule comes back after.
class BannerHider : public Component {
  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }
};

// On a reward button: interactable exactly while a rewarded video is available; a press
// shows one for `mode` and reports the intent.
class RewardedAdsButtonController : public Component {
  public:
    AdRewardMode mode = AdRewardMode::Skip;
    std::string location;
    std::string section;
    Button* button = nullptr;  // the object's own when unset

    void ShowRewardedVideo();

  protected:
    void Start() override;
    void OnDestroy() override { subscriptions_.Clear(); }
    bool wantsUpdate() const override { return false; }

  private:
    SubscriptionBag subscriptions_;
};

// The ad-measurement service's upload consent; it also gates analytics.
class AdInterceptor {
  public:
    static bool DataSharingStatus();
    static void SetDataSharingStatus(bool allowed);
    static bool IsAdult() { return true; }
};

class ServicesInitializer {
  public:
    // The one start-up of the platform services ("production"); true on success.
    static Task<bool> Run();
    static void Reset();
};

}  // namespace zv
