/*
 * Drives ScoreController directly through hits, pickups, gate choices and saves, then reads the
 * results back from the level, the profile and the UI objects. The fixture builds one level and
 * one score controller per test, and replaces the spawn and property hooks with counters and a
 * map. Score, combo, stars and diamonds of the attempt live in the LevelController, while totals
 * and records live in the UserSettings singleton, so tests seed either side before calling
 * SaveScoreValues or UpdateScore. Popup and counter tests also step the engine, because those
 * texts change over frames.
 */
#include "play/score_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/level_group.h"
#include "level_fixture.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "track/gate_operation.h"

namespace zv {
namespace {

using testing::SongBytes;

// Holds what the hooks and the HUD pointer refer to, so a test can set up only the parts it needs.
// A hook or UI pointer that a test does not assign keeps the controller's own default.
class Scoring : public testing::LevelFixture {
  protected:
    // The level comes first because the score controller is constructed over it. The fixed id
    // "song-a" is the key under which the tests seed and read the per-level records.
    void SetUp() override {
        LevelFixture::SetUp();
        LevelInfo info = Catalogue(SongBytes({{{0, 60}, {480, 64}, {960, 67}}}));
        info.localId = "song-a";
        level = &NewController(info);
        level->profile = &UserSettings::Instance();
        runner = &engine.CreateObject("Runner");
        score = std::make_unique<ScoreController>(*level);
        score->character = [this] { return &runner->transform(); };
        // Counting replaces real flying objects, so a test sees how many were requested at once,
        // without running frames. The scale check applies to each diamond spawned in the tests
        // that use this fixture.
        score->spawnDiamond = [this](const Vec3&, float scale, double) {
            ++flyingDiamonds;
            EXPECT_EQ(scale, 2.f);
        };
        score->spawnStar = [this](const Vec3&, float, Image&) { ++flyingStars; };
        // Keeps the last value sent per key, so a repeated save overwrites the earlier one.
        score->setUserProperty = [this](const std::string& k, const std::string& v) {
            properties[k] = v;
        };
    }
    // The score controller goes before the base fixture takes down the level it was built over.
    // The level group is static, so songs pushed by one test would otherwise still be listed in
    // the next.
    void TearDown() override {
        score.reset();
        LevelGroupController::Reset();
        LevelFixture::TearDown();
    }

    // Asks for the singleton on each call instead of keeping a reference, so after
    // UserSettings::Reset a test reads the reloaded settings.
    UserSettings& profile() { return UserSettings::Instance(); }

    // A canvas with a HUD star image per note index, as level building leaves them.
    void StarImages(std::initializer_list<int32_t> indices) {
        Canvas& canvas = CreateCanvas("HUD");
        for (int32_t i : indices) {
            RectTransform& r = CreateUiObject("Star", &RectTransform::Of(canvas.gameObject()));
            Image& image = r.gameObject().AddComponent<Image>();
            image.sprite = "star_empty";
            stars[i] = &image;
        }
        // The controller gets a pointer to the fixture's map, so the map must stay alive while the
        // controller uses it. A null pointer stands for a level without HUD stars.
        score->starUiPair = &stars;
    }

    LevelController* level = nullptr;
    GameObject* runner = nullptr;
    std::unique_ptr<ScoreController> score;
    // Keyed by note index, the same number that Collect receives for a star.
    std::map<int32_t, Image*> stars;
    std::map<std::string, std::string> properties;
    int flyingDiamonds = 0, flyingStars = 0;
};

TEST_F(Scoring, PerfectRunsScoreTheirLengthUnlessThePlaySpeedIsReduced) {
    // 'P' perfect, 'G' good, 'M' a miss (the music loop zeroes the run).
    struct Case {
        const char* hits;
        float playSpeed;
        int score;
        int combo;
    } cases[] = {
        {"MPPP", 1.0f, 1 + 2 + 3, 3}, {"GP", 1.0f, 1 + 2, 2}, {"PPGP", 1.0f, 1 + 2 + 1 + 2, 2},
        {"PPMP", 1.0f, 1 + 2 + 1, 1}, {"PPPG", 0.9f, 4, 1},   {"PPPP", 0.95f, 1 + 2 + 3 + 4, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.hits) + " at " + std::to_string(k.playSpeed));
        // One controller plays all the cases, so the totals of the previous case must be cleared
        // first.
        level->_score = level->totalEventsPlayed = level->perfectComboCount = 0;
        profile().playSpeed = k.playSpeed;
        int hits = 0;
        for (const char* h = k.hits; *h; ++h) {
            if (*h == 'M') {
                // A miss never reaches PlaySuccess. Zeroing the combo here makes the next perfect
                // hit score 1 again, and the miss stays out of totalEventsPlayed.
                level->perfectComboCount = 0;
                continue;
            }
            score->PlaySuccess(*h == 'P');
            ++hits;
        }
        EXPECT_EQ(score->Score(), k.score);
        EXPECT_EQ(level->perfectComboCount, k.combo);
        EXPECT_EQ(level->totalEventsPlayed, hits);
    }
}

// Two perfect hits and a good one score 1 + 2 + 1 = 4. Each hit adds a landing text, and only the
// perfect ones add a combo text, which is why the two containers hold different counts.
TEST_F(Scoring, HitFeedbackPopsUpAndGoesBackToItsPool) {
    Canvas& canvas = CreateCanvas("HUD");
    RectTransform& feedback = CreateUiObject("Feedback", &RectTransform::Of(canvas.gameObject()));
    RectTransform& combo = CreateUiObject("Combo", &RectTransform::Of(canvas.gameObject()));
    score->feedbackContainer = &feedback.transform();
    score->perfectComboContainer = &combo.transform();
    Text& scoreText =
        RectTransform::Of(engine.CreateObject("Score")).gameObject().AddComponent<Text>();
    score->scoreText = &scoreText;

    score->PlaySuccess(true);
    score->PlaySuccess(true);
    score->PlaySuccess(false);
    EXPECT_EQ(score->popups(), 5u);  // three landings, two combo texts
    EXPECT_EQ(feedback.transform().childCount(), 3u);
    ASSERT_EQ(combo.transform().childCount(), 2u);
    EXPECT_EQ(combo.transform().GetChild(1)->gameObject().GetComponent<Text>()->text, "x2");
    EXPECT_EQ(scoreText.text, "4");

    // Enough frames for the popups to finish. Empty containers show that the texts were detached
    // from them, not merely hidden.
    engine.RunFrames(60);
    EXPECT_EQ(feedback.transform().childCount(), 0u);
    EXPECT_EQ(combo.transform().childCount(), 0u);
}

// The number of flying diamonds is the gain capped at five, and a loss sends none. The total runs
// 3, then 3 + 40 = 43, then 43 / 2 = 21 with the half dropped.
TEST_F(Scoring, FlyingDiamondsFollowGainsUpToFiveAndNeverLosses) {
    DiamondCountChangeCanvas& change =
        CreateCanvas("Change").gameObject().AddComponent<DiamondCountChangeCanvas>();
    score->diamondCountChangeCanvas = &change;

    // The 7 is not an amount: this pickup is worth three diamonds. It also leaves no change text,
    // since the gate's "+40" below is the first child.
    score->Collect(CollectibleType::DiamondMulti, 7, Vec3(0));
    EXPECT_EQ(score->Diamonds(), 3);
    EXPECT_EQ(flyingDiamonds, 3);

    flyingDiamonds = 0;
    score->OnChooseOperation({OperationType::Add, 40});
    EXPECT_EQ(score->Diamonds(), 43);
    EXPECT_EQ(flyingDiamonds, 5);
    ASSERT_EQ(change.transform().childCount(), 1u);
    EXPECT_EQ(change.transform().GetChild(0)->gameObject().GetComponent<Text>()->text, "+40");

    flyingDiamonds = 0;
    score->OnChooseOperation({OperationType::Divide, 2});
    EXPECT_EQ(score->Diamonds(), 21);
    EXPECT_EQ(flyingDiamonds, 0);
    ASSERT_EQ(change.transform().childCount(), 2u);
    const Text& negative = *change.transform().GetChild(1)->gameObject().GetComponent<Text>();
    // The text shows the difference and not the operand: 21 - 43 = -22.
    EXPECT_EQ(negative.text, "-22");
    EXPECT_EQ(negative.color, change.negativeColor);

    // The change texts float away and return to their pool.
    engine.RunFrames(60);
    EXPECT_EQ(change.transform().childCount(), 0u);

    // Together the two pickups raise 21 to 22, so the total moves by one and not two.
    score->Collect(CollectibleType::Coin, 1, Vec3(0));
    score->Collect(CollectibleType::Diamond, 1, Vec3(0));
    EXPECT_EQ(score->Diamonds(), 22);
}

// Picking the same star up again must change nothing: no count, no second flight and no second
// sound. The index identifies the star, so 9 is a new one after 4.
TEST_F(Scoring, AStarCountsOnceAndAGateIsNoCollectible) {
    StarImages({4});
    int sounds = 0;
    score->playSound = [&](AudioNames n) { sounds += n == AudioNames::PickStar; };
    score->Collect(CollectibleType::Star, 4, Vec3(0));
    score->Collect(CollectibleType::Star, 4, Vec3(0));
    EXPECT_EQ(score->Stars(), 1);
    EXPECT_EQ(stars[4]->sprite, score->filledStarSprite);
    EXPECT_EQ(flyingStars, 1);
    EXPECT_EQ(sounds, 1);

    // With no HUD image to mark it, the note itself does.
    score->starUiPair = nullptr;
    score->Collect(CollectibleType::Star, 9, Vec3(0));
    score->Collect(CollectibleType::Star, 9, Vec3(0));
    EXPECT_EQ(score->Stars(), 2);

    // The refusal must come before any total changes, which the two checks after it confirm.
    EXPECT_THROW(score->Collect(CollectibleType::Operation, 5, Vec3(0)), std::invalid_argument);
    EXPECT_EQ(score->Stars(), 2);
    EXPECT_EQ(score->Diamonds(), 0);

    int flights = 0;
    score->switchToFlyingMode = [&] { ++flights; };
    score->Collect(CollectibleType::JetPack, 3, Vec3(0));
    EXPECT_EQ(flights, 1);
}

TEST_F(Scoring, TheMultiplierReDerivesDiamondsFromTheFinalStageBase) {
    level->_diamonds = level->oldDiamonds = 12;
    score->SetCurrentMultiplier(1.2f);
    EXPECT_EQ(score->Diamonds(), 14);
    score->SetCurrentMultiplier(1.3f);
    EXPECT_EQ(score->Diamonds(), 15);
    // The speed follows the part of the multiplier above 1, so 1.3 gives 30 + 100 * 0.3 = 60.
    EXPECT_FLOAT_EQ(level->currentFinalStageSpeed, 30 + 100 * 0.3f);
    EXPECT_FLOAT_EQ(score->CurrentMultiplier(), 1.3f);
}

// The star total grows only by what exceeds the level's record. With 2 recorded and 3 collected,
// 10 becomes 11; with 3 recorded and 1 collected, both numbers stay.
TEST_F(Scoring, SavedResultsOnlyGrowAndStarsAreNeverAwardedTwice) {
    struct Case {
        int recordedStars, totalStars, collected;
        int expectTotal, expectRecord;
    } cases[] = {
        {3, 10, 1, 10, 3},  // a replayed 3-star level
        {2, 10, 3, 11, 3},
        {0, 0, 2, 2, 2},
        {1, 5, 0, 5, 1},
    };
    for (const Case& k : cases) {
        // Packs both star counts into one number for the failure message, so 31 means 3 recorded
        // and 1 collected.
        SCOPED_TRACE(k.recordedStars * 10 + k.collected);
        profile().levelStarPairs["song-a"] = k.recordedStars;
        profile()._stars = k.totalStars;
        level->_stars = k.collected;
        score->SaveScoreValues();
        EXPECT_EQ(profile().Stars(), k.expectTotal);
        EXPECT_EQ(profile().levelStarPairs["song-a"], k.expectRecord);
    }

    // Score and distance are judged separately: 40 does not beat the record of 50, but 12 events
    // played do beat a distance of 10. Diamonds have no record and are added, 7 + 5 = 12.
    profile().levelScorePairs["song-a"] = 50;
    profile().levelDistancePairs["song-a"] = 10;
    profile()._diamonds = 7;
    level->_score = 40;
    level->totalEventsPlayed = 12;
    level->_diamonds = 5;
    level->_stars = 0;
    score->SaveScoreValues();
    EXPECT_EQ(profile().levelScorePairs["song-a"], 50);
    EXPECT_EQ(profile().levelDistancePairs["song-a"], 12);
    EXPECT_EQ(profile().Diamonds(), 12);
    // The property carries the new profile total, not the 5 won in this attempt.
    EXPECT_EQ(properties["diamonds"], "12");

    // It reached the store.
    UserSettings::Reset();
    EXPECT_EQ(UserSettings::Instance().Diamonds(), 12);
    EXPECT_EQ(UserSettings::Instance().levelDistancePairs["song-a"], 12);

    // A result screen shown again banks the attempt's diamonds once; a multiplication in
    // between adds only what it won.
    score->SaveScoreValues();
    EXPECT_EQ(profile().Diamonds(), 12);
    // Five of these eight diamonds are already banked, so the save adds 3 and the total goes from
    // 12 to 15.
    level->_diamonds = 8;
    score->SaveScoreValues();
    EXPECT_EQ(profile().Diamonds(), 15);
}

// The order of saves matters: the first one records 2 stars even though goals are off, so with
// goals on the same 2 are no longer new. The third star then reports the step from 2 to 3.
TEST_F(Scoring, TheProgressScreenShowsOnlyNewStarsOfABuiltInLevelWithGoalsOn) {
    std::vector<std::pair<int, int>> shown;
    score->showProgressScreen = [&](int from, int to) { shown.emplace_back(from, to); };
    level->_stars = 2;
    score->SaveScoreValues();  // goals off
    EXPECT_TRUE(shown.empty());

    UseRemote(R"({"GOALS": true})");
    score->SaveScoreValues();  // nothing new
    EXPECT_TRUE(shown.empty());
    level->_stars = 3;
    score->SaveScoreValues();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(2, 3));

    // The new id has no record, so its 3 stars are new and only the level's type can keep the
    // screen away.
    level->levelInfo.levelInfoType = LevelInfoType::UserDefined;
    level->levelInfo.localId = "user";
    score->SaveScoreValues();
    EXPECT_EQ(shown.size(), 1u);
}

// Both screens must receive the same values, old ones from the seeded profile and new ones from
// the attempt. The next song is the following index in the group, wrapping at the end: 2 of 3
// leads to 0, and 0 leads to 1.
TEST_F(Scoring, ResultScreensGetOldAndNewValuesAndTheNextSongWraps) {
    for (const char* id : {"song-a", "song-b", "song-c"}) {
        LevelInfo l;
        l.localId = id;
        LevelGroupController::levelGroup.levelInfos.push_back(l);
    }
    profile().levelScorePairs["song-a"] = 9;
    profile().levelStarPairs["song-a"] = 1;
    level->_score = 12;
    level->_stars = 2;
    level->_diamonds = 30;
    ScoreScreenValues lose, win;
    score->scoreScreenControllers = {&lose, &win};
    std::string next;
    score->setNextSong = [&](const LevelInfo& l, int) { next = l.localId; };

    level->request.levelIndex = 2;
    score->UpdateScore();
    EXPECT_EQ(next, "song-a");
    for (const ScoreScreenValues* s : {&lose, &win}) {
        EXPECT_EQ(s->oldScore, 9);
        EXPECT_EQ(s->newScore, 12);
        EXPECT_EQ(s->oldStars, 1);
        EXPECT_EQ(s->stars, 2);
        EXPECT_EQ(s->diamonds, 30);
        EXPECT_EQ(s->songName, "Song");
    }
    level->request.levelIndex = 0;
    score->UpdateScore();
    EXPECT_EQ(next, "song-b");
}

// The canvas is switched off while the component gets its texts and the profile its 100 diamonds,
// so the first activation already finds everything in place and shows the total at once. Later
// star changes appear immediately, while diamonds count up over frames.
TEST_F(Scoring, ProfileCountersFollowTheTotals) {
    Canvas& canvas = CreateCanvas("Totals");
    canvas.gameObject().SetActive(false);
    auto& ui = canvas.gameObject().AddComponent<CollectibleUiController>();
    Text& d = CreateUiObject("D", &RectTransform::Of(canvas.gameObject()))
                  .gameObject()
                  .AddComponent<Text>();
    Text& s = CreateUiObject("S", &RectTransform::Of(canvas.gameObject()))
                  .gameObject()
                  .AddComponent<Text>();
    ui.diamondsText = &d;
    ui.starsText = &s;
    profile()._diamonds = 100;
    canvas.gameObject().SetActive(true);
    EXPECT_EQ(d.text, "100");

    profile().SetStars(4);
    EXPECT_EQ(s.text, "4");
    profile().SetDiamonds(160);
    engine.RunFrames(30);  // half way through the count
    // Only strict bounds are checked, so the test does not depend on the easing of the count.
    const int halfway = std::stoi(d.text);
    EXPECT_GT(halfway, 100);
    EXPECT_LT(halfway, 160);
    engine.RunFrames(40);
    EXPECT_EQ(d.text, "160");

    // A hidden canvas must stop following the profile, so the label keeps 4 although the total is
    // now 9.
    canvas.gameObject().SetActive(false);
    profile().SetStars(9);
    EXPECT_EQ(s.text, "4");
}

}  // namespace
}  // namespace zv
