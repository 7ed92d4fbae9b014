// How an attempt ends and what comes after: the flags every play part reads (started, ended,
// failed), the loss and the win as the profile and the reports see them, the next song's
// unlock, the review and notification prompts, and restart, next level and skip with the
// interstitials they may wait for. The scenes above play answer through OutcomeShell.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/enums.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"
#include "platform/engine/task.h"
#include "platform/os/haptics.h"

namespace zv {

class AdGate;
class GameObject;
class LevelController;
class UserSettings;
struct LevelInfo;

// What the outcome flow asks of the shell, the analytics funnel and the platform store. Each
// default is what a scene without that part does.
class OutcomeShell {
  public:
    virtual ~OutcomeShell() = default;
    // The navigator's catalogue index of the level played (-1: not from the catalogue).
    virtual int LevelIndex() const { return 0; }
    virtual void RestartScene() {}
    virtual void LoadNextLevel() {}
    // A yes/no question; no answer is a no.
    virtual void Confirm(const std::string& /*question*/,
                         std::function<void(bool yes)> /*answer*/) {}
    virtual void OpenStorePage(const std::string& /*url*/) {}
    virtual void SetUserProperty(const std::string& /*key*/, const std::string& /*value*/) {}
    virtual void LevelFail(const LevelInfo& /*level*/, double /*seconds*/) {}
    virtual void LevelComplete(const LevelInfo& /*level*/, double /*seconds*/) {}
    // Completes once the profile has a user name (asking for one when it has none).
    virtual Task<void> CheckUsername() { return Completed(); }
    virtual void PlayHaptic(os::HapticPreset preset) { os::Haptics::Instance().Play(preset); }
    // The push service's permission prompt; its answer is not used.
    virtual Task<bool> AskNotification();
    // Whether the push service already asked once on this install.
    virtual bool HasPrompted() const { return true; }
};

class GameController : public Component {
  public:
    static constexpr const char* kReviewQuestion = "WOULD YOU LIKE TO WRITE A REVIEW OF THE GAME?";
    static constexpr double kFirstLevelBlink = 0.1;
    static constexpr double kTimeScaleStep = 0.05;  // real seconds

    // --- reset by every new controller, that is by every load of the play scene
    static inline GameController* instance = nullptr;
    static inline bool gameStarted = false;
    static inline bool gameEnded = false;
    static inline bool failed = false;
    static inline double gameStartTime = -1;
    // The once-per-run remote reads too (tests).
    static void ResetStatics();

    // --- scene-set
    GameObject* winPanel = nullptr;
    GameObject* losePanel = nullptr;
    UserSettings* settings = nullptr;  // null: UserSettings::Instance()
    LevelController* level = nullptr;  // null: LevelController::instance
    OutcomeShell* shell = nullptr;     // null: a scene with no shell
    AdGate* ads = nullptr;             // null: no ads
    // The review page its Yes opens (the "links.reviewPage" setting when empty).
    std::string reviewPage;

    bool notificationPrompted = false;
    bool waitingForNextLevelLoad = false;
    bool waitingForRestart = false;

    // The two phases of the character's error blink, seconds.
    double ErrorEnterDuration() const;
    double ErrorStayDuration() const;

    void LoseLevel(bool delayed);
    void WinLevel();
    Task<void> ShowLoseUI(bool delayed);
    Task<void> ShowWinUI(int timeoutMs);
    void RestartGame();
    void LoadNextLevel();
    void SkipLevel();
    void UnlockNextSong();
    void HandleLevelComplete();
    void HandleVideoAdControllerFinish();
    void HandleRewardedAdControllerSuccess(AdRewardMode mode);

    // Eases the engine's time scale to the target in real-time steps.
    float TimeScale() const { return timeScale_; }
    void SetTimeScale(float target);

    // Seconds of this attempt for the reports.
    double Duration() const;
    // The notification prompt in flight, if any.
    const std::optional<Task<bool>>& notificationTask() const { return notification_; }
    // What a revive does instead of the level controller's Resurrect, when set.
    std::function<void()> resurrect;
    // The shell in use (a quiet one when none is set).
    OutcomeShell& Shell() const;

  protected:
    void Awake() override;
    void Start() override;
    bool wantsUpdate() const override { return false; }
    void OnDestroy() override;

  private:
    UserSettings& Settings() const;
    LevelController* Level() const;
    bool Previewing() const;
    void AskReview(int completes);
    void AskNotification(int completes);
    Task<void> ShowPanelAfter(GameObject* panel, double seconds);
    Routine EaseTimeScale();

    float timeScale_ = 1;
    uint64_t easing_ = 0;
    double loadedAt_ = 0;
    std::optional<Task<bool>> notification_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    SubscriptionBag subscriptions_;
};

}  // namespace zv
