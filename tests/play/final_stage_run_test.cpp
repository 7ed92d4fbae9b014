// A song run on the auto-pilot into the final stage, with real tiles, physics contacts and
// the character's own landings: it reaches the stage, lands past gates and wins on a tile's
// empty side with a multiplier above 1. Once on the harness, once through the whole play
// scene as the headless game plays it.
#include <gtest/gtest.h>

#include "../core/profile_fixture.h"
#include "core/level_group.h"
#include "platform/engine/time.h"
#include "platform/physics/physics.h"
#include "platform/tween/tween.h"
#include "play/final_stage.h"
#include "play/game_controller.h"
#include "play/headless_play.h"
#include "play/score_controller.h"
#include "play_fixture.h"
#include "scene_fixture.h"
#include "track/note_plane.h"
#include "track/plane_templates.h"

namespace zv {
namespace {

using testing::NoteRun;
using testing::SongBytes;

// What the character asks once it runs the stage, answered by the fixture's link, with the
// landings going to the stage.
class StageLink : public PlayLink {
  public:
    explicit StageLink(testing::RecordingLink& base) : base_(base) {}
    bool GameStarted() const override { return base_.GameStarted(); }
    bool GameEnded() const override { return base_.GameEnded(); }
    bool Failed() const override { return base_.Failed(); }
    void WinLevel() override { base_.WinLevel(); }
    void LoseLevel() override { base_.LoseLevel(); }
    const AnimationCurve* AutoPilotCurve() const override { return base_.AutoPilotCurve(); }
    void OnFinalJumpLanded() override {
        ++landings;
        if (stage)
            stage->OnFinalJumpLanded();
    }
    FinalStage* stage = nullptr;
    int landings = 0;

  private:
    testing::RecordingLink& base_;
};

// The tiles judge against the running character and end the level through the link.
class StageContext : public testing::CharacterPlaneContext {
  public:
    StageContext(const LevelTuning& t, LevelSong* s, testing::RecordingLink& link)
        : CharacterPlaneContext(t, s), link_(link) {}
    bool GameEnded() const override { return link_.GameEnded(); }
    void WinLevel() override { link_.WinLevel(); }
    void PlayStreamEvent(const midi::NoteEvent& note) override { tileNotes.push_back(note.Value); }
    std::vector<int> tileNotes;

  private:
    testing::RecordingLink& link_;
};

class FinalStageScenario : public testing::PlayFixture {};

TEST_F(FinalStageScenario, AutoPilotReachesTheStageAndWinsWithAMultiplier) {
    PhysicsWorld::Of(engine);
    player().numberOfCompletes = 1;  // not a first play: the stage is allowed
    player().autopilot = true;
    LevelController& c = Build(SongBytes({NoteRun(8, 480, 480, {60, 67, 72, 64, 55, 79, 50, 70})}));
    ASSERT_FALSE(c.ShouldDisableFinal());
    ASSERT_TRUE(c.layout.finish && c.layout.finish->finalStage);

    StageContext tiles(c.tuning, &c.song, link);
    PlaneTemplates templates(engine, tiles);
    ScoreController score(c);
    FinalStage stage(c);
    stage.planeContext = &tiles;
    stage.tileTemplate = templates.finalStage;
    stage.setMultiplier = [&](float m) { score.SetCurrentMultiplier(m); };
    // What the track layout's finish hook does when the stage is allowed.
    stage.LayOut(c.layout, *c.layout.finish);
    ASSERT_EQ(stage.finishItems()->transform().childCount(), 6u + 42u);

    c._diamonds = 12;
    Start();
    ASSERT_TRUE(engine.RunUntil([&] { return c.isInFinalStage; }, 60 * 10));
    EXPECT_EQ(link.wins, 0);
    StageLink stageLink(link);
    stageLink.stage = &stage;
    character->link = &stageLink;

    ASSERT_TRUE(engine.RunUntil([&] { return link.ended; }, 60 * 20));
    EXPECT_EQ(link.wins, 1);
    EXPECT_EQ(link.losses, 0);
    EXPECT_GE(stageLink.landings, 1);
    EXPECT_GT(c.currentMultiplier, 1.f);
    EXPECT_EQ(c._diamonds, int(12 * c.currentMultiplier));
    EXPECT_EQ(c.currentFinalInstrument, stage.layout().instruments[size_t(stageLink.landings - 1)]);
    // The win came from a tile row: the character stands in the stage, past the first gap,
    // and the centre tiles it crossed sounded their notes.
    const float z = character->transform().position().z;
    const float z0 = c.layout.finish->finishStartPos.z;
    EXPECT_GT(z, z0 + c.tuning.sectionSpacing);
    EXPECT_LT(z, z0 + 6 * (7 * c.tuning.finishNoteLength + c.tuning.sectionSpacing));
    ASSERT_FALSE(tiles.tileNotes.empty());
    EXPECT_EQ(tiles.tileNotes[0], 66);
}

class FinalStageHeadless : public testing::PlaySceneFixture {
  protected:
    FinalStageHeadless() : PlaySceneFixture(7) {}
};

// The play command's path: start-up, Play, the music loop's last note, the character's
// landings on the scene's own stage, the tile that ends it and the outcome's win.
TEST_F(FinalStageHeadless, AutoPilotRunReachesTheStageAndWinsThroughItWithAMultiplier) {
    UserSettings::Instance().numberOfCompletes = 2;  // not a first play: the stage is allowed
    HeadlessPlayOptions o;
    o.level.name = "Stage";
    o.level.localId = "stage";
    o.level.levelInfoType = LevelInfoType::Remote;
    // An unplayed bass track keeps the song going well past the last tile.
    o.level.file.bytes = std::make_shared<const std::vector<uint8_t>>(SongBytes(
        {NoteRun(8, 480, 480, {60, 67, 72, 64, 55, 79, 50, 70}), NoteRun(40, 0, 480, {36, 43})}));
    o.level.activeTracks = {0};
    o.autopilot = true;
    o.maxSeconds = 120;
    const HeadlessPlayResult r = PlayHeadless(*engine, o);
    ASSERT_TRUE(r.started) << r.message;
    EXPECT_TRUE(r.finalStageReached);
    EXPECT_GT(r.multiplier, 1.f);
    EXPECT_TRUE(r.won);
    EXPECT_FALSE(r.lost);
    EXPECT_EQ(r.misses, 0);
    // The win came from the stage, not from the run's far guard.
    const LevelController& c = *LevelController::instance;
    ASSERT_TRUE(c.layout.finish);
    EXPECT_GT(PlayerController::instance->transform().position().z,
              c.layout.finish->finishStartPos.z);
    EXPECT_LT(PlayerController::instance->transform().position().z, MusicLoop::kMaxRunDistance);
    EXPECT_EQ(r.diamonds, int(float(c.oldDiamonds) * r.multiplier));
    // It dances where it won: the song playing out does not pull it back along the track.
    const float wonAt = PlayerController::instance->transform().position().z;
    engine->RunFrames(120);
    EXPECT_NEAR(PlayerController::instance->transform().position().z, wonAt, 0.01f);
}

}  // namespace
}  // namespace zv
