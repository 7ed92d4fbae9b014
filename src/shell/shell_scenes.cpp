/*
 * Registers the scene builders with the engine, each wrapped so that the navigator, shared
 * references and sound switch exist before the scene's own objects are built.
 */
#include "shell/shell_scenes.h"

#include "core/user_settings.h"
#include "editor/editor_scene.h"
#include "platform/ui/event_system.h"
#include "play/play_scene.h"
#include "shell/audio_controller.h"
#include "shell/global_refs.h"
#include "shell/onboarding_panels.h"
#include "shell/scene_controller.h"
#include "shell/shell_hooks.h"

namespace zv {

ShellServices EnsureShellServices(Engine& engine) {
    EnsureEventSystem();
    SceneController* scenes = SceneController::instance();
    if (!scenes)
        scenes = &engine.CreateObject("SceneController").AddComponent<SceneController>();
    GlobalRefs* refs = GlobalRefs::instance();
    if (!refs)
        refs = &engine.CreateObject("GlobalRefs").AddComponent<GlobalRefs>();
    return {scenes, refs};
}

namespace {

// The services come first because a builder may look them up while it runs. An empty builder is
// accepted and leaves a scene with just these common objects.
Engine::SceneBuilder WithSoundSwitch(Engine::SceneBuilder build) {
    return [build = std::move(build)](Engine& engine) {
        EnsureShellServices(engine);
        engine.CreateObject("AudioController").AddComponent<AudioController>();
        if (build)
            build(engine);
    };
}

}  // namespace

void RegisterShellScenes(Engine& engine, ShellScenes builders) {
    // Installed before any scene is registered here, so the hooks are already listening when
    // "Home" first loads.
    InstallShellHooks(engine);
    if (!builders.bootstrap)
        builders.bootstrap = [](Engine& e) { BuildBootstrapScene(e); };
    // The request is read when the scene is built, not now; each load therefore plays the level
    // chosen last.
    if (!builders.home)
        builders.home = [](Engine& e) { BuildPlayScene(e, SceneController::CurrentPlayRequest()); };
    if (!builders.levelEditor)
        builders.levelEditor = [](Engine& e) { editor::BuildEditorScene(e); };
    engine.RegisterScene(scenes::kBootstrap, WithSoundSwitch(std::move(builders.bootstrap)));
    engine.RegisterScene(scenes::kHome, WithSoundSwitch(std::move(builders.home)));
    // The dashboard is the one scene given no default above, so its builder may still be empty
    // here.
    engine.RegisterScene(scenes::kDashboard, WithSoundSwitch(std::move(builders.dashboard)));
    engine.RegisterScene(scenes::kLevelEditor, WithSoundSwitch(std::move(builders.levelEditor)));
}

}  // namespace zv
