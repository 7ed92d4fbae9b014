/*
 * Turns the mediation's ad notices into analytics events and log lines. Each listener subscribes
 * when its instance wakes and keeps the subscriptions in its bag until the instance is destroyed.
 * A notice goes straight to a static AnalyticsController method, in several cases with the
 * location the play scene's ad gate currently reports. The rest sets up push messages, passes on
 * the data-sharing choice and starts the platform services, with one shared task for all callers.
 */
#include "services/ad_controllers.h"

#include <exception>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/routine.h"
#include "platform/os/settings.h"
#include "platform/services/ad_measurement.h"
#include "platform/services/ads.h"
#include "platform/services/push.h"
#include "platform/services/services.h"
#include "play/ad_gate.h"
#include "play/reward_button.h"
#include "services/analytics_controller.h"
#include "shell/shell_hooks.h"

namespace zv {
namespace {

using services::AdError;
using services::AdInfo;
using services::AdMediation;

// Null when the shell has no hooks or no gate is set, so callers test the result. The handlers
// look it up at each notice instead of keeping the pointer, which gives them the gate of that
// moment.
HouseAdGate* Gate() {
    ShellHooks* hooks = ShellHooks::instance();
    return hooks ? hooks->adGate : nullptr;
}

}  // namespace

// --- interstitials

void VideoAdController::AwakeInstance() {
    AdMediation& m = AdMediation::Instance();
    subscriptions_ += m.interstitialReady.Subscribe([](const AdInfo& info) {
        log::Info("IS AD READY FROM " + info.network);
        AnalyticsController::AdLoad(AdKind::Interstitial, info.network, info.placement);
    });
    subscriptions_ += m.interstitialOpened.Subscribe([](const AdInfo& info) {
        // The gate's location says where in the game the ad opened; the mediation's placement is
        // the fallback when there is no gate.
        const HouseAdGate* g = Gate();
        AnalyticsController::AdStart(AdKind::Interstitial, info.network,
                                     g ? g->currentLocation() : info.placement);
    });
    subscriptions_ += m.interstitialShowSucceeded.Subscribe(
        [](const AdInfo&) { log::Info("THE AD show success"); });
    subscriptions_ += m.interstitialShowFailed.Subscribe([](const AdError& e, const AdInfo& info) {
        AnalyticsController::AdShowFail(AdKind::Interstitial, info.network, e.description);
    });
    subscriptions_ += m.interstitialLoadFailed.Subscribe([](const AdError& e) {
        AnalyticsController::AdLoadFail(AdKind::Interstitial, e.description, e.code);
    });
    // A gate set beforehand wins over the shell's. This choice is made once, here: if neither
    // exists now, no intents are reported even if a gate appears later.
    if (!gate)
        gate = Gate();
    if (gate)
        subscriptions_ += gate->interstitialRequested.Subscribe([](const std::string& location) {
            AnalyticsController::InterstitialIntent(location, "default");
        });
}

// --- rewarded videos

void RewardedAdController::AwakeInstance() {
    AdMediation& m = AdMediation::Instance();
    subscriptions_ += m.rewardedAvailable.Subscribe([](const AdInfo& info) {
        const HouseAdGate* g = Gate();
        AnalyticsController::AdLoad(AdKind::RewardedVideo, info.network,
                                    g ? g->currentLocation() : info.placement);
    });
    subscriptions_ += m.rewardedOpened.Subscribe([](const AdInfo& info) {
        const HouseAdGate* g = Gate();
        AnalyticsController::AdStart(AdKind::RewardedVideo, info.network,
                                     g ? g->currentLocation() : info.placement);
    });
    subscriptions_ +=
        m.rewardedRewarded.Subscribe([](const std::string& placement, const AdInfo& info) {
            log::Info("rewarded video paid out at " + placement + " from " + info.network);
            AnalyticsController::AdReward(AdKind::RewardedVideo, info.network);
        });
    subscriptions_ += m.rewardedShowFailed.Subscribe([](const AdError& e, const AdInfo& info) {
        AnalyticsController::AdShowFail(AdKind::RewardedVideo, info.network, e.description);
    });
    subscriptions_ += m.rewardedLoadFailed.Subscribe([](const AdError& e) {
        AnalyticsController::AdLoadFail(AdKind::RewardedVideo, e.description, e.code);
    });
    // This hook is static, so it reaches every reward button without the buttons knowing about
    // analytics. It must be cleared again in OnDestroyInstance.
    RewardedAdsButtonController::reportIntent = AnalyticsController::RewardedIntent;
}

void RewardedAdController::OnDestroyInstance() {
    // The override replaces the base version, so the base must be called for the subscriptions to
    // be cleared.
    MediationListener::OnDestroyInstance();
    RewardedAdsButtonController::reportIntent = nullptr;
}

// --- banner

void BannerAdController::AwakeInstance() {
    AdMediation& m = AdMediation::Instance();
    subscriptions_ += m.bannerLoadedEvent.Subscribe([](const AdInfo& info) {
        log::Info("BN AD READY FROM " + info.network);
        AnalyticsController::AdStart(AdKind::Banner, info.network, "banner");
    });
    subscriptions_ += m.bannerLoadFailed.Subscribe([this](const AdError& e) {
        log::Info("THE BANNER load fail" + e.description + " " + std::to_string(e.code) + " " +
                  std::to_string(e.code));
        // The lambda captures nothing on purpose: the closure is gone once this statement ends,
        // while the coroutine runs on for kRetrySeconds. If the retried load fails too, this
        // handler runs again, so retries go on at that interval.
        StartRoutine([]() -> Routine {
            co_await WaitRealSeconds{kRetrySeconds};
            AdMediation::Instance().LoadBanner(kPlacement);
        }());
        AnalyticsController::AdLoadFail(AdKind::Banner, e.description, e.code);
    });
}

// --- push notifications

void PushController::AwakeInstance() {
    // The same service instance later receives the tags and user id from AnalyticsController.
    services::PushService& push = services::PushService::Instance();
    push.Initialize(Settings::Instance().Text("push.appId"));
    push.SetLocationShared(false);
    push.SetNotificationOpenedHandler([](const std::string&) {});
}

// --- data sharing

void AdInterceptor::SetDataSharingStatus(bool allowed) {
    log::Info(std::string("canUploadNetworkData ") + (allowed ? "true" : "false"));
    services::AdMeasurement::Instance().canUploadNetworkData(allowed);
}

// --- platform services

namespace {
// Holds the shared start-up task; empty means that no start has been made since launch or the last
// Reset.
std::optional<zv::Task<bool>>& Started() {
    static std::optional<zv::Task<bool>> task;
    return task;
}
}  // namespace

zv::Task<bool> ServicesInitializer::Run() {
    // A finished start counts as well, so a failed one keeps answering false until Reset is
    // called.
    if (Started())
        return *Started();
    CompletionSource<bool> done;
    // Stored before Initialize is called, so a call to Run while the start is still going on gets
    // this task and does not start the services twice.
    Started() = done.GetTask();
    zv::Task<void> start =
        services::PlatformServices::Initialize(Settings::Instance().Text("services.environment"));
    // The handler holds its own copies of start and done, as both locals are gone when Run returns
    // before the start completes.
    start.OnDone([start, done]() mutable {
        try {
            // Rethrows the exception of a failed start, which the catch below turns into a false
            // result; callers of Run need no handler for it.
            start.Result();
            std::string ids;
            for (const std::string& id : services::PlatformServices::RequiredConsents())
                ids += (ids.empty() ? "" : ",") + id;
            log::Info("consents required: " + ids);
            done.SetResult(true);
        } catch (const std::exception& e) {
            AnalyticsController::UgsFail(e.what());
            done.SetResult(false);
        }
    });
    return *Started();
}

void ServicesInitializer::Reset() {
    // Forgets the task without cancelling it: a start in progress still completes for those who
    // hold its task, and the next Run begins another.
    Started().reset();
}

}  // namespace zv
