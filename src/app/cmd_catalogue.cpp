// `zorvane catalogue validate|durations|extras FILE.json`: the authoring operations on a
// catalogue asset. Each reads the asset with its songs, runs, logs what it found and
// rewrites the asset in place; an operation that stops on a song leaves the asset as it was.
#include <cstdio>
#include <exception>
#include <random>
#include <string>

#include "app/args.h"
#include "core/guid.h"
#include "core/level_group.h"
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

}  // namespace

int RunCatalogue(Args& args) {
    std::vector<std::string> words = args.Positional();
    if (words.size() != 2 ||
        (words[0] != "validate" && words[0] != "durations" && words[0] != "extras")) {
        std::fprintf(stderr, "usage: zorvane catalogue validate|durations|extras FILE.json\n");
        return 2;
    }
    const std::string& op = words[0];
    const std::string& file = words[1];
    // Repaired keys become profile keys for good: they must differ from run to run.
    std::random_device entropy;
    SeedGuids((uint64_t(entropy()) << 32) ^ entropy());
    try {
        LevelGroup group = ReadLevelGroup(file);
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
