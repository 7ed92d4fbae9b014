// The desktop sound system: three FluidSynth synthesizers (song, single notes, interface
// sounds) through one mixer to the sound card, with the profile's devices on top of it.
#pragma once
#include <memory>
#include <vector>

#include "core/profile_devices.h"
#include "platform/audio/sound_system.h"
#include "platform/audio/soundfonts.h"

namespace zv::app {

// The SoundFonts to offer, the one to play first: the file the "sound.soundFont" setting names
// (when it is one), else the system's General MIDI set, then the others installed.
std::vector<audio::SoundFontInfo> GameSoundFonts();

// Null, with the reason logged, when no SoundFont or no sound card can be had; the game then
// runs silent.
std::unique_ptr<audio::SoundSystem> OpenDesktopSound();

// The profile's haptics switch and SoundFont choice, on the platform's haptics and `sound`.
std::shared_ptr<ProfileDevices> MakeDesktopDevices(audio::SoundSystem& sound);

}  // namespace zv::app
