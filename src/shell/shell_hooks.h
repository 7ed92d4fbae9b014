// The shell's answers to what the catalogue and the play scene cannot do themselves:
// navigation, the shared dialogs and sounds, the ad gate, analytics, haptics and the push
// prompt. One persistent object holds them and hands them to each new play scene.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "catalogue/song_services.h"
#include "platform/engine/single_instance.h"
#include "platform/engine/task.h"
#include "platform/net/http.h"
#include "platform/services/analytics.h"
#include "play/game_controller.h"
#include "play/level_controller.h"
#include "play/recorded_track.h"

namespace zv {

class HouseAdGate;

// The outcome flow's shell: scene navigation, the confirmation dialog, the store page,
// analytics, haptics and the push prompt.
class ShellOutcome : public OutcomeShell {
  public:
    static constexpr const char* kNotificationQuestion = "ALLOW NOTIFICATIONS?";

    // Where a store page that is no web address leads (empty: nowhere, logged).
    std::string storePageUrl;

    int LevelIndex() const override;
    void RestartScene() override;
    void LoadNextLevel() override;
    void Confirm(const std::string& question, std::function<void(bool yes)> answer) override;
    void OpenStorePage(const std::string& url) override;
    void SetUserProperty(const std::string& key, const std::string& value) override;
    void LevelFail(const LevelInfo& level, double seconds) override;
    void LevelComplete(const LevelInfo& level, double seconds) override;
    void PlayHaptic(os::HapticPreset preset) override;
    Task<bool> AskNotification() override;
    bool HasPrompted() const override;
};

// The level controller's ways out of the play scene.
class ShellNavigation : public LevelNavigation {
  public:
    void LoadEditor(std::optional<LevelInfo> level) override;
    void LoadDashboard() override;
    void RestartScene() override;
    void LevelStart(const LevelInfo& level) override;
    void CustomEvent(const std::string& name) override;
};

// A real-music level's download: the shared loading and confirmation dialogs, and the
// bucket's audio files (kept in memory for the app's run once fetched).
class ShellRecordedMusic : public RecordedMusicShell {
  public:
    void ShowLoading() override;
    void HideLoading() override;
    void GetAudioClip(const std::string& file, std::function<void(Clip)> done) override;
    void Confirm(const std::string& question, std::function<void(bool)> answer) override;
    // The bucket address of an audio file (its name escaped as one part of the address).
    static std::string AudioUrl(const std::string& file);
    // Downloads are dropped once this expires (the hooks' object).
    std::weak_ptr<const void> owner;

  private:
    std::map<std::string, Clip> cache_;
    std::map<uint64_t, Task<net::HttpResponse>> pending_;
    uint64_t nextDownload_ = 0;
};

class ShellHooks : public SingleInstance<ShellHooks> {
  public:
    ShellOutcome outcome;
    ShellNavigation navigation;
    ShellRecordedMusic recordedMusic;
    HouseAdGate* adGate = nullptr;

    // The catalogue's services as the shell answers them.
    CatalogueServices CatalogueServicesOf();

  protected:
    void AwakeInstance() override;
    void OnDestroyInstance() override;
    bool wantsUpdate() const override { return false; }

  private:
    void AttachToPlayScene();
    void InstallSettingsHooks();

    std::unique_ptr<GateRewardedVideos> videos_;
    SubscriptionBag subscriptions_;
};

// The hooks on an object kept across scenes (the existing one when it is there); fills the
// catalogue's services and joins every play scene that loads from then on.
ShellHooks& InstallShellHooks(Engine& engine);

// The analytics name of a level: player levels "Custom_" + id, catalogue songs by name,
// both kept to ASCII letters, digits, blank, underscore and hyphen; "undefined" otherwise.
std::string AnalyticsLevelName(const LevelInfo& level);

// A design event to the progression, custom and standard services; a failing service is
// logged and the event lost.
void DesignEvent(const std::string& name, const services::Properties& fields);

}  // namespace zv
