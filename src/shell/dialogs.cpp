/*
 * Builds dialogs in code and runs them from pop-in to destruction. A template makes a canvas with
 * a dimmer and a box, fills in the controller's pointers, calls Wire and returns the object
 * inactive; Show then activates it and starts the tweens. A button tap reports its result first
 * and queues the hide for the end of the frame, where Hide shrinks the box and destroys the whole
 * object. Pointers to a dialog are therefore good only until that animation ends.
 */
#include "shell/dialogs.h"

#include "platform/engine/engine.h"
#include "platform/tween/tween.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/controls.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/ui_tween.h"
#include "shell/device_pixel_ratio_setter.h"

namespace zv {

// Dialogs animate on real time: they must work in a paused game and during slow motion.
void DisposableAnimatedController::Show() {
    hiding_ = closing_ = false;
    gameObject().SetActive(true);
    if (background) {
        // Drops a fade still running from an earlier Show or Hide, so two tweens don't write the
        // same alpha.
        tween::KillTarget(background);
        background->color.a = 0;
        tween::Fade(*background, kBackgroundAlpha, kSeconds).SetUpdate(true);
    }
    if (container) {
        Transform& box = container->transform();
        tween::KillTarget(&box);
        box.localScale = Vec3(0);
        tween::Scale(box, 1.f, kSeconds).SetEase(Ease::OutBack).SetUpdate(true);
    }
}

void DisposableAnimatedController::Hide() {
    if (hiding_)
        return;
    // Set before any tween starts, so a repeated Hide can't restart the animation or queue a
    // second destruction.
    hiding_ = true;
    if (background) {
        tween::KillTarget(background);
        tween::Fade(*background, 0.f, kSeconds).SetUpdate(true);
    }
    // Without a box there is no scale tween to carry the completion callback, so the object goes
    // at once and the fade is not waited for.
    if (!container) {
        engine().Destroy(gameObject());
        return;
    }
    Transform& box = container->transform();
    tween::KillTarget(&box);
    // The callback needs the object, not the controller, and holds it as a plain pointer; the link
    // below ties the tween to this component.
    GameObject* self = &gameObject();
    tween::Scale(box, 0.f, kSeconds)
        .SetEase(Ease::InBack)
        .SetUpdate(true)
        .SetLink(*this)
        .OnComplete([self] { self->engine().Destroy(*self); });
}

void DisposableAnimatedController::HideAtEndOfFrame() {
    if (closing())
        return;
    // Separate from hiding_ because Hide returns early when that is set. This flag blocks further
    // taps while HideLater waits, yet still lets its call to Hide through.
    closing_ = true;
    StartRoutine(HideLater());
}

Routine DisposableAnimatedController::HideLater() {
    co_await WaitEndOfFrame{};
    Hide();
}

void MessageController::Wire() {
    // Clearing first makes a second Wire replace the subscription; otherwise one tap would call
    // OnOk twice.
    subscriptions_.Clear();
    if (okBtn)
        subscriptions_ += okBtn->onClick.Subscribe([this] { OnOk(); });
}

void MessageController::OnOk() {
    if (closing())
        return;
    if (onResult)
        onResult(true);
    HideAtEndOfFrame();
}

void ConfirmController::Wire() {
    // Only the button subscriptions are renewed. Handlers from AddResultHandler sit in a bag of
    // their own and survive another Wire.
    buttons_.Clear();
    if (yesBtn)
        buttons_ += yesBtn->onClick.Subscribe([this] { OnYes(); });
    if (cancelBtn)
        buttons_ += cancelBtn->onClick.Subscribe([this] { OnCancel(); });
}

// One answer per dialog: a second tap while it animates out must not answer again.
void ConfirmController::Answer(bool yes) {
    if (answered_ || closing())
        return;
    // Set before the handlers run, so a handler that triggers Yes or Cancel again is stopped by
    // the check above.
    answered_ = true;
    onResult.Invoke(yes);
    HideAtEndOfFrame();
}

namespace dialog_templates {
namespace {

// Starts at zero alpha; Show fades it up to kBackgroundAlpha.
const Color kDim{0, 0, 0, 0};
const Color kBox = Color::FromHex("#FFFFFF");
const Color kInk = Color::FromHex("#26282E");
const Color kAccent = Color::FromHex("#5B6CFF");
const Color kQuiet = Color::FromHex("#9AA0AE");

struct Frame {
    GameObject* root;
    Image* background;
    RectTransform* container;
};

Frame MakeFrame(const char* name, Vec2 boxSize) {
    Canvas& canvas = CreateCanvas(name, kSortingOrder);
    canvas.gameObject().AddComponent<DevicePixelRatioSetter>();
    RectTransform& root = RectTransform::Of(canvas.gameObject());

    RectTransform& bg = CreateUiObject("Background", &root);
    bg.Stretch();
    Image& dim = bg.gameObject().AddComponent<Image>();
    dim.color = kDim;  // also catches every tap around the box

    RectTransform& box = CreateUiObject("Container", &root);
    // The largest boxes here, 640 x 340, leave 80 units of width and 60 of height spare in the
    // setter's default 720 x 400 minimum canvas. A larger box needs a larger minCanvas on the
    // setter.
    box.sizeDelta = boxSize;
    Image& panel = box.gameObject().AddComponent<Image>();
    panel.color = kBox;
    panel.cornerRadius = 24;
    return {&canvas.gameObject(), &dim, &box};
}

Text& AddText(RectTransform& parent, const char* name, Vec2 pos, Vec2 size, float fontSize) {
    RectTransform& r = CreateUiObject(name, &parent);
    r.anchoredPosition = pos;
    r.sizeDelta = size;
    Text& t = r.gameObject().AddComponent<Text>();
    t.fontSize = fontSize;
    t.color = kInk;
    t.alignment = TextAnchor::MiddleCenter;
    // Text takes no taps, so a label covering its whole button doesn't get in the way of the
    // button's image.
    t.raycastTarget = false;
    return t;
}

Button& AddButton(RectTransform& parent, const char* name, const char* label, Vec2 pos,
                  Color fill) {
    RectTransform& r = CreateUiObject(name, &parent);
    r.anchoredPosition = pos;
    r.sizeDelta = Vec2(200, 64);
    Image& image = r.gameObject().AddComponent<Image>();
    image.color = fill;
    image.cornerRadius = 16;
    Button& b = r.gameObject().AddComponent<Button>();
    b.targetGraphic = &image;
    Text& t = AddText(r, "Label", Vec2(0), Vec2(200, 64), 26);
    t.text = label;
    t.fontStyle = FontStyle::Bold;
    t.color = Color::White();
    return b;
}

}  // namespace

GameObject& MessageBox(Engine&, Transform* parent) {
    Frame f = MakeFrame("MessageBox", Vec2(640, 340));
    auto& c = f.root->AddComponent<MessageController>();
    c.background = f.background;
    c.container = f.container;
    c.infoText = &AddText(*f.container, "Info", Vec2(0, 40), Vec2(580, 200), 28);
    c.okBtn = &AddButton(*f.container, "OK", "OK", Vec2(0, -115), kAccent);
    // Wire skips null buttons, so it has to come after okBtn is set.
    c.Wire();
    BackAction::Presses(*f.root, *c.okBtn);
    if (parent)
        f.root->transform().SetParent(parent, false);
    f.root->SetActive(false);
    return *f.root;
}

GameObject& ConfirmBox(Engine&, Transform* parent) {
    Frame f = MakeFrame("ConfirmBox", Vec2(640, 340));
    auto& c = f.root->AddComponent<ConfirmController>();
    c.background = f.background;
    c.container = f.container;
    c.infoText = &AddText(*f.container, "Info", Vec2(0, 40), Vec2(580, 200), 28);
    c.yesBtn = &AddButton(*f.container, "Yes", "YES", Vec2(120, -115), kAccent);
    // Centres 240 apart with buttons 200 wide leave a gap of 40 units between Cancel and Yes.
    c.cancelBtn = &AddButton(*f.container, "Cancel", "CANCEL", Vec2(-120, -115), kQuiet);
    c.Wire();
    // Back goes through Cancel, so it answers false and handlers still hear a result.
    BackAction::Presses(*f.root, *c.cancelBtn);
    if (parent)
        f.root->transform().SetParent(parent, false);
    f.root->SetActive(false);
    return *f.root;
}

// Has no button and so nothing to wire; it stays until code calls Hide, as GlobalRefs::HideLoading
// does.
GameObject& LoadingBox(Engine&, Transform* parent) {
    Frame f = MakeFrame("LoadingBox", Vec2(360, 160));
    auto& c = f.root->AddComponent<LoadingController>();
    c.background = f.background;
    c.container = f.container;
    c.infoText = &AddText(*f.container, "Info", Vec2(0), Vec2(320, 120), 30);
    c.infoText->text = "Loading...";
    BackAction::Runs(*f.root, {});  // the screen under it waits too
    if (parent)
        f.root->transform().SetParent(parent, false);
    f.root->SetActive(false);
    return *f.root;
}

}  // namespace dialog_templates
}  // namespace zv
