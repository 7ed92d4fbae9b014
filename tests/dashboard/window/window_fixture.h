// The dashboard's window tests: the shared game window with the dashboard's and start-up's
// statics reset as well.
#pragma once

#include "core/level_group.h"
#include "dashboard/dashboard.h"
#include "shell/bootstrap_controller.h"
#include "shell/scene_controller.h"
#include "tests/shell/window/window_test.h"

namespace zv::testing {

class GameWindow : public WindowTest {
  protected:
    void ResetMore() override {
        DashboardController::ResetStatics();
        SceneController::lastPlayedSong.reset();
        StartupServices::Reset();
        LevelGroupController::Reset();
    }
};

}  // namespace zv::testing
