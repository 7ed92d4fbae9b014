// The app's four scenes and the shell services that outlive them. The shell registers
// "Bootstrap", "Home", "Dashboard" and "LevelEditor"; each scene's builder comes from the
// subsystem that owns it and gets the scene's sound switch added.
#pragma once
#include "platform/engine/engine.h"

namespace zv {

class GlobalRefs;
class SceneController;

struct ShellScenes {
    // Empty builders leave the shell's own: start-up for "Bootstrap", the play scene for
    // "Home", the level editor for "LevelEditor", an empty scene for "Dashboard" (the game's
    // dashboard sits above the shell: RegisterGameScenes in src/dashboard gives it).
    Engine::SceneBuilder bootstrap;
    Engine::SceneBuilder home;
    Engine::SceneBuilder dashboard;
    Engine::SceneBuilder levelEditor;
};

struct ShellServices {
    SceneController* sceneController;
    GlobalRefs* globalRefs;
};

// The navigator and the shared references, kept across scenes; the existing ones when
// they are already there.
ShellServices EnsureShellServices(Engine& engine);

void RegisterShellScenes(Engine& engine, ShellScenes builders = {});

}  // namespace zv
