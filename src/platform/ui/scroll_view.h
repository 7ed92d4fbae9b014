// Scrolling: a scroll view that moves its content inside a clipping viewport by drag,
// with inertia and clamping; a recycling list view that keeps only the visible rows plus
// a small margin alive and binds them to items through an adapter; layout groups that
// place children in a grid, a column or a row.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/ui/event_system.h"
#include "platform/ui/rect_transform.h"

namespace zv {

class ScrollRect : public Component, public PointerHandler {
  public:
    RectTransform* content = nullptr;
    RectTransform* viewport = nullptr;  // this object when unset
    bool horizontal = false;
    bool vertical = true;
    bool inertia = true;
    float decelerationRate = 0.135f;  // velocity kept per second
    bool unscaledTime = true;
    // Content units one wheel line moves.
    float scrollSensitivity = 60;

    // 0..1 per axis: x 0 = left, y 1 = top (a vertical list starts at 1).
    Vec2 normalizedPosition() const;
    void SetNormalizedPosition(Vec2 p);
    float verticalNormalizedPosition() const { return normalizedPosition().y; }
    void SetVerticalNormalizedPosition(float y);
    float horizontalNormalizedPosition() const { return normalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float x);
    Vec2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = Vec2(0); }
    Vec2 viewportSize() const;
    Vec2 contentSize() const;

    // Moves the content's anchored position there (clamped) smoothly; 0 jumps.
    void ScrollTo(Vec2 contentAnchoredPosition, float duration);
    bool scrolling() const { return animating_; }

    // With the normalised position; also when the content moves by code.
    Event<Vec2> onValueChanged;

    unsigned pointerEvents() const override { return kDrag | kScroll; }
    void OnBeginDrag(PointerEventData&) override;
    void OnDrag(PointerEventData&) override;
    void OnEndDrag(PointerEventData&) override;
    void OnScroll(PointerEventData&) override;

    // Clamps the content and raises onValueChanged if it moved since the last call.
    void Refresh();
    // Where the content would be, kept inside the viewport.
    Vec2 ClampedPosition() const { return content ? Clamp(content->anchoredPosition) : Vec2(0); }

  protected:
    void LateUpdate() override;

  private:
    RectTransform& view() const;
    Vec2 Clamp(Vec2 anchored) const;
    Vec2 velocity_{0};
    bool dragging_ = false;
    Vec2 dragStartContent_{0}, dragStartPointer_{0};
    bool animating_ = false;
    Vec2 animFrom_{0}, animTo_{0};
    float animTime_ = 0, animDuration_ = 0;
    Vec2 lastReported_{-1e9f};
};

// The list view's source of rows. Rows are objects under the list's content; the list
// places them and hides the ones it is not using.
class ListAdapter {
  public:
    virtual ~ListAdapter() = default;
    virtual int ItemCount() const = 0;
    // Extent along the scroll axis.
    virtual float ItemSize(int index) const = 0;
    // A new row for `index` (the first time a row of its kind is needed).
    virtual RectTransform& CreateRow(int index, RectTransform& content) = 0;
    // Shows item `index` in `row`.
    virtual void BindRow(RectTransform& row, int index) = 0;
    // Whether a row made or bound earlier may show `index`.
    virtual bool CanReuse(const RectTransform& /*row*/, int /*index*/) const { return true; }
    // A spare row beyond the margin; the default destroys it. Adapters that own some
    // rows (fixed headers) should hide those instead.
    virtual void DisposeRow(RectTransform& row);
    // A row that went out of view (kept for reuse).
    virtual void OnRowHidden(RectTransform& /*row*/, int /*index*/) {}
};

class ListView : public Component {
  public:
    enum class Orientation { Vertical, Horizontal };

    Orientation orientation = Orientation::Vertical;
    float spacing = 0;
    float paddingStart = 0, paddingEnd = 0;
    // Rows kept beyond the visible ones (bound ahead, or spare for reuse).
    int margin = 2;

    // Made with a ScrollRect on the same object; `content` is created when missing.
    ScrollRect& scrollRect();
    void SetAdapter(ListAdapter* adapter);
    ListAdapter* adapter() const { return adapter_; }
    bool initialized() const { return started_ && adapter_; }

    // The items changed entirely: sizes are read again, every row rebound, the scroll
    // position kept (clamped).
    void ResetItems();
    // Rebinds the visible rows (or one of them) without touching sizes.
    void Refresh();
    void RefreshItem(int index);

    int itemCount() const { return int(sizes_.size()); }
    float contentSize() const;
    // Start of item i along the axis from the content's start (top or left).
    float ItemOffset(int index) const;
    // Offset of the viewport's start into the content.
    float scrollOffset() const;
    void SetScrollOffset(float offset);
    float viewportExtent() const;

    // Brings item i to `alignment` of the viewport (0 start, 0.5 centre, 1 end).
    void JumpTo(int index, float alignment = 0);
    void ScrollTo(int index, float duration, float alignment = 0);

    bool IsVisible(int index) const;
    RectTransform* GetRow(int index) const;  // the bound row, if the item has one
    struct Row {
        int index;
        RectTransform* rect;
    };
    std::vector<Row> VisibleRows() const;
    // Rows that exist (bound or spare).
    size_t rowCount() const { return rows_.size(); }

    // Raised after the rows follow a scroll, with the offset.
    Event<float> onScroll;

    // Lays out and binds now (normally each LateUpdate).
    void UpdateRows();

  protected:
    void Awake() override;
    void Start() override;
    void LateUpdate() override { UpdateRows(); }
    void OnDestroy() override;

  private:
    struct Holder {
        RectTransform* rect;
        std::weak_ptr<int> alive;
        int index;  // -1 when spare
    };
    void MeasureAll();
    void ConfigureAxis();
    int FirstAt(float offset) const;
    float TargetOffset(int index, float alignment) const;
    void Place(Holder& h);

    ListAdapter* adapter_ = nullptr;
    ScrollRect* scroll_ = nullptr;
    bool started_ = false;
    std::vector<float> sizes_, starts_;
    std::vector<Holder> rows_;
    float lastOffset_ = -1;
    bool updating_ = false;
    Subscription scrollSub_;
};

// Places the active children in cells, row by row from the top-left.
class GridLayoutGroup : public Component {
  public:
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    float paddingLeft = 0, paddingRight = 0, paddingTop = 0, paddingBottom = 0;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;
    // Grow this object's size to hold every cell along the non-constrained axis.
    bool fitContent = false;

    void Layout();
    int columns() const;

  protected:
    void LateUpdate() override { Layout(); }
};

// Stacks the active children in a column (vertical) or a row.
class LinearLayoutGroup : public Component {
  public:
    bool vertical = true;
    float spacing = 0;
    float paddingStart = 0, paddingEnd = 0;
    bool fitContent = false;  // size this object to hold the children

    void Layout();

  protected:
    void LateUpdate() override { Layout(); }
};

}  // namespace zv
