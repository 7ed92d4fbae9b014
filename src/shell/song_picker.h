// A plain song list for the "Dashboard" scene until the real dashboard takes its place:
// every catalogue song as a button in a scrolling column, the unlocked ones playable and
// the locked ones greyed out.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/level_info.h"

namespace zv {

class Button;
class Engine;
class RectTransform;
class ScrollRect;

struct SongPicker {
    ScrollRect* scroll = nullptr;
    std::vector<Button*> buttons;  // one per song, in catalogue order
};

using PlaySong = std::function<void(const LevelInfo&)>;

// The list under `parent`; a button of an unlocked song calls `play` with its record.
SongPicker BuildSongPicker(RectTransform& parent, const std::vector<LevelInfo>& songs,
                           const std::vector<std::string>& unlockedSongs, PlaySong play);

// A screen of its own (canvas, title, list) for the scene's builder.
SongPicker BuildSongPickerScene(Engine& engine, const std::vector<LevelInfo>& songs,
                                const std::vector<std::string>& unlockedSongs, PlaySong play);

}  // namespace zv
