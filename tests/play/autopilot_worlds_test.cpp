// The auto-pilot plays a short song to a win, every note perfect, in every kind of world the
// game can choose: the themes of a default level and each themed mode's own world, with a
// profile whose misses count.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../core/profile_fixture.h"
#include "../track/song_fixture.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/headless_play.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "track/note_plane.h"

namespace zv {
namespace {

using testing::Note;
using testing::SongBytes;

// Quick notes that leap across the keyboard between slower passages: the runner has to cross
// the track in little time, and tiles of the narrow worlds are small.
std::vector<uint8_t> Leaps() {
    std::vector<Note> notes;
    const int keys[] = {48, 84, 55, 79, 60, 86, 50, 74};
    int64_t tick = 480;
    for (int i = 0; i < 40; ++i) {
        notes.push_back({tick, keys[i % 8], 120});
        tick += i % 16 < 10 ? 160 : 360;
    }
    return SongBytes({notes});
}

class AutoPilotWorlds : public FreshInstall {
  protected:
    static void ResetAll() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
    }
    void TearDown() override {
        ResetAll();
        FreshInstall::TearDown();
    }
};

TEST_F(AutoPilotWorlds, WinsEveryNotePerfectInEveryWorld) {
    struct Case {
        LevelMode mode;
        ThemeType theme;
        int completes;
    };
    // The themes without a tile of their own share the ordinary plane; one of them stands for
    // all, and the rainbow one for the themes that retune the layout.
    std::vector<Case> cases;
    for (ThemeType t : {ThemeType::Default, ThemeType::Rainbow, ThemeType::Blocks,
                        ThemeType::Platformer, ThemeType::Rails})
        cases.push_back({LevelMode::Default, t, 5});
    cases.push_back({LevelMode::Default, ThemeType::Auto, 40});  // rotated to the platforms
    for (LevelMode m : {LevelMode::Blocks, LevelMode::Platformer, LevelMode::Rails,
                        LevelMode::StarTrail, LevelMode::ZigZag, LevelMode::VrMode})
        cases.push_back({m, ThemeType::Platformer, 5});

    const std::vector<uint8_t> song = Leaps();
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << int(k.mode) << ", theme " << int(k.theme));
        ResetAll();
        UserSettings::Instance().activeTheme = k.theme;
        UserSettings::Instance().numberOfCompletes = k.completes;
        Engine engine(std::make_unique<FixedClock>(1.0 / 60), 7);
        HeadlessPlayOptions o;
        o.level.name = "Leaps";
        o.level.localId = "leaps";
        o.level.levelInfoType = LevelInfoType::Remote;
        o.level.file.bytes = std::make_shared<const std::vector<uint8_t>>(song);
        o.level.activeTracks = {0};
        o.level.mode = k.mode;
        o.autopilot = true;
        o.maxSeconds = 60;
        const HeadlessPlayResult r = PlayHeadless(engine, o);
        ASSERT_TRUE(r.started) << r.message;
        EXPECT_TRUE(r.won);
        EXPECT_FALSE(r.lost);
        EXPECT_EQ(r.misses, 0);
        EXPECT_GT(r.notesJudged, 15);
        EXPECT_EQ(r.perfects, r.notesJudged);
    }
}

}  // namespace
}  // namespace zv
