/*
 * Lays out and runs the bonus stretch after the finish, and holds the screen that multiplies
 * diamonds for a rewarded video. LayOutFinalStage works out gates and tiles as plain data, which
 * FinalStage::LayOut keeps and turns into objects. Each final jump landed raises the level's
 * multiplier and moves on to the next instrument, in the same shuffled order the gates were given,
 * so the signs match what is heard. The needle screen stands apart: it swings until the reward is
 * tapped and reports its end once through OnEndOrSkip.
 */
#include "play/final_stage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "core/remote_config.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/random.h"
#include "platform/midi/event.h"
#include "platform/midi/general_midi.h"
#include "platform/midi/stream_player.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "play/ad_gate.h"
#include "play/level_controller.h"
#include "track/note_plane_kinds.h"
#include "track/plane_templates.h"

namespace zv {

namespace {

// The gate spacing (7 * L) and the colour ramp (i / 6) below assume seven tiles too, so they have
// to change along with this.
constexpr int kTilesPerRow = 7;
// Each row climbs by semitones from here: its tiles carry the notes 66 to 72.
constexpr int kFirstTileNote = 66;

}  // namespace

// ---------------------------------------------------------------- layout

FinalStageLayout LayOutFinalStage(const FinishLayout& finish, const LevelTuning& tuning,
                                  const Gradient& noteGradient, Random& random) {
    FinalStageLayout out;
    const float L = tuning.finishNoteLength, S = tuning.sectionSpacing;
    const Vec3 start = finish.finishStartPos;
    const float halfWidth = (tuning.width + tuning.playableWidth) / 2;
    // An even shuffle: a sort with a random comparison has no defined result.
    out.instruments = tuning.instrumentIndices;
    random.Shuffle(out.instruments);
    for (int w = 0; w < int(out.instruments.size()); ++w) {
        FinalStageGate g;
        // Puts the gate in the middle of the gap before its row. With L = 2, S = 10 and a start at
        // 0, row 0 begins at 10 with its gate at 5, and row 1 begins at 34 with its gate at 29.
        g.position = Vec3(0, 0, start.z + 7 * float(w) * L + (float(w) + 0.5f) * S);
        // The gates read 1.1, 1.2, 1.3 and so on.
        g.multiplier = float(w + 1) / 10 + 1;
        g.instrumentIndex = out.instruments[size_t(w)];
        out.gates.push_back(g);
        for (int i = 0; i < kTilesPerRow; ++i) {
            FinalStageTile t;
            t.section = w;
            t.column = i;
            t.position = start + Vec3(0, 0, L * float(kTilesPerRow * w + i) + S * float(w + 1));
            // A quarter of a sine wave per row, 15 degrees a tile: even rows curve from the centre
            // to +halfWidth, and odd rows, starting half a turn later, to -halfWidth. The third
            // tile (i = 2) is at sin 30 = 0.5, halfway out.
            const double phase = (w % 2) * std::numbers::pi + i * std::numbers::pi / 12;
            t.offsetX = float(std::sin(phase)) * halfWidth;
            t.color = noteGradient.Evaluate(float(i) / 6);
            t.note.Command = midi::kNoteOn;
            t.note.Value = kFirstTileNote + i;
            t.note.Velocity = 100;
            t.note.Channel = 0;
            t.note.Duration = 300;
            t.note.Delay = 0;
            out.tiles.push_back(t);
        }
    }
    return out;
}

FinalStage::FinalStage(LevelController& level) : level_(level) {}

void FinalStage::LayOut(TrackLayout& layout, const FinishLayout& finish) {
    if (!finish.finalStage)
        return;
    layout_ =
        LayOutFinalStage(finish, level_.tuning, level_.noteGradient, level_.engine().random());
    level_.currentFinalStageSpeed = level_.tuning.initialFinalStageSpeed;
    (void)layout;
    Engine& e = level_.engine();
    finishItems_ = &e.CreateObject("Finish Items");
    Transform* parent = &finishItems_->transform();
    for (const FinalStageGate& g : layout_.gates) {
        // Without a template a bare object still carries the sign's values, since the controller
        // is added when it isn't found.
        GameObject& o = gateTemplate ? gateTemplate(e, parent) : e.CreateObject("Gate", parent);
        o.transform().SetPosition(g.position);
        auto* sign = o.GetComponent<FinalStageMultiplierCanvasController>();
        if (!sign)
            sign = &o.AddComponent<FinalStageMultiplierCanvasController>();
        // The sign reads these once, in its Start, so they are filled in as soon as the gate
        // exists.
        sign->multiplier = g.multiplier;
        sign->instrumentIndex = g.instrumentIndex;
        sign->familyIcons = level_.instrumentFamilyIcons;
    }
    // The gates and the instrument order stand even when there are no tiles to make.
    if (!tileTemplate)
        return;
    for (const FinalStageTile& t : layout_.tiles) {
        GameObject& o = tileTemplate(e, parent);
        o.transform().SetPosition(t.position);
        if (auto* plane = o.GetComponent<FinalStagePlane>()) {
            // The object itself is placed without the sideways curve; the plane receives that
            // separately as offsetX.
            plane->context = planeContext;
            plane->color = t.color;
            plane->offsetX = t.offsetX;
            plane->noteEvent = t.note;
            plane->length = level_.tuning.finishNoteLength;
        }
    }
}

// ---------------------------------------------------------------- the run

int FinalStage::NextInstrument(int current, const std::vector<int>& order) {
    if (order.empty())
        return current;
    // -1 means no instrument has been chosen yet.
    if (current == -1)
        return order.front();
    // With the order 5, 24, 40: 5 leads to 24, 40 stays at 40, and a program not in the list also
    // goes to 40. The search stops at the first match, so the walk counts on each program being
    // listed once.
    auto it = std::find(order.begin(), order.end(), current);
    if (it == order.end() || it + 1 == order.end())
        return order.back();
    return *(it + 1);
}

void FinalStage::OnFinalJumpLanded() {
    // Kept in tenths: adding a float step would drift (1.3000001).
    const float m = ToTenths(level_.currentMultiplier + kStep);
    // When the hook is set, storing the value is its job and the level isn't written here.
    if (setMultiplier)
        setMultiplier(m);
    else
        level_.currentMultiplier = m;
    // The shuffled order matches the gates; the tuned one serves when no final stage was laid out.
    const std::vector<int>& order =
        layout_.instruments.empty() ? level_.tuning.instrumentIndices : layout_.instruments;
    SetCurrentFinalInstrument(NextInstrument(level_.currentFinalInstrument, order));
}

void FinalStage::SetCurrentFinalInstrument(int program) {
    level_.currentFinalInstrument = program;
    // Channel 0 is the one the final tiles' notes are on. A negative program is remembered but not
    // sent to the player.
    if (program >= 0 && level_.midiStreamPlayer)
        level_.midiStreamPlayer->ForcePreset(0, program);
}

// ---------------------------------------------------------------- gate sign

std::string FinalStageMultiplierCanvasController::MultiplierText(float multiplier) {
    return TenthsText(multiplier) + "X";
}

void FinalStageMultiplierCanvasController::Start() {
    if (multiplierText)
        multiplierText->text = MultiplierText(multiplier);
    if (instrumentText)
        instrumentText->text = midi::GeneralMidiProgramName(instrumentIndex);
    // General MIDI groups its programs in families of eight: program 25 gives 25 / 8 = 3, the
    // guitars. A negative index counts as 0, and a family without an icon leaves the image as it
    // is.
    const size_t family = size_t(std::max(0, instrumentIndex) / 8);
    if (instrumentImage && family < familyIcons.size())
        instrumentImage->sprite = familyIcons[family];
}

GameObject& MakeFinalStageGate(Engine& e, Transform* parent) {
    // Built on the first call and shared by all gates.
    static const MaterialPtr board = [] {
        MaterialPtr m = MakeMaterial("Gate Sign", Color::FromHex("#5B3CC4"));
        m->rim = 0.5f;
        m->emission = Color::FromHex("#2A1870");
        return m;
    }();
    GameObject& gate = e.CreateObject("Gate", parent);
    // High enough for the jump across the gap to pass under it.
    GameObject& sign = e.CreateObject("Sign", &gate.transform());
    sign.transform().localPosition = Vec3(0, 3.3f, 0);
    GameObject& b = e.CreateObject("Board", &sign.transform());
    b.transform().localScale = Vec3(3.2f, 1.7f, 0.12f);
    b.AddComponent<MeshRenderer>(plane_meshes::Board(), board);

    GameObject& face = e.CreateObject("Face", &sign.transform());
    // The board is 0.12 thick, so its front is at -0.06 and the face floats 0.02 before it, clear
    // of flicker between the two surfaces.
    face.transform().localPosition = Vec3(0, 0, -0.08f);  // toward the runner
    // At this scale the 320 by 170 canvas measures 3.2 by 1.7 units, the same as the board's
    // scale.
    face.transform().localScale = Vec3(0.01f);
    face.AddComponent<Canvas>().renderMode = Canvas::RenderMode::WorldSpace;
    RectTransform::Of(face).sizeDelta = Vec2(320, 170);
    auto text = [&](const char* name, Vec2 at, Vec2 size, float fontSize, bool bold) -> Text& {
        GameObject& o = e.CreateObject(name, &face.transform());
        RectTransform& r = RectTransform::Of(o);
        r.anchoredPosition = at;
        r.sizeDelta = size;
        Text& t = o.AddComponent<Text>();
        t.fontSize = fontSize;
        t.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
        t.alignment = TextAnchor::MiddleCenter;
        t.color = Color::White();
        t.raycastTarget = false;
        return t;
    };
    // FinalStage::LayOut finds this controller on the gate and gives it the multiplier and
    // instrument; only the places to show them are set here.
    auto& controller = gate.AddComponent<FinalStageMultiplierCanvasController>();
    controller.multiplierText = &text("Multiplier", Vec2(0, 30), Vec2(300, 100), 86, true);
    GameObject& icon = e.CreateObject("Instrument Icon", &face.transform());
    RectTransform& ir = RectTransform::Of(icon);
    ir.anchoredPosition = Vec2(-118, -52);
    ir.sizeDelta = Vec2(40, 40);
    controller.instrumentImage = &icon.AddComponent<Image>();
    controller.instrumentImage->color = Color::FromHex("#FFC23D");
    controller.instrumentImage->raycastTarget = false;
    // Room for the longest General MIDI names on one line.
    controller.instrumentText = &text("Instrument", Vec2(24, -52), Vec2(250, 44), 22, false);
    return gate;
}

// ---------------------------------------------------------------- needle screen

int DiamondMultiplierController::NeedleMultiplier(float degrees) {
    // The sign is dropped, so both sides pay alike: 4.9 gives 5, 5 and -12 give 3, 17 and beyond
    // give 2.
    const float a = std::fabs(degrees);
    if (a < 5)
        return 5;
    if (a < 17)
        return 3;
    return 2;
}

int DiamondMultiplierController::Diamonds() const {
    const LevelController* l = level ? level : LevelController::instance;
    return l ? l->_diamonds : 0;
}

void DiamondMultiplierController::OnEnable() {
    stopped_ = false;
    ended_ = false;
    if (currentDiamonds)
        currentDiamonds->text = std::to_string(Diamonds());
    // Dropping old subscriptions first keeps a reward from being paid twice if the screen is
    // enabled again.
    notices_.Clear();
    if (ads) {
        notices_ += ads->rewardedSuccess.Subscribe([this](AdRewardMode mode) {
            // Rewards for other modes pass by, and one that arrives after the screen has ended
            // pays nothing.
            if (mode != AdRewardMode::WinMultiplier || ended_)
                return;
            // The needle stopped at the tap, so this is the multiplier last shown: 40 diamonds at
            // 3 become 120.
            const int paid = Diamonds() * multiplier;
            if (setDiamonds)
                setDiamonds(paid);
            else if (LevelController* l = level ? level : LevelController::instance)
                l->_diamonds = paid;
            if (updateScore)
                updateScore();
            if (playSound)
                playSound(AudioNames::MultiplyDiamond);
            End();
        });
        notices_ += ads->interstitialFinished.Subscribe([this] { End(); });
    }
    if (noThanksButton)
        noThanksButton->gameObject().SetActive(false);
    StartRoutine(ShowNoThanks());
}

Routine DiamondMultiplierController::ShowNoThanks() {
    co_await WaitSeconds{buttonShowTime};
    if (!noThanksButton)
        co_return;
    // Cleared before the button is activated, so it doesn't flash at full strength; it then fades
    // in over a second.
    noThanksButton->alpha = 0;
    noThanksButton->gameObject().SetActive(true);
    double t = 0;
    while (t < 1) {
        co_await NextFrame{};
        t += engine().time().deltaTime;
        noThanksButton->alpha = float(std::min(t, 1.0));
    }
}

void DiamondMultiplierController::OnDisable() {
    notices_.Clear();
    StopAllRoutines();
}

void DiamondMultiplierController::Update() {
    if (stopped_)
        return;
    // `angle` is the phase of the swing in radians, while `a` is the needle's tilt in degrees.
    // With a maxAngle of 30, a phase of 0.5 tilts it about 14.4 degrees, which pays 3. Unscaled
    // time keeps it moving whatever the game's time scale.
    angle += float(engine().time().unscaledDeltaTime) * speed;
    const float a = maxAngle * std::sin(angle);
    multiplier = NeedleMultiplier(a);
    if (multiplierIndicator)
        multiplierIndicator->SetLocalEulerAngles(Vec3(0, 0, a));
    if (multipliedDiamonds)
        multipliedDiamonds->text = std::to_string(Diamonds() * multiplier);
}

void DiamondMultiplierController::OnTapRewarded() {
    // Stopped before the video is asked for, so the multiplier can't move on while it plays. Only
    // the next OnEnable starts the needle again.
    stopped_ = true;
    if (ads)
        ads->ShowRewarded(AdRewardMode::WinMultiplier, rewardedPlacement);
}

void DiamondMultiplierController::OnTapNoThanks() {
    if (RemoteConfig::INTER_ON_END() && ads && ads->CanDisplayAd())
        ads->ShowInterstitial(kInterstitialPlacement);  // its end ends the screen
    else
        End();
}

void DiamondMultiplierController::End() {
    // The interstitial's end and a reward may both arrive; the screen ends once.
    if (ended_)
        return;
    // Set before the event goes out, so a handler that leads back here finds the screen already
    // ended.
    ended_ = true;
    OnEndOrSkip.Invoke();
}

}  // namespace zv
