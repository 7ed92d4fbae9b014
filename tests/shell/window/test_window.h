// The window the window tests draw into: hidden, unscaled, fixed size, no vsync, on a
// private Xvfb display started by the caller.
#pragma once
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/engine/math.h"
#include "platform/render/sdl_window.h"

namespace zv::testing {

inline std::unique_ptr<SdlWindow> OpenTestWindow(int width, int height, std::string* why) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.vsync = false;
    o.highDpi = false;
    o.resizable = false;
    return SdlWindow::Open(o, why);
}

// A left-button press, release or motion with the button held at `p` (UI coordinates, y up)
// in a window `height` pixels tall, pushed as the desktop sends it.
inline void PushMouse(Uint32 type, Vec2 p, int height) {
    SDL_Event e{};
    e.type = type;
    const int x = int(p.x), y = height - 1 - int(p.y);
    if (type == SDL_MOUSEMOTION) {
        e.motion.state = SDL_BUTTON_LMASK;
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

// A left click at `p`: the press and the release each followed by one `frame()`.
template <class Frame>
void PushClick(Vec2 p, int height, Frame frame) {
    for (Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
        PushMouse(type, p, height);
        frame();
    }
}

// A drag with the left button from `a` to `b` in `steps` motions, one `frame()` after each
// event.
template <class Frame>
void PushDrag(Vec2 a, Vec2 b, int steps, int height, Frame frame) {
    PushMouse(SDL_MOUSEBUTTONDOWN, a, height);
    frame();
    for (int i = 1; i <= steps; ++i) {
        PushMouse(SDL_MOUSEMOTION, a + (b - a) * (float(i) / float(steps)), height);
        frame();
    }
    PushMouse(SDL_MOUSEBUTTONUP, b, height);
    frame();
}

// A key pressed and let go as the desktop sends it, each followed by one `frame()`.
template <class Frame>
void PushKey(SDL_Keycode key, SDL_Scancode code, Frame frame) {
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
        frame();
    }
}

template <class Frame>
void PushEscape(Frame frame) {
    PushKey(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE, frame);
}

// Runs `frame()` until `done()` holds, at most `maxFrames` times; whether it came to hold.
template <class Done, class Frame>
bool StepUntil(Done done, int maxFrames, Frame frame) {
    for (int i = 0; i < maxFrames; ++i) {
        if (done())
            return true;
        frame();
    }
    return done();
}

}  // namespace zv::testing
