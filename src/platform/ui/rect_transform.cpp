/*
 * Computes the boxes of widgets by walking up the parents, with nothing cached between calls. size
 * resolves the anchors against the parent's size, Mapping chains origin and scale from the topmost
 * box down, and the conversions between local, canvas and screen points are built on it.
 * Reparenting and pivot placement work the other way: they measure the present box and write the
 * difference into sizeDelta or anchoredPosition.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/ui/canvas.h"

namespace zv {

RectTransform& RectTransform::Of(GameObject& object) {
    if (auto* rt = object.GetComponent<RectTransform>())
        return *rt;
    return object.AddComponent<RectTransform>();
}

RectTransform& CreateUiObject(const std::string& name, RectTransform* parent) {
    Engine* e = Engine::Current();
    if (!e)
        throw std::logic_error("UI objects need a running engine");
    GameObject& o = e->CreateObject(name, parent ? &parent->transform() : nullptr);
    return o.AddComponent<RectTransform>();
}

RectTransform& CreateUiObject(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 pos,
                              Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    // The anchor doubles as the pivot: with (1, 1) and pos (-10, -10) the box's upper right corner
    // lies 10 units inside the parent's.
    rt.anchorMin = rt.anchorMax = rt.pivot = anchor;
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

// Looks one level up only, so a parent without a RectTransform makes this box the top of its
// chain.
RectTransform* RectTransform::parentRect() const {
    Transform* p = transform().parent();
    return p ? p->gameObject().GetComponent<RectTransform>() : nullptr;
}

Vec2 RectTransform::size() const {
    // Anchors 0 to 1 in a parent 400 wide with a sizeDelta of -20 give 380; with equal anchors
    // sizeDelta alone is the size.
    if (RectTransform* p = parentRect())
        return (anchorMax - anchorMin) * p->size() + sizeDelta;
    if (auto* c = gameObject().GetComponent<Canvas>();
        c && c->renderMode != Canvas::RenderMode::WorldSpace)
        return c->canvasSize();
    return sizeDelta;
}

Rect RectTransform::rect() const {
    Vec2 s = size();
    return {-pivot.x * s.x, -pivot.y * s.y, s.x, s.y};
}

void RectTransform::Mapping(Vec2& origin, Vec2& scale) const {
    RectTransform* p = parentRect();
    if (!p) {
        // The topmost box has its lower left corner at (0, 0), and its own local scale is left
        // out.
        Vec2 s = size();
        origin = s * pivot;
        scale = Vec2(1);
        return;
    }
    Vec2 po, ps;
    p->Mapping(po, ps);
    Rect pr = p->rect();
    Vec2 pmin(pr.x, pr.y), psize(pr.width, pr.height);
    Vec2 refMin = pmin + anchorMin * psize;
    Vec2 refMax = pmin + anchorMax * psize;
    // The pivot picks the reference point between the anchors. In a centred root 400 wide, a
    // centred child with an anchoredPosition.x of 30 gets origin.x 200 + 30 = 230.
    Vec2 pivotPos = refMin + (refMax - refMin) * pivot + anchoredPosition;
    origin = po + ps * pivotPos;
    // The box's own scale enters here but not in origin, which is why it scales about its pivot.
    scale = ps * Vec2(transform().localScale);
}

Vec2 RectTransform::canvasScale() const {
    Vec2 o, s;
    Mapping(o, s);
    return s;
}

Vec2 RectTransform::LocalToCanvas(Vec2 local) const {
    Vec2 o, s;
    Mapping(o, s);
    return o + s * local;
}

Vec2 RectTransform::CanvasToLocal(Vec2 p) const {
    Vec2 o, s;
    Mapping(o, s);
    // An axis scaled to 0 has no inverse and gives 0 instead of a division by zero.
    return {s.x != 0 ? (p.x - o.x) / s.x : 0.f, s.y != 0 ? (p.y - o.y) / s.y : 0.f};
}

namespace {
float ScreenScale(const RectTransform& rt) {
    Canvas* c = rt.rootCanvas();
    if (!c || c->renderMode == Canvas::RenderMode::WorldSpace)
        return 1.f;
    return c->scaleFactor();
}
}  // namespace

Vec2 RectTransform::LocalToScreen(Vec2 local) const {
    return LocalToCanvas(local) * ScreenScale(*this);
}

Vec2 RectTransform::ScreenToLocal(Vec2 screen) const {
    float k = ScreenScale(*this);
    return CanvasToLocal(k != 0 ? screen / k : screen);
}

Rect RectTransform::canvasRect() const {
    Rect r = rect();
    // Both corners are mapped and put in order, as a negative scale swaps them and would make the
    // width negative.
    Vec2 a = LocalToCanvas({r.x, r.y});
    Vec2 b = LocalToCanvas({r.xMax(), r.yMax()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect RectTransform::screenRect() const {
    Rect r = canvasRect();
    float k = ScreenScale(*this);
    return {r.x * k, r.y * k, r.width * k, r.height * k};
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float s) {
    int i = axis == Axis::Horizontal ? 0 : 1;
    float parent = 0;
    if (RectTransform* p = parentRect())
        parent = p->size()[i];
    // Solves size() for sizeDelta: 200 wanted with anchors 0.25 to 0.75 in a parent of 300 gives
    // 200 - 150 = 50.
    sizeDelta[i] = s - (anchorMax[i] - anchorMin[i]) * parent;
}

void SizeLimit::Apply() {
    RectTransform& rt = RectTransform::Of(gameObject());
    const RectTransform* parent = rt.parentRect();
    for (int i = 0; i < 2; ++i) {
        if (maxSize[i] <= 0)
            continue;
        // The box is set to the limit, not just cut to it, so it grows back with the parent. A
        // maximum of 600 in a parent of 500 with margin 20 gives 460.
        float s = maxSize[i];
        if (parent)
            s = std::min(s, std::max(0.f, parent->size()[i] - 2 * margin[i]));
        rt.SetSizeWithCurrentAnchors(
            i == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, s);
    }
}

void RectTransform::Stretch() {
    anchorMin = Vec2(0);
    anchorMax = Vec2(1);
    sizeDelta = Vec2(0);
    anchoredPosition = Vec2(0);
}

void RectTransform::SetParentKeepingCanvasRect(RectTransform* parent) {
    Rect before = canvasRect();
    transform().SetParent(parent ? &parent->transform() : nullptr, false);
    // Read after the move, since the new parent's scale counts from here: a box 100 wide on the
    // canvas becomes 50 units wide under a scale of 2.
    Vec2 scale = canvasScale();
    Vec2 want(before.width, before.height);
    Vec2 now = size();
    // Size first (it moves the pivot's offset), then the position.
    if (scale.x != 0)
        sizeDelta.x += std::abs(want.x / scale.x) - now.x;
    if (scale.y != 0)
        sizeDelta.y += std::abs(want.y / scale.y) - now.y;
    // Measured anew because resizing about the pivot has shifted the corner. The remaining
    // distance is in canvas units, so it is divided by the parent's scale to suit
    // anchoredPosition.
    Rect after = canvasRect();
    Vec2 d(before.x - after.x, before.y - after.y);
    RectTransform* p = parentRect();
    Vec2 ps = p ? p->canvasScale() : Vec2(1);
    anchoredPosition += Vec2(ps.x != 0 ? d.x / ps.x : d.x, ps.y != 0 ? d.y / ps.y : d.y);
}

void RectTransform::SetPivotScreenPosition(Vec2 screen) {
    Vec2 now = LocalToScreen(Vec2(0));
    Vec2 d = screen - now;
    RectTransform* p = parentRect();
    float k = 1;
    if (Canvas* c = rootCanvas(); c && c->renderMode != Canvas::RenderMode::WorldSpace)
        k = c->scaleFactor();
    // Pixels to parent units: with a scale factor of 2 and an unscaled parent, 30 pixels are 15
    // units.
    Vec2 ps = p ? p->canvasScale() * k : Vec2(k);
    anchoredPosition += Vec2(ps.x != 0 ? d.x / ps.x : d.x, ps.y != 0 ? d.y / ps.y : d.y);
}

Canvas* RectTransform::canvas() const {
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>())
            return c;
    return nullptr;
}

Canvas* RectTransform::rootCanvas() const {
    // Overwritten at each canvas on the way up, so the last one found is the outermost.
    Canvas* found = nullptr;
    for (const Transform* t = &transform(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>())
            found = c;
    return found;
}

}  // namespace zv
