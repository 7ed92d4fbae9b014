// The game window as the game sees it: size, fullscreen, frame pacing, and the application
// notices (focus gained or lost, minimised or restored). No SDL or OpenGL types here, so
// game code may hold one and subscribe.
#pragma once
#include "platform/engine/event.h"

namespace zv {

class Window {
  public:
    virtual ~Window();

    // The open window; null in a headless run.
    static Window* Current();

    // Drawable size in pixels (larger than the window's size on high-DPI screens).
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual bool fullscreen() const = 0;
    virtual void SetFullscreen(bool on) = 0;
    virtual void SetVsync(bool on) = 0;
    // Frames per second at most; 0 leaves pacing to vsync alone.
    virtual void SetFrameCap(int fps) = 0;
    virtual bool focused() const = 0;
    virtual bool minimized() const = 0;

    // true: the application has focus again; false: it lost it.
    Event<bool> onApplicationFocus;
    // true: minimised (the game should pause); false: restored.
    Event<bool> onApplicationPause;
    Event<int, int> onResize;  // new drawable size
    Event<> onCloseRequested;

  protected:
    Window();
};

}  // namespace zv
