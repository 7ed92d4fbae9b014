/*
 * Sends events through AnalyticsController and checks what reaches the files of four services:
 * progression, custom, standard and product. One call fans out to several services, and each gives
 * it its own name, fields and number format, or drops it. Tests make their calls first and then
 * read the files, because reading closes the sinks. The data sharing answer stands in front of
 * everything, including the push tags, so the fixture says yes before a test starts.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "../core/profile_fixture.h"
#include "platform/net/json_record.h"
#include "platform/os/settings.h"
#include "platform/services/ads.h"
#include "platform/services/push.h"
#include "platform/services/services.h"
#include "services/ad_controllers.h"
#include "services/analytics_controller.h"

namespace zv {
namespace {

using services::Analytics;

// Works on a fresh data folder with sharing allowed. Tests about refusal set the answer again
// themselves.
class Funnel : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        // A fresh install counts as no answer, and without this yes the files would stay empty.
        AdInterceptor::SetDataSharingStatus(true);
    }
    void TearDown() override {
        // Tags, the platform state and the result of the initializer are kept in singletons, so
        // they are cleared here to keep one test's failure or tags out of the next.
        services::PushService::Reset();
        services::PlatformServices::Reset();
        ServicesInitializer::Reset();
        FreshInstall::TearDown();
    }
    // The lines one service wrote (the sinks are closed first, so all of it is on disk).
    std::vector<json::Json> Lines(const char* service) {
        // "custom" becomes analytics-custom.jsonl in the data folder. A service that wrote nothing
        // may have no file, and that reads as an empty list, which the sharing tests rely on.
        const std::filesystem::path file =
            dir->path() / (std::string("analytics-") + service + ".jsonl");
        Analytics::Reset();
        std::vector<json::Json> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::Parse(line));
        return lines;
    }
    // The type is set to Remote so that the level is reported by its name; a user-defined one is
    // reported by its id.
    static LevelInfo Song(const std::string& name) {
        LevelInfo l;
        l.levelInfoType = LevelInfoType::Remote;
        l.name = name;
        return l;
    }
};

TEST(LevelName, KeepsOnlyPlainCharacters) {
    LevelInfo mine;
    mine.levelInfoType = LevelInfoType::UserDefined;
    mine.id = "3F9K2A";
    EXPECT_EQ(AnalyticsController::GetLevelName(mine), "Custom_3F9K2A");
    // Characters outside the plain set are dropped, not replaced: the slash and the quote vanish
    // and "a/b\"c" becomes abc.
    mine.id = "a/b\"c";
    EXPECT_EQ(AnalyticsController::GetLevelName(mine), "Custom_abc");
    LevelInfo song;
    // The u with its dots is two bytes, C3 BC, and both are dropped, as are the brackets. Letters
    // and spaces stay, which gives "Fr Elise Remix".
    song.name = "F\xC3\xBCr Elise (Remix)";
    EXPECT_EQ(AnalyticsController::GetLevelName(song), "Fr Elise Remix");
    LevelInfo odd;
    // A value that matches neither tested type still yields a usable name instead of an empty one.
    odd.levelInfoType = LevelInfoType(7);
    EXPECT_EQ(AnalyticsController::GetLevelName(odd), "undefined");
}

TEST_F(Funnel, LevelEventsReachEachServiceInItsOwnShape) {
    const LevelInfo level = Song("F\xC3\xBCr Elise (Remix)");
    AnalyticsController::LevelStart(level);
    AnalyticsController::LevelComplete(level, 61.75);
    AnalyticsController::LevelFail(level, 12.5);

    auto progression = Lines("progression");
    ASSERT_EQ(progression.size(), 3u);
    EXPECT_EQ(progression[0]["name"], "start");
    EXPECT_EQ(progression[0]["properties"]["progression01"], "Default");
    EXPECT_EQ(progression[0]["properties"]["progression02"], "Level_Fr Elise Remix");
    EXPECT_EQ(progression[0]["properties"]["progression03"], "Level_Progress");
    EXPECT_EQ(progression[1]["name"], "complete");
    // The fraction is cut off, not rounded: 61.75 gives 61 here and in the custom service's
    // duration, while the standard service keeps 61.75.
    EXPECT_EQ(progression[1]["properties"]["score"], 61);
    EXPECT_EQ(progression[2]["name"], "fail");

    auto custom = Lines("custom");
    ASSERT_EQ(custom.size(), 3u);
    EXPECT_EQ(custom[0]["name"], "level_start");
    EXPECT_EQ(custom[0]["properties"]["level"], "Fr Elise Remix");
    EXPECT_EQ(custom[1]["name"], "level_complete");
    EXPECT_EQ(custom[1]["properties"]["duration"], 61);
    EXPECT_EQ(custom[2]["name"], "level_fail");
    EXPECT_EQ(custom[2]["properties"]["duration"], 12);

    auto standard = Lines("standard");
    ASSERT_EQ(standard.size(), 3u);
    EXPECT_EQ(standard[0]["properties"]["level_name"], "Fr Elise Remix");
    // The standard service has one event for both endings and tells them apart by success, 1 or 0.
    // The cat mode is sent with a loss and left out of a win.
    EXPECT_EQ(standard[1]["name"], "level_end");
    EXPECT_EQ(standard[1]["properties"]["success"], 1);
    EXPECT_DOUBLE_EQ(standard[1]["properties"]["score"].get<double>(), 61.75);
    EXPECT_FALSE(standard[1]["properties"].contains("cat_mode"));
    EXPECT_EQ(standard[2]["properties"]["success"], 0);
    EXPECT_EQ(standard[2]["properties"]["cat_mode"], "False");

    auto product = Lines("product");
    ASSERT_EQ(product.size(), 3u);
    // Here the start and the win carry no fields, and the loss carries its duration.
    EXPECT_TRUE(product[0]["properties"].empty());
    EXPECT_TRUE(product[1]["properties"].empty());
    EXPECT_EQ(product[2]["properties"]["duration"], 12);
}

TEST_F(Funnel, DesignEventsPassTheirFieldsAndBlankSearchesSendNothing) {
    // Seven calls follow. Empty text and text of spaces and tabs are dropped before they reach a
    // service, so five remain to be shared out.
    AnalyticsController::DashboardSearch("");
    AnalyticsController::DashboardSearch("  \t");
    AnalyticsController::DashboardSearch("moon");
    AnalyticsController::DashboardTabClick(true);
    AnalyticsController::SuccessfulCharacterChange(6);
    AnalyticsController::InterstitialIntent("restart", "");
    AnalyticsController::UgsFail("down");

    auto custom = Lines("custom");
    // Search, tab, character and interstitial make four.
    ASSERT_EQ(custom.size(), 4u) << "no ugs_fail for the custom service";
    EXPECT_EQ(custom[0]["name"], "dashboard_search");
    EXPECT_EQ(custom[0]["properties"]["search_term"], "moon");
    EXPECT_EQ(custom[1]["properties"]["tab_name"], "user_levels");
    EXPECT_EQ(custom[2]["properties"]["index"], 6);
    EXPECT_EQ(custom[3]["properties"]["location"], "restart");
    // The empty section passed above is filled in as "default".
    EXPECT_EQ(custom[3]["properties"]["section"], "default");

    auto standard = Lines("standard");
    ASSERT_EQ(standard.size(), 5u);
    // Fields become text parameters; "screen" is the screen-name parameter.
    EXPECT_EQ(standard[2]["properties"]["index"], "6");
    EXPECT_TRUE(standard[3]["properties"].contains("screen_name"));
    EXPECT_FALSE(standard[3]["properties"].contains("screen"));
    EXPECT_EQ(standard[4]["name"], "ugs_fail");

    auto product = Lines("product");
    // The search, the tab and the character change do not reach this service.
    ASSERT_EQ(product.size(), 2u);
    EXPECT_EQ(product[0]["name"], "interstitial_intent");
    EXPECT_EQ(product[1]["name"], "ugs_fail");
}

TEST_F(Funnel, AdEventsNameTheirKindNetworkAndPlacement) {
    // This call takes no network, so the field is filled with "mediation", and the error code is
    // joined to the message as "no fill(509)".
    AnalyticsController::AdLoadFail(AdKind::Interstitial, "no fill", 509);
    AnalyticsController::AdShowFail(AdKind::RewardedVideo, "House", "gone");
    // An empty network name is written as "unknown".
    AnalyticsController::AdStart(AdKind::Banner, "", "banner");
    services::AdInfo info;
    info.network = "somewhere else";
    info.adUnit = "rewarded_video";
    info.placement = "revive";
    info.revenue = 0.002;
    AnalyticsController::AdImpression(info);

    auto custom = Lines("custom");
    ASSERT_EQ(custom.size(), 4u);
    EXPECT_EQ(custom[0]["name"], "ad_load_fail");
    EXPECT_EQ(custom[0]["properties"]["type"], "Interstitial");
    EXPECT_EQ(custom[0]["properties"]["network"], "mediation");
    EXPECT_EQ(custom[0]["properties"]["placementId"], "Interstitial_Android");
    EXPECT_EQ(custom[0]["properties"]["message"], "no fill(509)");
    EXPECT_EQ(custom[2]["properties"]["network"], "unknown");
    EXPECT_EQ(custom[2]["properties"]["location"], "banner");
    EXPECT_EQ(custom[3]["name"], "ad_impression");
    EXPECT_EQ(custom[3]["properties"]["provider"], 15);
    // The impression's placementId is taken from the ad unit; the placement "revive" is not what
    // ends up there.
    EXPECT_EQ(custom[3]["properties"]["placementId"], "rewarded_video");

    auto progression = Lines("progression");
    ASSERT_EQ(progression.size(), 4u);
    EXPECT_EQ(progression[1]["properties"]["action"], "FailedShow");
    EXPECT_EQ(progression[1]["properties"]["network"], "house") << "in lower case";
    // No kind was set on the ad info, so RewardedVideo is worked out from the ad unit
    // "rewarded_video".
    EXPECT_EQ(progression[3]["properties"]["type"], "RewardedVideo");

    auto standard = Lines("standard");
    ASSERT_EQ(standard.size(), 4u);
    EXPECT_EQ(standard[1]["properties"]["success"], 0);
    // What the custom service calls location is the screen name here.
    EXPECT_EQ(standard[2]["properties"]["screen_name"], "banner");
    EXPECT_EQ(standard[3]["properties"]["currency"], "USD");
    EXPECT_DOUBLE_EQ(standard[3]["properties"]["value"].get<double>(), 0.002);
}

TEST_F(Funnel, WithDataSharingOffNothingIsWrittenAndTheAnswerOutlivesARestart) {
    // Touches the three kinds of data that sharing guards: a user property, a user id and an
    // event.
    auto send = [] {
        AnalyticsController::SetUserProperty("diamonds", "40");
        AnalyticsController::SetUserId("17");
        AnalyticsController::LevelStart(Song("Moon"));
    };
    // The push tags are checked along with the four files, because a user property is also sent
    // there as a tag.
    auto nothingWritten = [&] {
        for (const char* s : {"progression", "custom", "standard", "product"})
            EXPECT_TRUE(Lines(s).empty()) << s;
        EXPECT_TRUE(services::PushService::Instance().tags().empty());
    };
    AdInterceptor::SetDataSharingStatus(false);
    EXPECT_FALSE(AnalyticsController::dataSharing());
    send();
    nothingWritten();
    Restart();  // the service reads its answer back from the data folder
    EXPECT_FALSE(AnalyticsController::dataSharing());
    send();
    nothingWritten();

    // A fresh install has given no answer: nothing is shared until the player says yes.
    Install(std::make_unique<testing::TempDir>());
    EXPECT_FALSE(AnalyticsController::dataSharing());
    send();
    nothingWritten();

    AdInterceptor::SetDataSharingStatus(true);
    Restart();
    ASSERT_TRUE(AnalyticsController::dataSharing());
    send();
    auto standard = Lines("standard");
    // One line, although three calls were made: the property and the id write none of their own
    // and travel on the level start. It also shows that the refused sends were not stored up and
    // delivered after the yes.
    ASSERT_EQ(standard.size(), 1u);
    EXPECT_EQ(standard[0]["userProperties"]["diamonds"], "40");
    EXPECT_EQ(standard[0]["userId"], "17");
    EXPECT_EQ(services::PushService::Instance().tags().at("diamonds"), "40");
    EXPECT_EQ(services::PushService::Instance().externalUserId(), "17");
}

TEST_F(Funnel, APlatformStartThatFailsIsReportedOnceAndSharedByEveryCaller) {
    // Both singletons are cleared so that Run makes a real attempt under the bad environment name
    // set below.
    services::PlatformServices::Reset();
    ServicesInitializer::Reset();
    Settings::Instance().Set("services.environment", std::string("Not Valid"));
    Task<bool> first = ServicesInitializer::Run();
    Task<bool> second = ServicesInitializer::Run();
    // Both tasks are complete without an engine step, so their results can be read directly.
    ASSERT_TRUE(first.IsDone() && second.IsDone());
    EXPECT_FALSE(first.Result());
    EXPECT_FALSE(second.Result());
    const auto product = Lines("product");
    // Two callers but one line: the second gets the result of the first attempt and does not
    // report it again.
    ASSERT_EQ(product.size(), 1u);
    EXPECT_EQ(product[0]["name"], "ugs_fail");
    EXPECT_NE(product[0]["properties"]["message"].get<std::string>().find("Not Valid"),
              std::string::npos);
    EXPECT_TRUE(Lines("custom").empty());
}

TEST_F(Funnel, TextFromOutsideIsWrittenAsValidUtf8) {
    AnalyticsController::SongPlay("Caf\xE9 \xC3\xA9t\xE9");  // Latin-1 bytes among UTF-8
    auto custom = Lines("custom");
    ASSERT_EQ(custom.size(), 1u);
    // A lone E9 is not valid UTF-8, neither before a space nor at the end of the text, so both
    // become EF BF BD, the replacement character. The proper pair C3 A9 passes unchanged.
    EXPECT_EQ(custom[0]["properties"]["song_name"], "Caf\xEF\xBF\xBD \xC3\xA9t\xEF\xBF\xBD");
}

}  // namespace
}  // namespace zv
