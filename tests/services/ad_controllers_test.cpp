#include <gtest/gtest.h>

#include <fstream>

#include "../core/profile_fixture.h"
#include "core/level_group.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/net/json_record.h"
#include "platform/services/ads.h"
#include "platform/ui/controls.h"
#include "play/ad_gate.h"
#include "services/ad_controllers.h"
#include "services/house_promos.h"
#include "services/services_install.h"
#include "shell/shell_hooks.h"

namespace zv {
namespace {

class AdControllers : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        services::HouseAdOptions o;
        o.loadSeconds = 1;
        auto m = std::make_unique<services::AdMediation>(o);
        mediation = m.get();
        services::AdMediation::SetInstance(std::move(m));
        mediation->Init("test");
        InstallShellHooks(*engine);
        InstallServices(*engine);
        gate = ShellHooks::instance()->adGate;
        gate->now = [this] { return double(now); };
    }
    void TearDown() override {
        engine.reset();
        services::AdMediation::SetInstance(nullptr);
        FreshInstall::TearDown();
    }
    void Pass(double seconds) {
        for (int i = 0; i < int(seconds * 60 + 0.5); ++i) {
            engine->Step();
            mediation->Advance(1.0 / 60);
        }
    }
    std::vector<std::string> CustomEvents() {
        const auto file = dir->path() / "analytics-custom.jsonl";
        services::Analytics::Reset();
        std::vector<std::string> names;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            names.push_back(json::Parse(line)["name"].get<std::string>());
        return names;
    }

    std::unique_ptr<Engine> engine;
    services::AdMediation* mediation = nullptr;
    HouseAdGate* gate = nullptr;
};

TEST_F(AdControllers, ARewardButtonWaitsForAVideoAndReportsItsIntent) {
    GameObject& object = engine->CreateObject("Reward");
    Button& button = object.AddComponent<Button>();
    auto& reward = object.AddComponent<RewardedAdsButtonController>();
    reward.mode = AdRewardMode::Song;
    reward.location = "song-list";
    engine->Step();
    EXPECT_FALSE(button.interactable());
    Pass(1.5);  // the service's rewarded load
    ASSERT_TRUE(mediation->IsRewardedAvailable());
    EXPECT_TRUE(button.interactable());

    button.Press();
    EXPECT_TRUE(gate->showingAd());
    EXPECT_EQ(gate->currentLocation(), "song-list");
    const auto events = CustomEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "ad_load"), events.end());
    EXPECT_EQ(events.back(), "rewarded_intent");
}

TEST_F(AdControllers, WithNothingReadyLongAfterTheLastAdARequestAnswersNoAndLoadsOne) {
    Pass(21);  // past the first seconds of the app
    ASSERT_FALSE(mediation->IsInterstitialReady());
    UserSettings::Instance().numberOfCompletes = 2;
    UserSettings::Instance().lastAdShownTimestamp = double(now - 151);
    EXPECT_FALSE(gate->CanDisplayAd());
    Pass(1.5);
    EXPECT_TRUE(mediation->IsInterstitialReady()) << "the request loaded one";
    EXPECT_TRUE(gate->CanDisplayAd());

    gate->ShowInterstitial("restart");
    Pass(0.1);
    const auto events = CustomEvents();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], "ad_load");
    EXPECT_EQ(events[events.size() - 2], "interstitial_intent");
    EXPECT_EQ(events.back(), "ad_start");
}

TEST_F(AdControllers, HouseAdsPromoteTheGamesOwnThingsInTurn) {
    LevelInfo locked;
    locked.name = "Moonlight";
    locked.localId = "moon";
    locked.rewarded = true;
    LevelGroupController::levelGroup.levelInfos = {locked, locked};
    LevelGroupController::levelGroup.levelInfos[0].localId = "first";
    const auto all = HousePromos();
    ASSERT_GE(all.size(), 3u);
    bool song = false;
    for (const HousePromo& p : all) {
        EXPECT_FALSE(p.title.empty() || p.detail.empty() || p.banner.empty());
        EXPECT_EQ(p.title.find("Advertisement"), std::string::npos);
        song |= p.title == "New song: Moonlight";
    }
    EXPECT_TRUE(song);
    EXPECT_NE(NextHousePromo().title, NextHousePromo().title);
    LevelGroupController::Reset();
}

}  // namespace
}  // namespace zv
