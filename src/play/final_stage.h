// The bonus run after the song's last playable note: rows of coloured tiles between gaps,
// each gap raising the diamond multiplier by 0.1, speeding the run up and switching the
// tiles' instrument; a step beside a tile wins. Also the gate sign and the needle screen
// that may multiply the attempt's diamonds once more after a win.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "track/track_layout.h"

namespace zv {

class AdGate;
class CanvasGroup;
class Gradient;
class Image;
class LevelController;
class PlaneContext;
class Random;
class Text;

struct FinalStageGate {
    Vec3 position{0};
    float multiplier = 1;
    int instrumentIndex = 0;
};

struct FinalStageTile {
    Vec3 position{0};
    float offsetX = 0;  // the coloured centre's sideways place
    Color color = Color::White();
    midi::NoteEvent note;
    int section = 0, column = 0;
};

struct FinalStageLayout {
    std::vector<int> instruments;  // the shuffled programs, one per section
    std::vector<FinalStageGate> gates;
    std::vector<FinalStageTile> tiles;
};

// Where every gate and tile of the stage stands; shuffles the programs with `random`.
FinalStageLayout LayOutFinalStage(const FinishLayout& finish, const LevelTuning& tuning,
                                  const Gradient& noteGradient, Random& random);

// The stage of one level: laid out from the track layout's hook, then driven by the
// character's landings.
class FinalStage {
  public:
    static constexpr float kStep = 0.1f;

    explicit FinalStage(LevelController& level);

    // The gate and tile objects; unset, gates are plain objects carrying their sign and no
    // tiles are made (a layout without a scene).
    Prefab gateTemplate;
    Prefab tileTemplate;
    // Given to every tile made from the template.
    PlaneContext* planeContext = nullptr;
    // The multiplier setter of scoring (diamonds, speed, popup); unset only stores it.
    std::function<void(float)> setMultiplier;

    // Called from the track layout's finish hook when the stage is allowed.
    void LayOut(TrackLayout& layout, const FinishLayout& finish);
    const FinalStageLayout& layout() const { return layout_; }
    GameObject* finishItems() const { return finishItems_; }

    // The entry of a final jump's landing phase: once per gap.
    void OnFinalJumpLanded();
    void SetCurrentFinalInstrument(int program);
    // The entry after `current` in `order`, staying on the last; the first for -1.
    static int NextInstrument(int current, const std::vector<int>& order);

  private:
    LevelController& level_;
    FinalStageLayout layout_;
    GameObject* finishItems_ = nullptr;
};

// A gate's sign: the multiplier ("1.1X") and the instrument the next row sounds with.
class FinalStageMultiplierCanvasController : public Component {
  public:
    Text* multiplierText = nullptr;
    Text* instrumentText = nullptr;
    Image* instrumentImage = nullptr;
    float multiplier = 1;
    int instrumentIndex = 0;
    // One sprite per family of eight programs (the cat list in cat mode).
    std::vector<std::string> familyIcons;

    static std::string MultiplierText(float multiplier);

  protected:
    void Start() override;
    bool wantsUpdate() const override { return false; }
};

// The gate template: a board floating over the gap, its face showing the sign.
GameObject& MakeFinalStageGate(Engine& engine, Transform* parent);

// The needle screen after a win: a swinging needle over 5x, 3x and 2x zones; a rewarded
// video pays the zone it stopped in.
class DiamondMultiplierController : public Component {
  public:
    Text* currentDiamonds = nullptr;
    Text* multipliedDiamonds = nullptr;
    Transform* multiplierIndicator = nullptr;
    CanvasGroup* noThanksButton = nullptr;
    Event<> OnEndOrSkip;
    float angle = 0;
    int multiplier = 1;
    float speed = 4;      // radians per second
    float maxAngle = 24;  // degrees
    double buttonShowTime = 2;
    std::string rewardedPlacement = "win-multiplier";
    static constexpr const char* kInterstitialPlacement = "diamond-multiplier";

    // The level whose diamonds are shown; null: LevelController::instance.
    LevelController* level = nullptr;
    AdGate* ads = nullptr;
    // What the rest of the scene does: scoring's diamond setter (unset: the level's field),
    // refilling the result screens, the interface sounds.
    std::function<void(int)> setDiamonds;
    std::function<void()> updateScore;
    std::function<void(AudioNames)> playSound;

    // 5 within 5 degrees of the middle, 3 within 17, else 2.
    static int NeedleMultiplier(float degrees);

    void OnTapRewarded();
    void OnTapNoThanks();
    bool stopped() const { return stopped_; }
    bool ended() const { return ended_; }

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

  private:
    int Diamonds() const;
    void End();
    Routine ShowNoThanks();

    bool stopped_ = false, ended_ = false;
    SubscriptionBag notices_;
};

}  // namespace zv
