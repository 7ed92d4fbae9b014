// Puts the services in place: the analytics funnel behind the shell's reports, the ad
// controllers on a kept object, the impression forwarder, the platform services' start-up
// and the data-sharing switch behind the onboarding and the settings screen.
#pragma once

namespace zv {

class Engine;

// Once per engine, before the "Bootstrap" scene starts; a second call changes nothing.
void InstallServices(Engine& engine);

}  // namespace zv
