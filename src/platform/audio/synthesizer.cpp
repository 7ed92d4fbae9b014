/*
 * Checks and remembers what players send before passing it to a backend's Do* calls. Channels
 * outside 0-15 are ignored, except that a negative one means all of them for AllNotesOff, and
 * other values are clamped, so backends can index arrays with them. Programs, controllers and
 * bends are stored per channel, which lets a replacement synthesizer have them replayed into it.
 * The null backend counts held notes instead of sounding them.
 */
#include "platform/audio/synthesizer.h"

#include <algorithm>
#include <cstring>

namespace zv::audio {

namespace {
int Clamp7(int v) {
    return std::clamp(v, 0, 127);
}
}  // namespace

void Synthesizer::NoteOn(int channel, int key, int velocity) {
    if (!Valid(channel))
        return;
    // In MIDI a note-on with velocity 0 is a note-off, so this is tested before the clamp.
    if (velocity <= 0)
        return DoNoteOff(channel, Clamp7(key));
    DoNoteOn(channel, Clamp7(key), Clamp7(velocity));
}

void Synthesizer::NoteOff(int channel, int key) {
    if (Valid(channel))
        DoNoteOff(channel, Clamp7(key));
}

void Synthesizer::ProgramChange(int channel, int program) {
    if (!Valid(channel))
        return;
    // Stored even while a preset is forced, so that ReleasePreset() can return to it.
    requested_[size_t(channel)] = Clamp7(program);
    if (forced_[size_t(channel)] < 0)
        DoProgram(channel, Clamp7(program));
}

void Synthesizer::ControlChange(int channel, int controller, int value) {
    if (!Valid(channel))
        return;
    controls_[size_t(channel)][size_t(Clamp7(controller))] = int8_t(Clamp7(value));
    DoControl(channel, Clamp7(controller), Clamp7(value));
}

void Synthesizer::PitchBend(int channel, int value) {
    if (!Valid(channel))
        return;
    bends_[size_t(channel)] = std::clamp(value, 0, 16383);
    DoPitchBend(channel, bends_[size_t(channel)]);
}

// Copies the stored state, then replays it into this backend, leaving out values still at -1 so
// that its own defaults stand. Controllers go before the program because a MIDI bank select takes
// effect at the program change after it. Held notes are not carried over.
void Synthesizer::AdoptChannels(const Synthesizer& other) {
    requested_ = other.requested_;
    forced_ = other.forced_;
    controls_ = other.controls_;
    bends_ = other.bends_;
    for (int ch = 0; ch < kChannels; ++ch) {
        const size_t c = size_t(ch);
        for (int cc = 0; cc < 128; ++cc)
            if (controls_[c][size_t(cc)] >= 0)
                DoControl(ch, cc, controls_[c][size_t(cc)]);
        if (bends_[c] >= 0)
            DoPitchBend(ch, bends_[c]);
        if (Program(ch) >= 0)
            DoProgram(ch, Program(ch));
    }
    SetVolume(other.volume_);
}

void Synthesizer::ChannelPressure(int channel, int value) {
    if (Valid(channel))
        DoChannelPressure(channel, Clamp7(value));
}

void Synthesizer::KeyPressure(int channel, int key, int value) {
    if (Valid(channel))
        DoKeyPressure(channel, Clamp7(key), Clamp7(value));
}

void Synthesizer::AllNotesOff(int channel) {
    if (channel < 0) {
        for (int c = 0; c < kChannels; ++c)
            DoAllNotesOff(c);
    } else if (Valid(channel)) {
        DoAllNotesOff(channel);
    }
}

void Synthesizer::SetVolume(float volume) {
    volume_ = std::clamp(volume, 0.f, 1.f);
    DoVolume(volume_);
}

void Synthesizer::ForcePreset(int channel, int program) {
    if (!Valid(channel))
        return;
    // The requested program stays untouched: with 40 requested and 10 forced, releasing goes back
    // to 40.
    forced_[size_t(channel)] = Clamp7(program);
    DoProgram(channel, Clamp7(program));
}

void Synthesizer::ReleasePreset(int channel) {
    if (!Valid(channel) || forced_[size_t(channel)] < 0)
        return;
    forced_[size_t(channel)] = -1;
    // A channel that never had a program requested holds -1 here and falls back to program 0.
    DoProgram(channel, std::max(0, requested_[size_t(channel)]));
}

int Synthesizer::ForcedPreset(int channel) const {
    return Valid(channel) ? forced_[size_t(channel)] : -1;
}

int Synthesizer::Program(int channel) const {
    if (!Valid(channel))
        return -1;
    return forced_[size_t(channel)] >= 0 ? forced_[size_t(channel)] : requested_[size_t(channel)];
}

void Synthesizer::Apply(const midi::SynthCommand& c) {
    using K = midi::SynthCommand::Kind;
    switch (c.kind) {
        case K::NoteOn:
            return NoteOn(c.channel, c.a, c.b);
        case K::NoteOff:
            return NoteOff(c.channel, c.a);
        case K::Program:
            return ProgramChange(c.channel, c.a);
        case K::Control:
            return ControlChange(c.channel, c.a, c.b);
        case K::PitchBend:
            return PitchBend(c.channel, c.a);
        case K::ChannelPressure:
            return ChannelPressure(c.channel, c.a);
        case K::KeyPressure:
            return KeyPressure(c.channel, c.a, c.b);
        case K::AllNotesOff:
            return AllNotesOff(c.channel);
        case K::Volume:
            return SetVolume(c.volume);
        case K::ForcePreset:
            // A nonzero `b` forces program `a`; zero releases the channel and `a` is not used.
            return c.b ? ForcePreset(c.channel, c.a) : ReleasePreset(c.channel);
    }
}

void NullSynthesizer::Render(float* out, int frames) {
    // A negative count would turn into a huge size_t, so it is raised to 0 first.
    std::memset(out, 0, sizeof(float) * 2 * size_t(std::max(0, frames)));
}

void NullSynthesizer::DoNoteOn(int channel, int key, int) {
    ++noteOns_;
    uint8_t& n = notes_[size_t(channel)][size_t(key)];
    // The count for a key stops at 255, and the total grows only along with it, so `sounding_`
    // stays the sum of all counts. A key struck twice needs two note-offs.
    if (n < 255) {
        ++n;
        ++sounding_;
    }
}

void NullSynthesizer::DoNoteOff(int channel, int key) {
    uint8_t& n = notes_[size_t(channel)][size_t(key)];
    // A note-off for a key that is not held is ignored; otherwise the unsigned count would wrap to
    // 255.
    if (n) {
        --n;
        --sounding_;
    }
}

void NullSynthesizer::DoAllNotesOff(int channel) {
    for (uint8_t& n : notes_[size_t(channel)]) {
        // Subtracted before the count is cleared, to keep the total in step.
        sounding_ -= n;
        n = 0;
    }
}

}  // namespace zv::audio
