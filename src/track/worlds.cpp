/*
 * Turns a world description into scene objects and render settings, then lets some of those
 * objects adjust the level through its host. BuildWorld registers the host first, because a
 * behaviour component's Awake looks it up there and passes it to Apply, which changes the tuning
 * and may install a new note position function. Work that needs the character or the camera waits
 * for Start. The installed functions run later, note by note: they take the host's default
 * position and override x and y, using the previous note's position to limit how far the track
 * moves.
 */
#include "track/worlds.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/camera/virtual_camera.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/render_settings.h"
#include "platform/physics/physics.h"
#include "platform/ui/gestures.h"
#include "track/note_plane.h"

namespace zv {

WorldHost::~WorldHost() {
    // A newer host may have registered since, and its registration must survive this one's end.
    if (current_ == this)
        current_ = nullptr;
}

Camera* WorldHost::MainCamera() {
    return Camera::main();
}

// ---------------------------------------------------------------- building

namespace {

void ApplyLook(WorldHost& host, const WorldAttribute& world, Color background) {
    host.SetBackgroundColor(background);
    RenderSettings& rs = RenderSettings::Current();
    rs.background = background;
    // Fog shares the background colour, so geometry lost in full fog merges with a solid backdrop
    // instead of standing out against it.
    rs.fogColor = background;
    rs.fogStart = world.light.fogStart;
    rs.fogEnd = world.light.fogEnd;
    rs.ambient = world.light.ambient;
    rs.lightDirection = glm::normalize(world.light.direction);
    rs.lightColor = world.light.color;
    rs.lightIntensity = world.light.intensity;
    // Without a skybox material the old sky colours stay in the shared settings, and only this
    // flag turns them off.
    rs.sky = world.skyboxMaterial.has_value();
    if (world.skyboxMaterial) {
        rs.skyTop = world.skyboxMaterial->top;
        rs.skyHorizon = world.skyboxMaterial->horizon;
    }
    if (Camera* cam = host.MainCamera()) {
        cam->backgroundColor = background;
        cam->clearFlags =
            world.skyboxMaterial ? Camera::ClearFlags::Skybox : Camera::ClearFlags::SolidColor;
    }
}

// Static and on a layer no default ray sees: only falling bodies meet it, never a pointer
// ray, and no note plane or collectible (all static too) ever hears of it.
GameObject& MakeGround(Engine& engine, Transform* parent, float top) {
    GameObject& g = engine.CreateObject("Ground Collider", parent);
    g.layer = layers::IgnoreRaycast;
    // The box is placed by its centre, so half the thickness is taken off to put its upper face at
    // top. With top 0 it fills y from -4 to 0, and z from -100 to 220 relative to the parent.
    g.transform().localPosition = Vec3(0, top - kGroundThickness / 2, kGroundAhead);
    auto& box = g.AddComponent<BoxCollider>();
    box.size = Vec3(kGroundExtent, kGroundThickness, kGroundExtent);
    return g;
}

}  // namespace

void TrackFollower::LateUpdate() {
    // With no target the object stays where it is.
    if (!target)
        return;
    const Vec3 p = transform().position();
    transform().SetPosition(Vec3(p.x, p.y, target().z));
}

BuiltWorld BuildWorld(Engine& engine, WorldHost& host, const WorldPtr& world) {
    BuiltWorld built;
    // A null world returns before the host is registered, so the previous current host and the
    // render settings stay as they were.
    if (!world) {
        log::Warning("InitializeWorld: no world to build");
        return built;
    }
    WorldHost::SetCurrent(&host);
    built.attribute = world;

    const std::vector<Color>& colours = world->backgroundColors;
    // An empty colour list gives magenta. Otherwise the index relies on Range leaving out its
    // upper bound.
    built.backgroundColor = colours.empty()
                                ? Color(1, 0, 1, 1)
                                : colours[size_t(engine.random().Range(0, int(colours.size())))];
    ApplyLook(host, *world, built.backgroundColor);

    if (Material* glass = host.DefaultGlassMaterial())
        glass->color = world->passiveNoteColor;

    // The lambda asks the host again on each call, so a character created after the world is still
    // found; until then the origin stands in. It holds a bare pointer, so the host must outlive
    // the poolers and the follower that use it.
    WorldHost* h = &host;
    auto character = [h] {
        Transform* c = h->Character();
        return c ? c->position() : Vec3(0);
    };
    for (const PoolableObject& p : world->poolableObjects) {
        if (p.templates.empty())
            continue;
        GameObject& o = engine.CreateObject(p.name.empty() ? "Scenery" : p.name);
        auto& pooler = o.AddComponent<EnvironmentPooler>();
        pooler.poolableObject = p;
        pooler.target = character;
        built.poolers.push_back(&pooler);
    }
    for (const Prefab& make : world->objects)
        if (make)
            built.objects.push_back(&make(engine, nullptr));

    // Left at the origin, the ground would end a few hundred units into the run.
    Transform* projection = host.Projection();
    // The carrier is made only when something will ride on it. groundHeight is tested for
    // presence, not value, so a floor at height 0 still counts.
    if (!projection && (!world->projectedObjects.empty() || world->groundHeight)) {
        GameObject& carrier = engine.CreateObject("Projected Objects");
        // Placed level with the character at once, so that its children don't sit at the origin
        // until the first LateUpdate.
        carrier.transform().SetPosition(Vec3(0, 0, character().z));
        carrier.AddComponent<TrackFollower>().target = character;
        projection = &carrier.transform();
    }
    for (const Prefab& make : world->projectedObjects)
        if (make)
            built.projected.push_back(&make(engine, projection));
    if (world->groundHeight)
        built.ground = &MakeGround(engine, projection, *world->groundHeight);
    return built;
}

BuiltWorld InitializeWorld(Engine& engine, WorldHost& host, const WorldSet& worlds,
                           const WorldChoiceInput& choice) {
    return BuildWorld(engine, host, ChooseWorld(worlds, choice));
}

// BuildWorld does not do this itself; the caller applies the colours to its plane assets
// separately.
void ApplyWorldToPlaneAssets(const WorldAttribute& world, PlaneAssets& assets) {
    assets.perfectColor = world.perfectColor;
    assets.passiveNoteColor = world.passiveNoteColor;
    assets.noteGradient = world.noteGradient;
}

Prefab WithPlaneContext(Prefab plane, PlaneContext* context) {
    // An empty template is handed back empty rather than wrapped, so a caller's test for emptiness
    // still works.
    if (!plane)
        return plane;
    return [plane = std::move(plane), context](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = plane(e, parent);
        // The context is set once the template has returned, so code that runs while the plane is
        // being made cannot rely on it. The planes keep the bare pointer, which must outlive them.
        for (NotePlane* p : o.GetComponentsInChildren<NotePlane>(true))
            p->context = context;
        return o;
    };
}

// ---------------------------------------------------------------- position rules

float VerticalNoteY(float noteMs, float previousMs, float previousY, float expected, bool autoPlay,
                    double durationMs) {
    constexpr float kSpeedLimit = 5;  // units per second, whatever the difficulty
    float dt = (noteMs - previousMs) / 1000.f;
    // Notes at the same time or out of order count as 1 ms apart, which avoids dividing by zero
    // and allows a step of only 0.005 units.
    if (!(dt > 0))
        dt = 0.001f;
    const float v = std::fabs(expected - previousY) / dt;
    // The fraction of the way to go that keeps to the limit. From 0 to 4 in 200 ms is 20 units per
    // second, so e is 0.25 and the note moves 1 unit.
    float e = v > kSpeedLimit ? kSpeedLimit / v : 1.f;
    const float d = EdgeFadeMs(autoPlay);
    const float duration = float(durationMs);
    // Near the ends the height is measured from 0 instead of the previous note, and the squared
    // factor flattens it toward the centre. At 1500 ms without autoplay the factor is 0.5 squared,
    // so at most a quarter of the expected height remains.
    if (noteMs < d) {
        e *= (noteMs / d) * (noteMs / d);
        previousY = 0;
    } else if (noteMs > duration - d) {
        const float f = std::fabs(duration - noteMs) / d;
        e *= f * f;
        previousY = 0;
    }
    // The clamp matters for times before 0 or beyond the duration, where the squared factor can
    // exceed 1.
    return previousY + (expected - previousY) * std::clamp(e, 0.f, 1.f);
}

float LaneRule::X(float noteMs, float previousX, float expectedX, float playableWidth,
                  bool autoPlay) {
    const float half = playableWidth / 2;
    // The opening stays in the centre and leaves the lane state untouched, so the hold time starts
    // with the first note after it.
    if (noteMs < EdgeFadeMs(autoPlay))
        return 0;
    // Maps x to lane 0, 1 or 2. With a width of 5, -2.5 gives 0, 0 gives 1 and 2.5 gives 2; 1.25
    // lands on 1.5 and rounds to 2.
    auto laneOf = [half](float x) {
        // Halves go to the even lane.
        return std::clamp(int(std::nearbyint((half + x) / half)), 0, 2);
    };
    const int target = laneOf(expectedX);
    const int previous = laneOf(previousX);
    if (currentLane_ < 0) {
        currentLane_ = target;
        laneTime_ = noteMs;
    }
    // Under one second the lane is kept, and from one to three seconds the target decides. Beyond
    // three seconds a target equal to the current lane is pushed to the next one, with lane 2
    // wrapping to 0. The rule carries state between calls, so notes must be passed in time order.
    const float held = noteMs - laneTime_;
    int lane;
    if (held < 1000)
        lane = currentLane_;
    else if (held > 3000 && target == currentLane_)
        lane = (target + 1) % 3;
    else
        lane = target;
    // Neighbouring notes are at most one lane apart. A wrap from 2 to 0 with the previous note in
    // lane 2 therefore ends in lane 1.
    if (std::abs(lane - previous) > 1)
        lane = previous + (lane > previous ? 1 : -1);
    if (lane != currentLane_) {
        currentLane_ = lane;
        laneTime_ = noteMs;
    }
    return playableWidth * float(lane) / 2 - half;
}

// ---------------------------------------------------------------- behaviour components

void WorldBehaviour::Awake() {
    // A host assigned beforehand wins over the current one. With neither, Apply is never called
    // and the level keeps its tuning.
    if (!host)
        host = WorldHost::Current();
    if (host)
        Apply(*host);
    else
        log::Warning(gameObject().name + ": no level to set up the world for");
}

void WorldBehaviour::HideGuideLines() {
    Transform* projection = host ? host->Projection() : nullptr;
    if (!projection)
        return;
    for (const char* name : {"RightLine", "LeftLine"})
        if (Transform* line = projection->Find(name))
            line->gameObject().SetActive(false);
}

void StarTrailWorldCreator::Apply(WorldHost& h) {
    LevelTuning& t = h.Tuning();
    t.controlType = ControlType::Vertical;
    h.UseVerticalCamera();
    t.playableWidth = 8;
    WorldHost* hp = &h;
    // Only z survives from the default position. The expected value, normally sideways, is used as
    // the height here, and autoplay and duration are read from the host on each call.
    h.PositionGetter() = [hp](const midi::NoteEvent& note, const midi::NoteEvent& previous,
                              const Vec3& previousPosition, float expectedX, int planeNumber) {
        Vec3 p = hp->DefaultNotePosition(note, previous, previousPosition, expectedX, planeNumber);
        p.x = -1;
        p.y = VerticalNoteY(note.RealTime, previous.RealTime, previousPosition.y, expectedX,
                            hp->AutoPlay(), hp->SongDurationMs());
        return p;
    };
}

void StarTrailWorldCreator::Start() {
    Transform* body = host ? host->Character() : nullptr;
    if (body) {
        // What travels with the character under the projection stays.
        Transform* projection = host->Projection();
        // The runner's meshes are hidden before the replacement is created under the same body;
        // the other way round, this loop would hide the replacement too.
        for (MeshRenderer* r : body->gameObject().GetComponentsInChildren<MeshRenderer>(true))
            if (!projection || !r->transform().IsChildOf(projection))
                r->visible = false;
        if (characterTemplate) {
            character_ = &characterTemplate(engine(), body);
            character_->transform().localPosition = Vec3(0, -0.6f, 0);
        }
    }
    HideGuideLines();
}

void RailsWorldGenerator::Apply(WorldHost& h) {
    HideGuideLines();
    LevelTuning& t = h.Tuning();
    t.gutterY = 0;
    t.maxNodeLength = 200;
    t.playableWidth = 5;
    t.initialSpace = 6;
    t.unitsPerMillisecond = 0.03f;
    t.width = 1.6666666f;
    t.controlType = ControlType::Swipe;
    WorldHost* hp = &h;
    // The position function shares ownership of the lane state, so it stays valid even if this
    // component is destroyed first.
    std::shared_ptr<LaneRule> lanes = lanes_;
    h.PositionGetter() = [hp, lanes](const midi::NoteEvent& note, const midi::NoteEvent& previous,
                                     const Vec3& previousPosition, float expectedX,
                                     int planeNumber) {
        Vec3 p = hp->DefaultNotePosition(note, previous, previousPosition, expectedX, planeNumber);
        // The width is read from the tuning on each call, so a later change moves the lanes as
        // well.
        p.x = lanes->X(note.RealTime, previousPosition.x, expectedX, hp->Tuning().playableWidth,
                       hp->AutoPlay());
        p.y = 0;
        return p;
    };
    if (VirtualCamera* cam = h.GameCamera()) {
        cam->damping.x = 0.5f;
        cam->damping.y = 0;
    }
}

void RailsWorldGenerator::Start() {
    SwipeGesture* gesture = gameObject().GetComponent<SwipeGesture>();
    if (!gesture)
        gesture = &gameObject().AddComponent<SwipeGesture>();
    swipe_ = gesture->onSwipe.Subscribe([this](Vec2 delta) { HandleDelta(delta); });
}

void RailsWorldGenerator::HandleDelta(Vec2 delta) {
    constexpr float kZero = 1e-5f;
    // An exact diagonal counts as horizontal, since only a larger vertical part is rejected.
    if (!host || std::fabs(delta.x) <= kZero || std::fabs(delta.x) < std::fabs(delta.y))
        return;
    // One lane per call, however long the swipe. From 0 a swipe right gives 1, and another stays
    // at 1.
    host->SetSwipePos(std::clamp(host->SwipePos() + (delta.x > 0 ? 1 : -1), -1, 1));
}

void PlatformerWorldCreator::Apply(WorldHost& h) {
    HideGuideLines();
    LevelTuning& t = h.Tuning();
    t.maxNodeLength = 80;
    t.initialSpace = 6;
    // Equals 22 units per second. The control scheme and position function are left as the host
    // has them.
    t.unitsPerMillisecond = 0.022f;
    t.shouldDisableFinal = true;
}

void BlocksWorldGenerator::Apply(WorldHost& h) {
    LevelTuning& t = h.Tuning();
    t.unitsPerMillisecond = 0.03f;
    t.maxNodeLength = 20;
    t.initialSpace = 30;
}

void RainbowWorldGenerator::Apply(WorldHost& h) {
    h.Tuning().flyHeight = 30;
}

void SummerWorldCreator::Start() {
    Camera* cam = host ? host->MainCamera() : Camera::main();
    // The marker is added only if absent, so a camera that already carries one does not get a
    // second.
    if (cam && !cam->gameObject().GetComponent<ToonDepthPass>())
        cam->gameObject().AddComponent<ToonDepthPass>();
}

}  // namespace zv
