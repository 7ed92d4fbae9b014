// The editor's publish button through the shell and the real level service: the level goes
// out under its code, the open level takes the stored token so a save keeps it, and a second
// publish replaces the level on the service.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/local_level_group.h"
#include "core/messages.h"
#include "editor/editor_scene.h"
#include "editor/level_editor_controller.h"
#include "editor/local_levels.h"
#include "online/level_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/time.h"
#include "platform/net/http.h"
#include "platform/os/settings.h"
#include "platform/tween/tween.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "shell/shell_hooks.h"
#include "tests/core/profile_fixture.h"
#include "tests/support/levels_server.h"
#include "tests/support/real_time.h"
#include "tests/track/song_fixture.h"

namespace zv {
namespace {

// Registers itself as the game's message dialog for as long as it lives and keeps every text in
// order, so a test can read what the player was told. As a fixture member it is in place before
// SetUp runs.
struct Shown : MessageDialog {
    Shown() { SetMessageDialog(this); }
    ~Shown() override { SetMessageDialog(nullptr); }
    void ShowMessage(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class EditorPublish : public FreshInstall {
  protected:
    // The server starts before the settings are written because its address is known only then,
    // and the engine comes before the HTTP client that is built on it.
    void SetUp() override {
        FreshInstall::SetUp();
        server = std::make_unique<testing::LevelsServer>(ZV_LEVELS_PROGRAM);
        Settings::Instance().Set("levels.baseUrl", server->url());
        LocalLevelGroup::Reset();
        editor::EditorShell::Install(&shell);
        engine = std::make_unique<Engine>(std::make_unique<FixedClock>(1.0 / 60), 3);
        http = std::make_unique<net::HttpClient>(*engine);
        EnsureEventSystem();
    }
    // Undone from the top down: the tweens stop while their targets still exist, the client goes
    // before the engine it was built on, and the server stays up until no client is left.
    void TearDown() override {
        tween::KillAll();
        http.reset();
        engine.reset();
        editor::EditorShell::Install(nullptr);
        editor::LevelEditorController::externalLevelInfo.reset();
        LocalLevelGroup::Reset();
        server.reset();
        FreshInstall::TearDown();
    }
    // Points into the group's own vector, so the result holds only until that vector changes; the
    // tests look the level up afresh each time. An unknown id gives null.
    const LevelInfo* Local(const std::string& localId) const {
        for (const LevelInfo& l : LocalLevelGroup::Instance().levelInfos)
            if (l.localId == localId)
                return &l;
        return nullptr;
    }
    // Keeps running engine frames while it waits, since the client is tied to the engine; false
    // means the answer did not come in time.
    bool Answered(const std::function<bool()>& done) {
        return testing::RunUntilWithin(*engine, done);
    }

    ShellEditor shell;
    Shown shown;
    std::unique_ptr<testing::LevelsServer> server;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<net::HttpClient> http;
};

TEST_F(EditorPublish, TheOpenLevelKeepsItsTokenThroughASaveAndRepublishes) {
    UserSettings::Instance().creator = "Maker";
    LocalLevelGroup& group = LocalLevelGroup::Instance();
    LevelInfo level = editor::NewLevelRecord(
        testing::SongBytes({testing::NoteRun(8, 480, 480, {60, 64})}), calendar::Now(), group);
    level.name = "Editor Song";
    group.levelInfos.push_back(level);
    ASSERT_TRUE(group.Save());
    // Set before the scene is built, as this is how the editor is handed the level to open.
    // HasLevel after the first frame confirms that it took it.
    editor::LevelEditorController::externalLevelInfo = level;
    editor::EditorScene scene = editor::BuildEditorScene(*engine);
    engine->Step();
    ASSERT_TRUE(scene.editor->HasLevel());

    scene.buttons.at("Publish")->Press();
    // Waits on the stored record, then compares it with the editor's open copy: both must carry
    // the same token, or a later save would overwrite the stored one with a stale value.
    ASSERT_TRUE(Answered([&] { return Local(level.localId)->published; }));
    const LevelInfo* open = scene.editor->ActiveLevelInfo();
    EXPECT_TRUE(open->published);
    EXPECT_FALSE(open->verificationId.empty());
    EXPECT_EQ(open->verificationId, Local(level.localId)->verificationId);
    ASSERT_FALSE(shown.texts.empty());
    EXPECT_EQ(shown.texts.back(),
              "Level published. Other players open it with the code " + open->id + ".");

    // An edit saved from the editor keeps the token; published again, it replaces the level.
    const std::string token = open->verificationId;
    scene.editor->ActiveLevelInfo()->name = "Renamed";
    scene.buttons.at("Save")->Press();
    // Checked without running a frame, so the save must reach the group within the press itself.
    EXPECT_EQ(Local(level.localId)->verificationId, token);
    // The published flag is already true from the first time and cannot mark the second answer, so
    // the wait is for one more message.
    const size_t told = shown.texts.size();
    scene.buttons.at("Publish")->Press();
    ASSERT_TRUE(Answered([&] { return shown.texts.size() > told; }));
    // The text contains the level's code, so equal texts mean the second publish kept the code. A
    // failure message or a new code would differ.
    EXPECT_EQ(shown.texts.back(), shown.texts[told - 1]);
    // Asks the service itself, because the local record would say "Renamed" even if the upload had
    // changed nothing.
    Task<std::optional<LevelInfo>> read = LevelService::Instance().Read(open->id);
    ASSERT_TRUE(Answered([&] { return read.IsDone(); }));
    ASSERT_TRUE(read.Result());
    EXPECT_EQ(read.Result()->name, "Renamed");
    EXPECT_EQ(Local(level.localId)->verificationId, token);
}

}  // namespace
}  // namespace zv
