// The real play scene's tests: an engine on a fixed 60 Hz clock over a fresh install, with
// every static the scene's parts keep reset before and after each test.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "../core/profile_fixture.h"
#include "../track/song_fixture.h"
#include "core/level_group.h"
#include "core/level_info.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/tween/tween.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "track/note_plane.h"

namespace zv::testing {

// A catalogue tune in `mode`: by default six seconds, a note every quarter beat over six
// keys.
inline LevelInfo TuneLevel(LevelMode mode = LevelMode::Default,
                           const std::vector<Note>& notes = NoteRun(24, 480, 240,
                                                                    {60, 64, 67, 72, 67, 64})) {
    LevelInfo l;
    l.name = "Tune";
    l.localId = "tune";
    l.levelInfoType = LevelInfoType::Remote;
    l.file.bytes = std::make_shared<const std::vector<uint8_t>>(SongBytes({notes}));
    l.activeTracks = {0};
    l.mode = mode;
    return l;
}

class PlaySceneFixture : public FreshInstall {
  protected:
    explicit PlaySceneFixture(uint64_t seed = 3)
        : engine(std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), seed)) {}

    void SetUp() override {
        FreshInstall::SetUp();
        ResetAll();
    }
    void TearDown() override {
        engine.reset();
        ResetAll();
        FreshInstall::TearDown();
    }
    static void ResetAll() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
        LevelGroupController::Reset();
    }

    std::unique_ptr<Engine> engine;
};

}  // namespace zv::testing
