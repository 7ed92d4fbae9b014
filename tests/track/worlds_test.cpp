/*
 * Checks how a level picks its world, how notes are placed in it, and what building the world
 * leaves behind in a scene. The choice and position tests call plain functions or a small rule
 * object. The scene tests hand a `FakeHost` to `BuildWorld` and read back the tuning, camera,
 * colours and note getter it received. Some effects appear at build time and others once
 * components start, so many tests call `engine.Step()` between building and checking. The current
 * host and the render settings are global and have to be cleared between scenes.
 */
#include "track/worlds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "platform/camera/camera.h"
#include "platform/camera/virtual_camera.h"
#include "platform/engine/character.h"
#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/render_settings.h"
#include "platform/physics/physics.h"
#include "play/runner_animator.h"
#include "song_fixture.h"
#include "track/note_plane_kinds.h"
#include "track/plane_templates.h"
#include "track/scenery.h"
#include "track/track_layout.h"

namespace zv {
namespace {

// ---------------------------------------------------------------- choosing the world

WorldSet ThemeList(std::initializer_list<ThemeType> types) {
    WorldSet set;
    for (ThemeType t : types) {
        auto w = std::make_shared<WorldAttribute>();
        // The size is read before the entry is added, so the suffix is the entry's own index, and
        // two entries of the same theme still get different names.
        w->name = std::to_string(int(t)) + "#" + std::to_string(set.themes.size());
        set.themes.push_back({t, w->name, "", w});
    }
    return set;
}

TEST(WorldChoice, AutoRotatesOverEveryEntryButTheFirst) {
    // Three entries, the first being the automatic one, five levels per theme.
    WorldSet three = ThemeList({ThemeType::Auto, ThemeType::Winter, ThemeType::City});
    for (int completes = 0; completes < 20; ++completes) {
        WorldChoiceInput in{LevelMode::Default, ThemeType::Auto, completes, 5};
        // Two entries are left to rotate over, so 0 to 4 completions give entry 1, 5 to 9 give
        // entry 2, and 10 brings entry 1 back.
        const int expected = (completes / 5) % 2 == 0 ? 1 : 2;
        EXPECT_EQ(ChooseThemeIndex(three, in), expected) << completes;
    }
    // The theme list's own rule: five entries, four levels per theme.
    WorldSet five = ThemeList({ThemeType::Auto, ThemeType::Default, ThemeType::Winter,
                               ThemeType::City, ThemeType::Summer});
    // Four rotating entries at four levels each make a cycle of 16. 12 wins give 12 / 4 = 3, the
    // fourth rotating entry, which is index 4; 16 wins wrap round to index 1.
    struct Case {
        int wins, entry;
    } cases[] = {{0, 1}, {3, 1}, {4, 2}, {7, 2}, {12, 4}, {15, 4}, {16, 1}, {19, 1}};
    // The fourth input field is left out on purpose, so these cases also pin the default number of
    // levels per theme.
    for (const Case& c : cases)
        EXPECT_EQ(ChooseThemeIndex(five, {LevelMode::Default, ThemeType::Auto, c.wins}), c.entry)
            << c.wins;
    // No switching count: the rotation never moves.
    EXPECT_EQ(ChooseThemeIndex(five, {LevelMode::ZigZag, ThemeType::Auto, 40, 0}), 1);
}

TEST(WorldChoice, FailedChoicesAndOtherModesFallBackToEntryOne) {
    WorldSet set = ThemeList({ThemeType::Auto, ThemeType::Winter, ThemeType::City});
    // Just one of the mode worlds is filled in. The others stay null, which the StarTrail case
    // below needs to reach the fallback.
    set.blocksWorld = std::make_shared<WorldAttribute>();
    // A theme the list does not hold.
    EXPECT_EQ(ChooseThemeIndex(set, {LevelMode::Default, ThemeType::Neon, 3}), 1);
    // These modes honour the player's theme: City sits at index 2, and the completion count of 3
    // plays no part because the theme is not Auto.
    EXPECT_EQ(ChooseThemeIndex(set, {LevelMode::PianoTiles, ThemeType::City, 3}), 2);
    EXPECT_EQ(ChooseThemeIndex(set, {LevelMode::VrMode, ThemeType::City, 3}), 2);
    // Recorded music always plays in entry 1's world, whatever the player chose.
    for (ThemeType t : {ThemeType::City, ThemeType::Auto, ThemeType::Neon})
        EXPECT_EQ(ChooseWorld(set, {LevelMode::RealMusic, t, 9}), set.themes[1].attribute);
    // A themed mode uses its fixed world; one the set lacks falls back too.
    EXPECT_EQ(ChooseWorld(set, {LevelMode::Blocks, ThemeType::City, 0}), set.blocksWorld);
    // -1 says that the world does not come from the theme list, so this index must not be used to
    // subscript `themes`. `ChooseWorld` is the call that resolves such modes.
    EXPECT_EQ(ChooseThemeIndex(set, {LevelMode::Blocks, ThemeType::City, 0}), -1);
    // `starTrailWorld` is null in this set, so the mode gets entry 1 even though the player's own
    // choice, City, is in the list.
    EXPECT_EQ(ChooseWorld(set, {LevelMode::StarTrail, ThemeType::City, 0}),
              set.themes[1].attribute);
    // A list with only the automatic entry still gives the level a world.
    WorldSet lone = ThemeList({ThemeType::Auto});
    // There is no entry 1 to rotate to or fall back on here, so the result has to drop to entry 0
    // instead of reading past the end.
    EXPECT_EQ(ChooseWorld(lone, {LevelMode::Default, ThemeType::Auto, 8}),
              lone.themes[0].attribute);
    // An empty set is the case with no world at all. The answer is null, which a caller has to be
    // ready for.
    EXPECT_EQ(ChooseWorld(WorldSet{}, {}), nullptr);
}

TEST(WorldChoice, AuthoredWorldsCoverEveryThemeAndMode) {
    const WorldSet& set = AuthoredWorlds();
    // Fatal on failure, because the lines below index the list and the fallback rule relies on an
    // entry 1.
    ASSERT_GE(set.themes.size(), 2u);
    EXPECT_EQ(set.themes[0].type, ThemeType::Auto);
    std::set<int> types;
    for (const ThemeWorld& t : set.themes)
        types.insert(int(t.type));
    // Goes by the numeric values of the enum, so a theme numbered above 12 is not covered until
    // this bound is raised.
    for (int t = 0; t <= 12; ++t)
        EXPECT_TRUE(types.count(t)) << "no world for theme " << t;
    // The mode worlds live outside the theme list, so they are gathered by hand to be held to the
    // same minimum as the themes.
    std::vector<WorldPtr> all{set.blocksWorld, set.platformerWorld, set.railsWorld,
                              set.starTrailWorld};
    for (const ThemeWorld& t : set.themes)
        all.push_back(t.attribute);
    for (const WorldPtr& w : all) {
        // A null world has to stop the test here, since the checks below dereference it.
        ASSERT_TRUE(w);
        EXPECT_FALSE(w->backgroundColors.empty()) << w->name;
        EXPECT_TRUE(w->notePlane && w->startPlane && w->finishPlane) << w->name;
        EXPECT_FALSE(w->poolableObjects.empty()) << w->name;
        for (const PoolableObject& p : w->poolableObjects)
            EXPECT_FALSE(p.templates.empty()) << w->name << " " << p.name;
    }
    // The worlds are told apart by their looks.
    std::set<std::string> skies;
    for (const ThemeWorld& t : set.themes)
        if (t.type != ThemeType::Auto)
            skies.insert(t.attribute->backgroundColors[0].ToHex());
    // Compares the first background colour as hex text. Two themes with the same first colour
    // would collapse into one set element and make the count fall short.
    EXPECT_EQ(skies.size(), set.themes.size() - 1);  // the automatic entry shares entry 1's
}

// ---------------------------------------------------------------- position rules

TEST(LaneRule, HoldsALaneForASecondAndLeavesItAfterThree) {
    // With a width of 5 the lanes stand at x = -2.5, 0 and 2.5 and are numbered 0, 1 and 2. The
    // arguments of `X` are the note's time in ms, the previous x, the wanted x, the width and
    // auto-play.
    constexpr float W = 5;
    // One rule object serves the whole sequence. It remembers its lane and when it entered it, so
    // the calls depend on each other and their times have to rise.
    LaneRule lanes;
    // The first three seconds stay in the middle and remember nothing.
    EXPECT_EQ(lanes.X(2999, 0, 2.5f, W, false), 0);
    // -1 means that no lane has been entered yet, which differs from lane 1, the middle, although
    // x is 0 in both cases.
    EXPECT_EQ(lanes.currentLane(), -1);
    // The first note after them enters its lane (right).
    EXPECT_FLOAT_EQ(lanes.X(4000, 0, 2.5f, W, false), 2.5f);
    EXPECT_EQ(lanes.currentLane(), 2);
    // 0.5 s later a note that wants the middle keeps the right lane.
    EXPECT_FLOAT_EQ(lanes.X(4500, 2.5f, 0, W, false), 2.5f);
    // 2 s after the change it may move.
    EXPECT_FLOAT_EQ(lanes.X(6000, 2.5f, 0, W, false), 0);
    // The hold and the limit are counted from this time. The note at 9100 comes 3100 ms later,
    // over the three second limit, and the one at 10500 comes 1400 ms after that move, so it is
    // free to leave again.
    EXPECT_FLOAT_EQ(lanes.laneTime(), 6000);
    // More than 3 s in the middle: a note that would stay moves to the next lane.
    EXPECT_FLOAT_EQ(lanes.X(9100, 0, 0, W, false), 2.5f);
    // A jump of two lanes is cut to one.
    EXPECT_FLOAT_EQ(lanes.X(10500, 2.5f, -2.5f, W, false), 0);
    // With auto-play only the first second is eased.
    LaneRule early;
    // At 1200 ms the note is past the shorter easing of auto-play, though still inside the three
    // seconds that apply without it, so it gets the left lane at once.
    EXPECT_FLOAT_EQ(early.X(1200, 0, -2.5f, W, true), -2.5f);
}

TEST(LaneRule, HalvesGoToTheEvenLane) {
    // Two rules, so that the lane taken by the first call cannot hold back the second. The 0.5
    // case is the telling one: rounding halves away from zero would give lane 1 and x = 0.
    LaneRule a, b;
    // (W/2 + x) / (W/2) = 0.5 rounds to lane 0; 1.5 to lane 2.
    EXPECT_FLOAT_EQ(a.X(5000, -1.25f, -1.25f, 5, false), -2.5f);
    EXPECT_FLOAT_EQ(b.X(5000, 1.25f, 1.25f, 5, false), 2.5f);
}

TEST(VerticalNoteY, FollowsAtFiveUnitsASecondAndEasesAtTheEnds) {
    // The song length places the closing ease: the last three seconds begin at 57000. The notes at
    // 1500 and 58500 both lie 1500 ms from an end, halfway through the ease, where a quarter of
    // the wanted height is left: 4 becomes 1 and 2 becomes 0.5. The simultaneous pair moves by
    // 0.005, what five units a second allow in one millisecond.
    constexpr double kSong = 60000;
    // 0.2 s to climb 4: 20 units/s needed, a quarter of the way allowed.
    EXPECT_FLOAT_EQ(VerticalNoteY(10200, 10000, 0, 4, false, kSong), 1);
    EXPECT_FLOAT_EQ(VerticalNoteY(12000, 10000, 0, 4, false, kSong), 4);
    // Inside the first three seconds the previous height counts as 0 and the share fades.
    EXPECT_FLOAT_EQ(VerticalNoteY(1500, 0, 3, 4, false, kSong), 4 * 0.25f * 1);
    // Same near the end.
    EXPECT_FLOAT_EQ(VerticalNoteY(58500, 55000, 3, 2, false, kSong), 2 * 0.25f);
    // Simultaneous notes: no time to move.
    EXPECT_NEAR(VerticalNoteY(10000, 10000, 1, 3, false, kSong), 1.005f, 1e-5);
}

// ---------------------------------------------------------------- building into a scene

class FakeHost : public WorldHost {
  public:
    // The getters hand out references to the public fields below, so whatever a world writes
    // through the interface can be read straight from the host afterwards.
    LevelTuning& Tuning() override { return tuning; }
    NotePositionGetter& PositionGetter() override { return getter; }
    // Without a layout the previous note, its position and the last argument are ignored, so the
    // position depends on the expected x and the tick alone.
    Vec3 DefaultNotePosition(const midi::NoteEvent& n, const midi::NoteEvent& p, const Vec3& pp,
                             float x, int k) override {
        return layout ? layout->GetNotePositionFromPrevious(n, p, pp, x, k)
                      : Vec3(x, 0, float(n.Tick));
    }
    bool AutoPlay() const override { return autoPlay; }
    double SongDurationMs() const override { return duration; }
    Transform* Projection() override { return projection; }
    Transform* Character() override { return character; }
    void UseVerticalCamera() override { verticalCamera = true; }
    VirtualCamera* GameCamera() override { return gameCamera; }
    int SwipePos() const override { return swipe; }
    // Shares one field with `SwipePos`, so a swipe handler that reads the lane and writes a new
    // one sees its own earlier moves.
    void SetSwipePos(int lane) override { swipe = lane; }
    Material* DefaultGlassMaterial() override { return &glass; }
    void SetBackgroundColor(Color c) override { background = c; }
    Camera* MainCamera() override { return camera; }

    LevelTuning tuning;
    NotePositionGetter getter;
    bool autoPlay = false;
    double duration = 60000;
    Transform* projection = nullptr;
    Transform* character = nullptr;
    bool verticalCamera = false;
    VirtualCamera* gameCamera = nullptr;
    int swipe = 0;
    Material glass;
    Color background;
    Camera* camera = nullptr;
    TrackLayout* layout = nullptr;  // the level's own rule; none: x as expected, z the tick
};

// An engine with just enough around it for a world to be built: a main camera, a virtual camera
// and a projection carrying two lines. The host's character stays null; tests that need a runner
// set it themselves.
class WorldScene : public ::testing::Test {
  protected:
    void SetUp() override {
        // Render settings outlive a scene, so fog or sky from an earlier test would otherwise
        // still be in place.
        RenderSettings::Reset();
        GameObject& cam = engine.CreateObject("Main Camera");
        cam.tag = "MainCamera";
        host.camera = &cam.AddComponent<Camera>();
        GameObject& projection = engine.CreateObject("Projection");
        // The lines are looked up by these names under the projection, so `LineShown` and the
        // worlds that hide them depend on the spelling.
        engine.CreateObject("RightLine", &projection.transform());
        engine.CreateObject("LeftLine", &projection.transform());
        host.projection = &projection.transform();
        GameObject& vcam = engine.CreateObject("Game Camera");
        host.gameCamera = &vcam.AddComponent<VirtualCamera>();
    }
    // Runs while `host` and `engine` still exist, since members are destroyed after it. The global
    // pointer is therefore cleared before the host it may refer to is gone.
    void TearDown() override {
        WorldHost::SetCurrent(nullptr);
        RenderSettings::Reset();
    }
    // Reads the line's own flag, so a hidden parent would not count as hiding the line. The name
    // must exist under the projection, because the result of `Find` is used directly.
    bool LineShown(const char* name) const {
        return host.projection->Find(name)->gameObject().activeSelf();
    }

    Engine engine;
    FakeHost host;
};

TEST_F(WorldScene, BuildingSetsTheLookAndStreamsTheScenery) {
    auto world = std::make_shared<WorldAttribute>();
    world->backgroundColors = {Color(0.1f, 0.2f, 0.3f), Color(0.4f, 0.5f, 0.6f)};
    world->passiveNoteColor = Color(0.2f, 0, 0.2f);
    world->skyboxMaterial = SkyLook{Color(0, 0, 1), Color(1, 1, 0)};
    PoolableObject hills;
    hills.name = "Hills";
    // The number given with the template becomes the height of the placed pieces, which the
    // position check below expects as y = 2.5.
    hills.Add([](Engine& e, Transform* p) -> GameObject& { return e.CreateObject("Hill", p); },
              2.5f);
    world->poolableObjects.push_back(hills);
    int made = 0;
    // Counts the calls, to show that the template runs exactly once and already during
    // `BuildWorld`, before any frame has passed.
    world->objects.push_back([&made](Engine& e, Transform* p) -> GameObject& {
        ++made;
        return e.CreateObject("World Object", p);
    });
    world->projectedObjects.push_back(
        [](Engine& e, Transform* p) -> GameObject& { return e.CreateObject("Ground", p); });

    BuiltWorld built = BuildWorld(engine, host, world);
    EXPECT_EQ(built.attribute, world);
    // Which of the listed colours is taken is not fixed, so either is accepted here. The lines
    // below then require host, camera and fog to agree on the one that was taken.
    EXPECT_TRUE(built.backgroundColor == world->backgroundColors[0] ||
                built.backgroundColor == world->backgroundColors[1]);
    EXPECT_EQ(host.background, built.backgroundColor);
    EXPECT_EQ(host.camera->backgroundColor, built.backgroundColor);
    EXPECT_EQ(RenderSettings::Current().fogColor, built.backgroundColor);
    EXPECT_TRUE(RenderSettings::Current().sky);
    EXPECT_EQ(RenderSettings::Current().skyTop, Color(0, 0, 1));
    EXPECT_EQ(host.glass.color, world->passiveNoteColor);
    EXPECT_EQ(made, 1);
    ASSERT_EQ(built.projected.size(), 1u);
    // Projected objects hang under the projection, so they travel with it.
    EXPECT_EQ(built.projected[0]->transform().parent(), host.projection);
    ASSERT_EQ(built.poolers.size(), 1u);
    EXPECT_EQ(built.poolers[0]->gameObject().name, "Hills");

    // The scenery follows the character: slots 8 to 14 around z = 100.
    GameObject& runner = engine.CreateObject("Runner");
    runner.transform().localPosition = Vec3(0, 0, 100);
    host.character = &runner.transform();
    engine.Step();
    EnvironmentPooler& pooler = *built.poolers[0];
    ASSERT_TRUE(pooler.parent());
    EXPECT_EQ(pooler.parent()->name, "Hills + Pool");
    std::vector<long> slots;
    for (const auto& [slot, piece] : pooler.visible()) {
        slots.push_back(slot);
        // A slot number times 10 is the piece's z, so slot 8 stands at 80, 20 behind the runner,
        // and slot 14 at 140, 40 ahead.
        EXPECT_EQ(piece->transform().position(), Vec3(0, 2.5f, 10.f * float(slot)));
        EXPECT_EQ(piece->transform().parent(), &pooler.parent()->transform());
    }
    EXPECT_EQ(slots, (std::vector<long>{8, 9, 10, 11, 12, 13, 14}));

    // Moving on 30 units hands the three pieces behind to the three new slots ahead.
    runner.transform().localPosition.z = 130;
    engine.Step();
    // With the runner at 130 the range is 110 to 170, which gives slots 11 to 17. The container is
    // ordered by slot, so its two ends are the lowest and highest slot.
    EXPECT_EQ(pooler.visible().begin()->first, 11);
    EXPECT_EQ(pooler.visible().rbegin()->first, 17);
    // Pieces out of use may stay under the pool's parent as long as they are inactive. Seven
    // active children mean that slots 8 to 10 left nothing showing behind.
    size_t shown = 0;
    for (Transform* c : pooler.parent()->transform().children())
        shown += c->gameObject().activeSelf();
    EXPECT_EQ(shown, 7u);
}

TEST(VisibleSlots, CoverFortyAheadAndTwentyBehind) {
    // The arguments are the position, the piece size, the reach ahead and the reach behind. Exact
    // multiples add nothing extra: 80 / 10 and 140 / 10 give 8 and 14.
    EXPECT_EQ(VisibleSlots(100, 10, 40, 20), (SlotRange{8, 14}));
    // A partly covered slot counts at both ends: 8.5 goes down to 8 and 14.5 goes up to 15, so no
    // gap shows at the edges.
    EXPECT_EQ(VisibleSlots(105, 10, 40, 20), (SlotRange{8, 15}));
    // Below zero the start must round down and not toward zero: -25 / 10 = -2.5 gives slot -3.
    EXPECT_EQ(VisibleSlots(-5, 10, 40, 20), (SlotRange{-3, 4}));
    EXPECT_EQ(VisibleSlots(0, 0, 40, 20).last, -1);  // no piece size, no slots
}

TEST_F(WorldScene, LaneWorldRetunesTheLevelAndSwipesBetweenLanes) {
    BuildWorld(engine, host, AuthoredWorlds().railsWorld);
    const LevelTuning& t = host.tuning;
    EXPECT_EQ(t.controlType, ControlType::Swipe);
    EXPECT_EQ(t.playableWidth, 5);
    EXPECT_EQ(t.maxNodeLength, 200);
    EXPECT_EQ(t.initialSpace, 6);
    // 0.03 units a millisecond is 30 units a second.
    EXPECT_FLOAT_EQ(t.unitsPerMillisecond, 0.03f);
    // A third of the playable width of 5, one share for each of the three lanes.
    EXPECT_FLOAT_EQ(t.width, 1.6666666f);
    EXPECT_EQ(t.gutterY, 0);
    EXPECT_FALSE(LineShown("RightLine"));
    EXPECT_FALSE(LineShown("LeftLine"));
    EXPECT_EQ(host.gameCamera->damping.x, 0.5f);
    EXPECT_EQ(host.gameCamera->damping.y, 0);
    ASSERT_TRUE(host.getter);

    auto* lanes = engine.FindComponent<RailsWorldGenerator>();
    ASSERT_TRUE(lanes);
    // The delta is mostly sideways, so it counts as a swipe to the right and moves from 0 to 1.
    // Swipe lanes run from -1 to 1, unlike the 0 to 2 of `LaneRule`.
    lanes->HandleDelta({40, 3});
    EXPECT_EQ(host.swipe, 1);
    lanes->HandleDelta({25, 0});
    EXPECT_EQ(host.swipe, 1);  // already in the right lane
    // Two swipes to the left are needed to cross from 1 over the middle to -1, since a swipe moves
    // by one lane whatever its length.
    lanes->HandleDelta({-30, 2});
    lanes->HandleDelta({-30, 2});
    EXPECT_EQ(host.swipe, -1);
    // A sideways movement this small is treated as none. Without that threshold, tiny jitter would
    // change lanes.
    lanes->HandleDelta({1e-7f, 0});
    lanes->HandleDelta({2, 50});  // a swipe upward is not a lane change
    EXPECT_EQ(host.swipe, -1);
}

TEST_F(WorldScene, LaneWorldLaysTheTrackOnThreeLanes) {
    LevelSong song;
    // A host of its own, because the layout is tied to this host's tuning and the host in turn has
    // to point at the layout.
    FakeHost laneHost;
    TrackLayout layout(song, laneHost.tuning);
    // Gives the host the level's real placement, so that the lane getter can start from true note
    // positions instead of the plain tick fallback.
    laneHost.layout = &layout;
    laneHost.projection = host.projection;
    BuildWorld(engine, laneHost, AuthoredWorlds().railsWorld);
    // Notes a second apart climbing and falling over two octaves, for 30 seconds.
    std::vector<int> keys;
    // Nine keys up and seven down. The top and bottom keys are not listed twice, so the pattern
    // can repeat without the same key sounding twice in a row at a turn.
    for (int k = 48; k <= 72; k += 3)
        keys.push_back(k);
    for (int k = 69; k > 48; k -= 3)
        keys.push_back(k);
    ::zv::testing::LoadInto(song,
                            ::zv::testing::SongBytes({::zv::testing::NoteRun(30, 0, 960, keys)}));
    // Scaling reads the tuning, so it has to come after `BuildWorld` has changed it.
    song.SetScale(&laneHost.tuning, 1);
    // `BuildWorld` writes to the host alone. The control type and the getter must be carried over
    // to the layout before the tiles are generated, or the notes would not follow the lanes.
    layout.modes.controlType = laneHost.tuning.controlType;
    layout.notePositionGetter = laneHost.getter;
    laneHost.duration = song.durationMs();
    ASSERT_TRUE(layout.GenerateTilesNew());
    ASSERT_GT(layout.planes.size(), 20u);
    float previous = 0;
    std::set<float> used;
    for (const MidiEventData& p : layout.planes) {
        const float x = p.position.x;
        // Exact comparison works because 2.5 and 0 have exact float values and the rule returns
        // lane centres.
        EXPECT_TRUE(x == -2.5f || x == 0 || x == 2.5f) << x;
        EXPECT_LE(std::fabs(x - previous), 2.5f) << "a jump over a lane";
        EXPECT_EQ(p.position.y, 0);
        used.insert(x);
        previous = x;
    }
    // Without this check a track that stayed in the middle lane would pass everything above.
    EXPECT_EQ(used.size(), 3u);
}

TEST_F(WorldScene, VerticalWorldFliesItsOwnCharacter) {
    GameObject& runner = engine.CreateObject("Runner");
    GameObject& body = engine.CreateObject("Body", &runner.transform());
    auto& bodyMesh =
        body.AddComponent<MeshRenderer>(Mesh::SharedBox(), MakeMaterial("body", Color::White()));
    host.character = &runner.transform();
    // The projection travels under the character; what it carries stays shown.
    host.projection->SetParent(&runner.transform());
    // Placed under the projection and so, indirectly, under the runner. It would disappear too if
    // hiding the runner meant hiding everything below it.
    GameObject& wake = engine.CreateObject("Wake", host.projection);
    auto& wakeMesh =
        wake.AddComponent<MeshRenderer>(Mesh::SharedBox(), MakeMaterial("wake", Color::White()));
    BuildWorld(engine, host, AuthoredWorlds().starTrailWorld);
    EXPECT_EQ(host.tuning.controlType, ControlType::Vertical);
    EXPECT_EQ(host.tuning.playableWidth, 8);
    EXPECT_TRUE(host.verticalCamera);
    ASSERT_TRUE(host.getter);
    midi::NoteEvent a, b;
    a.RealTime = 10000;
    b.RealTime = 10200;
    // The value 4, a sideways position in other worlds, is taken here as the wanted height. The
    // notes are 0.2 s apart, so at five units a second y gets from 0 to 1, while x keeps the
    // previous note's -1.
    Vec3 p = host.getter(b, a, Vec3(-1, 0, 0), 4, 3);
    EXPECT_EQ(p.x, -1);
    EXPECT_FLOAT_EQ(p.y, 1);
    // The lines stay until the world starts; then the runner is hidden and the cat flies.
    EXPECT_TRUE(LineShown("RightLine"));
    engine.Step();
    EXPECT_FALSE(LineShown("RightLine"));
    EXPECT_FALSE(LineShown("LeftLine"));
    // The renderer is switched off rather than the runner's object. The flying character hangs
    // under that same runner, so deactivating it would take the new character away as well.
    EXPECT_FALSE(bodyMesh.visible);
    EXPECT_TRUE(wakeMesh.visible);
    auto* creator = engine.FindComponent<StarTrailWorldCreator>();
    ASSERT_TRUE(creator && creator->character());
    EXPECT_EQ(creator->character()->transform().parent(), &runner.transform());
    EXPECT_EQ(creator->character()->transform().localPosition, Vec3(0, -0.6f, 0));
    bool catShown = false;
    for (MeshRenderer* r : creator->character()->GetComponentsInChildren<MeshRenderer>())
        catShown |= r->visible;
    EXPECT_TRUE(catShown);
}

TEST_F(WorldScene, ThemedWorldsRetuneTheLayout) {
    // One host per world, since each build writes over the tuning and values left by one world
    // could hide what the next one fails to set. The projection is shared, because its lines are
    // looked up there.
    FakeHost platformer, blocks, rainbow;
    for (FakeHost* h : {&platformer, &blocks, &rainbow})
        h->projection = host.projection;
    BuildWorld(engine, platformer, AuthoredWorlds().platformerWorld);
    EXPECT_EQ(platformer.tuning.maxNodeLength, 80);
    EXPECT_EQ(platformer.tuning.initialSpace, 6);
    EXPECT_FLOAT_EQ(platformer.tuning.unitsPerMillisecond, 0.022f);
    EXPECT_TRUE(platformer.tuning.shouldDisableFinal);
    EXPECT_FALSE(LineShown("RightLine"));

    BuildWorld(engine, blocks, AuthoredWorlds().blocksWorld);
    EXPECT_FLOAT_EQ(blocks.tuning.unitsPerMillisecond, 0.03f);
    EXPECT_EQ(blocks.tuning.maxNodeLength, 20);
    EXPECT_EQ(blocks.tuning.initialSpace, 30);
    EXPECT_EQ(blocks.tuning.controlType, ControlType::Default);

    WorldPtr rainbowWorld;
    for (const ThemeWorld& t : AuthoredWorlds().themes)
        if (t.type == ThemeType::Rainbow)
            rainbowWorld = t.attribute;
    BuildWorld(engine, rainbow, rainbowWorld);
    EXPECT_EQ(rainbow.tuning.flyHeight, 30);

    // The theme looks of the themed modes bring no retuning with them.
    FakeHost plain;
    // These are the list entries with the same theme names as the mode worlds, not the mode worlds
    // themselves. All three go into one host, so retuning by any of them would show in the checks
    // afterwards.
    for (const ThemeWorld& t : AuthoredWorlds().themes)
        if (t.type == ThemeType::Blocks || t.type == ThemeType::Platformer ||
            t.type == ThemeType::Rails)
            BuildWorld(engine, plain, t.attribute);
    EXPECT_EQ(plain.tuning.maxNodeLength, LevelTuning{}.maxNodeLength);
    EXPECT_EQ(plain.tuning.controlType, ControlType::Default);
    EXPECT_FALSE(plain.getter);
}

TEST_F(WorldScene, SummerMarksTheMainCameraForToonOutlines) {
    WorldPtr summer;
    for (const ThemeWorld& t : AuthoredWorlds().themes)
        if (t.type == ThemeType::Summer)
            summer = t.attribute;
    BuildWorld(engine, host, summer);
    // The pass is missing right after building and appears with the first frame, so code that
    // needs it has to wait for that step.
    EXPECT_FALSE(host.camera->gameObject().GetComponent<ToonDepthPass>());
    engine.Step();
    EXPECT_TRUE(host.camera->gameObject().GetComponent<ToonDepthPass>());
}

// Every world's templates make planes the streamers can size: a plane component with its
// tile, standing in the level they were given.
TEST_F(WorldScene, EveryWorldsTemplatesMakePlanesAndScenery) {
    LevelTuning tuning;
    PlaneContext context(tuning);
    const WorldSet& set = AuthoredWorlds();
    std::vector<WorldPtr> all{set.blocksWorld, set.platformerWorld, set.railsWorld,
                              set.starTrailWorld};
    for (const ThemeWorld& t : set.themes)
        all.push_back(t.attribute);
    for (const WorldPtr& w : all) {
        for (const Prefab& p : {w->notePlane, w->startPlane, w->finishPlane}) {
            // The wrapper gives the plane its context while it is being made. A null parent puts
            // the plane at the top of the scene.
            GameObject& o = WithPlaneContext(p, &context)(engine, nullptr);
            NotePlane* plane = o.GetComponent<NotePlane>();
            ASSERT_TRUE(plane) << w->name << " " << o.name;
            EXPECT_EQ(plane->context, &context);
            // These kinds need not have their tile straight after creation. The pool test further
            // down checks the note planes again after a frame, when the tile has to be there.
            if (!dynamic_cast<BlockNotePlane*>(plane) && !dynamic_cast<MultiNotePlane*>(plane) &&
                !dynamic_cast<PlatformerStartPlane*>(plane)) {
                EXPECT_TRUE(plane->mr) << w->name << " " << o.name;
            }
            o.SetActive(false);  // sized by a streamer, not here
        }
        for (const PoolableObject& p : w->poolableObjects)
            for (const Prefab& piece : p.templates)
                EXPECT_FALSE(piece(engine, nullptr).name.empty());
    }
    engine.Step();  // the pieces' movers start
}

TEST(SceneryMovers, BlocksFallAndComeBackSpacecraftFlyAndComeBack) {
    Engine engine;
    GameObject& b = engine.CreateObject("Block");
    auto& block = b.AddComponent<FallingBlock>();
    GameObject& s = engine.CreateObject("Ship");
    auto& ship = s.AddComponent<SpacecraftMover>();
    // Equal bounds take the chance out of the speed, so the distances below can be computed
    // exactly.
    ship.speedMin = ship.speedMax = 20;
    engine.Step();
    // It started and fell one frame.
    const float start = b.transform().localPosition.y + block.speed / 60.f;
    EXPECT_GE(start, 20);
    EXPECT_LE(start, 49);
    EXPECT_NEAR(start, std::round(start), 1e-4);
    // The ship flies toward positive z, so here the frame's movement is subtracted where the
    // block's was added.
    const float z0 = s.transform().localPosition.z - 20.f / 60.f;
    EXPECT_GE(z0, -50);
    EXPECT_LE(z0, -40);
    EXPECT_EQ(ship.speed(), 20);
    EXPECT_NEAR(std::round(z0), z0, 1e-4);
    engine.Step();
    EXPECT_NEAR(b.transform().localPosition.y, start - 2 * block.speed / 60.f, 1e-4);
    EXPECT_NEAR(s.transform().localPosition.z, z0 + 2 * 20.f / 60.f, 1e-4);
    // Run long enough for both to pass their ends and come back.
    float lowest = 100, farthest = -100;
    bool blockBack = false, shipBack = false;
    // Eight seconds are enough for the ship: from -50 to 50 at 20 units a second takes five.
    for (int i = 0; i < 60 * 8; ++i) {
        const float y = b.transform().localPosition.y, z = s.transform().localPosition.z;
        engine.Step();
        // Falling can only lower y, so a rise of more than one unit in a frame must be the jump
        // back to the top. The ship's test mirrors this along z.
        blockBack |= b.transform().localPosition.y > y + 1;
        shipBack |= s.transform().localPosition.z < z - 1;
        lowest = std::min(lowest, b.transform().localPosition.y);
        farthest = std::max(farthest, s.transform().localPosition.z);
    }
    EXPECT_TRUE(blockBack);
    EXPECT_TRUE(shipBack);
    // The half unit leaves room for overshoot, since the end is noticed after a move. The ship,
    // for one, covers 20 / 60 = 0.33 in a frame.
    EXPECT_GE(lowest, -10.5f);
    EXPECT_LE(farthest, 50.5f);
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// A world's note template goes through the level's plane templates like the standard one:
// its planes come from the note kind's pool, stand in the level and take the world's colours.
class GradientContext : public PlaneContext {
  public:
    using PlaneContext::PlaneContext;
    // Spreads the octave from key 60 to 72 over the gradient. The test's key 66 gives 6 / 12 =
    // 0.5, the point at which the expected colour is evaluated.
    Color GetNoteColor(const midi::NoteEvent& n) const override {
        return assets.noteGradient.Evaluate(float(n.Value - 60) / 12.f);
    }
};

TEST(WorldPlanes, EveryWorldsNotesInitialiseThroughThePlanePools) {
    const WorldSet& set = AuthoredWorlds();
    std::vector<WorldPtr> all{set.blocksWorld, set.platformerWorld, set.railsWorld,
                              set.starTrailWorld};
    for (const ThemeWorld& t : set.themes)
        all.push_back(t.attribute);
    for (const WorldPtr& w : all) {
        Engine engine;
        LevelTuning tuning;
        GradientContext context(tuning);
        PlaneTemplates templates(engine, context);
        const Prefab note = WithPlaneContext(w->notePlane, &context);
        templates.Install(&note, nullptr);
        // Puts the world's gradient and colours into the assets that `GetNoteColor` reads, so it
        // has to happen before the frame in which a plane colours itself.
        ApplyWorldToPlaneAssets(*w, context.assets);
        EXPECT_EQ(context.assets.passiveNoteColor, w->passiveNoteColor);

        GameObject& o =
            context.assets.planePools[size_t(MidiEventPlaneType::Note)]->Spawn(Vec3(0, 0, 5));
        NotePlane* plane = o.GetComponent<NotePlane>();
        ASSERT_TRUE(plane) << w->name;
        // Filled in between spawning and the first frame, because the plane reads these values
        // when it initialises during the step. Set later, they would miss its colour and length.
        plane->noteEvent.Value = 66;
        plane->noteEvent.Index = 7;
        plane->length = 1.5f;
        plane->zOffset = 0.75f;
        engine.Step();
        ASSERT_TRUE(plane->mr) << w->name;
        EXPECT_TRUE(plane->mr->gameObject().activeInHierarchy()) << w->name;
        const Color want = w->noteGradient.Evaluate(0.5f);
        // Tiles take their note's colour; the shape worlds keep their own look.
        if (dynamic_cast<SingleNotePlane*>(plane) || dynamic_cast<VerticalCubePlane*>(plane) ||
            dynamic_cast<BlockNotePlane*>(plane)) {
            EXPECT_EQ(plane->mr->sharedMaterial->color, want) << w->name;
        }
        if (dynamic_cast<SingleNotePlane*>(plane)) {
            EXPECT_FLOAT_EQ(plane->mr->transform().localScale.z, 1.5f) << w->name;
        }
        // Each plane colours a material of its own: two notes never share one.
        const Material* own = plane->mr->sharedMaterial.get();
        // The first plane is still in use, so the pool has to supply a different one, which makes
        // the comparison of materials meaningful.
        GameObject& other =
            context.assets.planePools[size_t(MidiEventPlaneType::Note)]->Spawn(Vec3(0, 0, 9));
        engine.Step();
        if (NotePlane* second = other.GetComponent<NotePlane>(); second && second->mr) {
            EXPECT_NE(second->mr->sharedMaterial.get(), own) << w->name;
        }
    }
}

// ---------------------------------------------------------------- the floor a fall lands on

// The runner's own ragdoll let go a little above the track at `z`, tumbling forward.
CharacterRig DropRagdoll(Engine& engine, float z) {
    CharacterRig rig = BuildRunnerCharacter(engine);
    // The rig is moved before the ragdoll is built, so the bodies start out at the drop point and
    // not at the origin.
    rig.root->transform().SetPosition(Vec3(0, 0.5f, z));
    BuildRagdoll(rig);
    for (Rigidbody* b : rig.root->GetComponentsInChildren<Rigidbody>(true)) {
        // Gravity does not move a kinematic body, so each part is released before it gets its
        // push. The `true` in the search takes in inactive objects as well.
        b->SetKinematic(false);
        b->SetVelocity(Vec3(0.3f, 1, 4));
    }
    return rig;
}

TEST(WorldGround, AFallenRunnerRestsOnASolidFloorAndFallsThroughTheRest) {
    const WorldSet& set = AuthoredWorlds();
    std::vector<WorldPtr> worlds;
    for (const ThemeWorld& t : set.themes)
        worlds.push_back(t.attribute);
    for (const WorldPtr& w :
         {set.blocksWorld, set.platformerWorld, set.railsWorld, set.starTrailWorld})
        worlds.push_back(w);
    std::set<std::string> grounded;
    for (const WorldPtr& w : worlds) {
        // Far past the origin, with no projection: the level's floor has to come along.
        constexpr float kZ = 1500;
        Engine engine;
        FakeHost host;
        GameObject& at = engine.CreateObject("Runner Root");
        at.transform().SetPosition(Vec3(0, 0, kZ));
        host.character = &at.transform();
        BuiltWorld built = BuildWorld(engine, host, w);
        // The ground object exists exactly when the world states a height, so both a missing floor
        // and an unwanted one fail here.
        ASSERT_EQ(built.ground != nullptr, w->groundHeight.has_value()) << w->name;
        // Gives the floor time to follow the character out to `kZ` before anything is dropped on
        // it.
        engine.RunFrames(2);
        CharacterRig rig = DropRagdoll(engine, kZ);
        // Six seconds at 60 frames a second, long enough to come to rest on a floor. Without one,
        // ordinary gravity gives a fall of roughly 176 units, well past the -100 checked below.
        engine.RunFrames(360);

        const Vec3 hips = rig.spine->position();
        if (w->groundHeight) {
            grounded.insert(w->name);
            EXPECT_GT(hips.y, *w->groundHeight) << w->name;
            // Less than half a unit above the floor means that the body is lying down, not
            // standing or still in the air.
            EXPECT_LT(hips.y, *w->groundHeight + 0.5f) << w->name;
            EXPECT_NEAR(hips.z, kZ, 10) << w->name;
            for (Rigidbody* b : rig.root->GetComponentsInChildren<Rigidbody>(true))
                EXPECT_LT(glm::length(b->velocity()), 0.3f)
                    << w->name << " " << b->gameObject().name;
        } else {
            EXPECT_LT(hips.y, -100) << w->name;
        }
        // The host is local to this pass of the loop, so the global pointer is cleared before the
        // host is destroyed and the next world is built.
        WorldHost::SetCurrent(nullptr);
        RenderSettings::Reset();
    }
    // The snowfield at least; mist, sea, clouds and space hold nothing up.
    EXPECT_TRUE(grounded.count("Winter"));
    for (const char* open : {"Default", "Summer", "Rainbow", "Space", "Star Trail Mode"})
        EXPECT_FALSE(grounded.count(open)) << open;
}

TEST_F(WorldScene, TheFloorTravelsWithTheProjectionAndNoPointerRaySeesIt) {
    auto world = std::make_shared<WorldAttribute>();
    world->groundHeight = -3;
    BuiltWorld built = BuildWorld(engine, host, world);
    ASSERT_TRUE(built.ground);
    EXPECT_EQ(built.ground->transform().parent(), host.projection);
    host.projection->SetPosition(Vec3(0, 0, 800));
    // The floor is moved through its parent, so a frame has to pass before the physics world is
    // asked about the new place.
    engine.Step();

    PhysicsWorld& physics = PhysicsWorld::Of(engine);
    const Vec3 above(1, 5, 810), down(0, -1, 0);
    // The ray starts 8 units above the floor, well within its reach of 100. It needs the mask of
    // all layers, as the two narrower masks below pass the floor by.
    auto hit = physics.Raycast(above, down, 100, layers::kAll);
    ASSERT_TRUE(hit);
    EXPECT_EQ(&hit->collider->gameObject(), built.ground);
    EXPECT_NEAR(hit->point.y, -3, 1e-3f);
    // Neither the tap ray of the tiles nor a default one stops at it.
    EXPECT_FALSE(physics.Raycast(above, down, 100));
    EXPECT_FALSE(physics.Raycast(above, down, 100, 1u << layers::NotePlane));
}

}  // namespace
}  // namespace zv
