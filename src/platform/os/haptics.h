// Haptic presets felt as rumble on a connected gamepad. Nothing happens while disabled,
// while released (during an ad), or when no pad is present. Headless runs have no
// device; the windowed game sets the gamepad one (os/sdl/sdl_services.h) at start-up.
#pragma once
#include <cstdint>
#include <memory>

namespace zv::os {

enum class HapticPreset { LightImpact, SoftImpact, HeavyImpact, RigidImpact, Success, Failure };

struct Rumble {
    uint16_t low = 0;   // the heavy motor, 0..65535
    uint16_t high = 0;  // the light motor
    uint32_t milliseconds = 0;
};

// The rumble of each preset.
Rumble RumbleOf(HapticPreset preset);

class RumbleDevice {
  public:
    virtual ~RumbleDevice() = default;
    // False when no pad took it (none attached, or it cannot rumble).
    virtual bool Play(const Rumble& rumble) = 0;
};

class Haptics {
  public:
    static Haptics& Instance();
    static void Reset();

    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool enabled() const { return enabled_; }
    // Stops all feedback until Init (an ad is on screen).
    void Release() { released_ = true; }
    void Init() { released_ = false; }
    bool released() const { return released_; }

    // True when a pad rumbled.
    bool Play(HapticPreset preset);
    // The rumble device; null (the default) means no pad.
    void SetDevice(std::unique_ptr<RumbleDevice> device) { device_ = std::move(device); }

  private:
    Haptics();
    std::unique_ptr<RumbleDevice> device_;
    bool enabled_ = true;
    bool released_ = false;
};

}  // namespace zv::os
