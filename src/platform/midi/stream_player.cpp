/*
 * Turns single events into synthesizer commands stamped on a sample clock of its own. PlayEvent
 * does the translation and PlayNote feeds it; a note's end is scheduled together with its start,
 * so the player keeps no list of sounding notes. Advance moves the clock, and whatever is played
 * between two calls is stamped relative to where the last one left it.
 */
#include "platform/midi/stream_player.h"

#include <algorithm>
#include <cstdint>

namespace zv::midi {

StreamPlayer::StreamPlayer(SynthSink* sink, int sampleRate) : sampleRate_(sampleRate) {
    SetSink(sink);
}

void StreamPlayer::SetSink(SynthSink* sink) {
    const bool first = !sink_ && sink;
    sink_ = sink;
    if (sink_)
        sampleRate_ = sink_->SampleRate();
    // Raised after the sample rate is taken over, so a handler can play at once. Replacing one
    // sink with another raises nothing. A sink given to the constructor is attached before anyone
    // can subscribe, which is when IsReady helps.
    if (first)
        onReady.Invoke();
}

void StreamPlayer::Schedule(int64_t sample, const SynthCommand& c) {
    if (sink_)
        sink_->Schedule(sample, c);
}

void StreamPlayer::PlayEvent(const NoteEvent& e) {
    using K = SynthCommand::Kind;
    // A negative delay counts as none. At 44100 Hz, 10 ms adds 441 samples; the 64-bit maximum
    // keeps the product from overflowing int.
    const int64_t at = ClockSample() + std::max<int64_t>(0, e.Delay) * sampleRate_ / 1000;
    const int8_t ch = int8_t(std::clamp(e.Channel, 0, 15));
    const auto v = [](int x) { return int16_t(std::clamp(x, 0, 127)); };
    switch (e.Command) {
        case kNoteOn: {
            if (e.Velocity <= 0) {
                Schedule(at, {.kind = K::NoteOff, .channel = ch, .a = v(e.Value)});
                break;
            }
            Schedule(at, {.kind = K::NoteOn, .channel = ch, .a = v(e.Value), .b = v(e.Velocity)});
            double ms = double(e.Duration);
            // At tempo 500000 and 480 ticks per quarter, a Length of 240 gives 250 ms, which is
            // 11025 samples at 44100 Hz.
            if (ms <= 0 && e.Length > 0)
                ms = e.Length * (tempo_ / double(ticksPerQuarter)) / 1000.0;
            if (ms > 0) {
                Schedule(at + int64_t(ms * sampleRate_ / 1000.0 + 0.5),
                         {.kind = K::NoteOff, .channel = ch, .a = v(e.Value)});
            }
            break;
        }
        case kNoteOff:
            Schedule(at, {.kind = K::NoteOff, .channel = ch, .a = v(e.Value)});
            break;
        case kProgramChange:
            Schedule(at, {.kind = K::Program, .channel = ch, .a = v(e.Value)});
            break;
        case kControlChange:
            Schedule(at, {.kind = K::Control, .channel = ch, .a = v(e.Value), .b = v(e.Velocity)});
            break;
        case kPitchBend:
            Schedule(
                at,
                {.kind = K::PitchBend, .channel = ch, .a = int16_t(std::clamp(e.Value, 0, 16383))});
            break;
        case kMeta:
            // Takes effect at once, whatever the delay, and does not move note ends already
            // scheduled.
            if (e.Meta == kMetaTempo && honourTempo && e.Value > 0)
                tempo_ = uint32_t(e.Value);
            break;
        default:
            break;
    }
}

void StreamPlayer::PlayNote(int channel, int key, int velocity, int64_t durationMs,
                            int64_t delayMs) {
    NoteEvent e;
    e.Command = kNoteOn;
    e.Channel = channel;
    e.Value = key;
    e.Velocity = velocity;
    e.Duration = durationMs;
    // The field is narrower than the parameter, so huge delays are limited rather than wrapped.
    e.Delay = int32_t(std::clamp<int64_t>(delayMs, INT32_MIN, INT32_MAX));
    PlayEvent(e);
}

void StreamPlayer::ForcePreset(int channel, int program) {
    if (channel < 0 || channel > 15)
        return;
    Schedule(ClockSample(), {.kind = SynthCommand::Kind::ForcePreset,
                             .channel = int8_t(channel),
                             .a = int16_t(std::clamp(program, 0, 127)),
                             .b = 1});
}

void StreamPlayer::ReleasePreset(int channel) {
    if (channel < 0 || channel > 15)
        return;
    Schedule(ClockSample(),
             {.kind = SynthCommand::Kind::ForcePreset, .channel = int8_t(channel), .b = 0});
}

void StreamPlayer::AllNotesOff() {
    Schedule(ClockSample(), {.kind = SynthCommand::Kind::AllNotesOff, .channel = -1});
}

void StreamPlayer::SetVolume(float volume) {
    Schedule(ClockSample(),
             {.kind = SynthCommand::Kind::Volume, .volume = std::clamp(volume, 0.f, 1.f)});
}

void StreamPlayer::Advance(double realSeconds) {
    // The sink gets the clock before it moves. After Advance(0.01) from 0 at 44100 Hz, new notes
    // are stamped 441, the value the next call reports.
    if (sink_)
        sink_->Clock(ClockSample());
    if (realSeconds > 0)
        clock_ += realSeconds * sampleRate_;
}

}  // namespace zv::midi
