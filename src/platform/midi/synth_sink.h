// What the players send to a synthesizer: channel messages and controls, each stamped with the
// output sample it is due at on the sending player's own clock (see SongPlayer::Advance).
#pragma once
#include <cstdint>

namespace zv::midi {

struct SynthCommand {
    enum class Kind : uint8_t {
        NoteOn,
        NoteOff,
        Program,
        Control,
        PitchBend,        // a = 14-bit value
        ChannelPressure,  // a = pressure
        KeyPressure,      // a = key, b = pressure
        AllNotesOff,      // channel < 0: every channel
        Volume,           // gain in `volume`
        ForcePreset,      // a = program; b = 0 releases the channel
    };
    Kind kind = Kind::NoteOn;
    int8_t channel = 0;  // 0-15
    int16_t a = 0;       // key, program, controller
    int16_t b = 0;       // velocity, controller value
    float volume = 1;
};

class SynthSink {
  public:
    virtual ~SynthSink() = default;
    virtual int SampleRate() const = 0;
    // The sender's clock at the start of a step; lets the sink tie that clock to its output.
    virtual void Clock(int64_t nowSample) = 0;
    // `sample` is on the sender's clock and never earlier than the last Clock() value.
    virtual void Schedule(int64_t sample, const SynthCommand& command) = 0;
};

}  // namespace zv::midi
