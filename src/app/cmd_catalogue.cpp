// `zorvane catalogue validate|durations|extras|loudness FILE.json`: the authoring operations
// on a catalogue asset. Each reads the asset with its songs, runs, logs what it found and
// rewrites the asset in place (loudness writes the gain table beside it); an operation that
// stops on a song leaves the asset as it was.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <random>
#include <string>

#include "app/args.h"
#include "core/guid.h"
#include "core/level_group.h"
#include "core/song_gain.h"
#include "platform/audio/fluid/fluid_synthesizer.h"
#include "platform/audio/loudness.h"
#include "platform/audio/soundfonts.h"
#include "platform/engine/log.h"
#include "platform/midi/reader.h"

namespace zv::app {

namespace {

// Beyond the key repair: every record's song must load and give notes to play.
int CheckSongs(const LevelGroup& group) {
    int faults = 0;
    for (size_t i = 0; i < group.levelInfos.size(); ++i) {
        const LevelInfo& level = group.levelInfos[i];
        const std::string at = "Item " + std::to_string(i) + " (" + level.name + ")";
        if (level.file.empty()) {
            if (!level.file.path.empty())
                log::Error(at + ": cannot read " + level.file.path);
            ++faults;
            continue;
        }
        midi::ReadResult r = midi::ReadSong(*level.file.bytes);
        if (!r) {
            log::Error(at + ": " + level.file.path + " is not a MIDI file: " + r.error);
            ++faults;
            continue;
        }
        int playable = 0;
        for (const midi::NoteEvent& e : r.song->events)
            if (e.Command == midi::kNoteOn && e.Velocity > 0 && e.Length > 0)
                for (int track : level.activeTracks)
                    playable += int(e.Track) == track;
        if (playable == 0) {
            log::Error(at + ": no playable notes on its active tracks");
            ++faults;
        }
    }
    return faults;
}

// The gains are measured with the SoundFont the game's packages always bring.
std::filesystem::path MeasuringSoundFont() {
    for (const audio::SoundFontInfo& f : audio::FindSoundFonts())
        if (f.name == "TimGM6mb")
            return f.path;
    throw std::runtime_error("the gains are measured with TimGM6mb: install timgm6mb-soundfont");
}

// Renders every song offline and writes the trims that bring them to one loudness, peaks
// below full scale, into the gain table beside the asset (other songs' rows are kept).
int MeasureLoudness(const LevelGroup& group, const std::filesystem::path& asset) {
    const std::filesystem::path font = MeasuringSoundFont();
    const std::filesystem::path table = asset.parent_path() / kSongGainFile;
    std::map<std::string, double> gains = ReadSongGains(table);
    const bool terminal = isatty(fileno(stderr));
    int faults = 0;
    for (size_t i = 0; i < group.levelInfos.size(); ++i) {
        const LevelInfo& level = group.levelInfos[i];
        if (terminal)
            std::fprintf(stderr, "\rmeasuring %zu of %zu: %-40.40s", i + 1, group.levelInfos.size(),
                         level.name.c_str());
        midi::ReadResult r =
            level.file.empty() ? midi::ReadResult{} : midi::ReadSong(*level.file.bytes);
        std::string error;
        auto synth = audio::FluidSynthesizer::Create(44100, &error);
        if (!r || !synth || !synth->LoadSoundFont(font, &error)) {
            log::Error(level.name + ": cannot be rendered" + (error.empty() ? "" : ": " + error));
            ++faults;
            continue;
        }
        const audio::SongLoudness m = audio::MeasureSong(std::move(r.song), *synth);
        const double gain = std::min(
            {kMaxSongGainDb, kSongLoudnessTargetDb - m.loudnessDb, kSongPeakCeilingDb - m.peakDb});
        const double reached = m.loudnessDb + gain;
        char line[200];
        std::snprintf(line, sizeof line, "%s: %.1f dB, peak %.1f dB, gain %.2f dB",
                      level.name.c_str(), m.loudnessDb, m.peakDb, gain);
        log::Info(line);
        if (!m.error.empty() ||
            std::fabs(reached - kSongLoudnessTargetDb) > kSongLoudnessToleranceDb) {
            log::Error(level.name + ": cannot reach the common loudness (" +
                       (m.error.empty() ? std::to_string(reached) + " dB" : m.error) + ")");
            ++faults;
        }
        gains[std::filesystem::path(level.file.path).filename().string()] = gain;
    }
    if (terminal)
        std::fprintf(stderr, "\n");
    WriteSongGains(table, gains,
                   "song trims from 'zorvane catalogue loudness', measured with " +
                       std::filesystem::canonical(font).filename().string());
    return faults ? 1 : 0;
}

}  // namespace

int RunCatalogue(Args& args) {
    std::vector<std::string> words = args.Positional();
    if (words.size() != 2 || (words[0] != "validate" && words[0] != "durations" &&
                              words[0] != "extras" && words[0] != "loudness")) {
        std::fprintf(stderr,
                     "usage: zorvane catalogue validate|durations|extras|loudness FILE.json\n");
        return 2;
    }
    const std::string& op = words[0];
    const std::string& file = words[1];
    // Repaired keys become profile keys for good: they must differ from run to run.
    std::random_device entropy;
    SeedGuids((uint64_t(entropy()) << 32) ^ entropy());
    try {
        LevelGroup group = ReadLevelGroup(file);
        if (op == "loudness")
            return MeasureLoudness(group, file);
        int status = 0;
        if (group.levelInfos.empty()) {
            log::Error(file + ": the catalogue has no levels; nothing written");
            return 1;
        }
        if (op == "validate") {
            int repaired = group.Validate();
            int outOfRange = group.CheckRanges();
            int missing = group.UpdateLevelInfos();
            int faults = CheckSongs(group);
            log::Info(file + ": " + std::to_string(group.levelInfos.size()) + " songs, " +
                      std::to_string(repaired) + " keys repaired");
            // Records without a song are counted by CheckSongs too.
            status = faults > 0 || missing > 0 || outOfRange > 0 ? 1 : 0;
        } else {
            bool done = op == "durations" ? group.UpdateDurations() : group.UpdateExtras();
            if (!done)
                return 1;
        }
        WriteLevelGroup(group, file);
        return status;
    } catch (const std::exception& e) {
        log::Error(std::string("catalogue ") + op + ": " + e.what());
        return 1;
    }
}

}  // namespace zv::app
