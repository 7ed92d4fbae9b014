/*
 * Turns a preset into two motor strengths and a duration for the installed device, all through one
 * lazily created instance whose Reset also discards the device and both switches.
 */
#include "platform/os/haptics.h"

namespace zv::os {
namespace {

std::unique_ptr<Haptics>& installedHaptics() {
    static std::unique_ptr<Haptics> h;
    return h;
}

}  // namespace

Rumble RumbleOf(HapticPreset preset) {
    switch (preset) {
        case HapticPreset::LightImpact:
            return {0x2000, 0x4000, 40};
        case HapticPreset::SoftImpact:
            return {0x3000, 0x2000, 60};
        case HapticPreset::HeavyImpact:
            return {0xC000, 0x6000, 60};
        case HapticPreset::RigidImpact:
            return {0x4000, 0xC000, 30};
        case HapticPreset::Success:
            return {0x6000, 0x8000, 150};
        case HapticPreset::Failure:
            return {0xFFFF, 0x4000, 300};
    }
    // Reached only by a value outside the enum, which yields zero strength for zero time.
    return {};
}

Haptics::Haptics() = default;

Haptics& Haptics::Instance() {
    auto& h = installedHaptics();
    // The constructor is private, so std::make_unique could not call it.
    if (!h)
        h.reset(new Haptics());
    return *h;
}

void Haptics::Reset() {
    installedHaptics().reset();
}

bool Haptics::Play(HapticPreset preset) {
    if (!enabled_ || released_ || !device_)
        return false;
    return device_->Play(RumbleOf(preset));
}

}  // namespace zv::os
