// Several levels played headless on one data folder, through the real play scene and the
// real analytics funnel: the files hold each level's events in order, in every service's
// shape, with the user properties the runs set.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "../play/scene_fixture.h"
#include "../track/song_fixture.h"
#include "platform/net/json_record.h"
#include "platform/services/analytics.h"
#include "play/headless_play.h"
#include "services/ad_controllers.h"
#include "services/services_install.h"
#include "shell/analytics_hook.h"
#include "shell/shell_hooks.h"

namespace zv {
namespace {

// Gives each run a new engine while keeping the data folder, so that events and the profile build
// up from level to level as they would for one player.
class HeadlessRuns : public testing::PlaySceneFixture {
  protected:
    void SetUp() override {
        PlaySceneFixture::SetUp();
        // Sharing is allowed before the first level starts; otherwise the files would have nothing
        // to compare.
        AdInterceptor::SetDataSharingStatus(true);
        InstallAnalytics();
    }
    void TearDown() override {
        // The current analytics hook is static and is cleared before the base fixture takes down
        // what it worked with.
        GameAnalytics::current = nullptr;
        PlaySceneFixture::TearDown();
    }
    // The name doubles as the localId, so songs with different names count as different levels.
    // The notes are generated in memory and no song file is needed.
    static LevelInfo Song(const std::string& name) {
        LevelInfo l;
        l.name = name;
        l.localId = name;
        l.levelInfoType = LevelInfoType::Remote;
        l.file.bytes = std::make_shared<const std::vector<uint8_t>>(
            testing::SongBytes({testing::NoteRun(12, 480, 480, {60, 67, 72, 64})}));
        l.activeTracks = {0};
        return l;
    }
    HeadlessPlayResult Play(const LevelInfo& level, HeadlessSteer steer, bool autopilot,
                            LevelControllerMode mode = LevelControllerMode::Search) {
        // The order matters: the old engine is destroyed before the shared state is reset, and the
        // new one is built on the clean state. Nothing here touches the data folder.
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 7);
        HeadlessPlayOptions o;
        o.level = level;
        o.autopilot = autopilot;
        o.steer = steer;
        o.mode = mode;
        // A limit on the run, so a level that neither ends in a win nor in a loss cannot go on for
        // ever.
        o.maxSeconds = 120;
        // The run gets pointers to members of the fixture, which outlive the engine used for it.
        o.reports = &reports;
        o.navigation = &navigation;
        return PlayHeadless(*engine, o);
    }
    // Call this after the last level of interest: it closes the sinks, and the result holds the
    // lines of the runs so far in the order they were written.
    std::vector<json::Json> Lines(const char* service) {
        services::Analytics::Reset();  // closes the files
        std::ifstream in(*dir / (std::string("analytics-") + service + ".jsonl"));
        std::vector<json::Json> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(json::Parse(line));
        return lines;
    }
    static std::vector<std::string> Names(const std::vector<json::Json>& lines) {
        std::vector<std::string> names;
        for (const json::Json& l : lines)
            names.push_back(l["name"]);
        return names;
    }

    ShellOutcome reports;
    ShellNavigation navigation;
};

TEST_F(HeadlessRuns, EachLevelLeavesItsEventsInOrderWithTheirNamesAndFields) {
    // The result of each run is asserted, because the expected event lists below depend on the
    // sequence win, loss, win. Steering left without the autopilot is what loses the second level.
    ASSERT_TRUE(Play(Song("Fr\xC3\xA8re (One)"), HeadlessSteer::Follow, true).won);
    ASSERT_TRUE(Play(Song("Two"), HeadlessSteer::Left, false).lost);
    ASSERT_TRUE(Play(Song("Three"), HeadlessSteer::Follow, true).won);
    // The editor's preview reports the mode it plays, and no level events.
    ASSERT_TRUE(Play(Song("Draft"), HeadlessSteer::Follow, true, LevelControllerMode::Preview).won);

    const std::vector<json::Json> custom = Lines("custom");
    // Three levels with three events each, start, mode and ending, plus the single mode event of
    // the preview, make ten.
    EXPECT_EQ(Names(custom), (std::vector<std::string>{
                                 "level_start", "use_mode_DEFAULT", "level_complete", "level_start",
                                 "use_mode_DEFAULT", "level_fail", "level_start",
                                 "use_mode_DEFAULT", "level_complete", "use_mode_DEFAULT"}));
    ASSERT_EQ(custom.size(), 10u);
    // Both bytes of the accented letter and the brackets are dropped from "Fr\xC3\xA8re (One)".
    EXPECT_EQ(custom[0]["properties"]["level"], "Frre One");
    EXPECT_EQ(custom[2]["properties"]["level"], "Frre One");
    EXPECT_EQ(custom[5]["properties"]["level"], "Two");
    EXPECT_TRUE(custom[5]["properties"]["duration"].is_number_integer());
    EXPECT_GT(custom[2]["properties"]["duration"].get<int>(), 3) << "the song's length, about";
    EXPECT_TRUE(custom[1]["properties"].empty());

    const std::vector<json::Json> progression = Lines("progression");
    std::vector<std::string> levels;
    // Lines without a progression02 field are not about a level and are passed over, so the list
    // can be compared exactly.
    for (const json::Json& l : progression)
        if (l["properties"].contains("progression02"))
            levels.push_back(l["name"].get<std::string>() + " " +
                             l["properties"]["progression02"].get<std::string>());
    EXPECT_EQ(levels, (std::vector<std::string>{"start Level_Frre One", "complete Level_Frre One",
                                                "start Level_Two", "fail Level_Two",
                                                "start Level_Three", "complete Level_Three"}));

    // The standard service: one level-end event a run, the loss with the cat mode, and the
    // user properties the earlier runs set on the later lines.
    std::vector<json::Json> ends;
    for (const json::Json& l : Lines("standard"))
        if (l["name"] == "level_end")
            ends.push_back(l);
    // Four runs but three endings, since the preview reports none. Index 0 is "One", 1 is "Two"
    // and 2 is "Three".
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[0]["properties"]["success"], 1);
    EXPECT_EQ(ends[1]["properties"]["success"], 0);
    EXPECT_EQ(ends[1]["properties"]["cat_mode"], "False");
    EXPECT_EQ(ends[1]["properties"]["level_name"], "Two");
    // The first win raised the level to 1, and the property is attached to the line of the
    // following run.
    EXPECT_EQ(ends[1]["userProperties"]["max_level"], "1");
    EXPECT_TRUE(ends[1]["userProperties"].contains("diamonds"));
    EXPECT_TRUE(ends[1]["userProperties"].contains("stars"));
    EXPECT_EQ(ends[2]["userProperties"]["trial_count"], "1");
    EXPECT_EQ(ends[2]["userProperties"]["finished_first_level"], "true");
}

}  // namespace
}  // namespace zv
