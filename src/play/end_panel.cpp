/*
 * Builds the end-of-level panel in code and hands it back hidden; activating its canvas starts the
 * show. BuildEndPanel creates the odometer, the sparks and the card, connects them to their
 * controllers and returns the pointers through which the scene adds its buttons' actions, ad gate
 * and sounds. On activation EndPanelStarter settles whether the skip is offered, waits a frame,
 * then passes the result's stars to the end controller's animation, which has the ticker and the
 * sparks to work with.
 */
#include "play/end_panel.h"

#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"
#include "play/game_controller.h"
#include "play/hud_look.h"
#include "play/in_level_screens.h"
#include "play/reward_button.h"

namespace zv {
namespace {

using namespace hud_look;

const Color kNight(0.05f, 0.04f, 0.14f, 0.86f);
const Color kWell = Color::FromHex("#1B1840");

// One odometer column in a window one digit tall: the digits 0-9 stacked a step apart, so
// that moving the column up by d steps shows d.
RectTransform& DigitColumn(RectTransform& parent, const std::string& name, float x) {
    // Taken from the ticker that drives the columns, so spacing and movement agree; any other step
    // would leave a column resting between two digits.
    const float step = NumberTickerController::kDigitStep;
    RectTransform& window = Centered(name + " Window", parent, Vec2(x, 0), Vec2(84, step));
    Fill(window, kWell, 18);
    // The window is one step high, and the mask hides the nine digits stacked outside it.
    window.gameObject().AddComponent<RectMask>();
    RectTransform& column = Centered(name, window, Vec2(0), Vec2(84, step));
    for (int d = 0; d <= 9; ++d)
        Label(Centered(std::to_string(d), column, Vec2(0, -step * float(d)), Vec2(84, step)),
              std::to_string(d), 80, kCard, true);
    return column;
}

ParticleEmitter& Sparks(RectTransform& parent) {
    RectTransform& at = Centered("Sparks", parent, Vec2(0), Vec2(8));
    ParticleGraphic& look = at.gameObject().AddComponent<ParticleGraphic>();
    look.sprite = "star";
    look.color = kGold;
    ParticleEmitter& e = at.gameObject().AddComponent<ParticleEmitter>();
    // A single shot: no loop, no start on its own and a rate of zero, so the burst is the only
    // source of sparks.
    e.looping = false;
    e.playOnAwake = false;
    e.worldSpace = false;
    e.duration = 0.2f;
    e.rateOverTime = 0;
    e.bursts.push_back({0, 36, 36});
    e.shape = EmitterShape::Sphere;
    e.radius = 30;
    e.startSpeed = {180, 420};
    e.startLifetime = {0.8f, 1.4f};
    e.startSize = {12, 26};
    e.gravity = 24;  // canvas units: a gentle fall
    e.drag = 0.9f;
    // The sparks turn from white to pink over their life and stay opaque for the first 60% of it,
    // then fade out.
    e.colorOverLifetime = Gradient({{0, Color::White()}, {1, Color::FromHex("#FF9BC0")}},
                                   {{0, 1}, {0.6f, 1}, {1, 0}});
    at.gameObject().SetActive(false);
    return e;
}

}  // namespace

// Runs each time the panel is shown. GameController::failed is read here and not again, so it has
// to be set before the canvas is activated.
void EndPanelStarter::OnEnable() {
    if (skip)
        skip->SetActive(skipOffered && GameController::failed);
    StartRoutine(Count());
}

Routine EndPanelStarter::Count() {
    // The result controller sits on the same canvas and fills in its values when shown; the frame
    // in between lets it do so before the stars and scores are read below.
    co_await NextFrame{};
    if (!end || !result)
        co_return;
    const int stars = result->stars;
    ScoreScreenController* r = result;
    // Only a strictly higher score counts as beating the old one; an equal score does not. The
    // callback holds its own copies because it may run after this routine has finished. With no
    // stars it stays silent.
    end->ShowStarAnimation(stars, result->newScore > result->oldScore, [r, stars] {
        if (stars > 0 && r->playSound)
            r->playSound(AudioNames::EarnedStarUi);
    });
}

EndPanel BuildEndPanel() {
    EndPanel p;
    Canvas& canvas = CreateCanvas("End Panel", FinalEndUIController::kShownOrder);
    // Matching the height alone keeps the panel 720 units tall on every screen, so the 600 unit
    // column always fits. The width follows the aspect: a 9:16 phone gets 405 units, still enough
    // for the column's 380.
    if (auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = 1;
    }
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    p.root = &canvas.gameObject();
    Fill(root, kNight, 0, true);  // the run behind it takes no touches
    // One column (named as a result screen's card, so that a board placed beside result cards
    // goes beside it).
    RectTransform& column = Centered("Card", root, Vec2(0), Vec2(380, 600));

    Label(Centered("Heading", column, Vec2(0, 262), Vec2(380, 34)), "STARS COLLECTED", 24, kMuted,
          true)
        .overflow = Text::Overflow::Fit;

    // The odometer, with the star it counts at its left.
    RectTransform& count = Centered("Star Count", column, Vec2(0, 170), Vec2(300, 110));
    Icon(count, "Star", "star", Vec2(-104, 0), 84, kGold);
    auto& ticker = count.gameObject().AddComponent<NumberTickerController>();
    // Digit 2 is the tens and digit 1 the ones. Windows 84 wide at x = 0 and x = 92 leave 8 units
    // between them.
    ticker.textDigit2 = &DigitColumn(count, "Tens", 0);
    ticker.textDigit1 = &DigitColumn(count, "Ones", 92);
    ticker.ease = AnimationCurve::EaseInOut(0, 0, 1, 1);
    p.ticker = &ticker;

    auto& end = canvas.gameObject().AddComponent<FinalEndUIController>();
    end.ntc = &ticker;
    end.canvas = &canvas;
    // A pop that overshoots a little before it settles.
    end.ease = AnimationCurve({{0, 0, 0, 2.4f}, {0.7f, 1.1f, 0, 0}, {1, 1, 0, 0}});
    end.particles = &Sparks(count);
    Text& status =
        Label(Centered("Status", column, Vec2(0, 72), Vec2(380, 72)), "", 58, kGold, true);
    status.overflow = Text::Overflow::Fit;
    end.statusText = &status;

    // The card: the attempt, the next song and the ways on.
    RectTransform& card = Centered("Panel", column, Vec2(0, -160), Vec2(380, 300));
    Fill(card, kCard, 28);
    end.panel = &card.transform();
    p.home = &IconButton(card, "Home", "home", Vec2(0, 1), Vec2(20, -20), 48, kSoft, kInk);
    // A lost run can be skipped for a rewarded video, as from a result screen.
    RectTransform& skip = Box("Skip", card, Vec2(1, 1), Vec2(-16, -16), Vec2(112, 48), Vec2(1, 1));
    // The last argument lets the fill take touches, which the button added below relies on.
    Fill(skip, kGold, 24, true);
    RectTransform& skipLabel = CreateUiObject("Label", &skip);
    skipLabel.Stretch();
    Label(skipLabel, "\uf03d  SKIP", 20, kInk, true);
    auto& reward = RewardedAdsButtonController::Of(skip.gameObject().AddComponent<Button>());
    reward.mode = AdRewardMode::Skip;
    p.skip = &reward;  // the scene gives its gate and place
    auto& result = canvas.gameObject().AddComponent<ScoreScreenController>();
    result.songNameText =
        &Label(Centered("Song", card, Vec2(0, 72), Vec2(340, 40)), "", 28, kInk, true);
    result.songNameText->overflow = Text::Overflow::Fit;
    // The label ends 8 units left of the centre and the number starts 8 units right of it, so a
    // longer score grows away from its label.
    Label(Box("Score Label", card, Vec2(0.5f), Vec2(-8, 30), Vec2(120, 28), Vec2(1, 0.5f)), "SCORE",
          18, kMuted, true, TextAnchor::MiddleRight);
    result.scoreText =
        &Label(Box("Score", card, Vec2(0.5f), Vec2(8, 30), Vec2(160, 44), Vec2(0, 0.5f)), "0", 36,
               kInk, true, TextAnchor::MiddleLeft);
    result.scoreText->overflow = Text::Overflow::Fit;
    RectTransform& gems = Centered("Diamonds", card, Vec2(0, -10), Vec2(200, 40));
    Icon(gems, "Icon", "diamond", Vec2(-40, 0), 28, kAccent);
    result.diamondsText = &Label(Box("Count", gems, Vec2(0, 0.5f), Vec2(80, 0), Vec2(120, 40)),
                                 "+0", 28, kAccent, true, TextAnchor::MiddleLeft);
    result.nextLevelText =
        &Label(Centered("Up Next", card, Vec2(0, -48), Vec2(340, 28)), "", 18, kMuted, false);
    result.nextLevelText->overflow = Text::Overflow::Fit;
    // Created without a caption; the end controller gets the text below and writes the countdown
    // into it.
    end.restartButton =
        &PillButton(card, "Restart", "", Vec2(-88, -108), Vec2(168, 64), kPrimary, kCard, 26);
    // Relies on PillButton calling its text child "Label"; a new name there has to be carried over
    // here.
    end.restartButtonText =
        end.restartButton->transform().Find("Label")->gameObject().GetComponent<Text>();
    p.next = &PillButton(card, "Next Level", "NEXT  \uf051", Vec2(92, -108), Vec2(160, 64), kSoft,
                         kInk, 24);
    result.nextLevelGO = &p.next->gameObject();
    p.result = &result;
    p.end = &end;

    auto& starter = canvas.gameObject().AddComponent<EndPanelStarter>();
    starter.end = &end;
    starter.result = &result;
    starter.skip = &skip.gameObject();
    p.starter = &starter;
    // Hidden once everything is connected. The scene shows the panel by activating `root`, and the
    // starter's OnEnable then finds its pointers set.
    canvas.gameObject().SetActive(false);
    return p;
}

}  // namespace zv
