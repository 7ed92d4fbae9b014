// Draws the widget trees (canvases of images, texts and the controls built from them) with
// Dear ImGui's draw lists over the scene: rounded images with fills, rich text in DejaVu
// Sans with bold and colour runs, icons from Font Awesome, press feedback on buttons.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/camera/screen.h"

namespace zv {

class Engine;
class Text;

// How a text came out in the last frame drawn: at `scale` of its size (below 1 when it was
// shrunk to fit its box), shortened with an ellipsis, or still past its box and cut at the
// edge; `shown` is what was drawn, its lines joined by '\n'.
struct DrawnText {
    const Text* text = nullptr;
    float scale = 1;
    bool ellipsis = false;
    bool cut = false;
    std::string shown;
};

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
    const std::vector<DrawnText>& drawnTexts() const { return drawnTexts_; }
    bool fontsLoaded() const { return fontsLoaded_; }

    // The Font Awesome glyph for a sprite name ("play", "star", "icon:play"...), 0 when none.
    static unsigned IconGlyph(const std::string& sprite);
    // Where a font file lives under the system font folders; empty when missing.
    static std::string FindFont(const std::string& fileName);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int drawCalls_ = 0;
    std::vector<DrawnText> drawnTexts_;
    bool fontsLoaded_ = false;
};

}  // namespace zv
