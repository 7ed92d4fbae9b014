// The pieces of the play scene's screen that the level's start-up and lifecycle show, hide
// and fill. The screen (play_hud.cpp) hands them over; headless runs have none, so each is
// optional.
#pragma once
#include <vector>

namespace zv {

class GameObject;
class Image;
class Text;

struct LevelHud {
    // The title labels on the intro.
    Text* songName = nullptr;
    Text* songCode = nullptr;
    Text* artistName = nullptr;
    GameObject* introCanvas = nullptr;
    GameObject* songCanvas = nullptr;
    GameObject* instrumentIconContainer = nullptr;
    // Shown by how the level was opened: from the catalogue, a search or the editor.
    std::vector<GameObject*> defaultHuds, searchHuds, editorHuds;
    GameObject *homeButton = nullptr, *searchButton = nullptr, *settingsButton = nullptr,
               *modeToggle = nullptr, *modeToggleTooltip = nullptr, *catModeButton = nullptr,
               *editorButton = nullptr, *enterCodeButton = nullptr, *skinsButton = nullptr,
               *themesButton = nullptr, *collectablesPanel = nullptr, *pauseButton = nullptr,
               *progressSlider = nullptr, *scoreText = nullptr, *feedbackContainer = nullptr,
               *perfectComboContainer = nullptr, *diamondCountPanel = nullptr,
               *countdownPanel = nullptr;
    Image* modeToggleIcon = nullptr;
};

}  // namespace zv
