// What the play scene is asked to play: the one value the scene navigator (or a headless run)
// hands to the scene's builder. The level controller keeps it for the scene's life, so the
// catalogue position it reads is always the one the level was opened with.
#pragma once
#include <optional>

#include "core/level_info.h"

namespace zv {

// How the level was opened: from the catalogue, as the editor's preview, or from a search.
enum class LevelControllerMode : int { Default = 0, Preview = 1, Search = 2 };

struct PlayRequest {
    // None: the catalogue's first song.
    std::optional<LevelInfo> level;
    // Its place in the catalogue; -1 for a level from outside it.
    int levelIndex = -1;
    LevelControllerMode mode = LevelControllerMode::Default;

    // Catalogue plays remember the player's instruments and offer the next song.
    bool FromCatalogue() const { return mode == LevelControllerMode::Default && levelIndex >= 0; }
};

}  // namespace zv
