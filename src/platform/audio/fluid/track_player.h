// Plays a recorded music track (MP3, OGG, WAV, FLAC: whatever libsndfile decodes) through
// the mixer, with seeking and a playback rate that the game keeps in step with the song.
#pragma once
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/mixer.h"
#include "platform/audio/recorded_track.h"

namespace zv::audio {

class TrackPlayer final : public AudioSource, public TrackPlayback {
  public:
    explicit TrackPlayer(int outputRate) : outputRate_(outputRate) {}

    // Decodes the whole track; false with `error` when it cannot.
    bool Load(const std::filesystem::path& path, std::string* error = nullptr) override;
    bool LoadMemory(std::span<const uint8_t> bytes, std::string* error = nullptr) override;
    void Unload();
    bool IsLoaded() const override;

    void Play() override;
    void Pause() override;
    void Stop();  // pauses and rewinds
    bool IsPlaying() const override;

    double Time() const override;  // seconds into the track
    void SetTime(double seconds) override;
    double Length() const;  // seconds
    // Playback rate: 1 plays at the recorded speed (and pitch).
    void SetPitch(double rate) override;
    double Pitch() const override;
    void SetVolume(float volume) override;

    void MixInto(float* out, int frames) override;

  private:
    bool Take(std::vector<float> pcm, int rate);

    mutable std::mutex mutex_;
    int outputRate_;
    int rate_ = 0;
    std::vector<float> pcm_;  // stereo at rate_
    double position_ = 0;     // frames at rate_
    double pitch_ = 1;
    float volume_ = 1;
    bool playing_ = false;
};

}  // namespace zv::audio
