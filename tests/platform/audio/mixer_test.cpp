/*
 * Checks that the mixer turns commands stamped in player time into sound at predictable output
 * frames, and that its synthesizers and sources can be exchanged between renders. A test gets a
 * port from AddSynth, anchors it with Clock and queues commands on it; they take effect in Render,
 * which works in blocks of 64 frames whatever length the caller asks for. What was removed or
 * swapped out comes back through CollectRetired after a later Render. Two tests drive a
 * synthesizer directly, and the last one covers SpscQueue on its own.
 */
#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include "platform/audio/spsc_queue.h"
#include "platform/audio/synthesizer.h"

namespace zv::audio {
namespace {

using K = midi::SynthCommand::Kind;

// Records the output frame at which each note-on took effect and renders a frame counter.
class ProbeSynth final : public Synthesizer {
  public:
    int SampleRate() const override { return 48000; }
    std::string Name() const override { return "probe"; }
    void Render(float* out, int frames) override {
        for (int i = 0; i < frames; ++i) {
            // Each left sample is its frame number times the level, so a lost, repeated or
            // reordered frame shows up as a wrong value. The right one is its negative, which
            // tells the channels apart.
            out[2 * i] = float(rendered + i) * level;
            out[2 * i + 1] = -out[2 * i];
        }
        rendered += frames;
    }
    std::vector<std::pair<int, int64_t>> ons;  // key, frame
    int64_t rendered = 0;
    float level = 1;

  protected:
    // Commands are applied before their block is rendered, so `rendered` is the first frame this
    // note can sound in.
    void DoNoteOn(int, int key, int) override { ons.push_back({key, rendered}); }
    void DoNoteOff(int, int) override {}
    void DoProgram(int, int) override {}
    void DoControl(int, int, int) override {}
    void DoPitchBend(int, int) override {}
    void DoChannelPressure(int, int) override {}
    void DoKeyPressure(int, int, int) override {}
    void DoAllNotesOff(int) override {}
    void DoVolume(float v) override { level = v; }
};

// A forced preset masks the channel's program without losing it. While 40 is forced, Program and
// BackendProgram both answer 40; the release brings back 6, the song's latest change, not the 5
// that was in force when the preset was set.
TEST(Synthesizer, ForcedPresetWinsOverProgramChangesUntilReleased) {
    NullSynthesizer s;
    s.ProgramChange(2, 5);
    EXPECT_EQ(s.BackendProgram(2), 5);
    s.ForcePreset(2, 40);
    EXPECT_EQ(s.BackendProgram(2), 40);
    s.ProgramChange(2, 6);  // the song's change is remembered, not sounded
    EXPECT_EQ(s.BackendProgram(2), 40);
    EXPECT_EQ(s.Program(2), 40);
    EXPECT_EQ(s.ForcedPreset(2), 40);
    s.ReleasePreset(2);
    EXPECT_EQ(s.BackendProgram(2), 6);
    EXPECT_EQ(s.ForcedPreset(2), -1);
    // Other channels and bad channels are untouched.
    EXPECT_EQ(s.BackendProgram(3), -1);
    // Valid channels are 0 to 15, so these two calls fall just outside, one at each end, and the
    // note is not counted.
    s.ForcePreset(16, 1);
    s.NoteOn(-1, 60, 100);
    EXPECT_EQ(s.NoteOnCount(), 0);
}

TEST(Synthesizer, AppliesPlayerCommandsAndCountsSoundingNotes) {
    NullSynthesizer s;
    s.Apply({.kind = K::NoteOn, .channel = 0, .a = 60, .b = 100});
    s.Apply({.kind = K::NoteOn, .channel = 1, .a = 62, .b = 100});
    s.Apply({.kind = K::NoteOn, .channel = 1, .a = 64, .b = 0});  // velocity 0 ends nothing
    EXPECT_EQ(s.SoundingNotes(), 2);
    s.Apply({.kind = K::NoteOff, .channel = 0, .a = 60});
    EXPECT_EQ(s.SoundingNotes(), 1);
    s.Apply({.kind = K::Volume, .volume = 0.25f});
    EXPECT_FLOAT_EQ(s.Volume(), 0.25f);
    s.Apply({.kind = K::ForcePreset, .channel = 4, .a = 9, .b = 1});
    EXPECT_EQ(s.ForcedPreset(4), 9);
    // Channel -1 stands for all channels; the note still sounding is key 62 on channel 1.
    s.Apply({.kind = K::AllNotesOff, .channel = -1});
    EXPECT_EQ(s.SoundingNotes(), 0);
}

// A command is due at its stamp plus the latency and is applied at the start of the 64-frame block
// holding that frame, so up to 63 frames early. Stamp 63 is due at 319 and lands at 256, stamp 64
// is due at 320 and lands there, and stamp 1000 is due at 1256 and lands at 1216.
TEST(Mixer, CommandsTakeEffectAtTheBlockHoldingTheirSamplePlusTheLatency) {
    ProbeSynth synth;
    Mixer mixer(48000, 256);
    midi::SynthSink& port = mixer.AddSynth(synth);
    port.Clock(0);  // player time 0 is heard at frame 256
    const std::vector<int64_t> stamps = {0, 1, 63, 64, 100, 1000, 1023};
    for (size_t i = 0; i < stamps.size(); ++i) {
        port.Schedule(stamps[i], {.kind = K::NoteOn, .channel = 0, .a = int16_t(i), .b = 90});
    }
    std::vector<float> out(2 * 2048);
    // One call reaches all the due frames, the last being 1023 + 256 = 1279.
    mixer.Render(out.data(), 2048);
    ASSERT_EQ(synth.ons.size(), stamps.size());
    for (size_t i = 0; i < stamps.size(); ++i) {
        const int64_t due = stamps[i] + 256;
        EXPECT_EQ(synth.ons[i].second, due / 64 * 64) << i;
    }
}

TEST(Mixer, OutputDoesNotDependOnHowTheDevicePullsFrames) {
    // Each run gets a fresh synthesizer and mixer, so two runs differ only in how their frames are
    // split.
    auto render = [](const std::vector<int>& chunks) {
        ProbeSynth synth;
        Mixer mixer(48000, 64);
        midi::SynthSink& port = mixer.AddSynth(synth);
        port.Clock(0);
        port.Schedule(300, {.kind = K::Volume, .volume = 0.5f});
        std::vector<float> all;
        for (int n : chunks) {
            std::vector<float> out(size_t(2 * n));
            mixer.Render(out.data(), n);
            all.insert(all.end(), out.begin(), out.end());
        }
        return all;
    };
    const std::vector<float> whole = render({1024});
    // These also add up to 1024, but 77 ends at frame 141, inside a block, so the rest of that
    // block has to be kept for the next call.
    EXPECT_EQ(render({1, 63, 77, 500, 383}), whole);
    EXPECT_FLOAT_EQ(whole[2 * 319], 319.f);        // before the change
    EXPECT_FLOAT_EQ(whole[2 * 320], 320.f * .5f);  // 300 + 64 falls in the block from 320
}

TEST(Mixer, PortsFollowTheirOwnPlayerClockAndReanchorOnlyOnLargeDrift) {
    ProbeSynth synth;
    Mixer mixer(48000, 128);
    midi::SynthSink& port = mixer.AddSynth(synth);
    std::vector<float> out(2 * 4096);
    mixer.Render(out.data(), 1000);  // the device ran before the player started
    port.Clock(5000);                // player clock 5000 = frame 1000 + 128
    port.Schedule(5000, {.kind = K::NoteOn, .channel = 0, .a = 1, .b = 90});
    port.Clock(5000 + 512);  // a small jitter does not move the anchor
    // Player time 5600 is 600 past the anchor, so it is due at 1128 + 600 = 1728. Had the second
    // Clock moved the anchor to 5512, it would be due at 1216.
    port.Schedule(5600, {.kind = K::NoteOn, .channel = 0, .a = 2, .b = 90});
    mixer.Render(out.data(), 4096);
    ASSERT_EQ(synth.ons.size(), 2u);
    EXPECT_EQ(synth.ons[0].second, 1088);  // block of frame 1128
    EXPECT_EQ(synth.ons[1].second, 1728);  // block of frame 1728
}

class CountingSource final : public AudioSource {
  public:
    // Adds to the buffer instead of assigning, because the synthesizers and other sources share
    // it.
    void MixInto(float* out, int frames) override {
        for (int i = 0; i < 2 * frames; ++i)
            out[i] += 1.f;
        mixed += frames;
    }
    int mixed = 0;
};

TEST(Mixer, AddsPlainSourcesToTheSynthesizers) {
    NullSynthesizer synth;
    Mixer mixer(44100, 0);
    mixer.AddSynth(synth);
    CountingSource src;
    mixer.AddSource(src);
    std::vector<float> out(2 * 100);
    mixer.Render(out.data(), 100);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return v == 1.f; }));
    mixer.RemoveSource(src);
    // Begins with the 28 frames left over from the first two blocks, which still hold the source,
    // and then makes blocks without it.
    mixer.Render(out.data(), 100);
    EXPECT_EQ(src.mixed, 128);  // whole blocks
    // Counts the frames handed out, not the 256 made in blocks.
    EXPECT_EQ(mixer.Position(), 200);
}

TEST(Mixer, ARemovedSourceComesBackOnlyOnceTheAudioThreadLetGoOfIt) {
    NullSynthesizer synth;
    Mixer mixer(44100, 0);
    mixer.AddSynth(synth);
    CountingSource a, b;
    mixer.AddSource(a);
    mixer.AddSource(b);
    std::vector<float> out(2 * 64);
    mixer.Render(out.data(), 64);
    mixer.RemoveSource(a);
    EXPECT_TRUE(mixer.CollectRetired().sources.empty());  // not rendered since: still in use
    // Only a render after the removal shows that the audio side has dropped the pointer, so an
    // owner must wait for the source to come back here before freeing it.
    mixer.Render(out.data(), 64);
    const Mixer::Retired r = mixer.CollectRetired();
    ASSERT_EQ(r.sources.size(), 1u);
    EXPECT_EQ(r.sources[0], &a);
    EXPECT_EQ(a.mixed, 64);
    EXPECT_EQ(b.mixed, 128);
    EXPECT_FLOAT_EQ(out[0], 1.f);
}

// The port stays valid across the swap and feeds the new synthesizer from then on. Programs,
// forced presets and volume carry over, but notes are not struck again: each synthesizer counts
// just its own note-on.
TEST(Mixer, ASwappedSynthesizerTakesOverTheChannelsAndTheOldOneComesBack) {
    NullSynthesizer before, after;
    Mixer mixer(44100, 0);
    midi::SynthSink& port = mixer.AddSynth(before);
    port.Clock(0);
    port.Schedule(0, {.kind = K::Program, .channel = 0, .a = 12});
    port.Schedule(0, {.kind = K::ForcePreset, .channel = 1, .a = 30, .b = 1});
    port.Schedule(0, {.kind = K::NoteOn, .channel = 0, .a = 60, .b = 100});
    std::vector<float> out(2 * 64);
    mixer.Render(out.data(), 64);
    midi::SynthCommand quiet{.kind = K::Volume, .volume = 0.25f};
    mixer.Send(port, quiet);
    mixer.SwapSynth(port, after);
    EXPECT_TRUE(mixer.CollectRetired().synths.empty());
    // With no latency this is due at frame 64, the first one rendered after the swap.
    port.Schedule(64, {.kind = K::NoteOn, .channel = 0, .a = 62, .b = 100});
    mixer.Render(out.data(), 64);

    const Mixer::Retired r = mixer.CollectRetired();
    ASSERT_EQ(r.synths.size(), 1u);
    EXPECT_EQ(r.synths[0], &before);
    EXPECT_EQ(after.Program(0), 12);
    EXPECT_EQ(after.BackendProgram(0), 12);
    EXPECT_EQ(after.ForcedPreset(1), 30);
    EXPECT_EQ(after.BackendProgram(1), 30);
    EXPECT_FLOAT_EQ(after.Volume(), 0.25f);  // sent before the swap, carried over
    EXPECT_EQ(before.NoteOnCount(), 1);
    EXPECT_EQ(after.NoteOnCount(), 1);
}

// Until the join, this thread only queues commands and the other only renders. The probe's list
// has no lock, so it must not be read before audio.join().
TEST(Mixer, CommandsFromTheMainThreadArriveWholeAndInOrderWhileTheAudioThreadRenders) {
    ProbeSynth synth;
    Mixer mixer(48000, 0);
    midi::SynthSink& port = mixer.AddSynth(synth);
    constexpr int kCommands = 3000;  // within the port's queue, so none is refused
    std::atomic<bool> sent{false};
    std::thread audio([&] {
        std::vector<float> out(2 * 256);
        while (!sent.load())
            mixer.Render(out.data(), 256);
        mixer.Render(out.data(), 256);
    });
    port.Clock(0);
    for (int i = 0; i < kCommands; ++i)
        port.Schedule(i, {.kind = K::NoteOn, .channel = 0, .a = int16_t(i % 128), .b = 90});
    sent = true;
    audio.join();
    // Whatever the audio thread had not reached yet is due by now.
    std::vector<float> out(2 * 4096);
    // The newest stamp is 2999 past the anchor, so 4096 more frames reach it wherever the audio
    // thread stopped.
    mixer.Render(out.data(), 4096);
    EXPECT_EQ(mixer.DroppedCommands(), 0);
    ASSERT_EQ(synth.ons.size(), size_t(kCommands));
    for (size_t i = 0; i < synth.ons.size(); ++i)
        ASSERT_EQ(synth.ons[i].first, int(i % 128)) << i;
    // Notes in the same block share a frame; is_sorted accepts equal neighbours and fails only on
    // a step back.
    EXPECT_TRUE(std::is_sorted(synth.ons.begin(), synth.ons.end(),
                               [](auto& x, auto& y) { return x.second < y.second; }));
}

TEST(SpscQueue, RefusesWhenFullAndKeepsOrderAcrossTheWrap) {
    SpscQueue<int, 4> q;
    int v = 0;
    EXPECT_FALSE(q.Pop(v));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(q.Push(i));
    EXPECT_TRUE(q.Full());
    EXPECT_FALSE(q.Push(99));
    std::vector<int> got;
    // Each round frees one slot and refills it, so 4, 5 and 6 go in past the end of the storage
    // and wrap to its start.
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(q.Pop(v));
        got.push_back(v);
        EXPECT_TRUE(q.Push(4 + round));
    }
    while (q.Pop(v))
        got.push_back(v);
    EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(q.Peek(), nullptr);
}

}  // namespace
}  // namespace zv::audio
