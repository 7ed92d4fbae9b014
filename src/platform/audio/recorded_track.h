// A recorded music track as the game sees it: load from a file or from bytes, play, pause,
// seek and a playback rate. The sound system hands one out; the silent system's track keeps
// the time the real one would, so headless runs follow the same course.
#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zv::audio {

class TrackPlayback {
  public:
    virtual ~TrackPlayback() = default;

    // False with `error` when the track cannot be read (or, where it sounds, decoded).
    virtual bool Load(const std::filesystem::path& path, std::string* error = nullptr) = 0;
    virtual bool LoadMemory(std::span<const uint8_t> bytes, std::string* error = nullptr) = 0;
    virtual bool IsLoaded() const = 0;

    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual bool IsPlaying() const = 0;

    virtual double Time() const = 0;  // seconds into the track
    virtual void SetTime(double seconds) = 0;
    // 1 plays at the recorded speed.
    virtual void SetPitch(double rate) = 0;
    virtual double Pitch() const = 0;
    virtual void SetVolume(float volume) = 0;

    // Real seconds passed on the main thread; a track that sounds moves with the audio
    // device instead and ignores this.
    virtual void Advance(double /*realSeconds*/) {}
};

// The track of a system that does not sound: it accepts any readable, non-empty file or
// buffer and moves its time by the real seconds it is given, times its rate.
class SilentTrack final : public TrackPlayback {
  public:
    bool Load(const std::filesystem::path& path, std::string* error = nullptr) override;
    bool LoadMemory(std::span<const uint8_t> bytes, std::string* error = nullptr) override;
    bool IsLoaded() const override { return loaded_; }
    void Play() override { playing_ = loaded_; }
    void Pause() override { playing_ = false; }
    bool IsPlaying() const override { return playing_; }
    double Time() const override { return time_; }
    void SetTime(double seconds) override { time_ = seconds < 0 ? 0 : seconds; }
    void SetPitch(double rate) override { pitch_ = rate; }
    double Pitch() const override { return pitch_; }
    void SetVolume(float) override {}
    void Advance(double realSeconds) override;

  private:
    bool loaded_ = false, playing_ = false;
    double time_ = 0, pitch_ = 1;
};

}  // namespace zv::audio
