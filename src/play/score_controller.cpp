/*
 * Keeps an attempt's score, diamonds and stars, shows their changes as pooled popups and flying
 * pickups, and records the results in the profile. The numbers live in the LevelController; the
 * setters here update the display and write them through. Landings enter at PlaySuccess, pickups
 * at OnCollect, option gates at OnChooseOperation and the final stage at SetCurrentMultiplier.
 * UpdateScore reads the old records for the result screens, so it must run before SaveScoreValues
 * raises them.
 */
#include "play/score_controller.h"

#include <algorithm>
#include <stdexcept>

#include "core/level_group.h"
#include "core/remote_config.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/particles.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tween.h"
#include "play/hud_look.h"
#include "play/level_controller.h"
#include "play/player_controller.h"
#include "track/option_gates.h"
#include "track/reward_hud.h"

namespace zv {

namespace {

GameObject& PlainPopup(const char* name, Transform* parent, bool withText) {
    RectTransform& r = CreateUiObject(name, nullptr);
    r.transform().SetParent(parent, false);
    r.gameObject().AddComponent<CanvasGroup>();
    if (withText) {
        Text& t = r.gameObject().AddComponent<Text>();
        t.alignment = TextAnchor::MiddleCenter;
        // Popups take no raycasts, so they don't catch presses meant for controls beneath them.
        t.raycastTarget = false;
    } else {
        r.gameObject().AddComponent<Image>().raycastTarget = false;
    }
    return r.gameObject();
}

// The returned function keeps the name pointer, not a copy of the text, so pass a string literal
// or something else that outlives the prefab.
Prefab PopupPrefab(const char* name, bool withText) {
    return [name, withText](Engine&, Transform* parent) -> GameObject& {
        return PlainPopup(name, parent, withText);
    };
}

// Fades need a group, and a custom template may come without one.
CanvasGroup& GroupOf(GameObject& o) {
    if (auto* g = o.GetComponent<CanvasGroup>())
        return *g;
    return o.AddComponent<CanvasGroup>();
}

void Punch(Transform& t) {
    // A punch still running is stopped and the scale put back to 1 first; otherwise the new punch
    // would take a half-swollen size as its resting size, and quick repeats would leave the
    // element distorted.
    tween::KillTarget(&t);
    t.localScale = Vec3(1);
    tween::PunchScale(t, Vec3(ScoreController::kPunch), ScoreController::kPunchSeconds, 1, 1)
        .SetTarget(&t)
        .SetLink(t.gameObject());
}

}  // namespace

// --- the floating change text

void DiamondCountChangeCanvas::OnChange(int number) {
    // The pool is made on the first change, so changeTextTemplate has to be set before then; a
    // later value isn't picked up.
    if (!pool_) {
        Prefab prefab = changeTextTemplate ? changeTextTemplate
                                           : PopupPrefab("Diamond Change", /*withText=*/true);
        pool_ = std::make_unique<ObjectPool>(engine(), prefab, "Diamond Changes");
    }
    ObjectPool* pool = pool_.get();
    GameObject& o = pool->Spawn(Vec3(0), &transform());
    RectTransform& r = RectTransform::Of(o);
    // A reused object still has the position and zero alpha its last flight ended with, so both
    // are reset.
    r.anchoredPosition = Vec2(0);
    // A negative number brings its own minus sign from to_string, so only the others get a mark.
    if (Text* t = o.GetComponentInChildren<Text>()) {
        t->text =
            number >= 0 ? hud_look::Marked('+', std::to_string(number)) : std::to_string(number);
        t->color = number >= 0 ? positiveColor : negativeColor;
    }
    CanvasGroup& group = GroupOf(o);
    group.alpha = 1;
    ++shown_;
    GameObject* object = &o;
    tween::Fade(group, 0, kFade).SetDelay(kFadeDelay).SetLink(o);
    // The end of the move, not of the fade, returns the object, so a move shorter than delay plus
    // fade would cut the fade off. The callback holds a bare pool pointer, so the pool must not be
    // replaced while texts are in flight.
    tween::AnchorPosY(r, number > 0 ? kRiseY : kDropY, kMove).SetLink(o).OnComplete([pool, object] {
        pool->Return(*object);
    });
}

void DiamondCountChangeCanvas::OnDestroy() {
    pool_.reset();
}

// --- the profile's totals

UserSettings& CollectibleUiController::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

void CollectibleUiController::OnEnable() {
    UserSettings& p = Profile();
    // The totals appear at once on enable; displayedDiamonds_ is the number the next count starts
    // from.
    displayedDiamonds_ = p.Diamonds();
    if (diamondsText)
        diamondsText->text = std::to_string(p.Diamonds());
    if (starsText)
        starsText->text = std::to_string(p.Stars());
    subscriptions_ += p.onStarCountChange.Subscribe([this](int stars) {
        if (starsText)
            starsText->text = std::to_string(stars);
    });
    subscriptions_ += p.onDiamondCountChange.Subscribe([this](int diamonds) {
        if (!diamondsText)
            return;
        // A count in progress is stopped and the new one starts from the number on screen: if a
        // count from 10 to 20 has reached 14 when the balance becomes 30, the text goes on from 14
        // to 30.
        tween::KillTarget(this);
        tween::Virtual(float(displayedDiamonds_), float(diamonds), kCountSeconds,
                       [this](float v) {
                           displayedDiamonds_ = int(v);
                           diamondsText->text = std::to_string(displayedDiamonds_);
                       })
            .SetTarget(this)
            .SetLink(*this)
            .OnComplete([this, diamonds] {
                // Writes the exact total at the end, since the steps pass through float and are
                // truncated.
                displayedDiamonds_ = diamonds;
                diamondsText->text = std::to_string(diamonds);
            });
    });
}

// OnEnable subscribes anew each time, so without the clearing a re-enabled object would handle
// every change twice. A stopped count needs no finishing, as OnEnable reads the balance again.
void CollectibleUiController::OnDisable() {
    subscriptions_.Clear();
    tween::KillTarget(this);
}

// --- scoring

ScoreController::ScoreController(LevelController& level) : level_(level) {
    // These defaults can be replaced until the first popup of their kind, when PoolFor fixes the
    // template.
    perfectFeedbackTemplate = PopupPrefab("Perfect", false);
    goodFeedbackTemplate = PopupPrefab("Good", false);
    perfectComboTemplate = PopupPrefab("Perfect Combo", true);
}

ScoreController::~ScoreController() = default;

UserSettings& ScoreController::Profile() const {
    return profile ? *profile : UserSettings::Instance();
}

Transform* ScoreController::Character() const {
    // A set character function has the last word: if it returns null there is no fallback to the
    // player instance, and SetDiamonds launches no diamonds.
    if (character)
        return character();
    return PlayerController::instance ? &PlayerController::instance->transform() : nullptr;
}

// The callbacks and starUiPair refer to the HUD itself, so it must outlive their use here.
void ScoreController::UseRewardHud(RewardHud& hud) {
    spawnDiamond = [&hud](const Vec3& at, float scale, double delay) {
        hud.SpawnDiamond(at, scale, delay);
    };
    spawnStar = [&hud](const Vec3& at, float scale, Image& target) {
        hud.SpawnStar(at, scale, target);
    };
    starUiPair = &hud.starUiPair;
}

// The prefab and name count only on the first call for a given pool; later calls return the
// existing one.
ObjectPool& ScoreController::PoolFor(std::unique_ptr<ObjectPool>& pool, const Prefab& prefab,
                                     const char* name) {
    if (!pool)
        pool = std::make_unique<ObjectPool>(level_.engine(), prefab, name);
    return *pool;
}

// Fade-in and scale-in start together; the end of the scale-in starts the hold and fade-out, whose
// end returns the object. With PlaySuccess's 0.2, 0 and 0.15 a popup lasts 0.35 s. Keep fadeIn no
// longer than scaleIn plus the hold, or two fades drive the same alpha. An empty text leaves the
// template's own.
void ScoreController::Popup(ObjectPool& pool, Transform* parent, const std::string& text,
                            float startScale, double fadeIn, double scaleIn, double fadeOut,
                            double holdBeforeFadeOut) {
    GameObject& o = pool.Spawn(Vec3(0), parent);
    if (!text.empty())
        if (Text* t = o.GetComponentInChildren<Text>())
            t->text = text;
    CanvasGroup& group = GroupOf(o);
    group.alpha = 0;
    o.transform().localScale = Vec3(startScale);
    ++popups_;
    ObjectPool* owner = &pool;
    GameObject* object = &o;
    CanvasGroup* g = &group;
    tween::Fade(group, 1, fadeIn).SetLink(o);
    tween::Scale(o.transform(), 1.f, scaleIn)
        .SetEase(feedbackScaleCurve)
        .SetLink(o)
        .OnComplete([owner, object, g, fadeOut, holdBeforeFadeOut] {
            tween::Fade(*g, 0, fadeOut)
                .SetDelay(holdBeforeFadeOut)
                .SetLink(*object)
                .OnComplete([owner, object] { owner->Return(*object); });
        });
}

void ScoreController::PlayAt(ParticleEmitter* ps, const Vec3& at) {
    if (!ps)
        return;
    ps->transform().SetPosition(at);
    ps->Play();
}

void ScoreController::PlaySuccess(bool isPerfect) {
    if (feedbackContainer) {
        ObjectPool& pool = isPerfect
                               ? PoolFor(perfectPool_, perfectFeedbackTemplate, "Perfect Feedback")
                               : PoolFor(goodPool_, goodFeedbackTemplate, "Good Feedback");
        Popup(pool, feedbackContainer, {}, 0, 0.15, 0.2, 0.15, 0);
    }
    if (isPerfect) {
        // Raised before the popup and the score, so both use the new count. From a count of 1, two
        // perfect landings show x2 and x3 and add 2 and 3 points; a good one then adds 1.
        ++level_.perfectComboCount;
        if (perfectComboContainer)
            Popup(PoolFor(comboPool_, perfectComboTemplate, "Perfect Combo"), perfectComboContainer,
                  hud_look::Marked('x', std::to_string(level_.perfectComboCount)), 0.2f, 0.2, 0.25,
                  0.2, 0);
    } else {
        // A good landing starts a new run rather than breaking it.
        level_.perfectComboCount = 1;
    }
    ++level_.totalEventsPlayed;
    // Below kReducedSpeed each landing is worth one point, though the combo count and its popup
    // still grow.
    SetScore(Score() + (Profile().playSpeed < kReducedSpeed ? 1 : level_.perfectComboCount));
}

int ScoreController::Score() const {
    return level_._score;
}

void ScoreController::SetScore(int value) {
    if (scoreText) {
        scoreText->text = std::to_string(value);
        Punch(scoreText->transform());
    }
    level_._score = value;
}

int ScoreController::Diamonds() const {
    return level_._diamonds;
}

void ScoreController::SetDiamonds(int value) {
    if (diamondText)
        diamondText->text = std::to_string(value);
    if (diamondImage)
        Punch(diamondImage->transform());
    // Compares with the stored count, so it has to come before the write at the end. A loss or an
    // unchanged value launches nothing.
    const int gained = value - level_._diamonds;
    if (gained > 0 && spawnDiamond) {
        if (Transform* c = Character()) {
            const Vec3 base = c->position() + 1.2f * c->up() + 0.5f * c->forward();
            Random& random = level_.engine().random();
            // The cap limits only the flying diamonds; the whole gain is still stored.
            for (int i = 0; i < std::min(gained, kMaxFlyingDiamonds); ++i) {
                // Draws points in a cube until one falls inside the unit sphere, which spreads
                // them evenly through it. For example, (0.9, 0.9, 0) has a squared length of 1.62
                // and is drawn again. About half the draws pass, so the loop is short.
                Vec3 p;
                do
                    p = Vec3(random.Range(-1.f, 1.f), random.Range(-1.f, 1.f),
                             random.Range(-1.f, 1.f));
                while (glm::dot(p, p) > 1.f);
                spawnDiamond(base + 0.8f * p, kFlyingScale, 0);
            }
        }
    }
    level_._diamonds = value;
}

int ScoreController::Stars() const {
    return level_._stars;
}

void ScoreController::SetStars(int value) {
    level_._stars = value;
}

float ScoreController::CurrentMultiplier() const {
    return level_.currentMultiplier;
}

void ScoreController::OnCollect(CollectibleController& collectible) {
    Collect(collectible.type, collectible.index, collectible.transform().position());
}

void ScoreController::Collect(CollectibleType type, int32_t index, const Vec3& at) {
    switch (type) {
        // Coins are accepted and change nothing here.
        case CollectibleType::Coin:
            return;
        case CollectibleType::Diamond:
            SetDiamonds(Diamonds() + 1);
            PlayAt(diamondPs, at);
            return;
        case CollectibleType::DiamondMulti:
            SetDiamonds(Diamonds() + 3);
            PlayAt(diamond10xPs, at);
            return;
        case CollectibleType::Star: {
            Image* image = nullptr;
            if (starUiPair)
                if (auto it = starUiPair->find(index); it != starUiPair->end())
                    image = it->second;
            // The filled sprite doubles as the record that this star is taken, so touching it
            // again adds nothing. It is set below as soon as the star counts.
            if (image && image->sprite == filledStarSprite)
                return;
            // Without a HUD image nothing marks the star as taken, so the note index does.
            if (!image && !takenStars_.insert(index).second)
                return;
            SetStars(Stars() + 1);
            if (image) {
                image->sprite = filledStarSprite;
                if (spawnStar)
                    spawnStar(at, kFlyingScale, *image);
                Transform& t = image->transform();
                tween::Scale(t, 1.f, 0.3).SetEase(Ease::OutElastic).SetLink(t.gameObject());
            }
            PlayAt(starPs, at);
            if (playSound)
                playSound(AudioNames::PickStar);
            return;
        }
        case CollectibleType::JetPack:
            if (switchToFlyingMode)
                switchToFlyingMode();
            return;
        case CollectibleType::Operation:
            // Leads to the throw below, as does a value outside the enum; option gates go through
            // OnChooseOperation instead.
            break;
    }
    throw std::invalid_argument("OnCollect: an option gate is not a collectible");
}

void ScoreController::OnChooseOperation(const Operation& op) {
    // Read before SetDiamonds overwrites it, as the floating text shows the difference: 10 turned
    // into 25 shows a gain of 15.
    const int before = Diamonds();
    const int after = GetOperationResult(before, op);
    SetDiamonds(after);
    if (diamondCountChangeCanvas)
        diamondCountChangeCanvas->OnChange(after - before);
}

void ScoreController::SetCurrentMultiplier(float m) {
    level_.currentMultiplier = m;
    // Multiplies oldDiamonds rather than the current count, so successive multipliers don't
    // compound: with 40, a factor of 1.5 gives 60 and a later 2 gives 80, not 120. Fractions are
    // cut off, so 25 times 1.5 gives 37.
    const int after = int(float(level_.oldDiamonds) * m);
    // Must precede SetDiamonds, after which the difference would be zero.
    if (diamondCountChangeCanvas)
        diamondCountChangeCanvas->OnChange(after - Diamonds());
    SetDiamonds(after);
    // A multiplier of 1 keeps the initial speed and each further whole step adds one increment;
    // 2.5 adds one and a half.
    level_.currentFinalStageSpeed =
        level_.tuning.initialFinalStageSpeed + level_.tuning.finalStageIncrement * (m - 1);
    if (perfectComboContainer)
        Popup(PoolFor(comboPool_, perfectComboTemplate, "Perfect Combo"), perfectComboContainer,
              hud_look::Marked('x', TenthsText(m)), 0.2f, 0.2, 0.25, 0.2, 0.3);
}

// --- results

void ScoreController::UpdateScore() {
    const UserSettings& p = Profile();
    const std::string& id = level_.levelInfo.localId;
    // Uses find so that reading adds no entry to the profile; a level without a record counts as
    // 0.
    auto score = p.levelScorePairs.find(id);
    auto stars = p.levelStarPairs.find(id);
    const int oldScore = score == p.levelScorePairs.end() ? 0 : score->second;
    const int oldStars = stars == p.levelStarPairs.end() ? 0 : stars->second;

    const auto& levels = LevelGroupController::levelGroup.levelInfos;
    if (setNextSong && !levels.empty()) {
        // An index below zero is treated as -1 and leads to level 0. The last level wraps round:
        // with 10 levels, index 9 gives 10 % 10 = 0.
        const int next = (std::max(level_.levelIndex(), -1) + 1) % int(levels.size());
        setNextSong(levels[size_t(next)], next);
    }
    for (ScoreScreenValues* s : scoreScreenControllers) {
        if (!s)
            continue;
        s->oldScore = oldScore;
        s->newScore = Score();
        s->oldStars = oldStars;
        s->stars = Stars();
        s->diamonds = Diamonds();
        s->songName = level_.levelInfo.name;
    }
}

void ScoreController::SaveScoreValues() {
    UserSettings& p = Profile();
    const std::string& id = level_.levelInfo.localId;
    // The lookup creates a zero entry for a new level, so a first score of 0 is left at 0.
    if (Score() > p.levelScorePairs[id])
        p.levelScorePairs[id] = Score();
    if (level_.totalEventsPlayed > p.levelDistancePairs[id])
        p.levelDistancePairs[id] = level_.totalEventsPlayed;

    int& recorded = p.levelStarPairs[id];
    // Only stars beyond the level's record join the total: with a record of 2, an attempt with 3
    // adds 1 and an attempt with 1 adds 0.
    const int gained = std::max(Stars() - recorded, 0);
    const int total = p.Stars() + gained;
    // Called before SetStars, while the profile still holds the old total that the screen is given
    // as its start.
    if (gained > 0 && showProgressScreen && RemoteConfig::GOALS() &&
        level_.levelInfo.levelInfoType == LevelInfoType::Remote)
        showProgressScreen(p.Stars(), total);
    p.SetStars(total);
    // The variable is a reference into the profile, so this assignment updates the record itself,
    // and a worse attempt can't lower it.
    recorded = std::max(recorded, Stars());

    // Shown again (or after a multiplication) a result screen banks only what is new, so the
    // attempt's diamonds reach the balance once.
    p.SetDiamonds(p.Diamonds() + Diamonds() - bankedDiamonds_);
    // Remembers what the balance already holds of this attempt. With a balance of 100 and 20
    // diamonds the first call gives 120; if they are then multiplied to 30, the next gives 120 +
    // 30 - 20 = 130.
    bankedDiamonds_ = Diamonds();
    p.Save();
    if (setUserProperty) {
        setUserProperty("diamonds", std::to_string(p.Diamonds()));
        setUserProperty("stars", std::to_string(p.Stars()));
    }
}

}  // namespace zv
