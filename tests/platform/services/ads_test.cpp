/*
 * Drives the house ads through loads, shows and closes and checks the exact order of the
 * callbacks. Each test builds an AdMediation from fixed rates, subscribes a recorder, makes
 * requests and then steps a simulated clock with Advance, which is where queued callbacks arrive.
 * Taking the log empties it, so a comparison covers just what happened since the last one. Rates
 * of 0 and 1 leave nothing to chance.
 */
#include "platform/services/ads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zv::services {
namespace {

// Records every callback in order, as "event:detail".
struct Recorder {
    // The handlers capture this, so a Recorder has to stay at one address while subscribed. The
    // tests declare it after its AdMediation, so it is destroyed first.
    explicit Recorder(AdMediation& ads) {
        bag += ads.interstitialReady.Subscribe([this](const AdInfo&) { log.push_back("ready"); });
        bag += ads.interstitialLoadFailed.Subscribe(
            [this](const AdError& e) { log.push_back("load failed:" + std::to_string(e.code)); });
        bag += ads.interstitialOpened.Subscribe(
            [this](const AdInfo& a) { log.push_back("opened:" + a.placement); });
        bag += ads.interstitialShowFailed.Subscribe([this](const AdError& e, const AdInfo&) {
            log.push_back("show failed:" + e.description);
        });
        bag += ads.interstitialClosed.Subscribe([this](const AdInfo&) { log.push_back("closed"); });
        bag +=
            ads.rewardedAvailable.Subscribe([this](const AdInfo&) { log.push_back("available"); });
        bag += ads.rewardedUnavailable.Subscribe([this] { log.push_back("unavailable"); });
        bag += ads.rewardedOpened.Subscribe([this](const AdInfo&) { log.push_back("rv opened"); });
        bag += ads.rewardedRewarded.Subscribe([this](const std::string& placement, const AdInfo&) {
            log.push_back("rewarded:" + placement);
        });
        bag += ads.rewardedClosed.Subscribe([this](const AdInfo&) { log.push_back("rv closed"); });
        bag += ads.rewardedShowFailed.Subscribe([this](const AdError& e, const AdInfo&) {
            log.push_back("rv show failed:" + e.description);
        });
        bag += ads.rewardedLoadFailed.Subscribe(
            [this](const AdError&) { log.push_back("rv load failed"); });
        bag += ads.bannerLoadedEvent.Subscribe([this](const AdInfo&) { log.push_back("banner"); });
        bag += ads.bannerLoadFailed.Subscribe(
            [this](const AdError&) { log.push_back("banner failed"); });
        bag += ads.impression.Subscribe(
            [this](const AdInfo& a) { log.push_back("impression:" + a.adUnit); });
    }
    // The exchange leaves an empty log behind, so an event seen by one check cannot satisfy a
    // later one.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    std::vector<std::string> log;
    SubscriptionBag bag;
};

// A fill of 1 makes loads succeed and 0 makes them fail; a show failure of 1 makes shows fail. A
// load takes one second and a rewarded video five, the numbers behind the Advance steps below.
HouseAdOptions Rates(double fill, double showFailure) {
    HouseAdOptions o;
    o.fillRate = fill;
    o.showFailureRate = showFailure;
    o.loadSeconds = 1;
    o.rewardedSeconds = 5;
    return o;
}

using V = std::vector<std::string>;

TEST(HouseAds, ARewardedVideoReportsRewardedBeforeClosed) {
    AdMediation ads(Rates(1, 0));
    Recorder r(ads);
    ads.Init("key");
    EXPECT_FALSE(ads.IsRewardedAvailable());
    ads.Advance(1);
    EXPECT_EQ(r.Take(), V{"available"});
    ASSERT_TRUE(ads.IsRewardedAvailable());

    ads.ShowRewarded("skip");
    EXPECT_TRUE(r.Take().empty()) << "callbacks never arrive inside the request";
    // Advancing by zero moves no time but delivers what the request queued.
    ads.Advance(0);
    EXPECT_EQ(r.Take(), (V{"unavailable", "rv opened", "impression:rewarded_video"}));
    EXPECT_TRUE(ads.panel().showing);
    EXPECT_EQ(ads.panel().format, AdFormat::Rewarded);
    // Three of the five seconds pass and leave two; the reward comes when those run out, before
    // the close.
    ads.Advance(3);
    EXPECT_DOUBLE_EQ(ads.panel().secondsLeft, 2);
    EXPECT_TRUE(r.Take().empty());
    ads.Advance(2);
    EXPECT_EQ(r.Take(), V{"rewarded:skip"});
    EXPECT_TRUE(ads.panel().rewarded);
    ads.Close();
    ads.Advance(0);
    EXPECT_EQ(r.Take(), V{"rv closed"});
    EXPECT_FALSE(ads.panel().showing);
    ads.Advance(1);
    EXPECT_EQ(r.Take(), V{"available"}) << "the next video loads by itself";
}

TEST(HouseAds, ClosingARewardedVideoEarlyGivesNoReward) {
    AdMediation ads(Rates(1, 0));
    Recorder r(ads);
    ads.Init("");
    ads.Advance(1);
    ads.ShowRewarded("skin");
    // The close comes a tenth of a second short of the reward. The ten seconds after it run past
    // the full length, so a countdown still going would show up. Other events land in the log as
    // well, hence counts instead of a whole comparison.
    ads.Advance(4.9);
    ads.Close();
    ads.Advance(10);
    std::vector<std::string> got = r.Take();
    EXPECT_EQ(std::count(got.begin(), got.end(), "rewarded:skin"), 0);
    EXPECT_EQ(std::count(got.begin(), got.end(), "rv closed"), 1);
}

TEST(HouseAds, InterstitialsLoadShowAndClose) {
    AdMediation ads(Rates(1, 0));
    Recorder r(ads);
    // Nothing has been loaded, so the request fails, and that answer too waits for Advance.
    ads.ShowInterstitial("restart");
    ads.Advance(0);
    EXPECT_EQ(r.Take(), V{"show failed:Ad not ready"});

    ads.LoadInterstitial();
    ads.Advance(0.5);
    EXPECT_FALSE(ads.IsInterstitialReady());
    ads.Advance(0.5);
    EXPECT_EQ(r.Take(), V{"ready"});
    ads.ShowInterstitial("next-level");
    ads.Advance(0);
    EXPECT_EQ(r.Take(), (V{"opened:next-level", "impression:interstitial"}));
    EXPECT_FALSE(ads.IsInterstitialReady()) << "an ad shows once";
    ads.Close();
    ads.Advance(0);
    EXPECT_EQ(r.Take(), V{"closed"});
}

TEST(HouseAds, RatesDriveTheFailurePaths) {
    AdMediation empty(Rates(0, 0));
    Recorder e(empty);
    empty.Init("");
    empty.LoadInterstitial();
    empty.LoadBanner("Banner");
    empty.Advance(1);
    // Init starts the rewarded load ahead of the two explicit requests, so its failure is reported
    // first.
    EXPECT_EQ(e.Take(), (V{"rv load failed", "load failed:509", "banner failed"}));
    // The second failure comes 16 seconds after the first, one of them spent on the load itself.
    empty.Advance(15);
    EXPECT_EQ(e.Take(), V{}) << "the rewarded retry is under way";
    empty.Advance(1);
    EXPECT_EQ(e.Take(), V{"rv load failed"});

    AdMediation failing(Rates(1, 1));
    Recorder f(failing);
    failing.Init("");
    failing.LoadInterstitial();
    failing.Advance(1);
    // Drops the load events: loading succeeds here, and it is the shows that fail.
    f.Take();
    failing.ShowInterstitial("restart");
    failing.ShowRewarded("song");
    failing.Advance(0);
    EXPECT_EQ(f.Take(), (V{"show failed:Ad failed to show", "rv show failed:Ad failed to show"}));
    EXPECT_FALSE(failing.panel().showing);
}

TEST(HouseAds, TheBannerShowsOnlyOnceLoaded) {
    AdMediation ads(Rates(1, 0));
    Recorder r(ads);
    // The request to show is kept until a load completes, and the banner appears then. Hiding
    // needs no Advance.
    ads.ShowBanner();
    EXPECT_FALSE(ads.bannerVisible());
    ads.LoadBanner("Banner");
    ads.Advance(1);
    EXPECT_EQ(r.Take(), (V{"banner", "impression:banner"}));
    EXPECT_TRUE(ads.bannerVisible());
    ads.HideBanner();
    EXPECT_FALSE(ads.bannerVisible());
}

}  // namespace
}  // namespace zv::services
