// Whole attempts: the music loop, the character and the planes wired to scoring and the
// outcome flow through the level controller, as the play scene wires them.
#include <gtest/gtest.h>

#include "outcome_fixture.h"
#include "play/level_outcome.h"
#include "play/outcome_screens.h"
#include "play/score_controller.h"
#include "play_fixture.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

// The link the play scene gives the loop and the character: flags from the game controller,
// scoring and the end of the attempt through the level controller.
class SceneLink : public testing::RecordingLink {
  public:
    bool GameStarted() const override { return GameController::gameStarted; }
    bool GameEnded() const override { return GameController::gameEnded; }
    bool Failed() const override { return GameController::failed; }
    double ErrorEnterDuration() const override { return game->ErrorEnterDuration(); }
    double ErrorStayDuration() const override { return game->ErrorStayDuration(); }
    void LoseLevel() override {
        // The call is recorded before it is passed on, so the counters the tests read and the real
        // outcome come from the same call.
        RecordingLink::LoseLevel();
        level->LoseLevel();
    }
    void WinLevel() override {
        RecordingLink::WinLevel();
        level->WinLevel();
    }
    void PlaySuccess(bool isPerfect) override {
        RecordingLink::PlaySuccess(isPerfect);
        level->PlaySuccess(isPerfect);
    }
    // Build() sets both pointers before it creates the loop. The methods above use them unchecked,
    // so nothing may call the link earlier.
    LevelController* level = nullptr;
    GameController* game = nullptr;
};

// Build() assembles a level from a generated song, its planes, the scoring and outcome objects,
// the panels, the loop and the character. A test then calls Start() and runs the engine until a
// panel opens. Steering is either the autopilot or HoldFarLeft(), which makes the run fail.
class Attempt : public testing::OutcomeFixture {
  protected:
    void TearDown() override {
        // Released in reverse order of creation: the loop refers to the controller and the link,
        // and the outcome to the score. All go before the base class takes its own objects down.
        // The loop's static state would otherwise carry over into the next test.
        loop.reset();
        outcome.reset();
        score.reset();
        MusicLoop::ResetStatics();
        OutcomeFixture::TearDown();
    }

    // `notes` notes half a second apart on keys that spread over the track.
    LevelController& Build(int notes) {
        MakeCatalogue(3);
        songPlayer.SetSink(&songSink);
        LevelInfo info = LevelFixture::Catalogue(
            SongBytes({NoteRun(notes, 480, 480, {60, 67, 72, 64, 55, 79, 50, 70})}));
        // Ties the generated song to the catalogue's first entry, under which the score is stored
        // and from which the next song is unlocked.
        info.localId = "song-0";
        LevelController& c = NewController(info);
        c.profile = &UserSettings::Instance();
        c.levelInfo.activeTracks = {0};
        c.hud.introCanvas = &engine.CreateObject("Intro");
        // The tiles are generated from the loaded song, and they fill layout.planes, which the
        // loop and the autopilot data below are built from.
        c.LoadMidiFile();
        EXPECT_TRUE(c.GenerateTilesNew());
        context = std::make_unique<testing::CharacterPlaneContext>(c.tuning, &c.song);
        for (const MidiEventData& d : c.layout.planes) {
            GameObject& o = engine.CreateObject("Plane", &object->transform());
            o.transform().SetPosition(d.position);
            NotePlane& plane = o.AddComponent<SingleNotePlane>();
            plane.noteEvent = d.listEvent();
            plane.context = context.get();
            // Planes are registered under their event's index, so a note and its plane can be
            // matched.
            link.planes[d.listEvent().Index] = &plane;
        }
        PrepareAutoPilotData(c.layout.planes, c.tuning.controlType, c.tuning.width,
                             c.song.optionNoteEvents, {}, link.autoPilot);

        GameController& g = NewGame();
        g.level = &c;
        lose = &engine.CreateObject("Lose Panel");
        // Both panels start inactive, so activeSelf turning true is the sign of a loss or a win
        // that the tests wait for.
        lose->SetActive(false);
        main = &engine.CreateObject("Result", &lose->transform());
        countdown = &engine.CreateObject("Countdown", &lose->transform());
        auto& screen = lose->AddComponent<LoseScreenController>();
        // Which of these two children is active after a loss tells whether the result or the
        // revive offer is showing.
        screen.mainScreen = main;
        screen.countdownScreen = countdown;
        win = &engine.CreateObject("Win Panel");
        win->SetActive(false);
        g.losePanel = lose;
        g.winPanel = win;
        // The outcome takes a reference to the score, so the score has to exist first.
        score = std::make_unique<ScoreController>(c);
        outcome = std::make_unique<LevelOutcome>(c, *score, g);
        c.scoreController = score.get();
        c.outcome = outcome.get();

        link.level = &c;
        link.game = &g;
        loop = std::make_unique<MusicLoop>(c, link);
        loop->Connect();
        link.loop = loop.get();
        object->AddComponent<MusicLoopRunner>().loop = loop.get();
        character = &CreatePlayerCharacter(engine, &c, &link);
        engine.Step();
        return c;
    }

    void Start() {
        // The link reports this flag to the loop and the character as GameStarted().
        GameController::gameStarted = true;
        songPlayer.Play();
    }
    void HoldFarLeft() {
        // The autopilot is turned off so that the fixed target stands. Positions are centred on
        // zero, so minus half the extent is the left end. The character must exist, so this can
        // only follow Build().
        profile().autopilot = false;
        character->drag.targetPos = -character->extent() / 2;
    }

    testing::CommandSink songSink;
    SceneLink link;
    std::unique_ptr<testing::CharacterPlaneContext> context;
    std::unique_ptr<MusicLoop> loop;
    std::unique_ptr<ScoreController> score;
    std::unique_ptr<LevelOutcome> outcome;
    PlayerController* character = nullptr;
    // Objects created by the engine, which the fixture only points to.
    GameObject *lose = nullptr, *win = nullptr, *main = nullptr, *countdown = nullptr;
};

TEST_F(Attempt, AnAutoPilotRunWinsAndItsResultReachesTheProfile) {
    profile().autopilot = true;
    LevelController& c = Build(8);
    Start();
    engine.RunUntil([&] { return win->activeSelf(); }, 15 * 60);
    // The wait can also end by reaching its limit, so the panel is checked again before anything
    // else is read.
    ASSERT_TRUE(win->activeSelf());
    EXPECT_EQ(link.successes, 8);
    EXPECT_EQ(link.wins, 1);
    EXPECT_EQ(c.totalEventsPlayed, 8);
    EXPECT_GT(c._score, 0);

    c.SaveScoreValues();  // the result screen
    // Drops the settings held in memory, so the values below have to come from what was saved and
    // not from the object the run wrote to.
    UserSettings::Reset();
    EXPECT_EQ(profile().levelScorePairs["song-0"], c._score);
    EXPECT_EQ(profile().levelDistancePairs["song-0"], 8);
    EXPECT_EQ(profile().numberOfCompletes, 1);
    // One win opens just the next of the three songs.
    EXPECT_EQ(profile().unlockedSongs, std::vector<std::string>{"song-1"});
}

TEST_F(Attempt, ALossAfterTenSecondsOffersTheReviveAndTheRunGoesOnAfterIt) {
    // The early loss test uses the same number of completes, so how far the run got is what
    // separates the two results.
    profile().numberOfCompletes = 2;
    profile().autopilot = true;
    LevelController& c = Build(30);      // fifteen seconds of notes
    c.tuning.shouldDisableFinal = true;  // the song's end wins
    Start();
    engine.RunUntil([&] { return songPlayer.PositionMs() > 11000; }, 12 * 60);
    // The autopilot has played past the ten second mark; from here the character misses.
    HoldFarLeft();
    engine.RunUntil([&] { return lose->activeSelf(); }, 4 * 60);
    ASSERT_TRUE(lose->activeSelf());
    const int scored = c._score;
    EXPECT_GT(scored, 0);
    EXPECT_EQ(link.losses, 1);
    EXPECT_TRUE(countdown->activeSelf());
    EXPECT_FALSE(main->activeSelf());
    // The fail is counted at the loss itself, before any revive.
    EXPECT_EQ(profile().numberOfFails, 1);

    const MidiEventData* restart = outcome->RevivePlacement();
    ASSERT_NE(restart, nullptr);
    // The restart pointer points into layout.planes, so its distance from the end is the number of
    // notes still to play, itself included. A restart at index 24 of 30 would leave 6.
    const size_t notesLeft = size_t(c.layout.planes.data() + c.layout.planes.size() - restart);
    const int hitsBefore = link.successes;
    GameController::instance->HandleRewardedAdControllerSuccess(AdRewardMode::Resurrect);
    EXPECT_FALSE(GameController::gameEnded);
    // The revive keeps the score, and the check after the win shows that it goes on growing from
    // there.
    EXPECT_EQ(c._score, scored);
    Pass(1.1);  // the runner is put back together
    // HoldFarLeft() switched it off, and without it the rest of the notes would be missed.
    profile().autopilot = true;
    Start();
    songPlayer.Resume();
    engine.RunUntil([&] { return win->activeSelf(); }, 10 * 60);
    EXPECT_TRUE(win->activeSelf());
    EXPECT_GT(c._score, scored);
    // Judging picks up again at the note after the one the run was lost on.
    EXPECT_EQ(size_t(link.successes - hitsBefore), notesLeft);
}

TEST_F(Attempt, AnEarlyLossGoesStraightToTheResult) {
    profile().numberOfCompletes = 2;
    Build(8);
    // Aimed away before the song starts. Eight notes half a second apart last about four seconds,
    // so the loss comes well before ten.
    HoldFarLeft();
    Start();
    engine.RunUntil([&] { return lose->activeSelf(); }, 8 * 60);
    ASSERT_TRUE(lose->activeSelf());
    // The reverse of the late loss: the result shows at once and no countdown is offered.
    EXPECT_TRUE(main->activeSelf());
    EXPECT_FALSE(countdown->activeSelf());
}

}  // namespace
}  // namespace zv
