// The "LevelEditor" scene: the piano roll seen through an orthographic camera (note
// objects, keyboard strip, time ruler, playhead, finish flag), the editor's buttons and
// labels, the file list, and the desktop's keys, wheel and dropped files.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "platform/engine/engine.h"

namespace zv {
class Button;
class Camera;
class Image;
class InstrumentSelectionController;
class Text;
}  // namespace zv

namespace zv::editor {

class FileListController;
class LevelEditorController;
class LevelEditorSettingsController;
class TrackListController;

struct EditorScene {
    LevelEditorController* editor = nullptr;
    FileListController* fileList = nullptr;
    TrackListController* trackList = nullptr;
    InstrumentSelectionController* instruments = nullptr;
    LevelEditorSettingsController* settings = nullptr;
    Camera* camera = nullptr;
    // The buttons by name: "Add", "Duplicate", "Delete", "Undo", "Redo", "Snap", "Play",
    // "Start", "End", "Save", "Preview", "Export", "Tracks", "Instrument", "Settings", "Files",
    // "Exit", "Publish"; and in the file list "New", "Import", "Close", "ListExit".
    std::map<std::string, Button*> buttons;
    Text* snapText = nullptr;
    Text* trackLabel = nullptr;
    Text* instrumentText = nullptr;
    Image* instrumentIcon = nullptr;
    Text* tempoText = nullptr;
};

// Builds the scene into the current engine. With no event system (headless tools) only the
// controller and the piano roll are made.
EditorScene BuildEditorScene(Engine& engine);

}  // namespace zv::editor
