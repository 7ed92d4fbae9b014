/*
 * Simulates an ad service with timers on a clock that Advance moves. Load and show requests change
 * the state flags and the shared panel, then queue their callbacks through After; Advance runs the
 * countdown and fires whatever is due. Nothing is reported unless Advance keeps being called. One
 * panel serves both full-screen formats, so an interstitial and a rewarded video cannot be open
 * together, and Close must free it before the next show.
 */
#include "platform/services/ads.h"

#include <algorithm>

#include "platform/engine/log.h"
#include "platform/os/settings.h"

namespace zv::services {
namespace {

std::unique_ptr<AdMediation>& installedAds() {
    static std::unique_ptr<AdMediation> s;
    return s;
}

constexpr int kNoFill = 509;
constexpr int kNotReady = 510;
constexpr int kShowFailed = 520;

}  // namespace

// retrySeconds is not read from the settings, so it keeps its default of 15.
HouseAdOptions HouseAdOptions::FromSettings() {
    const Settings& s = Settings::Instance();
    HouseAdOptions o;
    o.fillRate = s.Number("ads.fillRate");
    o.showFailureRate = s.Number("ads.showFailureRate");
    o.loadSeconds = s.Number("ads.loadSeconds");
    o.rewardedSeconds = s.Number("ads.rewardedSeconds");
    o.seed = uint64_t(s.Integer("ads.seed"));
    return o;
}

AdMediation::AdMediation(HouseAdOptions options) : options_(options), random_(options.seed) {}

AdMediation& AdMediation::Instance() {
    auto& s = installedAds();
    if (!s)
        s = std::make_unique<AdMediation>();
    return *s;
}

void AdMediation::SetInstance(std::unique_ptr<AdMediation> service) {
    installedAds() = std::move(service);
}

AdInfo AdMediation::Info(const std::string& unit, const std::string& placement) const {
    AdInfo a;
    a.adUnit = unit;
    a.placement = placement;
    return a;
}

// Measures from clock_, not from the system time. A delay of 0 is due at the next Advance, even
// one that passes 0 seconds. The queued functions hold a bare `this`, which works because timers_
// belongs to the same object.
void AdMediation::After(double seconds, std::function<void()> fn) {
    timers_.push_back({clock_ + std::max(0.0, seconds), std::move(fn)});
}

// A second call does nothing. Interstitials and banners are not loaded here; the game has to
// request them.
void AdMediation::Init(const std::string& appKey) {
    if (initialized_)
        return;
    initialized_ = true;
    log::Info("ads: house mediation started" +
              std::string(appKey.empty() ? "" : " for app key " + appKey));
    LoadRewarded();
}

// Ignored while an ad is ready or loading, so repeated calls cannot queue two loads. A miss is not
// retried here: the game must call again.
void AdMediation::LoadInterstitial() {
    if (interstitialReady_ || interstitialLoading_)
        return;
    interstitialLoading_ = true;
    After(options_.loadSeconds, [this] {
        interstitialLoading_ = false;
        if (random_.Chance(options_.fillRate)) {
            interstitialReady_ = true;
            interstitialReady.Invoke(Info("interstitial", ""));
        } else {
            interstitialLoadFailed.Invoke(AdError{kNoFill, "No ad to show"});
        }
    });
}

// The ready flag and the panel change at once, while the events wait for Advance; a second call in
// the same frame therefore already gets "Ad not ready".
void AdMediation::ShowInterstitial(const std::string& placement) {
    AdInfo info = Info("interstitial", placement);
    if (!interstitialReady_ || panel_.showing) {
        After(0, [this, info] {
            interstitialShowFailed.Invoke(AdError{kNotReady, "Ad not ready"}, info);
        });
        return;
    }
    if (random_.Chance(options_.showFailureRate)) {
        // A failed show uses up the loaded interstitial, so a new load is needed before the next
        // try.
        interstitialReady_ = false;
        After(0, [this, info] {
            interstitialShowFailed.Invoke(AdError{kShowFailed, "Ad failed to show"}, info);
        });
        return;
    }
    interstitialReady_ = false;
    panel_ = AdPanel{true, AdFormat::Interstitial, placement, 0, false};
    After(0, [this, info] {
        interstitialOpened.Invoke(info);
        impression.Invoke(info);
        interstitialShowSucceeded.Invoke(info);
    });
}

void AdMediation::LoadRewarded() {
    if (rewardedAvailable_ || rewardedLoading_)
        return;
    rewardedLoading_ = true;
    After(options_.loadSeconds, [this] {
        rewardedLoading_ = false;
        if (random_.Chance(options_.fillRate)) {
            rewardedAvailable_ = true;
            rewardedAvailable.Invoke(Info("rewarded_video", ""));
        } else {
            rewardedLoadFailed.Invoke(AdError{kNoFill, "No ad to show"});
            // Keeps trying until an ad is found. With the defaults, a load begun at clock 0 can
            // miss at 1, start again at 16 and report at 17.
            After(options_.retrySeconds, [this] { LoadRewarded(); });
        }
    });
}

void AdMediation::ShowRewarded(const std::string& placement) {
    AdInfo info = Info("rewarded_video", placement);
    if (!rewardedAvailable_ || panel_.showing) {
        After(0, [this, info] {
            rewardedShowFailed.Invoke(AdError{kNotReady, "Ad not ready"}, info);
        });
        return;
    }
    // Unlike an interstitial, the video stays available after a failed show and can be tried
    // again.
    if (random_.Chance(options_.showFailureRate)) {
        After(0, [this, info] {
            rewardedShowFailed.Invoke(AdError{kShowFailed, "Ad failed to show"}, info);
        });
        return;
    }
    rewardedAvailable_ = false;
    // The countdown starts at the full length and is reduced by Advance.
    panel_ = AdPanel{true, AdFormat::Rewarded, placement, options_.rewardedSeconds, false};
    After(0, [this, info] {
        rewardedUnavailable.Invoke();
        rewardedOpened.Invoke(info);
        impression.Invoke(info);
    });
}

void AdMediation::LoadBanner(const std::string& placement) {
    // Stored before the early return, and read when the load ends, so a banner still loading
    // reports the latest placement asked for.
    bannerPlacement_ = placement;
    if (bannerLoaded_ || bannerLoading_)
        return;
    bannerLoading_ = true;
    After(options_.loadSeconds, [this] {
        bannerLoading_ = false;
        AdInfo info = Info("banner", bannerPlacement_);
        if (random_.Chance(options_.fillRate)) {
            bannerLoaded_ = true;
            bannerLoadedEvent.Invoke(info);
            impression.Invoke(info);
        } else {
            bannerLoadFailed.Invoke(AdError{kNoFill, "No ad to show"});
        }
    });
}

// May come before the banner has loaded: bannerVisible() needs both flags, so the banner appears
// once the load succeeds.
void AdMediation::ShowBanner() {
    bannerShown_ = true;
}
void AdMediation::HideBanner() {
    bannerShown_ = false;
}

void AdMediation::Close() {
    if (!panel_.showing)
        return;
    // Copied because the panel is cleared at once, which lets another ad be shown before the
    // closed event goes out.
    AdPanel closing = panel_;
    panel_ = AdPanel{};
    if (closing.format == AdFormat::Interstitial) {
        AdInfo info = Info("interstitial", closing.placement);
        After(0, [this, info] { interstitialClosed.Invoke(info); });
    } else {
        AdInfo info = Info("rewarded_video", closing.placement);
        After(0, [this, info] {
            rewardedClosed.Invoke(info);
            // Runs after the closed event, so listeners hear of the closing before the next load
            // starts.
            LoadRewarded();
        });
    }
}

void AdMediation::Advance(double realSeconds) {
    clock_ += std::max(0.0, realSeconds);
    // The rewarded flag makes the reward a one-time event. With 5 seconds and steps of 2,
    // secondsLeft goes 3, 1, 0, and the third step queues the reward. It is due at the present
    // clock_, so the loop below delivers it in the same call, after an opened event queued
    // earlier.
    if (panel_.showing && panel_.format == AdFormat::Rewarded && !panel_.rewarded) {
        panel_.secondsLeft = std::max(0.0, panel_.secondsLeft - std::max(0.0, realSeconds));
        if (panel_.secondsLeft <= 0) {
            panel_.rewarded = true;
            After(0, [this, info = Info("rewarded_video", panel_.placement)] {
                rewardedRewarded.Invoke(info.placement, info);
            });
        }
    }
    // Due timers in the order they were set; ones they add wait for the next call.
    std::vector<Timer> due;
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->at <= clock_) {
            due.push_back(std::move(*it));
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
    // Runs from a separate list because a callback may add to timers_, which would invalidate an
    // iterator into it.
    for (auto& t : due)
        t.fn();
}

}  // namespace zv::services
