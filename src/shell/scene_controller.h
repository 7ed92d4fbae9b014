// The scene navigator: opens "Bootstrap", "Home" (the play scene), "Dashboard" and
// "LevelEditor" behind a fade to black, remembers which catalogue song is played and picks
// the next one, checks the connection before a level when the remote switch asks for it,
// starts the ad services and keeps the banner to the play scene.
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/level_info.h"
#include "platform/engine/event.h"
#include "platform/engine/pool.h"
#include "platform/engine/single_instance.h"
#include "platform/services/ads.h"
#include "play/play_request.h"

namespace zv {

class Canvas;
class GraphicRaycaster;
class Image;

namespace scenes {
inline constexpr const char* kBootstrap = "Bootstrap";
inline constexpr const char* kHome = "Home";
inline constexpr const char* kDashboard = "Dashboard";
inline constexpr const char* kLevelEditor = "LevelEditor";
}  // namespace scenes

// The full-screen overlay the scenes change behind; it blocks input while shown.
class FadeInOutController : public Component {
  public:
    static constexpr double kFadeSeconds = 0.4;

    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    Image* panel = nullptr;

    void FadeIn();   // to black
    void FadeOut();  // back to the scene; the canvas hides at the end
    bool blocking() const;

    // The overlay on a canvas of its own, kept across scenes, hidden.
    static FadeInOutController& Create(Engine& engine);

  protected:
    bool wantsUpdate() const override { return false; }
};

class SceneController : public SingleInstance<SceneController> {
  public:
    static constexpr const char* kNoConnectionMessage =
        "Unable to load level. Please check your internet connection.";
    static constexpr double kProbeTimeoutSeconds = 5;
    static constexpr double kWaitBeforeLoadSeconds = 0.5;

    int maxLevel = 100;
    // Templates of the ad services, instantiated once at start and kept.
    Prefab rewardedAdController;
    Prefab videoAdController;
    Prefab bannerAdController;
    FadeInOutController* fadeInOutController = nullptr;
    GameObject* debugText = nullptr;
    GameObject* adCanvas = nullptr;
    // The address the connection check asks (a deployment setting).
    std::string probeUrl;

    // Catalogue index of the song played; -1 after a level from outside the catalogue.
    int levelIndex() const { return levelIndex_; }
    // What the next "Home" plays; the play scene's builder takes it from here.
    const PlayRequest& playRequest() const { return request_; }
    // Hands over a level without opening it (a catalogue request also moves levelIndex).
    void SetPlayRequest(PlayRequest request);
    // The current navigator's request; the catalogue's first song when there is none.
    static PlayRequest CurrentPlayRequest();

    void LoadHome();
    void LoadDashboard();
    void LoadLevelEditor();
    void Restart();
    // A catalogue record plays at its place in the catalogue; another record (an online
    // level, the editor's preview) is played as `mode` says, leaving the place alone.
    void LoadLevel(const LevelInfo& level, LevelControllerMode mode = LevelControllerMode::Default);
    // Catalogue song `level` (the numbered level list).
    void LoadLevel(int level);
    bool HasNextLevel() const;
    void LoadNext();
    void RestartWithInternetConnection();
    void CheckInternetConnection(std::function<void()> onSuccess, std::function<void()> onFail);

    void ShowLoading();
    void HideLoading();

    static bool ShouldShowBanner(const std::string& sceneName);
    void UpdateBannerVisibility();
    void UpdateBannerVisibility(const std::string& sceneName);
    void HideBanner();

    // The song the dashboard previews; set by every level start.
    static inline std::optional<LevelInfo> lastPlayedSong;
    // Where the dashboard learns of it (by default lastPlayedSong above).
    static inline std::function<void(const LevelInfo&)> setLastPlayedSong;
    // The analytics forwarder of ad impressions; logs them until one is installed.
    static inline std::function<void(const services::AdInfo&)> onAdImpression;
    // Prepares the ad-measurement bridge, when the ad services install one.
    static inline std::function<void()> prepareAdInterceptor;

    // Fires when a scene opened by this navigator is in place (after the fade).
    Event<const std::string&> sceneOpened;
    // Scenes being opened right now.
    bool loading() const { return loadingScenes_ > 0; }

  protected:
    void AwakeInstance() override;
    void Start() override;
    void OnDestroyInstance() override;
    bool wantsUpdate() const override { return false; }

  private:
    void LoadScene(const std::string& name);
    Routine LoadSceneRoutine(std::string name);
    Routine ProbeRoutine(std::function<void()> onSuccess, std::function<void()> onFail);
    void StartAdServices();
    void SetLastPlayed(const LevelInfo& level);

    int levelIndex_ = 0;
    PlayRequest request_;
    int loadingScenes_ = 0;
    SubscriptionBag subscriptions_;
};

// On a panel: the banner is hidden while the panel is shown, and the active scene's rule
// comes back once the last such panel is hidden.
class BannerHider : public Component {
  public:
    static int shown() { return shown_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    static inline int shown_ = 0;
};

}  // namespace zv
