// The motion components: the pop-in panel, the looping attention animations, the
// multi-graphic button tint, and the fit to the screen's density and safe area.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/tween/tween.h"
#include "shell/animated_panel.h"
#include "shell/attention_animations.h"
#include "shell/device_pixel_ratio_setter.h"
#include "shell/multi_image_button.h"
#include "shell/production_pp_disabler.h"
#include "shell/safe_area_setter.h"
#include "tests/platform/ui/ui_fixture.h"

namespace zv {
namespace {

struct Motion : testing::UiFixture {
    // Steps whole frames of 1/60 s until `seconds` more of game time have passed.
    void Run(double seconds) { engine.RunFrames(int(std::lround(seconds * 60))); }

    AnimatedPanel& MakePanel() {
        RectTransform& root = Box("Panel", {0, 0, 1000, 2000});
        RectTransform& dim = Box("Background", {0, 0, 1000, 2000}, &root);
        Image& dimImage = dim.gameObject().AddComponent<Image>();
        container = &Box("Container", {100, 100, 800, 600}, &root);
        container->gameObject().AddComponent<Image>();
        root.gameObject().SetActive(false);
        AnimatedPanel& p = root.gameObject().AddComponent<AnimatedPanel>();
        p.background = &dimImage;
        p.container = container;
        return p;
    }
    RectTransform* container = nullptr;
};

TEST_F(Motion, PanelPopsInOverItsDurations) {
    AnimatedPanel& panel = MakePanel();
    panel.Show();
    EXPECT_TRUE(panel.gameObject().activeSelf());
    EXPECT_EQ(container->transform().localScale, Vec3(0));
    EXPECT_EQ(panel.background->color.a, 0.f);
    Run(0.3);
    EXPECT_NEAR(container->transform().localScale.x, 1.f, 1e-5);
    EXPECT_LT(panel.background->color.a, 0.6f);
    Run(0.3);
    EXPECT_NEAR(panel.background->color.a, 0.6f, 1e-5);
}

TEST_F(Motion, PanelHiddenDuringItsShowEndsHiddenAndReportsOnceAfterTheFade) {
    AnimatedPanel& panel = MakePanel();
    int completions = 0;
    Subscription s = panel.onHideComplete.Subscribe([&] { ++completions; });
    panel.Show();
    Run(0.1);
    panel.Hide();
    EXPECT_TRUE(panel.hiding());
    Run(0.5);
    // The container is gone already; the panel waits for the background's fade.
    EXPECT_NEAR(container->transform().localScale.x, 0.f, 1e-5);
    EXPECT_TRUE(panel.gameObject().activeSelf());
    EXPECT_EQ(completions, 0);
    Run(0.1);
    EXPECT_FALSE(panel.gameObject().activeSelf());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(panel.background->color.a, 0.f);
    // The show's own tweens were stopped: nothing brings it back or reports again.
    Run(1);
    EXPECT_FALSE(panel.gameObject().activeSelf());
    EXPECT_EQ(completions, 1);

    // Shown again, it pops in again from nothing.
    panel.Show();
    EXPECT_FALSE(panel.hiding());
    EXPECT_EQ(container->transform().localScale, Vec3(0));
    Run(0.6);
    EXPECT_NEAR(panel.background->color.a, 0.6f, 1e-5);
}

TEST_F(Motion, ScaleFactorIsTheDensityOver160RoundedHalfToEven) {
    struct Case {
        float dpi, factor;
    } cases[] = {{400, 2}, {560, 4}, {240, 2}, {160, 1}, {320, 2}, {480, 3}, {96, 1}, {64, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(DevicePixelRatioSetter::ScaleFactorFor(c.dpi), c.factor) << c.dpi << " dpi";

    // On a canvas: the window's density sets how many pixels a canvas unit takes, unless the
    // window then could not hold the dialogs; a resized window is fitted again next frame.
    Screen::Set(2880, 1800, 400);
    canvas->gameObject().AddComponent<DevicePixelRatioSetter>();
    EXPECT_EQ(canvas->scaleFactor(), 2.f);
    EXPECT_EQ(canvas->canvasSize(), Vec2(1440, 900));
    Screen::Set(1080, 600, 400);
    engine.Step();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 1.5f);
    EXPECT_EQ(canvas->canvasSize(), Vec2(720, 400));
    Screen::Set(1440, 2560, 560);  // a tall phone: 360 units across would cut the dialogs
    engine.Step();
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.f);
    EXPECT_EQ(canvas->canvasSize(), Vec2(720, 1280));
    // A screen that asks for more room (the onboarding's box under its logo) gets it.
    Screen::Set(1600, 1000, 320);
    engine.Step();
    EXPECT_EQ(canvas->canvasSize(), Vec2(800, 500));
    canvas->gameObject().GetComponent<DevicePixelRatioSetter>()->minCanvas = Vec2(720, 540);
    Screen::Set(1600, 1001, 320);  // a change for the setter to notice
    engine.Step();
    EXPECT_NEAR(canvas->canvasSize().y, 540, 1e-3f);
}

TEST_F(Motion, SafeAreaPanelIsRefittedInTheFrameAfterTheScreenTurns) {
    Screen::Set(1000, 2000, 160, {0, 100, 1000, 1800});
    RectTransform& panel = CreateUiObject("Safe", &Root());
    panel.Stretch();
    SafeAreaSetter& setter = panel.gameObject().AddComponent<SafeAreaSetter>();
    EXPECT_EQ(panel.anchorMin, Vec2(0, 0.05f));
    EXPECT_EQ(panel.anchorMax, Vec2(1, 0.95f));
    EXPECT_EQ(setter.lastOrientation(), ScreenOrientation::Portrait);

    Screen::Set(2000, 1000, 160, {100, 0, 1800, 1000});
    engine.Step();
    EXPECT_EQ(panel.anchorMin, Vec2(0.05f, 0));
    EXPECT_EQ(panel.anchorMax, Vec2(0.95f, 1));
    EXPECT_EQ(setter.lastOrientation(), ScreenOrientation::LandscapeLeft);
    EXPECT_EQ(panel.screenRect(), (Rect{100, 0, 1800, 1000}));
}

TEST_F(Motion, BounceLoopsAroundItsStartAfterOneLeadingRest) {
    RectTransform& rt = Box("Hint", {0, 0, 100, 100});
    rt.anchoredPosition.y = 300;
    auto& bounce = rt.gameObject().AddComponent<BounceUpDownUIElement>();
    bounce.duration = 0.6;
    bounce.delay = 0.6;  // a rest of 0.2 s
    engine.Step();       // Start builds the loop
    Run(0.1);
    EXPECT_EQ(rt.anchoredPosition.y, 300);  // still in the leading rest
    Run(0.1 + 0.3);
    EXPECT_NEAR(rt.anchoredPosition.y, 310, 1e-3);
    Run(0.3);
    EXPECT_NEAR(rt.anchoredPosition.y, 290, 1e-3);
    // One loop is 0.6 + 0.2 s; four loops later it is at the same point of the bounce.
    Run(4 * 0.8 - 0.3);
    EXPECT_NEAR(rt.anchoredPosition.y, 310, 1e-3);
    ASSERT_TRUE(bounce.sequence().IsActive());

    tween::Tween seq = bounce.sequence();
    engine.Destroy(rt.gameObject());
    engine.Step();
    EXPECT_FALSE(seq.IsActive());
}

TEST_F(Motion, BouncyPunchesTheScaleAndSettles) {
    RectTransform& rt = Box("Claim", {0, 0, 100, 100});
    auto& bouncy = rt.gameObject().AddComponent<BouncyUIElement>();
    bouncy.prependInterval = false;
    engine.Step();
    Run(0.1);
    EXPECT_GT(std::abs(rt.transform().localScale.x - 1.f), 0.01f);
    EXPECT_EQ(rt.transform().localScale.x, rt.transform().localScale.z);
    Run(0.9 + 0.1);  // the punch is over, the rest has begun
    EXPECT_NEAR(rt.transform().localScale.x, 1.f, 1e-5);
}

TEST_F(Motion, FadeUpRisesAndFadesOutThenStartsOpaqueAgain) {
    RectTransform& rt = Box("Plus", {0, 0, 100, 100});
    rt.anchoredPosition.y = 0;
    Image& image = rt.gameObject().AddComponent<Image>();
    auto& fade = rt.gameObject().AddComponent<FadeUpUIElement>();
    fade.duration = 0.6;
    fade.delay = 0.6;
    fade.prependInterval = false;
    engine.Step();
    Run(0.2);  // the fade starts only now
    EXPECT_NEAR(image.color.a, 1.f, 1e-5);
    EXPECT_GT(rt.anchoredPosition.y, -10.f);
    Run(0.6);
    EXPECT_NEAR(image.color.a, 0.f, 1e-5);
    EXPECT_NEAR(rt.anchoredPosition.y, 10.f, 1e-3);
    Run(0.2 + 1.0 / 60);  // rest over: the next loop jumps back, opaque
    EXPECT_NEAR(image.color.a, 1.f, 1e-5);
    EXPECT_LT(rt.anchoredPosition.y, -8.f);
}

TEST_F(Motion, MultiImageButtonTintsEveryGraphicBelowIt) {
    RectTransform& rt = Box("Buy", {0, 0, 200, 100});
    Image& face = rt.gameObject().AddComponent<Image>();
    RectTransform& icon = Box("Icon", {0, 0, 50, 50}, &rt);
    Image& iconImage = icon.gameObject().AddComponent<Image>();
    RectTransform& label = Box("Label", {50, 0, 150, 100}, &rt);
    Text& text = label.gameObject().AddComponent<Text>();
    auto& button = rt.gameObject().AddComponent<MultiImageButton>();
    EXPECT_EQ(button.graphics().size(), 3u);

    button.SetInteractable(false);
    Run(0.2);
    for (Graphic* g : {static_cast<Graphic*>(&face), static_cast<Graphic*>(&iconImage),
                       static_cast<Graphic*>(&text)})
        EXPECT_EQ(g->tint, button.colors.disabledColor) << g->gameObject().name;

    button.SetInteractable(true);
    engine.Step();
    Touch(0, {20, 20}, TouchPhase::Began);
    Run(0.2);  // longer than the fade, on any time scale
    EXPECT_EQ(iconImage.tint, button.colors.pressedColor);
    EXPECT_EQ(text.tint, button.colors.pressedColor);
}

// The renderer has no effects stack; any component stands in for the scene's layer.
struct EffectsLayer : Component {};

TEST_F(Motion, PostProcessingIsTurnedOffInTheShippedGame) {
    GameObject& volume = engine.CreateObject("Volume");
    GameObject& cam = engine.CreateObject("Camera");
    auto& layer = cam.AddComponent<EffectsLayer>();
    auto& disabler = engine.CreateObject("Disabler").AddComponent<ProductionPPDisabler>();
    disabler.postProcessLayer = &layer;
    disabler.postProcessVolume = &volume;
    engine.Step();
    EXPECT_FALSE(layer.enabled());
    EXPECT_FALSE(volume.activeSelf());
}

}  // namespace
}  // namespace zv
