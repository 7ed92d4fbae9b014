// A started shell on a fresh install: the navigator and the shared references in a
// "Dashboard" scene, a small catalogue, remote settings from a document, and the
// interface sounds going to a recording synthesizer input.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/level_group.h"
#include "core/messages.h"
#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/midi/synth_sink.h"
#include "platform/services/ads.h"
#include "play/level_controller.h"
#include "shell/bootstrap_controller.h"
#include "shell/global_refs.h"
#include "shell/interface_sounds.h"
#include "shell/scene_controller.h"
#include "shell/shell_scenes.h"
#include "tests/core/profile_fixture.h"

namespace zv {

struct RecordingSink : midi::SynthSink {
    std::vector<midi::SynthCommand> commands;
    int SampleRate() const override { return 44100; }
    void Clock(int64_t) override {}
    void Schedule(int64_t, const midi::SynthCommand& c) override { commands.push_back(c); }
    std::vector<int> NoteOnVelocities() const {
        std::vector<int> v;
        for (const auto& c : commands)
            if (c.kind == midi::SynthCommand::Kind::NoteOn)
                v.push_back(c.b);
        return v;
    }
};

class Shell : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        for (int i = 0; i < 3; ++i) {
            LevelInfo song;
            song.name = "Song " + std::to_string(i);
            song.localId = "song-" + std::to_string(i);
            catalogue.push_back(song);
        }
        ShellAudio::Current().interfaceSink = &sink;
        ShellAudio::Current().setMasterVolume = [this](float v) { masterVolumes.push_back(v); };
    }
    void TearDown() override {
        engine.reset();
        LevelGroupController::Reset();
        LevelController::ResetStatics();
        SceneController::lastPlayedSong.reset();
        ShellAudio::Reset();
        StartupServices::Reset();
        services::AdMediation::SetInstance(nullptr);
        SetMessageDialog(nullptr);
        FreshInstall::TearDown();
    }

    // Remote settings as a start later than the last fetch's cache time sees them.
    void RemoteSettings(const std::string& json) {
        engine.reset();
        now += 7 * 3600;
        std::ofstream(*dir / "config.json", std::ios::trunc) << json;
        auto o = services::RemoteConfigService::Options::FromSettings();
        o.file = *dir / "config.json";
        o.now = [this] { return double(now); };
        services::RemoteConfigService::SetInstance(
            std::make_unique<services::RemoteConfigService>(o));
        Engine probe;
        Task<void> t = ConfigServiceController::InitConfigService();
        ASSERT_TRUE(probe.RunUntil([&] { return t.IsDone(); }, 1000));
    }

    // The game after start-up, showing "Dashboard"; "Home" only counts its builds.
    void Start(std::unique_ptr<Clock> clock = nullptr) {
        StartWithHome([this](Engine&) { ++homeBuilds; }, std::move(clock));
    }
    // The same with `home` behind "Home" (empty: the real play scene).
    void StartWithHome(Engine::SceneBuilder home, std::unique_ptr<Clock> clock = nullptr) {
        LevelGroupController::levelGroup.levelInfos = catalogue;
        engine.reset();
        engine = std::make_unique<Engine>(std::move(clock));
        Screen::Set(1280, 720, 96);
        ShellScenes builders;
        builders.bootstrap = [](Engine&) {};
        builders.dashboard = [](Engine&) {};
        builders.home = std::move(home);
        RegisterShellScenes(*engine, builders);
        engine->LoadScene(scenes::kDashboard);
        engine->Step();
        engine->Step();
        scenes = SceneController::instance();
        refs = GlobalRefs::instance();
        ASSERT_NE(scenes, nullptr);
        ASSERT_NE(refs, nullptr);
    }

    // Frames until the navigator has nothing left to open (at most `frames`).
    bool Settle(int frames = 600) {
        return engine->RunUntil([&] { return !scenes->loading(); }, frames);
    }

    template <class C>
    C* Find() const {
        return engine->FindComponent<C>();
    }

    std::vector<LevelInfo> catalogue;
    std::unique_ptr<Engine> engine;
    SceneController* scenes = nullptr;
    GlobalRefs* refs = nullptr;
    RecordingSink sink;
    std::vector<float> masterVolumes;
    int homeBuilds = 0;
    log::Capture logged;
};

}  // namespace zv
