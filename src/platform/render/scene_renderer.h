// Draws one engine's scene with OpenGL 3.3 core into the bound framebuffer: the sky
// gradient, the mesh renderers lit by the world's light with fog, transparent objects back
// to front, then the particles as camera-facing quads. Renderers that share a mesh and a
// shading state go out in one instanced call, whatever their colours.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/math.h"

namespace zv {

class Engine;
class Camera;
struct RenderSettings;

struct RenderStats {
    int drawCalls = 0;
    int instances = 0;  // mesh instances drawn
    int particles = 0;
    int64_t triangles = 0;
    void Reset() { *this = {}; }
};

// What the scene is seen through: from a Camera, or set by hand.
struct View {
    Mat4 view{1};
    Mat4 projection{1};
    Vec3 eye{0};
    int cullingMask = ~0;
    static View FromCamera(const Camera& camera, int pixelWidth, int pixelHeight);
};

class SceneRenderer {
  public:
    // Needs a current OpenGL 3.3 core context.
    SceneRenderer();
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    // Clears and draws into the bound framebuffer's `width` x `height` viewport. Without a
    // camera the view must be given.
    void Render(Engine& engine, const View& view, const RenderSettings& settings, int width,
                int height, bool drawSky, Vec4 clearColor);
    // Draws through the engine's main camera (its clear flags decide sky or colour); a
    // default view over the origin when there is none.
    void Render(Engine& engine, const RenderSettings& settings, int width, int height);

    const RenderStats& stats() const { return stats_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    RenderStats stats_;
};

}  // namespace zv
