// The ads the end of a run may show: the gate that decides whether an interstitial may show
// now, the interstitial itself, and rewarded videos for a reward mode. The play scene talks to
// this small surface; HouseAdGate serves it from the ad platform's house ads, with the
// spacing rules kept in the profile so they survive restarts.
#pragma once
#include <functional>
#include <string>

#include "core/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class UserSettings;
namespace services {
class AdMediation;
}

class AdGate {
  public:
    // The game's gate (the first house gate), for the buttons that are not handed one.
    static inline AdGate* current = nullptr;

    virtual ~AdGate() = default;
    virtual bool CanDisplayAd() = 0;
    virtual void ShowInterstitial(const std::string& location) = 0;
    virtual bool RewardedReady() const = 0;
    virtual void ShowRewarded(AdRewardMode mode, const std::string& location) = 0;

    // An interstitial is over: closed, or it failed to show (the caller goes on either way).
    Event<> interstitialFinished;
    // A rewarded video earned its reward.
    Event<AdRewardMode> rewardedSuccess;
    // Whether rewarded videos are available changed.
    Event<bool> rewardedReady;
};

// House ads behind the gate. Kept on an object that survives scene loads.
class HouseAdGate : public Component, public AdGate {
  public:
    static constexpr double kReloadAfterClose = 3, kReloadAfterFailure = 15;

    // The ad service; AdMediation::Instance() when unset.
    services::AdMediation* mediation = nullptr;
    UserSettings* profile = nullptr;  // null: UserSettings::Instance()
    // Seconds since 1970 by the device's local clock; the calendar's when unset.
    std::function<double()> now;

    bool CanDisplayAd() override;
    void ShowInterstitial(const std::string& location) override;
    bool RewardedReady() const override;
    void ShowRewarded(AdRewardMode mode, const std::string& location) override;

    bool showingAd() const { return showingAd_; }
    // An interstitial show request, with its location (before the service is asked).
    Event<const std::string&> interstitialRequested;
    const std::string& currentLocation() const { return currentLocation_; }

  protected:
    void Awake() override;
    void Start() override { Connect(); }
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    services::AdMediation& Mediation() const;
    UserSettings& Profile() const;
    double Now() const;
    void LoadLater(double seconds);
    void Connect();

    bool showingAd_ = false;
    std::string currentLocation_;
    AdRewardMode rewardMode_ = AdRewardMode::Skip;
    bool connected_ = false;
    SubscriptionBag subscriptions_;
};

}  // namespace zv
