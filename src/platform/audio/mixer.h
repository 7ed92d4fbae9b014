// Mixes everything that sounds: synthesizers fed by the MIDI players through timed ports, and
// plain sources such as the recorded-track player. It renders in synthesizer blocks and sends
// each player command before the block that holds its sample, so onsets land within one block
// of their exact time after one constant latency.
// Threads: Render() runs on the audio thread (or the offline renderer); everything else is
// called from one other thread, the main thread. The two meet only in lock-free queues drained
// at each block, so rendering never waits, locks or allocates.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/audio/spsc_queue.h"
#include "platform/audio/synthesizer.h"
#include "platform/midi/synth_sink.h"

namespace zv::audio {

// Anything that renders stereo frames at the mixer's rate.
class AudioSource {
  public:
    virtual ~AudioSource() = default;
    // Adds `frames` interleaved stereo frames into `out`.
    virtual void MixInto(float* out, int frames) = 0;
};

class Mixer {
  public:
    class Port;
    static constexpr int kMaxSynths = 8;
    static constexpr int kMaxSources = 32;

    // `latencyFrames`: the constant delay between a player's clock and what is heard.
    Mixer(int sampleRate, int latencyFrames);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // Main thread. A timed input to `synth` for one player; the mixer owns the port, the
    // caller the synth. At most kMaxSynths.
    midi::SynthSink& AddSynth(Synthesizer& synth);
    // Main thread. Mixed from the next block on.
    void AddSource(AudioSource& source);
    // Main thread. The source stays in use until CollectRetired() hands it back.
    void RemoveSource(AudioSource& source);
    // Main thread. From the next block `port` renders with `next`, which takes over the
    // channels of the synthesizer it replaces; that one is in use until CollectRetired() hands
    // it back. `next` is built and loaded by the caller, off the audio thread.
    void SwapSynth(midi::SynthSink& port, Synthesizer& next);
    // Main thread. Applies `command` to the port's synthesizer at the next block.
    void Send(midi::SynthSink& port, const midi::SynthCommand& command);

    // What the audio thread has let go of since the last call: the caller may free it now.
    struct Retired {
        std::vector<Synthesizer*> synths;
        std::vector<AudioSource*> sources;
    };
    Retired CollectRetired();  // main thread

    // Audio thread. Writes `frames` interleaved stereo frames.
    void Render(float* out, int frames);
    // Frames rendered so far (any thread).
    int64_t Position() const;
    int SampleRate() const { return sampleRate_; }
    int LatencyFrames() const { return latency_; }
    // Player commands and changes refused because a queue was full (main thread).
    int64_t DroppedCommands() const { return dropped_; }

  private:
    struct Control {
        enum class Op : uint8_t { AddSource, RemoveSource, Swap, Send };
        Op op = Op::Send;
        Port* port = nullptr;
        AudioSource* source = nullptr;
        Synthesizer* synth = nullptr;
        midi::SynthCommand command;
    };
    struct Released {
        Synthesizer* synth = nullptr;
        AudioSource* source = nullptr;
    };

    void PushControl(const Control& c);
    void ApplyControls();
    void RenderBlock();

    int sampleRate_;
    int latency_;
    std::array<std::unique_ptr<Port>, kMaxSynths> ports_;
    std::atomic<int> portCount_{0};
    std::array<AudioSource*, kMaxSources> sources_{};  // audio thread
    int sourceCount_ = 0;
    SpscQueue<Control, 256> controls_;   // main -> audio
    SpscQueue<Released, 256> released_;  // audio -> main
    std::vector<float> block_, scratch_;
    int blockUsed_ = Synthesizer::kBlock;        // frames of block_ already handed out
    std::atomic<int64_t> position_{0};           // frames handed out
    int64_t blockStart_ = -Synthesizer::kBlock;  // frame index of block_'s first frame
    int64_t dropped_ = 0;
};

}  // namespace zv::audio
