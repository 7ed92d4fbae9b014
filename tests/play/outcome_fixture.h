// The outcome flow's scene: the level fixture's controller on the real profile, a game
// controller with a shell that records what it is asked, and house ads driven by the test.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/level_group.h"
#include "level_fixture.h"
#include "platform/os/haptics.h"
#include "platform/services/ads.h"
#include "play/ad_gate.h"
#include "play/game_controller.h"

namespace zv::testing {

// Stands in for the app around the game controller: requests are counted or stored and nothing
// leaves the test. Answers come from plain fields, so set them before the action that asks.
class RecordingShell : public OutcomeShell {
  public:
    int LevelIndex() const override { return levelIndex; }
    void RestartScene() override { ++restarts; }
    void LoadNextLevel() override { ++nextLevels; }
    // Answers inside the call with answerYes, so the caller's callback has run before Confirm
    // returns. With an empty callback only the question is recorded.
    void Confirm(const std::string& question, std::function<void(bool)> answer) override {
        questions.push_back(question);
        if (answer)
            answer(answerYes);
    }
    void OpenStorePage(const std::string& url) override { storePages.push_back(url); }
    void SetUserProperty(const std::string& key, const std::string& value) override {
        // A repeated key overwrites its earlier value, so only the last one can be checked.
        properties[key] = value;
    }
    void LevelFail(const LevelInfo&, double) override { ++failReports; }
    void LevelComplete(const LevelInfo&, double) override { ++completeReports; }
    // The task finishes once username has a result. The fixture sets it in SetUp, so a flow that
    // awaits it is not held up.
    Task<void> CheckUsername() override { return username.GetTask(); }
    void PlayHaptic(os::HapticPreset preset) override { haptics.push_back(preset); }
    Task<bool> AskNotification() override {
        ++notificationPrompts;
        return Completed(true);
    }
    bool HasPrompted() const override { return hasPrompted; }

    int levelIndex = 0;
    int restarts = 0, nextLevels = 0, failReports = 0, completeReports = 0;
    int notificationPrompts = 0;
    bool answerYes = false, hasPrompted = true;
    std::vector<std::string> questions, storePages;
    std::map<std::string, std::string> properties;
    std::vector<os::HapticPreset> haptics;
    CompletionSource<void> username;
};

class OutcomeFixture : public LevelFixture {
  protected:
    void SetUp() override {
        LevelFixture::SetUp();
        GameController::ResetStatics();
        shell.username.SetResult();
        services::HouseAdOptions o;
        o.loadSeconds = 1;
        o.rewardedSeconds = 5;
        auto m = std::make_unique<services::AdMediation>(o);
        // The raw pointer is taken before ownership moves to the service's instance; it is valid
        // until TearDown replaces that instance with null.
        mediation = m.get();
        services::AdMediation::SetInstance(std::move(m));
        mediation->Init("test");
    }
    void TearDown() override {
        GameController::ResetStatics();
        // The catalogue is static, so songs added by MakeCatalogue would otherwise still be there
        // in the next test.
        LevelGroupController::Reset();
        services::AdMediation::SetInstance(nullptr);
        os::Haptics::Instance().Init();
        LevelFixture::TearDown();
    }

    UserSettings& profile() { return UserSettings::Instance(); }

    // A catalogue of `n` songs "song-0", "song-1", ...
    static void MakeCatalogue(int n) {
        // Appends to the shared catalogue: a second call in one test adds the same ids again, and
        // zero adds nothing.
        for (int i = 0; i < n; ++i) {
            LevelInfo l;
            l.localId = "song-" + std::to_string(i);
            LevelGroupController::levelGroup.levelInfos.push_back(l);
        }
    }

    // A new play scene's game controller; the ad gate sits on a kept object.
    GameController& NewGame(bool withAds = true) {
        // The previous controller goes at once, not at the end of a frame, so the old and new ones
        // never stand side by side.
        if (gameObject)
            engine.DestroyImmediate(*gameObject);
        // The gate is made once and handed to later games too, so what it remembers carries over
        // from one scene to the next.
        if (withAds && !ads) {
            GameObject& kept = engine.CreateObject("Ads");
            ads = &kept.AddComponent<HouseAdGate>();
            ads->mediation = mediation;
            // Reads the fixture's clock at each call, so time moved by Pass is seen by the gate
            // without setting it again.
            ads->now = [this] { return double(now); };
        }
        gameObject = &engine.CreateObject("Game Controller");
        GameController& g = gameObject->AddComponent<GameController>();
        g.shell = &shell;
        g.ads = withAds ? ads : nullptr;
        return g;
    }

    // Real seconds pass for the frames and for the ad service.
    void Pass(double seconds) {
        // Rounds to the nearest frame: 1.5 s gives int(90.5), which is 90 frames.
        const int frames = int(seconds * 60 + 0.5);
        for (int i = 0; i < frames; ++i) {
            engine.Step();
            mediation->Advance(1.0 / 60);
            now_ += 1.0 / 60;
            // The clock shows whole seconds while now_ keeps the fraction, so Pass(1.5) moves now
            // by 1 and the remaining half counts towards the next call.
            now = kNow + int64_t(now_);
        }
    }

    // Remote settings that let an interstitial show at once to a player of two runs.
    void AdsAllowed() {
        UseRemote(R"({"FIRST_AD_DUR": 0, "AD_INTERVAL": 50})");
        profile().numberOfCompletes = 2;
        mediation->LoadInterstitial();
        // Loading takes the 1 s set in SetUp, so 1.5 s leaves room for it to finish.
        Pass(1.5);
        // A failed ASSERT returns only from this helper; the calling test goes on unless it checks
        // for fatal failures.
        ASSERT_TRUE(mediation->IsInterstitialReady());
    }

    RecordingShell shell;
    services::AdMediation* mediation = nullptr;
    HouseAdGate* ads = nullptr;
    GameObject* gameObject = nullptr;
    double now_ = 0;
};

}  // namespace zv::testing
