// The selector's screen: a card along the bottom with the free and the video sections of
// character buttons, the shown character's name and its one control above it, a close
// button; the confetti in the scene. And the cat-mode switch's round toggle.
#include <string>

#include "catalogue/character_selector.h"
#include "characters/characters.h"
#include "core/user_settings.h"
#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_kit.h"
#include "play/cameras.h"
#include "play/level_controller.h"
#include "play/play_effects.h"

namespace zv {
namespace {

const Color kSelectorInk = Color::FromHex("#20243A");
const Color kFace = Color::FromHex("#FFFFFF");
const Color kPick = Color::FromHex("#FF4F8B");
const Color kVideo = Color::FromHex("#FFB020");
const Color kShade(0.08f, 0.07f, 0.2f, 0.55f);

// One button and its gap take 110 units; the section widths and button positions below are all
// built from this step.
constexpr float kButton = 96, kGap = 14;

// With stretched anchors the size delta is relative to the parent, so an inset of 6 makes the rect
// 12 smaller in each direction, 6 on every side.
void Inset(RectTransform& rt, float by) {
    rt.Stretch();
    rt.sizeDelta = Vec2(-2 * by);
}

// `hit` is set on the pieces that should catch the pointer, such as button faces and the card;
// decorations leave it off.
Image& Paint(RectTransform& rt, Color color, float radius, const std::string& sprite = {},
             bool hit = false) {
    Image& i = Fill(rt, color, radius, hit);
    i.sprite = sprite;
    return i;
}

Text& Caption(RectTransform& rt, const std::string& s, float size, Color color) {
    return Label(rt, s, size, color, true);
}

Button& Pill(RectTransform& parent, const std::string& name, const std::string& label, Color face,
             Vec2 pos) {
    // The radius of 38 used below is half the height of 76, which gives fully round ends. Changing
    // one means changing the other.
    RectTransform& rt = CreateUiObject(name, parent, Vec2(1, 0.5f), pos, Vec2(300, 76));
    Paint(rt, face, 38, {}, true);
    RectTransform& text = CreateUiObject("Label", &rt);
    text.Stretch();
    Caption(text, label, 28, kFace);
    return rt.gameObject().AddComponent<Button>();
}

// A section's row of buttons, `count` wide, with its title above.
RectTransform& Section(RectTransform& card, const std::string& title, float x, int count) {
    // The last button has no gap after it: three buttons take 3 * 110 - 14 = 316.
    const float width = float(count) * (kButton + kGap) - kGap;
    RectTransform& row =
        CreateUiObject(title, card, Vec2(0, 0), Vec2(x, 24), Vec2(width, kButton + 8));
    Caption(CreateUiObject("Title", row, Vec2(0, 1), Vec2(0, 40), Vec2(width, 32)), title, 20,
            kSelectorInk);
    return row;
}

// `first` is the number at the left end of the row, so positions restart in each section: number 6
// in a row starting at 4 sits at x 220.
CharacterSelectButtonController& MakeCharacterButton(RectTransform& container, int number,
                                                     int first) {
    const float x = float(number - first) * (kButton + kGap);
    RectTransform& rt = CreateUiObject("Character " + std::to_string(number), container,
                                       Vec2(0, 0.5f), Vec2(x, 0), Vec2(kButton));
    // Fully transparent, but it takes hits, so the whole square can be pressed whatever is drawn
    // in it.
    Paint(rt, Color(0, 0, 0, 0), 20, {}, true);
    auto& c = rt.gameObject().AddComponent<CharacterSelectButtonController>();
    // The parts are created from back to front: background, selection, thumbnail, then the lock
    // badge over the corner.
    RectTransform& bg = CreateUiObject("Background", &rt);
    bg.Stretch();
    Paint(bg, Color::FromHex("#EEF0FA"), 20);
    RectTransform& selected = CreateUiObject("Selected", &rt);
    selected.Stretch();
    Paint(selected, kPick, 20);
    // A child of the selection, so it shows and hides with it. The inset of 5 leaves a coloured
    // rim.
    RectTransform& inner = CreateUiObject("Inner", &selected);
    Inset(inner, 5);
    Paint(inner, Color::FromHex("#FFE3EE"), 16);
    RectTransform& thumb = CreateUiObject("Thumbnail", &rt);
    Inset(thumb, 6);
    c.image = &Paint(thumb, Color::White(), 15);
    RectTransform& lock = CreateUiObject("Locked", rt, Vec2(1, 1), Vec2(6, 6), Vec2(34));
    Paint(lock, kVideo, 17);
    Paint(CreateUiObject("Icon", lock, Vec2(0.5f), Vec2(0), Vec2(18)), kFace, 0, "lock");
    c.bgImage = &bg.gameObject();
    c.selectedImage = &selected.gameObject();
    c.lockedImage = &lock.gameObject();
    c.button = &rt.gameObject().AddComponent<Button>();
    return c;
}

// Coloured paper over the runner when a character is taken.
GameObject& MakeConfetti(Engine& engine) {
    // The emitters go under one root, which lets the selector move them together and find them as
    // children.
    GameObject& root = engine.CreateObject("Confetti");
    MakeConfetti(engine, &root.transform(), 120);
    return root;
}

}  // namespace

CharacterSelector& BuildCharacterSelector(Engine& engine, LevelController& level, Button* open) {
    EnsureEventSystem();
    Canvas& canvas = CreateCanvas("Character Selector Canvas", 6);
    if (auto* scaler = canvas.gameObject().GetComponent<CanvasScaler>()) {
        scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
        scaler->referenceResolution = {1280, 720};
        scaler->matchWidthOrHeight = 1;
    }
    RectTransform& root = RectTransform::Of(canvas.gameObject());
    // The component sits on the canvas object and not on the panel, so hiding the panel does not
    // switch off the selector itself.
    auto& s = canvas.gameObject().AddComponent<CharacterSelector>();
    s.level = &level;
    // Without cameras both pointers stay null and the selector opens with no camera move.
    if (level.cameras) {
        s.defaultVcam = level.cameras->cmStart;
        s.focussedVcam = level.cameras->cmCharacterSelection;
    }

    RectTransform& panel = CreateUiObject("Character Selector", &root);
    panel.Stretch();
    s.panel = &panel.gameObject();

    // Read once, so the row widths fit the set in use at build time.
    const bool cat = UserSettings::Instance().CatMode();
    const int free = characters::kFreeCount, rewarded = characters::RewardedCount(cat);
    const float freeWidth = float(free) * (kButton + kGap) - kGap;
    const float videoWidth = float(rewarded) * (kButton + kGap) - kGap;
    // Three margins of 36: left, between the sections and right. With 4 free and 3 video
    // characters the card is 426 + 316 + 108 = 850 wide.
    const float cardWidth = freeWidth + videoWidth + 3 * 36;
    RectTransform& card =
        CreateUiObject("Card", panel, Vec2(0.5f, 0), Vec2(0, 20), Vec2(cardWidth, 190));
    Paint(card, Color(1, 1, 1, 0.94f), 28, {}, true);
    s.freeCharactersContainer = &Section(card, "FREE", 36, free);
    s.rewardedCharactersContainer =
        &Section(card, "\uf03d  WATCH A VIDEO", 36 * 2 + freeWidth, rewarded);
    // `free` can be used without a capture only while it is a constant; a count computed at run
    // time would have to be captured by value, as the template outlives this function.
    s.characterButtonTemplate = [](RectTransform & container, int number) -> auto& {
        return MakeCharacterButton(container, number, number <= free ? 1 : free + 1);
    };

    RectTransform& name =
        CreateUiObject("Name", panel, Vec2(1, 0.5f), Vec2(-40, 110), Vec2(300, 56));
    Paint(name, kShade, 28);
    s.characterName = &Caption(name, "", 34, kFace);
    // The pick button, the unlock button and the in-use sign share one spot, since UpdateButtons
    // shows at most one of them.
    s.pickButton = &Pill(panel, "Pick Button", "\uf00c  USE", kPick, Vec2(-40, 30));
    s.unlockButton = &Pill(panel, "Unlock Button", "\uf03d  UNLOCK", kVideo, Vec2(-40, 30));
    RectTransform& inUse =
        CreateUiObject("In Use", panel, Vec2(1, 0.5f), Vec2(-40, 30), Vec2(300, 76));
    Paint(inUse, kShade, 38);
    RectTransform& inUseLabel = CreateUiObject("Label", &inUse);
    inUseLabel.Stretch();
    Caption(inUseLabel, "IN USE", 28, kFace);
    s.inUseButton = &inUse.gameObject();

    RectTransform& close =
        CreateUiObject("Close Button", panel, Vec2(1, 1), Vec2(-28, -28), Vec2(60));
    Paint(close, Color(1, 1, 1, 0.92f), 30, {}, true);
    Paint(CreateUiObject("Icon", close, Vec2(0.5f), Vec2(0), Vec2(28)), kPick, 0, "times");
    s.closeButton = &close.gameObject().AddComponent<Button>();
    // Back presses the close button, so both ways out go through Hide and restore the chosen
    // runner.
    BackAction::Presses(panel.gameObject(), *s.closeButton);

    s.confetti = &MakeConfetti(engine);
    // Hidden last, matching the selector's initial state of not shown; Show turns it on.
    panel.gameObject().SetActive(false);
    if (open) {
        // A pointer is copied into the handler because the local reference ends with this
        // function. The subscription lives in the selector's own bag.
        CharacterSelector* selector = &s;
        s.bindings += open->onClick.Subscribe([selector] { selector->Show(); });
    }
    return s;
}

CatModeButtonController& BuildCatModeButton(RectTransform& parent, Vec2 anchor, Vec2 position) {
    RectTransform& rt = CreateUiObject("Cat Mode Button", parent, anchor, position, Vec2(60));
    Paint(rt, Color(1, 1, 1, 0.92f), 30, {}, true);
    RectTransform& on = CreateUiObject("On", &rt);
    on.Stretch();
    Image& lit = Paint(on, kVideo, 30);
    // A sibling of the lit face, not its child, so the paw stays visible when the switch is off.
    Paint(CreateUiObject("Icon", rt, Vec2(0.5f), Vec2(0), Vec2(28)), kSelectorInk, 0, "paw");
    Toggle& toggle = rt.gameObject().AddComponent<Toggle>();
    toggle.graphic = &lit;
    auto& c = rt.gameObject().AddComponent<CatModeButtonController>();
    // CatModeButtonController::Start does nothing without a toggle, so it must be set before that
    // runs.
    c.catModeToggle = &toggle;
    return c;
}

}  // namespace zv
