/*
 * Plays short generated songs through the music loop frame by frame and checks what it asks of the
 * recording link, the character and the synthesizers. A scenario sets profile values, calls Build
 * to lay out the track and then Start, because the link reports no started game until then. Frames
 * run until the song stops or the link records a win or loss, and the counters are read
 * afterwards. The rounding test at the end needs no scene.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/midi/writer.h"
#include "platform/ui/graphic.h"
#include "play_fixture.h"

namespace zv {
namespace {

using testing::Note;
using testing::NoteRun;
using testing::SongBytes;

class MusicLoopScenario : public testing::PlayFixture {
  protected:
    // Eight notes half a second apart, on keys that spread the planes over the track.
    static std::vector<uint8_t> Melody() {
        return SongBytes({NoteRun(8, 480, 480, {60, 67, 72, 64, 55, 79, 50, 70})});
    }
    void HoldFarLeft() { character->drag.targetPos = -character->extent() / 2; }
};

TEST_F(MusicLoopScenario, WithTheAutoPilotEveryNoteIsAHit) {
    player().autopilot = true;
    Build(Melody());
    Start();
    RunSong(10);
    EXPECT_EQ(link.successes, 8);
    EXPECT_EQ(link.losses, 0);
    EXPECT_FALSE(character->errorBlinkRunning());
    EXPECT_EQ(link.wins, 1);  // the song ran out without a final stage
}

TEST_F(MusicLoopScenario, AMissSoundsLowerAndBlinksTheCharacter) {
    LevelController& c = Build(Melody());
    HoldFarLeft();
    const MidiEventData& first = c.layout.planes.front();
    // Guards the setup: the first plane must lie more than 2 units right of the held position, or
    // the character could land on it and no miss would happen.
    ASSERT_GT(first.position.x, character->drag.targetPos + 2);
    Start();
    // Stops on the first frame whose tick reaches the note, so the last key started is the one for
    // this miss; 600 frames cap the wait at ten seconds.
    engine.RunUntil([&] { return songPlayer.CurrentTick() >= first.listEvent().Tick; }, 600);
    EXPECT_EQ(link.successes, 0);
    EXPECT_TRUE(character->errorBlinkRunning());
    const MeshRenderer* body = character->renderers.begin()->first;
    EXPECT_EQ(body->sharedMaterial, character->errorMaterial);
    const std::vector<int> keys = SoundedKeys();
    ASSERT_FALSE(keys.empty());
    // A missed note sounds 16 keys below the written one, so a written 60 is heard as 44.
    EXPECT_EQ(keys.back(), first.listEvent().Value - 16);
    // Its note-off stops the key that sounded, not the written one.
    engine.RunFrames(30);
    const std::vector<int> offs = SoundedKeys(/*off=*/true);
    EXPECT_NE(std::find(offs.begin(), offs.end(), first.listEvent().Value - 16), offs.end());

    // Before the first completed level misses only blink.
    RunSong(10);
    EXPECT_EQ(link.losses, 0);
    EXPECT_EQ(link.successes, 0);
}

TEST_F(MusicLoopScenario, ASecondMissWhileTheErrorStaysLosesOnceALevelWasCompleted) {
    player().numberOfCompletes = 1;
    // The notes are 0.5 s apart, so the error must outlast that gap. With the link's defaults, 0.1
    // s to enter and 0.1 s to stay, it would be over before the second miss.
    link.stay = 1.0;
    LevelController& c = Build(Melody());
    HoldFarLeft();
    Start();
    RunSong(10);
    EXPECT_EQ(link.losses, 1);
    // The first miss armed the error, the second (half a second later) ended the level.
    EXPECT_GE(songPlayer.CurrentTick(), c.layout.planes[1].listEvent().Tick);
    // LoseLevel sets the link's ended flag, which stops RunSong, so the tick still shows where the
    // loss fell; this bound rules out a loss on the third note.
    EXPECT_LT(songPlayer.CurrentTick(), c.layout.planes[2].listEvent().Tick);
}

TEST_F(MusicLoopScenario, AChordWithoutPlanesShowsTheLandingEffectOnce) {
    // Three notes share tick 480 and one stands at 1440. Without planes MainPlane returns null for
    // all four, yet only two landings are shown.
    Build(SongBytes({{{480, 60}, {480, 64}, {480, 67}, {1440, 72}}}), /*withPlanes=*/false);
    Start();
    RunSong(5);
    EXPECT_EQ(link.landingEffects, 2);  // the chord once, the single note once
    EXPECT_EQ(link.losses, 0);
}

TEST_F(MusicLoopScenario, TheLastNoteStartsTheFinalStageAndDoesNotScore) {
    player().numberOfCompletes = 1;
    player().autopilot = true;
    LevelController& c = Build(Melody());
    ASSERT_FALSE(c.ShouldDisableFinal());
    c._diamonds = 7;
    Start();
    engine.RunUntil([&] { return c.isInFinalStage; }, 600);
    ASSERT_TRUE(c.isInFinalStage);
    // Eight notes less the last one, which opens the final stage, leave seven hits. The 7 below is
    // separate: it is the diamond count set above, kept when the stage began.
    EXPECT_EQ(link.successes, 7);
    EXPECT_EQ(c.oldDiamonds, 7);
    engine.RunFrames(30);
    EXPECT_EQ(link.successes, 7);
    EXPECT_LT(songPlayer.Volume(), 1.f);  // the song fades out
    // The range check relies on the declaration order of PlayerState, so a state moved in that
    // enum can change what passes here.
    EXPECT_TRUE(character->state >= PlayerState::FinalRunning &&
                character->state <= PlayerState::FinalJumpEnd);
}

TEST_F(MusicLoopScenario, SongSecondFifteenReportsThePlayOnce) {
    player().autopilot = true;
    // 36 notes half a second apart last about 18 seconds, enough to pass second 15.
    Build(SongBytes({NoteRun(36, 480, 480, {60, 64, 67})}));
    Start();
    engine.RunFrames(60);
    EXPECT_EQ(link.playReports, 0);  // second 0 is no report
    // Many frames fall within second 15, so a count of one shows that the report is not repeated
    // on each of them.
    RunSong(30);
    EXPECT_EQ(link.playReports, 1);
}

TEST_F(MusicLoopScenario, PianoTilesAreTappedNotJudged) {
    player().autopilot = true;
    LevelController& c = Build(Melody(), true, LevelMode::PianoTiles);
    ASSERT_TRUE(c.PianoTiles());
    ASSERT_FALSE(link.planes.empty());
    Start();
    RunSong(12);
    EXPECT_EQ(link.successes, 0);  // nothing went through landing judgement
    // Taps reach PlaySuccess on the plane context and landings reach the one on the link, so the
    // two counters tell the paths apart.
    EXPECT_EQ(context->tapHits, int(link.planes.size()));
    for (const auto& [index, plane] : link.planes)
        EXPECT_TRUE(static_cast<PianoTilesNotePlane*>(plane)->clicked) << index;
}

// A recorded track whose time stands still between frames: it changes only when the test writes it
// or the loop snaps it, and snaps counts the latter.
class FakeTrack : public RecordedTrack {
  public:
    double TimeSeconds() const override { return time; }
    void SetTimeSeconds(double s) override {
        time = s;
        ++snaps;
    }
    void SetPitch(float p) override { pitch = p; }
    double time = 0;
    float pitch = 0;
    int snaps = 0;
};

TEST_F(MusicLoopScenario, ARecordedTrackIsSnappedBackOnlyWhenItDriftsTooFar) {
    player().numberOfCompletes = 1;
    LevelController& c = Build(Melody(), true, LevelMode::RealMusic);
    FakeTrack track;
    link.track = &track;
    Start();
    engine.RunFrames(60);
    const double t = songPlayer.PositionMs() / 1000;
    EXPECT_FLOAT_EQ(track.pitch, float(songPlayer.Speed()));
    track.time = t + 0.01 + 1.0 / 60;  // 0.01 s ahead of where the song will be next frame
    // Drops the snaps counted during the first second, so that only the coming frame is measured.
    track.snaps = 0;
    engine.Step();
    EXPECT_EQ(track.snaps, 0);
    // The position is read again because the last step moved the song. The lead is now 0.03 s,
    // while 0.01 s was tolerated above, so the limit lies between them.
    track.time = songPlayer.PositionMs() / 1000 + 1.0 / 60 + 0.03;
    engine.Step();
    EXPECT_EQ(track.snaps, 1);
    EXPECT_DOUBLE_EQ(track.time, songPlayer.PositionMs() / 1000);
    (void)c;
}

TEST_F(MusicLoopScenario, StoppingTheSongIsNoWin) {
    Build(Melody());
    Start();
    engine.RunFrames(30);
    // An explicit stop also leaves the player not playing, but unlike a song that runs out it must
    // not count as a win.
    songPlayer.Stop();
    engine.RunFrames(2);
    EXPECT_EQ(link.wins, 0);
}

// The program change at tick 0 is what gives channel 0 an entry in channelPatchMap; the notes use
// keys 60 to 63.
std::vector<uint8_t> SongWithAnInstrument() {
    midi::SongWriter w;
    auto& t = w.AddTrack().Tempo(0, 120);
    t.Program(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        t.Note(480 * (i + 1), 0, 60 + i, 100, 240);
    return w.Bytes();
}

TEST_F(MusicLoopScenario, ChoosingAnInstrumentChangesTheSongAndIsRemembered) {
    LevelController& c = Build(SongWithAnInstrument());
    ASSERT_TRUE(c.song.channelPatchMap.count(0));
    c.selectedChannel = 0;
    sink.commands.clear();
    loop->UpdateChannelPreset(41);
    // channelPatchMap holds the index of the channel's program event in fileEvents, so the choice
    // is written into the song itself.
    EXPECT_EQ(c.song.song().fileEvents.at(size_t(c.song.channelPatchMap.at(0))).patch, 41);
    EXPECT_EQ(songSink.ForcedPreset(0), 41);
    EXPECT_EQ(sink.ForcedPreset(0), 41);
    engine.Step();  // the stream player sends the test note
    bool testNote = false;
    // Key 66 at velocity 100 is the test note, sought in the stream player's sink and not in
    // songSink.
    for (const auto& cmd : sink.commands)
        testNote |= cmd.kind == midi::SynthCommand::Kind::NoteOn && cmd.a == 66 && cmd.b == 100;
    EXPECT_TRUE(testNote);
    EXPECT_EQ(LevelController::updatedChannels[c.levelIndex()][0], 41);
    Image* icon = c.channelInstrumentIcon.at(0)->GetComponent<Image>();
    // General MIDI groups patches in families of eight, so patch 41 belongs to family 41 / 8 = 5,
    // counted from zero.
    EXPECT_EQ(icon->sprite, "family5");

    // A channel without a program change is left alone.
    c.selectedChannel = 3;
    sink.commands.clear();
    loop->UpdateChannelPreset(10);
    EXPECT_TRUE(sink.commands.empty());
    EXPECT_FALSE(LevelController::updatedChannels[c.levelIndex()].count(3));
}

// Halves go to the even neighbour, so both 14.5 and 15.5 fall outside second 15, while 14.51 is
// inside it.
TEST(MusicLoopSeconds, RoundHalvesToEven) {
    EXPECT_EQ(MusicLoop::RoundSeconds(14.5), 14);
    EXPECT_EQ(MusicLoop::RoundSeconds(15.5), 16);
    EXPECT_EQ(MusicLoop::RoundSeconds(14.51), 15);
}

}  // namespace
}  // namespace zv
