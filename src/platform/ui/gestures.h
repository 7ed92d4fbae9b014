// Touch gestures on the 3D scene: objects selected by touch, objects dragged along a
// surface plane with a snap step on x, and pan and pinch zoom of a camera. Touches that
// start over a blocking widget are left to the UI. One gesture system per engine routes
// the touches, so the order of the parts within a frame is fixed: selection, drags, then
// the camera.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/camera/camera.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

// Selected by a touch that hits it; by default it stays selected while that finger is
// down and is deselected when the finger lifts.
class TouchSelectable : public Component {
  public:
    // Hit shape: a box in local space. Replace with hitTest for other shapes.
    Vec3 boxCenter{0};
    Vec3 boxSize{1};
    // Distance along the ray to the hit, or false.
    std::function<bool(const Ray&, float& distance)> hitTest;
    bool deselectOnUp = true;

    bool isSelected() const { return selected_; }
    int selectingFinger() const { return finger_; }  // -1 when not held
    void Select(int finger = -1);
    void Deselect();
    bool HitTest(const Ray& ray, float& distance) const;

    Event<> onSelected;
    Event<> onDeselected;

    ~TouchSelectable() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    friend class GestureSystem;
    bool selected_ = false;
    int finger_ = -1;
};

// A plane to drag on: through this object's position, normal along its local +z. Drags
// are snapped to multiples of snapX along its local x (0: no snap) and optionally kept
// within local bounds.
class DragSurface : public Component {
  public:
    float snapX = 0;
    bool bounded = false;
    Vec2 minLocal{0}, maxLocal{0};

    // Where the ray meets the plane, in world space; false when parallel or behind.
    bool Intersect(const Ray& ray, Vec3& world) const;
    // Snaps and bounds a world point in the plane's local frame.
    Vec3 Constrain(const Vec3& world) const;

  protected:
    bool wantsUpdate() const override { return false; }
};

// Moves its object along a surface while its TouchSelectable is held: the point grabbed
// stays under the finger, then the position is snapped by the surface.
class DragTranslate : public Component {
  public:
    DragSurface* surface = nullptr;

    bool dragging() const { return dragging_; }
    ~DragTranslate() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    friend class GestureSystem;
    void Drag(const Camera& camera, Vec2 screen, bool began);
    bool dragging_ = false;
    Vec3 grabOffset_{0};
};

// Pans a camera with one or two free fingers and zooms it with a pinch: an orthographic
// camera changes its size, a perspective one moves along its view. Pan keeps the world
// point under the fingers' centre on the plane z = panPlaneZ.
class CameraPanZoom : public Component {
  public:
    Camera* camera = nullptr;  // this object's camera when unset
    bool pan = true;
    bool zoom = true;
    float panPlaneZ = 0;
    float minOrthographicSize = 1, maxOrthographicSize = 50;
    float minDistance = 1, maxDistance = 100;  // perspective: along the view to the plane
    bool boundPan = false;
    Vec2 minPosition{0}, maxPosition{0};  // x, y of the camera

    ~CameraPanZoom() override;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    friend class GestureSystem;
    Camera* cam();
    void Apply(const std::vector<Vec2>& now, const std::vector<Vec2>& before);
};

// A finger's travel as swipes: each time a finger that did not start over the UI has moved
// `minDistance` (a share of the screen's shorter side) from where it went down or last
// swiped, `onSwipe` gets that travel in pixels and counting starts again there, so a long
// drag is several swipes in a row. A mouse drag is finger 0.
class SwipeGesture : public Component {
  public:
    float minDistance = 0.1f;
    Event<Vec2> onSwipe;

    void Process();

  protected:
    void Update() override { Process(); }
    void OnDisable() override { fingers_.clear(); }

  private:
    struct Finger {
        Vec2 anchor{0};
        bool overUI = false;
    };
    std::map<int, Finger> fingers_;
};

class GestureSystem : public Component {
  public:
    ~GestureSystem() override;
    static GestureSystem* current();
    // Routes this frame's touches; Update calls it.
    void Process();
    // Fingers that neither started over the UI nor hold a selectable.
    std::vector<int> freeFingers() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override { Process(); }

  private:
    friend class TouchSelectable;
    friend class DragTranslate;
    friend class CameraPanZoom;
    struct Finger {
        bool overUI = false;
        TouchSelectable* held = nullptr;
        std::weak_ptr<int> heldAlive;
        Vec2 position{0};
    };
    std::map<int, Finger> fingers_;
    uint64_t processedFrame_ = ~uint64_t(0);
    static std::vector<TouchSelectable*>& selectables();
    static std::vector<DragTranslate*>& drags();
    static std::vector<CameraPanZoom*>& cameras();
    static std::vector<GestureSystem*>& registry();
};

// The gesture system of the current engine, made (and kept across loads) on first use.
GestureSystem& EnsureGestureSystem();

}  // namespace zv
