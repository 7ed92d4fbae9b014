// The editor's list of the player's own levels: one row per level (newest first), the new
// and import buttons, opening a level in the editor and deleting one after a question. An
// import comes from the platform's in-game file browser or a .mid dropped on the window.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "core/level_info.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace zv {
class Button;
class RectTransform;
class Text;
}  // namespace zv

namespace zv::editor {

class LevelEditorController;

inline constexpr const char* kDeleteQuestion = "DELETE THIS LEVEL?";
inline constexpr const char* kDeletePublishedQuestion =
    "DELETE <b>PUBLISHED</b> LEVEL?\r\nCONTACT US IF YOU WANT TO DELETE FROM SERVER.";
inline constexpr const char* kPermissionQuestion = "Permission is not given. Open settings?";

class FileButtonController : public Component {
  public:
    Text* title = nullptr;
    GameObject* liveText = nullptr;
    GameObject* draftText = nullptr;
    Text* idText = nullptr;
    Text* difficultyText = nullptr;  // in the difficulty's colour
    Button* button = nullptr;
    Button* deleteButton = nullptr;
    LevelInfo levelInfo;

    // The row's texts for its level.
    void Show(const LevelInfo& level);

  protected:
    bool wantsUpdate() const override { return false; }
};

class FileListController : public Component {
  public:
    LevelEditorController* editor = nullptr;
    RectTransform* rowContainer = nullptr;
    GameObject* closeButton = nullptr;
    GameObject* exitButton = nullptr;
    std::optional<LevelInfo> levelToDelete;
    std::vector<FileButtonController*> rows;

    void Show();
    void Hide();
    bool shown() const;
    void Rebuild();
    void OnPressNew();
    void OnPressImport();
    void OnPressLevelButton(const LevelInfo& level);
    void OnPressDeleteButton(const LevelInfo& level);
    void ConfirmPressDeleteButton(bool yes);
    // The import of one file, as from the picker (the long-song question included).
    void ImportFile(const std::filesystem::path& file);

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    Routine PickAndImport();
    bool importing_ = false;
};

// The import help screen: its buttons open links in the system browser.
class ImportMidiScreenController : public Component {
  public:
    void OpenWebsite(const std::string& link);

  protected:
    bool wantsUpdate() const override { return false; }
};

// Builds the list's rows under the controller's container (the scene's look).
void BuildFileRows(FileListController& list);

}  // namespace zv::editor
