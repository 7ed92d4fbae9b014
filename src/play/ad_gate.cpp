/*
 * Decides when an interstitial may be shown, starts interstitials and rewarded videos, and turns
 * the mediation's callbacks into the gate's own events. Connect subscribes once, on first use; a
 * show call then marks an ad as showing and releases haptics, and the closed or failed callback
 * undoes both. The saved last-ad timestamp links the two halves: closing an ad writes it and
 * CanDisplayAd measures the interval from it.
 */
#include "play/ad_gate.h"

#include "core/calendar.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/os/haptics.h"
#include "platform/services/ads.h"
#include "platform/ui/controls.h"

namespace zv {

services::AdMediation& HouseAdGate::Mediation() const {
    return mediation ? *mediation : services::AdMediation::Instance();
}

UserSettings& HouseAdGate::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

double HouseAdGate::Now() const {
    return now ? now() : double(calendar::Now().LocalSeconds());
}

void HouseAdGate::Connect() {
    // A second pass would subscribe again and raise every event twice.
    if (connected_)
        return;
    connected_ = true;
    services::AdMediation& m = Mediation();
    subscriptions_ += m.interstitialClosed.Subscribe([this](const services::AdInfo&) {
        showingAd_ = false;
        os::Haptics::Instance().Init();
        Profile().lastAdShownTimestamp = Now();
        Profile().Save();
        LoadLater(kReloadAfterClose);
        // Raised last, so a handler that asks CanDisplayAd already sees the new timestamp.
        interstitialFinished.Invoke();
    });
    subscriptions_ += m.interstitialShowFailed.Subscribe(
        [this](const services::AdError& error, const services::AdInfo&) {
            log::Info("interstitial show failed: " + error.description);
            showingAd_ = false;
            os::Haptics::Instance().Init();
            // The timestamp stays as it was, so a failed show does not restart the interval.
            LoadLater(kReloadAfterFailure);
            interstitialFinished.Invoke();
        });
    subscriptions_ += m.interstitialLoadFailed.Subscribe(
        [this](const services::AdError&) { LoadLater(kReloadAfterFailure); });
    subscriptions_ += m.rewardedAvailable.Subscribe(
        [this](const services::AdInfo&) { rewardedReady.Invoke(true); });
    subscriptions_ += m.rewardedUnavailable.Subscribe([this] { rewardedReady.Invoke(false); });
    subscriptions_ +=
        m.rewardedRewarded.Subscribe([this](const std::string&, const services::AdInfo&) {
            rewardedSuccess.Invoke(rewardMode_);
        });
    subscriptions_ += m.rewardedClosed.Subscribe([this](const services::AdInfo&) {
        showingAd_ = false;
        os::Haptics::Instance().Init();
        // No interstitial follows a rewarded video for a while.
        Profile().lastAdShownTimestamp = Now() + RemoteConfig::AFTER_RV_DUR();
        Profile().Save();
    });
    subscriptions_ += m.rewardedShowFailed.Subscribe(
        [this](const services::AdError& error, const services::AdInfo&) {
            log::Info("rewarded video show failed: " + error.description);
            showingAd_ = false;
            os::Haptics::Instance().Init();
        });
}

void HouseAdGate::Awake() {
    if (!current)
        current = this;
}

void HouseAdGate::OnDestroy() {
    // Only the gate that holds the slot clears it; a later gate never took it in Awake.
    if (current == this)
        current = nullptr;
    subscriptions_.Clear();
    connected_ = false;
}

void HouseAdGate::LoadLater(double seconds) {
    // The values go in as parameters because the coroutine frame copies those, whereas captures
    // would die with the temporary lambda.
    StartRoutine([](HouseAdGate* self, double s) -> Routine {
        co_await WaitRealSeconds{s};
        self->Mediation().LoadInterstitial();
    }(this, seconds));
}

bool HouseAdGate::CanDisplayAd() {
    Connect();
    if (engine().time().unscaledTime < RemoteConfig::FIRST_AD_DUR())
        return false;
    const double interval = RemoteConfig::AD_INTERVAL();
    const double since = Now() - Profile().lastAdShownTimestamp;
    if (since < interval)
        return false;
    if (Mediation().IsInterstitialReady()) {
        const int runs = RemoteConfig::FIRST_AD_LVL();
        // Either count is enough: with runs at 3, three completes and no fails pass, but two of
        // each do not.
        return Profile().numberOfCompletes >= runs || Profile().numberOfFails >= runs;
    }
    // With an interval of 30, a missing ad is requested here only once more than 90 seconds have
    // passed.
    if (since > 3 * interval)
        Mediation().LoadInterstitial();
    return false;
}

void HouseAdGate::ShowInterstitial(const std::string& location) {
    Connect();
    // Set before the mediation is called, so a callback raised inside that call is not
    // overwritten.
    showingAd_ = true;
    currentLocation_ = location;
    os::Haptics::Instance().Release();
    interstitialRequested.Invoke(location);
    Mediation().ShowInterstitial(location);
}

bool HouseAdGate::RewardedReady() const {
    return Mediation().IsRewardedAvailable();
}

void HouseAdGate::ShowRewarded(AdRewardMode mode, const std::string& location) {
    Connect();
    // Kept for the reward callback, which does not receive the mode itself.
    rewardMode_ = mode;
    currentLocation_ = location;
    showingAd_ = true;
    os::Haptics::Instance().Release();
    Mediation().ShowRewarded(location);
}

}  // namespace zv
