// A short song rendered offline with the system's TimGM6mb SoundFont, compared with a reviewed
// render in golden/. A mismatch (or a missing file) writes NAME.actual.wav beside the expected
// one, for listening.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/offline_renderer.h"
#include "platform/audio/soundfonts.h"
#include "platform/audio/wav.h"
#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "tests/support/temp_dir.h"

namespace zv::audio {
namespace {

// Piano chords over a bass line, a melody and a drum beat: half a bar at 150 BPM.
std::shared_ptr<midi::Song> FourVoices() {
    midi::SongWriter w(480);
    w.AddTrack("tempo").Tempo(0, 150);
    midi::SongWriter::Track& t = w.AddTrack("band");
    t.Program(0, 0, 0).Program(0, 1, 33).Program(0, 2, 73);
    for (int beat = 0; beat < 2; ++beat) {
        const int64_t at = beat * 480;
        for (int k : {0, 4, 7})
            t.Note(at, 0, 60 + k, 70, 400);
        t.Note(at, 1, 36 + 2 * beat, 100, 440);
        t.Note(at + 240, 2, 76 - 2 * beat, 90, 200);
        t.Note(at, 9, beat % 2 ? 38 : 36, 110, 60);
    }
    midi::ReadResult r = midi::ReadSong(w.Bytes());
    EXPECT_TRUE(r) << r.error;
    return std::shared_ptr<midi::Song>(std::move(r.song));
}

// The level of `x - ref` against `ref`, in dB.
double DifferenceDb(const std::vector<float>& x, const std::vector<float>& ref) {
    double diff = 0, power = 0;
    for (size_t i = 0; i < ref.size(); ++i) {
        const double d = double(x[i]) - double(ref[i]);
        diff += d * d;
        power += double(ref[i]) * double(ref[i]);
    }
    return 10 * std::log10(std::max(diff, 1e-20) / std::max(power, 1e-20));
}

TEST(GoldenAudio, AShortSongRendersAsReviewed) {
    std::filesystem::path font;
    for (const SoundFontInfo& f : FindSoundFonts()) {
        std::error_code ec;
        if (std::filesystem::canonical(f.path, ec).filename() == "TimGM6mb.sf2") {
            font = f.path;
            break;
        }
    }
    if (font.empty())
        GTEST_SKIP() << "the reviewed render was made with TimGM6mb.sf2";
    std::string error;
    auto synth = FluidSynthesizer::Create(44100, &error);
    ASSERT_TRUE(synth && synth->LoadSoundFont(font, &error)) << error;
    zv::testing::TempDir dir;
    RenderOptions o;
    o.tailSeconds = 0.25;
    const RenderResult r = RenderSongToWav(FourVoices(), *synth, o, dir / "render.wav");
    ASSERT_EQ(r.error, "");
    WavData got;
    ASSERT_TRUE(ReadWav(dir / "render.wav", got, &error)) << error;

    const std::filesystem::path golden = zv::testing::SourceDir() / "tests/platform/audio/golden";
    const std::filesystem::path expected = golden / "four_voices.wav";
    const std::filesystem::path actual = golden / "four_voices.actual.wav";
    WavData want;
    // Within -40 dB: the same synthesizer gives the same samples; another FluidSynth release
    // may round differently, but a shifted onset, a lost voice or a level change is far louder.
    const bool same = ReadWav(expected, want, &error) &&
                      want.samples.size() == got.samples.size() &&
                      DifferenceDb(got.samples, want.samples) < -40;
    if (same) {
        std::filesystem::remove(actual);
        return;
    }
    std::filesystem::copy_file(dir / "render.wav", actual,
                               std::filesystem::copy_options::overwrite_existing);
    ADD_FAILURE() << "the render differs from " << expected << " ("
                  << (want.samples.size() == got.samples.size()
                          ? std::to_string(DifferenceDb(got.samples, want.samples)) + " dB"
                          : "length " + std::to_string(got.samples.size()) + " vs " +
                                std::to_string(want.samples.size()))
                  << "); wrote " << actual;
}

}  // namespace
}  // namespace zv::audio
