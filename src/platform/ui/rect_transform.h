// The box of a widget: anchors into its parent's box, a pivot, a size and an anchored
// position, as usual for retained user interfaces. Boxes are computed on demand from the
// parents, so a change anywhere shows at once; the transform's local scale scales a box
// about its pivot (scale and punch tweens use it); rotation is left to the renderer.
#pragma once
#include "platform/camera/screen.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"

namespace zv {

class Canvas;

class RectTransform : public Component {
  public:
    enum class Axis { Horizontal, Vertical };

    Vec2 anchorMin{0.5f};
    Vec2 anchorMax{0.5f};
    Vec2 pivot{0.5f};
    Vec2 anchoredPosition{0};  // pivot relative to the anchors' reference point
    Vec2 sizeDelta{100};       // size beyond the anchors' span

    // The object's RectTransform, added when missing.
    static RectTransform& Of(GameObject& object);
    RectTransform* parentRect() const;

    // Own box in own units, origin at the pivot.
    Rect rect() const;
    Vec2 size() const;
    // Box in the root canvas's units (origin at the canvas's lower-left corner), parent
    // scales applied.
    Rect canvasRect() const;
    // Box in screen pixels (origin bottom-left) for overlay canvases; for a world-space
    // canvas this is the box in canvas units, which the renderer maps through the
    // canvas's transform.
    Rect screenRect() const;

    // Local point (own units, origin at the pivot) to canvas units and back.
    Vec2 LocalToCanvas(Vec2 local) const;
    Vec2 CanvasToLocal(Vec2 canvasPoint) const;
    Vec2 LocalToScreen(Vec2 local) const;
    Vec2 ScreenToLocal(Vec2 screen) const;
    // Accumulated scale from own units to canvas units.
    Vec2 canvasScale() const;

    // Keeps the anchors and sets sizeDelta so that the size on that axis is `size`.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Fills the parent: anchors 0..1, no size delta, no offset.
    void Stretch();
    // Moves under `parent` (null: no parent) keeping anchors and pivot, with position and
    // size changed so the box stays where it is on the canvas.
    void SetParentKeepingCanvasRect(RectTransform* parent);
    // Places the pivot at a screen point.
    void SetPivotScreenPosition(Vec2 screen);

    // The nearest canvas up the tree (including this object), and the root one.
    Canvas* canvas() const;
    Canvas* rootCanvas() const;

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    // Mapping from own units to root canvas units: canvas = origin + scale * local.
    void Mapping(Vec2& origin, Vec2& scale) const;
};

// Keeps its object's box inside the parent's, less `margin` on each side, and no larger than
// `maxSize` (0 leaves that axis alone), following the parent as the window changes; the
// anchors stay as they are.
class SizeLimit : public Component {
  public:
    Vec2 maxSize{0};
    Vec2 margin{0};
    void Apply();

  protected:
    void OnEnable() override { Apply(); }
    void LateUpdate() override { Apply(); }
};

// A UI object: a new object with a RectTransform under `parent`.
RectTransform& CreateUiObject(const std::string& name, RectTransform* parent);
// One placed `pos` from the point `anchor` of the parent (its own pivot too), `size` big.
RectTransform& CreateUiObject(const std::string& name, RectTransform& parent, Vec2 anchor, Vec2 pos,
                              Vec2 size);

}  // namespace zv
