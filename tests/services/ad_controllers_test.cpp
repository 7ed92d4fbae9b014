/*
 * Exercises ad gating, reward buttons, banner retries, house promotions and the data sharing
 * switch on a fixed-step engine with a house ad mediation. The fixture installs the hooks and
 * services, then tests move time by hand with Pass, which drives engine and mediation together.
 * What happens leaves events in the custom analytics file, and tests read it back to judge outcome
 * and order. The gate takes its wall time from the fixture's now, so gaps between ads are made by
 * writing timestamps, not by waiting. Sharing has to be granted first, or the event files stay
 * empty.
 */
#include <gtest/gtest.h>

#include "core/user_settings.h"

#include <fstream>

#include "../core/profile_fixture.h"
#include "catalogue/midi_preview_player.h"
#include "catalogue/settings_controller.h"
#include "core/level_group.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/net/json_record.h"
#include "platform/os/settings.h"
#include "platform/services/ads.h"
#include "platform/ui/controls.h"
#include "play/ad_gate.h"
#include "play/reward_button.h"
#include "services/ad_controllers.h"
#include "services/analytics_controller.h"
#include "services/house_promos.h"
#include "services/services_install.h"
#include "shell/bootstrap_controller.h"
#include "shell/house_ad_panel.h"
#include "shell/shell_hooks.h"
#include "tests/track/song_fixture.h"

namespace zv {
namespace {

class AdControllers : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        services::HouseAdOptions o;
        // One second per load is what lets the tests treat Pass(1.5) as enough for an ad to
        // arrive.
        o.loadSeconds = 1;
        auto m = std::make_unique<services::AdMediation>(o);
        // The raw pointer is taken before the move, because SetInstance then holds the object and
        // m is empty.
        mediation = m.get();
        services::AdMediation::SetInstance(std::move(m));
        mediation->Init("test");
        AdInterceptor::SetDataSharingStatus(true);
        UserSettings::Instance().dataSharingAllowed = true;  // the onboarding's yes
        UserSettings::Instance().Save();
        InstallShellHooks(*engine);
        InstallServices(*engine);
        gate = ShellHooks::instance()->adGate;
        // The gate asks for the time through this callback on demand, so it captures the fixture
        // and must not be called after the fixture is gone.
        gate->now = [this] { return double(now); };
    }
    void TearDown() override {
        // The engine goes first, while the mediation and the startup services it was installed
        // with still exist.
        engine.reset();
        // The promo is static, and the song promotion test stores a lambda there that refers to
        // its own locals. Those are already gone when TearDown runs, so a leftover would be a
        // dangling reference for the next test.
        HouseAdPanel::promo = nullptr;
        StartupServices::Reset();
        services::AdMediation::SetInstance(nullptr);
        FreshInstall::TearDown();
    }
    // Turns seconds into whole frames, rounded to the nearest: Pass(1.5) is 90 frames, Pass(0.1)
    // is 6. The engine steps before the mediation advances by the same 1/60 s, so what the
    // mediation does in the last turn is seen by the engine only in a later Pass or Step. The
    // fixture's now is not moved.
    void Pass(double seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) {
            engine->Step();
            mediation->Advance(1.0 / 60);
        }
    }
    // What the custom-event service wrote so far (its file is closed to read it whole).
    std::vector<json::Json> Custom() {
        // The path is worked out before the reset closes the sinks. A file that was never created
        // reads as no lines, and calls made later in a test see the earlier lines too, which is
        // why tests can compare sizes.
        const auto file = dir->path() / "analytics-custom.jsonl";
        services::Analytics::Reset();
        std::vector<json::Json> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::Parse(line));
        return lines;
    }
    std::vector<std::string> CustomEvents() {
        std::vector<std::string> names;
        for (const json::Json& l : Custom())
            names.push_back(l["name"].get<std::string>());
        return names;
    }

    std::unique_ptr<Engine> engine;
    services::AdMediation* mediation = nullptr;
    HouseAdGate* gate = nullptr;
};

TEST_F(AdControllers, ARewardButtonWaitsForAVideoAndReportsItsIntent) {
    GameObject& object = engine->CreateObject("Reward");
    Button& button = object.AddComponent<Button>();
    RewardedAdsButtonController& reward = RewardedAdsButtonController::Of(button);
    reward.mode = AdRewardMode::Song;
    reward.location = "song_unlock";
    reward.section = "Moonlight";
    // One frame with no video loaded, so the controller has had its turn before the button's state
    // is checked.
    engine->Step();
    EXPECT_FALSE(button.interactable());
    // Invoke goes straight to the listeners, so this covers the handler itself and not just the
    // disabled state of the button.
    button.onClick.Invoke();  // pressed anyway (a dialog's shortcut): still nothing to show
    EXPECT_FALSE(gate->showingAd());
    Pass(1.5);  // the service's rewarded load
    ASSERT_TRUE(mediation->IsRewardedAvailable());
    EXPECT_TRUE(button.interactable()) << "it enables itself when a video becomes ready";

    std::vector<AdRewardMode> paid;
    // The lambda holds paid by reference. Being declared after it, the subscription is destroyed
    // before the vector.
    Subscription rewards =
        gate->rewardedSuccess.Subscribe([&](AdRewardMode m) { paid.push_back(m); });
    button.Press();
    EXPECT_TRUE(gate->showingAd());
    EXPECT_EQ(gate->currentLocation(), "song_unlock");
    // SetUp changed just loadSeconds, so a default HouseAdOptions still gives the real length of
    // the video. The extra half second makes sure it has been watched to the end before Close,
    // which the reward depends on.
    Pass(services::HouseAdOptions{}.rewardedSeconds + 0.5);
    mediation->Close();
    Pass(0.1);
    EXPECT_EQ(paid, std::vector<AdRewardMode>{AdRewardMode::Song});

    const auto lines = Custom();
    std::vector<std::string> names;
    for (const json::Json& l : lines)
        names.push_back(l["name"]);
    const auto intent = std::find(names.begin(), names.end(), "rewarded_intent");
    // This has to stop the test on failure, since the position of the intent is used as an index
    // into lines below.
    ASSERT_NE(intent, names.end());
    const json::Json& fields = lines[size_t(intent - names.begin())]["properties"];
    EXPECT_EQ(fields["location"], "song_unlock");
    EXPECT_EQ(fields["section"], "Moonlight");
    // The order matters: the load came before the press, while the start and the reward are
    // searched for from the intent onwards. Their order relative to each other is not checked.
    EXPECT_LT(std::find(names.begin(), names.end(), "ad_load"), intent);
    EXPECT_NE(std::find(intent, names.end(), "ad_start"), names.end());
    EXPECT_NE(std::find(intent, names.end(), "ad_reward"), names.end());
}

TEST_F(AdControllers, AFailedBannerIsAskedForAgainAfterFiveSeconds) {
    // The rate is read by FromSettings on the next line, so it must be set before the options are
    // built. Zero makes the loads fail.
    Settings::Instance().Set("ads.fillRate", 0.0);
    services::HouseAdOptions o = services::HouseAdOptions::FromSettings();
    auto m = std::make_unique<services::AdMediation>(o);
    mediation = m.get();
    services::AdMediation::SetInstance(std::move(m));
    engine.reset();
    // A new engine gets the hooks and services installed again, now that the failing mediation is
    // the current instance.
    engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
    InstallShellHooks(*engine);
    InstallServices(*engine);
    mediation->Init("test");
    mediation->LoadBanner(BannerAdController::kPlacement);
    Pass(1.5);  // the load fails
    ASSERT_FALSE(mediation->bannerLoaded());
    EXPECT_EQ(Custom().back()["name"], "ad_load_fail");
    // The count is a baseline, so other events logged before the first failure do not matter.
    const size_t failures = Custom().size();
    // If kRetrySeconds is 5, the checks fall at 1.5, 6 and 8 seconds. The second failure needs the
    // pause plus another load, so it must show between the last two.
    Pass(BannerAdController::kRetrySeconds - 0.5);
    EXPECT_EQ(Custom().size(), failures) << "no new request before the pause is over";
    Pass(2);  // asked again, and failed again
    EXPECT_EQ(Custom().size(), failures + 1);
    EXPECT_EQ(Custom().back()["properties"]["type"], "Banner");
}

TEST_F(AdControllers, WithNothingReadyLongAfterTheLastAdARequestAnswersNoAndLoadsOne) {
    Pass(21);  // past the first seconds of the app
    ASSERT_FALSE(mediation->IsInterstitialReady());
    UserSettings::Instance().numberOfCompletes = 2;
    // The last ad is put 151 seconds back. Pass leaves now alone, so the gap is the same for both
    // CanDisplayAd calls and only the loaded ad changes the answer.
    UserSettings::Instance().lastAdShownTimestamp = double(now - 151);
    EXPECT_FALSE(gate->CanDisplayAd());
    Pass(1.5);
    EXPECT_TRUE(mediation->IsInterstitialReady()) << "the request loaded one";
    EXPECT_TRUE(gate->CanDisplayAd());

    gate->ShowInterstitial("restart");
    Pass(0.1);
    const auto events = CustomEvents();
    // Guards the index arithmetic: with fewer than three events, the unsigned size() - 3 would
    // wrap round.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], "ad_load");
    EXPECT_EQ(events[events.size() - 2], "interstitial_intent");
    EXPECT_EQ(events.back(), "ad_start");
}

TEST_F(AdControllers, ASongPromotionPlaysItsPreviewForTheAdsLengthOnly) {
    LevelInfo locked;
    locked.name = "Moonlight";
    locked.localId = "moon";
    locked.levelInfoType = LevelInfoType::Remote;
    locked.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(16, 0, 240, {60, 64})}));
    // Both songs share the same bytes, so the localId is what tells which one the player holds.
    LevelInfo shown = locked;
    shown.name = "On the list";
    shown.localId = "list";
    HouseAdPanel& ads = HouseAdPanel::Create(*engine);
    HouseAdPanel::promo = [&] { return HousePromo{"New song: Moonlight", "Listen", "", locked}; };
    MidiPreviewPlayer& player = engine->CreateObject("Preview").AddComponent<MidiPreviewPlayer>();
    player.SetLevelInfo(shown);
    // The player is left paused on purpose: afterwards the ad must restore both the song and its
    // silence.
    player.Pause();  // the list's song, stopped by the player

    // Loaded ahead of time, so the gate finds an interstitial ready at its first question.
    mediation->LoadInterstitial();
    Pass(21);
    UserSettings::Instance().numberOfCompletes = 2;
    UserSettings::Instance().lastAdShownTimestamp = double(now - 600);
    ASSERT_TRUE(gate->CanDisplayAd());
    gate->ShowInterstitial("restart");
    Pass(0.5);
    ASSERT_TRUE(ads.panel->activeSelf());
    EXPECT_EQ(ads.title->text, "New song: Moonlight");
    ASSERT_TRUE(player.GetLevelInfo());
    EXPECT_EQ(player.GetLevelInfo()->localId, "moon");
    EXPECT_TRUE(player.playing());
    EXPECT_FALSE(ads.close->interactable()) << "an interstitial runs its length first";

    // Half a second has already run, so this ends just past the length at which the close button
    // opens.
    Pass(HouseAdPanel::kInterstitialSeconds);
    ASSERT_TRUE(ads.close->interactable());
    ads.close->Press();
    Pass(0.1);
    EXPECT_FALSE(ads.panel->activeSelf());
    ASSERT_TRUE(player.GetLevelInfo());
    EXPECT_EQ(player.GetLevelInfo()->localId, "list") << "the list's song is back";
    EXPECT_FALSE(player.playing()) << "and as quiet as it was";
}

TEST_F(AdControllers, TheSettingsSwitchSetsTheSharingThatTheNextStartReads) {
    // SetUp said yes; the screen shows it, and turning it off stops the files at once.
    SettingsController& screen = OpenSettingsScreen();
    engine->Step();
    ASSERT_TRUE(screen.privacyPolicyAccepted->isOn());
    screen.privacyPolicyAccepted->SetIsOn(false);
    EXPECT_FALSE(AnalyticsController::dataSharing());
    // Counted after the switch went off, so an unchanged size shows that the click left no line.
    const size_t before = CustomEvents().size();
    AnalyticsController::DashboardSearchClick();
    EXPECT_EQ(CustomEvents().size(), before);
    // The screen is closed and given a frame while its engine still exists; after that the
    // restarted game has just the data folder to learn the answer from.
    screen.Close();
    engine->Step();

    // The next start of the game on this install.
    engine.reset();
    Restart();
    engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
    InstallShellHooks(*engine);
    InstallServices(*engine);
    SettingsController& again = OpenSettingsScreen();
    engine->Step();
    EXPECT_FALSE(again.privacyPolicyAccepted->isOn());
    again.privacyPolicyAccepted->SetIsOn(true);
    // Turning the switch back on takes effect at once, with no further restart.
    AnalyticsController::DashboardSearchClick();
    EXPECT_EQ(CustomEvents().back(), "dashboard_search_click");
}

TEST_F(AdControllers, HouseAdsPromoteTheGamesOwnThingsInTurn) {
    LevelInfo locked;
    locked.name = "Moonlight";
    locked.localId = "moon";
    locked.rewarded = true;
    // Two songs with the same name, told apart by localId: "first" at index 0 is not rewarded,
    // "moon" at index 1 is. The title alone could not show that the first one was skipped.
    LevelGroupController::levelGroup.levelInfos = {locked, locked};
    LevelGroupController::levelGroup.levelInfos[0].localId = "first";
    LevelGroupController::levelGroup.levelInfos[0].rewarded = false;
    const auto all = HousePromos();
    ASSERT_GE(all.size(), 3u);
    bool song = false;
    for (const HousePromo& p : all) {
        EXPECT_FALSE(p.title.empty() || p.detail.empty() || p.banner.empty());
        EXPECT_EQ(p.title.find("Advertisement"), std::string::npos);
        song |= p.title == "New song: Moonlight";
    }
    EXPECT_TRUE(song);
    ASSERT_TRUE(all[0].song);
    EXPECT_EQ(all[0].song->localId, "moon") << "the first locked song, with its preview";
    // Two calls in a row must give different titles, whichever of them the compiler evaluates
    // first.
    EXPECT_NE(NextHousePromo().title, NextHousePromo().title);
    // The level group is static, so these songs would otherwise still be there for code that runs
    // later.
    LevelGroupController::Reset();
}

}  // namespace
}  // namespace zv
