/*
 * Checks that a list of many items keeps just a handful of row objects and reuses them as it
 * scrolls. The list asks the adapter for item counts and sizes, has it create a row when no
 * existing one may be reused, and has it bind an item's content to a row. The adapter here records
 * those calls, so a test can compare what each row was last told to show with where it sits. After
 * the item count or sizes change, ResetItems() has to be called before rows and offsets are read.
 */
#include <gtest/gtest.h>

#include <map>

#include "platform/ui/scroll_view.h"
#include "ui_fixture.h"

namespace zv {
namespace {

using testing::UiFixture;

// Rows show their item's number; item 0 is a header with its own, taller row.
struct NumberAdapter : ListAdapter {
    int count = 10000;
    bool header = false;
    int created = 0, binds = 0;
    // The item each row was last bound to, which is how a recycled row with stale content is
    // caught.
    std::map<const RectTransform*, int> shown;
    RectTransform* headerRow = nullptr;

    int ItemCount() const override { return count; }
    float ItemSize(int i) const override { return header && i == 0 ? 250.f : 100.f; }
    RectTransform& CreateRow(int i, RectTransform& content) override {
        ++created;
        RectTransform& r = CreateUiObject(header && i == 0 ? "header" : "row", &content);
        r.gameObject().AddComponent<Image>();
        if (header && i == 0)
            headerRow = &r;
        return r;
    }
    void BindRow(RectTransform& row, int i) override {
        ++binds;
        shown[&row] = i;
    }
    bool CanReuse(const RectTransform& row, int i) const override {
        // With a header, the two comparisons must agree: the header row goes with item 0 alone,
        // and other rows with other items. Without one, any row fits any item.
        return !header || ((&row == headerRow) == (i == 0));
    }
};

struct UiListView : UiFixture {
    NumberAdapter adapter;
    ListView* list = nullptr;
    void SetUp() override {
        UiFixture::SetUp();
        RectTransform& r = Box("list", {0, 500, 400, 1000});
        list = &r.gameObject().AddComponent<ListView>();
        list->SetAdapter(&adapter);
        // One frame runs with the adapter already set, so the tests can read rows straight away.
        engine.Step();
    }
    // Every bound row shows its item and sits at its place in the viewport.
    void ExpectRowsConsistent() {
        // Screen y grows upwards while offsets grow downwards, hence the subtraction from the
        // viewport's top at 1500. With a scroll offset of 699550, item 7000 has its top at 1500 -
        // 450 = 1050. This holds for vertical lists only.
        Rect view = RectTransform::Of(list->gameObject()).screenRect();
        for (auto& row : list->VisibleRows()) {
            EXPECT_EQ(adapter.shown[row.rect], row.index);
            Rect r = row.rect->screenRect();
            float top = view.yMax() - (list->ItemOffset(row.index) - list->scrollOffset());
            EXPECT_NEAR(r.yMax(), top, 1e-2f);
            // A row that merely touches the viewport's edge does not count as visible.
            EXPECT_TRUE(r.Intersect(view).height > 0) << row.index;
        }
    }
};

TEST_F(UiListView, TenThousandItemsKeepOnlyVisibleRowsPlusMarginAndScrollToItem5000) {
    constexpr size_t kMaxVisible = 11;  // 1000 px of 100 px rows, split at both ends
    EXPECT_TRUE(list->initialized());
    EXPECT_EQ(list->itemCount(), 10000);
    EXPECT_FLOAT_EQ(list->contentSize(), 1000000.f);
    EXPECT_EQ(list->VisibleRows().size(), 10u);
    ExpectRowsConsistent();

    // The row ends at the viewport's top, so this 0.5 is no alignment, unlike the one given to
    // JumpTo below.
    list->ScrollTo(5000, 0.5f);
    size_t most = 0;
    for (int i = 0; i < 40; ++i) {
        engine.Step();
        most = std::max(most, list->rowCount());
        // The limit is checked on every frame, since a burst of extra rows in mid-scroll would be
        // gone by the end.
        EXPECT_LE(list->rowCount(), kMaxVisible + size_t(list->margin));
        EXPECT_LE(list->VisibleRows().size(), kMaxVisible);
    }
    EXPECT_TRUE(list->IsVisible(5000));
    ASSERT_NE(list->GetRow(5000), nullptr);
    EXPECT_EQ(list->VisibleRows().front().index, 5000);
    EXPECT_FLOAT_EQ(list->scrollOffset(), 500000.f);
    ExpectRowsConsistent();
    // This counts creations over the whole journey, so it fails if rows are made anew instead of
    // recycled.
    EXPECT_LE(size_t(adapter.created), kMaxVisible + size_t(list->margin));

    // Centred, then dragged by hand: the rows follow the finger (and with inertia,
    // keep gliding after it lifts).
    list->JumpTo(7000, 0.5f);
    // Without inertia the offset changes by the finger's travel alone. Centring leaves (1000 -
    // 100) / 2 = 450 px above the row, and dragging up by 250 px adds 250 to the offset.
    list->scrollRect().inertia = false;
    EXPECT_FLOAT_EQ(list->scrollOffset(), 7000 * 100.f - 450);
    Drag({200, 600}, {200, 850}, 5);
    EXPECT_NEAR(list->scrollOffset(), 7000 * 100.f - 450 + 250, 1.f);
    ExpectRowsConsistent();
    list->scrollRect().inertia = true;
    float before = list->scrollOffset();
    Drag({200, 600}, {200, 850}, 5);
    engine.RunFrames(300);  // the glide dies down in about four seconds
    // The finger accounts for 250 px, so at least 50 more must come from the glide.
    EXPECT_GT(list->scrollOffset(), before + 300);
    // The glide has to come to a full stop, not just become very slow.
    EXPECT_EQ(list->scrollRect().velocity(), Vec2(0));
    ExpectRowsConsistent();
}

TEST_F(UiListView, ReplacingTheItemsRebindsAndClampsTheOffset) {
    list->JumpTo(9000);
    adapter.count = 25;
    adapter.binds = 0;
    list->ResetItems();
    // The old offset of 900000 lies far past the new end. It is held at the 2500 px of content
    // less the 1000 px viewport, which shows items 15 to 24.
    EXPECT_FLOAT_EQ(list->scrollOffset(), 2500.f - 1000.f);
    EXPECT_EQ(list->VisibleRows().back().index, 24);
    EXPECT_GE(adapter.binds, 10);
    ExpectRowsConsistent();

    // Refresh rebinds the visible rows without moving them.
    adapter.binds = 0;
    list->Refresh();
    EXPECT_EQ(size_t(adapter.binds), list->VisibleRows().size());

    adapter.count = 3;  // shorter than the viewport: back at the top
    list->ResetItems();
    EXPECT_FLOAT_EQ(list->scrollOffset(), 0.f);
    EXPECT_EQ(list->VisibleRows().size(), 3u);
    adapter.count = 0;
    list->ResetItems();
    EXPECT_TRUE(list->VisibleRows().empty());
}

TEST_F(UiListView, HeaderRowIsUsedOnlyForItsOwnIndexAndSizesComeFromTheProvider) {
    adapter.header = true;
    // The existing rows were made without a header, so none of them may serve item 0 now and a
    // header row has to be created.
    list->ResetItems();
    ASSERT_NE(list->GetRow(0), nullptr);
    RectTransform* header = adapter.headerRow;
    EXPECT_EQ(list->GetRow(0), header);
    EXPECT_FLOAT_EQ(list->ItemOffset(1), 250.f);
    EXPECT_FLOAT_EQ(header->screenRect().height, 250.f);
    // The targets leave the header's range and come back, so it is put aside and taken up again.
    // The pointer was saved beforehand, so a second header row would fail the comparison.
    for (int target : {40, 0, 300, 1}) {
        list->ScrollTo(target, 0.2f);
        for (int i = 0; i < 15; ++i) {
            engine.Step();
            for (auto& row : list->VisibleRows())
                EXPECT_EQ(row.rect == header, row.index == 0) << row.index;
        }
        EXPECT_TRUE(list->IsVisible(target));
    }
    ExpectRowsConsistent();
}

TEST_F(UiListView, ScrollNoticesAndHorizontalLists) {
    std::vector<float> offsets;
    auto sub = list->onScroll.Subscribe([&](float o) { offsets.push_back(o); });
    list->JumpTo(10);
    ASSERT_FALSE(offsets.empty());
    EXPECT_FLOAT_EQ(offsets.back(), 1000.f);

    NumberAdapter side;
    side.count = 50;
    RectTransform& r = Box("bar", {0, 0, 1000, 100});
    auto& bar = r.gameObject().AddComponent<ListView>();
    bar.orientation = ListView::Orientation::Horizontal;
    bar.spacing = 10;
    bar.SetAdapter(&side);
    engine.Step();
    // Spacing goes between items only, so 50 items have 49 gaps.
    EXPECT_FLOAT_EQ(bar.contentSize(), 50 * 100 + 49 * 10.f);
    EXPECT_EQ(bar.VisibleRows().size(), 10u);  // 0..9; 9 starts at 990
    bar.JumpTo(20, 0.5f);
    // Items start every 110 px, so item 20 starts at 2200. Less 450 for centring that is 1750,
    // which puts its middle at 2250 - 1750 = 500.
    EXPECT_FLOAT_EQ(bar.scrollOffset(), 20 * 110 - 450.f);
    RectTransform* row = bar.GetRow(20);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->screenRect().center().x, 500.f);
}

}  // namespace
}  // namespace zv
