/*
 * Converts between world space, view space and pixels for one camera, and keeps the list from
 * which the main camera is chosen. Both screen-to-world paths map pixels to -1..1, scale by the
 * lens to get a camera-local point, then apply the transform's rotation and position; the
 * world-to-screen path runs the same steps backwards. Local space here has +z forward, and only
 * ViewMatrix() flips it. Enabling and disabling a camera maintains the shared registry that main()
 * searches.
 */
#include "platform/camera/camera.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"

namespace zv {
namespace {
// Keeps a point on the camera's own plane from dividing by zero.
constexpr float kMinDepth = 1e-6f;
}  // namespace

Mat4 Camera::ViewMatrix() const {
    const Transform& t = transform();
    Mat4 camToWorld = glm::translate(Mat4(1), t.position()) * glm::mat4_cast(t.rotation());
    // The flip is applied after the inverse, so a point 5 units ahead has local z 5 and view z -5.
    // Scale on the transform plays no part, as only position and rotation enter the matrix.
    return glm::scale(Mat4(1), Vec3(1, 1, -1)) * glm::inverse(camToWorld);
}

Mat4 Camera::ProjectionMatrix() const {
    float a = aspect();
    if (orthographic) {
        float h = orthographicSize, w = orthographicSize * a;
        return glm::ortho(-w, w, -h, h, nearClipPlane, farClipPlane);
    }
    return glm::perspective(glm::radians(fieldOfView), a, nearClipPlane, farClipPlane);
}

Ray Camera::ScreenPointToRay(Vec2 pixel) const {
    const Transform& t = transform();
    float w = float(pixelWidth()), h = float(pixelHeight());
    // On a 1920-pixel width, x 480 gives -0.5. A viewport without width falls back to the centre
    // instead of dividing by zero.
    float nx = w > 0 ? pixel.x / w * 2.f - 1.f : 0.f;
    float ny = h > 0 ? pixel.y / h * 2.f - 1.f : 0.f;
    Quat rot = t.rotation();
    Ray ray;
    if (orthographic) {
        Vec3 local(nx * orthographicSize * aspect(), ny * orthographicSize, nearClipPlane);
        ray.origin = t.position() + rot * local;
        // Orthographic rays are parallel: the pixel moves the origin and leaves the direction
        // alone.
        ray.direction = glm::normalize(rot * Vec3(0, 0, 1));
        return ray;
    }
    float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    Vec3 dir(nx * tanHalf * aspect(), ny * tanHalf, 1.f);
    // dir still has z 1 here, so scaling it by the near distance lands exactly on the near plane;
    // normalizing earlier would pull off-centre origins in front of it.
    ray.origin = t.position() + rot * (dir * nearClipPlane);
    ray.direction = glm::normalize(rot * dir);
    return ray;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    const Transform& t = transform();
    Vec3 local = glm::inverse(t.rotation()) * (world - t.position());
    if (orthographic)
        return {local.x / (orthographicSize * aspect()) * 0.5f + 0.5f,
                local.y / orthographicSize * 0.5f + 0.5f, local.z};
    float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
    // The sign is kept so a point just behind the camera stays on that side. Only the divisor is
    // clamped; the returned z is the real depth.
    float z = std::fabs(local.z) < kMinDepth ? (local.z < 0 ? -kMinDepth : kMinDepth) : local.z;
    return {local.x / (z * tanHalf * aspect()) * 0.5f + 0.5f, local.y / (z * tanHalf) * 0.5f + 0.5f,
            local.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const {
    Vec3 v = WorldToViewportPoint(world);
    return {v.x * float(pixelWidth()), v.y * float(pixelHeight()), v.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& screen) const {
    const Transform& t = transform();
    float w = float(pixelWidth()), h = float(pixelHeight());
    float nx = w > 0 ? screen.x / w * 2.f - 1.f : 0.f;
    float ny = h > 0 ? screen.y / h * 2.f - 1.f : 0.f;
    Vec3 local;
    if (orthographic) {
        local = {nx * orthographicSize * aspect(), ny * orthographicSize, screen.z};
    } else {
        float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
        // screen.z is measured along the forward axis and not along the ray, so the sideways
        // offsets grow with it. At depth 0 every pixel gives the camera's position.
        local = {nx * tanHalf * aspect() * screen.z, ny * tanHalf * screen.z, screen.z};
    }
    return t.position() + t.rotation() * local;
}

std::vector<Camera*>& Camera::registry() {
    static std::vector<Camera*> cameras;
    return cameras;
}

void Camera::OnEnable() {
    registry().push_back(this);
}

void Camera::OnDisable() {
    std::erase(registry(), this);
}

Camera::~Camera() {
    // Erasing an entry that OnDisable() already took out does nothing, so both may run.
    std::erase(registry(), this);
}

Camera* Camera::main() {
    Engine* e = Engine::Current();
    Camera* first = nullptr;
    for (Camera* c : registry()) {
        // The registry is shared by all engines, so cameras of other engines are passed over.
        if (&c->engine() != e || !c->isActiveAndEnabled())
            continue;
        if (c->gameObject().tag == "MainCamera")
            return c;
        if (!first)
            first = c;
    }
    return first;
}

}  // namespace zv
