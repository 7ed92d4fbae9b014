// The play scene's screen on a fixed clock: starting from the intro by tap or key, the
// tutorial in front of the first play, the score and its popups, pause and resume, the lose
// panel (revive countdown or result), the win panel (multiplier or result) and the result
// screen's stars, score and diamonds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../core/profile_fixture.h"
#include "../track/song_fixture.h"
#include "core/level_group.h"
#include "core/user_settings.h"
#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/engine/time.h"
#include "platform/midi/reader.h"
#include "platform/midi/writer.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "play/final_stage.h"
#include "play/game_controller.h"
#include "play/headless_layout.h"
#include "play/in_level_screens.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "play/outcome_screens.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "play/player_controller.h"
#include "play/reward_button.h"
#include "play/score_controller.h"
#include "scene_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

// 60 notes half a second apart: a 30-second song.
LevelInfo Level() {
    LevelInfo l;
    l.name = "Tune";
    l.localId = "tune";
    l.levelInfoType = LevelInfoType::Remote;
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(
        SongBytes({NoteRun(60, 480, 480, {60, 64, 67, 72, 67, 64})}));
    l.activeTracks = {0};
    return l;
}

class PlayHudTest : public testing::PlaySceneFixture {
  protected:
    void SetUp() override {
        PlaySceneFixture::SetUp();
        Screen::Set(1280, 720);
        EnsureEventSystem();
    }

    // The play scene, started; the first-play tutorial counts as seen unless `tutorial`.
    void Open(int completes, bool tutorial = false,
              LevelControllerMode mode = LevelControllerMode::Default,
              const LevelInfo& song = Level()) {
        UserSettings& p = UserSettings::Instance();
        p.numberOfCompletes = completes;
        p.autopilot = true;  // the runner stays on the track by itself
        if (!tutorial)
            p.completedTutorials[TutorialType::FirstPlay] = true;
        scene = &BuildPlayScene(*engine, {song, -1, mode});
        level = scene->level;
        hud = engine->FindComponent<PlayHud>();
        ASSERT_NE(hud, nullptr);
        engine->Step();
        ASSERT_TRUE(level->song.loaded());
    }
    void Pass(double seconds) {
        for (int i = 0, n = int(seconds * 60 + 0.5); i < n; ++i)
            engine->Step();
    }
    // A touch down and up at the middle of `object`'s box, as the window sends a click.
    void Tap(GameObject& object) {
        const Vec2 at = RectTransform::Of(object).screenRect().center();
        engine->input().InjectTouch(0, at, TouchPhase::Began);
        engine->Step();
        engine->input().InjectTouch(0, at, TouchPhase::Ended);
        engine->Step();
    }
    void Key(zv::Key k) {
        engine->input().InjectKey(k, true);
        engine->Step();
        engine->input().InjectKey(k, false);
        engine->Step();
    }
    void StartAndRun(double seconds) {
        Tap(hud->start->gameObject());
        Pass(seconds);
        ASSERT_TRUE(GameController::gameStarted);
    }
    // A fresh process's engine; `withScreen` gives it the event system windows have.
    void NewEngine(bool withScreen = true) {
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        if (withScreen)
            EnsureEventSystem();
    }
    static bool Shown(const GameObject* o) { return o && o->activeInHierarchy(); }

    PlayScene* scene = nullptr;
    LevelController* level = nullptr;
    PlayHud* hud = nullptr;
};

TEST_F(PlayHudTest, HeadlessScenesHaveNoScreen) {
    NewEngine(/*withScreen=*/false);
    PlayScene& s = BuildPlayScene(*engine, {Level(), -1, LevelControllerMode::Default});
    EXPECT_EQ(engine->FindComponent<PlayHud>(), nullptr);
    EXPECT_EQ(s.level->hud.introCanvas, nullptr);
    EXPECT_EQ(s.game->losePanel, nullptr);
}

TEST_F(PlayHudTest, TheStartControlOrSpaceOrEnterStartsPlayOnce) {
    enum class How { Tap, Space, Enter };
    for (How how : {How::Tap, How::Space, How::Enter}) {
        SCOPED_TRACE(int(how));
        NewEngine();
        Open(3);
        EXPECT_TRUE(Shown(level->hud.introCanvas));
        EXPECT_EQ(level->hud.songName->text, "Tune");
        EXPECT_FALSE(Shown(level->hud.pauseButton));
        EXPECT_FALSE(Shown(level->hud.progressSlider));
        EXPECT_TRUE(Shown(level->hud.homeButton));  // not a first play

        if (how == How::Tap)
            Tap(hud->start->gameObject());
        else
            Key(how == How::Space ? Key::Space : Key::Enter);
        Pass(0.1);
        EXPECT_TRUE(GameController::gameStarted);
        EXPECT_FALSE(Shown(level->hud.introCanvas));
        EXPECT_FALSE(Shown(level->hud.homeButton));
        for (GameObject* o : {level->hud.pauseButton, level->hud.progressSlider,
                              level->hud.scoreText, level->hud.diamondCountPanel})
            EXPECT_TRUE(Shown(o)) << o->name;
        // A second press in the same showing of the intro does not lay the track out again.
        Key(Key::Space);
        EXPECT_EQ(level->tracksBuilt, 1);
    }
    // The progress bar follows the song.
    Pass(4);
    ASSERT_TRUE(scene->songPlayer.IsPlaying());
    EXPECT_GT(hud->progress->value(), 0.05f);
    EXPECT_LT(hud->progress->value(), 0.5f);
}

TEST_F(PlayHudTest, TheIntroShowsTheProfilesTotalsAndFollowsThem) {
    UserSettings& p = UserSettings::Instance();
    p.SetStars(7);
    p.SetDiamonds(120);
    Open(3);
    ASSERT_NE(hud->totals, nullptr);
    EXPECT_TRUE(Shown(level->hud.collectablesPanel));
    EXPECT_EQ(hud->totals->starsText->text, "7");
    EXPECT_EQ(hud->totals->diamondsText->text, "120");
    p.SetStars(8);
    EXPECT_EQ(hud->totals->starsText->text, "8");  // at once
    p.SetDiamonds(180);
    Pass(0.5);
    const int half = std::stoi(hud->totals->diamondsText->text);
    EXPECT_GT(half, 120);
    EXPECT_LT(half, 180);
    Pass(0.6);
    EXPECT_EQ(hud->totals->diamondsText->text, "180");
    // The run's own counter takes over once it starts.
    Tap(hud->start->gameObject());
    EXPECT_FALSE(Shown(level->hud.collectablesPanel));
}

TEST_F(PlayHudTest, TheFirstPlayWaitsForTheTutorialToBeClosed) {
    Open(0, /*tutorial=*/true);
    Tap(hud->start->gameObject());
    Pass(0.5);
    ASSERT_TRUE(Shown(&hud->tutorial->gameObject()));
    EXPECT_EQ(hud->tutorial->title->text, "How to play");
    EXPECT_FALSE(Shown(&hud->tutorial->button->gameObject()));  // not before 3 s
    EXPECT_FALSE(GameController::gameStarted);
    Tap(hud->start->gameObject());  // the panel covers the start control
    Key(Key::Space);                // and keys wait for it too
    EXPECT_EQ(level->tracksBuilt, 1);

    Pass(3);
    ASSERT_TRUE(Shown(&hud->tutorial->button->gameObject()));
    EXPECT_FALSE(scene->songPlayer.IsPlaying());
    Tap(hud->tutorial->button->gameObject());
    Pass(0.5);
    EXPECT_FALSE(Shown(&hud->tutorial->gameObject()));
    EXPECT_TRUE(GameController::gameStarted);
    EXPECT_TRUE(UserSettings::Instance().completedTutorials[TutorialType::FirstPlay]);
    EXPECT_EQ(level->tracksBuilt, 1);
}

// Losing the window's focus or minimising it pauses a run behind the pause panel; coming
// back leaves it paused until the panel's resume.
TEST_F(PlayHudTest, LosingFocusOrMinimisingPausesTheRunBehindThePausePanel) {
    Open(3);
    StartAndRun(1);
    ASSERT_FALSE(scene->songPlayer.IsPaused());
    engine->input().InjectApplicationFocus(false);
    engine->Step();
    EXPECT_TRUE(scene->songPlayer.IsPaused());
    EXPECT_TRUE(Shown(level->hud.countdownPanel));
    engine->input().InjectApplicationFocus(true);
    Pass(1);
    EXPECT_TRUE(scene->songPlayer.IsPaused());
    Tap(hud->resume->gameObject());
    Pass(PlayHud::kResumeSeconds + 0.5);
    EXPECT_FALSE(scene->songPlayer.IsPaused());

    engine->input().InjectApplicationPause(true);
    engine->Step();
    EXPECT_TRUE(scene->songPlayer.IsPaused());
    EXPECT_TRUE(Shown(level->hud.countdownPanel));
}

// A MIDI file played from the command line is titled by its first track's name, else by its
// file name without folder and extension.
TEST_F(PlayHudTest, AFileIsTitledByItsTrackNameElseByItsFileName) {
    auto bytes = [](const char* trackName) {
        midi::SongWriter w;
        auto& t = w.AddTrack(trackName).Tempo(0, 120);
        for (int i = 0; i < 8; ++i)
            t.Note(480 * (i + 1), 0, 60 + i, 100, 240);
        return w.Bytes();
    };
    const std::vector<uint8_t> named = bytes("Evening Hymn"), nameless = bytes("");
    const midi::ReadResult a = midi::ReadSong(named), b = midi::ReadSong(nameless);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(ImportTitle(a.song.get(), "/home/me/songs/hymn.mid"), "Evening Hymn");
    EXPECT_EQ(ImportTitle(b.song.get(), "/home/me/songs/My Tune.mid"), "My Tune");
    EXPECT_EQ(ImportTitle(nullptr, "relative/dir/tune.midi"), "tune");

    LevelInfo song = Level();
    song.file.bytes = std::make_shared<const std::vector<uint8_t>>(named);
    song.name = ImportTitle(a.song.get(), "/home/me/songs/hymn.mid");
    Open(3, false, LevelControllerMode::Default, song);
    EXPECT_EQ(level->hud.songName->text, "Evening Hymn");
    EXPECT_TRUE(Shown(&level->hud.songName->gameObject()));
}

// Each final jump adds a tenth to the multiplier; its popup reads it with one decimal.
TEST_F(PlayHudTest, TheFinalStageMultiplierPopupReadsInTenths) {
    Open(3);
    StartAndRun(0.2);
    for (int i = 0; i < 3; ++i)
        scene->finalStage->OnFinalJumpLanded();
    EXPECT_EQ(level->currentMultiplier, 1.3f);
    std::vector<std::string> popups;
    for (Transform* t : level->hud.perfectComboContainer->transform().children())
        if (const Text* text = t->gameObject().GetComponent<Text>())
            popups.push_back(text->text);
    EXPECT_NE(std::find(popups.begin(), popups.end(), "x1.3"), popups.end())
        << ::testing::PrintToString(popups);
    EXPECT_EQ(FinalStageMultiplierCanvasController::MultiplierText(1.1f + 0.1f + 0.1f), "1.3X");
}

TEST_F(PlayHudTest, ScoreTextAndPopupsFollowTheHits) {
    Open(3);
    StartAndRun(0.2);
    const int before = level->_score;
    for (int i = 0; i < 3; ++i)
        level->PlaySuccess(true);
    // Three perfect hits in a row score 1 + 2 + 3 on top of the combo carried in.
    EXPECT_EQ(hud->score->text, std::to_string(level->_score));
    EXPECT_GT(level->_score, before + 5);
    std::vector<std::string> popups;
    for (GameObject* c : {level->hud.feedbackContainer, level->hud.perfectComboContainer})
        for (Transform* t : c->transform().children())
            if (t->gameObject().activeSelf())
                if (const Text* text = t->gameObject().GetComponent<Text>())
                    popups.push_back(text->text);
    EXPECT_NE(std::find(popups.begin(), popups.end(), "PERFECT!"), popups.end());
    EXPECT_NE(
        std::find(popups.begin(), popups.end(), "x" + std::to_string(level->perfectComboCount)),
        popups.end());
}

TEST_F(PlayHudTest, EscapePausesAndResumesAfterTheDelay) {
    Open(3);
    StartAndRun(2);
    ASSERT_TRUE(scene->songPlayer.IsPlaying());
    Key(Key::Escape);
    EXPECT_TRUE(scene->songPlayer.IsPaused());
    EXPECT_TRUE(Shown(level->hud.countdownPanel));
    const double at = scene->songPlayer.PositionMs();
    Pass(1);
    EXPECT_EQ(scene->songPlayer.PositionMs(), at);

    Tap(hud->resume->gameObject());
    EXPECT_TRUE(hud->resuming());
    Pass(1);
    EXPECT_TRUE(scene->songPlayer.IsPaused());  // 1.5 s of real time first
    Pass(0.6);
    EXPECT_FALSE(scene->songPlayer.IsPaused());
    EXPECT_FALSE(Shown(level->hud.countdownPanel));
    EXPECT_GT(scene->songPlayer.PositionMs(), at);
}

TEST_F(PlayHudTest, ALossShowsTheReviveCountdownOnlyWhenOneIsOffered) {
    struct Case {
        int completes;
        double runSeconds;
        bool countdown;
    };
    for (const Case& k : {Case{3, 11, true}, Case{3, 2, false}, Case{1, 11, false}}) {
        SCOPED_TRACE(std::to_string(k.completes) + " completes, " + std::to_string(k.runSeconds));
        NewEngine();
        UserSettings::Instance().levelScorePairs.clear();
        Open(k.completes);
        StartAndRun(k.runSeconds);
        ASSERT_FALSE(GameController::gameEnded);
        scene->score->SetStars(0);
        int starSounds = 0;
        hud->loseResult->playSound = [&](AudioNames n) {
            starSounds += n == AudioNames::EarnedStarUi;
        };
        level->LoseLevel();
        Pass(1.2);
        ASSERT_TRUE(Shown(scene->game->losePanel));
        EXPECT_EQ(Shown(&hud->countdown->gameObject()), k.countdown);
        EXPECT_EQ(Shown(&hud->loseResult->gameObject()), !k.countdown);
        if (k.countdown) {
            EXPECT_FALSE(Shown(&hud->noThanks->gameObject()));
            Pass(2.1);
            ASSERT_TRUE(Shown(&hud->noThanks->gameObject()));
            Tap(hud->noThanks->gameObject());
            Pass(0.1);
            EXPECT_FALSE(Shown(&hud->countdown->gameObject()));
            EXPECT_TRUE(Shown(&hud->loseResult->gameObject()));
        }
        Pass(1.6);
        EXPECT_EQ(hud->loseResult->scoreText->text, std::to_string(level->_score));
        EXPECT_EQ(hud->loseResult->diamondsText->text, "+" + std::to_string(level->_diamonds));
        EXPECT_EQ(UserSettings::Instance().levelScorePairs["tune"], level->_score);
        EXPECT_EQ(starSounds, 0);  // a 0-star attempt
    }
}

TEST_F(PlayHudTest, AWinShowsTheResultWithTheStarsOneByOne) {
    Open(0);  // this win is the first completed level: no multiplier yet
    StartAndRun(1);
    scene->score->SetStars(2);
    scene->score->SetDiamonds(7);
    std::vector<double> sounds;
    hud->winResult->playSound = [&](AudioNames n) {
        if (n == AudioNames::EarnedStarUi)
            sounds.push_back(engine->time().time);
    };
    level->WinLevel();
    EXPECT_FALSE(Shown(hud->hud));
    double shownAt = -1;
    engine->RunUntil(
        [&] {
            if (shownAt < 0 && Shown(&hud->winResult->gameObject()))
                shownAt = engine->time().time;
            return shownAt >= 0;
        },
        180);
    ASSERT_GE(shownAt, 0);
    EXPECT_TRUE(Shown(scene->game->winPanel));
    EXPECT_FALSE(Shown(&hud->multiplier->gameObject()));
    EXPECT_FALSE(Shown(&hud->endPanel->gameObject()));  // that is a star trail's end
    EXPECT_EQ(hud->winResult->songNameText->text, "Tune");
    for (Image* star : hud->winResult->starImages)
        EXPECT_EQ(star->sprite, "star-o");
    Pass(2);
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_NEAR(sounds[0] - shownAt, 0.6, 0.04);
    EXPECT_NEAR(sounds[1] - shownAt, 0.9, 0.04);
    const auto& stars = hud->winResult->starImages;
    EXPECT_EQ(stars[0]->sprite, "star");
    EXPECT_EQ(stars[1]->sprite, "star");
    EXPECT_EQ(stars[2]->sprite, "star-o");
    EXPECT_EQ(hud->winResult->diamondsText->text, "+7");
    EXPECT_EQ(UserSettings::Instance().levelStarPairs["tune"], 2);
}

TEST_F(PlayHudTest, AWinWithDiamondsOffersTheMultiplierFirst) {
    Open(3);
    StartAndRun(1);
    scene->score->SetDiamonds(4);
    level->WinLevel();
    Pass(1.2);
    ASSERT_TRUE(Shown(&hud->multiplier->gameObject()));
    EXPECT_FALSE(Shown(&hud->winResult->gameObject()));
    Pass(3.2);  // the no-thanks button has faded in
    hud->multiplyNoThanks->Press();
    Pass(0.1);
    EXPECT_FALSE(Shown(&hud->multiplier->gameObject()));
    EXPECT_TRUE(Shown(&hud->winResult->gameObject()));
}

// A star-trail run ends on the end-of-level panel in place of a result card: the odometer
// counts the run's stars, the verdict pops in with its sparks, and the retry button counts
// down from 3 before it restarts the level. The attempt is saved as a result screen saves it,
// and a lost one may be skipped as from the lose result.
TEST_F(PlayHudTest, AStarTrailRunEndsOnTheEndPanelWhoseRetryRestartsTheLevel) {
    class Shell : public OutcomeShell {
      public:
        void RestartScene() override { ++restarts; }
        int restarts = 0;
    };
    struct Case {
        const char* name;
        bool win;
        int stars, best;
        const char* status;
    };
    for (const Case& k : {Case{"a first win", true, 2, 0, "HIGH SCORE"},
                          Case{"a loss without stars", false, 0, 0, "TRY HARDER"},
                          Case{"a win under the best", true, 3, 1'000'000, "GOOD!"}}) {
        SCOPED_TRACE(k.name);
        NewEngine();
        UserSettings& p = UserSettings::Instance();
        p.levelScorePairs.clear();
        p.levelStarPairs.clear();
        if (k.best)
            p.levelScorePairs["tune"] = k.best;
        p.completedTutorials[TutorialType::StarTrailMode] = true;
        LevelInfo song = Level();
        song.mode = LevelMode::StarTrail;
        Open(1, false, LevelControllerMode::Default, song);
        Shell shell;
        scene->game->shell = &shell;
        StartAndRun(1);
        scene->score->SetStars(k.stars);
        scene->score->SetDiamonds(0);
        if (k.win)
            level->WinLevel();
        else
            level->LoseLevel();
        FinalEndUIController& end = *hud->endPanel;
        ASSERT_TRUE(engine->RunUntil([&] { return Shown(&end.gameObject()); }, 180));
        EXPECT_FALSE(Shown(&hud->winResult->gameObject()));
        EXPECT_FALSE(Shown(&hud->loseResult->gameObject()));
        EXPECT_EQ(Shown(&hud->endSkip->gameObject()), !k.win);  // a lost run may be skipped
        EXPECT_EQ(end.canvas->sortingOrder, FinalEndUIController::kShownOrder);
        EXPECT_FALSE(end.restartButton->interactable());

        // The count, half a second, the verdict.
        Pass(k.stars * NumberTickerController::kSecondsPerDigit + 0.5 + 0.3 + 0.2);
        EXPECT_EQ(end.statusText->text, k.status);
        EXPECT_FLOAT_EQ(end.ntc->textDigit1->anchoredPosition.y,
                        float(k.stars) * NumberTickerController::kDigitStep);
        EXPECT_FLOAT_EQ(end.ntc->textDigit2->anchoredPosition.y, 0);
        EXPECT_GT(end.particles->particleCount(), 0u);
        EXPECT_EQ(end.restartButtonText->text, "3");
        Tap(end.restartButton->gameObject());
        EXPECT_EQ(shell.restarts, 0);  // not before the countdown is over

        Pass(3.1);
        EXPECT_EQ(end.restartButtonText->text, "RETRY");
        EXPECT_EQ(end.canvas->sortingOrder, FinalEndUIController::kRetryOrder);
        EXPECT_FLOAT_EQ(end.panel->localScale.x, 1);
        EXPECT_EQ(hud->endResult->songNameText->text, "Tune");
        EXPECT_EQ(hud->endResult->scoreText->text, std::to_string(level->_score));
        EXPECT_EQ(p.levelScorePairs["tune"], std::max(k.best, level->_score));
        EXPECT_EQ(p.levelStarPairs["tune"], k.stars);
        Tap(end.restartButton->gameObject());
        EXPECT_EQ(shell.restarts, 1);
    }
}

TEST_F(PlayHudTest, SearchPlaysHideTheNextLevelPart) {
    Open(3, false, LevelControllerMode::Search);
    for (ScoreScreenController* s : {hud->loseResult, hud->winResult, hud->endResult}) {
        EXPECT_FALSE(s->NextLevelVisible());
        EXPECT_FALSE(s->nextLevelGO->activeSelf());
        EXPECT_FALSE(s->nextLevelText->gameObject().activeSelf());
    }
}

}  // namespace
}  // namespace zv
