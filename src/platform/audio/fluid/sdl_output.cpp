/*
 * Connects the mixer to the default SDL audio device. Open starts the audio subsystem if needed,
 * then the device, whose callback asks the mixer for frames until Close, so the mixer must outlive
 * the open device.
 */
#include "platform/audio/fluid/sdl_output.h"

#include <SDL.h>

namespace zv::audio {

namespace {
void Callback(void* user, Uint8* stream, int len) {
    // SDL counts bytes and a stereo float frame takes 8, so a len of 4096 asks for 512 frames.
    static_cast<Mixer*>(user)->Render(reinterpret_cast<float*>(stream),
                                      len / int(2 * sizeof(float)));
}
}  // namespace

SdlAudioOutput::~SdlAudioOutput() {
    Close();
}

bool SdlAudioOutput::Open(std::string* error, int bufferFrames) {
    if (device_)
        return true;
    if (!SDL_WasInit(SDL_INIT_AUDIO)) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            if (error)
                *error = std::string("cannot start audio: ") + SDL_GetError();
            return false;
        }
        // Remembered so that Close shuts down only a subsystem started here.
        ownsSubsystem_ = true;
    }
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = mixer_.SampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = Uint16(bufferFrames);
    want.callback = Callback;
    want.userdata = &mixer_;
    // SDL converts whatever the device needs; the mixer always renders float stereo.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (!device_) {
        if (error)
            *error = std::string("cannot open the audio device: ") + SDL_GetError();
        if (ownsSubsystem_)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ownsSubsystem_ = false;
        return false;
    }
    // The device may pick another buffer size than the one asked for.
    bufferFrames_ = have.samples;
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void SdlAudioOutput::Close() {
    // The device closes first, which ends the callbacks. The fields are then reset, so a second
    // Close does nothing.
    if (device_)
        SDL_CloseAudioDevice(device_);
    device_ = 0;
    if (ownsSubsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    ownsSubsystem_ = false;
}

}  // namespace zv::audio
