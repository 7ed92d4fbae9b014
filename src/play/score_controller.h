// The attempt's score, diamonds, stars and final-stage multiplier: every rule that changes
// them, the feedback each change shows (popups, flying icons, counters, the floating change
// text), and what reaches the profile when a result screen is shown.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/enums.h"
#include "platform/engine/color.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"
#include "track/collectibles.h"
#include "track/gate_operation.h"

namespace zv {

class Image;
class LevelController;
class ParticleEmitter;
class RewardHud;
class Text;
class UserSettings;
struct LevelInfo;

// What a result screen shows; the in-level screens hold one each.
struct ScoreScreenValues {
    int oldScore = 0;
    int newScore = 0;
    int oldStars = 0;
    int stars = 0;
    int diamonds = 0;
    std::string songName;
};

// The floating "+n" / "-n" above the character.
class DiamondCountChangeCanvas : public Component {
  public:
    static constexpr float kRiseY = 50, kDropY = -30;
    static constexpr double kFadeDelay = 0.3, kFade = 0.6, kMove = 0.9;

    Color positiveColor = Color::FromHex("#2ED47A");
    Color negativeColor = Color::FromHex("#FF4D6D");
    // A change text: a Text with a CanvasGroup; the default is a plain one.
    Prefab changeTextTemplate;

    void OnChange(int number);
    size_t shown() const { return shown_; }

  protected:
    bool wantsUpdate() const override { return false; }
    void OnDestroy() override;

  private:
    std::unique_ptr<ObjectPool> pool_;
    size_t shown_ = 0;
};

// The profile's totals on the screens that show them.
class CollectibleUiController : public Component {
  public:
    static constexpr double kCountSeconds = 1;

    Text* diamondsText = nullptr;
    Text* starsText = nullptr;
    UserSettings* profile = nullptr;  // null: UserSettings::Instance()

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    UserSettings& Profile() const;
    int displayedDiamonds_ = 0;
    SubscriptionBag subscriptions_;
};

class ScoreController : public RewardSink {
  public:
    static constexpr int kMaxFlyingDiamonds = 5;
    static constexpr float kFlyingScale = 2;
    static constexpr float kPunch = 0.3f;
    static constexpr double kPunchSeconds = 0.3;
    static constexpr float kReducedSpeed = 0.95f;

    // `level` must outlive the controller.
    explicit ScoreController(LevelController& level);
    ~ScoreController() override;
    ScoreController(const ScoreController&) = delete;
    ScoreController& operator=(const ScoreController&) = delete;

    // --- scene-set (all optional)
    UserSettings* profile = nullptr;  // null: UserSettings::Instance()
    Text* scoreText = nullptr;
    Text* diamondText = nullptr;
    Image* diamondImage = nullptr;
    Transform* feedbackContainer = nullptr;
    Transform* perfectComboContainer = nullptr;
    // Popups: an object with a CanvasGroup (and a Text for the combo); defaults are plain.
    Prefab perfectFeedbackTemplate, goodFeedbackTemplate, perfectComboTemplate;
    AnimationCurve feedbackScaleCurve = AnimationCurve::Linear(0, 0, 1, 1);
    ParticleEmitter* diamondPs = nullptr;
    ParticleEmitter* diamond10xPs = nullptr;
    ParticleEmitter* starPs = nullptr;
    std::string filledStarSprite = "star_filled";
    DiamondCountChangeCanvas* diamondCountChangeCanvas = nullptr;
    // The HUD star image of each star note (by note Index).
    std::map<int32_t, Image*>* starUiPair = nullptr;
    std::vector<ScoreScreenValues*> scoreScreenControllers;

    // --- what other parts of the scene do for it; unset ones do nothing
    // Flying icons from a track point to the HUD.
    std::function<void(const Vec3& at, float scale, double delay)> spawnDiamond;
    std::function<void(const Vec3& at, float scale, Image& target)> spawnStar;
    std::function<void()> switchToFlyingMode;
    std::function<void(AudioNames)> playSound;
    // The character; PlayerController::instance's when unset.
    std::function<Transform*()> character;
    // The progress screen (null: the level has none), given the old and new star totals.
    std::function<void(int oldStars, int newStars)> showProgressScreen;
    // The next-song button learns the level after this one and its catalogue index.
    std::function<void(const LevelInfo& next, int index)> setNextSong;
    std::function<void(const std::string& key, const std::string& value)> setUserProperty;

    // Flying icons come from the reward HUD's copies.
    void UseRewardHud(RewardHud& hud);

    // --- the rules
    void PlaySuccess(bool isPerfect);
    void OnCollect(CollectibleController& collectible) override;
    // The same for a kind at a point (what OnCollect does with the collectible's).
    void Collect(CollectibleType type, int32_t index, const Vec3& at);
    void OnChooseOperation(const Operation& op);

    int Score() const;
    void SetScore(int value);
    int Diamonds() const;
    void SetDiamonds(int value);
    int Stars() const;
    void SetStars(int value);
    float CurrentMultiplier() const;
    void SetCurrentMultiplier(float m);

    void UpdateScore();
    void SaveScoreValues();

    // Popups shown so far (feedback, combo and multiplier texts).
    size_t popups() const { return popups_; }

  private:
    UserSettings& Profile() const;
    Transform* Character() const;
    ObjectPool& PoolFor(std::unique_ptr<ObjectPool>& pool, const Prefab& prefab, const char* name);
    void Popup(ObjectPool& pool, Transform* parent, const std::string& text, float startScale,
               double fadeIn, double scaleIn, double fadeOut, double holdBeforeFadeOut);
    void PlayAt(ParticleEmitter* ps, const Vec3& at);

    LevelController& level_;
    std::unique_ptr<ObjectPool> perfectPool_, goodPool_, comboPool_;
    size_t popups_ = 0;
    std::set<int32_t> takenStars_;  // stars taken without a HUD image to mark them
    int bankedDiamonds_ = 0;        // the attempt's diamonds already in the balance
};

}  // namespace zv
