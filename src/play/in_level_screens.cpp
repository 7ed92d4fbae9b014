/*
 * Runs the timed UI around a level: the result screen, the tutorial overlay with its looping demo,
 * a two-digit ticker and the end panel that waits for it. The panels return their widgets to a
 * starting state in OnEnable, then let routines and tweens play the rest. At the end of a level
 * ShowStarAnimation starts the ticker, the ticker's end notice starts Reveal, and Reveal starts
 * the countdown that unlocks the restart button. Optional widgets are tested for null, so a panel
 * can work with some of them absent.
 */
#include "play/in_level_screens.h"

#include <cmath>

#include <algorithm>
#include <cstdlib>

#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/tween/tween.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_tween.h"
#include "play/hud_look.h"
#include "play/level_controller.h"

namespace zv {

// --- the result screen

void ScoreScreenController::SetNextLevelVisible(bool on) {
    // Both widgets must exist for either to be switched, while the flag is recorded in any case.
    // Call this before the screen is enabled, because OnEnable looks at nextLevelGO to decide on
    // the song preview.
    if (nextLevelText && nextLevelGO) {
        nextLevelText->gameObject().SetActive(on);
        nextLevelGO->SetActive(on);
    }
    nextLevelVisible_ = on;
}

// Shows what the fields hold at the moment of opening, so songName, stars, newScore and diamonds
// must be set before the object is activated.
void ScoreScreenController::OnEnable() {
    if (songNameText)
        songNameText->text = songName;
    for (Image* image : starImages) {
        if (!image)
            continue;
        // A punch left from an earlier opening has to go before the scale is put back to 1, or it
        // would keep changing it.
        tween::KillTarget(&image->transform());
        image->sprite = emptyStarSprite;
        image->transform().localScale = Vec3(1);
    }
    // Stars beyond the number of images are ignored. Each star starts kStarStep after the one
    // before, so the third waits kFirstStar + 2 * kStarStep.
    for (int i = 0; i < stars && i < int(starImages.size()); ++i)
        if (Image* image = starImages[size_t(i)])
            StartRoutine(PopStar(*image, kFirstStar + kStarStep * i));
    if (scoreText)
        scoreText->text = std::to_string(newScore);
    if (diamondsText) {
        Text* t = diamondsText;
        t->text = "+0";
        tween::KillTarget(t);
        // The running count is cut to a whole number, so the completion writes the exact total.
        // The target is set so that KillTarget can find this tween on closing or reopening.
        tween::Virtual(0, float(diamonds), kDiamondCount,
                       [t](float v) { t->text = hud_look::Marked('+', std::to_string(int(v))); })
            .SetTarget(t)
            .SetLink(*this)
            .OnComplete([t, n = diamonds] { t->text = hud_look::Marked('+', std::to_string(n)); });
    }
    // Opening the screen is what saves the attempt; an assigned level takes precedence over the
    // global one.
    LevelController* l = level ? level : LevelController::instance;
    if (l)
        l->SaveScoreValues();
    if (nextLevelGO && nextLevelGO->activeSelf() && previewNextSong)
        StartRoutine(PreviewLater());
}

void ScoreScreenController::OnDisable() {
    // Stars and the song preview still waiting for their delay must not go off after the screen
    // has closed.
    StopAllRoutines();
    if (diamondsText)
        tween::KillTarget(diamondsText);
}

Routine ScoreScreenController::PopStar(Image& image, double delay) {
    co_await WaitSeconds{delay};
    if (playSound)
        playSound(AudioNames::EarnedStarUi);
    image.sprite = filledStarSprite;
    Transform& t = image.transform();
    tween::PunchScale(t, Vec3(0.8f), kStarPunch, 2, 1).SetTarget(&t).SetLink(t.gameObject());
}

Routine ScoreScreenController::PreviewLater() {
    co_await WaitSeconds{kPreviewDelay};
    if (previewNextSong)
        previewNextSong();
}

// --- the tutorial overlay

TutorialDemo::Gesture TutorialDemo::GestureFor(TutorialType type) {
    switch (type) {
        case TutorialType::PianoTiles:
            return Gesture::Tap;
        case TutorialType::ZigZagMode:
            return Gesture::Turn;
        case TutorialType::RailsMode:
            return Gesture::Swipe;
        default:
            return Gesture::Drag;
    }
}

float TutorialDemo::LaneX(int tile) const {
    static const float lanes[kTiles] = {0, -1, 1, 0, 1, -1};
    // The table holds lane factors, -1 to 1, which callers multiply by the lane width. The modulo
    // lets FingerAt ask for the tile after the last one and get tile 0, which closes the loop.
    return lanes[tile % kTiles];
}

// Tile i reaches the finger's line at i / kTiles of the loop; the finger meets it there.
Vec2 TutorialDemo::FingerAt(double t) const {
    const Vec2 size = area ? RectTransform::Of(area->gameObject()).size() : Vec2(400, 150);
    const float lane = size.x * 0.3f, line = -size.y * 0.3f;
    const double step = kLoopSeconds / kTiles;
    // u counts tiles since the loop began: its whole part i is the tile last met, and its fraction
    // f is the progress towards the next. At u = 1.25 the finger has left tile 1 and is a quarter
    // of the way in time to tile 2.
    const double u = std::fmod(t, kLoopSeconds) / step;
    const int i = int(u) % kTiles;
    const float f = float(u - std::floor(u));
    const float from = LaneX(i), to = LaneX(i + 1);
    switch (gesture) {
        case Gesture::Drag: {
            const float k = f * f * (3 - 2 * f);  // glides from tile to tile
            return {lane * (from + (to - from) * k), line};
        }
        case Gesture::Tap:
            return {lane * from, line};
        case Gesture::Turn: {
            // The runner zig-zags; each tap turns it at a tile.
            const float dir = i % 2 ? -1.f : 1.f;
            // Even tiles sweep from left to right and odd ones back, so the direction flips
            // exactly on a tile's beat.
            return {lane * (dir * (f * 2 - 1)), line};
        }
        case Gesture::Swipe: {
            // The move is over at f = 0.25, and the finger then stays in the new lane until the
            // next beat.
            const float k = std::min(1.f, f * 4);  // a quick flick, then rest in the lane
            return {lane * (from + (to - from) * k), line};
        }
    }
    return {0, line};
}

// The press begins on a tile's beat and lasts for a fraction of the step: 0.15 for a tap or a
// turn, 0.3 for a swipe, so that it outlasts the flick, which ends at 0.25. A drag never lifts.
bool TutorialDemo::PressedAt(double t) const {
    const double step = kLoopSeconds / kTiles;
    const double f = std::fmod(t, step) / step;
    switch (gesture) {
        case Gesture::Drag:
            return true;
        case Gesture::Swipe:
            return f < 0.3;
        default:
            return f < 0.15;
    }
}

void TutorialDemo::Start() {
    if (!area)
        return;
    // The order in tiles_ matters: Update uses the same index for a tile's lane and its beat.
    for (int i = 0; i < kTiles; ++i) {
        RectTransform& tile = CreateUiObject("Demo Tile", area);
        tile.anchorMin = tile.anchorMax = tile.pivot = {0.5f, 0.5f};
        tile.sizeDelta = {56, 22};
        Image& face = tile.gameObject().AddComponent<Image>();
        face.color = Color::FromHSV(float(i) / kTiles, 0.55f, 1);
        face.cornerRadius = 6;
        // The demo is only a picture, so its tiles and finger take no pointer input.
        face.raycastTarget = false;
        tiles_.push_back(&tile);
    }
    finger_ = &CreateUiObject("Demo Finger", area);
    finger_->anchorMin = finger_->anchorMax = finger_->pivot = {0.5f, 0.5f};
    finger_->sizeDelta = {34, 34};
    fingerFace_ = &finger_->gameObject().AddComponent<Image>();
    fingerFace_->sprite = "circle";
    fingerFace_->raycastTarget = false;
}

void TutorialDemo::Update() {
    if (!area || !finger_)
        return;
    // Unscaled time keeps the demo moving when the game's time scale is slowed or zero.
    clock_ += engine().time().unscaledDeltaTime;
    const Vec2 size = RectTransform::Of(area->gameObject()).size();
    const float lane = size.x * 0.3f, line = -size.y * 0.3f;
    const double step = kLoopSeconds / kTiles;
    for (int i = 0; i < kTiles; ++i) {
        // Tiles come down at one speed and pass the finger's line on their beat.
        double ahead =
            std::fmod(i * step - std::fmod(clock_, kLoopSeconds) + kLoopSeconds, kLoopSeconds);
        // ahead is the time until tile i meets the line, wrapped into one loop. A tile in the last
        // step of that range has just passed, so it is made negative and slides on below the line
        // for one step before it returns to the top. Half a step after its beat, a tile is 0.15 of
        // the area's height under the line.
        if (ahead > kLoopSeconds - step)
            ahead -= kLoopSeconds;
        tiles_[size_t(i)]->anchoredPosition = {lane * LaneX(i),
                                               line + float(ahead / step) * size.y * 0.3f};
    }
    finger_->anchoredPosition = FingerAt(clock_);
    const bool pressed = PressedAt(clock_);
    finger_->transform().localScale = Vec3(pressed ? 0.8f : 1.f);
    fingerFace_->color = pressed ? Color(1, 0.31f, 0.55f, 0.95f) : Color(1, 0.31f, 0.55f, 0.45f);
}

std::vector<TutorialPanel::Item> TutorialPanel::DefaultItems() {
    using T = TutorialType;
    return {
        {T::FirstPlay, "How to play",
         "Drag left and right, or use the arrow keys,\nto land on every tile as its note plays."},
        {T::PianoTiles, "Piano tiles",
         "Tap each tile as it reaches the line.\nMiss one and the "
         "song is over."},
        {T::VrMode, "First person",
         "You see the track through the runner's eyes.\nSteer as "
         "usual."},
        {T::ZigZagMode, "Zig-zag",
         "Every tap turns the runner.\nTurn in time to stay on the "
         "tiles."},
        {T::BlocksMode, "Block world", "The tiles fall into place as you run.\nKeep to the beat."},
        {T::PlatformerMode, "Platform world", "Jump from block to block with the melody."},
        {T::RailsMode, "Lane world", "Swipe between the lanes to catch each note."},
        {T::StarTrailMode, "Star trail", "Fly through space and catch every note."},
        {T::FlyMode, "Flight",
         "In the air the notes float at every height.\nSteer through each one."},
    };
}

void TutorialPanel::Awake() {
    instance = this;
}

void TutorialPanel::OnDestroy() {
    subscriptions_.Clear();
    // A newer panel may have taken over the instance, and it must not be cleared by the old one.
    if (instance == this)
        instance = nullptr;
}

void TutorialPanel::OnEnable() {
    // Undoes what Hide left behind: the closing flag and the faded-out alpha.
    hiding_ = false;
    if (group)
        group->alpha = 1;
    if (container) {
        container->localScale = Vec3(0.85f);
        tween::Scale(*container, 1.f, 0.3).SetEase(Ease::OutBack).SetLink(gameObject());
    }
    if (button) {
        button->gameObject().SetActive(false);
        // The old subscription is dropped first, or each reopening would add another Hide call to
        // one press.
        subscriptions_.Clear();
        subscriptions_ += button->onClick.Subscribe([this] { Hide(); });
    }
    StartRoutine(RevealClose());
}

Routine TutorialPanel::RevealClose() {
    co_await WaitSeconds{kCloseDelay};
    if (button)
        button->gameObject().SetActive(true);
}

void TutorialPanel::SetItem(const Item& item) {
    if (title)
        title->text = item.name;
    if (detail)
        detail->text = item.detail;
}

// Texts and gesture are set before the panel is activated. A type with no item leaves the previous
// texts in place. The callback is kept until Hide has finished.
void TutorialPanel::Show(TutorialType type, std::function<void()> hidden) {
    for (const Item& item : items)
        if (item.type == type) {
            SetItem(item);
            break;
        }
    if (demo)
        demo->gesture = TutorialDemo::GestureFor(type);
    hidden_ = std::move(hidden);
    gameObject().SetActive(true);
}

void TutorialPanel::Hide() {
    // A second press during the fade is ignored; the flag stays set until the panel is enabled
    // again.
    if (hiding_ || !gameObject().activeInHierarchy())
        return;
    hiding_ = true;
    auto done = [this] {
        gameObject().SetActive(false);
        // The callback is taken out before it is called, so it runs once and may itself call Show
        // with a new one.
        if (auto h = std::exchange(hidden_, nullptr))
            h();
    };
    if (!group) {
        done();
        return;
    }
    tween::Fade(*group, 0, kHideSeconds).SetLink(gameObject()).OnComplete(done);
}

// --- the number ticker

void NumberTickerController::OnEnable() {
    // Tweens are stopped before the columns return to digit 0, which matches the zeros stored
    // below.
    for (RectTransform* column : {textDigit1, textDigit2})
        if (column) {
            tween::KillTarget(column);
            column->anchoredPosition.y = 0;
        }
    ones_ = tens_ = 0;
    onesDone_ = tensDone_ = false;
}

void NumberTickerController::SetValue(int n) {
    const int v = std::clamp(n, 0, 99);
    const int tens = v / 10, ones = v % 10;
    // Both flags are cleared before either roll, because a column that need not move finishes
    // inside Roll. Going from 0 to 47, the tens roll four digits and the ones seven, and the
    // notice comes with the ones. Values above 99 show as 99.
    onesDone_ = tensDone_ = false;
    Roll(textDigit2, tens_, tens, tensDone_);
    Roll(textDigit1, ones_, ones, onesDone_);
    tens_ = tens;
    ones_ = ones;
}

void NumberTickerController::Roll(RectTransform* column, int from, int to, bool& finished) {
    const double seconds = std::abs(to - from) * kSecondsPerDigit;
    // A missing or unchanged column counts as done at once, so the other one can end the count
    // alone. When neither moves, as for 0 after enabling, the notice fires inside SetValue, so
    // listeners must already be subscribed.
    if (!column || seconds <= 0) {
        if (column)
            column->anchoredPosition.y = float(to) * kDigitStep;
        finished = true;
        Finished();
        return;
    }
    tween::KillTarget(column);
    // Points at a member flag, so it is still valid when the tween completes after Roll has
    // returned.
    bool* flag = &finished;
    tween::AnchorPosY(*column, float(to) * kDigitStep, seconds)
        .SetEase(ease)
        .SetLink(*this)
        .OnComplete([this, flag] {
            *flag = true;
            Finished();
        });
}

void NumberTickerController::Finished() {
    if (!onesDone_ || !tensDone_)
        return;
    // Once per value: a later column finishing again does not repeat the notice.
    onesDone_ = tensDone_ = false;
    onAnimationEnd.Invoke();
}

// --- the end-of-level panel

void FinalEndUIController::Awake() {
    if (!canvas)
        canvas = gameObject().GetComponent<Canvas>();
}

void FinalEndUIController::Start() {
    if (ntc)
        subscriptions_ += ntc->onAnimationEnd.Subscribe([this] { OnTickerEnd(); });
}

void FinalEndUIController::OnEnable() {
    if (canvas)
        canvas->sortingOrder = kShownOrder;
    if (particles)
        particles->gameObject().SetActive(false);
    if (restartButton)
        restartButton->SetInteractable(false);
    for (Transform* t : {panel, statusText ? &statusText->transform() : nullptr})
        if (t)
            t->localScale = Vec3(0);
    // A countdown left from an earlier showing would unlock the restart button too early.
    if (retry_) {
        StopRoutine(retry_);
        retry_ = 0;
    }
}

void FinalEndUIController::ShowStarAnimation(int collectedCount, bool hasNewHighScore,
                                             std::function<void()> onEnd) {
    // A count of zero gives "TRY HARDER" even with a new high score.
    if (statusText)
        statusText->text = collectedCount == 0 ? "TRY HARDER"
                           : hasNewHighScore   ? "HIGH SCORE"
                                               : "GOOD!";
    // Stored before the ticker starts, since the ticker can report its end from within SetValue.
    onEnd_ = std::move(onEnd);
    if (ntc)
        ntc->SetValue(collectedCount);
}

void FinalEndUIController::OnTickerEnd() {
    StartRoutine(Reveal());
}

Routine FinalEndUIController::Reveal() {
    co_await WaitSeconds{0.5};
    if (panel)
        tween::Scale(*panel, 1.f, 0.5).SetEase(ease).SetLink(*this);
    // Runs once the status text has grown, 0.8 seconds after the ticker's end, while the panel is
    // still scaling for another 0.2. Without a status text it runs straight after the first wait.
    auto revealed = [this] {
        retry_ = StartRoutine(RetryCountdown());
        if (onEnd_)
            onEnd_();
        if (particles) {
            particles->gameObject().SetActive(true);
            particles->Play();
        }
    };
    if (statusText)
        tween::Scale(statusText->transform(), 1.f, 0.3)
            .SetEase(ease)
            .SetLink(*this)
            .OnComplete(revealed);
    else
        revealed();
}

Routine FinalEndUIController::RetryCountdown() {
    for (int n = 3; n >= 1; --n) {
        if (restartButtonText)
            restartButtonText->text = std::to_string(n);
        // Real seconds, so the three-second lock does not depend on the game's time scale.
        co_await WaitRealSeconds{1};
    }
    if (restartButtonText)
        restartButtonText->text = "RETRY";
    if (restartButton)
        restartButton->SetInteractable(true);
    if (canvas)
        canvas->sortingOrder = kRetryOrder;
    // Zero means no countdown is running, so the next OnEnable has nothing to stop.
    retry_ = 0;
}

}  // namespace zv
