// The fixed pieces of a level's track in the real play scene: the start plane comes from the
// level's world, and the finish line stands over the last note of a level that runs on into
// the final stage.
#include <gtest/gtest.h>

#include <cmath>
#include <typeinfo>

#include "core/user_settings.h"
#include "platform/engine/mesh_renderer.h"
#include "play/level_controller.h"
#include "play/level_stage.h"
#include "play/level_world.h"
#include "play/play_scene.h"
#include "scene_fixture.h"
#include "track/note_plane.h"

namespace zv {
namespace {

class TrackPieces : public testing::PlaySceneFixture {
  protected:
    // The scene for the tune in `mode`, started up.
    PlayScene& Scene(LevelMode mode, int completes = 3) {
        UserSettings::Instance().numberOfCompletes = completes;
        PlayScene& s =
            BuildPlayScene(*engine, {testing::TuneLevel(mode), -1, LevelControllerMode::Default});
        engine->Step();
        return s;
    }
    void NewEngine() {
        engine.reset();
        ResetAll();
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
    }
};

TEST_F(TrackPieces, EachWorldStartsOnItsOwnStartPlane) {
    for (LevelMode mode :
         {LevelMode::Default, LevelMode::Blocks, LevelMode::Platformer, LevelMode::Rails}) {
        SCOPED_TRACE(int(mode));
        PlayScene& s = Scene(mode);
        ASSERT_TRUE(s.level->worldHost && s.level->worldHost->world);
        const WorldAttribute& world = *s.level->worldHost->world->attribute;
        ASSERT_TRUE(world.startPlane);
        GameObject& own = world.startPlane(*engine, nullptr);
        const NotePlane* expected = own.GetComponent<NotePlane>();
        const NotePlane* placed = s.level->stage->startPlane;
        ASSERT_NE(expected, nullptr);
        ASSERT_NE(placed, nullptr);
        EXPECT_TRUE(placed->gameObject().activeInHierarchy());
        EXPECT_EQ(typeid(*placed), typeid(*expected));
        EXPECT_EQ(placed->gameObject().name, own.name);
        if (expected->mr) {
            ASSERT_NE(placed->mr, nullptr);
            EXPECT_EQ(placed->mr->sharedMaterial->color, expected->mr->sharedMaterial->color);
        }
        NewEngine();
    }
}

TEST_F(TrackPieces, TheFinishLineStandsOverTheLastNoteOnlyBeforeAFinalStage) {
    struct Case {
        LevelMode mode;
        int completes;
        bool finalStage;
    } cases[] = {
        {LevelMode::Default, 3, true},
        {LevelMode::Default, 0, false},     // a first play ends on its finish plane
        {LevelMode::Platformer, 3, false},  // that world switches the stage off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode) * 10 + c.completes);
        PlayScene& s = Scene(c.mode, c.completes);
        LevelController& level = *s.level;
        level.Play();
        engine->Step();
        ASSERT_TRUE(level.layout.finish);
        EXPECT_EQ(level.layout.finish->finalStage, c.finalStage);
        GameObject* line = level.stage->finishLine;
        if (!c.finalStage) {
            EXPECT_TRUE(!line || !line->activeInHierarchy());
            NewEngine();
            continue;
        }
        ASSERT_NE(line, nullptr);
        EXPECT_TRUE(line->activeInHierarchy());
        const NoteRegion& last =
            level.layout.noteRegionMap.at(level.song.simplifiedNoteEvents.back().Index);
        const float z =
            level.song.effectiveUnitsPerTick() * float(last.startTicks + last.endTicks) / 2;
        EXPECT_NEAR(line->transform().position().z, z, 1e-3);
        EXPECT_NEAR(line->transform().position().x, 0, 1e-6);
        // Its posts stand outside the track the runner steers over.
        for (const Transform* part : line->transform().children()) {
            if (part->gameObject().name == "Post") {
                EXPECT_GT(std::abs(part->position().x), level.tuning.playableWidth / 2);
            }
        }
        NewEngine();
    }
}

}  // namespace
}  // namespace zv
