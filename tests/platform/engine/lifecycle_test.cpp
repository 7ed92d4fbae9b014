#include <gtest/gtest.h>

#include "platform/engine/engine.h"
#include "platform/engine/single_instance.h"

namespace zv {
namespace {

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
    EXPECT_EQ(log, (Log{"r.Awake", "r.OnEnable"}));
    log.clear();
    e.Step();
    e.Step();
    EXPECT_EQ(log, (Log{"r.Start", "r.Update", "r.LateUpdate", "r.Update", "r.LateUpdate"}));
    log.clear();

    o.SetActive(false);
    e.Step();
    o.SetActive(true);
    e.Step();
    // Re-showing calls OnEnable again but never Start.
    EXPECT_EQ(log, (Log{"r.OnDisable", "r.OnEnable", "r.Update", "r.LateUpdate"}));
    log.clear();

    e.Destroy(o);
    EXPECT_TRUE(o.destroyed());
    EXPECT_EQ(e.objectCount(), 1u);  // still there until the frame ends
    e.Step();
    EXPECT_EQ(log, (Log{"r.OnDisable", "r.OnDestroy"}));
    EXPECT_EQ(e.objectCount(), 0u);
}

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
    EXPECT_EQ(e.Find("c"), nullptr);
}

TEST(Lifecycle, DisabledComponentStartsWhenFirstEnabled) {
    Log log;  // outlives the engine, whose end destroys the recorders
    Engine e;
    GameObject& o = e.CreateObject("o");
    auto& r = o.AddComponent<Recorder>(&log, "r");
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
    Vec3 p = b.transform().position();
    EXPECT_NEAR(p.x, 12, 1e-4);
    EXPECT_NEAR(p.z, 0, 1e-4);
    b.transform().SetParent(nullptr, true);
    Vec3 q = b.transform().position();
    EXPECT_NEAR(q.x, 12, 1e-4);
    EXPECT_NEAR(b.transform().localScale.x, 2, 1e-4);
    EXPECT_EQ(a.transform().childCount(), 0u);
}

struct Navigator : SingleInstance<Navigator> {};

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
    EXPECT_EQ(Navigator::instance(), first);  // kept across the load
    EXPECT_NE(std::find(log.begin(), log.end(), "level.OnDestroy"), log.end());

    // Home again: its builder makes a second navigator, which removes itself.
    e.LoadScene("Home");
    e.Step();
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
