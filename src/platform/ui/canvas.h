// Canvases are the roots of widget trees: how canvas units map to screen pixels (a
// reference resolution matched by width or height, or a plain scale factor), the draw
// and hit order of canvases, group opacity and input flags, and clipping masks.
#pragma once
#include <vector>

#include "platform/engine/object.h"
#include "platform/ui/rect_transform.h"

namespace zv {

class Camera;
class Graphic;

class Canvas : public Component {
  public:
    enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;
    int sortingOrder = 0;  // higher draws later and is hit first
    Camera* worldCamera = nullptr;

    ~Canvas() override;

    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // Screen pixels per canvas unit (from the CanvasScaler on this object, else 1).
    float scaleFactor() const;
    // The screen (overlay canvases) in pixels.
    Vec2 pixelSize() const;
    // The canvas's own box in its units: the screen divided by the scale factor for a
    // screen-space root, the RectTransform's box otherwise.
    Vec2 canvasSize() const;

    // Graphics to draw, back to front: tree order, children by sibling index. Inactive
    // or disabled ones are left out.
    std::vector<Graphic*> GraphicsInDrawOrder() const;
    // Active root canvases, back to front (sorting order, then creation).
    static std::vector<Canvas*> AllInDrawOrder();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    static std::vector<Canvas*>& registry();
    uint64_t serial_ = 0;
};

class CanvasScaler : public Component {
  public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

    ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
    float scaleFactor = 1.f;  // ConstantPixelSize
    Vec2 referenceResolution{800, 600};
    // Expand scales the reference to fit inside the screen (the canvas is at least the
    // reference on both axes), whatever the window's shape.
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand };
    ScreenMatchMode screenMatchMode = ScreenMatchMode::MatchWidthOrHeight;
    float matchWidthOrHeight = 0.f;  // 0 matches width, 1 height, blended in log space

    float ComputeScaleFactor(Vec2 screenPixels) const;

  protected:
    bool wantsUpdate() const override { return false; }
};

// Without one a canvas is drawn but never hit: it neither receives nor blocks input.
class GraphicRaycaster : public Component {
  protected:
    bool wantsUpdate() const override { return false; }
};

// Opacity and input flags for a subtree.
class CanvasGroup : public Component {
  public:
    float alpha = 1.f;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;

  protected:
    bool wantsUpdate() const override { return false; }
};

// Clips the subtree to this object's box (the viewport of a scroll view).
class RectMask : public Component {
  protected:
    bool wantsUpdate() const override { return false; }
};

// Group state of an object as its ancestors set it.
float GroupAlpha(const GameObject& object);
bool GroupInteractable(const GameObject& object);
bool GroupBlocksRaycasts(const GameObject& object);
// The clip box in screen pixels (canvas units for world canvases); false when no mask
// applies.
bool ClipRect(const GameObject& object, Rect& clip);

// A screen-space canvas with a scaler and a raycaster, filling the screen.
Canvas& CreateCanvas(const std::string& name, int sortingOrder = 0);

}  // namespace zv
