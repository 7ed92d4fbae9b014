// The play command's outcome end to end: the real play scene on a fixed clock, the profile in
// a temporary store, and what a run leaves there (best score, stars, diamonds, the unlock) or
// offers (the revive countdown).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/profile_fixture.h"
#include "../track/song_fixture.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/midi/writer.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/headless_play.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "scene_fixture.h"
#include "track/level_song.h"
#include "track/note_plane.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

class HeadlessOutcome : public testing::PlaySceneFixture {
  protected:
    HeadlessOutcome() : PlaySceneFixture(7) {}
    static LevelInfo Song(const std::string& id, const std::vector<uint8_t>& bytes) {
        LevelInfo l;
        l.name = id;
        l.localId = id;
        l.levelInfoType = LevelInfoType::Remote;
        l.file.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
        l.activeTracks = {0};
        return l;
    }
    HeadlessPlayResult Play(const LevelInfo& level, int index, bool autopilot,
                            HeadlessSteer steer = HeadlessSteer::Follow) {
        HeadlessPlayOptions o;
        o.level = level;
        o.levelIndex = index;
        o.autopilot = autopilot;
        o.steer = steer;
        o.maxSeconds = 120;
        return PlayHeadless(*engine, o);
    }
};

// Notes half a second apart from `firstTick` on, at 120 beats a minute.
std::vector<uint8_t> Notes(int notes, int64_t firstTick = 480) {
    return SongBytes({NoteRun(notes, firstTick, 480, {60, 67, 72, 64, 55})});
}

// A file within the reader's limits but with more notes than a level may hold: refused with
// a message that says why, before any track is built, and the profile is left alone.
TEST_F(HeadlessOutcome, ASongTooLargeToPlayIsRefusedWithItsSize) {
    midi::SongWriter w(96);
    midi::SongWriter::Track& track = w.AddTrack();
    track.Tempo(0, 120);
    const int notes = int(LevelSong::kMaxPlayableNotes) + 1;
    for (int i = 0; i < notes; ++i)
        track.Note(int64_t(i), 0, 60 + i % 12, 100, 1);
    auto& levels = LevelGroupController::levelGroup.levelInfos;
    levels = {Song("huge", w.Bytes())};
    const int diamondsBefore = UserSettings::Instance().Diamonds();

    const HeadlessPlayResult r = Play(levels[0], 0, true);
    EXPECT_FALSE(r.started);
    EXPECT_NE(r.message.find("too large to play"), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(std::to_string(notes)), std::string::npos) << r.message;
    engine.reset();
    Restart();
    EXPECT_EQ(UserSettings::Instance().Diamonds(), diamondsBefore);
    EXPECT_EQ(UserSettings::Instance().numberOfCompletes, 0);
}

TEST_F(HeadlessOutcome, AutoPilotWinOnAFreshProfileSavesTheResultAndUnlocksTheNextSong) {
    auto& levels = LevelGroupController::levelGroup.levelInfos;
    levels = {Song("first", Notes(8)), Song("second", Notes(40)), Song("third", Notes(8))};
    const int diamondsBefore = UserSettings::Instance().Diamonds();
    const int starsBefore = UserSettings::Instance().Stars();

    const HeadlessPlayResult r = Play(levels[1], 1, true);
    ASSERT_TRUE(r.won) << r.Json();
    EXPECT_GT(r.score, 0);
    EXPECT_GT(r.stars, 0);
    EXPECT_GT(r.diamonds, 0);

    // What the next start of the game reads from the store.
    engine.reset();
    Restart();
    UserSettings& p = UserSettings::Instance();
    EXPECT_EQ(p.levelScorePairs["second"], r.score);
    EXPECT_EQ(p.levelStarPairs["second"], r.stars);
    EXPECT_EQ(p.Stars(), starsBefore + r.stars);
    EXPECT_EQ(p.Diamonds(), diamondsBefore + r.diamonds);
    EXPECT_EQ(p.numberOfCompletes, 1);
    // The song after the one played, by its catalogue place.
    auto unlocked = [&p](const char* id) {
        return std::find(p.unlockedSongs.begin(), p.unlockedSongs.end(), id) !=
               p.unlockedSongs.end();
    };
    EXPECT_TRUE(unlocked("third"));
    EXPECT_FALSE(unlocked("second"));
}

// Holding left misses the first note; a long intro puts that past the first ten seconds.
TEST_F(HeadlessOutcome, ARunStoppedByTheTimeCapIsNeitherAWinNorALoss) {
    HeadlessPlayOptions o;
    o.level = Song("capped", Notes(40));
    o.autopilot = true;
    o.maxSeconds = 2;  // the song runs for twenty
    HeadlessPlayResult r = PlayHeadless(*engine, o);
    ASSERT_TRUE(r.started) << r.message;
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.won);
    EXPECT_FALSE(r.lost);
    EXPECT_FALSE(r.saveFailed);
}

TEST_F(HeadlessOutcome, SteeringLeftOffersTheReviveOnlyAfterTwoCompletionsAndTenSeconds) {
    struct Case {
        int completes;
        int64_t firstTick;
        bool offered;
    } cases[] = {
        {2, 480 * 24, true},   // the loss at about 12 s
        {2, 480, false},       // within the first 10 s
        {1, 480 * 24, false},  // one completion
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.completes << " completes, first tick " << c.firstTick);
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 7);
        UserSettings::Instance().numberOfCompletes = c.completes;
        const HeadlessPlayResult r =
            Play(Song("s", Notes(20, c.firstTick)), -1, false, HeadlessSteer::Left);
        ASSERT_TRUE(r.lost) << r.Json();
        EXPECT_EQ(r.songMs >= 10'000, c.firstTick > 480 * 20) << r.songMs;
        EXPECT_EQ(r.reviveOffered, c.offered);
        EXPECT_NE(r.Json().find(c.offered ? "\"reviveOffered\":true}" : "\"reviveOffered\":false}"),
                  std::string::npos);
    }
}

// A zig-zag note is judged once, by the read or by the wall, however the runner goes.
TEST_F(HeadlessOutcome, EveryZigZagNoteIsJudgedOnceWhateverThePlayerDoes) {
    // Two seconds apart (the first at half a second).
    constexpr int kNotes = 10;
    LevelInfo zigZag = Song("zz", SongBytes({NoteRun(kNotes, 480, 480 * 4, {60, 67, 72, 64})}));
    zigZag.mode = LevelMode::ZigZag;
    struct Case {
        const char* name;
        bool autopilot;
        HeadlessSteer steer;
    } cases[] = {
        {"auto-pilot", true, HeadlessSteer::Follow},
        {"centre", false, HeadlessSteer::Centre},
        {"left", false, HeadlessSteer::Left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 7);
        const HeadlessPlayResult r = Play(zigZag, -1, c.autopilot, c.steer);
        ASSERT_TRUE(r.started) << r.message;
        ASSERT_TRUE(r.won || r.lost) << r.Json();
        // Never more judgements than notes reached; a win has judged every one.
        int reached = 0;
        for (int i = 0; i < kNotes; ++i)
            reached += 500.0 + 2000.0 * i <= r.songMs ? 1 : 0;
        EXPECT_LE(r.notesJudged, reached) << r.Json();
        if (r.won) {
            EXPECT_EQ(r.notesJudged, kNotes) << r.Json();
        }
        if (c.autopilot) {
            EXPECT_EQ(r.perfects, kNotes) << r.Json();
        }
        if (c.steer == HeadlessSteer::Centre) {
            EXPECT_EQ(r.perfects + r.goods, 0) << r.Json();  // it runs into every wall
        }
    }
}

}  // namespace
}  // namespace zv
