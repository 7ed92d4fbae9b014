/*
 * Tests the physics world through the engine that drives it: objects with colliders, bodies and
 * joints are built, frames are run, and positions, contact notices and ray hits are compared with
 * values worked out by hand. Transforms and bodies feed each other: a transform moved by a test
 * carries its body along, and a simulated body writes its pose back to the transform. Contact
 * notices are collected as lines in one shared log, so a comparison checks order as well as
 * number. A default engine advances by 1/60 s per frame, so 60 frames make one second of motion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/physics/physics.h"

namespace zv {
namespace {

using Log = std::vector<std::string>;

// Writes every contact notice its object hears as "<id> <kind> <other object>".
struct Recorder : Component, ContactListener {
    // Not owned: the log belongs to the test and must outlive the engine. Several recorders write
    // to the same one, which shows the order of notices between objects.
    Log* log;
    std::string id;
    std::function<void(Collider&)> onEnter;
    Recorder(Log* l, std::string i) : log(l), id(std::move(i)) {}
    void OnTriggerEnter(Collider& o) override {
        // Logged before the hook runs, so the line is there even when the hook hides or destroys
        // an object.
        log->push_back(id + " trigger-enter " + o.gameObject().name);
        if (onEnter)
            onEnter(o);
    }
    void OnTriggerExit(Collider& o) override {
        log->push_back(id + " trigger-exit " + o.gameObject().name);
    }
    void OnCollisionEnter(const Collision& c) override {
        log->push_back(id + " collision-enter " + c.gameObject->name);
        lastNormal = c.normal;
    }
    void OnCollisionExit(const Collision& c) override {
        log->push_back(id + " collision-exit " + c.gameObject->name);
    }
    // Kept from the latest collision, so a test can check that the two sides get opposite normals.
    Vec3 lastNormal{0};
};

// Adds a collider but no body, so the box is static unless the caller adds a Rigidbody.
GameObject& Box(Engine& e, const std::string& name, Vec3 pos, Vec3 size, bool trigger = false) {
    GameObject& o = e.CreateObject(name);
    o.transform().localPosition = pos;
    auto& c = o.AddComponent<BoxCollider>();
    c.size = size;
    c.isTrigger = trigger;
    return o;
}

// The default Rigidbody is dynamic and feels gravity, so a ball starts to fall with the first
// frame unless a test changes that.
GameObject& Ball(Engine& e, const std::string& name, Vec3 pos, float radius = 0.5f) {
    GameObject& o = e.CreateObject(name);
    o.transform().localPosition = pos;
    o.AddComponent<SphereCollider>().radius = radius;
    o.AddComponent<Rigidbody>();
    return o;
}

TEST(PhysicsBodies, FallingBodyLandsOnABoxAndBothSidesHearItOnce) {
    Log log;
    Engine e;
    GameObject& ground = Box(e, "ground", {0, 0, 0}, {10, 1, 10});
    auto& groundEar = ground.AddComponent<Recorder>(&log, "ground");
    GameObject& ball = Ball(e, "ball", {0, 5, 0});
    auto& ballEar = ball.AddComponent<Recorder>(&log, "ball");
    int heard = 0;
    // A second way to hear contacts: the collider's own event, beside the listener component on
    // the same object. Both must report the landing once.
    Subscription sub =
        ground.GetComponent<Collider>()->onCollisionEnter.Subscribe([&](const Collision& c) {
            EXPECT_EQ(c.gameObject, &ball);
            ++heard;
        });

    // Three seconds: the fall of 4 units takes about 0.9 s, and the rest lets the ball settle.
    e.RunFrames(180);
    auto& body = *ball.GetComponent<Rigidbody>();
    EXPECT_NEAR(ball.transform().position().y, 1.0f, 0.05f);  // resting on the top at 0.5
    EXPECT_NEAR(body.position().y, ball.transform().position().y, 1e-6f);
    EXPECT_LT(glm::length(body.velocity()), 0.05f);
    // The ball rests on the ground for many frames, yet a lasting contact adds no further lines.
    EXPECT_EQ(log, (Log{"ground collision-enter ball", "ball collision-enter ground"}));
    EXPECT_EQ(heard, 1);
    EXPECT_NEAR(ballEar.lastNormal.y, 1, 1e-3f);  // pointing away from the ground
    EXPECT_NEAR(groundEar.lastNormal.y, -1, 1e-3f);
    EXPECT_EQ(PhysicsWorld::Of(e).steps(), 180u);

    // Lifted by hand, it leaves the ground (one exit each) and falls back.
    ball.transform().localPosition = {0, 4, 0};
    e.Step();
    EXPECT_LT(ball.transform().position().y, 4.f);
    EXPECT_GT(ball.transform().position().y, 3.9f);
    EXPECT_EQ(std::count(log.begin(), log.end(), "ball collision-exit ground"), 1);
}

TEST(PhysicsBodies, GravityKinematicFreezeAndForcesBehave) {
    Engine e;
    GameObject& floating = Ball(e, "floating", {0, 5, 0});
    floating.GetComponent<Rigidbody>()->SetUseGravity(false);
    GameObject& held = Ball(e, "held", {3, 5, 0});
    held.GetComponent<Rigidbody>()->SetKinematic(true);
    GameObject& pushed = Ball(e, "pushed", {6, 5, 0});
    auto& pb = *pushed.GetComponent<Rigidbody>();
    pb.SetUseGravity(false);
    pb.SetMass(2);
    pb.AddForce({4, 0, 0}, ForceMode::Impulse);  // 2 m/s on a 2 kg body
    GameObject& rail = Ball(e, "rail", {9, 5, 0});
    auto& rb = *rail.GetComponent<Rigidbody>();
    // Height and rotation are frozen but z is free, so the body keeps its speed of 1 and covers
    // one unit in the second that follows.
    rb.SetConstraints(kFreezePositionY | kFreezeRotation);
    rb.SetVelocity({0, 0, 1});

    e.RunFrames(60);
    // Compared exactly: a body that nothing moves must not pick up rounding errors when its pose
    // is written back.
    EXPECT_EQ(floating.transform().position(), Vec3(0, 5, 0));
    EXPECT_EQ(held.transform().position(), Vec3(3, 5, 0));
    EXPECT_NEAR(pb.velocity().x, 2.f, 1e-4f);
    // One second at 2 units per second, from x = 6 to x = 8.
    EXPECT_NEAR(pushed.transform().position().x, 8.f, 1e-3f);
    EXPECT_NEAR(rail.transform().position().y, 5.f, 1e-5f);  // gravity cannot pull it down
    EXPECT_NEAR(rail.transform().position().z, 1.f, 1e-3f);

    // Thrown while still held, then released: it falls and flies forward.
    auto& hb = *held.GetComponent<Rigidbody>();
    // A kinematic body reports zero velocity, but the value set here is kept and takes effect on
    // release: half a second at 5 units per second gives z = 2.5.
    hb.SetVelocity({0, 0, 5});
    EXPECT_EQ(hb.velocity(), Vec3(0));
    hb.SetKinematic(false);
    e.RunFrames(30);
    // Half a second of free fall is about 1.2 units, from 5 to roughly 3.8.
    EXPECT_LT(held.transform().position().y, 4.f);
    EXPECT_NEAR(held.transform().position().z, 2.5f, 0.05f);
}

TEST(PhysicsBodies, PieceBackFromThePoolStartsAtRestWhereItWasPut) {
    Engine e;
    GameObject& piece = Ball(e, "shard", {0, 0, 0});
    auto& rb = *piece.GetComponent<Rigidbody>();
    rb.SetUseGravity(false);
    rb.SetVelocity({0, 0, 10});
    e.RunFrames(10);
    EXPECT_GT(piece.transform().position().z, 1.f);
    // The usual round through a pool: switched off, moved, switched on. The old speed of 10 must
    // not survive it, and with gravity off the piece then stays exactly where it was put.
    piece.SetActive(false);
    piece.transform().localPosition = {5, 0, 0};
    piece.SetActive(true);
    e.RunFrames(10);
    EXPECT_EQ(piece.transform().position(), Vec3(5, 0, 0));
    EXPECT_EQ(rb.velocity(), Vec3(0));
}

TEST(PhysicsBodies, AHeadlessRunRepeatsToTheBit) {
    // Builds a world of its own on each call, so the two runs share no engine state.
    auto run = [] {
        Engine e;
        Box(e, "ground", {0, 0, 0}, {20, 1, 20});
        std::vector<GameObject*> pieces;
        for (int i = 0; i < 6; ++i) {
            GameObject& p = e.CreateObject("piece");
            // The pieces are offset, tilted and pushed differently, so they tumble and bump into
            // each other, and a difference in the order of solving would show in the result.
            p.transform().localPosition = {0.3f * float(i % 2), 1.2f + 1.1f * float(i), 0.1f * i};
            p.transform().localRotation = Euler(10.f * i, 20.f * i, 0);
            p.AddComponent<BoxCollider>();
            p.AddComponent<Rigidbody>().AddForce({float(i), 0, 1}, ForceMode::Impulse);
            pieces.push_back(&p);
        }
        e.RunFrames(150);
        std::vector<float> out;
        for (GameObject* p : pieces) {
            Vec3 v = p->transform().position();
            Quat q = p->transform().rotation();
            // Seven numbers per piece, three for position and four for rotation.
            out.insert(out.end(), {v.x, v.y, v.z, q.w, q.x, q.y, q.z});
        }
        return out;
    };
    std::vector<float> a = run(), b = run();
    ASSERT_EQ(a.size(), b.size());
    // Compares bytes and not values within a tolerance, so even a difference in the last bit
    // fails.
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

// The character: a trigger box with a kinematic body, moved along z by its transform.
GameObject& Runner(Engine& e, Log* log, bool trigger = true) {
    GameObject& o = e.CreateObject("runner");
    o.transform().localPosition = {0, 0, -5};
    auto& c = o.AddComponent<BoxCollider>();
    c.isTrigger = trigger;
    // Raised by half its height of 1.8, the box stands on the transform's origin and reaches from
    // 0 to 1.8.
    c.center = {0, 0.9f, 0};
    c.size = {1, 1.8f, 1};
    o.AddComponent<Rigidbody>().SetKinematic(true);
    o.AddComponent<Recorder>(log, "runner");
    return o;
}

TEST(PhysicsTriggers, KinematicRunnerEntersAndLeavesOnceEvenInALongFrame) {
    struct Case {
        const char* name;
        float speed;     // units per frame
        double frameDt;  // seconds per frame
        bool solidTile;  // a solid static collider instead of a trigger
        bool solidRunner;
    };
    const Case cases[] = {
        {"steady", 0.1f, 1.0 / 60, false, false},
        {"solid tile", 0.1f, 1.0 / 60, true, false},
        // Zig-zag levels: a solid runner touching a wall is a collision.
        {"wall", 0.1f, 1.0 / 60, true, true},
        // A stall: each frame covers 1/3 s, and the runner jumps 4 units past a thin
        // collectible; the sub-steps sweep it through.
        {"stall", 4.f, 1.0 / 3, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Log log;
        // The clock decides how much time a frame stands for, which is how the stall is made.
        Engine e(std::make_unique<FixedClock>(k.frameDt));
        GameObject& item = Box(e, "item", {0, 1, 0}, {1, 1, 0.2f}, !k.solidTile);
        item.AddComponent<Recorder>(&log, "item");
        GameObject& runner = Runner(e, &log, !k.solidRunner);
        // Ends once the runner is well past the item: about 100 frames at 0.1 units each. In the
        // stall case it goes from -5 to -1, 3 and 7; half a unit deep on either side, it touches
        // the item, which reaches from -0.1 to 0.1, at none of these places.
        for (int f = 0; f < 200 && runner.transform().localPosition.z < 5; ++f) {
            runner.transform().localPosition.z += k.speed;
            e.Step();
        }
        // One more frame, so that an exit from the last move is reported before the log is read.
        e.Step();
        // A trigger on either side is enough to make the contact a trigger contact; just the case
        // with both solid is a collision.
        std::string kind = k.solidRunner ? "collision" : "trigger";
        EXPECT_EQ(log, (Log{"item " + kind + "-enter runner", "runner " + kind + "-enter item",
                            "item " + kind + "-exit runner", "runner " + kind + "-exit item"}));
    }
}

TEST(PhysicsTriggers, CollectibleHiddenOnEnterHearsNoExitAndEntersAgainWhenShown) {
    Log log;
    Engine e;
    GameObject& item = Box(e, "item", {0, 1, 0}, {1, 1, 1}, true);
    auto& ear = item.AddComponent<Recorder>(&log, "item");
    ear.onEnter = [&](Collider&) { item.SetActive(false); };  // back to the pool
    GameObject& runner = Runner(e, &log);
    runner.transform().localPosition = {0, 0, 0};
    e.RunFrames(3);
    // The item's own handler hid it first, so the runner was not told.
    EXPECT_EQ(log, (Log{"item trigger-enter runner"}));
    // The hidden item has left the world, so the runner's collider is the one that remains.
    EXPECT_EQ(PhysicsWorld::Of(e).colliderCount(), 1u);

    log.clear();
    // Without the handler the item stays visible this time, so both sides are told.
    ear.onEnter = nullptr;
    item.SetActive(true);  // spawned again where the runner stands
    e.RunFrames(3);
    EXPECT_EQ(log, (Log{"item trigger-enter runner", "runner trigger-enter item"}));
}

TEST(PhysicsTriggers, ContactsNameTheColliderOfABodyWithSeveralParts) {
    Log log;
    Engine e;
    // In line with the right-hand part alone: the left one passes 4 units away.
    GameObject& item = Box(e, "item", {2, 0, 0}, {1, 1, 1}, true);
    item.AddComponent<Recorder>(&log, "item");
    GameObject& body = e.CreateObject("body");
    body.transform().localPosition = {0, 0, -3};
    body.AddComponent<Rigidbody>().SetKinematic(true);
    body.AddComponent<Recorder>(&log, "body");  // hears for all its parts
    // The parts have colliders but no bodies of their own; they belong to the Rigidbody on their
    // parent.
    for (float x : {-2.f, 2.f}) {
        GameObject& part = e.CreateObject(x < 0 ? "left" : "right", &body.transform());
        part.transform().localPosition = {x, 0, 0};
        part.AddComponent<BoxCollider>();  // both in the body's one compound
        if (x < 0)
            part.AddComponent<SphereCollider>().radius = 0.2f;
    }
    // Thirty moves of 0.1 take the body from z = -3 to 0. The two boxes, each one unit deep, begin
    // to overlap at about -1 and still do at the end, so no exit is expected.
    for (int f = 0; f < 30; ++f) {
        body.transform().localPosition.z += 0.1f;
        e.Step();
    }
    // The item is told which part touched it, while the notice for the moving side goes to the
    // listener on the body.
    EXPECT_EQ(log, (Log{"item trigger-enter right", "body trigger-enter item"}));
    auto right = PhysicsWorld::Of(e).Raycast({2, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->collider->gameObject().name, "right");
    // The sphere of radius 0.2 lies inside the box, whose top is at 0.5, so a ray from above must
    // meet the box first.
    auto hit = PhysicsWorld::Of(e).Raycast({-2, 5, 0}, {0, -1, 0});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, "left");
    EXPECT_NE(dynamic_cast<BoxCollider*>(hit->collider), nullptr);  // the box, above the sphere
    EXPECT_EQ(hit->collider->attachedRigidbody(), body.GetComponent<Rigidbody>());
}

TEST(PhysicsTriggers, TwoStaticCollidersNeverMeet) {
    Log log;
    Engine e;
    // The boxes are one unit wide and their centres 0.2 apart, so they overlap from the start;
    // with no body on either side, no contact is reported.
    Box(e, "a", {0, 0, 0}, {1, 1, 1}, true).AddComponent<Recorder>(&log, "a");
    Box(e, "b", {0.2f, 0, 0}, {1, 1, 1}).AddComponent<Recorder>(&log, "b");
    e.RunFrames(5);
    EXPECT_TRUE(log.empty());
}

TEST(PhysicsRaycasts, NearestHitOnTheMaskedLayersOnly) {
    Engine e;
    GameObject& near = Box(e, "near", {0, 0, 5}, {1, 1, 1});
    GameObject& tile = Box(e, "tile", {0, 0, 10}, {1, 1, 1});
    tile.layer = layers::NotePlane;
    GameObject& ui = Box(e, "ui", {0, 0, 15}, {1, 1, 1}, true);
    ui.layer = layers::UI;
    GameObject& ignored = Box(e, "ignored", {0, 0, 2}, {1, 1, 1});
    ignored.layer = layers::IgnoreRaycast;
    PhysicsWorld& w = PhysicsWorld::Of(e);
    uint32_t notePlane = layers::GetMask({"NotePlane"});
    // The mask has one bit per layer, and this layer has number 8.
    EXPECT_EQ(notePlane, 1u << 8);
    EXPECT_EQ(layers::NameToLayer("Nowhere"), -1);

    struct Case {
        const char* name;
        uint32_t mask;
        float maxDistance;
        bool triggers;
        // Null stands for a miss, in which case the distance in the row is not used.
        const GameObject* expect;
        float distance;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Boxes are one unit deep, so a hit lies half a unit before the centre: 4.5 for the one at 5.
    // The box at 2 is nearest but sits on a layer the default mask leaves out, so it is hit only
    // with the full mask. A limit of 9 falls just short of the tile's face at 9.5.
    const Case cases[] = {
        {"default layers", layers::kDefaultRaycast, inf, true, &near, 4.5f},
        {"every layer", layers::kAll, inf, true, &ignored, 1.5f},
        {"note planes", notePlane, inf, true, &tile, 9.5f},
        {"too short", notePlane, 9.f, true, nullptr, 0},
        {"a trigger", layers::GetMask({"UI"}), inf, true, &ui, 14.5f},
        {"triggers skipped", layers::GetMask({"UI"}), inf, false, nullptr, 0},
        {"no layer", 0, inf, true, nullptr, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Cast before any frame ran: the world reads the transforms as they are.
        auto hit = w.Raycast({0, 0, 0}, {0, 0, 2}, k.maxDistance, k.mask, k.triggers);
        if (!k.expect) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(&hit->collider->gameObject(), k.expect);
        // The direction passed in has length 2, yet distances are in world units: 4.5 for the near
        // box and not 2.25.
        EXPECT_NEAR(hit->distance, k.distance, 1e-3f);
        EXPECT_NEAR(hit->point.z, k.distance, 1e-3f);
        EXPECT_NEAR(hit->normal.z, -1, 1e-4f);
    }
}

TEST(PhysicsRaycasts, FollowMovedScaledAndResizedCollidersAndNameTheirBody) {
    Engine e;
    PhysicsWorld& w = PhysicsWorld::Of(e);
    GameObject& body = e.CreateObject("body");
    body.transform().localPosition = {0, 0, 10};
    body.AddComponent<Rigidbody>().SetKinematic(true);
    GameObject& part = e.CreateObject("part", &body.transform());
    // A default box is one unit high, so this scale puts its top at 0.9.
    part.transform().localScale = {1, 1.8f, 1};
    auto& box = part.AddComponent<BoxCollider>();
    e.Step();

    // Shoots straight down at the given x, in the plane z = 10 where the objects of this test
    // stand.
    auto down = [&](float x) { return w.Raycast({x, 10, 10}, {0, -1, 0}); };
    auto hit = down(0);
    ASSERT_TRUE(hit.has_value());
    EXPECT_NEAR(hit->point.y, 0.9f, 1e-3f);  // the collider scales with its object
    // The hit names the collider's own object as its transform, but the body is the one found on
    // the parent.
    EXPECT_EQ(hit->rigidbody, body.GetComponent<Rigidbody>());
    EXPECT_EQ(&hit->transform(), &part.transform());

    EXPECT_FALSE(down(2).has_value());
    // Five units wide, the box reaches from -2.5 to 2.5 and now covers x = 2. The change is made
    // on the component and must be seen by the next ray without a frame.
    box.size.x = 5;  // an editor note made longer
    EXPECT_TRUE(down(2).has_value());
    // Moving the parent moves the part: it now covers 17.5 to 22.5, so 2 misses and 21 hits.
    body.transform().localPosition.x = 20;  // moved with no frame in between
    EXPECT_FALSE(down(2).has_value());
    EXPECT_TRUE(down(21).has_value());

    GameObject& tile = Box(e, "tile", {40, 0, 10}, {1, 1, 1});  // a pooled static tile
    // The frame lets the static tile settle into the world, so the move that follows tests an
    // update and not a first insertion.
    e.Step();
    EXPECT_TRUE(down(40).has_value());
    tile.transform().localPosition.x = 50;
    EXPECT_FALSE(down(40).has_value());
    EXPECT_TRUE(down(50).has_value());
}

TEST(PhysicsJoints, JointHoldsTwoBodiesTogetherUntilDestroyed) {
    Engine e;
    // A kinematic hook (the pane's joint object) holding a hanging ball on a hinge.
    GameObject& hook = e.CreateObject("hook");
    hook.transform().localPosition = {0, 5, 0};
    hook.AddComponent<Rigidbody>().SetKinematic(true);
    GameObject& ball = Ball(e, "ball", {1, 5, 0});
    auto& joint = hook.AddComponent<Joint>(Joint::Type::Hinge, ball.GetComponent<Rigidbody>());
    // Set before the first step, so the hinge turns about z from the start and the ball swings in
    // the x-y plane.
    joint.axis = {0, 0, 1};

    // And a fixed pair that falls as one piece.
    GameObject& a = Ball(e, "a", {10, 5, 0});
    GameObject& b = Ball(e, "b", {11.5f, 5, 0});
    a.AddComponent<Joint>(Joint::Type::Fixed, b.GetComponent<Rigidbody>());

    // The ball starts level with the hook, one unit to its side, and hangs at y = 4 at the lowest
    // point of its swing.
    float lowest = 5;
    for (int i = 0; i < 120; ++i) {
        e.Step();
        Vec3 p = ball.transform().position();
        EXPECT_NEAR(glm::length(p - Vec3(0, 5, 0)), 1.f, 0.02f);
        EXPECT_NEAR(p.z, 0, 1e-3f);  // swings only about the hinge axis
        lowest = std::min(lowest, p.y);
        // The fixed pair keeps its starting distance, 11.5 - 10 = 1.5, all the way down.
        EXPECT_NEAR(glm::length(b.transform().position() - a.transform().position()), 1.5f, 0.02f);
    }
    EXPECT_LT(lowest, 4.1f);  // it did swing down
    // Two seconds of free fall are nearly 20 units, which shows that the joint ties the pair to
    // each other and not to a place.
    EXPECT_LT(a.transform().position().y, -10.f);
    EXPECT_EQ(PhysicsWorld::Of(e).jointCount(), 2u);

    // The fall joint goes: the ball drops.
    e.Destroy(joint);
    e.Step();
    EXPECT_EQ(PhysicsWorld::Of(e).jointCount(), 1u);
    e.RunFrames(60);
    EXPECT_LT(ball.transform().position().y, 3.f);  // below anything the hinge allowed
}

TEST(PhysicsJoints, JointWithNoBodyOfItsOwnHoldsOnToItsMovingTransform) {
    Engine e;
    GameObject& pane = e.CreateObject("pane");
    pane.transform().localPosition = {0, 5, 0};
    // Has no Rigidbody and sits at the pane's origin, so the joint has to follow its transform,
    // which moves with the pane.
    GameObject& hook = e.CreateObject("hook", &pane.transform());
    GameObject& ball = Ball(e, "ball", {0, 4, 0});
    // Drag takes the energy out of the swing, so the ball has come to rest within the 300 frames
    // after the pane moves.
    ball.GetComponent<Rigidbody>()->SetDrag(3, 3);
    hook.AddComponent<Joint>(Joint::Type::Ball, ball.GetComponent<Rigidbody>());
    e.RunFrames(30);
    // The ball starts one unit below the hook, already in balance, and must stay there.
    EXPECT_NEAR(glm::length(ball.transform().position() - Vec3(0, 4, 0)), 0, 0.01f);
    pane.transform().localPosition.x = 3;  // the pane moves: the ball is dragged along
    // Five seconds later the ball hangs below the new hook position, x = 3, still one unit lower.
    e.RunFrames(300);
    EXPECT_NEAR(glm::length(ball.transform().position() - Vec3(3, 4, 0)), 0, 0.05f);
}

TEST(PhysicsJoints, NestedBodiesOfAReleasedRagdollKeepTheirSimulatedPoses) {
    Engine e;
    Box(e, "ground", {0, -0.5f, 0}, {20, 1, 20});
    GameObject& root = e.CreateObject("character");
    root.transform().localPosition = {0, 2, 0};
    GameObject* parent = &root;
    std::vector<GameObject*> parts;
    std::vector<Rigidbody*> bones;
    for (int i = 0; i < 3; ++i) {  // upper arm, forearm, hand: each a child of the last
        GameObject& bone = e.CreateObject("bone", &parent->transform());
        bone.transform().localPosition = {i == 0 ? 0.f : 0.6f, 0, 0};
        bone.transform().localRotation = Euler(0, 0, 15);
        bone.AddComponent<CapsuleCollider>().radius = 0.1f;
        bone.GetComponent<CapsuleCollider>()->height = 0.5f;
        bone.GetComponent<CapsuleCollider>()->direction = 0;
        parts.push_back(&bone);
        parent = &bone;
    }
    // Bodies made hand first: the write-back must still go from the parent down.
    for (int i = 2; i >= 0; --i) {
        auto& rb = parts[i]->AddComponent<Rigidbody>();
        rb.SetKinematic(true);
        // Putting each at the front keeps bones[i] matched with parts[i], although they are made
        // in reverse.
        bones.insert(bones.begin(), &rb);
    }
    // Starts at 1 because the first bone has no bone before it to be tied to.
    for (int i = 1; i < 3; ++i)
        parts[i]->AddComponent<Joint>(Joint::Type::Ball, bones[i - 1]).anchor = {-0.3f, 0, 0};
    // Held still for a few frames as an animated figure would be, then all bones are let go
    // together.
    e.RunFrames(5);
    for (Rigidbody* b : bones)
        b->SetKinematic(false);
    bones[0]->SetVelocity({0, 0, 3});
    for (int f = 0; f < 90; ++f) {
        e.Step();
        for (Rigidbody* b : bones) {
            // Compares the transform's world position with the body's own. If a child were written
            // before its parent, the parent's later move would shift the child again and open a
            // gap.
            Vec3 gap = b->transform().position() - b->position();
            ASSERT_LT(glm::length(gap), 1e-4f) << "frame " << f;
        }
    }
    EXPECT_LT(bones[2]->position().y, 0.5f);  // it fell to the ground
    EXPECT_GT(bones[2]->position().y, 0.f);
}

TEST(PhysicsLifetime, DestroyedObjectLeavesTheWorldAndIsNeverHeardAgain) {
    Log log;
    Engine e;
    PhysicsWorld& w = PhysicsWorld::Of(e);
    GameObject& ground = Box(e, "ground", {0, 0, 0}, {10, 1, 10});
    ground.AddComponent<Recorder>(&log, "ground");
    // Placed so that it just touches: the ground's top at 0.5 plus the radius of 0.5 gives a
    // centre at 1.
    GameObject& ball = Ball(e, "ball", {0, 1, 0});
    ball.AddComponent<Recorder>(&log, "ball");
    GameObject& anchor = Ball(e, "anchor", {0, 3, 0});
    anchor.GetComponent<Rigidbody>()->SetKinematic(true);
    auto& joint = anchor.AddComponent<Joint>(Joint::Type::Ball, ball.GetComponent<Rigidbody>());
    e.RunFrames(5);
    EXPECT_EQ(log, (Log{"ground collision-enter ball", "ball collision-enter ground"}));
    EXPECT_TRUE(joint.holding());
    // The bodies are the ball and the anchor; the ground has a collider alone, which makes three
    // colliders.
    EXPECT_EQ(w.bodyCount(), 2u);
    EXPECT_EQ(w.colliderCount(), 3u);

    log.clear();
    e.Destroy(ball);
    e.RunFrames(10);
    EXPECT_TRUE(log.empty());  // no exit, for either side
    EXPECT_EQ(w.bodyCount(), 1u);
    EXPECT_EQ(w.colliderCount(), 2u);
    EXPECT_FALSE(joint.holding());  // its other end is gone: broken, not tied to the world
    EXPECT_EQ(w.jointCount(), 0u);
    // Shot at x = 4, clear of the anchor at x = 0, to show that the world still answers rays after
    // the removal.
    auto hit = w.Raycast({4, 10, 0}, {0, -1, 0}, 20, layers::kAll);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->collider->gameObject().name, "ground");
}

TEST(PhysicsLifetime, ObjectDestroyedInAnEnterHandlerIsNotReportedToTheOtherSide) {
    Log log;
    Engine e;
    GameObject& item = Box(e, "item", {0, 1, 0}, {1, 1, 1}, true);
    auto& ear = item.AddComponent<Recorder>(&log, "item");
    // Destroys the runner while its contact is being reported: the item is told first, and the
    // runner's own notice must then be dropped.
    ear.onEnter = [&](Collider& other) { e.Destroy(other.gameObject()); };
    GameObject& runner = Runner(e, &log);
    runner.transform().localPosition = {0, 0, 0};
    e.RunFrames(3);
    EXPECT_EQ(log, (Log{"item trigger-enter runner"}));
    EXPECT_EQ(e.Find("runner"), nullptr);
}

}  // namespace
}  // namespace zv
