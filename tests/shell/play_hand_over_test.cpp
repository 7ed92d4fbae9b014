// The level reaches the play scene as the navigator's request: every catalogue song, not only
// the first, keeps its own remembered instruments, and the result screen's "Up next" names the
// song that NEXT opens.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/midi/writer.h"
#include "platform/ui/controls.h"
#include "play/in_level_screens.h"
#include "play/music_loop.h"
#include "play/outcome_screens.h"
#include "play/play_hud.h"
#include "play/play_scene.h"
#include "play/score_controller.h"
#include "shell_fixture.h"

namespace zv {
namespace {

// A few notes on channel 0 under a program change to `program`.
std::shared_ptr<const std::vector<uint8_t>> SongOn(int program) {
    midi::SongWriter w;
    auto& t = w.AddTrack().Tempo(0, 120);
    t.Program(0, 0, program);
    for (int i = 0; i < 8; ++i)
        t.Note(480 * (i + 1), 0, 60 + i % 4, 100, 240);
    return std::make_shared<const std::vector<uint8_t>>(w.Bytes());
}

class PlayHandOver : public Shell {
  protected:
    void SetUp() override {
        Shell::SetUp();
        for (size_t i = 0; i < catalogue.size(); ++i) {
            catalogue[i].levelInfoType = LevelInfoType::Remote;
            catalogue[i].file.bytes = SongOn(int(i) * 8);
            catalogue[i].activeTracks = {0};
            catalogue[i].interactiveChannels = {0};
        }
    }

    // Opens catalogue song `index` through the navigator; the scene's controller.
    LevelController& Open(int index) {
        scenes->LoadLevel(catalogue.at(size_t(index)));
        EXPECT_TRUE(Settle());
        engine->Step();
        LevelController* level = LevelController::instance;
        EXPECT_NE(level, nullptr);
        return *level;
    }
    static int Program(const LevelController& level) {
        return level.song.song().fileEvents.at(size_t(level.song.channelPatchMap.at(0))).patch;
    }
};

TEST_F(PlayHandOver, EachCatalogueSongKeepsItsOwnInstruments) {
    StartWithHome({});
    LevelController& second = Open(1);
    EXPECT_EQ(second.levelInfo.localId, "song-1");
    EXPECT_EQ(second.levelIndex(), 1);
    EXPECT_EQ(Program(second), 8);
    second.selectedChannel = 0;
    engine->FindComponent<PlayScene>()->music->UpdateChannelPreset(41);

    // The first song sounds with its own program, not the one chosen on the second.
    LevelController& first = Open(0);
    EXPECT_EQ(first.levelIndex(), 0);
    EXPECT_EQ(Program(first), 0);

    // Back on the second song the choice is still there.
    EXPECT_EQ(Program(Open(1)), 41);
    EXPECT_EQ(LevelController::updatedChannels.at(1).at(0), 41);
    EXPECT_EQ(LevelController::updatedChannels.at(0).at(0), 0);
}

TEST_F(PlayHandOver, UpNextNamesTheSongNextOpens) {
    StartWithHome({});
    Open(1);
    PlayScene& scene = *engine->FindComponent<PlayScene>();
    PlayHud* hud = engine->FindComponent<PlayHud>();
    ASSERT_NE(hud, nullptr);
    scene.score->UpdateScore();
    EXPECT_EQ(hud->winResult->nextLevelText->text, "Up next: Song 2");

    ASSERT_TRUE(scenes->HasNextLevel());
    scenes->LoadNext();
    ASSERT_TRUE(Settle());
    engine->Step();
    ASSERT_NE(LevelController::instance, nullptr);
    EXPECT_EQ(LevelController::instance->levelInfo.name, "Song 2");
    EXPECT_EQ(LevelController::instance->levelIndex(), 2);
}

}  // namespace
}  // namespace zv
