/*
 * Checks the path from notes to samples: songs are written and parsed as MIDI in memory, rendered
 * offline through a FluidSynthesizer, and the samples or the resulting WAV file are measured.
 * Tests that need real instrument sound skip themselves when no SoundFont is installed. The font
 * search and the track player need none, since they work on small files made in a temporary
 * folder. Buffers hold interleaved stereo, so frame i has its left sample at 2 * i and its right
 * one just after.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/fluid/track_player.h"
#include "platform/audio/offline_renderer.h"
#include "platform/audio/soundfonts.h"
#include "platform/audio/wav.h"
#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "tests/support/temp_dir.h"

namespace zv::audio {
namespace {

// The search runs once per process, and the static vector keeps the returned pointer valid. Null
// means that no font is installed.
const SoundFontInfo* AnyFont() {
    static const std::vector<SoundFontInfo> fonts = FindSoundFonts();
    return fonts.empty() ? nullptr : &fonts.front();
}

// Without a font the synthesizer is still returned, only with none loaded, so tests that measure
// sound check AnyFont() first.
std::unique_ptr<FluidSynthesizer> Synth() {
    std::string error;
    auto s = FluidSynthesizer::Create(44100, &error);
    EXPECT_TRUE(s) << error;
    if (s && AnyFont()) {
        EXPECT_TRUE(s->LoadSoundFont(AnyFont()->path, &error)) << error;
    }
    return s;
}

// A side stick on every beat at 120 BPM, then at 150 BPM.
std::shared_ptr<midi::Song> ClickSong() {
    // At 480 ticks a beat the tempo changes after four beats, at tick 1920. The last click starts
    // at 7 * 480 = 3360 and ends at 3420, so the song lasts 4 * 0.5 s plus 1500 / 480 * 0.4 s,
    // which is 3.25 s.
    midi::SongWriter w(480);
    w.AddTrack("tempo").Tempo(0, 120).Tempo(1920, 150);
    midi::SongWriter::Track& t = w.AddTrack("clicks");
    for (int i = 0; i < 8; ++i)
        t.Note(i * 480, 9, 37, 127, 60);
    midi::ReadResult r = midi::ReadSong(w.Bytes());
    EXPECT_TRUE(r) << r.error;
    return std::shared_ptr<midi::Song>(std::move(r.song));
}

// Each call makes its own synthesizer, so no sounding voices or reverb from one render can leak
// into another that is compared with it.
std::vector<float> Render(const std::shared_ptr<midi::Song>& song, RenderOptions o) {
    auto synth = Synth();
    std::vector<float> out;
    // The sink gets n stereo frames, hence 2 * n floats, and returns true to keep the render
    // going.
    RenderResult r = RenderSong(song, *synth, o, [&](const float* f, size_t n) {
        out.insert(out.end(), f, f + 2 * n);
        return true;
    });
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.frames * 2, int64_t(out.size()));
    return out;
}

TEST(OfflineRenderer, TheSoundDoesNotDependOnTheFrameSteps) {
    if (!AnyFont())
        GTEST_SKIP() << "no SoundFont installed";
    const auto song = ClickSong();
    RenderOptions fixed;
    fixed.tailSeconds = 0.2;
    RenderOptions random = fixed;
    // The fixed seed makes the uneven steps, between 5 and 30 ms, the same on every run.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> step(0.005, 0.030);
    random.nextStep = [&] { return step(rng); };
    const std::vector<float> a = Render(song, fixed);
    const std::vector<float> b = Render(song, random);
    // The last frame step may overshoot the song end by a different amount.
    const size_t n = std::min(a.size(), b.size());
    // Guards against two short or empty renders that would compare equal: the song and its tail
    // last about 3.45 s, so more than 3 s must be there.
    ASSERT_GT(n, size_t(44100 * 2 * 3));
    // The samples must match exactly, not nearly. The last 2 * 44100 / 10 = 8820 floats, a tenth
    // of a second, are left out because of the differing ends.
    EXPECT_TRUE(std::equal(a.begin(), a.begin() + ptrdiff_t(n) - 2 * 44100 / 10, b.begin()));

    // Offline there is no latency: the first click, at the song's start, sounds in the first
    // block.
    size_t first = 0;
    // A silent render runs this to the end of the buffer, and the check below then fails as it
    // should.
    while (first < a.size() / 2 && std::fabs(a[2 * first]) < 1e-3f)
        ++first;
    EXPECT_LT(first, size_t(64));
}

TEST(OfflineRenderer, LoudPassagesStayUnderFullScale) {
    if (!AnyFont())
        GTEST_SKIP() << "no SoundFont installed";
    // Ten-note chords at full velocity through a hot gain would clip many times over.
    midi::SongWriter w(480);
    w.AddTrack("tempo").Tempo(0, 120);
    midi::SongWriter::Track& t = w.AddTrack("chords");
    // Each chord stacks ten keys three semitones apart, from 48 to 75, and holds them for 400 of
    // the beat's 480 ticks.
    for (int beat = 0; beat < 4; ++beat)
        for (int k = 0; k < 10; ++k)
            t.Note(beat * 480, 0, 48 + 3 * k, 127, 400);
    midi::ReadResult song = midi::ReadSong(w.Bytes());
    ASSERT_TRUE(song) << song.error;
    const std::shared_ptr<midi::Song> loud(std::move(song.song));
    std::string error;
    auto hot = FluidSynthesizer::Create(44100, &error, 4.f);
    ASSERT_TRUE(hot && hot->LoadSoundFont(AnyFont()->path, &error)) << error;
    RenderOptions o;
    o.tailSeconds = 0.2;
    float peak = 0;
    // Counts the samples above 0.891, the level the click song has to stay under. Without enough
    // of them the peak check would also pass on a quiet render that was never limited.
    size_t bent = 0;
    ASSERT_EQ(RenderSong(loud, *hot, o,
                         [&](const float* f, size_t n) {
                             for (size_t i = 0; i < 2 * n; ++i) {
                                 peak = std::max(peak, std::fabs(f[i]));
                                 bent += std::fabs(f[i]) > 0.891f;
                             }
                             return true;
                         })
                  .error,
              "");
    EXPECT_GT(bent, size_t(1000));  // the fixture does reach the ceiling
    EXPECT_LE(peak, kRenderCeiling);
    // After rounding to 16 bits the peak must stay below the largest value: a peak of 1.0 would
    // give 32767 and fail.
    EXPECT_LT(std::lrint(peak * 32767.f), 32767);

    // The click song at the normal gain never comes near the ceiling.
    RenderOptions plain;
    plain.tailSeconds = 0.2;
    const std::vector<float> rendered = Render(ClickSong(), plain);
    float clickPeak = 0;
    for (float v : rendered)
        clickPeak = std::max(clickPeak, std::fabs(v));
    EXPECT_LT(clickPeak, 0.891f);
}

TEST(OfflineRenderer, WritesAWavOfTheWholeSong) {
    if (!AnyFont())
        GTEST_SKIP() << "no SoundFont installed";
    zv::testing::TempDir dir;
    auto synth = Synth();
    RenderOptions o;
    // Double speed halves the song's 3.25 s to 1.625 s but leaves the tail at its full second, so
    // about 2.625 s or 115,763 frames are expected.
    o.speed = 2;
    // Starting below zero lets a first report of 0 pass, and the check for 1.0 then fails if
    // progress is never reported.
    double lastProgress = -1;
    o.progress = [&](double f) {
        EXPECT_GE(f, lastProgress);
        lastProgress = f;
    };
    const RenderResult r = RenderSongToWav(ClickSong(), *synth, o, dir / "out.wav");
    ASSERT_EQ(r.error, "");
    EXPECT_DOUBLE_EQ(lastProgress, 1.0);
    WavData wav;
    std::string error;
    ASSERT_TRUE(ReadWav(dir / "out.wav", wav, &error)) << error;
    EXPECT_EQ(wav.sampleRate, 44100);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(int64_t(wav.samples.size()), r.frames * 2);
    // Song: 2 s at 120 BPM + 1500 ticks at 150 BPM, at double speed, + a 1 s tail.
    EXPECT_NEAR(double(r.frames) / 44100, (2000 + 1250) / 2000.0 + 1.0, 0.03);
    EXPECT_GT(*std::max_element(wav.samples.begin(), wav.samples.end()), 0.01f);

    // The folder "no" does not exist, so the error must come back in the result. lastProgress is
    // still 1 here, so a render that got under way and reported less would fail the callback's
    // check too.
    EXPECT_NE(RenderSongToWav(ClickSong(), *synth, o, dir / "no" / "out.wav").error, "");
}

TEST(FluidSynthesizer, KeepsProgramsAndForcedPresetsAcrossSoundFontChanges) {
    if (!AnyFont())
        GTEST_SKIP() << "no SoundFont installed";
    auto synth = Synth();
    // One channel gets an ordinary program and another a forced preset, because both kinds of
    // choice have to survive a change of font.
    synth->ProgramChange(0, 12);
    synth->ForcePreset(1, 30);
    std::string error;
    // A failed load must leave the font already in use in place, so the synthesizer can still
    // play.
    EXPECT_FALSE(synth->LoadSoundFont("/nonexistent/font.sf2", &error));
    EXPECT_NE(error.find("cannot load SoundFont"), std::string::npos);
    EXPECT_TRUE(synth->HasSoundFont());
    ASSERT_TRUE(synth->LoadSoundFont(AnyFont()->path, &error)) << error;
    EXPECT_EQ(synth->Program(0), 12);
    EXPECT_EQ(synth->ForcedPreset(1), 30);
    std::vector<float> out(2 * 64);
    synth->NoteOn(0, 60, 100);
    // Two blocks give the note time to begin. The indexes checked are the left samples of frames
    // 50 and 60, and adding two of them keeps a single zero crossing from failing the test.
    synth->Render(out.data(), 64);
    synth->Render(out.data(), 64);
    EXPECT_GT(std::fabs(out[100]) + std::fabs(out[120]), 0.f);
}

TEST(SoundFonts, SystemChoiceFirstThenTheLargeGmFontThenOthersThenSettings) {
    zv::testing::TempDir dir;
    // The one-letter contents show that the search goes by file name and does not open the fonts.
    // The upper case extension has to count and the text file has to be ignored.
    for (const char* name : {"b.sf2", "FluidR3_GM.sf2", "TimGM6mb.sf2", "a.SF2", "notes.txt"}) {
        std::ofstream(dir / name) << "x";
    }
    // This font lies in the searched folder and is also passed as an extra, yet it may appear only
    // once.
    std::ofstream(dir / "mine.sf2") << "x";
    const std::filesystem::path extra = dir / "mine.sf2";
    auto names = [&] {
        std::vector<std::string> out;
        // The extra path that does not exist is left out without an error.
        for (const SoundFontInfo& f : FindSoundFonts({extra, dir / "missing.sf2"}, dir.path()))
            out.push_back(f.name);
        return out;
    };
    // Without the alternatives link the large set wins.
    EXPECT_EQ(names(), (std::vector<std::string>{"FluidR3_GM", "TimGM6mb", "a", "b", "mine"}));
    // The link names the system's choice, listed once under the set's own name.
    std::filesystem::create_symlink("TimGM6mb.sf2", dir / "default-GM.sf2");
    EXPECT_EQ(names(), (std::vector<std::string>{"TimGM6mb", "FluidR3_GM", "a", "b", "mine"}));
    const auto fonts = FindSoundFonts({extra, dir / "missing.sf2"}, dir.path());
    // The entry takes its name from the link's target but keeps the path of the link itself.
    EXPECT_EQ(fonts.front().path, dir / "default-GM.sf2");

    SoundFontLibrary lib(fonts);
    std::vector<std::string> selected;
    lib.onSelect = [&](const SoundFontInfo& f) { selected.push_back(f.name); };
    // Nothing is selected until asked for, even though the library has fonts.
    EXPECT_EQ(lib.Selected(), nullptr);
    EXPECT_TRUE(lib.Select(1));
    EXPECT_FALSE(lib.Select(9));
    EXPECT_TRUE(lib.SelectByName("TimGM6mb"));
    EXPECT_FALSE(lib.SelectByName("cat"));
    EXPECT_EQ(lib.SelectedIndex(), 0);
    // Only the two successful choices reached the callback. The index 9 and the unknown name
    // changed nothing, so the selection stayed at 0.
    EXPECT_EQ(selected, (std::vector<std::string>{"FluidR3_GM", "TimGM6mb"}));
    EXPECT_TRUE(FindSoundFonts({}, dir / "none").empty());
}

// One second of a left-channel ramp at 8 kHz.
std::filesystem::path RampWav(const zv::testing::TempDir& dir) {
    // The left sample of frame i is i / 8000, which is also its time in seconds, so a test can
    // read the playback position from the sound itself. The right channel stays at zero.
    WavWriter w;
    EXPECT_TRUE(w.Open(dir / "ramp.wav", 8000));
    std::vector<float> f(2 * 8000);
    for (int i = 0; i < 8000; ++i)
        f[size_t(2 * i)] = float(i) / 8000.f;
    EXPECT_TRUE(w.Write(f.data(), 8000));
    EXPECT_TRUE(w.Close());
    return dir / "ramp.wav";
}

TEST(TrackPlayer, PlaysAtItsRateSeeksAndStopsAtTheEnd) {
    zv::testing::TempDir dir;
    // The output rate is twice the file's 8 kHz, so each output frame moves on by half a recorded
    // frame.
    TrackPlayer p(16000);
    std::string error;
    ASSERT_TRUE(p.Load(RampWav(dir), &error)) << error;
    EXPECT_DOUBLE_EQ(p.Length(), 1.0);
    std::vector<float> out(2 * 1600, 0.f);
    p.MixInto(out.data(), 1600);  // not playing: nothing
    EXPECT_EQ(out[2 * 1599], 0.f);

    p.Play();
    p.MixInto(out.data(), 1600);  // 0.1 s of output at the recorded speed
    EXPECT_NEAR(p.Time(), 0.05 * 2, 1e-9);
    // Output frame 800 is 0.05 s in, which is recorded frame 400, where the ramp stands at 0.05.
    EXPECT_NEAR(out[2 * 800], 400.f / 8000.f, 1e-3);  // halfway between recorded frames
    p.SetPitch(2);
    p.SetTime(0.5);
    // Clears the earlier output, so that out[0] can only come from the call after the seek.
    std::fill(out.begin(), out.end(), 0.f);
    p.MixInto(out.data(), 1600);
    // At pitch 2 the 0.1 s of output uses up 0.2 s of the track, from 0.5 to 0.7.
    EXPECT_NEAR(p.Time(), 0.7, 1e-9);
    EXPECT_NEAR(out[0], 0.5f, 1e-3);
    // This call reaches 0.9 and the next would reach 1.1, past the track's one second, which ends
    // playback.
    p.MixInto(out.data(), 1600);
    p.MixInto(out.data(), 1600);
    EXPECT_FALSE(p.IsPlaying());  // ran off the end
    p.Stop();
    EXPECT_DOUBLE_EQ(p.Time(), 0.0);
}

TEST(TrackPlayer, DecodesFromMemoryAndRejectsWhatItCannotDecode) {
    zv::testing::TempDir dir;
    std::ifstream f(RampWav(dir), std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                               std::istreambuf_iterator<char>());
    TrackPlayer p(8000);
    std::string error;
    ASSERT_TRUE(p.LoadMemory(bytes, &error)) << error;
    EXPECT_DOUBLE_EQ(p.Length(), 1.0);
    // Both failing loads come after a good one, so the last check covers bytes that cannot be
    // decoded as well as a file that is not there.
    const std::vector<uint8_t> junk(100, 7);
    EXPECT_FALSE(p.LoadMemory(junk, &error));
    EXPECT_NE(error.find("cannot decode"), std::string::npos);
    EXPECT_FALSE(p.Load(dir / "missing.mp3", &error));
    EXPECT_TRUE(p.IsLoaded());  // the old track stays
}

}  // namespace
}  // namespace zv::audio
