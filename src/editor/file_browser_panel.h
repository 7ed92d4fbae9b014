// The platform's in-game file browser drawn as a panel: while a pick or an export is open it
// lists the folder (sub-folders, then the files that fit), goes up and into folders, and
// chooses a file, or for an export the folder shown. Cancel ends the dialog with nothing.
#pragma once
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {
class Button;
class RectTransform;
class Text;
}  // namespace zv

namespace zv::editor {

class FileBrowserPanel : public Component {
  public:
    GameObject* panel = nullptr;
    RectTransform* rows = nullptr;
    Text* folderText = nullptr;
    GameObject* chooseFolder = nullptr;  // shown for an export
    std::vector<Button*> rowButtons;

    // Redraws the rows of the open browser; hides the panel when none is open.
    void Rebuild();
    void Open(size_t row);
    void Up();
    void ChooseFolder();
    void Cancel();

    // The panel under `parent`, hidden until the picker opens a browser.
    static FileBrowserPanel& Build(RectTransform& parent);

  protected:
    void Awake() override;
    void Update() override;

  private:
    Subscription opened_;
    bool shown_ = false;
};

}  // namespace zv::editor
