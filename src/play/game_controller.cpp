/*
 * Turns wins, losses, skips and revives into profile changes, reports, prompts and scene changes.
 * A win unlocks the next song, marks the attempt ended, reports and counts it, then may ask for a
 * review or for notifications. Restart and next level either act at once or raise a waiting flag
 * and show an interstitial, whose finish event completes the move. The attempt flags are static,
 * so Awake resets them for each new controller, while the remote reads last until ResetStatics.
 */
#include "play/game_controller.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "core/level_group.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/os/settings.h"
#include "platform/services/push.h"
#include "play/ad_gate.h"
#include "play/level_controller.h"

namespace zv {

namespace {

// Remote values the outcome flow reads once per app run.
struct OutcomeReads {
    // An empty optional means not read yet. Once filled, a value stays fixed even if the remote
    // one changes during the run.
    std::optional<int> reviewLevel, notificationLevel;
    std::optional<double> errorEnter, errorStay;
};
OutcomeReads& outcomeReads() {
    static OutcomeReads r;
    return r;
}

template <class T, class F>
T ReadOnce(std::optional<T>& slot, F read) {
    if (!slot)
        slot = read();
    return *slot;
}

// Equal within float tolerance: a millionth of the larger magnitude, but never less than a
// few of the smallest floats.
bool Approximately(float a, float b) {
    // The floor matters near zero: for two zeros the relative part is 0, and the strict comparison
    // below would call them different.
    const float tolerance = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                                     8 * std::numeric_limits<float>::denorm_min());
    return std::fabs(b - a) < tolerance;
}

// Being static, the fallback outlives every controller, so callbacks may keep a pointer to it.
OutcomeShell& NoShell() {
    static OutcomeShell none;
    return none;
}

}  // namespace

Task<bool> OutcomeShell::AskNotification() {
    return services::PushService::Instance().RequestPermission();
}

void GameController::ResetStatics() {
    instance = nullptr;
    gameStarted = gameEnded = failed = false;
    gameStartTime = -1;
    outcomeReads() = {};
}

void GameController::Awake() {
    instance = this;
    gameStarted = gameEnded = failed = false;
    gameStartTime = -1;
    loadedAt_ = engine().time().time;
}

void GameController::Start() {
    notificationPrompted = Shell().HasPrompted();
    if (ads) {
        subscriptions_ += ads->rewardedSuccess.Subscribe(
            [this](AdRewardMode m) { HandleRewardedAdControllerSuccess(m); });
        // The handler is in place before the start ad can finish. Both waiting flags are still
        // false then, so that finish loads nothing.
        subscriptions_ +=
            ads->interstitialFinished.Subscribe([this] { HandleVideoAdControllerFinish(); });
        if (RemoteConfig::INTER_BEFORE_START() && ads->CanDisplayAd())
            ads->ShowInterstitial("level-start");
    }
}

void GameController::OnDestroy() {
    // The handlers capture this, so they go first. The alive flag then tells a review dialog still
    // open that its controller is gone. The instance is cleared only if a newer controller has not
    // already taken it.
    subscriptions_.Clear();
    *alive_ = false;
    if (instance == this)
        instance = nullptr;
}

UserSettings& GameController::Settings() const {
    return settings ? *settings : UserSettings::Instance();
}

OutcomeShell& GameController::Shell() const {
    return shell ? *shell : NoShell();
}

LevelController* GameController::Level() const {
    return level ? level : LevelController::instance;
}

bool GameController::Previewing() const {
    const LevelController* l = Level();
    return l && l->mode() == LevelControllerMode::Preview;
}

double GameController::ErrorEnterDuration() const {
    // Before the first completed level the blink is fixed, and the remote value is not read yet.
    if (Settings().numberOfCompletes == 0)
        return kFirstLevelBlink;
    return ReadOnce(outcomeReads().errorEnter, [] { return RemoteConfig::ERROR_ENTER(); });
}

double GameController::ErrorStayDuration() const {
    if (Settings().numberOfCompletes == 0)
        return kFirstLevelBlink;
    return ReadOnce(outcomeReads().errorStay, [] { return RemoteConfig::ERROR_STAY(); });
}

double GameController::Duration() const {
    // The start time counts from the load, and -1 (not started) is taken as 0. Loaded at 10,
    // started at 3, now 33: 33 - 10 - 3 = 20 seconds.
    return engine().time().time - loadedAt_ - std::max(gameStartTime, 0.0);
}

// --- the end of an attempt

void GameController::LoseLevel(bool /*delayed*/) {
    Shell().PlayHaptic(os::HapticPreset::Failure);
    UserSettings& s = Settings();
    ++s.numberOfFails;
    gameEnded = true;
    failed = true;
    s.Save();
    Shell().SetUserProperty("trial_count", std::to_string(s.numberOfFails));
}

void GameController::WinLevel() {
    UnlockNextSong();
    HandleLevelComplete();
}

void GameController::UnlockNextSong() {
    const auto& levels = LevelGroupController::levelGroup.levelInfos;
    const int i = Shell().LevelIndex() + 1;
    // Nothing follows the last song: with 10 songs, index 9 gives i = 10 and returns.
    if (i < 0 || i >= int(levels.size()))
        return;
    UserSettings& s = Settings();
    const std::string& id = levels[size_t(i)].localId;
    if (std::find(s.unlockedSongs.begin(), s.unlockedSongs.end(), id) != s.unlockedSongs.end())
        return;
    s.unlockedSongs.push_back(id);
    s.Save();
}

void GameController::HandleLevelComplete() {
    gameEnded = true;
    // A preview or a missing level skips only the report; the completion is still counted below.
    if (!Previewing())
        if (LevelController* l = Level())
            Shell().LevelComplete(l->levelInfo, Duration());
    UserSettings& s = Settings();
    ++s.numberOfCompletes;
    Shell().SetUserProperty("max_level", std::to_string(s.numberOfCompletes));
    s.Save();
    AskReview(s.numberOfCompletes);
    AskNotification(s.numberOfCompletes);
}

void GameController::AskReview(int c) {
    const int r = ReadOnce(outcomeReads().reviewLevel, [] { return RemoteConfig::REVIEW_LVL(); });
    // With r = 5 the question comes at 5 and 10 completions but not at 15, since 15 >= 3 * 5.
    // Testing r <= 0 first turns the prompt off and keeps the modulo from dividing by zero.
    if (r <= 0 || c % r != 0 || c >= 3 * r || Settings().androidReviewAccepted)
        return;
    // The answer may come after this controller is destroyed, so the callback holds copies and a
    // weak flag instead of this. The settings are written without checking the flag, so they must
    // outlive the dialog.
    std::weak_ptr<bool> alive = alive_;
    UserSettings* s = &Settings();
    OutcomeShell* sh = &Shell();
    const std::string url =
        reviewPage.empty() ? zv::Settings::Instance().Text("links.reviewPage") : reviewPage;
    sh->Confirm(kReviewQuestion, [alive, s, sh, url](bool yes) {
        if (!yes)
            return;
        try {
            // Saved before the page opens, so a Yes is remembered even when the controller is gone
            // and no page is shown.
            s->androidReviewAccepted = true;
            s->Save();
            if (auto a = alive.lock(); a && *a)
                sh->OpenStorePage(url);
        } catch (const std::exception& e) {
            log::Warning(std::string("review prompt: ") + e.what());
        }
    });
}

void GameController::AskNotification(int c) {
    const int n =
        ReadOnce(outcomeReads().notificationLevel, [] { return RemoteConfig::NOTIF_LVL(); });
    // With n = 3, the third completion asks regardless of earlier prompts; later ones ask only if
    // no prompt was made.
    if (!(c == n || (c > n && !notificationPrompted)))
        return;
    notificationPrompted = true;
    notification_ = Shell().AskNotification();
}

Task<void> GameController::ShowPanelAfter(GameObject* panel, double seconds) {
    CompletionSource<void> done;
    // The values are passed as parameters because the coroutine frame keeps its own copies.
    // Captures would live in the temporary lambda, which is gone once the routine is suspended.
    // The wait is in real seconds, so a slowed time scale does not delay the panel.
    StartRoutine([](GameObject* p, double s, CompletionSource<void> d) -> Routine {
        if (s > 0)
            co_await WaitRealSeconds{s};
        // A missing panel is skipped; a controller that went away never gets here.
        if (p)
            p->SetActive(true);
        d.SetResult();
    }(panel, seconds, done));
    return done.GetTask();
}

Task<void> GameController::ShowLoseUI(bool delayed) {
    return ShowPanelAfter(losePanel, delayed ? 1.0 : 0.0);
}

Task<void> GameController::ShowWinUI(int timeoutMs) {
    return ShowPanelAfter(winPanel, timeoutMs / 1000.0);
}

// --- what comes after

void GameController::RestartGame() {
    if (ads && ads->CanDisplayAd()) {
        // Raised before the ad is shown, so a finish event arriving during the call still finds
        // it.
        waitingForRestart = true;
        ads->ShowInterstitial("restart");
        return;
    }
    Shell().RestartScene();
}

void GameController::LoadNextLevel() {
    if (ads && ads->CanDisplayAd()) {
        waitingForNextLevelLoad = true;
        ads->ShowInterstitial("next-level");
        return;
    }
    Shell().LoadNextLevel();
}

void GameController::HandleVideoAdControllerFinish() {
    if (waitingForNextLevelLoad) {
        // Cleared before loading, so a repeated finish event cannot load twice. If both flags are
        // up, the next level goes first.
        waitingForNextLevelLoad = false;
        Shell().LoadNextLevel();
    } else if (waitingForRestart) {
        waitingForRestart = false;
        Shell().RestartScene();
    }
}

void GameController::SkipLevel() {
    if (!Previewing())
        if (LevelController* l = Level())
            Shell().LevelComplete(l->levelInfo, Duration());
    UserSettings& s = Settings();
    ++s.numberOfSkips;
    Shell().SetUserProperty("skip_count", std::to_string(s.numberOfSkips));
    UnlockNextSong();
    // UnlockNextSong saves only when it adds a song, so the skip count needs its own save.
    s.Save();
    Shell().LoadNextLevel();
}

void GameController::HandleRewardedAdControllerSuccess(AdRewardMode mode) {
    if (mode == AdRewardMode::Skip)
        SkipLevel();
    else if (mode == AdRewardMode::Resurrect) {
        if (resurrect)
            resurrect();
        else if (LevelController* l = Level())
            l->Resurrect();
    }
}

// --- time scale

void GameController::SetTimeScale(float target) {
    timeScale_ = target;
    // Two easing routines would both drive the engine's scale, so the running one is stopped
    // before another starts.
    if (easing_)
        StopRoutine(easing_);
    easing_ = StartRoutine(EaseTimeScale());
}

Routine GameController::EaseTimeScale() {
    for (;;) {
        const float current = float(engine().time().timeScale);
        // Each step covers half the remaining distance: from 1 to 0 it gives 0.5, 0.25, 0.125. The
        // pause between steps is in real time, since game time would nearly stop as the scale
        // nears 0.
        engine().SetTimeScale(current + (timeScale_ - current) * 0.5f);
        if (Approximately(float(engine().time().timeScale), timeScale_))
            break;
        co_await WaitRealSeconds{kTimeScaleStep};
    }
    // Zero marks that no easing runs, so the next SetTimeScale has nothing to stop.
    easing_ = 0;
}

}  // namespace zv
