// Sounds single events on demand (a missed note, a preview, the final stage's tiles): a note
// with a duration, a program change, a controller, a tempo change. Its clock moves with the
// frame loop like the song player's, so a note's end is placed at its exact sample.
#pragma once
#include <cstdint>

#include "platform/engine/event.h"
#include "platform/midi/event.h"
#include "platform/midi/synth_sink.h"

namespace zv::midi {

class StreamPlayer {
  public:
    explicit StreamPlayer(SynthSink* sink = nullptr, int sampleRate = 44100);

    // Raises onReady the first time a sink is attached.
    void SetSink(SynthSink* sink);
    bool IsReady() const { return sink_ != nullptr; }

    // Sounds `e` `Delay` ms from now. A note-on ends after `Duration` ms, or after `Length`
    // ticks at the current tempo when Duration is not positive (with neither, it holds until a
    // note-off). A set-tempo meta event (Value = microseconds per quarter) changes that tempo
    // when tempo changes are honoured.
    void PlayEvent(const NoteEvent& e);
    void PlayNote(int channel, int key, int velocity, int64_t durationMs, int64_t delayMs = 0);
    void ForcePreset(int channel, int program);
    void ReleasePreset(int channel);
    void AllNotesOff();
    void SetVolume(float volume);

    void Advance(double realSeconds);
    int64_t ClockSample() const { return int64_t(clock_ + 0.5); }

    bool honourTempo = true;
    int ticksPerQuarter = 480;
    uint32_t Tempo() const { return tempo_; }

    Event<> onReady;

  private:
    void Schedule(int64_t sample, const SynthCommand& c);

    SynthSink* sink_ = nullptr;
    int sampleRate_;
    double clock_ = 0;
    uint32_t tempo_ = 500000;
};

}  // namespace zv::midi
