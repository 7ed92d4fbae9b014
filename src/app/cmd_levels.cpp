// `zorvane levels [--json]`: the player's own levels, newest first.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/args.h"
#include "core/local_level_group.h"
#include "editor/local_levels.h"

namespace zv::app {

// Prints one line per level in the order LevelsNewestFirst gives, as a padded row or a standalone
// JSON object, so the JSON output is a sequence of objects rather than an array and no levels
// print nothing.
int RunLevels(Args& args) {
    const bool json = args.Flag("--json");
    if (!args.Positional().empty())
        throw std::invalid_argument("levels takes no files");
    for (const LevelInfo* l : editor::LevelsNewestFirst(LocalLevelGroup::Instance())) {
        if (json) {
            nlohmann::ordered_json out;
            out["id"] = l->id;
            out["name"] = l->name;
            out["activeTracks"] = l->activeTracks;
            out["published"] = l->published;
            std::printf("%s\n", out.dump().c_str());
        } else {
            // Joins the indices with commas: tracks 0 and 2 give "0,2".
            std::string tracks;
            for (int t : l->activeTracks)
                tracks += (tracks.empty() ? "" : ",") + std::to_string(t);
            // A nameless level shows its filename here, while the JSON form keeps the empty name.
            std::printf("%-8s %-40s tracks %-8s %s\n", l->id.c_str(),
                        (l->name.empty() ? l->filename : l->name).c_str(), tracks.c_str(),
                        l->published ? "published" : "draft");
        }
    }
    return 0;
}

}  // namespace zv::app
