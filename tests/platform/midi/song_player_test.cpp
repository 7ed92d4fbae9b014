/*
 * Drives the song player and the stream player by hand through Advance, so no test depends on a
 * real clock, and compares what a recording sink received with times worked out beforehand. The
 * song tests build one short song with the writer, load it from its bytes, start it with Play, and
 * then step time in seconds. Two views are checked against each other: the events announced to
 * subscribers, and the stamped commands that reach the sink. The last test plays single events
 * through the stream player, which has no song behind it.
 */
#include "platform/midi/song_player.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/midi/stream_player.h"
#include "platform/midi/writer.h"
#include "recording_sink.h"

namespace zv::midi {
namespace {

using testing::RecordingSink;
using testing::Sent;
using K = SynthCommand::Kind;

// 480 ticks per quarter; 120 BPM, then 60 BPM from tick 1920 (2000 ms): a note every quarter.
std::vector<uint8_t> TempoSong() {
    SongWriter w(480);
    SongWriter::Track& c = w.AddTrack("tempo");
    c.Tempo(0, 120).Tempo(1920, 60);
    SongWriter::Track& t = w.AddTrack("notes");
    t.Program(0, 0, 10);
    for (int i = 0; i < 8; ++i)
        t.Note(i * 480, 0, 60 + i, 100, 240);
    return w.Bytes();
}

// Expected time of note i of TempoSong in ms.
double NoteMs(int i) {
    // Both branches meet at the tempo change: note 4 is at 2000 ms. After it a quarter takes 1000
    // ms, so note 7 is at 2000 + 3 * 1000 = 5000 ms. Change this together with the tempos in
    // TempoSong.
    return i < 4 ? i * 500.0 : 2000.0 + (i - 4) * 1000.0;
}

struct PlayRun {
    std::vector<std::vector<NoteEvent>> batches;
    std::vector<Sent> noteOns;
    int ends = 0;
};

// Plays TempoSong to its end and returns what was heard and reported. The steps are real seconds
// and are used in turn, starting again when the list runs out; it must not be empty, because the
// index is taken modulo its size.
PlayRun PlayThrough(const std::vector<double>& steps, double speed = 1) {
    RecordingSink sink;
    SongPlayer p(&sink);
    EXPECT_EQ(p.Load(TempoSong()), "");
    p.SetSpeed(speed);
    PlayRun run;
    Subscription a = p.onEventsRead.Subscribe(
        [&](const std::vector<NoteEvent>& b) { run.batches.push_back(b); });
    Subscription b = p.onEnd.Subscribe([&](EndReason r) {
        EXPECT_EQ(r, EndReason::EndOfSong);
        ++run.ends;
    });
    p.Play();
    // The last note-off is at tick 3600, or 5500 ms, so frames of 1/60 s need about 330 rounds.
    // The cap only turns a player that never ends into a failed check instead of a hang.
    for (size_t i = 0; p.IsPlaying() && i < 100000; ++i)
        p.Advance(steps[i % steps.size()]);
    // The sink is local to this function, so the note-ons are copied out before it goes away.
    run.noteOns = sink.Of(K::NoteOn);
    return run;
}

TEST(SongPlayer, NotesAreStampedAtTheirExactSampleWhateverTheFrameSteps) {
    // A fixed seed gives the same uneven frames on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> step(0.005, 0.030);
    std::vector<double> random(997);
    for (double& s : random)
        s = step(rng);

    for (const std::vector<double>& steps : {std::vector<double>{1.0 / 60}, random}) {
        const PlayRun run = PlayThrough(steps);
        ASSERT_EQ(run.noteOns.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            // With uneven frames a note usually falls inside a step, so a player that stamped
            // notes with the frame's start or end would miss these values. The expected times are
            // whole milliseconds, so the cast drops nothing.
            EXPECT_EQ(run.noteOns[size_t(i)].sample, int64_t(NoteMs(i))) << i;
            EXPECT_EQ(run.noteOns[size_t(i)].command.a, 60 + i);
        }
        EXPECT_EQ(run.ends, 1);
        // Every event is reported once, in order, in batches of whole frames.
        std::vector<int32_t> indices;
        for (const auto& b : run.batches) {
            for (const NoteEvent& e : b)
                indices.push_back(e.Index);
        }
        // Indices must run 0, 1, 2 and so on across batch borders, which catches an event that is
        // skipped or reported twice where one frame meets the next.
        for (size_t i = 0; i < indices.size(); ++i)
            EXPECT_EQ(indices[i], int32_t(i));
        // Eight note-ons and eight note-offs make 16; the tempo and program events must push the
        // count above that.
        EXPECT_GT(indices.size(), 8u * 2);
    }
}

TEST(SongPlayer, SpeedScalesTheClockAndPosition) {
    const PlayRun run = PlayThrough({0.01}, 2.0);
    ASSERT_EQ(run.noteOns.size(), 8u);
    // Double speed halves each stamp: note 5, at 3000 ms of the song, sounds at sample 1500.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(run.noteOns[size_t(i)].sample, int64_t(NoteMs(i) / 2));

    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    p.SetSpeed(0.5);
    p.Play();
    for (int i = 0; i < 50; ++i)
        p.Advance(0.1);  // 5 s real = 2500 ms of song
    EXPECT_DOUBLE_EQ(p.PositionMs(), 2500.0);
    EXPECT_NEAR(p.CurrentTickExact(), 1920 + 240, 1e-6);  // half a beat into 60 BPM
    EXPECT_EQ(p.CurrentTick(), 2160);
    EXPECT_NEAR(p.TicksPerSecond(), 480.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.TicksToMsAtSpeed(480), 1000.0);  // a quarter at 120 BPM, half speed
}

// The batch notice shows events as they are stored, while the hook gets a mutable event just
// before it is sent. 0.6 s reaches the notes at 0 and 500 ms, and both are announced before the
// first hook call.
TEST(SongPlayer, BatchNoticeRunsBeforeTheHookAndTheHookChangesWhatSounds) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    std::vector<std::string> order;
    Subscription a = p.onEventsRead.Subscribe([&](const std::vector<NoteEvent>& b) {
        for (const NoteEvent& e : b) {
            if (e.Command == kNoteOn)
                order.push_back("batch " + std::to_string(e.Value));
        }
    });
    Subscription b = p.onEvent.Subscribe([&](NoteEvent& e) {
        if (e.Command != kNoteOn)
            return;
        order.push_back("hook " + std::to_string(e.Value));
        e.Value += 16;
    });
    p.Play();
    p.Advance(0.6);
    EXPECT_EQ(order, (std::vector<std::string>{"batch 60", "batch 61", "hook 60", "hook 61"}));
    const auto ons = sink.Of(K::NoteOn);
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0].command.a, 76);
    EXPECT_EQ(ons[1].command.a, 77);
    // The song itself is unchanged.
    for (const NoteEvent& e : p.GetSong()->events) {
        // The first note-on is enough: if the hook had worked on the stored event, it would now
        // hold 76.
        if (e.Command == kNoteOn) {
            EXPECT_EQ(e.Value, 60);
            break;
        }
    }
}

TEST(SongPlayer, PausedPlayerReadsNothingAndItsClockKeepsRunning) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    int batches = 0;
    Subscription a = p.onEventsRead.Subscribe([&](const std::vector<NoteEvent>&) { ++batches; });
    p.Play();
    p.Advance(0.25);
    p.Pause();
    // A paused player still counts as playing; IsClockRunning is what tells the two states apart.
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_TRUE(p.IsPaused());
    EXPECT_FALSE(p.IsClockRunning());
    const int before = batches;
    p.Advance(10);
    EXPECT_EQ(batches, before);
    EXPECT_DOUBLE_EQ(p.PositionMs(), 250.0);
    // Pausing must silence notes that are already sounding, since their note-offs are not read
    // while the song stands still.
    ASSERT_FALSE(sink.Of(K::AllNotesOff).empty());
    p.Resume();
    p.Advance(0.25);
    const auto ons = sink.Of(K::NoteOn);
    ASSERT_EQ(ons.size(), 2u);
    // Song time is 250 + 250 = 500 ms, exactly where note 1 lies, while the sink's clock has run
    // 250 + 10000 + 250 = 10500 ms. A note at the very end of a step is therefore still sent in
    // that step.
    EXPECT_EQ(ons[1].sample, 10500);  // 10 s of pause later than the song time
}

TEST(SongPlayer, PositionByTickOrTimeRestoresInstrumentsAndPlaysFromThere) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    p.Play();
    // Drops what was sent so far, so the program change found below can only come from SetTick.
    sink.sent.clear();
    p.SetTick(1920);
    EXPECT_DOUBLE_EQ(p.PositionMs(), 2000.0);
    // The only program change is at tick 0, well before the target. Without sending it again on a
    // jump, the notes after tick 1920 could sound with the wrong instrument.
    const auto programs = sink.Of(K::Program);
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].command.a, 10);
    std::vector<NoteEvent> first;
    Subscription a = p.onEventsRead.Subscribe([&](const std::vector<NoteEvent>& b) {
        if (first.empty())
            first = b;
    });
    // One millisecond is enough, because an event exactly at the target tick has to be played, not
    // skipped.
    p.Advance(0.001);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().Tick, 1920);

    p.SetTimeMs(3000);
    // 3000 ms is 1000 ms past the tempo change, one quarter at 60 BPM, so the tick is 1920 + 480 =
    // 2400.
    EXPECT_EQ(p.CurrentTick(), 2400);
    // Emptying the list lets the subscriber capture the next batch, as it stores one only while
    // the list is empty.
    first.clear();
    p.Advance(0.001);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front().Tick, 2400);
}

TEST(SongPlayer, EndAndStopAreReportedAndPlayAfterTheEndStartsOver) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    std::vector<EndReason> ends;
    Subscription a = p.onEnd.Subscribe([&](EndReason r) { ends.push_back(r); });
    p.Play();
    // A single step far longer than the song must still finish it, and the further Advance must
    // not report the end again.
    p.Advance(100);
    EXPECT_FALSE(p.IsPlaying());
    p.Advance(1);
    EXPECT_EQ(ends, std::vector<EndReason>{EndReason::EndOfSong});
    p.Play();
    EXPECT_DOUBLE_EQ(p.PositionMs(), 0.0);
    p.Advance(0.1);
    p.Stop();
    // The second Stop finds nothing playing and must add no second report.
    p.Stop();
    EXPECT_EQ(ends, (std::vector<EndReason>{EndReason::EndOfSong, EndReason::Stopped}));
    EXPECT_DOUBLE_EQ(p.PositionMs(), 0.0);
}

TEST(SongPlayer, FilteredNoteOffsStillReachTheSynthesizer) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    // These switches filter what subscribers are told, not what is played. They are set after
    // Load, so they have to work without loading the song again.
    p.keepNoteOff = false;
    p.keepEndTrack = false;
    int offs = 0, ends = 0;
    Subscription a = p.onEventsRead.Subscribe([&](const std::vector<NoteEvent>& b) {
        for (const NoteEvent& e : b) {
            offs += e.Command == kNoteOff;
            ends += e.Command == kMeta && e.Meta == kMetaEndOfTrack;
        }
    });
    p.Play();
    p.Advance(100);
    EXPECT_EQ(offs, 0);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(sink.Of(K::NoteOff).size(), 8u);
}

TEST(SongPlayer, ProgramChangesSoundTheProgramStoredInTheFileEvent) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    midi::FileEvents& files = p.GetSong()->fileEvents;
    for (size_t i = 0; i < files.size(); ++i) {
        // Writing through the reference changes the loaded song itself. The file said program 10,
        // so 42 in both the notice and the sink shows that the value is taken from the file event
        // at playback.
        if (FileEventRef f = files[i]; f.commandCode == kProgramChange)
            f.patch = 42;
    }
    int reported = -1;
    Subscription a = p.onEventsRead.Subscribe([&](const std::vector<NoteEvent>& b) {
        for (const NoteEvent& e : b) {
            if (e.Command == kProgramChange)
                reported = e.Value;
        }
    });
    p.Play();
    p.Advance(0.1);
    EXPECT_EQ(reported, 42);
    ASSERT_EQ(sink.Of(K::Program).size(), 1u);
    EXPECT_EQ(sink.Of(K::Program)[0].command.a, 42);

    p.ForcePreset(3, 7);
    p.ReleasePreset(3);
    const auto forced = sink.Of(K::ForcePreset);
    ASSERT_EQ(forced.size(), 2u);
    EXPECT_EQ(forced[0].command.channel, 3);
    EXPECT_EQ(forced[0].command.a, 7);
    // The second value tells the two calls apart: 1 forces the preset, 0 releases it.
    EXPECT_EQ(forced[0].command.b, 1);
    EXPECT_EQ(forced[1].command.b, 0);
}

TEST(SongPlayer, VolumeFadesOverRealTime) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    p.Play();
    p.SetSpeed(3);  // speed does not change the fade
    p.FadeVolume(0, 1.0);
    p.Advance(0.5);
    // Half of a one-second fade from full volume gives 0.5. If the fade followed the song's speed
    // of 3, it would already be over.
    EXPECT_FLOAT_EQ(p.Volume(), 0.5f);
    // This goes 0.1 s past the end of the fade, so the volume must stop at 0 and not go below it.
    p.Advance(0.6);
    EXPECT_FLOAT_EQ(p.Volume(), 0.f);
    EXPECT_FLOAT_EQ(sink.Of(K::Volume).back().command.volume, 0.f);
}

// The subscriber pauses the player while the batch with the note at 0 ms is being announced. The
// player has to check its state again after the notice, or that note would sound after the pause.
TEST(SongPlayer, PausingInsideTheBatchNoticeKeepsTheRestSilent) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    Subscription a = p.onEventsRead.Subscribe([&](const std::vector<NoteEvent>&) { p.Pause(); });
    p.Play();
    p.Advance(0.1);
    EXPECT_TRUE(sink.Of(K::NoteOn).empty());
}

TEST(SongPlayer, WithoutTempoChangesTheSongKeepsItsFirstTempo) {
    RecordingSink sink;
    SongPlayer p(&sink);
    ASSERT_EQ(p.Load(TempoSong()), "");
    p.honourTempo = false;
    p.Play();
    p.Advance(100);
    const auto ons = sink.Of(K::NoteOn);
    ASSERT_EQ(ons.size(), 8u);
    // At 500 ms a quarter all the way, note 7 comes at 7 * 500 = 3500 ms instead of 5000.
    EXPECT_EQ(ons[7].sample, 3500);
}

// Load returns an empty string on success and a message on failure. A failed load must leave the
// earlier song in place, here the one with its tempo and note tracks.
TEST(SongPlayer, LoadFailureKeepsTheOldSong) {
    SongPlayer p;
    ASSERT_EQ(p.Load(TempoSong()), "");
    const std::vector<uint8_t> junk = {1, 2, 3};
    EXPECT_NE(p.Load(junk), "");
    ASSERT_NE(p.GetSong(), nullptr);
    EXPECT_EQ(p.GetSong()->trackCount, 2);
}

TEST(StreamPlayer, NotesEndAfterTheirDurationOrTheirLengthAtTheCurrentTempo) {
    RecordingSink sink;
    StreamPlayer s;
    int ready = 0;
    Subscription a = s.onReady.Subscribe([&] { ++ready; });
    s.SetSink(&sink);
    EXPECT_EQ(ready, 1);
    s.Advance(0.1);
    s.PlayNote(2, 66, 100, 500);
    NoteEvent tempo;
    tempo.Command = kMeta;
    tempo.Meta = kMetaTempo;
    tempo.Value = 1000000;
    // 1000000 microseconds a quarter is 60 BPM, and it applies to lengths in ticks played from
    // here on.
    s.PlayEvent(tempo);
    NoteEvent byLength;
    byLength.Command = kNoteOn;
    byLength.Value = 70;
    byLength.Velocity = 90;
    byLength.Length = 240;  // half a beat at 60 BPM
    byLength.Delay = 50;
    s.PlayEvent(byLength);

    // No Advance follows the notes, so each note-off must be scheduled ahead, together with its
    // note-on.
    const auto ons = sink.Of(K::NoteOn);
    const auto offs = sink.Of(K::NoteOff);
    ASSERT_EQ(ons.size(), 2u);
    ASSERT_EQ(offs.size(), 2u);
    EXPECT_EQ(ons[0].sample, 100);
    EXPECT_EQ(ons[0].command.channel, 2);
    EXPECT_EQ(offs[0].sample, 600);
    EXPECT_EQ(ons[1].sample, 150);
    // The clock stands at 100 and the delay adds 50, so the note starts at 150. Its 240 ticks last
    // 500 ms at the new tempo, which puts the end at 650.
    EXPECT_EQ(offs[1].sample, 650);
}

}  // namespace
}  // namespace zv::midi
