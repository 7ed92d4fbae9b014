// The desktop window: SDL2 with an OpenGL 3.3 core context (high-DPI, resizable, F11 for
// fullscreen, vsync and a frame cap), the scene and UI renderers drawing into an offscreen
// target that screenshots read, and desktop input fed into the engine's Input: the left
// mouse button and touchscreen as touches, keys, and a gamepad's stick as the steer axis.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/render/scene_renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/window.h"

namespace zv {

class Engine;
class Input;

struct WindowOptions {
    std::string title = "Zorvane";
    int width = 1280;  // window size in screen points
    int height = 720;
    bool resizable = true;
    bool highDpi = true;
    bool fullscreen = false;
    bool vsync = true;
    int frameCap = 0;
    // Never shown: tests and benchmarks draw offscreen all the same.
    bool hidden = false;
    int msaaSamples = 4;
    // A software rasteriser (Mesa's llvmpipe) spends more on 4x multisampling than on the
    // whole scene, so it draws without unless asked.
    bool msaaOnSoftware = false;
};

struct FrameStats {
    RenderStats scene;
    int uiDrawCalls = 0;
    int drawCalls() const { return scene.drawCalls + uiDrawCalls; }
};

class SdlWindow final : public Window {
  public:
    // Null, with the reason in `error`, when no window can be had (no display, no
    // OpenGL 3.3).
    static std::unique_ptr<SdlWindow> Open(const WindowOptions& options, std::string* error);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    int width() const override;
    int height() const override;
    bool fullscreen() const override;
    void SetFullscreen(bool on) override;
    void SetVsync(bool on) override;
    void SetFrameCap(int fps) override;
    bool focused() const override;
    bool minimized() const override;

    // Takes the window's pending events: notices go out, input goes to `input` for its next
    // frame. False once the window was asked to close.
    bool PumpEvents(Input& input);
    // Draws the engine's scene through its main camera and its canvases on top.
    void RenderFrame(Engine& engine);
    // Shows the drawn frame and waits out the frame cap.
    void Present();
    // Blocks until the GPU has finished everything asked so far (for timing).
    void Finish();

    // The last drawn frame, RGBA, top row first.
    bool ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) const;
    bool SaveScreenshot(const std::string& path) const;
    const FrameStats& stats() const { return stats_; }
    // Each text of the last frame drawn, as it came out.
    const std::vector<DrawnText>& drawnTexts() const;
    // The GL renderer's name, for logs ("llvmpipe ...").
    std::string rendererName() const;

  private:
    struct Impl;
    explicit SdlWindow(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
    FrameStats stats_;
};

}  // namespace zv
