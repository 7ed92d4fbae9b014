/*
 * Turns touches on the scene into selection, dragging, camera pan and zoom, and swipes.
 * Selectables, drags and camera controls enter shared static lists in OnEnable and leave them in
 * OnDisable; GestureSystem::Process filters those lists to the current engine. A new finger that
 * is off the UI takes the nearest selectable its ray hits, and its movement then goes to the
 * DragTranslate components on that object. Fingers that hold nothing drive CameraPanZoom::Apply
 * with their positions before and after this frame's touches. SwipeGesture keeps its own finger
 * records and works apart from the selection.
 */
#include "platform/ui/gestures.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/ui/event_system.h"

namespace zv {
namespace {

// Returns a new list, so a callback that enables or disables a component changes the registry
// without disturbing the caller's loop.
template <class T>
std::vector<T*> OfEngine(const std::vector<T*>& all) {
    std::vector<T*> out;
    Engine* e = Engine::Current();
    for (T* c : all)
        if (&c->engine() == e && c->isActiveAndEnabled() && !c->gameObject().destroyed())
            out.push_back(c);
    return out;
}

// Solves for the ray parameter t at which the plane is met and writes hit only on success. From z
// = -10 along (0, 0, 1) to the plane z = 0, t is 10 / 1 = 10. A ray nearly parallel to the plane,
// or a plane behind the origin, fails.
bool RayPlane(const Ray& ray, Vec3 point, Vec3 normal, Vec3& hit) {
    float denom = glm::dot(ray.direction, normal);
    if (std::abs(denom) < 1e-6f)
        return false;
    float t = glm::dot(point - ray.origin, normal) / denom;
    if (t < 0)
        return false;
    hit = ray.GetPoint(t);
    return true;
}

}  // namespace

// ---------------------------------------------------------------- selectable

TouchSelectable::~TouchSelectable() {
    std::erase(GestureSystem::selectables(), this);
}

void TouchSelectable::OnEnable() {
    GestureSystem::selectables().push_back(this);
}

void TouchSelectable::OnDisable() {
    std::erase(GestureSystem::selectables(), this);
    if (selected_) {
        selected_ = false;
        finger_ = -1;
        onDeselected.Invoke();
    }
}

void TouchSelectable::Select(int finger) {
    // A second finger on an object already selected takes over as its finger, but onSelected is
    // not raised again.
    finger_ = finger;
    if (selected_)
        return;
    selected_ = true;
    onSelected.Invoke();
}

void TouchSelectable::Deselect() {
    finger_ = -1;
    if (!selected_)
        return;
    selected_ = false;
    onDeselected.Invoke();
}

bool TouchSelectable::HitTest(const Ray& ray, float& distance) const {
    if (hitTest)
        return hitTest(ray, distance);
    // Slab test in the object's local frame, where the box is axis aligned.
    Mat4 toLocal = glm::inverse(transform().LocalToWorld());
    // The point gets w = 1 and the direction w = 0, so that translation moves only the point. The
    // direction is not normalized again, which keeps t the same in both frames.
    Vec3 o = Vec3(toLocal * Vec4(ray.origin, 1));
    Vec3 d = Vec3(toLocal * Vec4(ray.direction, 0));
    Vec3 lo = boxCenter - boxSize * 0.5f, hi = boxCenter + boxSize * 0.5f;
    // The range of t that lies inside the slabs checked so far; it starts at 0, so box parts
    // behind the origin do not count. For a box of size 2 at the local origin and a ray from z =
    // -5 along +z, the z slab gives 4 to 6 and tmin ends at 4. An origin inside the box gives 0.
    float tmin = 0, tmax = std::numeric_limits<float>::max();
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-9f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
        if (a > b)
            std::swap(a, b);
        tmin = std::max(tmin, a);
        tmax = std::min(tmax, b);
        if (tmin > tmax)
            return false;
    }
    Vec3 world = transform().TransformPoint(o + d * tmin);
    // Measured in world units, so hits on objects of different scale can be compared by the
    // caller.
    distance = glm::length(world - ray.origin);
    return true;
}

// ---------------------------------------------------------------- surface and drag

bool DragSurface::Intersect(const Ray& ray, Vec3& world) const {
    return RayPlane(ray, transform().position(), transform().rotation() * Vec3(0, 0, 1), world);
}

Vec3 DragSurface::Constrain(const Vec3& world) const {
    // In the plane's own unscaled frame, so the step is in world units.
    Quat rot = transform().rotation();
    Vec3 origin = transform().position();
    Vec3 local = glm::inverse(rot) * (world - origin);
    // Snapping comes before the bounds, so the bounds win: with snapX 0.5 and maxLocal.x 1.2, x =
    // 1.3 rounds to 1.5 and is then clamped to 1.2. std::clamp needs each minimum to be no greater
    // than its maximum.
    if (snapX > 0)
        local.x = std::round(local.x / snapX) * snapX;
    if (bounded) {
        local.x = std::clamp(local.x, minLocal.x, maxLocal.x);
        local.y = std::clamp(local.y, minLocal.y, maxLocal.y);
    }
    return origin + rot * local;
}

DragTranslate::~DragTranslate() {
    std::erase(GestureSystem::drags(), this);
}

void DragTranslate::OnEnable() {
    GestureSystem::drags().push_back(this);
}

void DragTranslate::OnDisable() {
    std::erase(GestureSystem::drags(), this);
    dragging_ = false;
}

void DragTranslate::Drag(const Camera& camera, Vec2 screen, bool began) {
    Ray ray = camera.ScreenPointToRay(screen);
    Vec3 hit;
    Vec3 pos = transform().position();
    // Without a surface the object slides in the plane through its current position that faces the
    // world z axis.
    bool ok = surface ? surface->Intersect(ray, hit) : RayPlane(ray, pos, Vec3(0, 0, 1), hit);
    if (!ok)
        return;
    if (began) {
        // Keeps the object from jumping to the finger: an object at x = 3 grabbed at 2.5 has
        // offset 0.5, and a later hit at 4 puts it at 4.5. If the first ray misses, dragging_
        // stays false and later moves do nothing.
        grabOffset_ = pos - hit;
        dragging_ = true;
        return;
    }
    if (!dragging_)
        return;
    Vec3 target = hit + grabOffset_;
    transform().SetPosition(surface ? surface->Constrain(target) : target);
}

// ---------------------------------------------------------------- camera pan and zoom

CameraPanZoom::~CameraPanZoom() {
    std::erase(GestureSystem::cameras(), this);
}

void CameraPanZoom::OnEnable() {
    GestureSystem::cameras().push_back(this);
}

void CameraPanZoom::OnDisable() {
    std::erase(GestureSystem::cameras(), this);
}

Camera* CameraPanZoom::cam() {
    return camera ? camera : gameObject().GetComponent<Camera>();
}

void CameraPanZoom::Apply(const std::vector<Vec2>& now, const std::vector<Vec2>& before) {
    Camera* c = cam();
    if (!c || now.empty() || now.size() != before.size())
        return;
    Vec2 centreNow(0), centreBefore(0);
    for (size_t i = 0; i < now.size(); ++i) {
        centreNow += now[i];
        centreBefore += before[i];
    }
    centreNow /= float(now.size());
    centreBefore /= float(now.size());

    Transform& t = c->transform();
    const Vec3 planePoint(0, 0, panPlaneZ), normal(0, 0, 1);
    Vec3 anchor(0);
    // Must be taken before the zoom below changes the view: it is the world point that was under
    // the fingers' old centre.
    bool haveAnchor = RayPlane(c->ScreenPointToRay(centreBefore), planePoint, normal, anchor);

    if (zoom && now.size() >= 2) {
        float dNow = glm::length(now[0] - now[1]), dBefore = glm::length(before[0] - before[1]);
        if (dNow > 1e-3f && dBefore > 1e-3f) {
            // Fingers going from 100 to 200 pixels apart give 0.5, which takes an orthographic
            // size of 10 to 5 before the clamp.
            float ratio = dBefore / dNow;  // fingers apart: closer view
            if (c->orthographic) {
                c->orthographicSize = std::clamp(c->orthographicSize * ratio, minOrthographicSize,
                                                 maxOrthographicSize);
            } else {
                Vec3 fwd = t.forward();
                // Distance to the pan plane along the view direction. At z = -10 looking along +z
                // at the plane z = 0 it is 10; a ratio of 0.5 makes next 5, if the limits allow,
                // and the camera moves 5 forward.
                float along = std::abs(fwd.z) > 1e-6f ? (panPlaneZ - t.position().z) / fwd.z : 0;
                float next = std::clamp(along * ratio, minDistance, maxDistance);
                t.SetPosition(t.position() + fwd * (along - next));
            }
        }
    }
    if ((pan || zoom) && haveAnchor) {
        // Keep the anchored world point under the fingers' centre.
        Vec3 under;
        // This ray uses the view after the zoom. If the anchor is at x = 2 and the point now under
        // the centre at 1.5, the camera moves by 0.5. With pan off, the old centre is used again,
        // so only the shift caused by the zoom is undone and finger travel is ignored.
        if (RayPlane(c->ScreenPointToRay(pan ? centreNow : centreBefore), planePoint, normal,
                     under)) {
            Vec3 p = t.position() + (anchor - under);
            if (boundPan) {
                p.x = std::clamp(p.x, minPosition.x, maxPosition.x);
                p.y = std::clamp(p.y, minPosition.y, maxPosition.y);
            }
            t.SetPosition(p);
        }
    }
}

// ---------------------------------------------------------------- system

std::vector<TouchSelectable*>& GestureSystem::selectables() {
    static std::vector<TouchSelectable*> v;
    return v;
}
std::vector<DragTranslate*>& GestureSystem::drags() {
    static std::vector<DragTranslate*> v;
    return v;
}
std::vector<CameraPanZoom*>& GestureSystem::cameras() {
    static std::vector<CameraPanZoom*> v;
    return v;
}
std::vector<GestureSystem*>& GestureSystem::registry() {
    static std::vector<GestureSystem*> v;
    return v;
}

GestureSystem::~GestureSystem() {
    std::erase(registry(), this);
}

void GestureSystem::OnEnable() {
    registry().push_back(this);
}

void GestureSystem::OnDisable() {
    std::erase(registry(), this);
    fingers_.clear();
}

GestureSystem* GestureSystem::current() {
    Engine* e = Engine::Current();
    for (GestureSystem* g : registry())
        if (&g->engine() == e && g->isActiveAndEnabled())
            return g;
    return nullptr;
}

void SwipeGesture::Process() {
    // A share of the shorter screen side: 0.1 on a 1080 by 1920 screen is 108 pixels.
    const float step = minDistance * float(std::min(Screen::width(), Screen::height()));
    const EventSystem* ui = EventSystem::current();
    for (const Touch& t : engine().input().touches()) {
        auto it = fingers_.find(t.fingerId);
        if (t.phase == TouchPhase::Began || it == fingers_.end()) {
            // A finger first met after its start is taken from where it was before its latest
            // movement, so that movement still counts.
            const Vec2 from =
                t.phase == TouchPhase::Began ? t.position : t.position - t.deltaPosition;
            it =
                fingers_.insert_or_assign(t.fingerId, Finger{from, ui && ui->IsPointerOverUI(from)})
                    .first;
        }
        Finger& f = it->second;
        const Vec2 travel = t.position - f.anchor;
        // The anchor moves on after each swipe, so one long stroke can raise several. A single
        // jump past several steps raises one, with the whole travel. Without the test for step >
        // 0, a zero step would fire even for a resting finger.
        if (!f.overUI && step > 0 && glm::length(travel) >= step) {
            f.anchor = t.position;
            onSwipe.Invoke(travel);
        }
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled)
            fingers_.erase(it);
    }
}

GestureSystem& EnsureGestureSystem() {
    if (GestureSystem* g = GestureSystem::current())
        return *g;
    Engine* e = Engine::Current();
    if (!e)
        throw std::logic_error("gestures need a running engine");
    GameObject& o = e->CreateObject("[Gestures]");
    e->DontDestroyOnLoad(o);
    return o.AddComponent<GestureSystem>();
}

// Free means that the touch began off the UI and holds no living selectable; a finger whose object
// was destroyed becomes free again.
std::vector<int> GestureSystem::freeFingers() const {
    std::vector<int> out;
    for (auto& [id, f] : fingers_)
        if (!f.overUI && !(f.held && !f.heldAlive.expired()))
            out.push_back(id);
    return out;
}

void GestureSystem::Process() {
    uint64_t frame = engine().time().frameCount;
    if (frame == processedFrame_)
        return;
    processedFrame_ = frame;
    const Input& input = engine().input();
    Camera* camera = Camera::main();
    EventSystem* ui = EventSystem::current();

    // Old positions of the free fingers, copied before the touch loop overwrites them. A finger
    // that begins in this frame has no entry, so it moves the camera from the next frame on at the
    // earliest.
    std::map<int, Vec2> before;
    for (auto& [id, f] : fingers_)
        if (!f.overUI && !(f.held && !f.heldAlive.expired()))
            before[id] = f.position;

    auto heldBy = [](Finger& f) -> TouchSelectable* {
        return f.held && !f.heldAlive.expired() ? f.held : nullptr;
    };
    auto dragsOf = [](TouchSelectable& s) {
        std::vector<DragTranslate*> out;
        for (DragTranslate* d : OfEngine(drags()))
            if (&d->gameObject() == &s.gameObject())
                out.push_back(d);
        return out;
    };

    for (const Touch& t : input.touches()) {
        if (t.phase == TouchPhase::Began) {
            Finger f;
            f.position = t.position;
            f.overUI = ui && ui->IsPointerOverUI(t.position);
            if (!f.overUI && camera) {
                Ray ray = camera->ScreenPointToRay(t.position);
                TouchSelectable* best = nullptr;
                float bestDist = std::numeric_limits<float>::max();
                // The strict comparison keeps the earlier registered one when two are equally
                // near.
                for (TouchSelectable* s : OfEngine(selectables())) {
                    float d;
                    if (s->HitTest(ray, d) && d < bestDist) {
                        best = s;
                        bestDist = d;
                    }
                }
                if (best) {
                    f.held = best;
                    f.heldAlive = best->lifetime();
                    best->Select(t.fingerId);
                    // Selection handlers may destroy or disable it; look again.
                    if (!f.heldAlive.expired() && best->isActiveAndEnabled())
                        for (DragTranslate* d : dragsOf(*best))
                            d->Drag(*camera, t.position, true);
                }
            }
            fingers_[t.fingerId] = f;
            continue;
        }
        auto it = fingers_.find(t.fingerId);
        // A finger whose start was not seen here is ignored until it touches down again.
        if (it == fingers_.end())
            continue;
        Finger& f = it->second;
        f.position = t.position;
        TouchSelectable* held = heldBy(f);
        if (held && camera &&
            (t.phase == TouchPhase::Moved || t.phase == TouchPhase::Stationary ||
             t.phase == TouchPhase::Ended)) {
            // The end of a touch still moves the object to the final position, while a canceled
            // touch leaves it where the last move put it.
            if (t.phase != TouchPhase::Stationary)
                for (DragTranslate* d : dragsOf(*held))
                    d->Drag(*camera, t.position, false);
        }
        if (t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled) {
            if (held) {
                for (DragTranslate* d : dragsOf(*held))
                    d->dragging_ = false;
                // Without deselectOnUp the object stays selected after the finger has gone.
                if (held->deselectOnUp && !f.heldAlive.expired())
                    held->Deselect();
            }
            fingers_.erase(it);
        }
    }
    // Fingers that vanished without an end (input cleared) are forgotten.
    for (auto it = fingers_.begin(); it != fingers_.end();)
        it = input.FindTouch(it->first) ? std::next(it) : fingers_.erase(it);

    std::vector<Vec2> now, then;
    // Only fingers that were free before and still are go into the pairs. When one of two lifts,
    // both lists hold just the other, so the centre does not jump.
    for (auto& [id, f] : fingers_)
        if (auto b = before.find(id); b != before.end() && !f.overUI && !heldBy(f)) {
            now.push_back(f.position);
            then.push_back(b->second);
        }
    if (now.empty())
        return;
    // The map is ordered by finger id, so the two lowest ids steer the camera.
    if (now.size() > 2) {
        now.resize(2);
        then.resize(2);
    }
    for (CameraPanZoom* c : OfEngine(cameras()))
        c->Apply(now, then);
}

}  // namespace zv
