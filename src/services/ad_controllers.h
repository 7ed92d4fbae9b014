// The ad controllers around the mediation service: the interstitial and rewarded-video
// notices reported to analytics, the banner's load and retry, the push component, the
// data-sharing switch and the platform services' start-up. The interstitial spacing rules
// are the play scene's ad gate (HouseAdGate); the reward buttons are play's
// RewardedAdsButtonController and the banner hider is the shell's, next to the banner rule.
#pragma once
#include <string>

#include "core/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/single_instance.h"
#include "platform/engine/task.h"

namespace zv {

class HouseAdGate;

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
    void OnDestroyInstance() override;
};

// The banner: reports its load, and retries a failed one after kRetrySeconds.
class BannerAdController : public MediationListener<BannerAdController> {
  public:
    static constexpr double kRetrySeconds = 5;
    static constexpr const char* kPlacement = "Banner_Android";

  protected:
    void AwakeInstance() override;
};

// The push component: starts the push service with the build's app id, location sharing
// off and an empty handler for opened notifications.
class PushController : public SingleInstance<PushController> {
  protected:
    void AwakeInstance() override;
    bool wantsUpdate() const override { return false; }
};

// The ad-measurement service's upload consent, kept by that service across starts; it also
// gates analytics. The age flag always reads adult and ignores writes.
class AdInterceptor {
  public:
    static void SetDataSharingStatus(bool allowed);
    static void SetIsAdult(bool) {}
};

class ServicesInitializer {
  public:
    // The one start-up of the platform services in the deployment's environment
    // ("production" unless the settings say otherwise); true on success, and a failure is
    // reported as "ugs_fail".
    static Task<bool> Run();
    static void Reset();
};

}  // namespace zv
