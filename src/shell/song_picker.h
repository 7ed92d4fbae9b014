// A plain song list for the "Dashboard" scene until the real dashboard takes its place:
// every catalogue song as a button in a scrolling column. A song opens through SongLoader,
// so the unlock rules apply: a locked song's button takes its unlock path instead.
#pragma once
#include <vector>

#include "core/level_info.h"
#include "online/user_levels.h"

namespace zv {

class Button;
class Engine;
class LevelButtonControllerNew;
class RectTransform;
class ScrollRect;

struct SongPicker {
    ScrollRect* scroll = nullptr;
    std::vector<Button*> buttons;  // one per song, in catalogue order
    // The song each button shows; it reads SongLoader's profile.
    std::vector<LevelButtonControllerNew*> songs;
    // The scene's switch between the songs and other players' levels, and that section.
    Button* onlineButton = nullptr;
    OnlineTab online;
};

// The list under `parent`. A tap plays an unlocked song; a locked one goes its way to an
// unlock (the community question, or diamonds with the video offer when they run short).
SongPicker BuildSongPicker(RectTransform& parent, const std::vector<LevelInfo>& songs);

// A screen of its own (canvas, title, list) for the scene's builder.
SongPicker BuildSongPickerScene(Engine& engine, const std::vector<LevelInfo>& songs);

}  // namespace zv
