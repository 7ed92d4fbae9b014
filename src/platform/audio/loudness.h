// How loud a rendered song is: the gated mean power of 400 ms windows (the integrated-loudness
// gating, without the ear's weighting filter) and the highest sample, both in dB of full
// scale. The catalogue's per-song gains are measured with it so every song plays as loud.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/synthesizer.h"
#include "platform/midi/song.h"

namespace zv::audio {

class LoudnessMeter {
  public:
    explicit LoudnessMeter(int sampleRate);
    // Interleaved stereo frames, each multiplied by `gain` first.
    void Add(const float* frames, size_t count, float gain = 1);
    // -inf for silence.
    double LoudnessDb() const;
    double PeakDb() const;

  private:
    size_t blockFrames_;
    std::vector<double> blocks_;  // mean power of each 100 ms block
    double sum_ = 0;
    size_t filled_ = 0;
    float peak_ = 0;
};

struct SongLoudness {
    double loudnessDb = 0;
    double peakDb = 0;
    std::string error;  // empty on success
};

// Renders `song` offline on `synth` at `gain` and measures it.
SongLoudness MeasureSong(std::shared_ptr<midi::Song> song, Synthesizer& synth, float gain = 1);

}  // namespace zv::audio
