// A play scene reduced to what loading and laying out a level needs: an engine on a fixed
// clock, a level controller with a song player and a stream player, a profile of the test's
// own, a recorder for player messages, and a fresh install for the remote settings.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../core/profile_fixture.h"
#include "../track/song_fixture.h"
#include "core/base64.h"
#include "core/messages.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/midi/song_player.h"
#include "platform/midi/stream_player.h"
#include "platform/midi/synth_sink.h"
#include "play/level_controller.h"

namespace zv::testing {

class RecordingDialog : public MessageDialog {
  public:
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

class CommandSink : public midi::SynthSink {
  public:
    int SampleRate() const override { return 44100; }
    void Clock(int64_t) override {}
    void Schedule(int64_t, const midi::SynthCommand& c) override { commands.push_back(c); }
    // The program forced on `channel` last, -1 when none.
    int ForcedPreset(int channel) const {
        int p = -1;
        for (const auto& c : commands)
            if (c.kind == midi::SynthCommand::Kind::ForcePreset && c.channel == channel)
                p = c.b ? c.a : -1;
        return p;
    }
    std::vector<midi::SynthCommand> commands;
};

class LevelFixture : public FreshInstall {
  protected:
    void SetUp() override {
        FreshInstall::SetUp();
        LevelController::ResetStatics();
        SetMessageDialog(&dialog);
        stream.SetSink(&sink);
        playerData = std::make_unique<UserSettingsData>();
    }
    void TearDown() override {
        SetMessageDialog(nullptr);
        LevelController::ResetStatics();
        FreshInstall::TearDown();
    }

    // A new play scene's controller for `level` (the previous one is destroyed).
    LevelController& NewController(const LevelInfo& level) {
        if (object)
            engine.DestroyImmediate(*object);
        object = &engine.CreateObject("Level Controller");
        LevelController& c = object->AddComponent<LevelController>();
        c.levelInfo = level;
        c.request = {level, 0, LevelControllerMode::Default};  // the catalogue's first place
        c.profile = playerData.get();
        c.midiFilePlayer = &songPlayer;
        c.midiStreamPlayer = &stream;
        c.hud.instrumentIconContainer = &engine.CreateObject("Instruments", &object->transform());
        c.instrumentFamilyIcons.clear();
        for (int f = 0; f < 16; ++f)
            c.instrumentFamilyIcons.push_back("family" + std::to_string(f));
        return c;
    }

    // Remote settings fetched from `json` and activated, as start-up does.
    void UseRemote(const std::string& json) {
        std::ofstream(*dir / "config.json", std::ios::trunc) << json;
        auto o = services::RemoteConfigService::Options::FromSettings();
        o.file = *dir / "config.json";
        o.now = [this] { return double(now); };
        services::RemoteConfigService::SetInstance(
            std::make_unique<services::RemoteConfigService>(o));
        Task<void> t = ConfigServiceController::InitConfigService();
        ASSERT_TRUE(engine.RunUntil([&] { return t.IsDone(); }, 1'000'000));
    }

    static LevelInfo Catalogue(const std::vector<uint8_t>& bytes) {
        LevelInfo l;
        l.name = "Song";
        l.file.path = "song.mid";
        l.file.bytes = std::make_shared<const std::vector<uint8_t>>(bytes);
        return l;
    }
    static LevelInfo UserLevel(const std::vector<uint8_t>& bytes) {
        LevelInfo l;
        l.levelInfoType = LevelInfoType::UserDefined;
        l.id = "ABC12";
        l.dataString = EncodeBase64(bytes);
        return l;
    }

    Engine engine;
    // Made once the calendar is installed (a new profile stamps its creation time).
    std::unique_ptr<UserSettingsData> playerData;
    UserSettingsData& player() { return *playerData; }
    RecordingDialog dialog;
    CommandSink sink;
    midi::SongPlayer songPlayer;
    midi::StreamPlayer stream;
    GameObject* object = nullptr;
};

}  // namespace zv::testing
