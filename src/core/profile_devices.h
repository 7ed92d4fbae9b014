// What the player profile drives on the device: the haptics switch and the synthesizer's
// SoundFonts (0 the normal set, 1 the cat-mode set). The app installs the real backends;
// the headless version keeps the same state in memory, for tests and headless runs.
#pragma once
#include <algorithm>

namespace zv {

class ProfileDevices {
  public:
    virtual ~ProfileDevices() = default;
    virtual bool HapticsEnabled() const = 0;
    virtual void SetHapticsEnabled(bool on) = 0;
    // Makes the installed SoundFonts known; called once per profile load.
    virtual void InitSoundBanks() = 0;
    virtual int SoundFontCount() const = 0;
    virtual int SelectedSoundFont() const = 0;
    // Selects the SoundFont at `index` of the bank list and makes it the active one.
    virtual void SelectSoundFont(int index) = 0;
    // Persists the current choice for the next start.
    virtual void SaveSoundBankChoice() = 0;
};

class HeadlessProfileDevices final : public ProfileDevices {
  public:
    explicit HeadlessProfileDevices(int soundFonts = 1) : soundFonts(soundFonts) {}

    bool HapticsEnabled() const override { return haptics; }
    void SetHapticsEnabled(bool on) override {
        haptics = on;
        ++hapticsChanges;
    }
    void InitSoundBanks() override { ++bankInits; }
    int SoundFontCount() const override { return soundFonts; }
    int SelectedSoundFont() const override { return selected; }
    void SelectSoundFont(int index) override { selected = std::clamp(index, 0, soundFonts - 1); }
    void SaveSoundBankChoice() override { savedChoice = selected, ++choiceSaves; }

    bool haptics = true;
    int soundFonts;
    int selected = 0;
    int savedChoice = 0;
    int hapticsChanges = 0;
    int bankInits = 0;
    int choiceSaves = 0;
};

}  // namespace zv
