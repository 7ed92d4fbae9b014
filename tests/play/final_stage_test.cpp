// The final stage: where its gates and tiles stand, the multiplier, speed and instrument
// after each landing, the gate signs, and the needle screen after a win.
#include <gtest/gtest.h>

#include "platform/midi/general_midi.h"

#include <algorithm>
#include <cmath>

#include "level_fixture.h"
#include "platform/engine/random.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "play/ad_gate.h"
#include "play/final_stage.h"
#include "play/score_controller.h"

namespace zv {
namespace {

using testing::LevelFixture;

// Checks the final stage from its geometry to the payout after the win. The layout tests call a
// pure function with a seeded random source and compare places, notes and signs with the formula.
// The run tests lay out a stage on a real level and report landings by hand, following how each
// one moves the multiplier, diamonds, speed and instrument. The needle tests drive the screen that
// multiplies the diamonds once more, with a fake ad gate whose results the test fires itself.
TEST(FinalStageLayout, SectionsGatesAndTilesFollowTheGeometry) {
    LevelTuning t;
    FinishLayout f;
    f.finalStage = true;
    f.finishStartPos = Vec3(0, -0.05f, 100);
    Gradient g;  // default: white to white is enough for the places
    Random r(7);
    const FinalStageLayout s = LayOutFinalStage(f, t, g, r);
    // A section is a gap of S followed by seven tiles of length L, so sections repeat every P = 7
    // * L + S. The sideways reach is half of the full and playable widths together.
    const float L = t.finishNoteLength, S = t.sectionSpacing, P = 7 * L + S;
    const float half = (t.width + t.playableWidth) / 2;

    std::vector<int> sorted = s.instruments;
    std::sort(sorted.begin(), sorted.end());
    // The shuffle may change the order but must neither lose nor repeat an instrument, so the
    // sorted result has to equal the tuning's list.
    EXPECT_EQ(sorted, t.instrumentIndices);

    ASSERT_EQ(s.gates.size(), 6u);
    const char* signs[] = {"1.1X", "1.2X", "1.3X", "1.4X", "1.5X", "1.6X"};
    for (int w = 0; w < 6; ++w) {
        SCOPED_TRACE(w);
        const FinalStageGate& gate = s.gates[size_t(w)];
        // The middle of gap w.
        EXPECT_NEAR(gate.position.z, 100 + w * P + S / 2, 1e-4);
        EXPECT_EQ(FinalStageMultiplierCanvasController::MultiplierText(gate.multiplier), signs[w]);
        EXPECT_EQ(gate.instrumentIndex, s.instruments[size_t(w)]);
    }

    ASSERT_EQ(s.tiles.size(), 42u);
    for (const FinalStageTile& tile : s.tiles) {
        SCOPED_TRACE(tile.section * 10 + tile.column);
        // Column 0 starts right after its section's gap and each further column lies one tile
        // length on. The notes climb with it, from 66 to 72 in every row.
        EXPECT_NEAR(tile.position.z, 100 + tile.section * P + S + tile.column * L, 1e-4);
        EXPECT_FLOAT_EQ(tile.position.y, -0.05f);
        EXPECT_EQ(tile.note.Value, 66 + tile.column);
        EXPECT_EQ(tile.note.Command, midi::kNoteOn);
        EXPECT_EQ(tile.note.Velocity, 100);
        EXPECT_EQ(tile.note.Channel, 0);
        EXPECT_EQ(tile.note.Duration, 300);
    }
    // Even rows curve out to one side over their seven tiles, odd rows to the other.
    EXPECT_NEAR(s.tiles[0].offsetX, 0, 1e-5);
    EXPECT_NEAR(s.tiles[6].offsetX, half, 1e-5);
    // Tiles are stored row by row, so 7 + 6 is the last tile of the second row.
    EXPECT_NEAR(s.tiles[7 + 6].offsetX, -half, 1e-5);
    // The curve is a quarter sine over the columns: column 3 of 6 is at 45 degrees, about 0.71 of
    // the full reach, and column 6 at 90 degrees has all of it.
    EXPECT_NEAR(s.tiles[3].offsetX, half * std::sin(3.14159265f / 4), 1e-4);
}

TEST(FinalStageLayout, ShuffleFollowsTheSeed) {
    LevelTuning t;
    FinishLayout f;
    Gradient g;
    // Two sources with one seed are needed, since drawing twice from a single source would
    // continue its sequence and give another order.
    Random a(3), b(3);
    EXPECT_EQ(LayOutFinalStage(f, t, g, a).instruments, LayOutFinalStage(f, t, g, b).instruments);
}

class FinalStageRun : public LevelFixture {
  protected:
    // Wires the stage to the score as the game does: a landing sets the multiplier through the
    // callback, and the score recomputes the level's diamonds. The stage is declared after the
    // score and so destroyed before it, which keeps the callback's target alive.
    void SetUp() override {
        LevelFixture::SetUp();
        LevelInfo l = Catalogue({});
        level = &NewController(l);
        score = std::make_unique<ScoreController>(*level);
        stage = std::make_unique<FinalStage>(*level);
        stage->setMultiplier = [this](float m) { score->SetCurrentMultiplier(m); };
        FinishLayout f;
        f.finalStage = true;
        f.finishStartPos = Vec3(0, -0.05f, 50);
        stage->LayOut(level->layout, f);
    }
    LevelController* level = nullptr;
    std::unique_ptr<ScoreController> score;
    std::unique_ptr<FinalStage> stage;
};

TEST_F(FinalStageRun, MultiplierAlwaysComesFromTheDiamondsAtTheLastNote) {
    level->_diamonds = level->oldDiamonds = 12;
    for (int expected : {13, 14, 15}) {
        stage->OnFinalJumpLanded();
        EXPECT_EQ(level->_diamonds, expected);
    }
    EXPECT_NEAR(level->currentMultiplier, 1.3f, 1e-5);
}

TEST_F(FinalStageRun, SpeedRisesToNinetyAndTheLastInstrumentStays) {
    EXPECT_FLOAT_EQ(level->currentFinalStageSpeed, level->tuning.initialFinalStageSpeed);
    const std::vector<int> order = stage->layout().instruments;
    for (int landing = 0; landing < 6; ++landing) {
        stage->OnFinalJumpLanded();
        EXPECT_EQ(level->currentFinalInstrument, order[size_t(landing)]);
        // The instrument must also reach the sound output as a forced preset on channel 0; the
        // level's field alone would change nothing audible.
        EXPECT_EQ(sink.ForcedPreset(0), order[size_t(landing)]);
    }
    EXPECT_NEAR(level->currentMultiplier, 1.6f, 1e-5);
    EXPECT_NEAR(level->currentFinalStageSpeed, 90, 1e-3);
    // Landings beyond the last gate keep the last instrument, while the speed still climbs: three
    // more take it from 90 to 120.
    for (int more = 0; more < 3; ++more) {
        stage->OnFinalJumpLanded();
        EXPECT_EQ(level->currentFinalInstrument, order.back());
    }
    EXPECT_NEAR(level->currentFinalStageSpeed, 120, 1e-3);
}

TEST(FinalStageInstruments, NextEntryStaysOnTheLast) {
    const std::vector<int> order{10, 0, 25};
    // Minus one stands for no instrument yet, because 0 is a real program. The current entry is
    // found by its value, so the list must not hold duplicates.
    EXPECT_EQ(FinalStage::NextInstrument(-1, order), 10);
    EXPECT_EQ(FinalStage::NextInstrument(10, order), 0);
    EXPECT_EQ(FinalStage::NextInstrument(0, order), 25);
    EXPECT_EQ(FinalStage::NextInstrument(25, order), 25);
}

TEST_F(FinalStageRun, GateSignsNameTheInstrumentAndItsFamily) {
    GameObject* items = stage->finishItems();
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->name, "Finish Items");
    auto signs = items->GetComponentsInChildren<FinalStageMultiplierCanvasController>();
    ASSERT_EQ(signs.size(), 6u);
    FinalStageMultiplierCanvasController& s = *signs[1];
    s.multiplierText = &engine.CreateObject("m").AddComponent<Text>();
    s.instrumentText = &engine.CreateObject("i").AddComponent<Text>();
    s.instrumentImage = &engine.CreateObject("img").AddComponent<Image>();
    // The shuffle decides the sign's own instrument, so a fixed one is put in before the first
    // frame, when the sign fills its texts. Families hold eight programs each, and 25 / 8 gives
    // family 3.
    s.instrumentIndex = 25;
    engine.RunFrames(1);
    EXPECT_EQ(s.multiplierText->text, "1.2X");
    EXPECT_EQ(s.instrumentText->text, "Acoustic Guitar (steel)");
    EXPECT_EQ(s.instrumentImage->sprite, "family3");
    EXPECT_EQ(midi::GeneralMidiProgramName(0), "Acoustic Grand Piano");
    EXPECT_EQ(midi::GeneralMidiProgramName(127), "Gunshot");
    // Program numbers run from 0 to 127; one past the end gives an empty name.
    EXPECT_EQ(midi::GeneralMidiProgramName(128), "");
}

TEST(DiamondNeedle, ZonesGiveFiveThreeAndTwo) {
    struct Case {
        float degrees;
        int multiplier;
    } cases[] = {{0, 5},   {4.9f, 5},  {-4.9f, 5}, {5, 3},  {10, 3},
                 {-10, 3}, {16.9f, 3}, {17, 2},    {20, 2}, {-24, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(DiamondMultiplierController::NeedleMultiplier(c.degrees), c.multiplier)
            << c.degrees;
}

// Records what was asked for and finishes nothing by itself. The tests fire the finished and
// success events, so they can look at the screen while an ad is still pending.
class FakeAds : public AdGate {
  public:
    bool CanDisplayAd() override { return canDisplay; }
    void ShowInterstitial(const std::string& location) override {
        interstitials.push_back(location);
    }
    bool RewardedReady() const override { return true; }
    void ShowRewarded(AdRewardMode mode, const std::string&) override { rewarded.push_back(mode); }
    bool canDisplay = true;
    std::vector<std::string> interstitials;
    std::vector<AdRewardMode> rewarded;
};

class NeedleScreen : public LevelFixture {
  protected:
    void SetUp() override {
        LevelFixture::SetUp();
        level = &NewController(Catalogue({}));
        level->_diamonds = 12;
        GameObject& o = engine.CreateObject("Diamond Multiplier");
        // The object is inactive while its fields are filled in, so the screen does not start with
        // them unset. Each test switches it on when its own settings are ready.
        o.SetActive(false);
        screen = &o.AddComponent<DiamondMultiplierController>();
        screen->level = level;
        screen->ads = &ads;
        screen->currentDiamonds = &engine.CreateObject("c").AddComponent<Text>();
        screen->multipliedDiamonds = &engine.CreateObject("x").AddComponent<Text>();
        screen->multiplierIndicator = &engine.CreateObject("needle").transform();
        screen->noThanksButton = &engine.CreateObject("no").AddComponent<CanvasGroup>();
        screen->playSound = [this](AudioNames n) { sounds.push_back(n); };
        screen->updateScore = [this] { ++scoreUpdates; };
        ends = screen->OnEndOrSkip.Subscribe([this] { ++ended; });
    }
    LevelController* level = nullptr;
    DiamondMultiplierController* screen = nullptr;
    FakeAds ads;
    Subscription ends;
    std::vector<AudioNames> sounds;
    int scoreUpdates = 0, ended = 0;
};

TEST_F(NeedleScreen, StoppedNeedlePaysItsZoneAfterTheVideo) {
    screen->speed = 0;  // the needle stays in the middle: 5x
    screen->gameObject().SetActive(true);
    engine.RunFrames(2);
    EXPECT_EQ(screen->currentDiamonds->text, "12");
    EXPECT_EQ(screen->multipliedDiamonds->text, "60");
    screen->OnTapRewarded();
    EXPECT_TRUE(screen->stopped());
    EXPECT_EQ(ads.rewarded, std::vector<AdRewardMode>{AdRewardMode::WinMultiplier});
    // The success event is shared by all reward kinds, so the screen has to ignore a kind it did
    // not ask for, even while waiting for its own.
    ads.rewardedSuccess.Invoke(AdRewardMode::Song);  // another screen's reward
    EXPECT_EQ(level->_diamonds, 12);
    ads.rewardedSuccess.Invoke(AdRewardMode::WinMultiplier);
    EXPECT_EQ(level->_diamonds, 60);
    EXPECT_EQ(scoreUpdates, 1);
    EXPECT_EQ(sounds, std::vector<AudioNames>{AudioNames::MultiplyDiamond});
    EXPECT_EQ(ended, 1);
}

TEST_F(NeedleScreen, NeedleSwingsAndTheRefusalAppearsLate) {
    screen->gameObject().SetActive(true);
    EXPECT_FALSE(screen->noThanksButton->gameObject().activeSelf());
    // A quarter swing: sin(angle) = 1 puts the needle at the edge, 2x.
    engine.RunFrames(24);  // 0.4 s at 4 rad/s = 1.6 rad
    EXPECT_EQ(screen->multiplier, 2);
    // The angle is 24 * sin(1.6), about 23.99 degrees, well inside the outer zone. Near the peak
    // the sine is so flat that one frame more or less moves it by about 0.1, within the tolerance.
    EXPECT_NEAR(screen->multiplierIndicator->localEulerAngles().z, 24 * std::sin(1.6f), 0.2f);
    // After 124 frames, about 2.1 s, the refusal is active but still fading in; after 185 frames,
    // about 3.1 s, it is fully visible.
    engine.RunFrames(100);
    EXPECT_TRUE(screen->noThanksButton->gameObject().activeSelf());
    EXPECT_LT(screen->noThanksButton->alpha, 1);
    engine.RunFrames(61);
    EXPECT_FLOAT_EQ(screen->noThanksButton->alpha, 1);
}

TEST_F(NeedleScreen, NoThanksShowsAnInterstitialWhenOneMayShow) {
    screen->gameObject().SetActive(true);
    screen->OnTapNoThanks();
    EXPECT_EQ(ads.interstitials, std::vector<std::string>{"diamond-multiplier"});
    EXPECT_EQ(ended, 0);
    ads.interstitialFinished.Invoke();
    EXPECT_EQ(ended, 1);
    // A repeated finish must not end the screen twice, so the first one has to use up the wait.
    ads.interstitialFinished.Invoke();
    EXPECT_EQ(ended, 1);

    ads.canDisplay = false;
    // Switching the object off and on starts the screen again for a second refusal. With no ad
    // allowed, it ends at once and asks for no further interstitial.
    screen->gameObject().SetActive(false);
    screen->gameObject().SetActive(true);
    screen->OnTapNoThanks();
    EXPECT_EQ(ended, 2);
    EXPECT_EQ(ads.interstitials.size(), 1u);
}

}  // namespace
}  // namespace zv
