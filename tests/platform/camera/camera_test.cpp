/*
 * Checks the camera's projection and the system of virtual cameras that steers it. The fixtures
 * build an engine with one main camera, then add a brain and a target. Virtual cameras compute
 * poses from their follow and look-at targets; on each engine step the brain picks one by
 * priority, blends towards it and writes the result to the real camera. Tests therefore change a
 * setting, step the engine and read the camera's transform. The frame counts rely on a step of
 * 1/60 s.
 */
#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/camera/virtual_camera.h"
#include "platform/engine/engine.h"

namespace zv {
namespace {

void ExpectNear(Vec3 a, Vec3 b, float eps = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// The engine owns the camera, so `cam` is a plain pointer that is valid as long as the fixture's
// engine. The screen size is fixed because the pixel positions expected below depend on it.
struct CameraFixture : ::testing::Test {
    Engine engine;
    Camera* cam = nullptr;
    void SetUp() override {
        Screen::Set(800, 600);
        GameObject& o = engine.CreateObject("Main Camera");
        o.tag = "MainCamera";
        cam = &o.AddComponent<Camera>();
    }
};

TEST_F(CameraFixture, ProjectionRoundTripsAndAgreesWithTheMatrices) {
    cam->transform().SetPosition({1, 2, -10});
    cam->transform().SetRotation(Euler(15, 30, 0));
    for (bool ortho : {false, true}) {
        SCOPED_TRACE(ortho);
        cam->orthographic = ortho;
        for (Vec3 p : {Vec3(0, 0, 0), Vec3(3, -1, 4), Vec3(-2, 5, 1)}) {
            // The z of a screen point carries its depth, without which ScreenToWorldPoint could
            // not find the way back to a single point.
            Vec3 s = cam->WorldToScreenPoint(p);
            ExpectNear(cam->ScreenToWorldPoint(s), p);
            // The matrices the renderer uses put the point at the same pixel.
            Vec4 clip = cam->ViewProjectionMatrix() * Vec4(p, 1);
            Vec2 ndc = Vec2(clip) / clip.w;
            // Normalised coordinates run from -1 to 1, so adding 1 and scaling by half of 800 or
            // 600 gives pixels: 0 lands on 400, the centre column.
            EXPECT_NEAR((ndc.x + 1) * 400, s.x, 0.05f);
            EXPECT_NEAR((ndc.y + 1) * 300, s.y, 0.05f);
            // The ray through that pixel passes through the point.
            Ray r = cam->ScreenPointToRay(Vec2(s));
            Vec3 toP = p - r.origin;
            ExpectNear(glm::normalize(toP), r.direction, 1e-3f);
        }
    }
    // The centre ray is the forward axis; pixels are bottom-left based.
    cam->orthographic = false;
    ExpectNear(cam->ScreenPointToRay({400, 300}).direction, cam->transform().forward());
    cam->transform().SetRotation(IdentityQuat());
    // Looking straight ahead, the pixel at (800, 600) points upwards, so y grows towards the top
    // of the screen.
    EXPECT_GT(cam->ScreenPointToRay({800, 600}).direction.y, 0.f);
    EXPECT_GT(cam->WorldToScreenPoint({0, 0, 5}).z, 0.f);
    // The camera stands at z = -10, so this point is 10 units behind it and its depth is negative.
    EXPECT_LT(cam->WorldToScreenPoint({0, 0, -20}).z, 0.f);
}

// The size is half the height of the view: 5 gives a top edge at y = 5. The width follows the
// pixel aspect, so 1000 by 500 pixels puts the right edge at 5 * 2 = 10.
TEST_F(CameraFixture, OrthographicViewSpansTwiceTheSize) {
    cam->orthographic = true;
    cam->orthographicSize = 5;
    cam->SetPixelSize(1000, 500);
    Vec3 top = cam->ScreenToWorldPoint({500, 500, 1});
    Vec3 right = cam->ScreenToWorldPoint({1000, 250, 1});
    EXPECT_NEAR(top.y, 5.f, 1e-4f);
    EXPECT_NEAR(right.x, 10.f, 1e-4f);
    EXPECT_EQ(Camera::main(), cam);
}

struct CameraRig : CameraFixture {
    CameraBrain* brain = nullptr;
    Transform* target = nullptr;
    void SetUp() override {
        // The base set-up has to come first, since the brain is added to the camera it creates.
        CameraFixture::SetUp();
        brain = &cam->gameObject().AddComponent<CameraBrain>();
        target = &engine.CreateObject("target").transform();
    }
    // Priority is set last, and on each new camera, because the order of these calls also settles
    // ties. No follow target is given, so the camera stays where it is put.
    VirtualCamera& Vcam(const char* name, Vec3 pos, int priority) {
        auto& v = engine.CreateObject(name).AddComponent<VirtualCamera>();
        v.transform().SetPosition(pos);
        v.lookAt = target;
        v.SetPriority(priority);
        return v;
    }
};

TEST_F(CameraRig, BlendPicksTheHighestPriorityAndEndsExactlyOnItsPose) {
    VirtualCamera& a = Vcam("a", {0, 0, -10}, 10);
    VirtualCamera& b = Vcam("b", {10, 5, 0}, 5);
    b.fieldOfView = 30;
    b.orthographicSize = 8;
    brain->defaultBlendTime = 1;
    engine.Step();
    // The first camera goes live without a blend, so one step is enough to reach its exact pose.
    EXPECT_EQ(brain->liveCamera(), &a);
    EXPECT_EQ(cam->transform().position(), Vec3(0, 0, -10));
    ExpectNear(cam->transform().forward(), Vec3(0, 0, 1));

    b.SetPriority(a.priority() + 1);
    // Half of the one-second blend: position and field of view must lie strictly between the two
    // cameras. The loose bounds leave the easing curve free.
    engine.RunFrames(30);
    EXPECT_EQ(brain->liveCamera(), &b);
    EXPECT_TRUE(brain->isBlending());
    Vec3 mid = cam->transform().position();
    EXPECT_GT(mid.x, 1.f);
    EXPECT_LT(mid.x, 9.f);
    EXPECT_GT(cam->fieldOfView, 30.f);
    engine.RunFrames(30);
    EXPECT_FALSE(brain->isBlending());
    // Exact equality on purpose: a finished blend must give the target's own pose, with no
    // rounding left over from interpolation.
    EXPECT_EQ(brain->output(), b.state());
    EXPECT_EQ(cam->transform().position(), b.state().position);
    EXPECT_EQ(cam->fieldOfView, 30.f);
    EXPECT_EQ(cam->orthographicSize, 8.f);
    EXPECT_TRUE(b.isLive());
}

TEST_F(CameraRig, TieGoesToTheCameraRaisedLastAndZeroBlendCuts) {
    VirtualCamera& a = Vcam("a", {0, 0, -10}, 10);
    VirtualCamera& b = Vcam("b", {5, 0, -10}, 10);
    brain->defaultBlendTime = 0;
    // Starts out as a wrong value, so finding null afterwards proves that the event fired and
    // reported no previous camera.
    VirtualCamera* seenFrom = &b;
    VirtualCamera* seenTo = nullptr;
    auto sub = brain->onCameraActivated.Subscribe([&](VirtualCamera* f, VirtualCamera* t) {
        seenFrom = f;
        seenTo = t;
    });
    engine.Step();
    EXPECT_EQ(brain->liveCamera(), &b);
    EXPECT_EQ(seenFrom, nullptr);
    a.SetPriority(10);  // same value, raised later
    engine.Step();
    EXPECT_EQ(brain->liveCamera(), &a);
    EXPECT_EQ(seenFrom, &b);
    EXPECT_EQ(seenTo, &a);
    EXPECT_EQ(cam->transform().position(), Vec3(0, 0, -10));
    // A live camera that goes away hands over to the next.
    engine.Destroy(a.gameObject());
    // Destroyed objects leave at the end of a frame, so the second frame is the first to run
    // entirely without `a`.
    engine.RunFrames(2);
    EXPECT_EQ(brain->liveCamera(), &b);
}

TEST_F(CameraRig, CustomBlendAndReturningMidBlendStartsFromTheCurrentView) {
    VirtualCamera& a = Vcam("a", {0, 0, -10}, 10);
    VirtualCamera& b = Vcam("b", {10, 0, -10}, 1);
    // The entry holds for the direction from `a` to `b` only, which is why the way back below
    // takes the default time.
    brain->customBlends.push_back({&a, &b, 0.5f, Ease::Linear});
    brain->defaultBlendTime = 1;
    engine.Step();
    b.SetPriority(20);
    engine.RunFrames(15);  // halfway through the linear 0.5 s blend
    EXPECT_NEAR(cam->transform().position().x, 5.f, 0.01f);
    a.SetPriority(30);  // back, with the default 1 s blend from x = 5
    engine.Step();
    // One frame into the new blend x is still just under 5. A blend starting from the pose of `b`
    // would start near 10, a visible jump.
    float x = cam->transform().position().x;
    EXPECT_LT(x, 5.f);
    EXPECT_GT(x, 4.5f);
    engine.RunFrames(60);
    EXPECT_EQ(cam->transform().position(), a.state().position);
}

TEST_F(CameraRig, FollowWithOffsetOrbitAndDamping) {
    auto& v = engine.CreateObject("v").AddComponent<VirtualCamera>();
    v.follow = target;
    v.lookAt = target;
    v.followOffset = {0, 0, -5};
    v.damping = Vec3(0);
    engine.Step();
    ExpectNear(v.state().position, {0, 0, -5});
    // The offset (0, 0, -5) turns to (-5, 0, 0), and the camera then looks along +x to see the
    // target at the origin.
    v.orbitValue = 90;  // a quarter turn about world up
    engine.Step();
    ExpectNear(v.state().position, {-5, 0, 0});
    ExpectNear(cam->transform().forward(), {1, 0, 0});

    // Brings the camera back to x = 0 while damping is still off, so that x afterwards measures
    // only how it trails the target.
    v.orbitValue = 0;
    engine.Step();
    v.damping = {0.5f, 0.5f, 0.5f};
    target->SetPosition({10, 0, 0});
    engine.Step();
    float first = v.state().position.x;
    EXPECT_GT(first, 0.f);
    EXPECT_LT(first, 10.f);
    engine.RunFrames(30);  // 0.5 s closes 99% of the gap
    EXPECT_NEAR(v.state().position.x, 10.f, 0.11f);
    // The gap shrinks by a share of itself, so after this time about 1% of the 10 units remains,
    // not nothing.
    EXPECT_GT(std::abs(v.state().position.x - 10.f), 0.f);
}

// Moves its object in LateUpdate, as the runner does; made after the brain, so it runs after.
struct LateMover : Component {
    float step = 1;
    void LateUpdate() override {
        transform().SetPosition(transform().position() + Vec3(0, 0, step));
    }
};

// The target moves one unit after the brain's own LateUpdate, yet the camera must already show it:
// at z = 1 in the first frame, the camera belongs at 1 - 5 = -4. Posing it too early would leave
// it at -5, one frame behind.
TEST_F(CameraRig, TheCameraFramesWhereItsTargetIsThisFrame) {
    auto& v = engine.CreateObject("v").AddComponent<VirtualCamera>();
    v.follow = target;
    v.followOffset = {0, 2, -5};
    v.damping = Vec3(0);
    target->gameObject().AddComponent<LateMover>();
    for (int frame = 1; frame <= 3; ++frame) {
        engine.Step();
        ExpectNear(cam->transform().position(), {0, 2, frame - 5.f});
    }
}

// Changes the pose after the Body stage alone, so stages that run later work from the new height.
struct LockY : CameraExtension {
    void PostPipelineStage(VirtualCamera&, Stage stage, CameraPose& pose, float) override {
        if (stage == Stage::Body)
            pose.position.y = 10;
    }
};

TEST_F(CameraRig, ExtensionAdjustsThePoseAfterTheBody) {
    auto& v = engine.CreateObject("v").AddComponent<VirtualCamera>();
    v.gameObject().AddComponent<LockY>();
    v.follow = target;
    v.lookAt = target;
    v.damping = Vec3(0);
    engine.Step();
    EXPECT_EQ(cam->transform().position().y, 10.f);
    // No offset is set here, so -6 comes from the virtual camera's default.
    EXPECT_EQ(cam->transform().position().z, -6.f);
    // The aim sees the adjusted position: it looks down at the target.
    EXPECT_LT(cam->transform().forward().y, -0.5f);
}

}  // namespace
}  // namespace zv
