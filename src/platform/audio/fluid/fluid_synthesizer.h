// The SoundFont synthesizer on FluidSynth: 16 channels, one SoundFont at a time.
#pragma once
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/synthesizer.h"

namespace zv::audio {

class FluidSynthesizer final : public Synthesizer {
  public:
    // Null when FluidSynth cannot start; `error` says why. `cpuCores` above 1 renders the
    // voices on that many threads (offline renders; the audio thread keeps one).
    static std::unique_ptr<FluidSynthesizer> Create(int sampleRate, std::string* error = nullptr,
                                                    float gain = 0.5f, int cpuCores = 1);
    ~FluidSynthesizer() override;

    // Replaces the SoundFont; the channels keep their programs and forced presets. Reads files:
    // never while a mixer renders this synthesizer (load a new one and Mixer::SwapSynth it).
    bool LoadSoundFont(const std::filesystem::path& path, std::string* error = nullptr);
    const std::filesystem::path& SoundFont() const { return soundFont_; }
    bool HasSoundFont() const { return fontId_ >= 0; }

    int SampleRate() const override { return sampleRate_; }
    std::string Name() const override { return "fluidsynth"; }
    void Render(float* out, int frames) override;

  protected:
    void DoNoteOn(int channel, int key, int velocity) override;
    void DoNoteOff(int channel, int key) override;
    void DoProgram(int channel, int program) override;
    void DoControl(int channel, int controller, int value) override;
    void DoPitchBend(int channel, int value) override;
    void DoChannelPressure(int channel, int value) override;
    void DoKeyPressure(int channel, int key, int value) override;
    void DoAllNotesOff(int channel) override;
    void DoVolume(float volume) override;

  private:
    struct Handles;
    FluidSynthesizer(std::unique_ptr<Handles> h, int sampleRate, float gain);

    std::unique_ptr<Handles> h_;
    int sampleRate_;
    float gain_;
    int fontId_ = -1;
    std::filesystem::path soundFont_;
};

}  // namespace zv::audio
