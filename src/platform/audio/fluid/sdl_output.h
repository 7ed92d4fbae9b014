// The sound card: an SDL2 audio device whose callback pulls stereo frames from the mixer.
#pragma once
#include <cstdint>
#include <string>

#include "platform/audio/mixer.h"

namespace zv::audio {

class SdlAudioOutput {
  public:
    explicit SdlAudioOutput(Mixer& mixer) : mixer_(mixer) {}
    ~SdlAudioOutput();
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // Opens the default device at the mixer's rate and starts it.
    bool Open(std::string* error = nullptr, int bufferFrames = 512);
    void Close();
    bool IsOpen() const { return device_ != 0; }
    // Frames per callback the device settled on.
    int BufferFrames() const { return bufferFrames_; }

  private:
    Mixer& mixer_;
    uint32_t device_ = 0;
    int bufferFrames_ = 0;
    bool ownsSubsystem_ = false;
};

}  // namespace zv::audio
