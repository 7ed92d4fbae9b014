/*
 * Runs the start-up of the remote settings against a failing address, a missing service and
 * documents read from files, then checks what each key returns. A test writes a document, installs
 * a service that reads it, runs start-up on the engine and reads the keys through RemoteConfig.
 * Fetched values are kept in the data folder, so the order of Restart, Install and clock changes
 * decides whether a start fetches or reuses them. Keys without a usable fetched value fall back to
 * built-in defaults.
 */
#include "core/remote_config.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/engine/engine.h"
#include "platform/net/http.h"
#include "platform/ui/graphic.h"
#include "profile_fixture.h"

namespace zv {
namespace {

// Puts start-up and the choice of document in separate steps, so that a test can change the clock,
// the folder or the document in between. UseDocument has to come before StartUp, which works on
// the service installed at that moment.
class RemoteSettings : public FreshInstall {
  protected:
    // Start-up's part: defaults, fetch, activation. It always completes normally.
    void StartUp() {
        Task<void> t = ConfigServiceController::InitConfigService();
        ASSERT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 50'000'000));
        // A failed fetch shows up in the log and in the values, not as a faulted task, so this
        // holds for the failing cases too.
        EXPECT_FALSE(t.IsFaulted());
    }
    // A service reading the document from a file, on the test's clock.
    void UseDocument(const std::string& json) {
        std::ofstream(*dir / "config.json", std::ios::trunc) << json;
        auto o = services::RemoteConfigService::Options::FromSettings();
        o.file = *dir / "config.json";
        // Read at each call, so moving now ages the stored values without any waiting.
        o.now = [this] { return double(now); };
        services::RemoteConfigService::SetInstance(
            std::make_unique<services::RemoteConfigService>(o));
    }
    // Looked up on each use because Restart and UseDocument replace the instance; a reference kept
    // across them would dangle.
    services::RemoteConfigService& service() { return services::RemoteConfigService::Instance(); }

    Engine engine;
    log::Capture logged;
};

TEST_F(RemoteSettings, WithoutNetworkEveryKeyReadsItsDefault) {
    // Nothing listens on this port: the fetch fails as it does offline.
    Settings::Instance().Set("remoteConfig.url", std::string("http://127.0.0.1:1/config"));
    Settings::Instance().Set("levels.baseUrl", std::string("https://levels.example/api/"));
    Settings::Instance().Set("storage.objectUrl", std::string("https://bucket.example/b/x/o/"));
    // The other tests take their document from a file. This one makes a real HTTP request, so a
    // client is created before start-up begins.
    net::HttpClient http(engine);
    StartUp();
    EXPECT_TRUE(logged.Contains("Fetch failed for unknown reason"));

    // A new key changes this count and should get its own expectation below.
    EXPECT_EQ(RemoteConfig::Defaults().size(), 32u);
    // The built-in value is VISIBLE, not the enumerator that happens to be called DEFAULT.
    EXPECT_EQ(RemoteConfig::BANNER_VISIBILITY(), BANNER_VISIBILITY::VISIBLE);
    EXPECT_EQ(RemoteConfig::SONG_LIST(), SONG_LIST::DEFAULT);
    EXPECT_EQ(RemoteConfig::AD_INTERVAL(), 50.0);
    EXPECT_EQ(RemoteConfig::FIRST_AD_DUR(), 20.0);
    EXPECT_EQ(RemoteConfig::FIRST_AD_LVL(), 2);
    EXPECT_EQ(RemoteConfig::REVIEW_LVL(), 1);
    EXPECT_EQ(RemoteConfig::NOTIF_LVL(), 2);
    EXPECT_EQ(RemoteConfig::ERROR_ENTER(), 0.5);
    EXPECT_EQ(RemoteConfig::ERROR_STAY(), 12.0);
    EXPECT_EQ(RemoteConfig::DIFFICULTY(), 1.0);
    EXPECT_EQ(RemoteConfig::FREE_COIN_PROBABILITY(), 0.1);
    EXPECT_EQ(RemoteConfig::DIAMOND_MULTIPLIER(), 3.0);
    EXPECT_EQ(RemoteConfig::AFTER_RV_DUR(), 60.0);
    EXPECT_EQ(RemoteConfig::PIANO_TILES_SPEED(), 0.85);
    EXPECT_EQ(RemoteConfig::AB_TEST(), "BUILT-IN");
    EXPECT_FALSE(RemoteConfig::GOALS());
    EXPECT_TRUE(RemoteConfig::OPTION_GATES());
    EXPECT_TRUE(RemoteConfig::FINAL_STAGE());
    EXPECT_TRUE(RemoteConfig::INTER_ON_END());
    EXPECT_TRUE(RemoteConfig::ENABLE_AMPLITUDE());
    EXPECT_FALSE(RemoteConfig::SHOULD_DIE_IMMEDIATELY());
    EXPECT_FALSE(RemoteConfig::INTER_BEFORE_START());
    EXPECT_FALSE(RemoteConfig::ENABLE_HAPTICS());
    EXPECT_FALSE(RemoteConfig::CHECK_NETWORK());
    EXPECT_EQ(RemoteConfig::PUBLISH_URL(), "https://levels.example/api/publishV2");
    // {id} stays in the address as a placeholder.
    EXPECT_EQ(RemoteConfig::READ_URL(), "https://levels.example/api/read?file={id}");
    EXPECT_EQ(RemoteConfig::PLAY_URL(), "https://levels.example/api/play?file={id}");
    EXPECT_EQ(RemoteConfig::NEW_URL(), "https://levels.example/api/recent");
    EXPECT_EQ(RemoteConfig::TRENDING_URL(), "https://levels.example/api/popular");
    EXPECT_EQ(RemoteConfig::SUBMIT_SCORE_URL(), "https://levels.example/api/submitScore");
    // The slash in the object name is escaped as %2F, so it does not split the path.
    EXPECT_EQ(RemoteConfig::PICKS_URL(),
              "https://bucket.example/b/x/o/caches%2Fpicks.json?alt=media");
}

TEST_F(RemoteSettings, KeysReadTheirDefaultsEvenBeforeStartUp) {
    Settings::Instance().Set("remoteConfig.url", std::string());
    StartUp();  // the service is not even available
    EXPECT_TRUE(logged.Contains("dependency status"));
    EXPECT_EQ(RemoteConfig::BANNER_VISIBILITY(), BANNER_VISIBILITY::VISIBLE);
    EXPECT_EQ(RemoteConfig::ERROR_STAY(), 12.0);
    EXPECT_TRUE(RemoteConfig::FINAL_STAGE());
}

TEST_F(RemoteSettings, NamedValuesAcceptNamesAndNumbers) {
    // The first three cases give a number as text, a name, and a plain number. The last two hold a
    // wrong letter case, an unknown name, a number with no enumerator and an empty text, and each
    // falls back on its own key.
    struct Case {
        const char* document;
        SONG_LIST songList;
        BANNER_VISIBILITY banner;
    } cases[] = {
        {R"({"SONG_LIST": "1", "BANNER_SHOWN": "0"})", SONG_LIST::ALTERNATE,
         BANNER_VISIBILITY::DEFAULT},
        {R"({"SONG_LIST": "ALTERNATE", "BANNER_SHOWN": "DEFAULT"})", SONG_LIST::ALTERNATE,
         BANNER_VISIBILITY::DEFAULT},
        {R"({"SONG_LIST": 1, "BANNER_SHOWN": 1})", SONG_LIST::ALTERNATE,
         BANNER_VISIBILITY::VISIBLE},
        // Anything else is the key's built-in default.
        {R"({"SONG_LIST": "alternate", "BANNER_SHOWN": "SOMETIMES"})", SONG_LIST::DEFAULT,
         BANNER_VISIBILITY::VISIBLE},
        {R"({"SONG_LIST": "2", "BANNER_SHOWN": ""})", SONG_LIST::DEFAULT,
         BANNER_VISIBILITY::VISIBLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        // An empty folder for each case. The clock does not move here, so otherwise the values
        // stored by the case before would still be fresh and the new document would not be
        // fetched. It has to come before UseDocument, because it replaces dir and drops the
        // service.
        Install(std::make_unique<testing::TempDir>());
        UseDocument(c.document);
        StartUp();
        EXPECT_TRUE(
            logged.Contains("Remote data loaded and ready (last fetch time 2024-03-07 "
                            "18:05:09 UTC)."));
        EXPECT_EQ(RemoteConfig::SONG_LIST(), c.songList);
        EXPECT_EQ(RemoteConfig::BANNER_VISIBILITY(), c.banner);
    }
    EXPECT_EQ(EnumParse<SONG_LIST>("1"), SONG_LIST::ALTERNATE);
    // The match is exact: a trailing blank is not trimmed.
    EXPECT_EQ(EnumParse<SONG_LIST>("1 "), std::nullopt);
    EXPECT_EQ(EnumParse<BANNER_VISIBILITY>("VISIBLE"), BANNER_VISIBILITY::VISIBLE);
}

TEST_F(RemoteSettings, ASecondStartWithinSixHoursUsesTheCachedValues) {
    UseDocument(R"({"AD_INTERVAL": 40, "GOALS": true, "AB_TEST": "B"})");
    StartUp();
    EXPECT_EQ(service().fetchesMade(), 1);
    EXPECT_EQ(RemoteConfig::AD_INTERVAL(), 40.0);

    // 21599 s after the fetch, one second inside the six hours.
    now += 6 * 3600 - 1;
    // Restart drops the service but keeps the folder, so the stored values survive as they do
    // between two runs of the game.
    Restart();
    UseDocument(R"({"AD_INTERVAL": 30})");
    StartUp();
    // The count belongs to the new service, so 0 means that this start made no fetch, and the 30
    // in the new document stays unseen.
    EXPECT_EQ(service().fetchesMade(), 0);
    EXPECT_EQ(RemoteConfig::AD_INTERVAL(), 40.0);
    EXPECT_TRUE(RemoteConfig::GOALS());
    EXPECT_EQ(RemoteConfig::AB_TEST(), "B");

    // Now 21601 s after the fetch, one second past the limit.
    now += 2;
    Restart();
    UseDocument(R"({"AD_INTERVAL": 30})");
    StartUp();
    EXPECT_EQ(service().fetchesMade(), 1);
    EXPECT_EQ(RemoteConfig::AD_INTERVAL(), 30.0);
    // The new document has no GOALS, and the key returns to its default: a fetch replaces the
    // whole set and does not merge into the old one.
    EXPECT_FALSE(RemoteConfig::GOALS());
}

TEST_F(RemoteSettings, AFailedFetchKeepsTheValuesActivatedBefore) {
    UseDocument(R"({"DIFFICULTY": 1.4})");
    StartUp();
    // Past the cache time, so the next start really tries to fetch and meets the unreadable
    // document.
    now += 7 * 3600;
    Restart();
    UseDocument("not json");
    StartUp();
    EXPECT_TRUE(logged.Contains("Fetch failed for unknown reason"));
    // 1.4 and not the default 1.0: values activated earlier outlast both the restart and the
    // failed fetch.
    EXPECT_EQ(RemoteConfig::DIFFICULTY(), 1.4);
}

TEST_F(RemoteSettings, DebugValuesListsEachKeyWithItsSource) {
    UseDocument(R"({"AD_INTERVAL": 40})");
    StartUp();
    // Drops the start-up lines so that the checks see only what DebugValues prints.
    logged.Clear();
    ConfigServiceController::DebugValues();
    EXPECT_TRUE(logged.Contains("Current Keys:"));
    // Each line has the key, where its value came from, and the value; whole numbers appear
    // without a decimal part.
    EXPECT_TRUE(logged.Contains("AD_INTERVAL : remote / 40"));
    EXPECT_TRUE(logged.Contains("GOALS : default / false"));
    EXPECT_TRUE(logged.Contains("ERROR_STAY : default / 12"));
}

TEST_F(RemoteSettings, ComponentsShowTheABGroup) {
    for (bool goals : {false, true}) {
        SCOPED_TRACE(goals);
        Install(std::make_unique<testing::TempDir>());
        // The empty document is a successful fetch that sets nothing, so the second group is
        // decided by the defaults.
        UseDocument(goals ? R"({"GOALS": true, "AB_TEST": "goals-on"})" : R"({})");
        StartUp();
        // The engine lives through both rounds, so each round makes its own objects and checks
        // them through these references.
        GameObject& withGoals = engine.CreateObject("goals");
        GameObject& without = engine.CreateObject("no goals");
        auto* ab = &engine.CreateObject("ab").AddComponent<GoalsABTestController>();
        ab->goalsObjects = {&withGoals};
        ab->nonGoalsObjects = {&without};
        auto* label = &engine.CreateObject("label").AddComponent<Text>();
        engine.CreateObject("checker").AddComponent<RemoteConfigChecker>().label = label;
        // The components are fully wired before this step, and one step is enough for them to show
        // the group.
        engine.Step();
        EXPECT_EQ(withGoals.activeSelf(), goals);
        // Both lists are checked, since showing one set without hiding the other would still be
        // wrong.
        EXPECT_EQ(without.activeSelf(), !goals);
        EXPECT_EQ(label->text, goals ? "goals-on" : "BUILT-IN");
    }
}

}  // namespace
}  // namespace zv
