/*
 * Keeps one process-wide shell pointer that Install sets and Current reads, with a plain
 * EditorShell standing in while it is null.
 */
#include "editor/editor_hooks.h"

namespace zv::editor {
namespace {
EditorShell*& Installed() {
    static EditorShell* shell = nullptr;
    return shell;
}
}  // namespace

EditorShell& EditorShell::Current() {
    static EditorShell fallback;
    return Installed() ? *Installed() : fallback;
}

void EditorShell::Install(EditorShell* shell) {
    Installed() = shell;
}

}  // namespace zv::editor
