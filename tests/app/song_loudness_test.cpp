// The shipped songs, rendered offline with the real synthesizer at their gains, all lie near
// one loudness with their peaks below full scale.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <future>
#include <map>
#include <vector>

#include "core/level_group.h"
#include "core/song_gain.h"
#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/loudness.h"
#include "platform/audio/soundfonts.h"
#include "platform/engine/paths.h"
#include "platform/midi/reader.h"
#include "tests/support/temp_dir.h"

namespace zv {
namespace {

// Returns an empty path when the font is not installed. The tests use this one font, because
// loudness depends on the samples and the gains would not fit another.
std::filesystem::path TimGm6mb() {
    for (const audio::SoundFontInfo& f : audio::FindSoundFonts())
        if (f.name == "TimGM6mb")
            return f.path;
    return {};
}

TEST(SongLoudness, EveryShippedSongPlaysAtTheCommonLoudnessBelowFullScale) {
    const std::filesystem::path font = TimGm6mb();
    ASSERT_FALSE(font.empty()) << "timgm6mb-soundfont is one of the project's packages";
    const std::filesystem::path assets = testing::SourceDir() / "assets";
    paths::SetAssetDir(assets);
    const auto gains = ReadSongGains(assets / "catalogue" / kSongGainFile);
    for (const char* asset : {kPrimaryCatalogue, kAlternateCatalogue}) {
        const LevelGroup group = ReadLevelGroup(assets / "catalogue" / asset);
        ASSERT_FALSE(group.levelInfos.empty());
        // Synthesizers are made one at a time (FluidSynth's first start is not thread-safe),
        // then the songs render side by side.
        std::vector<std::unique_ptr<audio::FluidSynthesizer>> synths;
        std::vector<std::future<audio::SongLoudness>> renders;
        for (const LevelInfo& level : group.levelInfos) {
            // The gain table is keyed by the bare file name, so "../songs/bumblebee.mid" is looked
            // up as "bumblebee.mid".
            const std::string file = std::filesystem::path(level.file.path).filename().string();
            EXPECT_TRUE(gains.count(file))
                << file << " has no gain: run zorvane catalogue loudness";
            synths.push_back(audio::FluidSynthesizer::Create(44100));
            // One synthesizer per song, since the renders run at the same time and must not share
            // one. This loop finishes before the first render starts, so the vector no longer
            // grows while workers hold pointers into it.
            ASSERT_TRUE(synths.back() && synths.back()->LoadSoundFont(font));
        }
        for (size_t i = 0; i < synths.size(); ++i) {
            const LevelInfo& level = group.levelInfos[i];
            // The worker borrows the level and the synthesizer, and both outlive it. The futures
            // are declared after the synthesizers and so are destroyed first, and a future from
            // std::async waits for its task.
            renders.push_back(std::async(std::launch::async, [&level, synth = synths[i].get()] {
                midi::ReadResult r = midi::ReadSong(*level.file.bytes);
                if (!r)
                    return audio::SongLoudness{0, 0, r.error};
                return audio::MeasureSong(std::move(r.song), *synth, SongGain(level));
            }));
        }
        for (size_t i = 0; i < renders.size(); ++i) {
            const audio::SongLoudness m = renders[i].get();
            const std::string& name = group.levelInfos[i].name;
            EXPECT_EQ(m.error, "") << name;
            EXPECT_NEAR(m.loudnessDb, kSongLoudnessTargetDb, kSongLoudnessToleranceDb) << name;
            EXPECT_LT(m.peakDb, 0.0) << name;
        }
    }
}

TEST(SongLoudness, OnlyShippedSongsAreTrimmed) {
    const std::filesystem::path assets = testing::SourceDir() / "assets";
    paths::SetAssetDir(assets);
    const auto gains = ReadSongGains(assets / "catalogue" / kSongGainFile);
    ASSERT_TRUE(gains.count("bumblebee.mid"));
    LevelInfo shipped;
    shipped.file.path = "../songs/bumblebee.mid";
    // The table holds decibels and SongGain returns an amplitude factor, 10 to the power of dB /
    // 20. A gain of -20 dB would give 0.1.
    EXPECT_FLOAT_EQ(SongGain(shipped), float(std::pow(10.0, gains.at("bumblebee.mid") / 20)));
    LevelInfo own = shipped;
    own.levelInfoType = LevelInfoType::UserDefined;
    // The path still names a shipped song here, so it is the level's type alone that keeps a
    // player's own level at full gain.
    EXPECT_EQ(SongGain(own), 1.f);
    LevelInfo imported;
    imported.file.path = "../songs/not_shipped.mid";
    EXPECT_EQ(SongGain(imported), 1.f);
}

TEST(SongLoudness, TheGainTableReadsBackAndRejectsNonsense) {
    testing::TempDir dir;
    WriteSongGains(dir / "g.tsv", {{"a.mid", -3.25}, {"b.mid", 0}}, "a note");
    EXPECT_EQ(ReadSongGains(dir / "g.tsv"),
              (std::map<std::string, double>{{"a.mid", -3.25}, {"b.mid", 0}}));
    // Of the four entries only the last is good: 13 is beyond the accepted gain, "quiet" is no
    // number, and the third has no file name. Bad lines are dropped one at a time, without losing
    // the rest of the table.
    std::ofstream(dir / "bad.tsv")
        << "file\tgain_db\nloud.mid\t13\nx.mid\tquiet\n\t-1\nok.mid\t-2\n";
    EXPECT_EQ(ReadSongGains(dir / "bad.tsv"), (std::map<std::string, double>{{"ok.mid", -2}}));
    // A missing table reads as an empty one and is not an error.
    EXPECT_TRUE(ReadSongGains(dir / "none.tsv").empty());
}

}  // namespace
}  // namespace zv
