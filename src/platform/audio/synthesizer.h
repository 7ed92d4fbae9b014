// The synthesizer the players drive: 16 MIDI channels rendered to stereo float. Backends
// implement the Do* calls; this class adds what every backend shares: per-channel forced
// presets, the global volume and the dispatch of timed player commands. Not thread-safe: while
// a mixer renders it, reach it only through the mixer (player ports, Send, SwapSynth).
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/midi/synth_sink.h"

namespace zv::audio {

class Synthesizer {
  public:
    static constexpr int kChannels = 16;
    // Backends render in blocks of this many frames; an event takes effect at a block start.
    static constexpr int kBlock = 64;

    virtual ~Synthesizer() = default;
    virtual int SampleRate() const = 0;
    virtual std::string Name() const = 0;

    void NoteOn(int channel, int key, int velocity);
    void NoteOff(int channel, int key);
    // A forced preset on the channel wins over `program`.
    void ProgramChange(int channel, int program);
    void ControlChange(int channel, int controller, int value);
    void PitchBend(int channel, int value);  // 0-16383, 8192 = centre
    void ChannelPressure(int channel, int value);
    void KeyPressure(int channel, int key, int value);
    // channel < 0: every channel.
    void AllNotesOff(int channel = -1);
    // 0-1, applied to everything rendered.
    void SetVolume(float volume);
    float Volume() const { return volume_; }

    // Selects `program` on the channel now and keeps it through later program changes.
    void ForcePreset(int channel, int program);
    // Lets program changes through again and restores the channel's last requested program.
    void ReleasePreset(int channel);
    int ForcedPreset(int channel) const;  // -1 when none
    // The program the channel sounds with (forced or requested), -1 before any.
    int Program(int channel) const;

    void Apply(const midi::SynthCommand& command);

    // Takes over `other`'s channels: programs, forced presets, controllers, pitch bends and the
    // volume, as a replacement synthesizer must. Allocates nothing (the audio thread calls it).
    void AdoptChannels(const Synthesizer& other);

    // Writes `frames` interleaved stereo frames (left, right) into `out`.
    virtual void Render(float* out, int frames) = 0;

  protected:
    virtual void DoNoteOn(int channel, int key, int velocity) = 0;
    virtual void DoNoteOff(int channel, int key) = 0;
    virtual void DoProgram(int channel, int program) = 0;
    virtual void DoControl(int channel, int controller, int value) = 0;
    virtual void DoPitchBend(int channel, int value) = 0;
    virtual void DoChannelPressure(int channel, int value) = 0;
    virtual void DoKeyPressure(int channel, int key, int value) = 0;
    virtual void DoAllNotesOff(int channel) = 0;
    virtual void DoVolume(float volume) = 0;

  private:
    static bool Valid(int channel) { return channel >= 0 && channel < kChannels; }
    std::array<int, kChannels> requested_ = MakeArray(-1);
    std::array<int, kChannels> forced_ = MakeArray(-1);
    std::array<int, kChannels> bends_ = MakeArray(-1);
    // The last value of each controller per channel, -1 for never sent.
    std::array<std::array<int8_t, 128>, kChannels> controls_ = [] {
        std::array<std::array<int8_t, 128>, kChannels> a;
        for (auto& c : a)
            c.fill(-1);
        return a;
    }();
    float volume_ = 1;
    static std::array<int, kChannels> MakeArray(int v) {
        std::array<int, kChannels> a;
        a.fill(v);
        return a;
    }
};

// Renders silence but keeps the channel state, for headless runs and tests.
class NullSynthesizer final : public Synthesizer {
  public:
    explicit NullSynthesizer(int sampleRate = 44100) : sampleRate_(sampleRate) {}
    int SampleRate() const override { return sampleRate_; }
    std::string Name() const override { return "null"; }
    void Render(float* out, int frames) override;

    int SoundingNotes() const { return sounding_; }
    // The program the backend last received on a channel.
    int BackendProgram(int channel) const { return programs_.at(size_t(channel)); }
    int64_t NoteOnCount() const { return noteOns_; }

  protected:
    void DoNoteOn(int, int, int) override;
    void DoNoteOff(int, int) override;
    void DoProgram(int channel, int program) override { programs_.at(size_t(channel)) = program; }
    void DoControl(int, int, int) override {}
    void DoPitchBend(int, int) override {}
    void DoChannelPressure(int, int) override {}
    void DoKeyPressure(int, int, int) override {}
    void DoAllNotesOff(int channel) override;
    void DoVolume(float) override {}

  private:
    int sampleRate_;
    int sounding_ = 0;
    int64_t noteOns_ = 0;
    std::array<std::array<uint8_t, 128>, kChannels> notes_{};
    std::array<int, kChannels> programs_{-1, -1, -1, -1, -1, -1, -1, -1,
                                         -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace zv::audio
