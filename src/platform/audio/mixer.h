// Mixes everything that sounds: synthesizers fed by the MIDI players through timed ports, and
// plain sources such as the recorded-track player. It renders in synthesizer blocks and sends
// each player command before the block that holds its sample, so onsets land within one block
// of their exact time after one constant latency. Render() runs on the audio thread (or the
// offline renderer); ports are fed from the main thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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

    // `latencyFrames`: the constant delay between a player's clock and what is heard.
    Mixer(int sampleRate, int latencyFrames);
    ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // A timed input to `synth` for one player; the mixer owns the port, the caller the synth.
    midi::SynthSink& AddSynth(Synthesizer& synth);
    void AddSource(AudioSource& source);
    void RemoveSource(AudioSource& source);

    // Writes `frames` interleaved stereo frames.
    void Render(float* out, int frames);
    // Frames rendered so far.
    int64_t Position() const;
    int SampleRate() const { return sampleRate_; }
    int LatencyFrames() const { return latency_; }
    // Held while rendering; take it to change a synthesizer's SoundFont safely.
    std::mutex& RenderLock() { return renderLock_; }

  private:
    void RenderBlock();

    int sampleRate_;
    int latency_;
    std::mutex renderLock_;
    std::vector<std::unique_ptr<Port>> ports_;
    std::vector<AudioSource*> sources_;
    std::vector<float> block_, scratch_;
    int blockUsed_ = Synthesizer::kBlock;        // frames of block_ already handed out
    std::atomic<int64_t> position_{0};           // frames handed out
    int64_t blockStart_ = -Synthesizer::kBlock;  // frame index of block_'s first frame
};

}  // namespace zv::audio
