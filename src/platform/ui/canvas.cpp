/*
 * Works out which canvases are drawn, in what order and at what scale, and how ancestors affect a
 * widget's opacity, input and clipping. Canvases enter a shared registry on enable and leave it on
 * disable or destruction; AllInDrawOrder filters and sorts that registry at each call. Group and
 * mask queries walk up the parents from the object, while graphics are gathered by walking down
 * the tree.
 */
#include "platform/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"
#include "platform/ui/graphic.h"

namespace zv {
namespace {
uint64_t g_canvasSerial = 0;

void CollectGraphics(const GameObject& o, std::vector<Graphic*>& out) {
    if (!o.activeSelf() || o.destroyed())
        return;
    for (auto& c : o.components())
        if (auto* g = ComponentCast<Graphic>(c.get()); g && g->enabled() && !g->destroyed())
            out.push_back(g);
    for (Transform* child : o.transform().children())
        CollectGraphics(child->gameObject(), out);
}

// Visits enabled groups from the object upwards and returns the one where f gave false, or null if
// none did. ignoreParentGroups is tested after f, so that group itself still counts.
template <class F>
const CanvasGroup* WalkGroups(const GameObject& object, F&& f) {
    for (const Transform* t = &object.transform(); t; t = t->parent())
        for (auto& c : t->gameObject().components())
            if (auto* g = ComponentCast<CanvasGroup>(c.get());
                g && g->enabled() && !g->destroyed()) {
                if (!f(*g))
                    return g;
                if (g->ignoreParentGroups)
                    return nullptr;
            }
    return nullptr;
}
}  // namespace

std::vector<Canvas*>& Canvas::registry() {
    static std::vector<Canvas*> all;
    return all;
}

// Erasing an absent pointer does nothing, so this may follow OnDisable, and it leaves no dangling
// entry otherwise.
Canvas::~Canvas() {
    std::erase(registry(), this);
}

void Canvas::OnEnable() {
    // A fresh serial on each enable puts a re-enabled canvas in front of others with the same
    // sortingOrder.
    serial_ = ++g_canvasSerial;
    registry().push_back(this);
}

void Canvas::OnDisable() {
    std::erase(registry(), this);
}

bool Canvas::isRootCanvas() const {
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().GetComponent<Canvas>())
            return false;
    return true;
}

Canvas* Canvas::rootCanvas() {
    Canvas* found = this;
    for (const Transform* t = transform().parent(); t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<Canvas>())
            found = c;
    return found;
}

float Canvas::scaleFactor() const {
    if (renderMode == RenderMode::WorldSpace)
        return 1.f;
    if (auto* s = gameObject().GetComponent<CanvasScaler>(); s && s->enabled())
        return s->ComputeScaleFactor(pixelSize());
    return 1.f;
}

Vec2 Canvas::pixelSize() const {
    if (renderMode == RenderMode::ScreenSpaceCamera && worldCamera)
        return {float(worldCamera->pixelWidth()), float(worldCamera->pixelHeight())};
    return {float(Screen::width()), float(Screen::height())};
}

Vec2 Canvas::canvasSize() const {
    if (renderMode != RenderMode::WorldSpace && isRootCanvas()) {
        // For example, a 1920x1080 screen at factor 2 gives a 960x540 canvas.
        float k = scaleFactor();
        return k > 0 ? pixelSize() / k : pixelSize();
    }
    if (auto* rt = gameObject().GetComponent<RectTransform>())
        return rt->size();
    return Vec2(0);
}

std::vector<Graphic*> Canvas::GraphicsInDrawOrder() const {
    std::vector<Graphic*> out;
    // CollectGraphics looks at activeSelf from here down, so inactive ancestors must be ruled out
    // first.
    if (gameObject().activeInHierarchy())
        CollectGraphics(gameObject(), out);
    return out;
}

std::vector<Canvas*> Canvas::AllInDrawOrder() {
    std::vector<Canvas*> out;
    Engine* e = Engine::Current();
    // The registry is shared between engines, so canvases of other engines are dropped here.
    for (Canvas* c : registry())
        if (&c->engine() == e && c->isActiveAndEnabled() && c->isRootCanvas())
            out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) {
        if (a->sortingOrder != b->sortingOrder)
            return a->sortingOrder < b->sortingOrder;
        return a->serial_ < b->serial_;
    });
    return out;
}

float CanvasScaler::ComputeScaleFactor(Vec2 screen) const {
    if (uiScaleMode == ScaleMode::ConstantPixelSize)
        return scaleFactor > 0 ? scaleFactor : 1.f;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0)
        return 1.f;
    // Reference 800x600 on a 1600x900 screen: min(2, 1.5) = 1.5, so the canvas is about 1067x600.
    if (screenMatchMode == ScreenMatchMode::Expand)
        return std::min(screen.x / referenceResolution.x, screen.y / referenceResolution.y);
    // Blending in log space keeps a 2x wider and 2x shorter screen at scale 1 for match 0.5.
    float w = std::log2(screen.x / referenceResolution.x);
    float h = std::log2(screen.y / referenceResolution.y);
    float m = std::clamp(matchWidthOrHeight, 0.f, 1.f);
    // Reference 800x600, screen 1600x600, match 0.5: w = 1 and h = 0, so the result is 2^0.5,
    // about 1.41.
    return std::exp2(w + (h - w) * m);
}

float GroupAlpha(const GameObject& object) {
    float a = 1.f;
    // Nested groups multiply: 0.5 inside 0.5 gives 0.25.
    WalkGroups(object, [&](const CanvasGroup& g) {
        a *= g.alpha;
        return true;
    });
    return a;
}

bool GroupInteractable(const GameObject& object) {
    return WalkGroups(object, [](const CanvasGroup& g) { return g.interactable; }) == nullptr;
}

bool GroupBlocksRaycasts(const GameObject& object) {
    return WalkGroups(object, [](const CanvasGroup& g) { return g.blocksRaycasts; }) == nullptr;
}

// Masks from the object itself up to the root are intersected. clip is first written when a mask
// is found, so on false it keeps the caller's value.
bool ClipRect(const GameObject& object, Rect& clip) {
    bool any = false;
    for (const Transform* t = &object.transform(); t; t = t->parent()) {
        auto* m = t->gameObject().GetComponent<RectMask>();
        if (!m || !m->enabled())
            continue;
        auto* rt = t->gameObject().GetComponent<RectTransform>();
        if (!rt)
            continue;
        Rect r = rt->screenRect();
        clip = any ? clip.Intersect(r) : r;
        any = true;
    }
    return any;
}

Canvas& CreateCanvas(const std::string& name, int sortingOrder) {
    RectTransform& rt = CreateUiObject(name, nullptr);
    GameObject& o = rt.gameObject();
    auto& c = o.AddComponent<Canvas>();
    c.sortingOrder = sortingOrder;
    o.AddComponent<CanvasScaler>();
    o.AddComponent<GraphicRaycaster>();
    return c;
}

}  // namespace zv
