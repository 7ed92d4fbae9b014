/*
 * Implements rumble and the clipboard with SDL, coping with parts of SDL that are not running yet.
 * GamepadRumble starts the controller subsystem and looks for a pad when Play needs one, then
 * keeps that pad until it is unplugged. SdlClipboard asks on each call whether video is up and
 * otherwise uses its own memory clipboard.
 */
#include "platform/os/sdl/sdl_services.h"

#include <SDL.h>

#include <string>

namespace zv::os {
namespace {

class GamepadRumble final : public RumbleDevice {
  public:
    ~GamepadRumble() override {
        // The pad must be closed while its subsystem still runs.
        if (pad_)
            SDL_GameControllerClose(pad_);
        if (inited_)
            SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    bool Play(const Rumble& r) override {
        if (!Attach())
            return false;
        return SDL_GameControllerRumble(pad_, r.low, r.high, r.milliseconds) == 0;
    }

  private:
    bool Attach() {
        if (!inited_) {
            if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
                return false;
            inited_ = true;
        }
        if (pad_ && SDL_GameControllerGetAttached(pad_))
            return true;
        // An unplugged pad leaves a stale handle, released before the search for another.
        if (pad_) {
            SDL_GameControllerClose(pad_);
            pad_ = nullptr;
        }
        // Lets SDL notice pads plugged in since its last update, before they are counted.
        SDL_GameControllerUpdate();
        for (int i = 0; i < SDL_NumJoysticks() && !pad_; ++i)
            if (SDL_IsGameController(i))
                pad_ = SDL_GameControllerOpen(i);
        return pad_ != nullptr;
    }
    bool inited_ = false;
    SDL_GameController* pad_ = nullptr;
};

class SdlClipboard final : public Clipboard {
  public:
    bool SetText(const std::string& text) override {
        // Text kept in the fallback is not carried over once video starts.
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return fallback_.SetText(text);
        return SDL_SetClipboardText(text.c_str()) == 0;
    }
    std::string GetText() override {
        if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
            return fallback_.GetText();
        char* t = SDL_GetClipboardText();
        std::string s = t ? t : "";
        // SDL allocated the text, so SDL must free it, after the copy into s.
        SDL_free(t);
        return s;
    }

  private:
    MemoryClipboard fallback_;
};

}  // namespace

std::unique_ptr<RumbleDevice> MakeGamepadRumble() {
    return std::make_unique<GamepadRumble>();
}
std::unique_ptr<Clipboard> MakeSdlClipboard() {
    return std::make_unique<SdlClipboard>();
}

}  // namespace zv::os
