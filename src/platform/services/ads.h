// Ad mediation with house ads: the game's own full-screen panels (an interstitial, a
// rewarded video with a countdown and a close button) and a bottom banner, behind the
// requests and callbacks a mediation service offers. Fill and failure rates come from
// the deployment settings, so tests reach every path. Callbacks arrive from Advance(),
// never inside the call that caused them, as they would from a real service.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/random.h"

namespace zv::services {

enum class AdFormat { Interstitial, Rewarded, Banner };

struct AdInfo {
    std::string network = "house";
    std::string adUnit;  // "interstitial", "rewarded_video" or "banner"
    std::string placement;
    std::string instanceName = "house";
    std::optional<double> revenue;
};

struct AdError {
    int code = 0;
    std::string description;
};

struct HouseAdOptions {
    double fillRate = 1;         // chance a load finds an ad
    double showFailureRate = 0;  // chance showing a ready ad fails
    double loadSeconds = 1;      // real seconds a load takes
    double rewardedSeconds = 5;  // countdown before the reward
    double retrySeconds = 15;    // the service's own retry of rewarded loads
    uint64_t seed = 1;
    static HouseAdOptions FromSettings();
};

// What the full-screen panel shows; the game draws it and wires its close button to Close().
struct AdPanel {
    bool showing = false;
    AdFormat format = AdFormat::Interstitial;
    std::string placement;
    double secondsLeft = 0;  // of a rewarded countdown
    bool rewarded = false;   // the countdown ran out and the reward was reported
};

class AdMediation {
  public:
    explicit AdMediation(HouseAdOptions options = HouseAdOptions::FromSettings());

    // The service the game uses; created from the deployment settings on first use.
    static AdMediation& Instance();
    static void SetInstance(std::unique_ptr<AdMediation> service);

    // Starts the service; rewarded videos begin loading on their own.
    void Init(const std::string& appKey);
    bool initialized() const { return initialized_; }

    // --- interstitials
    void LoadInterstitial();
    bool IsInterstitialReady() const { return interstitialReady_; }
    void ShowInterstitial(const std::string& placement);
    Event<const AdInfo&> interstitialReady;
    Event<const AdError&> interstitialLoadFailed;
    Event<const AdInfo&> interstitialOpened;
    Event<const AdInfo&> interstitialShowSucceeded;
    Event<const AdError&, const AdInfo&> interstitialShowFailed;
    Event<const AdInfo&> interstitialClosed;

    // --- rewarded videos (availability comes from the service alone)
    bool IsRewardedAvailable() const { return rewardedAvailable_; }
    void ShowRewarded(const std::string& placement);
    Event<const AdInfo&> rewardedAvailable;
    Event<> rewardedUnavailable;
    Event<const AdInfo&> rewardedOpened;
    Event<const std::string&, const AdInfo&> rewardedRewarded;  // placement, ad
    Event<const AdInfo&> rewardedClosed;
    Event<const AdError&, const AdInfo&> rewardedShowFailed;
    Event<const AdError&> rewardedLoadFailed;

    // --- banner (standard size, bottom of the screen)
    void LoadBanner(const std::string& placement);
    void ShowBanner();
    void HideBanner();
    bool bannerLoaded() const { return bannerLoaded_; }
    bool bannerVisible() const { return bannerLoaded_ && bannerShown_; }
    Event<const AdInfo&> bannerLoadedEvent;
    Event<const AdError&> bannerLoadFailed;

    // A paid impression, for every ad that opens and every banner that loads.
    Event<const AdInfo&> impression;

    // --- the panel
    const AdPanel& panel() const { return panel_; }
    // The panel's close button. A rewarded video closed before its countdown ends gives no reward.
    void Close();
    // Runs due loads, callbacks and the countdown; call once a frame with real seconds.
    void Advance(double realSeconds);

  private:
    struct Timer {
        double at;
        std::function<void()> fn;
    };
    void After(double seconds, std::function<void()> fn);
    void LoadRewarded();
    AdInfo Info(const std::string& unit, const std::string& placement) const;

    HouseAdOptions options_;
    Random random_;
    double clock_ = 0;
    std::vector<Timer> timers_;
    bool initialized_ = false;
    bool interstitialReady_ = false, interstitialLoading_ = false;
    bool rewardedAvailable_ = false, rewardedLoading_ = false;
    bool bannerLoaded_ = false, bannerShown_ = false, bannerLoading_ = false;
    std::string bannerPlacement_;
    AdPanel panel_;
};

// Drives the instance's Advance from the frame loop; put one on a kept object.
class AdMediationDriver : public Component {
  protected:
    void Update() override { AdMediation::Instance().Advance(engine().time().unscaledDeltaTime); }
};

}  // namespace zv::services
