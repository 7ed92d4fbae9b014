/*
 * Builds the start-up scene in code: canvas, backdrop, safe-area root, controller, three hidden
 * panels and a logo. BuildBootstrapScene creates the controller first, because the button handlers
 * capture it by reference, and BuildOnboardingPanels then wires each button to one controller call
 * and hands the panels over. Nothing here shows a panel; each is left inactive for the controller.
 * Creation order matters, since later siblings are drawn over earlier ones.
 */
#include "shell/onboarding_panels.h"

#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/ui/back_action.h"
#include "platform/ui/canvas.h"
#include "platform/ui/event_system.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "shell/animated_panel.h"
#include "shell/bootstrap_controller.h"
#include "shell/device_pixel_ratio_setter.h"
#include "shell/multi_image_button.h"
#include "shell/safe_area_setter.h"

namespace zv {
namespace {

const Color kInk = Color::FromHex("#20243A");
const Color kBox = Color::FromHex("#FFFFFF");
const Color kPrimary = Color::FromHex("#FF4F8B");
const Color kSecondary = Color::FromHex("#8A90B0");
const Color kLink = Color::FromHex("#2F6FEB");
const Color kBackdrop = Color::FromHex("#1B1F3B");
// The logo's band at the top of the screen, which the panels' boxes keep clear of.
constexpr float kLogoHeight = 96, kLogoMargin = 12, kLogoBand = kLogoHeight + 2 * kLogoMargin;
const Vec2 kBoxSize{720, 420};

// Keeps the button handlers for as long as the panels live.
class ButtonBindings : public Component {
  public:
    // Dropping a subscription would disconnect its button, so the bag sits on a component of the
    // panels' parent object and shares that object's lifetime.
    SubscriptionBag bag;

  protected:
    bool wantsUpdate() const override { return false; }
};

// Sets only position and size, leaving the anchors as CreateUiObject made them. A caller that
// wants another anchor, as the logo does, changes it afterwards.
RectTransform& Centered(const std::string& name, RectTransform& parent, Vec2 pos, Vec2 size) {
    RectTransform& rt = CreateUiObject(name, &parent);
    rt.anchoredPosition = pos;
    rt.sizeDelta = size;
    return rt;
}

Text& AddText(RectTransform& rt, const std::string& s, float size, Color color, bool bold) {
    Text& t = rt.gameObject().AddComponent<Text>();
    t.text = s;
    t.fontSize = size;
    t.color = color;
    t.fontStyle = bold ? FontStyle::Bold : FontStyle::Normal;
    t.alignment = TextAnchor::MiddleCenter;
    // Text lets presses through, so a tap on a button's label reaches the button instead of
    // stopping at the text.
    t.raycastTarget = false;
    return t;
}

Button& AddButton(ButtonBindings& bindings, RectTransform& parent, const std::string& name,
                  const std::string& label, Vec2 pos, Vec2 size, Color fill, Color ink,
                  std::function<void()> onClick) {
    RectTransform& rt = Centered(name, parent, pos, size);
    Image& face = rt.gameObject().AddComponent<Image>();
    face.color = fill;
    // A radius of half the height rounds the ends fully: a button 64 high gets a radius of 32.
    face.cornerRadius = size.y / 2;
    RectTransform& text = CreateUiObject("Label", &rt);
    text.Stretch();
    AddText(text, label, 24, ink, true);
    // Added after its children, which it collects for its tint on first use.
    Button& b = rt.gameObject().AddComponent<MultiImageButton>();
    bindings.bag += b.onClick.Subscribe(std::move(onClick));
    return b;
}

// A hidden full-screen panel: a dimming background and a white box holding a title and a
// body text.
AnimatedPanel& MakePanel(RectTransform& parent, const std::string& name, const std::string& title,
                         const std::string& body, RectTransform*& box) {
    // The dimming image and the box are siblings under one root, so the panel can animate them
    // separately while a single SetActive on the root hides both. The dimming is created first and
    // therefore lies behind the box.
    RectTransform& root = CreateUiObject(name, &parent);
    root.Stretch();
    RectTransform& dim = CreateUiObject("Background", &root);
    dim.Stretch();
    Image& dimImage = dim.gameObject().AddComponent<Image>();
    // Starts fully transparent; the image is handed to the AnimatedPanel below as its background.
    dimImage.color = Color(0, 0, 0, 0);
    // The logo band is 96 + 2 * 12 = 120 high, so the box's centre moves down by 60. On a canvas
    // 540 high its top edge is then at -60 + 210 = 150 above the middle, exactly where the band
    // ends (270 - 120).
    box = &Centered("Container", root, {0, -kLogoBand / 2}, kBoxSize);  // below the logo
    Image& boxImage = box->gameObject().AddComponent<Image>();
    boxImage.color = kBox;
    boxImage.cornerRadius = 28;
    AddText(Centered("Title", *box, {0, 150}, {660, 56}), title, 34, kInk, true);
    AddText(Centered("Body", *box, {0, 50}, {660, 130}), body, 22, kInk, false);
    AnimatedPanel& panel = root.gameObject().AddComponent<AnimatedPanel>();
    panel.background = &dimImage;
    panel.container = box;
    // A question to answer: back has nowhere to go before the first start.
    BackAction::Runs(root.gameObject(), {});
    // Hidden last, once the components and their references are in place.
    root.gameObject().SetActive(false);
    return panel;
}

}  // namespace

OnboardingWidgets BuildOnboardingPanels(RectTransform& parent, BootstrapController& c) {
    namespace txt = onboarding_text;
    OnboardingWidgets w;
    w.controller = &c;
    ButtonBindings& bind = parent.gameObject().AddComponent<ButtonBindings>();
    // Each MakePanel call points this at its own new box, so a panel's buttons have to be added
    // before the next panel is made.
    RectTransform* box = nullptr;
    const Vec2 wide{300, 64}, link{420, 40};

    w.agePanel = &MakePanel(
        parent, "AgeVerificationPanel", txt::kAgeTitle,
        std::string(txt::kAgeQuestion) + "\nWe ask once, to show you only what suits your age.",
        box);
    // The two answers sit side by side: centres at -165 and 165 with a width of 300 leave a gap of
    // 30 between them. The handler keeps a reference to the controller, which therefore has to
    // outlive the bindings.
    w.adultNo = &AddButton(bind, *box, "No", "No, I am under 18", {-165, -130}, wide, kSecondary,
                           kBox, [&c] { c.SetAdult(false); });
    w.adultYes = &AddButton(bind, *box, "Yes", "Yes, I am 18 or older", {165, -130}, wide, kPrimary,
                            kBox, [&c] { c.SetAdult(true); });

    w.termsPanel = &MakePanel(parent, "TermsPanel", txt::kTermsTitle,
                              "Please read our Terms of Use.\nBy accepting them you agree to "
                              "play by them.",
                              box);
    // The fill has zero alpha, so only the coloured label shows and the button looks like a link.
    w.termsLink = &AddButton(bind, *box, "TermsLink", "Read the Terms of Use", {0, -50}, link,
                             Color(1, 1, 1, 0), kLink, [&c] { c.OpenTermsPage(); });
    w.termsAccept = &AddButton(bind, *box, "Accept", "Accept", {0, -130}, wide, kPrimary, kBox,
                               [&c] { c.AcceptTerms(); });

    w.privacyPanel = &MakePanel(parent, "PrivacyPolicyPanel", txt::kPrivacyTitle,
                                "May we share which ads you were shown, when, and whether\n"
                                "you watched them, with our ad partners? Nothing else is\n"
                                "shared. The game works the same either way; change it\n"
                                "any time in the settings.",
                                box);
    w.privacyLink = &AddButton(bind, *box, "PrivacyLink", "Read the Privacy Policy", {0, -50}, link,
                               Color(1, 1, 1, 0), kLink, [&c] { c.OpenPrivacyPage(); });
    // Refusing and allowing go through the same controller call with opposite values, so either
    // answer counts as a choice made.
    w.privacyDeny = &AddButton(bind, *box, "Deny", "Don't allow", {-165, -130}, wide, kSecondary,
                               kBox, [&c] { c.AcceptPrivacyPolicy(false); });
    w.privacyAllow = &AddButton(bind, *box, "Allow", "Allow", {165, -130}, wide, kPrimary, kBox,
                                [&c] { c.AcceptPrivacyPolicy(true); });

    // The controller gets its panels only here, after every button is wired, so it must not need
    // them while it is being added.
    c.ageVerificationPanel = w.agePanel;
    c.termsPanel = w.termsPanel;
    c.privacyPolicyPanel = w.privacyPanel;
    return w;
}

OnboardingWidgets BuildBootstrapScene(Engine& engine) {
    (void)engine;  // objects go to the current engine, which the scene loader set
    // Without an event system the buttons would receive no presses.
    EnsureEventSystem();
    Canvas& canvas = CreateCanvas("BootstrapCanvas", 10);
    // Room for a panel's box under the logo's band.
    canvas.gameObject().AddComponent<DevicePixelRatioSetter>().minCanvas =
        Vec2(kBoxSize.x, kBoxSize.y + kLogoBand);
    RectTransform& canvasRoot = RectTransform::Of(canvas.gameObject());

    // Attached to the canvas root rather than the safe area, so the colour also fills the screen's
    // edges around notches. As the first child it stays behind everything else.
    RectTransform& backdrop = CreateUiObject("Backdrop", &canvasRoot);
    backdrop.Stretch();
    Image& fill = backdrop.gameObject().AddComponent<Image>();
    fill.color = kBackdrop;
    fill.raycastTarget = false;

    RectTransform& safe = CreateUiObject("SafeArea", &canvasRoot);
    safe.Stretch();
    safe.gameObject().AddComponent<SafeAreaSetter>();
    GameObject& host = engine.CreateObject("BootstrapController");
    BootstrapController& controller = host.AddComponent<BootstrapController>();
    OnboardingWidgets widgets = BuildOnboardingPanels(safe, controller);
    // Over the panels' dimming, in the band their boxes leave free.
    RectTransform& logo = Centered("Logo", safe, {0, -kLogoMargin}, {600, kLogoHeight});
    // Anchor and pivot at the top centre make the position count from the safe area's top edge:
    // the logo starts 12 below it and ends at 108, leaving 12 of the 120 band free.
    logo.anchorMin = logo.anchorMax = logo.pivot = Vec2(0.5f, 1);
    AddText(logo, "Zorvane", 64, Color::FromHex("#FFFFFF"), true).overflow = Text::Overflow::Fit;
    return widgets;
}

}  // namespace zv
