/*
 * Checks the engine's object model: the order of component callbacks, transforms in a hierarchy,
 * component lookup by type, and scene loading. A Recorder writes each callback it gets to a log
 * shared with the test, which compares the whole log, so an extra call fails just as a missing one
 * does. Some callbacks run at once, inside AddComponent, SetActive or SetEnabled, while Start, the
 * updates and the final removal wait for Step. The log must therefore be declared before the
 * engine that still calls into it when it ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/engine.h"
#include "platform/engine/single_instance.h"

namespace zv {
namespace {

// Does not own the log, which has to outlive the component. AddComponent passes its arguments on
// to this constructor, and the id keeps entries of several recorders apart.
struct Recorder : Component {
    std::vector<std::string>* log;
    std::string id;
    Recorder(std::vector<std::string>* l, std::string i) : log(l), id(std::move(i)) {}
    void Awake() override { log->push_back(id + ".Awake"); }
    void OnEnable() override { log->push_back(id + ".OnEnable"); }
    void Start() override { log->push_back(id + ".Start"); }
    void Update() override { log->push_back(id + ".Update"); }
    void LateUpdate() override { log->push_back(id + ".LateUpdate"); }
    void OnDisable() override { log->push_back(id + ".OnDisable"); }
    void OnDestroy() override { log->push_back(id + ".OnDestroy"); }
};

using Log = std::vector<std::string>;

TEST(Lifecycle, RunsInOrderStartsOnceAndDestroysAtEndOfFrame) {
    Log log;  // outlives the engine, whose end destroys the recorders
    Engine e;
    GameObject& o = e.CreateObject("o");
    o.AddComponent<Recorder>(&log, "r");
    // Awake and OnEnable have run by the time AddComponent returns; Start waits for the first
    // Step.
    EXPECT_EQ(log, (Log{"r.Awake", "r.OnEnable"}));
    log.clear();
    e.Step();
    e.Step();
    EXPECT_EQ(log, (Log{"r.Start", "r.Update", "r.LateUpdate", "r.Update", "r.LateUpdate"}));
    log.clear();

    o.SetActive(false);
    // An inactive object gets no updates, so this step adds nothing to the log.
    e.Step();
    o.SetActive(true);
    e.Step();
    // Re-showing calls OnEnable again but never Start.
    EXPECT_EQ(log, (Log{"r.OnDisable", "r.OnEnable", "r.Update", "r.LateUpdate"}));
    log.clear();

    e.Destroy(o);
    // The mark is set at once, but the object stays in memory until the step ends, so the
    // reference `o` may be used up to there and not after.
    EXPECT_TRUE(o.destroyed());
    EXPECT_EQ(e.objectCount(), 1u);  // still there until the frame ends
    e.Step();
    EXPECT_EQ(log, (Log{"r.OnDisable", "r.OnDestroy"}));
    EXPECT_EQ(e.objectCount(), 0u);
}

// Awake is tied to the first time the object is active in the hierarchy, not to its creation. The
// child's own flag stays on throughout; only the parent's state decides.
TEST(Lifecycle, InactiveParentDefersAwakeAndChildrenFollowTheParent) {
    Log log;  // outlives the engine, whose end destroys the recorders
    Engine e;
    GameObject& parent = e.CreateObject("p");
    parent.SetActive(false);
    GameObject& child = e.CreateObject("c", &parent.transform());
    child.AddComponent<Recorder>(&log, "c");
    EXPECT_TRUE(log.empty());
    parent.SetActive(true);
    EXPECT_EQ(log, (Log{"c.Awake", "c.OnEnable"}));
    log.clear();
    parent.SetActive(false);
    EXPECT_EQ(log, (Log{"c.OnDisable"}));
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    // Find passes over objects that are inactive in the hierarchy, even though the child still
    // exists.
    EXPECT_EQ(e.Find("c"), nullptr);
}

TEST(Lifecycle, DisabledComponentStartsWhenFirstEnabled) {
    Log log;  // outlives the engine, whose end destroys the recorders
    Engine e;
    GameObject& o = e.CreateObject("o");
    auto& r = o.AddComponent<Recorder>(&log, "r");
    // Switched off before any step, so Start has not run yet, and two frames without the component
    // neither start nor update it.
    r.SetEnabled(false);
    e.RunFrames(2);
    EXPECT_EQ(log, (Log{"r.Awake", "r.OnEnable", "r.OnDisable"}));
    log.clear();
    r.SetEnabled(true);
    e.Step();
    EXPECT_EQ(log, (Log{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST(Transforms, WorldPoseFollowsParentsAndSurvivesReparenting) {
    Engine e;
    GameObject& a = e.CreateObject("a");
    GameObject& b = e.CreateObject("b", &a.transform());
    a.transform().localPosition = {10, 0, 0};
    a.transform().localRotation = Euler(0, 90, 0);
    a.transform().localScale = Vec3(2);
    b.transform().localPosition = {0, 0, 1};
    // The child's (0, 0, 1) is scaled to (0, 0, 2), turned a quarter about y to (2, 0, 0) and
    // moved by 10, which gives x = 12.
    Vec3 p = b.transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    // With true the world pose is kept, so the parent's position and scale move into the local
    // values: the local scale goes from 1 to 2.
    b.transform().SetParent(nullptr, true);
    Vec3 q = b.transform().position();
    EXPECT_NEAR(q.x, 12, 1e-4);
    EXPECT_NEAR(b.transform().localScale.x, 2, 1e-4);
    EXPECT_EQ(a.transform().childCount(), 0u);
}

// The product of the local matrices from the transform up, made afresh.
Mat4 Reckoned(const Transform& t) {
    // Scale applies first, then rotation, then translation, as the matrices act from right to
    // left.
    Mat4 m = glm::scale(glm::translate(Mat4(1), t.localPosition) * glm::toMat4(t.localRotation),
                        t.localScale);
    // Multiplies each parent in from the left, nearest first. Float products depend on how they
    // are grouped, and the test below compares bits, so starting from the root could change the
    // last digit.
    for (const Transform* p = t.parent(); p; p = p->parent())
        m = glm::scale(glm::translate(Mat4(1), p->localPosition) * glm::toMat4(p->localRotation),
                       p->localScale) *
            m;
    return m;
}

// Kept matrices follow every change up the chain, whoever read last, and equal to the bit
// what a fresh reckoning gives.
TEST(Transforms, KeptWorldMatricesFollowEveryChangeUpTheChain) {
    Engine e;
    GameObject& root = e.CreateObject("root");
    GameObject& mid = e.CreateObject("mid", &root.transform());
    GameObject& leaf = e.CreateObject("leaf", &mid.transform());
    GameObject& sibling = e.CreateObject("sibling", &mid.transform());
    GameObject& elsewhere = e.CreateObject("elsewhere");
    elsewhere.transform().localPosition = {0, 5, 0};
    mid.transform().localPosition = {1, 2, 3};
    leaf.transform().localPosition = {0.1f, 0.2f, 0.3f};
    // The changes add up, each starting from the state the previous one left, and the argument is
    // the leaf. Poses are plain fields written without a setter, so kept matrices have to notice a
    // change when they are read. The step from -0 to 0 is a hard case: the two compare equal
    // although their bits differ.
    const std::function<void(Transform&)> changes[] = {
        [](Transform&) {},
        [&](Transform&) { root.transform().localPosition.x = 7; },
        [&](Transform&) { root.transform().localRotation = Euler(10, 20, 30); },
        [&](Transform&) { mid.transform().localScale = Vec3(0.5f, 2, 1); },
        [&](Transform&) { mid.transform().localPosition.y = -0.f; },
        [&](Transform&) { mid.transform().localPosition.y = 0.f; },
        [&](Transform& t) { t.localRotation = Euler(0, 45, 0); },
        [&](Transform& t) { t.SetParent(&elsewhere.transform(), false); },
        [&](Transform&) { elsewhere.transform().localPosition.z = 4; },
        [&](Transform& t) { t.SetParent(&mid.transform(), true); },
    };
    for (const auto& change : changes) {
        change(leaf.transform());
        // Reading the sibling first keeps its parents' matrices at their new poses.
        sibling.transform().position();
        // Worked out from the local fields alone, so it cannot pick up a stale kept matrix.
        const Mat4 fresh = Reckoned(leaf.transform());
        const Mat4 kept = leaf.transform().LocalToWorld();
        // Compares memory because == on floats would treat -0 and 0 as the same.
        EXPECT_EQ(std::memcmp(&fresh, &kept, sizeof(Mat4)), 0);
        using Bits = std::array<float, 3>;
        // The expected position uses the parent's matrix and the local position only; the leaf's
        // own rotation and scale do not move its origin.
        const Vec3 expected =
            Vec3(Reckoned(*leaf.transform().parent()) * Vec4(leaf.transform().localPosition, 1));
        EXPECT_EQ(std::bit_cast<Bits>(leaf.transform().position()), std::bit_cast<Bits>(expected));
        // An object's own position is the origin of its local space. The inverse rounds, hence a
        // tolerance here instead of equal bits.
        const Vec3 back = leaf.transform().InverseTransformPoint(leaf.transform().position());
        EXPECT_NEAR(glm::length(back), 0, 1e-4);
    }
}

// Not a component itself. In Derived it comes after Base, so a pointer to this part differs from
// the component's address and a lookup has to adjust it.
struct Listener {
    virtual ~Listener() = default;
    int heard = 0;
};
struct Base : Component {};
struct Derived : Base, Listener {};
struct Other : Component {};

// Found by the type they were added as, by a base, or by an interface whose part does not
// start where the component does; the second lookup of a pair answers from what the first
// learnt, for another object too.
TEST(Components, FoundByTheirTypeABaseOrAnInterface) {
    Engine e;
    // The second round uses a new object with the same types, so answers remembered from the first
    // are put to use. They must hold for the type, not for one object's address.
    for (int round = 0; round < 2; ++round) {
        GameObject& o = e.CreateObject("o");
        // Added first, so that a lookup for the other types has to pass over a component that does
        // not match.
        Other& other = o.AddComponent<Other>();
        Derived& d = o.AddComponent<Derived>();
        EXPECT_EQ(o.GetComponent<Derived>(), &d);
        EXPECT_EQ(o.GetComponent<Base>(), static_cast<Base*>(&d));
        EXPECT_EQ(o.GetComponent<Listener>(), static_cast<Listener*>(&d));
        EXPECT_EQ(o.GetComponent<Other>(), &other);
        EXPECT_EQ(ComponentCast<Listener>(&other), nullptr);
        EXPECT_EQ(ComponentCast<Base>(&other), nullptr);
        // The object's own components count too, and Derived is listed once although it has
        // several bases.
        EXPECT_EQ(o.GetComponentsInChildren<Component>().size(), 2u);
    }
}

struct Navigator : SingleInstance<Navigator> {};

// Scenes are builders that run again on each load. The level, an ordinary object, goes with its
// scene, while the navigator is a SingleInstance and stays.
TEST(Scenes, LoadingDestroysSceneObjectsAndKeepsPersistentOnes) {
    Log log;  // outlives the engine, whose end destroys the recorders
    Engine e;
    int builds = 0;
    e.RegisterScene("Home", [&](Engine& en) {
        ++builds;
        en.CreateObject("level").AddComponent<Recorder>(&log, "level");
        en.CreateObject("nav").AddComponent<Navigator>();
    });
    e.RegisterScene("Dashboard", [&](Engine& en) { en.CreateObject("list"); });
    // An unknown name throws at the call itself, before any scene has been built.
    EXPECT_THROW(e.LoadScene("Nowhere"), std::invalid_argument);

    e.LoadScene("Home");
    e.Step();
    EXPECT_EQ(e.activeScene(), "Home");
    Navigator* first = Navigator::instance();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(e.Find("level"), nullptr);

    e.LoadScene("Dashboard");
    e.Step();
    EXPECT_EQ(e.Find("level"), nullptr);
    EXPECT_NE(e.Find("list"), nullptr);
    // The Dashboard builder makes no navigator, so this can only be the one from Home.
    EXPECT_EQ(Navigator::instance(), first);  // kept across the load
    EXPECT_NE(std::find(log.begin(), log.end(), "level.OnDestroy"), log.end());

    // Home again: its builder makes a second navigator, which removes itself.
    e.LoadScene("Home");
    e.Step();
    // The extra step lets the second navigator's removal complete, as destroyed objects go at the
    // end of a frame.
    e.Step();
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(Navigator::instance(), first);
    int navs = 0;
    for (const char* n : {"nav"})
        navs += e.Find(n) ? 1 : 0;
    EXPECT_EQ(navs, 1);
}

TEST(Scenes, SingleInstanceIsClearedWhenTheEngineGoes) {
    {
        Engine e;
        e.CreateObject("nav").AddComponent<Navigator>();
        EXPECT_NE(Navigator::instance(), nullptr);
    }
    EXPECT_EQ(Navigator::instance(), nullptr);
}

}  // namespace
}  // namespace zv
