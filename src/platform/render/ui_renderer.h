// Draws the widget trees (canvases of images, texts and the controls built from them) with
// Dear ImGui's draw lists over the scene: rounded images with fills, rich text in DejaVu
// Sans with bold and colour runs, icons from Font Awesome, press feedback on buttons.
#pragma once
#include <memory>
#include <string>

#include "platform/camera/screen.h"

namespace zv {

class Engine;

class UiRenderer {
  public:
    // Needs a current OpenGL 3.3 context; `sdlWindow` (an SDL_Window*) lets Dear ImGui's
    // platform backend reach the clipboard, and may be null.
    explicit UiRenderer(void* sdlWindow);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Draws every root canvas of the engine into the bound framebuffer (pixels, origin
    // bottom-left as the widgets use).
    void Render(Engine& engine, int width, int height, double deltaTime);

    int drawCalls() const { return drawCalls_; }
    bool fontsLoaded() const { return fontsLoaded_; }

    // The Font Awesome glyph for a sprite name ("play", "star", "icon:play"...), 0 when none.
    static unsigned IconGlyph(const std::string& sprite);
    // Where a font file lives under the system font folders; empty when missing.
    static std::string FindFont(const std::string& fileName);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int drawCalls_ = 0;
    bool fontsLoaded_ = false;
};

}  // namespace zv
