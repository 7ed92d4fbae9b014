/*
 * Runs scene changes, level selection, the connection check and the ad services from one
 * controller instance. A level request is first stored in request_, then Restart opens the home
 * scene, and CurrentPlayRequest gives the stored request to whoever asks. Scene loads and network
 * probes are coroutines that wait frame by frame behind a fade or loading overlay. Waiting and
 * fading use real time throughout, so a paused game cannot stall them. Banner visibility is worked
 * out again after each load and whenever the last BannerHider is disabled.
 */
#include "shell/scene_controller.h"

#include <cstdio>
#include <exception>
#include <stdexcept>

#include "core/level_group.h"
#include "core/messages.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/net/http.h"
#include "platform/os/settings.h"
#include "platform/tween/tween.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_tween.h"
#include "play/level_controller.h"
#include "shell/analytics_hook.h"
#include "shell/global_refs.h"
#include "shell/house_ad_panel.h"

namespace zv {
namespace {

constexpr const char* kBannerPlacement = "Banner";
constexpr const char* kDefaultProbeUrl = "https://www.example.com/";

// A setting that cannot be read comes back as an empty string, so callers handle a missing value
// and an empty one with the same test.
std::string OptionalSetting(const char* key) {
    try {
        return Settings::Instance().Text(key);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

// --- the overlay

FadeInOutController& FadeInOutController::Create(Engine& engine) {
    Canvas& canvas = CreateCanvas("FadeInOut", 2000);
    GameObject& root = canvas.gameObject();
    RectTransform& panelRect = CreateUiObject("Panel", &RectTransform::Of(root));
    panelRect.Stretch();
    Image& panel = panelRect.gameObject().AddComponent<Image>();
    panel.color = Color(0, 0, 0, 0);
    panel.raycastTarget = false;
    auto& fade = root.AddComponent<FadeInOutController>();
    fade.canvas = &canvas;
    fade.raycaster = root.GetComponent<GraphicRaycaster>();
    fade.panel = &panel;
    BackAction::Runs(root, {});  // no screen goes back while the scenes change
    // The overlay has to survive the very load it covers, or it would vanish halfway through the
    // change.
    engine.DontDestroyOnLoad(root);
    root.SetActive(false);
    return fade;
}

// Fades run on real time so that a paused or slowed game still changes scenes.
void FadeInOutController::FadeIn() {
    if (raycaster)
        raycaster->SetEnabled(true);
    if (!panel)
        return;
    panel->raycastTarget = true;
    // A fade-out still running would pull the alpha back towards 0 against the new fade, so it is
    // stopped before the alpha is reset.
    tween::KillTarget(panel);
    panel->color.a = 0;
    if (canvas)
        canvas->gameObject().SetActive(true);
    tween::Fade(*panel, 1.f, kFadeSeconds).SetUpdate(true);
}

void FadeInOutController::FadeOut() {
    // Input is released as soon as the fade-out begins, while the overlay is still visible. The
    // canvas is switched off only when the fade completes.
    if (raycaster)
        raycaster->SetEnabled(false);
    if (!panel)
        return;
    panel->raycastTarget = false;
    tween::KillTarget(panel);
    Canvas* c = canvas;
    tween::Fade(*panel, 0.f, kFadeSeconds).SetUpdate(true).OnComplete([c] {
        if (c)
            c->gameObject().SetActive(false);
    });
}

// True from FadeIn until FadeOut is called, not until the overlay is gone, because FadeOut clears
// raycastTarget at once.
bool FadeInOutController::blocking() const {
    return canvas && canvas->gameObject().activeInHierarchy() && panel && panel->raycastTarget;
}

// --- start-up

void SceneController::AwakeInstance() {
    // The frame rate is the window loop's business here (60 Hz by default).
    probeUrl = OptionalSetting("network.probeUrl");
    if (probeUrl.empty())
        probeUrl = kDefaultProbeUrl;
    gameObject().AddComponent<services::AdMediationDriver>();
}

// In Start rather than Awake, so the scene has set the templates by then.
void SceneController::Start() {
    // A duplicate controller stops here; otherwise it would start the ad services and subscribe to
    // impressions a second time.
    if (instance() != this)
        return;
    if (!fadeInOutController)
        fadeInOutController = &FadeInOutController::Create(engine());
    StartAdServices();
    if (GameAnalytics* a = GameAnalytics::current)
        a->SetUserId(std::to_string(UserSettings::Instance().timeStamp));
}

void SceneController::StartAdServices() {
    for (Prefab* p : {&rewardedAdController, &videoAdController, &bannerAdController})
        if (*p)
            engine().DontDestroyOnLoad((*p)(engine(), nullptr));

    services::AdMediation& ads = services::AdMediation::Instance();
    const std::string appKey = OptionalSetting("ads.appKey");
    // A missing key skips only Init; the subscription and the load requests below still run.
    if (appKey.empty())
        log::Warning("the ad mediation service cannot start without an app key");
    else
        ads.Init(appKey);
    // The hook is looked up at each impression, so it can be installed after start-up. Subscribing
    // comes before the first load so that no early impression is missed.
    subscriptions_ += ads.impression.Subscribe([](const services::AdInfo& info) {
        if (onAdImpression) {
            onAdImpression(info);
            return;
        }
        log::Info("IMPRESSION RECEIVED: " + info.network + " " + info.adUnit + " " +
                  info.placement);
    });
    ads.LoadInterstitial();
    if (RemoteConfig::BANNER_VISIBILITY() == BANNER_VISIBILITY::VISIBLE) {
        ads.LoadBanner(kBannerPlacement);
        UpdateBannerVisibility();
    }
    // Runs before the search for a house ad panel, so a panel made by the hook is found and no
    // second one is created.
    if (prepareAdInterceptor)
        prepareAdInterceptor();
    // House ads are the game's own panels: without them shown, an ad could never be closed.
    if (!engine().FindComponent<HouseAdPanel>())
        HouseAdPanel::Create(engine());
}

void SceneController::OnDestroyInstance() {
    subscriptions_.Clear();
}

// --- scenes

void SceneController::LoadHome() {
    LoadScene(scenes::kHome);
}
void SceneController::LoadDashboard() {
    LoadScene(scenes::kDashboard);
}
void SceneController::LoadLevelEditor() {
    LoadScene(scenes::kLevelEditor);
}
// The scene name says nothing about the song. What should play has to be in request_ before this
// is called.
void SceneController::Restart() {
    LoadScene(scenes::kHome);
}

void SceneController::LoadScene(const std::string& name) {
    StartRoutine(LoadSceneRoutine(name));
}

// The name is taken by value because the coroutine outlives the call, and a reference could dangle
// after the first wait.
Routine SceneController::LoadSceneRoutine(std::string name) {
    // A counter rather than a flag, since a second load can be started while the first is still
    // waiting.
    ++loadingScenes_;
    ShowLoading();
    co_await WaitRealSeconds{kWaitBeforeLoadSeconds};
    // The load takes effect at the end of the frame (also when the scene is open already, as
    // for a restart); a later request in the same frame may replace it.
    auto loaded = std::make_shared<bool>(false);
    // Subscribed before the load is asked for, so the event cannot be missed. Comparing names
    // keeps another scene's load from ending this wait.
    Subscription watch = engine().sceneLoaded.Subscribe([loaded, name](const std::string& n) {
        if (n == name)
            *loaded = true;
    });
    bool asked = false;
    try {
        // An unknown scene throws and leaves asked false. The wait is then skipped, but the
        // overlay still lifts and the counter still drops.
        engine().LoadScene(name);
        asked = true;
    } catch (const std::invalid_argument& e) {
        log::Error("cannot open the scene \"" + name + "\": " + e.what());
    }
    // Waits two frames at most. A request replaced by a later one never sees its own name, and
    // without the limit it would hold the overlay for good.
    for (int frame = 0; asked && frame < 2 && !*loaded; ++frame)
        co_await NextFrame{};
    watch.Reset();
    HideLoading();
    UpdateBannerVisibility(name);
    --loadingScenes_;
    sceneOpened.Invoke(name);
}

void SceneController::ShowLoading() {
    if (!fadeInOutController)
        fadeInOutController = &FadeInOutController::Create(engine());
    fadeInOutController->FadeIn();
}

void SceneController::HideLoading() {
    if (fadeInOutController)
        fadeInOutController->FadeOut();
}

// --- levels

void SceneController::SetLastPlayed(const LevelInfo& level) {
    // An installed hook takes the level instead of the field; the two are never both updated.
    if (setLastPlayedSong)
        setLastPlayedSong(level);
    else
        lastPlayedSong = level;
}

void SceneController::SetPlayRequest(PlayRequest request) {
    // A request from outside the catalogue leaves the index alone, so LoadNext carries on from the
    // last catalogue position.
    if (request.FromCatalogue())
        levelIndex_ = request.levelIndex;
    request_ = std::move(request);
}

// Usable without a controller: the answer is then a request for index 0 with no level named.
PlayRequest SceneController::CurrentPlayRequest() {
    const SceneController* s = instance();
    if (s)
        return s->request_;
    PlayRequest first;
    first.levelIndex = 0;
    return first;
}

// A level that is not remote keeps the caller's mode and gets index -1, with levelIndex_
// untouched. A remote one looks up its catalogue index, always plays in the default mode and is
// saved in the profile as last played.
void SceneController::LoadLevel(const LevelInfo& level, LevelControllerMode mode) {
    if (level.levelInfoType != LevelInfoType::Remote) {
        request_ = {level, -1, mode};
    } else {
        levelIndex_ = LevelGroupController::levelGroup.IndexOf(level.localId);
        request_ = {level, levelIndex_, LevelControllerMode::Default};
        UserSettings& profile = UserSettings::Instance();
        profile.lastPlayedSongId = level.localId;
        profile.Save();
    }
    SetLastPlayed(level);
    RestartWithInternetConnection();
}

void SceneController::LoadLevel(int level) {
    // maxLevel and the list's length are separate limits. With 10 songs and a maxLevel of 20,
    // level 3 plays song 3, level 12 falls back to index 0 with no song named, and level 21 is
    // refused. This overload restarts directly, without the connection check or the last-played
    // record.
    if (level > maxLevel) {
        log::Error("Level is greater than max");
        return;
    }
    // The numbered list plays the song it names (a restart alone would play the first).
    const auto& songs = LevelGroupController::levelGroup.levelInfos;
    if (level >= 0 && size_t(level) < songs.size()) {
        levelIndex_ = level;
        request_ = {songs[size_t(level)], level, LevelControllerMode::Default};
    } else {
        levelIndex_ = 0;
        request_ = {std::nullopt, 0, LevelControllerMode::Default};
    }
    Restart();
}

bool SceneController::HasNextLevel() const {
    // The size is cast before subtracting, because an unsigned 0 - 1 would wrap to a huge number.
    // With 5 songs, index 3 has a next level and index 4 has none; an empty list gives 0 < -1,
    // which is false.
    return levelIndex_ < int(LevelGroupController::levelGroup.levelInfos.size()) - 1;
}

void SceneController::LoadNext() {
    if (!HasNextLevel())
        return;
    levelIndex_ += 1;
    const LevelInfo& next = LevelGroupController::levelGroup.levelInfos.at(size_t(levelIndex_));
    // The index, the request and the last-played record move together before the restart, so the
    // new scene finds them in agreement.
    request_ = {next, levelIndex_, LevelControllerMode::Default};
    if (next.levelInfoType == LevelInfoType::Remote) {
        UserSettings& profile = UserSettings::Instance();
        profile.lastPlayedSongId = next.localId;
        profile.Save();
    }
    SetLastPlayed(next);
    RestartWithInternetConnection();
}

void SceneController::RestartWithInternetConnection() {
    // With the check switched off in the remote config the restart is immediate. Otherwise a
    // failed probe only shows a message and the current scene stays open, although the new request
    // is already stored.
    if (!RemoteConfig::CHECK_NETWORK()) {
        Restart();
        return;
    }
    CheckInternetConnection([this] { Restart(); }, [] { ShowMessage(kNoConnectionMessage); });
}

void SceneController::CheckInternetConnection(std::function<void()> onSuccess,
                                              std::function<void()> onFail) {
    StartRoutine(ProbeRoutine(std::move(onSuccess), std::move(onFail)));
}

Routine SceneController::ProbeRoutine(std::function<void()> onSuccess,
                                      std::function<void()> onFail) {
    // Unscaled time keeps the timeout running in a paused game.
    const double started = engine().time().unscaledTime;
    auto elapsed = [this, started] { return engine().time().unscaledTime - started; };
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->ShowLoading();

    bool ok = false;
    net::HttpClient* http = net::HttpClient::Current();
    if (!http) {
        log::Error("connection check: no HTTP client");
    } else {
        // The HTTP client offers GET and POST; a GET whose answer is dropped serves as well.
        auto owner = std::make_shared<int>(0);
        Task<net::HttpResponse> answer =
            http->Send(net::HttpRequest{"GET", probeUrl, {}, {}}, std::weak_ptr<const void>(owner));
        while (!answer.IsDone() && elapsed() < kProbeTimeoutSeconds)
            co_await NextFrame{};
        // Tested again because the loop also ends on timeout; an answer that arrived in the last
        // frame still counts.
        if (answer.IsDone()) {
            const net::HttpResponse& r = answer.Result();
            ok = r.ok();
            if (!ok)
                log::Warning(std::string("connection check: ") + net::HttpResultName(r.result) +
                             " " + r.error);
        } else {
            log::Warning("connection check: no answer in time");
        }
        owner.reset();  // abandons a transfer still running
    }

    // The instance is fetched again rather than kept from above, since it may have been destroyed
    // during the wait.
    if (GlobalRefs* refs = GlobalRefs::instance())
        refs->HideLoading();
    // At most one callback runs, and only after the loading display is hidden, so a restart or
    // message does not appear under it. A missing HTTP client counts as a failure.
    if (ok) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", elapsed());
        log::Info(std::string("REQUEST TOOK ") + seconds);
        if (onSuccess)
            onSuccess();
    } else if (onFail) {
        onFail();
    }
}

// --- banner

bool SceneController::ShouldShowBanner(const std::string& sceneName) {
    return sceneName == scenes::kHome;
}

void SceneController::UpdateBannerVisibility() {
    UpdateBannerVisibility(engine().activeScene());
}

void SceneController::UpdateBannerVisibility(const std::string& sceneName) {
    services::AdMediation& ads = services::AdMediation::Instance();
    // All three conditions must hold: the config allows banners, the scene is the home scene and
    // no BannerHider is enabled. The scene name is passed in so that a finished load can be judged
    // by the scene it asked for.
    if (RemoteConfig::BANNER_VISIBILITY() == BANNER_VISIBILITY::VISIBLE &&
        ShouldShowBanner(sceneName) && BannerHider::shown() == 0) {
        log::Info("BANNER VISIBLE");
        ads.ShowBanner();
    } else {
        log::Info("BANNER HIDDEN");
        ads.HideBanner();
    }
}

void SceneController::HideBanner() {
    services::AdMediation::Instance().HideBanner();
}

void BannerHider::OnEnable() {
    ++shown_;
    services::AdMediation::Instance().HideBanner();
}

void BannerHider::OnDisable() {
    // With two hiders enabled, disabling one leaves the count at 1 and the banner hidden.
    // Disabling the second asks the controller to decide afresh instead of showing the banner
    // outright, since the scene or config may still forbid it.
    if (--shown_ > 0)
        return;
    if (SceneController* s = SceneController::instance())
        s->UpdateBannerVisibility();
}

}  // namespace zv
