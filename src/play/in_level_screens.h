// The play scene's own screens around the run: the result screen (stars popping in one by
// one, the score, the diamonds counting up, the next song), the tutorial overlay shown
// before the first play of a mode, the intro's start control, and a two-digit odometer with
// the end-of-level panel it counts on.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/ui/event_system.h"
#include "play/score_controller.h"

namespace zv {

class Button;
class Canvas;
class CanvasGroup;
class Image;
class LevelController;
class ParticleEmitter;
class RectTransform;
class Text;

class ScoreScreenController : public Component, public ScoreScreenValues {
  public:
    static constexpr double kFirstStar = 0.6, kStarStep = 0.3, kStarPunch = 1;
    static constexpr double kDiamondCount = 1.5, kPreviewDelay = 1.5;

    // --- scene-set (all optional)
    Text* scoreText = nullptr;
    Text* songNameText = nullptr;
    Text* diamondsText = nullptr;
    std::vector<Image*> starImages;
    Text* nextLevelText = nullptr;
    GameObject* nextLevelGO = nullptr;
    std::string emptyStarSprite = "star-o", filledStarSprite = "star";
    LevelController* level = nullptr;  // null: LevelController::instance
    std::function<void(AudioNames)> playSound;
    // Starts previewing the next song (the song preview player, when the scene has one).
    std::function<void()> previewNextSong;

    bool NextLevelVisible() const { return nextLevelVisible_; }
    void SetNextLevelVisible(bool on);

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine PopStar(Image& image, double delay);
    Routine PreviewLater();
    bool nextLevelVisible_ = true;
};

// Shows one tutorial before play; closing it is its own animated hide.
// The tutorial's demonstration: the control scheme's gesture over a short looping track,
// drawn with the screen's own boxes: tiles come down their lanes and a finger shows what to
// do with each (follow it, tap it, turn at it, swipe to its lane).
class TutorialDemo : public Component {
  public:
    enum class Gesture { Drag, Tap, Turn, Swipe };
    static constexpr int kTiles = 6;
    static constexpr double kLoopSeconds = 3.0;

    RectTransform* area = nullptr;  // the demo's box; tiles and finger are made inside it
    Gesture gesture = Gesture::Drag;
    static Gesture GestureFor(TutorialType type);

    // Where the finger is (area units from its centre) and whether it presses, at `t`
    // seconds into the loop.
    Vec2 FingerAt(double t) const;
    bool PressedAt(double t) const;
    RectTransform* finger() const { return finger_; }

  protected:
    void Start() override;
    void Update() override;

  private:
    float LaneX(int tile) const;
    std::vector<RectTransform*> tiles_;
    RectTransform* finger_ = nullptr;
    Image* fingerFace_ = nullptr;
    double clock_ = 0;
};

class TutorialPanel : public Component {
  public:
    static inline TutorialPanel* instance = nullptr;
    static constexpr double kCloseDelay = 3, kHideSeconds = 0.25;

    struct Item {
        TutorialType type = TutorialType::FirstPlay;
        std::string name, detail;
    };
    // The built-in texts, one per kind, in the order they are offered.
    static std::vector<Item> DefaultItems();

    Button* button = nullptr;
    Text* title = nullptr;
    Text* detail = nullptr;
    CanvasGroup* group = nullptr;  // faded on hide
    Transform* container = nullptr;
    TutorialDemo* demo = nullptr;
    std::vector<Item> items = DefaultItems();

    // Writes the item's texts and shows the panel; `hidden` runs once it has finished hiding.
    void Show(TutorialType type, std::function<void()> hidden);
    void SetItem(const Item& item);
    // The animated hide (what the close button does).
    void Hide();
    bool hiding() const { return hiding_; }

  protected:
    void Awake() override;
    void OnEnable() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    Routine RevealClose();
    std::function<void()> hidden_;
    bool hiding_ = false;
    SubscriptionBag subscriptions_;
};

// The intro's start control: a press of the primary pointer (or Press) raises onPointerDown.
// The window only reports the primary mouse button and touches, so every press counts.
class StartButtonController : public Component, public PointerHandler {
  public:
    Event<> onPointerDown;
    void Press() { onPointerDown.Invoke(); }
    void OnPointerDown(PointerEventData&) override { Press(); }

  protected:
    bool wantsUpdate() const override { return false; }
};

// A two-digit odometer: each column holds the digits 0-9 stacked 100 units apart.
class NumberTickerController : public Component {
  public:
    static constexpr float kDigitStep = 100;
    static constexpr double kSecondsPerDigit = 0.3;

    RectTransform* textDigit1 = nullptr;  // ones
    RectTransform* textDigit2 = nullptr;  // tens
    AnimationCurve ease = AnimationCurve::Linear(0, 0, 1, 1);
    Event<> onAnimationEnd;

    // Rolls to min(n, 99); both columns finished notify onAnimationEnd once.
    void SetValue(int n);

  protected:
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }

  private:
    void Roll(RectTransform* column, int from, int to, bool& finished);
    void Finished();
    int ones_ = 0, tens_ = 0;
    bool onesDone_ = false, tensDone_ = false;
};

// The end-of-level panel: the ticker counts the stars, the panel and its verdict pop in,
// then the retry button counts down from 3 before it can be pressed.
class FinalEndUIController : public Component {
  public:
    static constexpr int kShownOrder = 100, kRetryOrder = 98;

    Button* restartButton = nullptr;
    Text* restartButtonText = nullptr;
    ParticleEmitter* particles = nullptr;
    Text* statusText = nullptr;
    Transform* panel = nullptr;
    NumberTickerController* ntc = nullptr;
    AnimationCurve ease = AnimationCurve::Linear(0, 0, 1, 1);
    Canvas* canvas = nullptr;  // found on the object when unset

    void ShowStarAnimation(int collectedCount, bool hasNewHighScore, std::function<void()> onEnd);

  protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    bool wantsUpdate() const override { return false; }

  private:
    void OnTickerEnd();
    Routine Reveal();
    Routine RetryCountdown();
    std::function<void()> onEnd_;
    uint64_t retry_ = 0;
    SubscriptionBag subscriptions_;
};

}  // namespace zv
