// The play scene's screen: one canvas holding the intro with its start control, the HUD of a
// run (score, diamonds, progress, pause), the popups' containers, the pause panel, the lose
// and win panels with their result screens, and the tutorial overlay, each handed to the
// level and game controllers and bound to their operations. Keys: Space or Enter start;
// Escape (the back key) leaves the intro (as home does), pauses a run, and on a panel
// presses its way out (resume, no thanks, home, got it).
#pragma once
#include <functional>
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class Button;
class Canvas;
class CanvasGroup;
class CollectibleUiController;
class CountdownScreenController;
class DiamondMultiplierController;
class FinalEndUIController;
class Engine;
class Image;
class LoseScreenController;
class PlayScene;
class RewardedAdsButtonController;
class RectTransform;
class ScoreScreenController;
class Slider;
class StartButtonController;
class Text;
class InstrumentSelectionController;
class TutorialPanel;
class WinScreenController;

// The final stage's banner: pops in over the run, holds, fades and hides.
class BonusBanner : public Component {
  public:
    static constexpr double kPopSeconds = 0.35, kHoldSeconds = 1.4, kFadeSeconds = 0.4;
    CanvasGroup* group = nullptr;

    void Show();

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    Routine Run();
};

class PlayHud : public Component {
  public:
    static constexpr double kResumeSeconds = 1.5;
    static constexpr const char* kSkipPlacement = "skip-level";
    // The run's top row, in canvas units: the diamond pill and the pause button in the
    // corners, the progress bar between them where it fits at `kMinBarWidth` or more, else on
    // a row of its own below them; the score under the bar.
    static constexpr float kEdge = 28, kGap = 16, kBarWidth = 520, kMinBarWidth = 300,
                           kScoreWidth = 400;
    // How far the star markers reach past the bar's ends.
    static constexpr float kStarReach = 18;

    PlayScene* scene = nullptr;
    Canvas* canvas = nullptr;
    GameObject* hud = nullptr;  // the run's HUD, hidden on a win
    GameObject* intro = nullptr;
    GameObject* artistBand = nullptr;  // shown with the artist line
    StartButtonController* start = nullptr;
    Button *pause = nullptr, *resume = nullptr, *pauseHome = nullptr;
    Button *home = nullptr, *skins = nullptr, *editor = nullptr, *themes = nullptr,
           *modeToggle = nullptr, *settings = nullptr;
    Button* backToEditor = nullptr;  // shown in a preview from the editor
    Text *score = nullptr, *diamonds = nullptr, *resumeText = nullptr;
    CollectibleUiController* totals = nullptr;  // the profile's stars and diamonds on the intro
    Slider* progress = nullptr;
    RectTransform *diamondBox = nullptr, *pauseBox = nullptr, *progressBox = nullptr,
                  *scoreBox = nullptr;
    GameObject* countdownPanel = nullptr;
    LoseScreenController* lose = nullptr;
    CountdownScreenController* countdown = nullptr;
    WinScreenController* win = nullptr;
    DiamondMultiplierController* multiplier = nullptr;
    RectTransform* needle = nullptr;  // placed along the multiplier bar by the needle's angle
    float needleSpan = 220;           // canvas units from the bar's middle to its end
    ScoreScreenController *loseResult = nullptr, *winResult = nullptr;
    Button *restart[2] = {}, *next[2] = {}, *resultHome[2] = {};
    Button *revive = nullptr, *noThanks = nullptr;
    RewardedAdsButtonController* skip = nullptr;  // on the lose result
    Button *multiply = nullptr, *multiplyNoThanks = nullptr;
    // The end-of-level panel (a level that counts its stars at the end ends on it), its card
    // and ways on; its retry button is the panel's own.
    FinalEndUIController* endPanel = nullptr;
    ScoreScreenController* endResult = nullptr;
    Button *endHome = nullptr, *endNext = nullptr;
    RewardedAdsButtonController* endSkip = nullptr;  // offered on a lost run
    // The preview's publishing and its success panel.
    Button *publish = nullptr, *publishShare = nullptr, *publishClose = nullptr;
    TutorialPanel* tutorial = nullptr;
    InstrumentSelectionController* instruments = nullptr;
    BonusBanner* bonusBanner = nullptr;

    // What the intro's settings button opens (the shell fills it: the screen lives above play).
    static inline std::function<void(PlayScene&)> openSettings;

    // The start control's action: Play once per showing of the intro.
    void StartPlay();
    // Pause during play; while paused, resume after the short delay.
    void TogglePause();
    // The back key under every panel: the intro leaves as home does, a run pauses.
    void Back();
    bool resuming() const { return resuming_; }
    // Places the top row for a canvas `width` units wide.
    void ArrangeTopRow(float width);

  protected:
    void Start() override;
    void Update() override;

  private:
    bool CanPause() const;
    void BeginResume();

    bool playRequested_ = false;
    bool resuming_ = false;
    double resumeAt_ = 0;
    float arrangedWidth_ = -1;
    SubscriptionBag bindings_;
    friend PlayHud& BuildPlayHud(Engine& engine, PlayScene& scene);
};

// Builds the screen for `scene` and hands every piece to its controllers.
PlayHud& BuildPlayHud(Engine& engine, PlayScene& scene);

}  // namespace zv
