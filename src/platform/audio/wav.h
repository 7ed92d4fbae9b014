// 16-bit PCM stereo WAV files: written incrementally by the offline renderer, read back by
// tests and benchmarks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace zv::audio {

class WavWriter {
  public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::filesystem::path& path, int sampleRate, std::string* error = nullptr);
    // Interleaved stereo floats, clipped to -1..1.
    bool Write(const float* frames, size_t count);
    // Fixes the header sizes; false when anything failed to write.
    bool Close(std::string* error = nullptr);
    int64_t FramesWritten() const { return frames_; }

  private:
    std::FILE* file_ = nullptr;
    int64_t frames_ = 0;
    bool failed_ = false;
    std::filesystem::path path_;
};

struct WavData {
    int sampleRate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
};

// Reads 16-bit PCM WAV; false with `error` on anything else.
bool ReadWav(const std::filesystem::path& path, WavData& out, std::string* error = nullptr);

}  // namespace zv::audio
