// Puts the services in place: the analytics funnel behind the shell's reports with the
// data-sharing switch behind the onboarding and the settings screen, and, for the game, the
// ad controllers and the push component on a kept object, the impression forwarder, the
// platform services' start-up and the house ads' promotions.
#pragma once

namespace zv {

class Engine;

// The funnel and the data-sharing switch alone: what a headless run reports through.
void InstallAnalytics();

// Everything, once per engine, before the "Bootstrap" scene starts; a second call changes
// nothing.
void InstallServices(Engine& engine);

}  // namespace zv
