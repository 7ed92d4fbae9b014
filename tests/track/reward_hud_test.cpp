/*
 * Checks where reward icons appear on the canvas and how they fly. The fixture builds a scene with
 * known sizes and gives the hud a camera, a progress bar and the counter's icon. A star marker is
 * placed first and later serves as the target of a star's flight, while diamonds fly to the
 * counter. Flights start at a world point projected through the camera and advance with the
 * engine's frames, so positions are checked after a set number of them. A finished copy is
 * switched off and kept for the next flight.
 */
#include "track/reward_hud.h"

#include <gtest/gtest.h>

#include "platform/ui/canvas.h"

namespace zv {
namespace {

// A 1000 x 2000 screen, a canvas at scale 1, a camera looking down +z at the origin, a
// progress bar and the diamond counter's icon in the top right corner.
struct Hud : ::testing::Test {
    void SetUp() override {
        Screen::Set(1000, 2000, 160);
        canvas = &CreateCanvas("HUD");
        GameObject& cam = engine.CreateObject("Main Camera");
        cam.transform().SetPosition({0, 0, -10});
        hud.camera = &cam.AddComponent<Camera>();
        RectTransform& root = RectTransform::Of(canvas->gameObject());
        bar = &CreateUiObject("Progress", &root);
        bar->sizeDelta = {400, 20};
        RectTransform& icon = CreateUiObject("Diamond Icon", &root);
        // With anchors and pivot at zero, anchoredPosition is measured from the canvas's bottom
        // left corner, so (900, 1900) is also the canvas point a flight must reach.
        icon.anchorMin = icon.anchorMax = icon.pivot = Vec2(0);
        icon.anchoredPosition = {900, 1900};
        icon.sizeDelta = {50, 50};
        diamond = &icon.gameObject().AddComponent<Image>();
        diamond->sprite = "diamond";
        hud.progressSlider = bar;
        hud.diamondImage = diamond;
        // One frame lets the new objects start before a test measures them.
        engine.Step();
    }
    // Declared before hud, which is built from it and must be destroyed before it.
    Engine engine;
    RewardHud hud{engine};
    Canvas* canvas = nullptr;
    RectTransform* bar = nullptr;
    Image* diamond = nullptr;
};

// A note at tick 250 of 1000 lies a quarter along the bar: 400 x 0.25 + 5 = 105 from its left
// edge. Halving the bar moves the marker to 55 without another call, so the position must be
// anchored as a share of the width and not stored as a distance.
TEST_F(Hud, StarMarkersSitOnTheBarWhereTheirNotesLie) {
    midi::NoteEvent note;
    note.Index = 12;
    note.Tick = 250;
    Image* marker = hud.PlaceStarMarker(note, 1000);
    ASSERT_NE(marker, nullptr);
    RectTransform& r = marker->rectTransform();
    EXPECT_EQ(r.parentRect(), bar);
    // Measures afresh at each call, which is what lets the same lambda serve before and after the
    // resize.
    auto fromLeft = [&] { return r.canvasRect().center() - Vec2(bar->canvasRect().x, 0); };
    EXPECT_NEAR(fromLeft().x, 400 * 0.25f + 5, 1e-3f);
    EXPECT_NEAR(fromLeft().y, bar->canvasRect().center().y, 1e-3f);
    bar->sizeDelta.x = 200;  // a narrower window
    EXPECT_NEAR(fromLeft().x, 200 * 0.25f + 5, 1e-3f);
    EXPECT_EQ(r.transform().localScale, Vec3(RewardHud::kMarkerScale));
    // Markers are found again by their note's index, not by its tick.
    EXPECT_EQ(hud.starUiPair.at(12), marker);

    RewardHud bare(engine);  // no bar in the scene: nothing to place
    EXPECT_EQ(bare.PlaceStarMarker(note, 1000), nullptr);
}

// The copy starts at twice its size at the projected point, shrinks to full size on the way and
// ends at the counter's position. By 62 frames the flight is over.
TEST_F(Hud, ADiamondFliesFromTheTrackToTheCounterAndGoesBack) {
    Image* copy = hud.SpawnDiamond(Vec3(0), 2, 0.2);
    ASSERT_NE(copy, nullptr);
    RectTransform& r = copy->rectTransform();
    EXPECT_EQ(copy->sprite, "diamond");
    EXPECT_EQ(r.sizeDelta, Vec2(50));
    EXPECT_NEAR(r.anchoredPosition.x, 500, 0.5f);  // the origin is mid-screen
    EXPECT_NEAR(r.anchoredPosition.y, 1000, 0.5f);
    EXPECT_EQ(r.transform().localScale, Vec3(2));
    engine.RunFrames(49);  // 0.8 s: full size again, still on the way
    EXPECT_NEAR(r.transform().localScale.x, 1, 1e-3f);
    EXPECT_TRUE(copy->gameObject().activeSelf());
    EXPECT_EQ(hud.flying(), 1u);
    engine.RunFrames(13);
    EXPECT_EQ(hud.flying(), 0u);
    EXPECT_FALSE(copy->gameObject().activeSelf());
    EXPECT_NEAR(r.anchoredPosition.x, 900, 0.01f);
    EXPECT_NEAR(r.anchoredPosition.y, 1900, 0.01f);
    // The next flight reuses the copy.
    EXPECT_EQ(hud.SpawnDiamond(Vec3(0), 2, 0), copy);
}

// The note is at the song's last tick, so its marker sits at the far end of the bar.
TEST_F(Hud, AStarFliesToItsMarker) {
    midi::NoteEvent note;
    note.Tick = 1000;
    Image* marker = hud.PlaceStarMarker(note, 1000);
    ASSERT_NE(marker, nullptr);
    Image* copy = hud.SpawnStar(Vec3(0), 2, *marker);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->sprite, marker->sprite);
    engine.RunFrames(50);
    EXPECT_FALSE(copy->gameObject().activeSelf());
    // The marker's own anchoredPosition is relative to the bar, so its pivot is converted to
    // canvas coordinates, the space in which the flying copy moves.
    const Vec2 at = marker->rectTransform().LocalToCanvas(Vec2(0));
    EXPECT_NEAR(copy->rectTransform().anchoredPosition.x, at.x, 0.01f);
    EXPECT_NEAR(copy->rectTransform().anchoredPosition.y, at.y, 0.01f);
}

}  // namespace
}  // namespace zv
