// Wins played headless on one data folder: each win's count opens the themes at their
// positions, and with the automatic theme the world moves on every four wins.
#include <gtest/gtest.h>

#include "dashboard/themes.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/headless_play.h"
#include "play/level_controller.h"
#include "play/level_world.h"
#include "play/music_loop.h"
#include "tests/core/profile_fixture.h"
#include "tests/track/song_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

class ThemeWins : public FreshInstall {
  protected:
    void TearDown() override {
        engine.reset();
        Reset();
        FreshInstall::TearDown();
    }
    static void Reset() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
    }
    std::unique_ptr<Engine> engine;
};

TEST_F(ThemeWins, ThemesOpenAndAutoMovesOnAtTheWinCounts) {
    const std::vector<ThemeWorld>& themes = AuthoredWorlds().themes;
    ASSERT_GE(themes.size(), 5u);
    LevelInfo song;
    song.name = "Short";
    song.localId = "short";
    song.levelInfoType = LevelInfoType::Remote;
    song.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        testing::SongBytes({testing::NoteRun(6, 480, 480, {60, 64, 67})}));
    song.activeTracks = {0};
    const int others = int(themes.size()) - 1;
    for (int wins = 0; wins <= 12; ++wins) {
        SCOPED_TRACE(wins);
        UserSettings::Reset();  // read back from the folder, as the next start would
        ASSERT_EQ(UserSettings::Instance().numberOfCompletes, wins);
        EXPECT_EQ(UserSettings::Instance().activeTheme, ThemeType::Auto);
        // The first win opens two themes; from then on one more every four.
        EXPECT_EQ(UnlockedThemeCount(themes, wins), wins == 0 ? 0 : 2 + wins / 4);
        engine.reset();
        Reset();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 7);
        HeadlessPlayOptions o;
        o.level = song;
        o.autopilot = true;
        o.maxSeconds = 120;
        const HeadlessPlayResult r = PlayHeadless(*engine, o);
        ASSERT_TRUE(r.won) << r.message;
        // The level was built in the automatic theme's world of this count.
        const LevelController* level = LevelController::instance;
        ASSERT_TRUE(level && level->worldHost && level->worldHost->world);
        EXPECT_EQ(level->worldHost->world->attribute,
                  themes[size_t(1 + (wins / kNumberOfLevelsToSwitch) % others)].attribute);
    }
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().numberOfCompletes, 13);
}

}  // namespace
}  // namespace zv
