// The instrument picker's rows, mark and scroll on a fixed clock, and the names and icons a
// channel's instrument goes by.
#include <gtest/gtest.h>

#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/scroll_view.h"
#include "play/instrument_selection.h"

namespace zv {
namespace {

// Builds the picker on a bare canvas and keeps the programs it reports, in order. Tweens are
// cleared before and after each test because they are not tied to one engine.
class Picker : public ::testing::Test {
  protected:
    void SetUp() override {
        tween::KillAll();
        Canvas& canvas = CreateCanvas("Canvas");
        picker = &BuildInstrumentSelection(RectTransform::Of(canvas.gameObject()));
        chosen = picker->OnUpdateChannelPreset.Subscribe([this](int p) { programs.push_back(p); });
        engine.Step();
    }
    void TearDown() override { tween::KillAll(); }
    void Pass(double seconds) {
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i)
            engine.Step();
    }

    Engine engine{std::make_unique<FixedClock>(1.0 / 60), 1};
    InstrumentSelectionController* picker = nullptr;
    Subscription chosen;
    std::vector<int> programs;
};

TEST_F(Picker, OpenedOnProgram41ItMarksTheSecondOfFamily5AndScrollsToItAfterAFifthOfASecond) {
    picker->Show(41);
    // 128 programs in 16 families make 8 to a family: 41 = 5 * 8 + 1, the second button under
    // title 5, counting from 0.
    ASSERT_EQ(picker->buttons().size(), 128u);
    ASSERT_EQ(picker->titles().size(), 16u);
    EXPECT_EQ(picker->titles()[5]->text->text, "STRINGS");
    for (const InstrumentButtonController* b : picker->buttons())
        EXPECT_EQ(b->isActive(), b->index == 41) << b->index;
    EXPECT_EQ(picker->buttons()[41]->text->text, "Viola");
    ASSERT_EQ(picker->scrollIbc, picker->buttons()[41]);
    const float before = picker->levelButtonContainer->anchoredPosition.y;
    // Nine frames, still short of the 0.2 s wait. The half second after it covers the rest of the
    // wait and the scroll.
    Pass(0.15);
    EXPECT_EQ(picker->levelButtonContainer->anchoredPosition.y, before);
    Pass(0.5);
    // Family 5's title sits at the top of the view.
    const float titleTop = -RectTransform::Of(picker->titles()[5]->gameObject()).anchoredPosition.y;
    // Titles lie below the container's top at negative y, so the container rises by the same
    // distance: a title at -900 would need 900.
    EXPECT_NEAR(picker->levelButtonContainer->anchoredPosition.y, titleTop, 1);
}

TEST_F(Picker, APressReportsTheProgramAndMovesTheMark) {
    picker->Show(0);
    picker->buttons()[3]->button->Press();
    // The press alone is in the list: opening on program 0 marks it without reporting it.
    EXPECT_EQ(programs, std::vector<int>{3});
    EXPECT_TRUE(picker->buttons()[3]->isActive());
    EXPECT_FALSE(picker->buttons()[0]->isActive());
    picker->Hide();
    EXPECT_FALSE(picker->gameObject().activeSelf());
}

TEST_F(Picker, CatModeShowsTheCatFamilies) {
    picker->catMode = true;
    picker->Show(0);
    EXPECT_EQ(picker->titles()[0]->text->text, "PURRING KEYS");
    EXPECT_EQ(picker->titles()[0]->icon->sprite, CatInstruments()[0].icon);
    // Cat mode changes the family's title and icon, but the program under it keeps its own name.
    EXPECT_EQ(picker->buttons()[0]->text->text, "Acoustic Grand Piano");
}

TEST(ChannelInstrument, PercussionIsTheStandardKitUnderFamily14) {
    EXPECT_EQ(ChannelInstrumentName(0, 0), "Acoustic Grand Piano");
    EXPECT_EQ(ChannelInstrumentName(9, 0), "Standard Kit");
    // Channel 9, counted from 0, is the percussion channel, so program 0 does not lead to family 0
    // there. Elsewhere the family is program / 8, which gives 5 for 41.
    EXPECT_EQ(ChannelInstrumentIcon(9, 0, false), GeneralMidiInstruments()[14].icon);
    EXPECT_EQ(ChannelInstrumentIcon(0, 41, false), GeneralMidiInstruments()[5].icon);
    EXPECT_EQ(ChannelInstrumentIcon(0, 41, true), CatInstruments()[5].icon);
    for (bool cat : {false, true})
        for (const Instrument& f : InstrumentsFor(cat)) {
            // The picker's titles show these, so an empty one would leave a gap in its list.
            EXPECT_FALSE(f.icon.empty());
            EXPECT_FALSE(f.name.empty());
        }
}

}  // namespace
}  // namespace zv
