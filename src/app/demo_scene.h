// A small scene that shows the game's look until the real scenes exist: a runner on a
// track of coloured rounded tiles under a sky gradient with fog, sparkles, a title and a
// play button.
#pragma once

namespace zv {
class Engine;
}

namespace zv::app {

inline constexpr const char* kDemoScene = "Demo";

// Registers the scene under kDemoScene; LoadScene(kDemoScene) builds it.
void RegisterDemoScene(Engine& engine);

}  // namespace zv::app
