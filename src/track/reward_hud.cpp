/*
 * Shows rewards on the HUD through two object pools, each made on first use. Star markers are set
 * on the progress bar and stay there, while flying icons are copies of a HUD image that start over
 * a track point and end at that image. Both kinds of flight go through Fly, which converts the
 * world point to canvas units, starts the tweens and returns the copy to its pool on landing.
 */
#include "track/reward_hud.h"

#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_tween.h"

namespace zv {

namespace {

GameObject& IconObject(const std::string& name, Transform* parent, const std::string& sprite) {
    // Made under the pool's parking object, which is no widget; shown under a canvas.
    RectTransform& r = CreateUiObject(name, nullptr);
    r.transform().SetParent(parent, false);
    auto& image = r.gameObject().AddComponent<Image>();
    image.sprite = sprite;
    image.raycastTarget = false;
    return r.gameObject();
}

}  // namespace

RewardHud::RewardHud(Engine& engine) : engine_(engine) {
    starMarker = [](Engine&, Transform* parent) -> GameObject& {
        GameObject& o = IconObject("Star Marker", parent, "star_empty");
        RectTransform::Of(o).sizeDelta = Vec2(36);
        return o;
    };
}

RewardHud::~RewardHud() = default;

Image* RewardHud::PlaceStarMarker(const midi::NoteEvent& note, int64_t lastTick) {
    if (!progressSlider)
        return nullptr;
    if (!markers_)
        markers_ = std::make_unique<ObjectPool>(engine_, starMarker, "Star Markers");
    GameObject& o = markers_->Spawn(Vec3(0), &progressSlider->transform());
    o.transform().localScale = Vec3(kMarkerScale);
    RectTransform& r = RectTransform::Of(o);
    // Anchored at its share of the bar, so that it keeps its place when the bar is resized.
    const float share = lastTick > 0 ? float(note.Tick) / float(lastTick) : 0.f;
    // A note at tick 480 of 1920 gives a share of 0.25. Both anchors lie on that one point, so the
    // offset of 5 is counted from it. With a lastTick of 0 the share is 0.
    r.anchorMin = r.anchorMax = Vec2(share, 0.5f);
    r.anchoredPosition = Vec2(5, 0);
    Image* image = o.GetComponent<Image>();
    if (image)
        starUiPair[note.Index] = image;
    return image;
}

Image* RewardHud::SpawnDiamond(const Vec3& world, float scale, double delay) {
    if (!diamondImage)
        return nullptr;
    return Fly(*diamondImage, world, scale, delay + kFlight);
}

Image* RewardHud::SpawnStar(const Vec3& world, float scale, Image& marker) {
    return Fly(marker, world, scale, kFlight);
}

Image* RewardHud::Fly(const Image& source, const Vec3& world, float scale, double duration) {
    Canvas* canvas = source.canvas() ? source.canvas()->rootCanvas() : nullptr;
    if (!canvas || !camera)
        return nullptr;
    if (!copies_)
        copies_ = std::make_unique<ObjectPool>(
            engine_,
            [](Engine&, Transform* parent) -> GameObject& {
                return IconObject("Flying Icon", parent, "");
            },
            "Flying Icons");
    RectTransform& canvasRect = RectTransform::Of(canvas->gameObject());
    GameObject& o = copies_->Spawn(Vec3(0), &canvasRect.transform());
    o.transform().SetAsLastSibling();
    Image* image = o.GetComponent<Image>();
    // A pooled copy may last have flown as another icon, so its look, anchors and size are all set
    // again.
    image->sprite = source.sprite;
    image->color = source.color;
    RectTransform& r = RectTransform::Of(o);
    r.anchorMin = r.anchorMax = Vec2(0);
    r.pivot = Vec2(0.5f);
    r.sizeDelta = source.rectTransform().size();
    // Screen pixels to canvas units.
    const Vec3 screen = camera->WorldToScreenPoint(world);
    const Vec2 pixels = canvas->pixelSize(), units = canvas->canvasSize();
    const Vec2 perPixel(pixels.x > 0 ? units.x / pixels.x : 1.f,
                        pixels.y > 0 ? units.y / pixels.y : 1.f);
    // The anchors at the canvas corner make this position count from there. A canvas 1920 pixels
    // and 960 units wide gives 0.5 units per pixel, so screen x 400 becomes 200.
    r.anchoredPosition = Vec2(screen.x, screen.y) * perPixel;
    o.transform().localScale = Vec3(scale);
    const Vec2 target = source.rectTransform().LocalToCanvas(Vec2(0));

    ++flying_;
    // The shrink takes 0.8 s whatever the delay: with a delay of 0.5 s the icon reaches scale 1 at
    // 0.8 s and lands at 1.3 s.
    tween::Scale(o.transform(), 1.f, kFlight).SetLink(o);
    ObjectPool* pool = copies_.get();
    GameObject* object = &o;
    tween::AnchorPos(r, target, duration)
        .SetEase(Ease::OutQuart)
        .SetLink(o)
        .OnComplete([this, pool, object] {
            --flying_;
            pool->Return(*object);
        });
    return image;
}

}  // namespace zv
