// The shell's answers to what the catalogue and the play scene cannot do themselves:
// navigation, the shared dialogs and sounds, the ad gate, analytics, haptics and the push
// prompt. One persistent object holds them and hands them to each new play scene.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "catalogue/song_services.h"
#include "editor/editor_hooks.h"
#include "online/level_service.h"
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
    // The desktop's share: the text goes to the clipboard.
    void ShareText(const std::string& subject, const std::string& text) override;
    std::string LandingPage() const override;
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
    std::map<uint64_t, Task<Clip>> pending_;
    uint64_t nextDownload_ = 0;
};

// The level service client's shell: the shared loading dialog, the navigator, the interface
// sounds, the mode list and analytics.
class ShellOnline : public OnlineShell {
  public:
    void ShowLoading() override;
    void HideLoading() override;
    void OpenLevel(const LevelInfo& level) override;
    void PlaySongSelect() override;
    std::string ModeTitle(LevelMode mode) const override;
    void Report(const std::string& event,
                const std::vector<std::pair<std::string, std::string>>& fields) override;
};

// The editor's questions, loading indicator, ways out and publishing.
class ShellEditor : public editor::EditorShell {
  public:
    // {0}: the level's code.
    static constexpr const char* kPublishedMessage =
        "Level published. Other players open it with the code {0}.";
    void Confirm(const std::string& text, std::function<void(bool)> onResult) override;
    void ShowLoading() override;
    void HideLoading() override;
    void PreviewLevel(const LevelInfo& level) override;
    void LoadDashboard() override;
    std::vector<LevelModeData> LevelModes() override;
    // Through the level service client; the editor's open level takes the published record.
    bool Publish(LevelInfo& level) override;
};

class ShellHooks : public SingleInstance<ShellHooks> {
  public:
    ShellOutcome outcome;
    ShellOnline online;
    ShellNavigation navigation;
    ShellEditor editor;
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

// An analytics event by its name with its fields, to the funnel the services installed
// (dropped when there is none).
void DesignEvent(const std::string& name, const services::Properties& fields);

}  // namespace zv
