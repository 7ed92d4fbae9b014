// The two-digit ticker and the end-of-level panel it counts on, on a fixed clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "play/in_level_screens.h"

namespace zv {
namespace {

// Sets up a ticker over two bare columns and records how often, and at what engine time, it
// reports its end.
class Ticker : public ::testing::Test {
  protected:
    void SetUp() override {
        // KillAll takes no engine: running tweens are shared by all tests, and any left over could
        // reach objects of an engine that no longer exists.
        tween::KillAll();
        Canvas& canvas = CreateCanvas("Canvas");
        RectTransform& root = RectTransform::Of(canvas.gameObject());
        ones = &CreateUiObject("Ones", &root);
        tens = &CreateUiObject("Tens", &root);
        // A value other than zero, so that a ticker that wrote x along with y would be noticed.
        ones->anchoredPosition.x = 40;
        ticker = &root.gameObject().AddComponent<NumberTickerController>();
        ticker->textDigit1 = ones;
        ticker->textDigit2 = tens;
        ends = ticker->onAnimationEnd.Subscribe([this] {
            ++endCount;
            endedAt = engine.time().time;
        });
    }
    // Runs while the engine and the columns still exist, since the fixture's members are destroyed
    // only afterwards.
    void TearDown() override { tween::KillAll(); }
    void Pass(double seconds) {
        // Rounds to the nearest frame at 60 a second: 1.25 s is 75 steps, and a product that lands
        // just under a whole number does not lose one.
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i)
            engine.Step();
    }

    // Declared first so that it is destroyed last, after the subscription to a component that
    // lives in it.
    Engine engine{std::make_unique<FixedClock>(1.0 / 60), 1};
    RectTransform *ones = nullptr, *tens = nullptr;
    NumberTickerController* ticker = nullptr;
    Subscription ends;
    int endCount = 0;
    double endedAt = -1;
};

TEST_F(Ticker, ShowsAtMost99) {
    ticker->SetValue(123);
    Pass(3);
    // A digit d rests at y = 100 * d, so 123, held to 99, puts both columns at 900.
    EXPECT_FLOAT_EQ(tens->anchoredPosition.y, 900);
    EXPECT_FLOAT_EQ(ones->anchoredPosition.y, 900);
    EXPECT_FLOAT_EQ(ones->anchoredPosition.x, 40);  // x is kept
    EXPECT_EQ(endCount, 1);
}

TEST_F(Ticker, EachColumnTakesItsOwnStepsAndTheEndIsReportedOnce) {
    ticker->SetValue(42);
    Pass(3);
    ASSERT_EQ(endCount, 1);
    const double start = engine.time().time;
    // 7 is shown as 07, so the tens go from 4 to 0 and the ones from 2 to 7, at 0.3 s a step. At
    // 1.25 s the tens have arrived and the ones have not, so the end may not be reported yet.
    ticker->SetValue(7);
    Pass(1.25);
    EXPECT_FLOAT_EQ(tens->anchoredPosition.y, 0);  // 4 steps: 1.2 s
    EXPECT_LT(ones->anchoredPosition.y, 700);      // 5 steps: 1.5 s
    EXPECT_EQ(endCount, 1);
    Pass(1);
    EXPECT_FLOAT_EQ(ones->anchoredPosition.y, 700);
    EXPECT_EQ(endCount, 2);
    // The slower column sets the end: 5 * 0.3 = 1.5 s, with three frames of slack.
    EXPECT_NEAR(endedAt - start, 1.5, 0.05);

    // Shown again, both columns start from 0.
    ticker->gameObject().SetActive(false);
    ticker->gameObject().SetActive(true);
    // No step runs in between, so switching the object off and on does the reset by itself.
    EXPECT_FLOAT_EQ(ones->anchoredPosition.y, 0);
    EXPECT_FLOAT_EQ(ones->anchoredPosition.x, 40);
}

TEST_F(Ticker, EndPanelPopsInAndCountsDownToRetry) {
    // The cases fix which verdict wins: no stars gives TRY HARDER even with a high score, and with
    // stars a high score comes before the plain praise.
    struct Case {
        int stars;
        bool highScore;
        const char* status;
    };
    for (const Case& k :
         {Case{0, true, "TRY HARDER"}, Case{2, true, "HIGH SCORE"}, Case{3, false, "GOOD!"}}) {
        SCOPED_TRACE(k.status);
        GameObject& o = engine.CreateObject("End Panel");
        // Built while inactive and switched on at the end, so the controller first runs with its
        // references in place.
        o.SetActive(false);
        Canvas& canvas = o.AddComponent<Canvas>();
        RectTransform& root = RectTransform::Of(o);
        auto& end = o.AddComponent<FinalEndUIController>();
        end.ntc = ticker;
        end.panel = &CreateUiObject("Panel", &root).transform();
        end.statusText = &CreateUiObject("Status", &root).gameObject().AddComponent<Text>();
        GameObject& restart = CreateUiObject("Restart", &root).gameObject();
        restart.AddComponent<Image>();
        end.restartButton = &restart.AddComponent<Button>();
        end.restartButtonText = &CreateUiObject("Label", &root).gameObject().AddComponent<Text>();
        end.particles =
            &CreateUiObject("Particles", &root).gameObject().AddComponent<ParticleEmitter>();
        o.SetActive(true);
        engine.Step();
        // The state before a result is given, so the changes checked further down must come from
        // what follows.
        EXPECT_EQ(canvas.sortingOrder, FinalEndUIController::kShownOrder);
        EXPECT_FALSE(end.restartButton->interactable());
        EXPECT_FLOAT_EQ(end.panel->localScale.x, 0);
        EXPECT_FALSE(end.particles->gameObject().activeSelf());

        int ended = 0;
        // The panels of all cases share one ticker. Sending its columns back to 0 makes each count
        // last stars * 0.3 s; without it the third case would go from 2 to 3 in a single step.
        ticker->gameObject().SetActive(false);
        ticker->gameObject().SetActive(true);
        end.ShowStarAnimation(k.stars, k.highScore, [&] { ++ended; });
        EXPECT_EQ(end.statusText->text, k.status);
        // The ticker (up to 0.9 s), half a second, then the verdict pops in.
        Pass(k.stars * 0.3 + 0.5 + 0.35);
        EXPECT_EQ(ended, 1);
        EXPECT_FLOAT_EQ(end.statusText->transform().localScale.x, 1);
        EXPECT_TRUE(end.particles->gameObject().activeSelf());
        // One number a second: 3 here, 1 after two more seconds, and the button is released only
        // when the third second is over.
        EXPECT_EQ(end.restartButtonText->text, "3");
        Pass(2);
        EXPECT_EQ(end.restartButtonText->text, "1");
        EXPECT_FALSE(end.restartButton->interactable());
        Pass(1.1);
        EXPECT_EQ(end.restartButtonText->text, "RETRY");
        EXPECT_TRUE(end.restartButton->interactable());
        EXPECT_EQ(canvas.sortingOrder, FinalEndUIController::kRetryOrder);
        // Removed before the next case, which ties the same ticker to a new panel.
        engine.DestroyImmediate(o);
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

TEST(TutorialDemoGesture, EachSchemeShowsItsOwnGesture) {
    TutorialDemo demo;
    EXPECT_EQ(TutorialDemo::GestureFor(TutorialType::PianoTiles), TutorialDemo::Gesture::Tap);
    EXPECT_EQ(TutorialDemo::GestureFor(TutorialType::ZigZagMode), TutorialDemo::Gesture::Turn);
    EXPECT_EQ(TutorialDemo::GestureFor(TutorialType::RailsMode), TutorialDemo::Gesture::Swipe);
    EXPECT_EQ(TutorialDemo::GestureFor(TutorialType::FirstPlay), TutorialDemo::Gesture::Drag);
    // The time one tile takes. The times below are fractions of it, so they hold for another loop
    // length or tile count.
    const double beat = TutorialDemo::kLoopSeconds / TutorialDemo::kTiles;
    // Dragging holds the finger down and glides it between tiles; tapping presses on the beat
    // only and never moves between beats.
    demo.gesture = TutorialDemo::Gesture::Drag;
    EXPECT_TRUE(demo.PressedAt(beat * 0.5));
    EXPECT_NE(demo.FingerAt(beat * 0.5).x, demo.FingerAt(beat * 0.1).x);
    demo.gesture = TutorialDemo::Gesture::Tap;
    // Just after beat 1 the finger is down; halfway to beat 2 it is up again.
    EXPECT_TRUE(demo.PressedAt(beat * 1.05));
    EXPECT_FALSE(demo.PressedAt(beat * 1.5));
    EXPECT_EQ(demo.FingerAt(beat * 1.2).x, demo.FingerAt(beat * 1.8).x);
    // The loop comes round to where it began.
    for (auto g :
         {TutorialDemo::Gesture::Drag, TutorialDemo::Gesture::Turn, TutorialDemo::Gesture::Swipe}) {
        demo.gesture = g;
        // Times past the end wrap round: 0.01 s into the second loop must match 0.01 s into the
        // first, within half a unit.
        EXPECT_NEAR(demo.FingerAt(0.01).x, demo.FingerAt(TutorialDemo::kLoopSeconds + 0.01).x, 0.5);
    }
}

TEST(TutorialItems, EveryKindHasItsText) {
    const auto items = TutorialPanel::DefaultItems();
    // Walks the enum by value and takes ZigZagMode as the last kind; a kind added after it needs
    // this bound moved.
    for (int t = 0; t <= int(TutorialType::ZigZagMode); ++t) {
        const bool found = std::any_of(items.begin(), items.end(), [&](const auto& i) {
            return i.type == TutorialType(t) && !i.name.empty() && !i.detail.empty();
        });
        EXPECT_TRUE(found) << t;
    }
}

}  // namespace
}  // namespace zv
