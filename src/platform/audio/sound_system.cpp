/*
 * Holds the current sound system as an unowned pointer; while that is null, a silent instance
 * built on first use answers.
 */
#include "platform/audio/sound_system.h"

namespace zv::audio {
namespace {
SoundSystem& Silent() {
    static SoundSystem silent;
    return silent;
}
SoundSystem* g_current = nullptr;
}  // namespace

SoundSystem& SoundSystem::Current() {
    return g_current ? *g_current : Silent();
}

void SoundSystem::Install(SoundSystem* system) {
    g_current = system;
}

}  // namespace zv::audio
