// What the editor needs from the shell above it: the shared question dialog, the loading
// indicator and the scene changes. The shell installs one when its scenes load; without
// one (tools, tests) questions answer themselves through `autoAnswer`.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/level_info.h"

namespace zv::editor {

class EditorShell {
  public:
    virtual ~EditorShell() = default;
    virtual void Confirm(const std::string& /*text*/, std::function<void(bool)> onResult) {
        onResult(autoAnswer);
    }
    virtual void ShowLoading() {}
    virtual void HideLoading() {}
    // The play scene on `level` in preview mode.
    virtual void PreviewLevel(const LevelInfo& /*level*/) {}
    virtual void LoadDashboard() {}
    // The shared table of play modes (title, badge, mode) that the level settings offer.
    virtual std::vector<LevelModeData> LevelModes() { return {}; }
    // The level service's publish flow, once it exists; false when there is none.
    virtual bool Publish(LevelInfo& /*level*/) { return false; }
    bool autoAnswer = true;

    static EditorShell& Current();
    // The caller keeps it alive; null puts back the default.
    static void Install(EditorShell* shell);
};

}  // namespace zv::editor
