// `zorvane import FILE.mid... [--limit] [--json]`: makes one of the player's own levels from
// each MIDI file, by the rules the editor's import button follows, or names why a file is
// refused (a refused file adds nothing). --limit cuts songs longer than 100 s, as a player
// answering yes to the long-song question would. Exits 1 when any file was refused.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/args.h"
#include "core/base64.h"
#include "core/calendar.h"
#include "core/local_level_group.h"
#include "editor/editor_song.h"
#include "editor/local_levels.h"

namespace zv::app {

int RunImport(Args& args) {
    const bool json = args.Flag("--json");
    const bool limit = args.Flag("--limit");
    const std::vector<std::string> files = args.Positional();
    if (files.empty())
        throw std::invalid_argument("import takes one or more MIDI files");
    int refused = 0;
    for (const std::string& file : files) {
        editor::ImportFile import = editor::ReadImportFile(file);
        nlohmann::ordered_json out;
        out["file"] = file;
        if (!import.ok()) {
            ++refused;
            out["error"] = import.error + " (" + import.detail + ")";
        } else {
            LevelInfo level = editor::ImportLevelRecord(file, import, calendar::Now(),
                                                        LocalLevelGroup::Instance());
            if (limit && import.IsLong()) {
                editor::EditorSong cut =
                    editor::EditorSong::FromSong(*import.song, editor::kMaxDurationMs);
                level.dataString = EncodeBase64(cut.Bytes());
            }
            const LevelInfo& stored = editor::AddLocalLevel(std::move(level));
            out["id"] = stored.id;
            out["name"] = stored.name;
            out["activeTracks"] = stored.activeTracks;
        }
        if (json) {
            std::printf("%s\n", out.dump().c_str());
        } else if (out.contains("error")) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), out["error"].get<std::string>().c_str());
        } else {
            std::printf("%s: level %s \"%s\"\n", file.c_str(), out["id"].get<std::string>().c_str(),
                        out["name"].get<std::string>().c_str());
        }
    }
    return refused ? 1 : 0;
}

}  // namespace zv::app
