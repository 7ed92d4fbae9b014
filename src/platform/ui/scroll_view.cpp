/*
 * Scrolls a content box behind a viewport, shows long lists with rows for just the items in view
 * plus some spares, and lays out children in grids and lines. Drags, the wheel, inertia and
 * animations all move the content's anchoredPosition, which ScrollRect::Refresh clamps and reports
 * through onValueChanged. ListView subscribes to that in Awake, and UpdateRows then hides, reuses,
 * creates and binds rows. Its offsets rest on the anchors set by ConfigureAxis and the sizes
 * collected by MeasureAll, so both must run before rows are placed.
 */
#include "platform/ui/scroll_view.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/tween/ease.h"
#include "platform/ui/canvas.h"

namespace zv {

// ---------------------------------------------------------------- scroll rect

RectTransform& ScrollRect::view() const {
    return viewport ? *viewport : RectTransform::Of(gameObject());
}

Vec2 ScrollRect::viewportSize() const {
    return view().size();
}

Vec2 ScrollRect::contentSize() const {
    return content ? content->size() * Vec2(content->transform().localScale) : Vec2(0);
}

namespace {
// The content's box in the viewport's units.
Rect ContentInView(const RectTransform& view, const RectTransform& content) {
    // Goes through canvas units, so the content need not be a direct child of the viewport and
    // scales in between are counted.
    Rect c = content.canvasRect();
    Vec2 a = view.CanvasToLocal({c.x, c.y});
    Vec2 b = view.CanvasToLocal({c.xMax(), c.yMax()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

// Viewport units to the content's parent units.
Vec2 ViewToParent(const RectTransform& view, const RectTransform& content, Vec2 d) {
    // A distance is converted here, not a point, so the scales suffice and the origins drop out.
    Vec2 vs = view.canvasScale();
    RectTransform* p = content.parentRect();
    Vec2 ps = p ? p->canvasScale() : Vec2(1);
    return {ps.x != 0 ? d.x * vs.x / ps.x : d.x, ps.y != 0 ? d.y * vs.y / ps.y : d.y};
}
}  // namespace

Vec2 ScrollRect::Clamp(Vec2 anchored) const {
    if (!content)
        return anchored;
    // Tries the position out on the content itself to measure the resulting box, then puts the old
    // one back.
    Vec2 saved = content->anchoredPosition;
    content->anchoredPosition = anchored;
    Rect v = view().rect();
    Rect c = ContentInView(view(), *content);
    content->anchoredPosition = saved;
    // The shift still missing, in viewport units. A view from -100 to 100 and a content 500 wide
    // with its left edge at -50 give fix.x = -50, which brings that edge to -100.
    Vec2 fix(0);
    // Horizontal: left edges meet when the content is narrower, else stay within.
    if (c.width <= v.width)
        fix.x = v.x - c.x;
    else if (c.x > v.x)
        fix.x = v.x - c.x;
    else if (c.xMax() < v.xMax())
        fix.x = v.xMax() - c.xMax();
    // Vertical: top edges meet when the content is shorter.
    if (c.height <= v.height)
        fix.y = v.yMax() - c.yMax();
    else if (c.yMax() < v.yMax())
        fix.y = v.yMax() - c.yMax();
    else if (c.y > v.y)
        fix.y = v.y - c.y;
    return anchored + ViewToParent(view(), *content, fix);
}

// 0 is the left or bottom end, 1 the right or top one. Content 500 wide whose left edge lies 90
// left of that of a view 200 wide gives 90 / 300 = 0.3. Where the content fits, x is 0 and y is 1,
// matching the edges Clamp aligns.
Vec2 ScrollRect::normalizedPosition() const {
    if (!content)
        return Vec2(0);
    Rect v = view().rect();
    Rect c = ContentInView(view(), *content);
    Vec2 out(0, 1);
    if (c.width > v.width)
        out.x = (v.x - c.x) / (c.width - v.width);
    if (c.height > v.height)
        out.y = (v.y - c.y) / (c.height - v.height);
    return out;
}

void ScrollRect::SetNormalizedPosition(Vec2 n) {
    if (!content)
        return;
    Rect v = view().rect();
    Rect c = ContentInView(view(), *content);
    Vec2 d(0);
    if (c.width > v.width)
        d.x = (v.x - Clamp01(n.x) * (c.width - v.width)) - c.x;
    if (c.height > v.height)
        d.y = (v.y - Clamp01(n.y) * (c.height - v.height)) - c.y;
    // A running animation or glide would move the content away again in the next LateUpdate.
    animating_ = false;
    velocity_ = Vec2(0);
    content->anchoredPosition =
        Clamp(content->anchoredPosition + ViewToParent(view(), *content, d));
    Refresh();
}

void ScrollRect::SetVerticalNormalizedPosition(float y) {
    SetNormalizedPosition({normalizedPosition().x, y});
}

void ScrollRect::SetHorizontalNormalizedPosition(float x) {
    SetNormalizedPosition({x, normalizedPosition().y});
}

void ScrollRect::ScrollTo(Vec2 target, float duration) {
    if (!content)
        return;
    velocity_ = Vec2(0);
    // Clamped up front because Refresh does not clamp during an animation: a target out of reach
    // would be run to and then snap back.
    target = Clamp(target);
    if (duration <= 0) {
        animating_ = false;
        content->anchoredPosition = target;
        Refresh();
        return;
    }
    animating_ = true;
    animFrom_ = content->anchoredPosition;
    animTo_ = target;
    animTime_ = 0;
    animDuration_ = duration;
}

void ScrollRect::OnBeginDrag(PointerEventData& e) {
    if (!content)
        return;
    dragging_ = true;
    animating_ = false;
    velocity_ = Vec2(0);
    dragStartContent_ = content->anchoredPosition;
    RectTransform* p = content->parentRect();
    // Kept in the units of the content's parent, which does not move with the content. Starting
    // from the press position counts travel made before the drag began.
    dragStartPointer_ = p ? p->ScreenToLocal(e.pressPosition) : e.pressPosition;
}

void ScrollRect::OnDrag(PointerEventData& e) {
    if (!content || !dragging_)
        return;
    RectTransform* p = content->parentRect();
    Vec2 now = p ? p->ScreenToLocal(e.position) : e.position;
    // The whole travel since the press is applied to the start position, so a pointer taken 50
    // units past the edge has to come back 50 before the content follows.
    Vec2 d = now - dragStartPointer_;
    if (!horizontal)
        d.x = 0;
    if (!vertical)
        d.y = 0;
    Vec2 before = content->anchoredPosition;
    content->anchoredPosition = Clamp(dragStartContent_ + d);
    const Time& t = engine().time();
    double dt = unscaledTime ? t.unscaledDeltaTime : t.deltaTime;
    // Taken from the clamped movement, so pushing against an edge gives 0 on that axis. With time
    // stopped the last velocity is kept instead of dividing by 0.
    if (dt > 0)
        velocity_ = (content->anchoredPosition - before) / float(dt);
    Refresh();
}

void ScrollRect::OnEndDrag(PointerEventData&) {
    dragging_ = false;
    if (!inertia)
        velocity_ = Vec2(0);
}

void ScrollRect::OnScroll(PointerEventData& e) {
    if (!content || dragging_)
        return;
    Vec2 d = e.scrollDelta * scrollSensitivity;
    if (!horizontal)
        d.x = 0;
    if (!vertical)
        d.y = 0;
    // Away from the user shows what is above: the content moves down, and right moves it left.
    const Vec2 from = animating_ ? animTo_ : content->anchoredPosition;
    // During an animation the step is added to its target, not to the place reached so far, so the
    // rest of that scroll is not lost.
    const Vec2 to = Clamp(from + Vec2(-d.x, -d.y));
    if (to == from)
        return;
    e.used = true;
    velocity_ = Vec2(0);
    animating_ = false;
    content->anchoredPosition = to;
    Refresh();
}

void ScrollRect::LateUpdate() {
    if (!content)
        return;
    const Time& t = engine().time();
    float dt = float(unscaledTime ? t.unscaledDeltaTime : t.deltaTime);
    if (animating_) {
        animTime_ += dt;
        float k = animDuration_ > 0 ? Clamp01(animTime_ / animDuration_) : 1.f;
        float e = EaseValue(Ease::OutCubic, k);
        // The end is assigned directly rather than through the easing sum, so no rounding error is
        // left in the final position.
        content->anchoredPosition = k >= 1 ? animTo_ : animFrom_ + (animTo_ - animFrom_) * e;
        if (k >= 1)
            animating_ = false;
    } else if (!dragging_ && inertia && glm::length(velocity_) > 1.f && dt > 0) {
        Vec2 next = Clamp(content->anchoredPosition + velocity_ * dt);
        if (next == content->anchoredPosition)
            velocity_ = Vec2(0);
        content->anchoredPosition = next;
        // The rate is the share of speed left after one second: at 0.25 a step of 0.5 s leaves
        // half and two such steps a quarter, so the decay does not depend on the frame rate.
        velocity_ *= std::pow(decelerationRate, dt);
    } else if (!dragging_) {
        velocity_ = Vec2(0);
    }
    // Runs at rest too, and so catches a content or viewport that has changed size.
    Refresh();
}

void ScrollRect::Refresh() {
    if (!content)
        return;
    if (!animating_) {
        Vec2 c = Clamp(content->anchoredPosition);
        content->anchoredPosition = c;
    }
    Vec2 n = normalizedPosition();
    Vec2 pos = content->anchoredPosition;
    if (pos != lastReported_) {
        // Stored before the event goes out, so a listener that calls Refresh without moving the
        // content does not set off another one.
        lastReported_ = pos;
        onValueChanged.Invoke(n);
    }
}

// ---------------------------------------------------------------- list view

void ListAdapter::DisposeRow(RectTransform& row) {
    row.engine().Destroy(row.gameObject());
}

ScrollRect& ListView::scrollRect() {
    if (!scroll_) {
        scroll_ = gameObject().GetComponent<ScrollRect>();
        if (!scroll_)
            scroll_ = &gameObject().AddComponent<ScrollRect>();
    }
    return *scroll_;
}

void ListView::Awake() {
    ScrollRect& s = scrollRect();
    if (!gameObject().GetComponent<RectMask>())
        gameObject().AddComponent<RectMask>();
    if (!s.content)
        s.content = &CreateUiObject("Content", &RectTransform::Of(gameObject()));
    scrollSub_ = s.onValueChanged.Subscribe([this](Vec2) { UpdateRows(); });
}

// Pins the content to the top or left edge, pivot included, and stretches it across the other
// axis. Having scrolled down 120 units then reads as anchoredPosition.y = 120, which scrollOffset
// relies on.
void ListView::ConfigureAxis() {
    // Rows are laid from the content's start edge; offsets are distances from it.
    ScrollRect& s = scrollRect();
    bool vertical = orientation == Orientation::Vertical;
    s.vertical = vertical;
    s.horizontal = !vertical;
    RectTransform& c = *s.content;
    if (vertical) {
        c.anchorMin = {0, 1};
        c.anchorMax = {1, 1};
        c.pivot = {0.5f, 1};
    } else {
        c.anchorMin = {0, 0};
        c.anchorMax = {0, 1};
        c.pivot = {0, 0.5f};
    }
}

void ListView::Start() {
    started_ = true;
    ConfigureAxis();
    scrollRect().content->anchoredPosition = Vec2(0);
    // Serves an adapter set before Start, for which SetAdapter built no rows yet.
    if (adapter_)
        ResetItems();
}

void ListView::OnDestroy() {
    scrollSub_.Reset();
}

void ListView::SetAdapter(ListAdapter* adapter) {
    adapter_ = adapter;
    for (auto& h : rows_)
        if (!h.alive.expired())
            h.index = -1;
    if (started_)
        ResetItems();
}

// With padding 10 at both ends, spacing 5 and sizes 40 and 60, the starts are 10 and 55 and the
// content is 55 + 60 + 10 = 125 long. Negative sizes count as 0, since FirstAt does a binary
// search and needs starts_ in ascending order.
void ListView::MeasureAll() {
    int n = adapter_ ? std::max(0, adapter_->ItemCount()) : 0;
    sizes_.resize(size_t(n));
    starts_.resize(size_t(n));
    float at = paddingStart;
    for (int i = 0; i < n; ++i) {
        sizes_[size_t(i)] = std::max(0.f, adapter_->ItemSize(i));
        starts_[size_t(i)] = at;
        at += sizes_[size_t(i)] + spacing;
    }
    RectTransform* c = scrollRect().content;
    if (c) {
        if (orientation == Orientation::Vertical) {
            c->sizeDelta = {0, contentSize()};
        } else {
            c->sizeDelta = {contentSize(), 0};
        }
    }
}

float ListView::contentSize() const {
    if (sizes_.empty())
        return paddingStart + paddingEnd;
    return starts_.back() + sizes_.back() + paddingEnd;
}

float ListView::ItemOffset(int index) const {
    if (index < 0 || index >= itemCount())
        return 0;
    return starts_[size_t(index)];
}

float ListView::viewportExtent() const {
    Vec2 s = scroll_ ? scroll_->viewportSize() : RectTransform::Of(gameObject()).size();
    return orientation == Orientation::Vertical ? s.y : s.x;
}

float ListView::scrollOffset() const {
    if (!scroll_ || !scroll_->content)
        return 0;
    Vec2 p = scroll_->content->anchoredPosition;
    // Scrolling on moves the content up, to positive y, or left, to negative x; the sign makes
    // both a growing distance.
    return orientation == Orientation::Vertical ? p.y : -p.x;
}

// Alignment 0 puts the item at the start of the view, 0.5 in the middle and 1 at the end. An item
// of 40 starting at 500 in a view of 200 with 0.5 gives 500 - 0.5 * 160 = 420, if the content is
// long enough. An index out of range gives the present offset, so nothing moves.
float ListView::TargetOffset(int index, float alignment) const {
    if (index < 0 || index >= itemCount())
        return scrollOffset();
    float ext = viewportExtent();
    float o = starts_[size_t(index)] - alignment * (ext - sizes_[size_t(index)]);
    return std::clamp(o, 0.f, std::max(0.f, contentSize() - ext));
}

void ListView::SetScrollOffset(float offset) {
    ScrollRect& s = scrollRect();
    if (!s.content)
        return;
    Vec2 p = orientation == Orientation::Vertical ? Vec2(s.content->anchoredPosition.x, offset)
                                                  : Vec2(-offset, s.content->anchoredPosition.y);
    s.ScrollTo(p, 0);
    // Needed besides the event, which does not come when the position is unchanged.
    UpdateRows();
}

void ListView::JumpTo(int index, float alignment) {
    if (!initialized())
        return;
    // A changed count is measured first, or the index would be checked against the old items and
    // the offset clamped to the old length.
    if (sizes_.size() != size_t(std::max(0, adapter_->ItemCount())))
        MeasureAll();
    SetScrollOffset(TargetOffset(index, alignment));
}

void ListView::ScrollTo(int index, float duration, float alignment) {
    if (!initialized())
        return;
    if (sizes_.size() != size_t(std::max(0, adapter_->ItemCount())))
        MeasureAll();
    float o = TargetOffset(index, alignment);
    ScrollRect& s = scrollRect();
    Vec2 p = orientation == Orientation::Vertical ? Vec2(s.content->anchoredPosition.x, o)
                                                  : Vec2(-o, s.content->anchoredPosition.y);
    s.ScrollTo(p, duration);
    UpdateRows();
}

int ListView::FirstAt(float offset) const {
    // The last item starting at or before `offset`.
    auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
    // With starts 10 and 55 an offset of 54 gives item 0 and 55 gives item 1. An offset before the
    // first start gives -1, raised to 0.
    int i = int(it - starts_.begin()) - 1;
    return std::max(i, 0);
}

bool ListView::IsVisible(int index) const {
    if (index < 0 || index >= itemCount())
        return false;
    float o = scrollOffset(), ext = viewportExtent();
    float a = starts_[size_t(index)], b = a + sizes_[size_t(index)];
    // Strict on both sides: an item that only touches the edge of the view does not count.
    return b > o && a < o + ext;
}

RectTransform* ListView::GetRow(int index) const {
    // Spares have index -1, so asking for -1 must not match them.
    for (auto& h : rows_)
        if (h.index == index && index >= 0 && !h.alive.expired())
            return h.rect;
    return nullptr;
}

std::vector<ListView::Row> ListView::VisibleRows() const {
    std::vector<Row> out;
    for (auto& h : rows_)
        if (h.index >= 0 && !h.alive.expired())
            out.push_back({h.index, h.rect});
    std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.index < b.index; });
    return out;
}

// Sets anchors and pivot too, since a reused row may come from the other orientation. h.index must
// lie within the measured items.
void ListView::Place(Holder& h) {
    RectTransform& r = *h.rect;
    float start = starts_[size_t(h.index)], size = sizes_[size_t(h.index)];
    if (orientation == Orientation::Vertical) {
        r.anchorMin = {0, 1};
        r.anchorMax = {1, 1};
        r.pivot = {0.5f, 1};
        r.anchoredPosition = {0, -start};
        r.sizeDelta = {0, size};
    } else {
        r.anchorMin = {0, 0};
        r.anchorMax = {0, 1};
        r.pivot = {0, 0.5f};
        r.anchoredPosition = {start, 0};
        r.sizeDelta = {size, 0};
    }
}

void ListView::ResetItems() {
    if (!started_ || !adapter_)
        return;
    ConfigureAxis();
    MeasureAll();
    // Rows are released before the update, so items still in view are bound anew and not merely
    // placed again.
    for (auto& h : rows_)
        if (h.index >= 0 && !h.alive.expired()) {
            adapter_->OnRowHidden(*h.rect, h.index);
            h.index = -1;
            h.rect->gameObject().SetActive(false);
        }
    scrollRect().Refresh();  // clamps the offset to the new content
    // Makes UpdateRows report the offset even when it is the same as before. It is called directly
    // because the ScrollRect reports only when the content has moved.
    lastOffset_ = -1;
    UpdateRows();
}

// Binds the shown rows again without measuring; a change of item sizes needs ResetItems.
void ListView::Refresh() {
    for (auto& h : rows_)
        if (h.index >= 0 && !h.alive.expired())
            adapter_->BindRow(*h.rect, h.index);
}

void ListView::RefreshItem(int index) {
    if (RectTransform* r = GetRow(index))
        adapter_->BindRow(*r, index);
}

void ListView::UpdateRows() {
    // Adapter calls and onScroll listeners can scroll the list and so lead back here; the nested
    // call returns at once, as rows_ is being walked. The guard clears the flag on an exception
    // too.
    if (!initialized() || updating_)
        return;
    struct Guard {
        bool& flag;
        explicit Guard(bool& f) : flag(f) { flag = true; }
        ~Guard() { flag = false; }
    } guard(updating_);
    // Comes first because the code below follows h.rect unchecked. expired is tested before the
    // pointer is used.
    std::erase_if(rows_, [](const Holder& h) {
        return h.alive.expired() || h.rect->gameObject().destroyed();
    });
    RectTransform* content = scrollRect().content;
    if (!content)
        return;
    if (sizes_.size() != size_t(std::max(0, adapter_->ItemCount()))) {
        // The count changed under us: same as a reset.
        MeasureAll();
        for (auto& h : rows_)
            if (h.index >= 0) {
                adapter_->OnRowHidden(*h.rect, h.index);
                h.index = -1;
                h.rect->gameObject().SetActive(false);
            }
        content->anchoredPosition = scrollRect().ClampedPosition();
    }

    // Items of 40 with spacing 10 start at 0, 50, 100 and so on. Offset 45 in a view of 100 finds
    // item 0, which ends at 40 and is skipped, and item 2 at the far end, so rows 1 and 2 show.
    // With no items or no extent, last stays -1 and all rows are hidden.
    float o = scrollOffset(), ext = viewportExtent();
    int first = 0, last = -1;
    if (!sizes_.empty() && ext > 0) {
        first = FirstAt(o);
        if (starts_[size_t(first)] + sizes_[size_t(first)] <= o && first + 1 < itemCount())
            ++first;
        last = FirstAt(o + ext);
        if (starts_[size_t(last)] >= o + ext && last > first)
            --last;
    }

    // Rows out of range are freed before new ones are sought, so the row that scrolls out can
    // serve the item that scrolls in.
    for (auto& h : rows_)
        if (h.index >= 0 && (h.index < first || h.index > last)) {
            adapter_->OnRowHidden(*h.rect, h.index);
            h.index = -1;
            h.rect->gameObject().SetActive(false);
        }

    for (int i = first; i <= last; ++i) {
        if (GetRow(i)) {
            // A row already shown keeps its binding but is placed again, since its size or start
            // may have been measured anew.
            for (auto& h : rows_)
                if (h.index == i)
                    Place(h);
            continue;
        }
        // The first spare that CanReuse accepts is taken, so an adapter can keep different kinds
        // of rows apart.
        Holder* use = nullptr;
        for (auto& h : rows_)
            if (h.index < 0 && adapter_->CanReuse(*h.rect, i)) {
                use = &h;
                break;
            }
        if (!use) {
            RectTransform& r = adapter_->CreateRow(i, *content);
            if (r.transform().parent() != &content->transform())
                r.transform().SetParent(&content->transform(), false);
            // An adapter may hand back a row it owns (a header) that we already hold.
            for (auto& h : rows_)
                if (h.rect == &r)
                    use = &h;
            if (!use) {
                // The address is taken after push_back, which may move the holders. The lifetime
                // kept beside the pointer shows when the row has been destroyed elsewhere.
                rows_.push_back({&r, r.lifetime(), -1});
                use = &rows_.back();
            }
        }
        // Activated and placed before BindRow, so the adapter finds the row at its final size.
        use->index = i;
        use->rect->gameObject().SetActive(true);
        Place(*use);
        adapter_->BindRow(*use->rect, i);
    }

    // Spare rows beyond the margin go.
    int spare = 0;
    // With margin 2 and five spares the last three are disposed of. Resetting alive marks them for
    // the erase below, as erasing here would upset the loop.
    for (auto& h : rows_)
        if (h.index < 0 && ++spare > margin) {
            adapter_->DisposeRow(*h.rect);
            h.alive.reset();
        }
    std::erase_if(rows_, [](const Holder& h) { return h.alive.expired(); });

    // Comes last, so a listener finds rows that match the offset it is given.
    if (o != lastOffset_) {
        lastOffset_ = o;
        onScroll.Invoke(o);
    }
}

// ---------------------------------------------------------------- layouts

namespace {
std::vector<RectTransform*> ActiveChildren(const GameObject& o) {
    std::vector<RectTransform*> out;
    // Hidden and destroyed children are passed over, so they take no place and leave no gap.
    for (Transform* c : o.transform().children())
        if (c->gameObject().activeSelf() && !c->gameObject().destroyed())
            if (auto* rt = c->gameObject().GetComponent<RectTransform>())
                out.push_back(rt);
    return out;
}
}  // namespace

int GridLayoutGroup::columns() const {
    int n = int(ActiveChildren(gameObject()).size());
    switch (constraint) {
        case Constraint::FixedColumnCount:
            return std::max(1, constraintCount);
        case Constraint::FixedRowCount: {
            int rows = std::max(1, constraintCount);
            // Rounded up: 7 children in 3 rows need 3 columns.
            return std::max(1, (n + rows - 1) / rows);
        }
        case Constraint::Flexible: {
            float w = RectTransform::Of(gameObject()).size().x - paddingLeft - paddingRight;
            float step = cellSize.x + spacing.x;
            // A row of n cells has n - 1 gaps, so one spacing is added to the width: 320 with
            // cells of 100 and spacing 10 gives 330 / 110 = 3. The result is at least 1, as Layout
            // divides by it.
            return step > 0 ? std::max(1, int(std::floor((w + spacing.x) / step))) : 1;
        }
    }
    return 1;
}

void GridLayoutGroup::Layout() {
    auto kids = ActiveChildren(gameObject());
    int cols = columns();
    for (size_t i = 0; i < kids.size(); ++i) {
        RectTransform& r = *kids[i];
        int col = int(i) % cols, row = int(i) / cols;
        r.anchorMin = r.anchorMax = {0, 1};
        r.sizeDelta = cellSize;
        // anchoredPosition places the pivot, so the pivot's share of the cell is added. Column 1
        // with cells of 100, spacing 10, no padding and a centred pivot gives 110 + 50 = 160. Rows
        // run down, hence the negative y.
        r.anchoredPosition = {
            paddingLeft + col * (cellSize.x + spacing.x) + r.pivot.x * cellSize.x,
            -(paddingTop + row * (cellSize.y + spacing.y) + (1 - r.pivot.y) * cellSize.y)};
    }
    if (fitContent) {
        int rows = kids.empty() ? 0 : (int(kids.size()) + cols - 1) / cols;
        float h =
            paddingTop + paddingBottom + rows * cellSize.y + std::max(0, rows - 1) * spacing.y;
        // Changes the height only, on which columns() does not depend, so the result does not
        // alter the column count.
        RectTransform::Of(gameObject()).SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, h);
    }
}

void LinearLayoutGroup::Layout() {
    auto kids = ActiveChildren(gameObject());
    float at = paddingStart;
    for (RectTransform* r : kids) {
        if (vertical) {
            // Read before the anchors change, since size() depends on them. They then meet in one
            // point on this axis, where sizeDelta alone keeps the height.
            float h = r->size().y;
            r->anchorMin = {0, 1};
            r->anchorMax = {1, 1};
            r->sizeDelta = {0, h};
            r->anchoredPosition = {0, -(at + (1 - r->pivot.y) * h)};
            at += h + spacing;
        } else {
            float w = r->size().x;
            r->anchorMin = {0, 0};
            r->anchorMax = {0, 1};
            r->sizeDelta = {w, 0};
            r->anchoredPosition = {at + r->pivot.x * w, 0};
            at += w + spacing;
        }
    }
    if (fitContent) {
        // Takes off the spacing counted after the last child. Heights 30 and 50 with spacing 5 and
        // padding 10 at both ends bring the running position to 100 and the total to 105.
        float total = kids.empty() ? paddingStart + paddingEnd : at - spacing + paddingEnd;
        RectTransform::Of(gameObject())
            .SetSizeWithCurrentAnchors(
                vertical ? RectTransform::Axis::Vertical : RectTransform::Axis::Horizontal, total);
    }
}

}  // namespace zv
