// A fresh install talking to the real level service: an empty data folder with default
// deployment settings pointed at zorvane-levels on a loopback port, a fixed calendar clock,
// a headless engine with the HTTP client and a screen for the online tab, and a recorder of
// the player's messages. Install() moves to another empty folder: a second player.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/calendar.h"
#include "core/local_level_group.h"
#include "core/messages.h"
#include "core/profile_devices.h"
#include "core/user_settings.h"
#include "online/level_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/paths.h"
#include "platform/net/http.h"
#include "platform/os/settings.h"
#include "platform/services/remote_config.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/music_loop.h"
#include "tests/support/levels_server.h"
#include "tests/support/temp_dir.h"
#include "track/note_plane.h"

namespace zv::testing {

class Messages : public MessageDialog {
  public:
    Messages() { SetMessageDialog(this); }
    ~Messages() override { SetMessageDialog(nullptr); }
    void ShowMessage(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

// The shell's part in opening a level: the levels it was asked to play in Search mode.
class OpenedLevels : public OnlineShell {
  public:
    void OpenLevel(const LevelInfo& level) override { levels.push_back(level); }
    std::vector<LevelInfo> levels;
};

struct OnlineFixture : ::testing::Test {
    static constexpr int64_t kNow = 1709834709;  // 2024-03-07 18:05:09 UTC

    void SetUp() override {
        log::SetStderr(false);
        calendar::SetSource([] { return calendar::Instant{kNow, 0}; });
        server = std::make_unique<LevelsServer>(ZV_LEVELS_PROGRAM);
        Screen::Set(1000, 2000, 160);
        EnsureEventSystem();
        canvas = &CreateCanvas("Canvas");
        service().shell = &opened;
        Install();
    }
    void TearDown() override {
        service().shell = nullptr;
        service().UseOwnCaches();
        service().ClearUserLevels(UserListType::New);
        service().ClearUserLevels(UserListType::Trending);
        service().ClearUserLevels(UserListType::OurPicks);
        service().cachedAudioClips->clear();
        LevelController::ResetStatics();
        LocalLevelGroup::Reset();
        UserSettings::Reset();
        UserSettings::SetDevices(nullptr);
        services::RemoteConfigService::SetInstance(nullptr);
        calendar::SetSource({});
        Settings::Reset();
        log::SetStderr(true);
    }

    // Another device: an empty data folder, the same service.
    void Install() {
        UserSettings::Reset();
        LocalLevelGroup::Reset();
        services::RemoteConfigService::SetInstance(nullptr);
        folders.push_back(std::make_unique<TempDir>());
        paths::SetDataDir(folders.back()->path());
        Settings::Reset();
        Settings::Instance().Set("store.kdfIterations", int64_t{1000});
        PointAt(server->url(), server->url("/o/"));
        UserSettings::SetDevices(std::make_shared<HeadlessProfileDevices>());
    }
    void PointAt(const std::string& base, const std::string& objects) {
        services::RemoteConfigService::SetInstance(nullptr);
        Settings::Instance().Set("levels.baseUrl", base);
        Settings::Instance().Set("storage.objectUrl", objects);
    }

    static LevelService& service() { return LevelService::Instance(); }

    // What the play scene's parts keep in statics, for tests that build it.
    static void ResetPlay() {
        tween::KillAll();
        LevelController::ResetStatics();
        GameController::ResetStatics();
        MusicLoop::ResetStatics();
        NotePlane::ResetStatics();
    }

    // A level of the player's own, kept in the local levels as the editor would.
    LevelInfo& AddLocalLevel(const std::string& id, const std::string& name,
                             const std::string& creator = "Maker") {
        LevelInfo l;
        l.id = id;
        l.name = name;
        l.artist = "Tester";
        l.creator = creator;
        l.levelInfoType = LevelInfoType::UserDefined;
        l.dataString = kSongBase64;
        l.createdAt = SortableUtc(kNow);
        LocalLevelGroup& group = LocalLevelGroup::Instance();
        group.levelInfos.push_back(l);
        EXPECT_TRUE(group.Save());
        return group.levelInfos.back();
    }
    const LevelInfo* Local(const std::string& id) const {
        for (const LevelInfo& l : LocalLevelGroup::Instance().levelInfos)
            if (l.id == id)
                return &l;
        return nullptr;
    }

    template <class T>
    T Await(Task<T> task) {
        EXPECT_TRUE(engine.RunUntil([&] { return task.IsDone(); }, 50'000'000));
        return task.Result();
    }
    // The service logs a request just after answering it.
    void AwaitLogged(const std::string& text, int count) {
        while (server->Count(text) < count)
            std::this_thread::yield();
    }

    // One bar of four quarter notes (C D E F) at 120 bpm, 480 ticks a quarter.
    static constexpr const char* kSongBase64 =
        "TVRoZAAAAAYAAAABAeBNVHJrAAAAKACQPGSDYIA8AACQPmSDYIA+AACQQGSDYIBAAACQQWSDYIBBAAD/LwA=";

    Engine engine;
    net::HttpClient http{engine};
    Canvas* canvas = nullptr;
    std::unique_ptr<LevelsServer> server;
    std::vector<std::unique_ptr<TempDir>> folders;
    Messages messages;
    OpenedLevels opened;
};

}  // namespace zv::testing
