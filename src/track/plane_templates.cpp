/*
 * Builds the meshes, materials, particle emitters and plane prefabs of a level and hands them out
 * through object pools. The constructor makes materials and emitters, then stores each prefab as a
 * function that assembles a new plane object when called. Install picks the prefabs for note and
 * double-note planes, creates or reuses a pool per prefab, and writes everything into the
 * context's assets, where the streamers look for it. The prefab functions capture this object and
 * read its materials when they run, so it must stay alive and in place while planes can still be
 * built.
 */
#include "track/plane_templates.h"

#include <cmath>
#include <numbers>

#include "platform/engine/engine.h"
#include "platform/engine/particles.h"
#include "platform/physics/physics.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "track/collectibles.h"

namespace zv {

// ---------------------------------------------------------------- meshes

namespace plane_meshes {

const std::shared_ptr<Mesh>& Tile() {
    static const std::shared_ptr<Mesh> m = [] {
        auto t = Mesh::RoundedBox(Vec3(1, 0.1f, 1), 0.04f, 3);
        t->name = "Tile";
        return t;
    }();
    return m;
}

const std::shared_ptr<Mesh>& Pane() {
    static const std::shared_ptr<Mesh> m = [] {
        auto t = Mesh::RoundedBox(Vec3(1, 0.1f, 1), 0.02f, 2);
        t->name = "Pane";
        return t;
    }();
    return m;
}

// One unit in all three directions, unlike the flat Tile and Pane, so scale gives height and depth
// directly.
const std::shared_ptr<Mesh>& Board() {
    static const std::shared_ptr<Mesh> m = [] {
        auto t = Mesh::RoundedBox(Vec3(1, 1, 1), 0.08f, 3);
        t->name = "Board";
        return t;
    }();
    return m;
}

const std::shared_ptr<Mesh>& Cube() {
    static const std::shared_ptr<Mesh> m = [] {
        auto t = Mesh::RoundedBox(Vec3(1), 0.12f, 3);
        t->name = "Cube";
        return t;
    }();
    return m;
}

// Radius 0.5 makes the disc one unit across, so its scale reads as a diameter, like the width of a
// tile.
const std::shared_ptr<Mesh>& Disc() {
    static const std::shared_ptr<Mesh> m = [] {
        auto t = Mesh::Cylinder(0.5f, 0.1f, 24);
        t->name = "Disc";
        return t;
    }();
    return m;
}

const std::shared_ptr<Mesh>& Shard() {
    static const std::shared_ptr<Mesh> m = [] {
        auto t = std::make_shared<Mesh>("Shard");
        // A thin triangular prism: three corners on top, the same below.
        const Vec3 c[3] = {{-0.5f, 0, -0.5f}, {0.5f, 0, -0.3f}, {-0.1f, 0, 0.5f}};
        const float h = 0.05f;
        // Vertices 0 to 2 are the top corners and 3 to 5 the bottom ones, so corner k has its
        // lower twin at k + 3. The index list depends on this order.
        for (int k = 0; k < 3; ++k)
            t->vertices.push_back(c[k] + Vec3(0, h, 0));
        for (int k = 0; k < 3; ++k)
            t->vertices.push_back(c[k] - Vec3(0, h, 0));
        // Eight triangles: the top, the bottom wound the opposite way, and two for each of the
        // three sides, all facing outward.
        t->indices = {0, 2, 1, 3, 4, 5, 0, 1, 4, 0, 4, 3, 1, 2, 5, 1, 5, 4, 2, 0, 3, 2, 3, 5};
        // One coordinate for each of the six vertices; the count must follow the vertex count.
        t->uv.assign(6, Vec2(0));
        t->RecalculateNormals();
        t->RecalculateBounds();
        return t;
    }();
    return m;
}

}  // namespace plane_meshes

// ---------------------------------------------------------------- helpers

namespace {

// Makes a new material on every call, so parts that should share one must be given the same
// pointer.
MaterialPtr Lit(const char* name, Color c, float rim = 0.3f) {
    auto m = MakeMaterial(name, c);
    m->rim = rim;
    return m;
}

// Additive and unlit, so particles brighten what is behind them whatever the scene's lighting.
MaterialPtr Glow(const char* name, Color c) {
    auto m = MakeMaterial(name, c);
    m->blend = BlendMode::Additive;
    m->lit = false;
    return m;
}

// Each visible piece is its own child object, so scaling one does not stretch its siblings or the
// plane's root.
MeshRenderer& Part(Engine& e, Transform& parent, const char* name,
                   const std::shared_ptr<Mesh>& mesh, const MaterialPtr& material,
                   Vec3 position = Vec3(0), Vec3 scale = Vec3(1)) {
    GameObject& o = e.CreateObject(name, &parent);
    o.transform().localPosition = position;
    o.transform().localScale = scale;
    return o.AddComponent<MeshRenderer>(mesh, material);
}

// Returns the plane component and passes the root object out through `out`, since prefabs need
// both: one to wire up, the other to parent parts to and return.
template <class T>
T& PlaneRoot(Engine& e, Transform* parent, PlaneContext& ctx, const char* name, GameObject*& out) {
    GameObject& o = e.CreateObject(name, parent);
    o.layer = layers::NotePlane;
    T& plane = o.AddComponent<T>();
    plane.context = &ctx;
    out = &o;
    return plane;
}

MeshRenderer& Tile(Engine& e, GameObject& o, const MaterialPtr& m, float width) {
    MeshRenderer& t = Part(e, o.transform(), "Tile", plane_meshes::Tile(), m, Vec3(0, -0.07f, 0),
                           Vec3(width, 3, 1));
    t.gameObject().layer = layers::NotePlane;
    t.visible = false;  // until its plane has sized it for a note
    return t;
}

// The flag must match the event the caller subscribes to: solid boxes go with onCollisionEnter,
// trigger boxes with onTriggerEnter. The box is added here, so callers that need it fetch it
// afterwards.
NotePlaneMeshController& Relay(GameObject& o, bool trigger) {
    auto& box = o.AddComponent<BoxCollider>();
    box.isTrigger = trigger;
    return o.AddComponent<NotePlaneMeshController>();
}

// A one-shot emitter: with no steady rate, its particles come from a single burst at time 0, and
// equal minimum and maximum make the count exact. It waits to be played.
ParticleEmitter& Burst(Engine& e, Transform* parent, const char* name, int count, Color c) {
    GameObject& o = e.CreateObject(name, parent);
    auto& ps = o.AddComponent<ParticleEmitter>();
    ps.playOnAwake = false;
    ps.looping = false;
    ps.rateOverTime = 0;
    ps.bursts = {{0, count, count}};
    ps.startColor = c;
    ps.material = Glow(name, Color::White());
    return ps;
}

}  // namespace

// ---------------------------------------------------------------- templates

PlaneTemplates::PlaneTemplates(Engine& engine, PlaneContext& context, PlanePalette palette)
    : engine_(engine), context_(context), palette_(std::move(palette)) {
    // White, because this is the base that tiles copy and colour.
    noteMaterial = Lit("Note", Color::White(), 0.35f);
    finishMaterial = Lit("Finish", palette_.finish, 0.2f);
    paneErrorMaterial = Lit("PaneError", palette_.paneError, 0.4f);
    paneErrorMaterial->emission = palette_.paneError;
    paneErrorMaterial->emissionStrength = 0.35f;
    // Shared by the side panes and the shards, so broken glass matches the whole pane.
    glassMaterial = Lit("Glass", palette_.glass, 0.6f);
    glassMaterial->blend = BlendMode::Transparent;
    startMaterial = Lit("Start", palette_.start, 0.2f);
    MakeParticles();
    MakePrefabs();
}

PlaneTemplates::~PlaneTemplates() {
    // The pools go first, while the engine and the effects are still there.
    pools_.clear();
    // The engine may already have destroyed the effects object, which would leave effects_
    // dangling; the lifetime token tells without touching it.
    if (!effectsLife_.expired())
        engine_.Destroy(*effects_);
}

void PlaneTemplates::MakeParticles() {
    // One root for all three emitters, so destroying it in the destructor removes them together.
    effects_ = &engine_.CreateObject("Plane Effects");
    effectsLife_ = effects_->lifetime();
    // These emitters have neither a rate nor bursts, so they stay silent until some code asks them
    // for particles.
    auto make = [&](const char* name) -> ParticleEmitter& {
        GameObject& o = engine_.CreateObject(name, &effects_->transform());
        auto& ps = o.AddComponent<ParticleEmitter>();
        ps.playOnAwake = false;
        ps.looping = false;
        ps.rateOverTime = 0;
        ps.material = Glow(name, Color::White());
        return ps;
    };
    ParticleEmitter& notes = make("notesPs");
    notes.shape = EmitterShape::Box;
    notes.startLifetime = {0.45f, 0.8f};
    notes.startSpeed = {2.5f, 4.5f};
    notes.startSize = {0.12f, 0.22f};
    notes.gravity = 0.6f;
    // The colour keys stay white and only alpha falls from 1 to 0, so particles fade without
    // shifting their start colour.
    notes.colorOverLifetime =
        Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 1}, {1, 0}});
    notes.sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0.3f);
    ParticleEmitter& glow = make("glowPs");
    glow.shape = EmitterShape::Point;
    // The glow stays where it was emitted; its motion is all in the size curve, which takes a
    // particle of size 2 from 1.2 to 2.8.
    glow.startSpeed = 0;
    glow.startLifetime = 0.35f;
    glow.startSize = {1.8f, 2.2f};
    glow.colorOverLifetime =
        Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 0.8f}, {1, 0}});
    glow.sizeOverLifetime = AnimationCurve::EaseInOut(0, 0.6f, 1, 1.4f);
    ParticleEmitter& spark = make("sparkPs");
    spark.shape = EmitterShape::Sphere;
    spark.radius = 0.2f;
    spark.startSpeed = {4, 7};
    spark.startLifetime = {0.3f, 0.6f};
    spark.startSize = {0.05f, 0.1f};
    spark.drag = 2;
    spark.startColor = palette_.spark;
    spark.colorOverLifetime =
        Gradient({{0, Color::White()}, {1, Color::White()}}, {{0, 1}, {1, 0}});
    notesPs_ = &notes;
    glowPs_ = &glow;
    sparkPs_ = &spark;
}

// Only stores the functions; no plane is built here. That is why tripleNote can use fracturedGlass
// and joint although they are assigned further down: it reads them when it runs.
void PlaneTemplates::MakePrefabs() {
    PlaneContext* ctx = &context_;
    const PlanePalette* pal = &palette_;
    // Evaluated for each plane built, so it follows the tuning as it is at that moment.
    auto width = [ctx] { return ctx->tuning().width - ctx->tuning().gutterY / 2; };

    singleNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<SingleNotePlane>(e, p, *ctx, "NotePlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, width());
        return *o;
    };

    doubleNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<DoubleNotePlane>(e, p, *ctx, "DoubleNotePlane", o);
        // Builds one half of a gate: a tile and a sign with a board, an icon and an amount. The
        // tile's width of 1 is a placeholder.
        auto half = [&](GateHalf& h, const char* name) {
            h.mesh = &Tile(e, *o, noteMaterial, 1);
            h.mesh->gameObject().name = name;
            GameObject& sign = e.CreateObject(std::string(name) + " Sign", &o->transform());
            h.sign = &sign;
            // Each half makes its own board material, so recolouring one sign leaves the other
            // alone.
            h.board =
                &Part(e, sign.transform(), "Board", plane_meshes::Board(),
                      Lit("Sign", pal->positiveOperation, 0.5f), Vec3(0), Vec3(1.3f, 0.8f, 0.08f));
            GameObject& face = e.CreateObject("Face", &sign.transform());
            // The board is 0.08 deep, so its surface is at -0.04; the face sits 0.01 in front of
            // it and does not flicker into it.
            face.transform().localPosition = Vec3(0, 0, -0.05f);
            // Turns canvas units into hundredths: the 130 by 80 canvas becomes 1.3 by 0.8, the
            // size of the board. Change the two together.
            face.transform().localScale = Vec3(0.01f);
            auto& canvas = face.AddComponent<Canvas>();
            canvas.renderMode = Canvas::RenderMode::WorldSpace;
            RectTransform::Of(face).sizeDelta = Vec2(130, 80);
            GameObject& icon = e.CreateObject("Icon", &face.transform());
            RectTransform& ir = RectTransform::Of(icon);
            ir.sizeDelta = Vec2(34, 34);
            // The icon covers -49 to -15 and the amount -13 to 57, so they stay apart and within
            // the canvas's half width of 65.
            ir.anchoredPosition = Vec2(-32, 0);
            h.icon = &icon.AddComponent<Image>();
            GameObject& amount = e.CreateObject("Amount", &face.transform());
            RectTransform& ar = RectTransform::Of(amount);
            ar.sizeDelta = Vec2(70, 60);
            ar.anchoredPosition = Vec2(22, 0);
            h.amount = &amount.AddComponent<Text>();
            h.amount->fontSize = 40;
            h.amount->fontStyle = FontStyle::Bold;
            h.amount->alignment = TextAnchor::MiddleCenter;
        };
        half(plane.left, "Left");
        half(plane.right, "Right");
        // Code that knows only the base plane's `mr` gets the left half.
        plane.mr = plane.left.mesh;
        return *o;
    };

    tripleNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<TripleNotePlane>(e, p, *ctx, "TripleNotePlane", o);
        float w = width();
        // Panes stand one full width from the centre but are only w wide, which leaves a gap of
        // half a gutterY. With width 3 and gutterY 0.4, w is 2.8: the centre tile ends at 1.4 and
        // the pane starts at 1.6.
        float side = ctx->tuning().width;
        plane.mr = &Tile(e, *o, noteMaterial, w);
        auto pane = [&](float x, const char* name) {
            MeshRenderer& m = Part(e, o->transform(), name, plane_meshes::Pane(), glassMaterial,
                                   Vec3(x, -0.07f, 0), Vec3(w, 3, 1));
            // Solid, so that hitting a pane raises a collision; both panes report to the same
            // handler.
            auto& relay = Relay(m.gameObject(), false);
            // The handler outlives this call, so it captures a pointer to the plane and no local
            // reference.
            TripleNotePlane* self = &plane;
            plane.bindings += relay.onCollisionEnter.Subscribe(
                [self](GameObject& hit) { self->HandleSideCollisionEnter(hit); });
            return &m;
        };
        plane.leftPane = pane(-side, "LeftPane");
        plane.rightPane = pane(side, "RightPane");
        plane.fracturedGlass = fracturedGlass;
        plane.jointTemplate = joint;
        return *o;
    };

    multiNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<MultiNotePlane>(e, p, *ctx, "MultiNotePlane", o);
        struct Kind {
            const char* name;
            const std::shared_ptr<Mesh>* mesh;
            Vec3 scale;
            float playable;
        };
        // Each playable size is half the shape's width plus 0.2: the slab gives 0.8 + 0.2 = 1, the
        // disc 1.3 + 0.2 = 1.5 and the bar 1.8 + 0.2 = 2. Keep that in step when changing a scale.
        const Kind kinds[] = {{"Slab", &plane_meshes::Tile(), Vec3(1.6f, 3, 1.6f), 1.f},
                              {"Disc", &plane_meshes::Disc(), Vec3(2.6f, 3, 2.6f), 1.5f},
                              {"Bar", &plane_meshes::Tile(), Vec3(3.6f, 3, 1.f), 2.f}};
        for (const Kind& k : kinds) {
            GameObject& s = e.CreateObject(k.name, &o->transform());
            auto& shape = s.AddComponent<NoteShape>();
            shape.playableSize = k.playable;
            shape.shape =
                &Part(e, s.transform(), "Mesh", *k.mesh, noteMaterial, Vec3(0, -0.07f, 0), k.scale);
            // Every shape is built up front but left inactive, so choosing one later needs no new
            // objects.
            s.SetActive(false);
            plane.shapes.push_back(&shape);
        }
        plane.jointTemplate = joint;
        return *o;
    };

    blockNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<BlockNotePlane>(e, p, *ctx, "BlockNotePlane", o);
        struct Block {
            const char* name;
            std::vector<Vec2> cells;  // (x, z) in cells
        };
        const Block blocks[] = {{"I", {{-1.5f, 0}, {-0.5f, 0}, {0.5f, 0}, {1.5f, 0}}},
                                {"O", {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}}},
                                {"T", {{-1, 0}, {0, 0}, {1, 0}, {0, 1}}},
                                {"L", {{-1, 0}, {0, 0}, {1, 0}, {1, 1}}},
                                {"S", {{-1, 0}, {0, 0}, {0, 1}, {1, 1}}}};
        const float cell = 0.9f;
        for (const Block& b : blocks) {
            GameObject& s = e.CreateObject(b.name, &o->transform());
            auto& shape = s.AddComponent<BlockShape>();
            float reach = 0;
            // Each cell gets a cube and, under it, a flat outline. The cube is 0.81 wide in a 0.9
            // cell, so the outline shows as a rim of 0.045 on each side.
            for (Vec2 c : b.cells) {
                Vec3 at(c.x * cell, -0.07f, c.y * cell);
                shape.planes.push_back(&Part(e, s.transform(), "Block", plane_meshes::Cube(),
                                             noteMaterial, at + Vec3(0, 0.02f, 0),
                                             Vec3(cell * 0.9f, 0.32f, cell * 0.9f)));
                shape.outlines.push_back(&Part(e, s.transform(), "Outline", plane_meshes::Tile(),
                                               noteMaterial, at - Vec3(0, 0.1f, 0),
                                               Vec3(cell, 2, cell)));
                reach = std::max(reach, std::fabs(c.x) * cell + cell / 2);
            }
            shape.playableSize = reach;
            s.SetActive(false);
            plane.shapes.push_back(&shape);
        }
        plane.jointTemplate = joint;
        return *o;
    };

    trainNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<TrainNotePlane>(e, p, *ctx, "TrainNotePlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, 1.6f);
        const Color bodies[] = {Color::FromHex("#E8434F"), Color::FromHex("#F5C542"),
                                Color::FromHex("#3FA7F5")};
        int k = 0;
        for (Color c : bodies) {
            GameObject& car = e.CreateObject("Car", &plane.gameObject().transform());
            // The cars are 3, 4 and 5 units long. Each body is centred at len / 2, so it starts at
            // the car's origin and extends forward.
            float len = 3.f + float(k++);
            // The roof reaches -0.75 + 0.65 = -0.1, inside the thickness of the tile above, so no
            // gap shows between them.
            Part(e, car.transform(), "Body", plane_meshes::Cube(), Lit("Car", c),
                 Vec3(0, -0.75f, len / 2), Vec3(1.7f, 1.3f, len));
            MaterialPtr dark = Lit("Wheel", Color::FromHex("#23232B"));
            for (float x : {-0.75f, 0.75f})
                for (float z : {0.6f, len - 0.6f}) {
                    // Wheel centres lie on the body's lower edge at -1.4, so half of each wheel
                    // shows below it.
                    MeshRenderer& w = Part(e, car.transform(), "Wheel", plane_meshes::Disc(), dark,
                                           Vec3(x, -1.4f, z), Vec3(0.7f, 1.5f, 0.7f));
                    // The disc's axis points up; a quarter turn about z lays it along x, across
                    // the car.
                    w.transform().localRotation = Euler(0, 0, 90);
                }
            car.SetActive(false);
            plane.shapes.push_back(&car);
        }
        return *o;
    };

    verticalCube = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<VerticalCubePlane>(e, p, *ctx, "VerticalCubePlane", o);
        // Made with Part rather than Tile, so it is visible from the start and keeps its default
        // layer.
        plane.mr = &Part(e, o->transform(), "Cube", plane_meshes::Cube(), noteMaterial, Vec3(0),
                         Vec3(1, 1, 1));
        return *o;
    };

    wallNote = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<WallNotePlane>(e, p, *ctx, "WallNotePlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, ctx->tuning().playableWidth);
        // The wall is centred at 1.2 and 2.6 high, so it spans -0.1 to 2.5. Its foot is sunk into
        // the floor tile, which leaves no slit between them.
        plane.wall =
            &Part(e, o->transform(), "Wall", plane_meshes::Board(), Lit("Wall", pal->wall, 0.5f),
                  Vec3(0, 1.2f, 0), Vec3(ctx->tuning().playableWidth, 2.6f, 1));
        auto& relay = Relay(plane.wall->gameObject(), false);
        // Relay has just added this box; fetching it earlier would find none.
        plane.wallCollider = plane.wall->gameObject().GetComponent<BoxCollider>();
        WallNotePlane* self = &plane;
        plane.bindings += relay.onCollisionEnter.Subscribe(
            [self](GameObject& hit) { self->HandleCollisionEnter(hit); });
        return *o;
    };

    pianoTiles = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<PianoTilesNotePlane>(e, p, *ctx, "PianoTilesNotePlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, width());
        plane.tapBox = &plane.mr->gameObject().AddComponent<BoxCollider>();
        // A trigger, so the box can be found by touch without blocking what passes through the
        // tile. It has no relay, so no contact handler is attached.
        plane.tapBox->isTrigger = true;
        return *o;
    };

    midAir = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<MidAirPlane>(e, p, *ctx, "MidAirPlane", o);
        // A clone, because making the shared note material transparent would change every other
        // plane that uses it.
        MaterialPtr glassy = noteMaterial->Clone();
        glassy->blend = BlendMode::Transparent;
        glassy->emissionStrength = 0.3f;
        plane.mr = &Part(e, o->transform(), "Tile", plane_meshes::Tile(), glassy,
                         Vec3(0, -0.07f, 0), Vec3(ctx->tuning().playableWidth, 3, 1));
        // The three landing emitters sit under one object and are listed in its group, so the
        // plane can drive them together through `mps`.
        GameObject& fx = e.CreateObject("Landing", &o->transform());
        auto& group = fx.AddComponent<MultiParticleSystem>();
        plane.psParent = &Burst(e, &fx.transform(), "Burst", 18, Color::White());
        plane.psParent->shape = EmitterShape::Sphere;
        // A single particle, 3.5 to 4 units across, that stays put for 0.4 seconds.
        plane.psBigNova = &Burst(e, &fx.transform(), "Nova", 1, Color::White());
        plane.psBigNova->shape = EmitterShape::Point;
        plane.psBigNova->startSpeed = 0;
        plane.psBigNova->startSize = {3.5f, 4.f};
        plane.psBigNova->startLifetime = 0.4f;
        plane.psGlow = &Burst(e, &fx.transform(), "Glow", 6, Color::White());
        plane.psGlow->shape = EmitterShape::Box;
        plane.psGlow->shapeScale = Vec3(2, 0.1f, 1);
        group._particleSystems = {plane.psParent, plane.psBigNova, plane.psGlow};
        plane.mps = &group;
        return *o;
    };

    jumpStart = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<JumpStartPlane>(e, p, *ctx, "JumpStartPlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, width());
        // A child of the plane's root, so it moves and is pooled together with the plane.
        plane.jetpackCollectible = &MakeJetpackObject(e, &o->transform());
        return *o;
    };

    jumpEnd = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<JumpEndPlane>(e, p, *ctx, "JumpEndPlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, width());
        return *o;
    };

    finalStage = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<FinalStagePlane>(e, p, *ctx, "Finish Note Plane", o);
        plane.mr = &Tile(e, *o, noteMaterial, width());
        // The fillers start at width 1 and at the centre; both are placeholders, as for other
        // tiles.
        plane.leftFiller = &Tile(e, *o, finishMaterial, 1);
        plane.leftFiller->gameObject().name = "LeftFiller";
        plane.rightFiller = &Tile(e, *o, finishMaterial, 1);
        plane.rightFiller->gameObject().name = "RightFiller";
        FinalStagePlane* self = &plane;
        // The centre and the fillers report to different handlers, which is how the plane tells a
        // hit on the note from one beside it. Both fillers share a handler, so the callback does
        // not say which side was touched.
        auto& centre = Relay(plane.mr->gameObject(), true);
        plane.tileCollider = plane.mr->gameObject().GetComponent<BoxCollider>();
        plane.bindings += centre.onTriggerEnter.Subscribe(
            [self](Collider& c) { self->HandleColorfulNoteTriggerEnter(c); });
        for (MeshRenderer* f : {plane.leftFiller, plane.rightFiller}) {
            auto& relay = Relay(f->gameObject(), true);
            plane.bindings += relay.onTriggerEnter.Subscribe(
                [self](Collider& c) { self->HandleEmptyNoteTriggerEnter(c); });
        }
        // Valid only after the loop above, where Relay adds the boxes.
        plane.leftCollider = plane.leftFiller->gameObject().GetComponent<BoxCollider>();
        plane.rightCollider = plane.rightFiller->gameObject().GetComponent<BoxCollider>();
        return *o;
    };

    start = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<StartPlane>(e, p, *ctx, "StartPlane", o);
        plane.mr = &Tile(e, *o, startMaterial, 1);
        return *o;
    };

    finish = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<FinishPlane>(e, p, *ctx, "FinishPlane", o);
        plane.mr = &Tile(e, *o, finishMaterial, 1);
        return *o;
    };

    // Has no mesh and reads no member, so unlike the others it does not capture this object.
    platformerStart = [=](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        PlaneRoot<PlatformerStartPlane>(e, p, *ctx, "PlatformerStartPlane", o);
        return *o;
    };

    background = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject* o;
        auto& plane = PlaneRoot<BackgroundPlane>(e, p, *ctx, "BackgroundPlane", o);
        plane.mr = &Tile(e, *o, noteMaterial, width());
        return *o;
    };

    fracturedGlass = [=, this](Engine& e, Transform* p) -> GameObject& {
        GameObject& g = e.CreateObject("FracturedGlass", p);
        // Shards laid over the pane's footprint, each turned its own way.
        const float xs[] = {-0.3f, 0.2f, -0.1f, 0.3f, -0.25f, 0.15f};
        const float zs[] = {-0.35f, -0.3f, 0.0f, 0.05f, 0.3f, 0.35f};
        // Turns of 67 degrees give 0, 67, 134, 201, 268 and 335, so no two shards lie alike
        // although they share one mesh.
        for (int k = 0; k < 6; ++k) {
            MeshRenderer& s = Part(e, g.transform(), "Shard", plane_meshes::Shard(), glassMaterial,
                                   Vec3(xs[k], 0, zs[k]), Vec3(0.45f, 1, 0.4f));
            s.transform().localRotation = Euler(0, float(k) * 67.f, 0);
        }
        return g;
    };

    joint = [](Engine& e, Transform* p) -> GameObject& {
        GameObject& j = e.CreateObject("FailJoint", p);
        // Kinematic, so gravity and impacts do not move the anchor while the hinge holds something
        // to it.
        j.AddComponent<Rigidbody>().SetKinematic(true);
        j.AddComponent<Joint>(Joint::Type::Hinge);
        return j;
    };
}

// Pools are keyed by the prefab's address, so plane types that use the same prefab share one pool,
// named by whichever asked first. References stay valid as the list grows, because each pool is
// held by its own pointer.
ObjectPool& PlaneTemplates::PoolOf(const Prefab& prefab, const char* name) {
    for (OwnedPool& p : pools_)
        if (p.prefab == &prefab)
            return *p.pool;
    pools_.push_back({&prefab, std::make_unique<ObjectPool>(engine_, prefab, name)});
    return *pools_.back().pool;
}

// A prefab chosen through Install wins; otherwise the type's default applies. The type must be one
// of those listed, since the result is dereferenced.
ObjectPool& PlaneTemplates::PoolFor(MidiEventPlaneType type) {
    const Prefab* kind = kinds_[size_t(type)];
    if (!kind) {
        switch (type) {
            case MidiEventPlaneType::Note:
                kind = &singleNote;
                break;
            case MidiEventPlaneType::DoubleNote:
                kind = &doubleNote;
                break;
            case MidiEventPlaneType::PianoTilesNote:
                kind = &pianoTiles;
                break;
            case MidiEventPlaneType::JumpStart:
                kind = &jumpStart;
                break;
            case MidiEventPlaneType::JumpEnd:
                kind = &jumpEnd;
                break;
            case MidiEventPlaneType::MidAir:
                kind = &midAir;
                break;
            case MidiEventPlaneType::ZigZag:
                kind = &wallNote;
                break;
        }
    }
    return PoolOf(*kind, PlaneTypeName(type));
}

ObjectPool& PlaneTemplates::BackgroundPool() {
    return PoolOf(background, "Background");
}

// Null for either argument brings back that type's default. The prefabs are kept by address, so
// they must outlive this object's use of them. Calling it again reuses the pools that already
// exist.
void PlaneTemplates::Install(const Prefab* noteKind, const Prefab* doubleKind) {
    kinds_[size_t(MidiEventPlaneType::Note)] = noteKind;
    kinds_[size_t(MidiEventPlaneType::DoubleNote)] = doubleKind;
    // The assets take bare pointers to pools and emitters owned here, so this object must outlive
    // every use of them.
    PlaneAssets& a = context_.assets;
    a.noteMaterial = noteMaterial;
    a.finishMaterial = finishMaterial;
    a.paneErrorMaterial = paneErrorMaterial;
    a.notesPs = notesPs_;
    a.glowPs = glowPs_;
    a.sparkPs = sparkPs_;
    a.perfectColor = palette_.perfectColor;
    a.passiveNoteColor = palette_.passiveNoteColor;
    a.noteGradient = palette_.noteGradient;
    a.positiveOperationColor = palette_.positiveOperation;
    a.negativeOperationColor = palette_.negativeOperation;
    // Runs after kinds_ is set, because PoolFor reads it; the other order would install the
    // previous choice.
    for (size_t k = 0; k < a.planePools.size(); ++k)
        a.planePools[k] = &PoolFor(MidiEventPlaneType(k));
    a.backgroundPlane = &BackgroundPool();
}

}  // namespace zv
