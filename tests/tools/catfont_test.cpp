// The cat SoundFont: the committed file is what the tool writes, FluidSynth loads it, and a
// catalogue song rendered with it sounds, and sounds unlike the General MIDI set.
#include "catfont.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/offline_renderer.h"
#include "platform/audio/soundfonts.h"
#include "platform/midi/reader.h"
#include "platform/midi/synth_sink.h"

namespace zv {
namespace {

const std::filesystem::path kCats = std::filesystem::path(ZV_ASSETS_DIR) / "soundfonts/cats.sf2";

// A file that cannot be opened gives an empty vector, which the size check below then reports.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Little-endian, as RIFF stores its sizes: the bytes 10 01 00 00 in hex give 0x110, or 272. The
// caller must make sure that four bytes are left at the offset.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The first `seconds` of a song's left channel through `font`.
std::vector<float> Render(const std::filesystem::path& song, const std::filesystem::path& font,
                          double seconds) {
    midi::ReadResult r = midi::ReadSongFile(song);
    EXPECT_TRUE(r) << r.error;
    std::string error;
    auto synth = audio::FluidSynthesizer::Create(44100, &error);
    EXPECT_TRUE(synth && synth->LoadSoundFont(font, &error)) << error;
    std::vector<float> left;
    audio::RenderOptions o;
    o.stepSeconds = 0.05;
    // Counted in samples of one channel: 6 seconds are 264600.
    const size_t want = size_t(seconds * 44100);
    audio::RenderSong(std::shared_ptr<midi::Song>(std::move(r.song)), *synth, o,
                      [&](const float* frames, size_t count) {
                          // The frames are interleaved stereo, so the left samples sit at the even
                          // indexes. The cap cuts the last block short, so two renders that reach
                          // the limit have equal lengths and can be subtracted sample by sample.
                          for (size_t i = 0; i < count && left.size() < want; ++i)
                              left.push_back(frames[2 * i]);
                          return left.size() < want;
                      });
    return left;
}

double Rms(const std::vector<float>& x) {
    double s = 0;
    for (float v : x)
        s += double(v) * v;
    // An empty render counts as silence; without this the division would be 0 by 0.
    return x.empty() ? 0 : std::sqrt(s / double(x.size()));
}

TEST(CatSoundFont, TheCommittedFileIsWhatTheToolWrites) {
    const std::vector<uint8_t> built = catfont::BuildSoundFont();
    const std::vector<uint8_t> committed = ReadAll(kCats);
    // The plain comparison inside EXPECT_TRUE keeps a mismatch from printing both files byte by
    // byte.
    ASSERT_EQ(committed.size(), built.size()) << "run `cmake --build . --target catfont`";
    EXPECT_TRUE(committed == built) << "run `cmake --build . --target catfont`";
    // RIFF sfbk holding INFO, sdta and pdta in that order.
    ASSERT_GT(built.size(), 12u);
    EXPECT_EQ(std::string(built.begin(), built.begin() + 4), "RIFF");
    // The RIFF size leaves out the chunk's own 8-byte header, hence the 8 added here.
    EXPECT_EQ(U32(built, 4) + 8, built.size());
    EXPECT_EQ(std::string(built.begin() + 8, built.begin() + 12), "sfbk");
    std::vector<std::string> lists;
    // Starts after the 12 bytes of RIFF, size and form type. Each chunk is a 4-byte id, a 4-byte
    // size and its data, and a list's type is the first four bytes of that data, at offset 8. The
    // step adds no pad byte, so it relies on even sizes.
    for (size_t at = 12; at + 12 <= built.size(); at += 8 + U32(built, at + 4))
        lists.emplace_back(built.begin() + long(at) + 8, built.begin() + long(at) + 12);
    EXPECT_EQ(lists, (std::vector<std::string>{"INFO", "sdta", "pdta"}));
}

TEST(CatSoundFont, EveryVoiceIsSynthesizedAndSounds) {
    const std::vector<catfont::Sample> voices = catfont::SynthesizeVoices();
    std::vector<std::string> names;
    for (const catfont::Sample& v : voices) {
        names.push_back(v.name);
        int peak = 0;
        for (int16_t s : v.pcm)
            peak = std::max(peak, std::abs(int(s)));
        // The peak is the largest absolute sample; 10000 is about 30 % of the 16-bit full scale.
        EXPECT_GT(peak, 10000) << v.name;
        EXPECT_GT(v.pcm.size(), size_t(0.1 * catfont::kSampleRate)) << v.name;
        if (v.loops) {
            // A loop has to span more than 32 samples.
            EXPECT_LT(v.loopStart + 32, v.loopEnd) << v.name;
        }
    }
    for (const char* want : {"Meow Short Low", "Meow Long High", "Purr", "Chirp"})
        EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
}

TEST(CatSoundFont, ACatalogueSongSoundsWithItAndUnlikeTheGeneralMidiSet) {
    const auto fonts = audio::FindSoundFonts();
    if (fonts.empty())
        GTEST_SKIP() << "no General MIDI SoundFont installed";
    const std::filesystem::path song = std::filesystem::path(ZV_ASSETS_DIR) / "songs/fur_elise.mid";
    const std::vector<float> cats = Render(song, kCats, 6);
    const std::vector<float> gm = Render(song, fonts.front().path, 6);
    ASSERT_EQ(cats.size(), gm.size());
    EXPECT_GT(Rms(cats), 0.005);
    std::vector<float> diff(cats.size());
    for (size_t i = 0; i < cats.size(); ++i)
        diff[i] = cats[i] - gm[i];
    // Equal renders would leave a difference of 0. With levels of 0.10 and 0.06 the difference
    // must exceed 0.03, half of the quieter one, so a small deviation does not pass.
    EXPECT_GT(Rms(diff), 0.5 * std::min(Rms(cats), Rms(gm)));
}

// The drums of bank 128 are cats too: a kick and a hi-hat on channel 10 sound.
TEST(CatSoundFont, TheDrumKitSounds) {
    std::string error;
    auto synth = audio::FluidSynthesizer::Create(44100, &error);
    ASSERT_TRUE(synth && synth->LoadSoundFont(kCats, &error)) << error;
    for (int16_t key : {36, 42}) {
        midi::SynthCommand on;
        on.kind = midi::SynthCommand::Kind::NoteOn;
        // Channels count from 0 here, so 9 is MIDI channel 10.
        on.channel = 9;
        on.a = key;
        on.b = 110;
        synth->Apply(on);
    }
    // A tenth of a second at 44100 Hz, with two floats for each frame. Both notes have started by
    // then, so the peak is that of their mix.
    std::vector<float> buffer(2 * 4410);
    synth->Render(buffer.data(), 4410);
    double peak = 0;
    for (float v : buffer)
        peak = std::max(peak, double(std::abs(v)));
    EXPECT_GT(peak, 0.01);
}

}  // namespace
}  // namespace zv
