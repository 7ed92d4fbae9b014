// The camera the scene is drawn through: lens (perspective or orthographic), clip
// planes, clear colour and the pixel viewport, with the projection math that ray casts,
// touch picking and the renderer share. The camera looks along its transform's +z with
// +y up; the view matrix flips that to the usual -z view space, so the matrices feed
// OpenGL as they are (depth -1..1).
#pragma once
#include <vector>

#include "platform/camera/screen.h"
#include "platform/engine/color.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

struct Ray {
    Vec3 origin{0};
    Vec3 direction{0, 0, 1};  // unit length
    Vec3 GetPoint(float distance) const { return origin + direction * distance; }
};

class Camera : public Component {
  public:
    enum class ClearFlags { SolidColor, Skybox, DepthOnly, Nothing };

    float fieldOfView = 60.f;  // vertical, degrees
    bool orthographic = false;
    float orthographicSize = 5.f;  // half the view's height in world units
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000.f;
    Color backgroundColor{0.19f, 0.3f, 0.47f, 1.f};
    ClearFlags clearFlags = ClearFlags::SolidColor;
    int cullingMask = ~0;  // bit per layer
    float depth = 0;       // cameras draw in increasing depth

    // The viewport in pixels; follows the Screen unless set.
    int pixelWidth() const { return pixelWidth_ > 0 ? pixelWidth_ : Screen::width(); }
    int pixelHeight() const { return pixelHeight_ > 0 ? pixelHeight_ : Screen::height(); }
    void SetPixelSize(int width, int height) {
        pixelWidth_ = width;
        pixelHeight_ = height;
    }
    float aspect() const {
        return pixelHeight() > 0 ? float(pixelWidth()) / float(pixelHeight()) : 1.f;
    }

    // World to view space (right-handed, looking down -z).
    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;
    Mat4 ViewProjectionMatrix() const { return ProjectionMatrix() * ViewMatrix(); }

    // From a pixel (origin bottom-left) into the scene, starting on the near plane.
    Ray ScreenPointToRay(Vec2 pixel) const;
    // x, y in pixels; z is the distance in front of the camera along its forward axis
    // (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // The inverse: z is the distance in front of the camera.
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;
    Vec3 WorldToViewportPoint(const Vec3& world) const;  // x, y in 0..1

    // The camera tagged "MainCamera", else the first active camera; null when none.
    static Camera* main();

    ~Camera() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    static std::vector<Camera*>& registry();
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
};

}  // namespace zv
