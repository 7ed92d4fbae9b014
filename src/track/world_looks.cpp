// The worlds of the game, authored here from the engine's procedural meshes: one per theme
// and one per themed mode, each with its palette, sky, light, tiles and scenery.
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particles.h"
#include "track/note_plane_kinds.h"
#include "track/scenery.h"
#include "track/world_attribute.h"
#include "track/worlds.h"

namespace zv {

namespace {

// ---------------------------------------------------------------- building blocks

using MeshPtr = std::shared_ptr<Mesh>;

// Each mesh helper hands out one shared mesh, and parts get their size from their transform's
// scale. Changing a dimension here therefore resizes each part that uses the mesh, in all the
// worlds.
const MeshPtr& TileMesh() {
    // One unit wide and long, a tenth high: the planes scale it (height × 3).
    static const MeshPtr m = Mesh::RoundedBox(Vec3(1, 0.1f, 1), 0.045f, 3);
    return m;
}
const MeshPtr& BoxMesh() {
    return Mesh::SharedBox();
}
const MeshPtr& RoundMesh() {
    // The rounding belongs to the unit cube, so it stretches with the part's scale: a long train
    // body gets corners drawn out along its length.
    static const MeshPtr m = Mesh::RoundedBox(Vec3(1), 0.12f, 3);
    return m;
}
const MeshPtr& BallMesh() {
    // With a radius of 0.5, a part's scale is simply its diameter: Vec3(1.8f) is a ball 1.8 units
    // across.
    static const MeshPtr m = Mesh::Sphere(0.5f, 14, 20);
    return m;
}
const MeshPtr& PoleMesh() {
    // Radius 0.5 and height 1, so x and z of the scale are the thickness and y is the height in
    // units.
    static const MeshPtr m = Mesh::Cylinder(0.5f, 1, 14);
    return m;
}
const MeshPtr& FloorMesh() {
    static const MeshPtr m = Mesh::Plane(Vec2(1));
    return m;
}

Color Hex(const char* h) {
    return Color::FromHex(h);
}

MaterialPtr Mat(const std::string& name, Color c, float rim = 0.25f) {
    auto m = MakeMaterial(name, c);
    m->rim = rim;
    return m;
}
// The emission takes the base colour, so a glowing part keeps its hue and `strength` alone says
// how much it shines in a dark world.
MaterialPtr Glow(const std::string& name, Color c, float strength = 0.8f) {
    auto m = MakeMaterial(name, c);
    m->emission = c;
    m->emissionStrength = strength;
    m->rim = 0.4f;
    return m;
}
// Opacity and blend mode are set as a pair; the sheen in BlockPlane, which starts from Glow, has
// to set both by hand.
MaterialPtr Clear(const std::string& name, Color c, float opacity) {
    auto m = MakeMaterial(name, c);
    m->opacity = opacity;
    m->blend = BlendMode::Transparent;
    m->rim = 0.5f;
    return m;
}

// One shape of a piece: a mesh with a material at a place, size and turn.
struct Part {
    MeshPtr mesh;
    MaterialPtr material;
    Vec3 position{0};
    Vec3 scale{1};
    // In degrees about x, y and z. The rainbow arch passes float(k) * 10 here and converts the
    // same angle to radians for its sines and cosines.
    Vec3 euler{0};
};

// Each part becomes its own child, so its scale and turn do not reach its neighbours, and the root
// keeps its default transform for the caller to place. Every build hands over the same mesh and
// material pointers, so a change to one of those materials shows on the other pieces built from
// it.
GameObject& Assemble(Engine& e, Transform* parent, const std::string& name,
                     const std::vector<Part>& parts) {
    GameObject& root = e.CreateObject(name, parent);
    for (const Part& p : parts) {
        GameObject& o = e.CreateObject(name + " part", &root.transform());
        o.transform().localPosition = p.position;
        o.transform().localScale = p.scale;
        o.transform().localRotation = Euler(p.euler.x, p.euler.y, p.euler.z);
        o.AddComponent<MeshRenderer>(p.mesh, p.material);
    }
    return root;
}

// Builds the parts of one scenery piece for one side of the track (x sign +1 or -1); the
// piece gets both sides, each drawn anew, so no two slots look alike.
using SideBuilder = std::function<void(Random&, float side, std::vector<Part>&)>;

// The builder runs anew at each creation, always for side -1 and then +1, into one list under one
// root. Builders may rely on both calls being made: the arch and the rail tracks cover the whole
// width in the -1 call and add nothing more for it in the other.
Prefab Piece(const std::string& name, SideBuilder side) {
    // Captured by value, because the prefab is called long after the factory that made it has
    // returned.
    return [name, side](Engine& e, Transform* parent) -> GameObject& {
        std::vector<Part> parts;
        side(e.random(), -1, parts);
        side(e.random(), 1, parts);
        return Assemble(e, parent, name, parts);
    };
}

// The counterpart of Piece for things that look the same each time: no random draw, just the
// stored list built again.
Prefab Fixed(const std::string& name, std::vector<Part> parts) {
    return [name, parts = std::move(parts)](Engine& e, Transform* parent) -> GameObject& {
        return Assemble(e, parent, name, parts);
    };
}

// `size` is the length of one slot along the run. Parts that should join up with the next slot
// must be exactly that long in z, as the fence bars, well walls and rails are with their 10 units.
// The pieces are added with no height or turn of their own, so heights in the builders are used as
// written.
PoolableObject Scenery(const std::string& name, std::vector<Prefab> pieces, float size = 10) {
    PoolableObject p;
    p.name = name;
    p.size = size;
    for (Prefab& piece : pieces)
        p.Add(std::move(piece));
    return p;
}

// --- plane templates

// The tile child that a plane sizes; the plane and the tile share one material of the
// world's, copied per plane so that each tile can take its note's colour.
MeshRenderer& Tile(Engine& e, GameObject& plane, const MaterialPtr& look, float width) {
    GameObject& tile = e.CreateObject("Tile", &plane.transform());
    // The mesh is 0.1 high, so 3 makes the tile 0.3 thick; centred at -0.07, its top lies about
    // 0.08 above the plane's origin. The length of 1 is only a starting value.
    tile.transform().localScale = Vec3(width, 3, 1);
    tile.transform().localPosition = Vec3(0, -0.07f, 0);
    return tile.AddComponent<MeshRenderer>(TileMesh(), look);
}

// P must have a `material` and an `mr` member. `look` stays the untouched pattern from which each
// new plane clones its own material.
template <class P>
Prefab TilePlane(const std::string& name, MaterialPtr look) {
    return [name, look](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject(name, parent);
        auto& plane = o.AddComponent<P>();
        plane.material = look->Clone();
        // The tile is given the plane's clone and not `look`, so that colouring plane.material
        // colours this tile and no other.
        plane.mr = &Tile(e, o, plane.material, 0.95f);
        return o;
    };
}

// Unlike TilePlane it asks only for an `mr` member and leaves the tile at the mesh's unit size,
// with the clone reachable through the renderer alone.
template <class P>
Prefab EdgePlane(const std::string& name, MaterialPtr look) {
    return [name, look](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject(name, parent);
        auto& plane = o.AddComponent<P>();
        GameObject& tile = e.CreateObject("Tile", &o.transform());
        plane.mr = &tile.AddComponent<MeshRenderer>(TileMesh(), look->Clone());
        return o;
    };
}

// Block-puzzle tiles: the classic four-cell shapes, cell by cell with dark outlines.
Prefab FallingBlockPlane(MaterialPtr look) {
    // Cell centres in cell units: x runs across the track and the second number becomes z along
    // it. Each shape is centred on x = 0, which the size calculation below and a note's landing
    // spot depend on.
    static const std::vector<std::vector<Vec2>> kShapes = {
        {{-1.5f, 0}, {-0.5f, 0}, {0.5f, 0}, {1.5f, 0}},                // I
        {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}},  // O
        {{-1, -0.5f}, {0, -0.5f}, {1, -0.5f}, {0, 0.5f}},              // T
        {{-1, -0.5f}, {0, -0.5f}, {0, 0.5f}, {1, 0.5f}},               // S
        {{-1, 0.5f}, {-1, -0.5f}, {0, -0.5f}, {1, -0.5f}},             // L
    };
    return [look](Engine& e, Transform* parent) -> GameObject& {
        constexpr float kCell = 0.5f;
        GameObject& o = e.CreateObject("Falling Block Note Plane", parent);
        auto& plane = o.AddComponent<BlockNotePlane>();
        for (size_t k = 0; k < kShapes.size(); ++k) {
            GameObject& s = e.CreateObject("Shape " + std::to_string(k), &o.transform());
            auto& shape = s.AddComponent<BlockShape>();
            // Starting both from 0 is correct because every shape reaches to both sides of x = 0;
            // a shape lying wholly on one side would be measured too wide.
            float minX = 0, maxX = 0;
            for (Vec2 c : kShapes[k]) {
                minX = std::min(minX, c.x);
                maxX = std::max(maxX, c.x);
                GameObject& cell = e.CreateObject("Cell", &s.transform());
                // The cell is 0.43 wide on a 0.5 pitch and its top is at 0.05, while the outline
                // fills the pitch and ends at 0. That leaves a border of 0.035 on each side of the
                // cell, a step lower than its face.
                cell.transform().localPosition = Vec3(c.x * kCell, -0.1f, c.y * kCell);
                cell.transform().localScale = Vec3(kCell * 0.86f, 0.3f, kCell * 0.86f);
                // Cells and outlines start with the same material, so the two separate lists are
                // what lets the shape treat them differently.
                shape.planes.push_back(&cell.AddComponent<MeshRenderer>(RoundMesh(), look));
                GameObject& rim = e.CreateObject("Outline", &s.transform());
                rim.transform().localPosition = Vec3(c.x * kCell, -0.13f, c.y * kCell);
                rim.transform().localScale = Vec3(kCell, 0.26f, kCell);
                shape.outlines.push_back(&rim.AddComponent<MeshRenderer>(BoxMesh(), look));
            }
            shape.playableSize = (maxX - minX + 1) * kCell / 2 + 0.25f;
            // Every shape is built and hidden; the plane holds the list, and nothing is visible
            // until one of them is switched on.
            s.SetActive(false);
            plane.shapes.push_back(&shape);
        }
        return o;
    };
}

// Platformer tiles: a timber raft, a mossy stone, a crystal pillar. The plane whitens the shape
// it lands on, so that shape is a thin sheen on top and the colours are in the body below.
Prefab BlockPlane() {
    auto plank = Mat("plank", Hex("#B07A4A"), 0.2f);
    auto rope = Mat("rope", Hex("#5E3B22"), 0.1f);
    auto stone = Mat("stone", Hex("#8E8A9A"), 0.2f);
    auto moss = Mat("moss", Hex("#6FA05A"), 0.3f);
    auto crystal = Glow("crystal", Hex("#7FE3E0"), 0.35f);
    auto crystalFoot = Mat("crystal foot", Hex("#4A4F6A"), 0.3f);
    // It takes its light from Glow, then the blend mode and opacity that Clear would have set, as
    // neither helper does both.
    auto sheen = Glow("sheen", Color::White(), 0.3f);
    sheen->blend = BlendMode::Transparent;
    sheen->opacity = 0.35f;
    // The seven materials are made once, out here, and captured as pointers, so the planes of this
    // template share them rather than cloning them as the plain tiles do.
    return [=](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject("Block Note Plane", parent);
        auto& plane = o.AddComponent<MultiNotePlane>();
        // The catch size is given by hand here and is a little more than half the visible width:
        // 1.0 against 0.95 for the raft, 0.6 against 0.4 for the stone, 0.75 against 0.6 for the
        // crystal. Change the two together, or the shape will catch the runner where nothing is
        // seen.
        auto shapeOf = [&](const std::string& name, float catchSize, float width,
                           const std::vector<Part>& body) {
            GameObject& s = e.CreateObject(name, &o.transform());
            auto& shape = s.AddComponent<NoteShape>();
            shape.playableSize = catchSize;
            GameObject& top = e.CreateObject(name + " top", &s.transform());
            // The sheen is 0.025 thick, from about -0.083 to -0.058. The highest body part, the
            // raft's rope, ends at -0.09, just beneath it; a body raised further would poke
            // through.
            top.transform().localPosition = Vec3(0, -0.07f, 0);
            top.transform().localScale = Vec3(width, 0.25f, width);
            shape.shape = &top.AddComponent<MeshRenderer>(TileMesh(), sheen);
            // The parts' euler turn is not applied here, so bodies have to be made of upright
            // shapes.
            for (const Part& p : body) {
                GameObject& d = e.CreateObject(name + " body", &s.transform());
                d.transform().localPosition = p.position;
                d.transform().localScale = p.scale;
                d.AddComponent<MeshRenderer>(p.mesh, p.material);
            }
            s.SetActive(false);
            plane.shapes.push_back(&shape);
        };
        // Three planks 0.56 wide at a spacing of 0.62 leave gaps of 0.06 and span 1.8 units.
        std::vector<Part> raft;
        for (int i = -1; i <= 1; ++i)
            raft.push_back(
                {BoxMesh(), plank, Vec3(float(i) * 0.62f, -0.4f, 0), Vec3(0.56f, 0.5f, 0.66f)});
        // The ropes are 1.9 long and reach 0.06 above the planks, so they show across the top and
        // at both ends instead of vanishing inside the wood.
        for (float z : {-0.22f, 0.22f})
            raft.push_back({BoxMesh(), rope, Vec3(0, -0.36f, z), Vec3(1.9f, 0.54f, 0.06f)});
        shapeOf("Raft", 1.0f, 1.9f, raft);
        shapeOf("Stone", 0.6f, 0.8f,
                {{RoundMesh(), stone, Vec3(0, -0.5f, 0), Vec3(0.85f, 0.7f, 0.85f)},
                 {RoundMesh(), moss, Vec3(0, -0.2f, 0), Vec3(0.7f, 0.18f, 0.7f)}});
        shapeOf("Crystal", 0.75f, 1.2f,
                {{PoleMesh(), crystalFoot, Vec3(0, -0.3f, 0), Vec3(1.3f, 0.4f, 1.3f)},
                 {RoundMesh(), crystal, Vec3(0, -1.6f, 0), Vec3(0.9f, 2.4f, 0.9f)}});
        return o;
    };
}

// The platformer's own start: a timber deck the run begins on (the plane leaves it as is).
Prefab BrickStart() {
    auto brick = Mat("deck plank", Hex("#B07A4A"), 0.2f);
    auto mortar = Mat("deck frame", Hex("#5E3B22"), 0.1f);
    return [=](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject("Start Plane", parent);
        o.AddComponent<PlatformerStartPlane>();
        // The frame's top is at -0.1 and the planks end at -0.08, so the frame is seen only as the
        // dark lines between them.
        std::vector<Part> parts{{BoxMesh(), mortar, Vec3(0, -0.55f, 0), Vec3(5.2f, 0.9f, 16.2f)}};
        // Sixteen rows of five planks, shifted by a quarter unit in turn. The + 8 keeps the row
        // number from being negative: cut to int without it, z = -0.5 and z = 0.5 would both give
        // 0 and two neighbouring rows would line up. With it they give 7 and 8.
        for (float z = -7.5f; z <= 7.5f; z += 1.f)
            for (float x = -2.f; x <= 2.f; x += 1.f)
                parts.push_back({BoxMesh(), brick,
                                 Vec3(x + (int(z + 8) % 2 ? 0.25f : -0.25f), -0.12f, z),
                                 Vec3(0.92f, 0.08f, 0.9f)});
        Assemble(e, &o.transform(), "Bricks", parts);
        return o;
    };
}

// Train cars of three liveries; the character runs on their roofs.
Prefab TrainPlane() {
    struct Livery {
        Color body, stripe;
    };
    static const Livery kLiveries[] = {{Hex("#E8453C"), Hex("#FFD23F")},
                                       {Hex("#2E86DE"), Hex("#F5F6FA")},
                                       {Hex("#27AE60"), Hex("#F1C40F")}};
    // One body and one stripe material per livery, made once and shared by the cars of all train
    // planes.
    std::vector<std::pair<MaterialPtr, MaterialPtr>> mats;
    for (const Livery& l : kLiveries)
        mats.push_back({Mat("train body", l.body, 0.3f), Glow("train stripe", l.stripe, 0.2f)});
    auto window = Glow("train window", Hex("#BFEFFF"), 0.5f);
    auto roof = Mat("train roof", Hex("#8C96A3"), 0.2f);
    return [=](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject("Train Note Plane", parent);
        auto& plane = o.AddComponent<TrainNotePlane>();
        for (size_t k = 0; k < mats.size(); ++k) {
            // The car is centred at z = 1.5, so it stretches from about -0.1 to 3.1 and lies ahead
            // of the plane's origin, not around it. The stripe is 0.03 wider than the body so that
            // its sides stand clear of the body's instead of coinciding with them.
            std::vector<Part> parts{
                {RoundMesh(), mats[k].first, Vec3(0, -1.25f, 1.5f), Vec3(1.5f, 2.2f, 3.2f)},
                {BoxMesh(), mats[k].second, Vec3(0, -1.6f, 1.5f), Vec3(1.53f, 0.16f, 3.1f)},
                {BoxMesh(), roof, Vec3(0, -0.12f, 1.5f), Vec3(1.2f, 0.08f, 3.0f)},
            };
            // The body's sides are at 0.75, and a pane 0.02 thick centred at 0.76 rests on them
            // from outside.
            for (float z : {0.6f, 1.5f, 2.4f})
                for (float side : {-1.f, 1.f})
                    parts.push_back(
                        {BoxMesh(), window, Vec3(side * 0.76f, -0.9f, z), Vec3(0.02f, 0.5f, 0.6f)});
            GameObject& car = Assemble(e, &o.transform(), "Car " + std::to_string(k), parts);
            // As with the block shapes, all the liveries are built hidden, and the plane gets the
            // list to show one from.
            car.SetActive(false);
            plane.shapes.push_back(&car);
        }
        // The plane's own renderer is this separate tile, not a part of a car. Its material starts
        // at opacity 0, so the painted roof shows through, and being made inside the builder it
        // belongs to this plane alone.
        GameObject& top = e.CreateObject("Roof Tile", &o.transform());
        top.transform().localScale = Vec3(1.3f, 0.5f, 1);
        plane.mr =
            &top.AddComponent<MeshRenderer>(TileMesh(), Clear("roof glow", Color::White(), 0.0f));
        return o;
    };
}

// A floating cube of the vertical world.
Prefab CubePlane(MaterialPtr look) {
    return [look](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject("Vertical Cube Plane", parent);
        auto& plane = o.AddComponent<VerticalCubePlane>();
        plane.material = look->Clone();
        GameObject& cube = e.CreateObject("Cube", &o.transform());
        cube.transform().localScale = Vec3(0.9f, 0.9f, 1);
        plane.mr = &cube.AddComponent<MeshRenderer>(RoundMesh(), plane.material);
        return o;
    };
}

// --- projected objects: a ground that travels with the character, and weather

Prefab Ground(const std::string& name, MaterialPtr look, float y = -2.5f, float size = 320) {
    return Fixed(name, {{FloorMesh(), std::move(look), Vec3(0, y, 60), Vec3(size, 1, size)}});
}

// A floor to stand on: drawn, and its height given to the world for the fallen runner.
void SolidGround(WorldAttribute& w, const std::string& name, MaterialPtr look, float y) {
    w.projectedObjects.push_back(Ground(name, std::move(look), y));
    w.groundHeight = y;
}

// The worlds fill this by position in braces, so the order of the fields matters: a new one
// belongs at the end, or the values after it shift. `size` and `speed` are pairs of least and
// greatest.
struct Weather {
    Color color = Color::White();
    float rate = 60;
    Vec2 size{0.05f, 0.14f};
    Vec2 speed{0.2f, 0.6f};
    float gravity = 0;
    Vec3 box{40, 14, 60};
    float y = 6;
    bool glow = false;
};

Prefab Particles(const std::string& name, Weather w) {
    return [name, w](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject(name, parent);
        // Centred 20 units ahead of its parent, so that more of the box lies in view than behind
        // the camera.
        o.transform().localPosition = Vec3(0, w.y, 20);
        auto& ps = o.AddComponent<ParticleEmitter>();
        ps.shape = EmitterShape::Box;
        ps.shapeScale = w.box;
        ps.rateOverTime = w.rate;
        ps.startSpeed = {w.speed.x, w.speed.y};
        ps.startSize = {w.size.x, w.size.y};
        ps.startLifetime = {3.f, 5.f};
        ps.startColor = w.color;
        ps.gravity = w.gravity;
        // The colour keys stay white and leave startColor as it is; only the alpha changes. A
        // particle that lives 4 seconds fades in over the first 0.8 and out over the last 0.8, so
        // none pops in or out.
        ps.colorOverLifetime = Gradient({{0, Color::White()}, {1, Color::White()}},
                                        {{0, 0}, {0.2f, 1}, {0.8f, 1}, {1, 0}});
        // The number alive is at most the rate times the longest life. Snow, the densest, has 90 *
        // 5 = 450, so the cap is not reached; a rate above 120 could run into it.
        ps.maxParticles = 600;
        // Glowing particles add their colour to what lies behind and ignore the world's light. The
        // others keep the emitter's own material.
        if (w.glow) {
            ps.material = MakeMaterial(name, w.color);
            ps.material->blend = BlendMode::Additive;
            ps.material->lit = false;
        }
        return o;
    };
}

// An otherwise empty object that only carries the component B, for worlds whose behaviour needs no
// settings. The star trail builds its own object because its component must be given a character.
template <class B>
Prefab Behaviour(const std::string& name) {
    return [name](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject(name, parent);
        o.AddComponent<B>();
        return o;
    };
}

// Fills the parts every world shares: tiles, gate, start and finish.
void StandardPlanes(WorldAttribute& w, MaterialPtr tile, MaterialPtr start, MaterialPtr finish) {
    w.notePlane = TilePlane<SingleNotePlane>("Note Plane", tile);
    w.startPlane = EdgePlane<StartPlane>("Start Plane", std::move(start));
    w.finishPlane = EdgePlane<FinishPlane>("Finish Plane", std::move(finish));
}

Gradient Keys(std::initializer_list<const char*> hexes) {
    std::vector<Gradient::ColorKey> keys;
    // Spreads the colours evenly from 0 to 1: five give 0, 0.25, 0.5, 0.75 and 1. A single colour
    // makes n zero, and the test below then puts it at 0 instead of dividing by zero.
    const float n = float(hexes.size() - 1);
    float i = 0;
    for (const char* h : hexes)
        keys.push_back({n > 0 ? i++ / n : 0.f, Hex(h)});
    return Gradient(keys);
}

using WorldFactory = std::shared_ptr<WorldAttribute>;

// The pointer is to a non-const world only while its factory fills it in; MakeWorlds stores it as
// a WorldPtr, through which it can no longer be changed.
WorldFactory NewWorld(const std::string& name) {
    auto w = std::make_shared<WorldAttribute>();
    w->name = name;
    return w;
}

// ---------------------------------------------------------------- the theme worlds

// Pastel dreamland: soft columns crowned with pearls above a lilac sea of mist.
WorldFactory DefaultWorld() {
    auto w = NewWorld("Default");
    w->backgroundColors = {Hex("#FFE3F4"), Hex("#E6E0FF"), Hex("#DDF3FF")};
    w->skyboxMaterial = SkyLook{Hex("#5AB8FF"), Hex("#FFD9F2")};
    w->noteGradient = Keys({"#FF5C8A", "#FFB84D", "#5CE1A6", "#4DA6FF", "#B36BFF"});
    w->passiveNoteColor = Hex("#3B2E5A");
    w->perfectColor = Color::White();
    StandardPlanes(*w, Mat("tile", Color::White(), 0.35f), Clear("start", Hex("#FFFFFF"), 0.85f),
                   Clear("finish", Hex("#FFF2A8"), 0.9f));
    auto column = Mat("column", Hex("#E2D4FF"), 0.4f);
    auto pearl = Glow("pearl", Hex("#FFC7E6"), 0.35f);
    auto cloud = Clear("mist", Color::White(), 0.55f);
    w->poolableObjects.push_back(Scenery(
        "Columns",
        {Piece("Columns",
               [=](Random& r, float side, std::vector<Part>& p) {
                   // For h = 8 the column is centred at 1 and stands from -3 to 5. The pearl, 1.8
                   // across, is centred at 5.4, so it sinks half a unit into the top and seems to
                   // rest on it at any height.
                   float x = side * r.Range(9.f, 16.f), h = r.Range(4.f, 12.f);
                   p.push_back({PoleMesh(), column, Vec3(x, h / 2 - 3, 0), Vec3(1.2f, h, 1.2f)});
                   p.push_back({BallMesh(), pearl, Vec3(x, h - 2.6f, 0), Vec3(1.8f)});
               }),
         Piece("Mist", [=](Random& r, float side, std::vector<Part>& p) {
             float x = side * r.Range(12.f, 26.f);
             // The balls are at least 3 wide and only 1.8 apart, so they always run together into
             // one bank.
             for (int i = 0; i < 3; ++i)
                 p.push_back({BallMesh(), cloud,
                              Vec3(x + float(i) * 1.8f, -2.5f + r.Range(0.f, 0.6f), float(i)),
                              Vec3(r.Range(3.f, 5.f), 1.6f, 3.f)});
         })}));
    // Mist, not a floor: a fall goes on through it.
    w->projectedObjects.push_back(Ground("Ground", Clear("sea of mist", Hex("#C9B8FF"), 0.5f), -4));
    // The last value turns the glow on, so the sparkles are additive and unlit.
    w->projectedObjects.push_back(Particles(
        "Sparkles",
        {Color(1, 1, 1, 0.8f), 30, {0.04f, 0.1f}, {0.1f, 0.3f}, 0, {30, 10, 60}, 3, true}));
    return w;
}

// Snowfields and pines under a pale aurora.
WorldFactory WinterWorld() {
    auto w = NewWorld("Winter");
    w->backgroundColors = {Hex("#DCEBFA"), Hex("#CFE0F5")};
    w->skyboxMaterial = SkyLook{Hex("#6FA8DC"), Hex("#E8F4FF")};
    w->light = {
        Color(0.62f, 0.68f, 0.78f), Vec3(-0.2f, -1, 0.6f), Color(0.9f, 0.95f, 1.f), 0.7f, 25, 120};
    w->noteGradient = Keys({"#7FDBFF", "#A0C4FF", "#BDB2FF", "#FFC6FF"});
    w->passiveNoteColor = Hex("#2B4A6F");
    w->perfectColor = Hex("#E0FFFF");
    StandardPlanes(*w, Mat("ice tile", Color::White(), 0.6f),
                   Clear("start ice", Hex("#E8F6FF"), 0.9f),
                   Clear("finish ice", Hex("#BDE6FF"), 0.9f));
    auto pine = Mat("pine", Hex("#2E6B4F"), 0.2f);
    auto snow = Mat("snow", Hex("#F7FBFF"), 0.3f);
    auto trunk = Mat("trunk", Hex("#6B4A2E"));
    auto ice = Clear("ice block", Hex("#A8DAFF"), 0.7f);
    w->poolableObjects.push_back(Scenery(
        "Pines",
        {Piece("Pines",
               [=](Random& r, float side, std::vector<Part>& p) {
                   // One draw of `s` scales the trunk, the tiers and the steps between them, so a
                   // tree keeps its proportions.
                   float x = side * r.Range(8.f, 15.f), s = r.Range(0.8f, 1.4f);
                   p.push_back({PoleMesh(), trunk, Vec3(x, -2.f, 0), Vec3(0.4f, 1.2f, 0.4f) * s});
                   for (int i = 0; i < 3; ++i) {
                       // The tiers narrow to 1, 0.72 and 0.44 of the lowest. Each is 1.1 * s high,
                       // the same as the step to the next, so they stack without a gap whatever
                       // `s` is.
                       float k = 1.f - 0.28f * float(i);
                       p.push_back({BoxMesh(), pine, Vec3(x, -1.2f + float(i) * 1.1f * s, 0),
                                    Vec3(2.4f * k, 1.1f, 2.4f * k) * s, Vec3(0, 45, 0)});
                       p.push_back({BoxMesh(), snow, Vec3(x, -0.6f + float(i) * 1.1f * s, 0),
                                    Vec3(1.6f * k, 0.16f, 1.6f * k) * s, Vec3(0, 45, 0)});
                   }
               }),
         Piece("Ice", [=](Random& r, float side, std::vector<Part>& p) {
             float x = side * r.Range(10.f, 20.f);
             p.push_back({RoundMesh(), ice, Vec3(x, -1.8f, 0),
                          Vec3(r.Range(1.5f, 3.f), r.Range(1.f, 3.5f), 2.f),
                          Vec3(0, r.Range(0.f, 40.f), r.Range(-8.f, 8.f))});
             // Centred on the snowfield's height of -2.6, so only the upper half shows, as a drift
             // 0.7 high. It stands further out than the ice, on the same side, because x keeps its
             // sign when multiplied.
             p.push_back({BallMesh(), snow, Vec3(x * 1.3f, -2.6f, 3), Vec3(5, 1.4f, 4)});
         })}));
    SolidGround(*w, "Snowfield", Mat("snowfield", Hex("#EEF5FF"), 0.1f), -2.6f);
    // The box is only 4 high and lies 10 up, so the flakes start overhead and drift down. This is
    // the one weather with gravity, and it does not glow.
    w->projectedObjects.push_back(Particles(
        "Snow", {Color(1, 1, 1, 0.9f), 90, {0.06f, 0.14f}, {0.2f, 0.5f}, 0.04f, {40, 4, 60}, 10}));
    return w;
}

// A city at dusk: towers with lit windows on both sides of an elevated track.
WorldFactory CityWorld() {
    auto w = NewWorld("City");
    w->backgroundColors = {Hex("#FFB199"), Hex("#F7A6B8")};
    w->skyboxMaterial = SkyLook{Hex("#3A2C6B"), Hex("#FF9F80")};
    w->light = {
        Color(0.5f, 0.45f, 0.6f), Vec3(0.5f, -0.6f, 0.6f), Color(1.f, 0.8f, 0.65f), 0.8f, 35, 160};
    w->noteGradient = Keys({"#FF6B6B", "#FFA94D", "#FFE066", "#74C0FC"});
    w->passiveNoteColor = Hex("#2A2140");
    w->perfectColor = Hex("#FFF3C4");
    StandardPlanes(*w, Mat("tile", Color::White(), 0.3f), Mat("road", Hex("#4A4458"), 0.2f),
                   Clear("finish", Hex("#FFE066"), 0.9f));
    // The same name three times, but three materials: the towers vary by picking one of them.
    std::vector<MaterialPtr> facades{Mat("facade", Hex("#5B4E7A"), 0.2f),
                                     Mat("facade", Hex("#6F5C8F"), 0.2f),
                                     Mat("facade", Hex("#47406A"), 0.2f)};
    auto windows = Glow("windows", Hex("#FFD98A"), 0.9f);
    auto roof = Glow("beacon", Hex("#FF4D4D"), 1.f);
    w->poolableObjects.push_back(Scenery(
        "Towers", {Piece("Towers", [=](Random& r, float side, std::vector<Part>& p) {
            float x = side * r.Range(11.f, 18.f), h = r.Range(8.f, 30.f), wd = r.Range(3.f, 5.f);
            // The draw is used directly as an index, which relies on the integer Range leaving out
            // its upper end.
            const MaterialPtr& f = facades[size_t(r.Range(0, int(facades.size())))];
            // Whatever its height, the tower stands on the streets: centred at h / 2 - 6, it goes
            // from -6 to h - 6.
            p.push_back({BoxMesh(), f, Vec3(x, h / 2 - 6, 0), Vec3(wd, h, 4.5f)});
            // The rows begin 2 units above the street and stop more than 1 unit below the roof, so
            // none sticks out at the top. A tower with h = 8 gets three, at -4, -1.8 and 0.4. Only
            // the face toward the track has windows, set 0.01 out from the wall.
            for (float y = -4; y < h - 7; y += 2.2f)
                p.push_back({BoxMesh(), windows, Vec3(x - side * (wd / 2 + 0.01f), y, 0),
                             Vec3(0.05f, 0.7f, 3.4f)});
            p.push_back({BoxMesh(), roof, Vec3(x, h - 5.8f, 0), Vec3(0.3f)});
        })}));
    SolidGround(*w, "Streets", Mat("asphalt", Hex("#3B3350"), 0.05f), -6);
    return w;
}

// A beach in full sun: palms, dunes and a turquoise sea.
WorldFactory SummerWorld() {
    auto w = NewWorld("Summer");
    w->backgroundColors = {Hex("#BDF0FF"), Hex("#C9F5F0")};
    w->skyboxMaterial = SkyLook{Hex("#1EA7FF"), Hex("#E6FBFF")};
    w->light = {
        Color(0.6f, 0.62f, 0.6f), Vec3(-0.3f, -1, 0.2f), Color(1.f, 0.96f, 0.85f), 0.9f, 40, 170};
    w->noteGradient = Keys({"#FF7A59", "#FFC145", "#3DDC97", "#2EC4F1"});
    w->passiveNoteColor = Hex("#1F5C66");
    w->perfectColor = Hex("#FFFBE0");
    StandardPlanes(*w, Mat("tile", Color::White(), 0.3f), Mat("boardwalk", Hex("#D9B38C"), 0.2f),
                   Mat("finish sand", Hex("#FFE3A3"), 0.2f));
    auto trunk = Mat("palm trunk", Hex("#A6753F"), 0.2f);
    auto leaf = Mat("palm leaf", Hex("#2FAA4F"), 0.3f);
    auto sand = Mat("sand", Hex("#F6D79B"), 0.1f);
    auto umbrella = Mat("umbrella", Hex("#FF5E5B"), 0.3f);
    w->poolableObjects.push_back(
        Scenery("Palms",
                {Piece("Palms",
                       [=](Random& r, float side, std::vector<Part>& p) {
                           // A positive turn about z tips the top toward -x. With the sign of
                           // `side` in the lean, both rows of palms bend over the track, and the
                           // same signed angle moves the leaves: for h = 6 and a lean of 10
                           // degrees on the right, about 1.04 units inward.
                           float x = side * r.Range(8.f, 14.f), h = r.Range(4.f, 7.f),
                                 lean = side * r.Range(4.f, 12.f);
                           p.push_back({PoleMesh(), trunk, Vec3(x, h / 2 - 2.5f, 0),
                                        Vec3(0.45f, h, 0.45f), Vec3(0, 0, lean)});
                           // Five leaves 72 degrees apart make the full circle. They share one
                           // centre, and each has its own small random tilt.
                           for (int i = 0; i < 5; ++i)
                               p.push_back({BallMesh(), leaf,
                                            Vec3(x - std::sin(glm::radians(lean)) * h, h - 2.4f, 0),
                                            Vec3(3.2f, 0.25f, 0.9f),
                                            Vec3(r.Range(-15.f, 15.f), float(i) * 72.f, -18)});
                           // From -3.4 to -2, so the dune rises through the sea at -3 and hides
                           // the foot of the trunk, which is at -2.5.
                           p.push_back({BallMesh(), sand, Vec3(x, -2.7f, 0), Vec3(6, 1.4f, 5)});
                       }),
                 Piece("Umbrellas", [=](Random& r, float side, std::vector<Part>& p) {
                     float x = side * r.Range(7.f, 12.f);
                     // The pole reaches from -2.6 to -0.2, ending in the middle of the canopy so
                     // that no tip shows above it.
                     p.push_back({PoleMesh(), trunk, Vec3(x, -1.4f, 0), Vec3(0.1f, 2.4f, 0.1f)});
                     p.push_back({BallMesh(), umbrella, Vec3(x, -0.2f, 0), Vec3(2.6f, 0.6f, 2.6f)});
                 })}));
    // Water: a fall goes on into it.
    w->projectedObjects.push_back(Ground("Sea", Clear("sea", Hex("#1FC3D6"), 0.85f), -3));
    w->objects.push_back(Behaviour<SummerWorldCreator>("Summer World"));
    return w;
}

// Rolling farmland: fences, round trees and red barns.
WorldFactory CountryWorld() {
    auto w = NewWorld("Country");
    w->backgroundColors = {Hex("#E9F7D0"), Hex("#F6F1C9")};
    w->skyboxMaterial = SkyLook{Hex("#6EC6FF"), Hex("#FFF6D6")};
    w->noteGradient = Keys({"#E76F51", "#F4A261", "#E9C46A", "#2A9D8F"});
    w->passiveNoteColor = Hex("#3E4A2A");
    StandardPlanes(*w, Mat("tile", Color::White(), 0.25f), Mat("dirt road", Hex("#B08A5A"), 0.1f),
                   Mat("hay", Hex("#F2D675"), 0.15f));
    auto wood = Mat("fence", Hex("#9C6B3F"));
    auto crown = Mat("tree crown", Hex("#5DAE3B"), 0.3f);
    auto barn = Mat("barn", Hex("#C0392B"), 0.2f);
    auto roof = Mat("barn roof", Hex("#F5F5F0"), 0.2f);
    w->poolableObjects.push_back(Scenery(
        "Farm",
        {Piece("Fence",
               [=](Random& r, float side, std::vector<Part>& p) {
                   // A fixed distance, not a drawn one: the fence must be in line with the fence
                   // of the next slot.
                   float x = side * 6.5f;
                   for (float z : {-4.f, 0.f, 4.f})
                       p.push_back({BoxMesh(), wood, Vec3(x, -1.9f, z), Vec3(0.2f, 1.2f, 0.2f)});
                   // The two bars are as long as the slot, so they join into an endless fence. The
                   // posts above start at the ground's -2.5.
                   p.push_back({BoxMesh(), wood, Vec3(x, -1.6f, 0), Vec3(0.1f, 0.15f, 10.f)});
                   p.push_back({BoxMesh(), wood, Vec3(x, -2.0f, 0), Vec3(0.1f, 0.15f, 10.f)});
                   float tx = side * r.Range(10.f, 18.f), s = r.Range(1.5f, 3.f);
                   p.push_back({PoleMesh(), wood, Vec3(tx, -1.5f, 0), Vec3(0.4f, 2.f, 0.4f)});
                   p.push_back({BallMesh(), crown, Vec3(tx, -0.2f + s / 2, 0),
                                Vec3(s * 1.3f, s, s * 1.3f)});
               }),
         Piece("Barn", [=](Random& r, float side, std::vector<Part>& p) {
             // About six sides in ten stay empty, drawn apart for left and right. A piece without
             // any parts still gets its root object and so still fills its slot.
             if (r.Chance(0.6))
                 return;
             float x = side * r.Range(16.f, 24.f);
             p.push_back({BoxMesh(), barn, Vec3(x, -0.5f, 0), Vec3(4, 3, 5)});
             // A square bar turned by 45 degrees serves as a gable roof: its upper corner is the
             // ridge, at about 3.6, and its widest part is about 4.4 across, a little more than
             // the barn's 4. The lower half is mostly hidden in the walls.
             p.push_back(
                 {BoxMesh(), roof, Vec3(x, 1.4f, 0), Vec3(3.1f, 3.1f, 5.2f), Vec3(0, 0, 45)});
         })}));
    SolidGround(*w, "Fields", Mat("grass", Hex("#9BD770"), 0.05f), -2.5f);
    return w;
}

// Rainbow arches over cotton clouds; its flights go higher.
WorldFactory RainbowWorld() {
    auto w = NewWorld("Rainbow");
    w->backgroundColors = {Hex("#FFF0FA"), Hex("#F0F4FF")};
    w->skyboxMaterial = SkyLook{Hex("#9FD3FF"), Hex("#FFE9F7")};
    w->noteGradient =
        Keys({"#FF3B3B", "#FF9F1C", "#FFE83B", "#3BE37A", "#3BA7FF", "#7A5CFF", "#D65CFF"});
    w->passiveNoteColor = Hex("#5A4A7A");
    StandardPlanes(*w, Mat("tile", Color::White(), 0.4f),
                   Clear("start cloud", Color::White(), 0.9f),
                   Clear("finish cloud", Hex("#FFF7B3"), 0.9f));
    static const char* kBands[] = {"#FF3B3B", "#FF9F1C", "#FFE83B",
                                   "#3BE37A", "#3BA7FF", "#7A5CFF"};
    // Made once for all arches; the order is from the outermost band inward.
    std::vector<MaterialPtr> bands;
    for (const char* b : kBands)
        bands.push_back(Glow("rainbow band", Hex(b), 0.35f));
    auto cloud = Mat("cloud", Color::White(), 0.6f);
    w->poolableObjects.push_back(
        Scenery("Arches",
                {Piece("Arch",
                       [=](Random& r, float side, std::vector<Part>& p) {
                           if (side > 0)
                               return;  // one arch spans the whole track
                           // Drawn once for the arch, so that its six bands stay concentric.
                           float radius = r.Range(14.f, 18.f);
                           for (size_t b = 0; b < bands.size(); ++b) {
                               // Each band lies 0.7 further in and is 0.72 wide, so neighbours
                               // overlap by a hair and no sky shows between them.
                               float rb = radius - float(b) * 0.7f;
                               // Nineteen boxes from 0 to 180 degrees make the half circle. Ten
                               // degrees of arc are about 0.175 of the radius and a box is 0.18 of
                               // it long, so they just overlap. The centre is at -4, the height of
                               // the cloud sea, from which both feet rise.
                               for (int k = 0; k <= 18; ++k) {
                                   float a = glm::radians(float(k) * 10.f);
                                   p.push_back({BoxMesh(), bands[b],
                                                Vec3(std::cos(a) * rb, std::sin(a) * rb - 4, 0),
                                                Vec3(0.72f, rb * 0.18f, 0.5f),
                                                Vec3(0, 0, float(k) * 10.f)});
                               }
                           }
                       })},
                30));
    w->poolableObjects.push_back(Scenery(
        "Clouds", {Piece("Clouds", [=](Random& r, float side, std::vector<Part>& p) {
            float x = side * r.Range(9.f, 20.f), y = r.Range(-3.f, 3.f);
            // The balls step outward, away from the track, because the offset carries the sign of
            // `side`; every second one is raised by 0.6 for an uneven outline.
            for (int i = 0; i < 4; ++i)
                p.push_back({BallMesh(), cloud,
                             Vec3(x + float(i) * 1.4f * side, y + (i % 2) * 0.6f, float(i) * 0.5f),
                             Vec3(r.Range(2.f, 3.4f))});
        })}));
    // Clouds do not hold a falling body.
    w->projectedObjects.push_back(
        Ground("Cloud Sea", Clear("cloud sea", Color::White(), 0.7f), -4));
    w->objects.push_back(Behaviour<RainbowWorldGenerator>("Rainbow World"));
    return w;
}

// Gold and marble at sunset: obelisks and floating rings.
WorldFactory GoldenWorld() {
    auto w = NewWorld("Golden");
    w->backgroundColors = {Hex("#FFE2B0"), Hex("#FFD59E")};
    w->skyboxMaterial = SkyLook{Hex("#F0B860"), Hex("#FFF1D6")};
    w->light = {Color(0.62f, 0.58f, 0.52f),
                Vec3(0.6f, -0.6f, 0.6f),
                Color(1.f, 0.92f, 0.78f),
                0.7f,
                35,
                150};
    w->noteGradient = Keys({"#FFF1B8", "#FFD15C", "#F5A623", "#D4761A"});
    w->passiveNoteColor = Hex("#4A3410");
    w->perfectColor = Hex("#FFFFFF");
    // Used for the tiles and for the tips of the obelisks. The tile planes clone it, so a note's
    // colour never reaches the tips.
    auto gold = Glow("gold", Hex("#FFC94A"), 0.18f);
    gold->rim = 0.7f;
    StandardPlanes(*w, gold, Mat("marble", Hex("#F4EDE1"), 0.3f),
                   Glow("finish gold", Hex("#FFD76A"), 0.3f));
    auto marble = Mat("marble", Hex("#F4EDE1"), 0.3f);
    auto ring = Glow("ring", Hex("#FFD76A"), 0.5f);
    w->poolableObjects.push_back(Scenery(
        "Obelisks",
        {Piece(
             "Obelisk",
             [=](Random& r, float side, std::vector<Part>& p) {
                 float x = side * r.Range(8.f, 13.f), h = r.Range(6.f, 14.f);
                 p.push_back({BoxMesh(), marble, Vec3(x, -2.6f, 0), Vec3(2.2f, 0.6f, 2.2f)});
                 // The shaft runs from -2.4 to h - 2.4. The foot covers its lower end, and the
                 // turned cube is centred 0.3 above its upper end, so the join is hidden.
                 p.push_back({BoxMesh(), marble, Vec3(x, h / 2 - 2.4f, 0), Vec3(1.1f, h, 1.1f)});
                 p.push_back({BoxMesh(), gold, Vec3(x, h - 2.1f, 0), Vec3(0.8f), Vec3(45, 0, 45)});
             }),
         Piece("Rings", [=](Random& r, float side, std::vector<Part>& p) {
             float x = side * r.Range(10.f, 18.f), y = r.Range(2.f, 7.f);
             // Sixteen segments of 22.5 degrees close the circle. At radius 2 their centres are
             // about 0.78 apart and each is 0.8 long, so the ring has no gaps. x is the same for
             // all, so the ring stands along the track with its opening to the side.
             for (int k = 0; k < 16; ++k) {
                 float a = glm::radians(float(k) * 22.5f);
                 // The turn about x is negative because the angle here grows from z toward y,
                 // opposite to a positive turn about that axis; with the other sign the segments
                 // would not follow the circle.
                 p.push_back({BoxMesh(), ring, Vec3(x, y + std::sin(a) * 2.f, std::cos(a) * 2.f),
                              Vec3(0.2f, 0.8f, 0.25f), Vec3(float(k) * -22.5f, 0, 0)});
             }
         })}));
    SolidGround(*w, "Dunes", Mat("golden sand", Hex("#C08A4E"), 0.05f), -3);
    w->projectedObjects.push_back(Particles(
        "Gold Dust", {Hex("#FFE08A"), 40, {0.04f, 0.1f}, {0.1f, 0.3f}, 0, {36, 10, 60}, 3, true}));
    return w;
}

// Deep space: planets, a starfield and spacecraft passing by.
WorldFactory SpaceWorld() {
    auto w = NewWorld("Space");
    w->backgroundColors = {Hex("#0B0F2E"), Hex("#120A2A")};
    w->skyboxMaterial = SkyLook{Hex("#05061A"), Hex("#2A1B5C")};
    w->light = {Color(0.35f, 0.35f, 0.5f),
                Vec3(-0.6f, -0.7f, 0.3f),
                Color(0.9f, 0.92f, 1.f),
                0.9f,
                60,
                220};
    w->noteGradient = Keys({"#FF4FD8", "#8B5CFF", "#3DDBFF", "#7CFFB2"});
    w->passiveNoteColor = Hex("#0A0A24");
    w->perfectColor = Hex("#E9F7FF");
    StandardPlanes(*w, Mat("tile", Color::White(), 0.7f), Clear("start", Hex("#7C8CFF"), 0.6f),
                   Clear("finish", Hex("#7CFFB2"), 0.7f));
    std::vector<MaterialPtr> planets{Mat("planet", Hex("#FF8A5C"), 0.6f),
                                     Mat("planet", Hex("#5CC8FF"), 0.6f),
                                     Mat("planet", Hex("#C77DFF"), 0.6f)};
    auto ringMat = Clear("planet ring", Hex("#FFE8B0"), 0.6f);
    auto hull = Mat("hull", Hex("#D8DEE9"), 0.5f);
    auto engine = Glow("engine", Hex("#4FD1FF"), 1.2f);
    w->poolableObjects.push_back(Scenery(
        "Planets",
        {Piece("Planets",
               [=](Random& r, float side, std::vector<Part>& p) {
                   // Half of the sides stay empty; with slots of 30 units this keeps the planets
                   // sparse.
                   if (r.Chance(0.5))
                       return;
                   // Even the largest planet at the least distance, 14 across at 25, stays 18
                   // units from the middle of the track.
                   float x = side * r.Range(25.f, 45.f), y = r.Range(-5.f, 20.f),
                         s = r.Range(5.f, 14.f);
                   p.push_back({BallMesh(), planets[size_t(r.Range(0, int(planets.size())))],
                                Vec3(x, y, 0), Vec3(s)});
                   // A flat disc 1.9 times as wide as the planet passes through its middle, so
                   // only the part outside the ball is seen, as a ring.
                   if (r.Chance(0.5))
                       p.push_back({PoleMesh(), ringMat, Vec3(x, y, 0),
                                    Vec3(s * 1.9f, 0.05f, s * 1.9f), Vec3(20, 0, 15)});
               })},
        30));
    // Put together by hand instead of with Piece, because every ship needs a component of its own
    // and Piece only yields parts under one root.
    PoolableObject craft;
    craft.name = "Spacecraft";
    craft.size = 40;
    craft.Add([=](Engine& e, Transform* parent) -> GameObject& {
        GameObject& lane = e.CreateObject("Spacecraft Lane", parent);
        for (float side : {-1.f, 1.f}) {
            // A ship is one assembled object, so the mover added to its root carries hull, wings
            // and engine together. The lane is the single object the template has to return for
            // the two of them.
            GameObject& ship = Assemble(e, &lane.transform(), "Spacecraft",
                                        {{RoundMesh(), hull, Vec3(0), Vec3(1.2f, 0.5f, 3.f)},
                                         {BoxMesh(), hull, Vec3(0, 0, -0.4f), Vec3(4.f, 0.1f, 1.f)},
                                         {BallMesh(), engine, Vec3(0, 0, -1.6f), Vec3(0.5f)}});
            ship.transform().localPosition =
                Vec3(side * e.random().Range(12.f, 20.f), e.random().Range(2.f, 10.f), 0);
            auto& mover = ship.AddComponent<SpacecraftMover>();
            mover.speedMin = 15;
            mover.speedMax = 30;
        }
        return lane;
    });
    w->poolableObjects.push_back(std::move(craft));
    // A much larger box than the other worlds use, with almost no speed, so the stars surround the
    // track and seem to stand still. There is no ground here, so a fall goes on.
    w->projectedObjects.push_back(Particles(
        "Stars",
        {Color(1, 1, 1, 1), 80, {0.05f, 0.16f}, {0.f, 0.1f}, 0, {120, 60, 120}, 10, true}));
    return w;
}

// Synthwave night: a glowing grid floor and neon pylons.
WorldFactory NeonWorld() {
    auto w = NewWorld("Neon");
    w->backgroundColors = {Hex("#1A0B2E"), Hex("#140A33")};
    w->skyboxMaterial = SkyLook{Hex("#0D0221"), Hex("#FF2E97")};
    w->light = {
        Color(0.3f, 0.25f, 0.45f), Vec3(0, -1, 0.5f), Color(0.9f, 0.8f, 1.f), 0.6f, 40, 180};
    w->noteGradient = Keys({"#FF2E97", "#FF6EC7", "#B967FF", "#05D9E8", "#01FFC3"});
    w->passiveNoteColor = Hex("#0B0520");
    w->perfectColor = Hex("#FFFFFF");
    StandardPlanes(*w, Mat("neon tile", Color::White(), 0.9f), Glow("start", Hex("#05D9E8"), 0.4f),
                   Glow("finish", Hex("#FF2E97"), 0.5f));
    auto pink = Glow("neon pink", Hex("#FF2E97"), 1.2f);
    auto cyan = Glow("neon cyan", Hex("#05D9E8"), 1.2f);
    auto dark = Mat("pylon", Hex("#1C1240"), 0.6f);
    w->poolableObjects.push_back(
        Scenery("Grid", {Piece("Grid", [=](Random& r, float side, std::vector<Part>& p) {
                    // Lines at 6, 10 and so on to 34 units from the middle. Each is as long as the
                    // slot, so they run on unbroken from one slot to the next.
                    for (int i = 1; i <= 8; ++i)
                        p.push_back({BoxMesh(), cyan, Vec3(side * (float(i) * 4.f + 2), -3, 0),
                                     Vec3(0.08f, 0.02f, 10)});
                    // One cross line on the slot's edge, which repeats every 10 units. It covers 2
                    // to 34 on its side, leaving a gap of 4 beneath the track.
                    p.push_back({BoxMesh(), pink, Vec3(side * 18, -3, -5), Vec3(32, 0.02f, 0.08f)});
                    if (r.Chance(0.6)) {
                        float x = side * r.Range(9.f, 16.f), h = r.Range(4.f, 10.f);
                        p.push_back({BoxMesh(), dark, Vec3(x, h / 2 - 3, 0), Vec3(0.8f, h, 0.8f)});
                        p.push_back({BoxMesh(), r.Chance(0.5) ? pink : cyan, Vec3(x, h - 3, 0),
                                     Vec3(1.0f, 0.12f, 1.0f)});
                    }
                })}));
    // 0.05 below the grid lines, so that lines and floor do not share a height and flicker.
    SolidGround(*w, "Night Floor", Mat("night floor", Hex("#120726"), 0.1f), -3.05f);
    return w;
}

// ---------------------------------------------------------------- themed looks

// Block puzzle: tiles are four-cell shapes; blocks rain down beside the track.
WorldFactory BlockWorld(bool mode) {
    auto w = NewWorld(mode ? "Blocks Mode" : "Blocks");
    w->backgroundColors = {Hex("#101A3A"), Hex("#0E1433")};
    w->skyboxMaterial = SkyLook{Hex("#060B24"), Hex("#2B3A8C")};
    w->light = {Color(0.45f, 0.45f, 0.6f), Vec3(-0.3f, -1, 0.4f), Color(1, 1, 1), 0.8f, 40, 170};
    w->noteGradient = Keys({"#FF3D3D", "#FF9F1C", "#FFE83B", "#3BE37A", "#2EC4F1", "#7A5CFF"});
    w->passiveNoteColor = Hex("#0A0F2A");
    auto cell = Mat("block", Color::White(), 0.45f);
    // The planes are set one by one, since StandardPlanes would give plain tiles; start and finish
    // are still of the usual kind.
    w->notePlane = FallingBlockPlane(cell);
    w->startPlane = EdgePlane<StartPlane>("Start Plane", Mat("well", Hex("#2B3A8C"), 0.3f));
    w->finishPlane = EdgePlane<FinishPlane>("Finish Plane", Glow("finish", Hex("#3BE37A"), 0.4f));
    static const char* kColors[] = {"#3FD8C8", "#F5D35C", "#B36BE8", "#6BD96B",
                                    "#F06A6A", "#5A7BF0", "#F5A25C"};
    std::vector<MaterialPtr> blocks;
    for (const char* c : kColors)
        blocks.push_back(Glow("falling block", Hex(c), 0.25f));
    PoolableObject falling;
    falling.name = "Falling Blocks";
    falling.size = 10;
    falling.Add([=](Engine& e, Transform* parent) -> GameObject& {
        GameObject& root = e.CreateObject("Falling Blocks", parent);
        for (float side : {-1.f, 1.f}) {
            // Two cubes side by side, each with its own colour draw, so a block may have one
            // colour or two. They share a root, and the component added below moves them as one.
            GameObject& b =
                Assemble(e, &root.transform(), "Block",
                         {{RoundMesh(), blocks[size_t(e.random().Range(0, int(blocks.size())))],
                           Vec3(0), Vec3(1.6f)},
                          {RoundMesh(), blocks[size_t(e.random().Range(0, int(blocks.size())))],
                           Vec3(1.6f, 0, 0), Vec3(1.6f)}});
            // Starts 30 units up, with its own distance, place along the slot and speed, so that
            // left and right do not fall in step.
            b.transform().localPosition =
                Vec3(side * e.random().Range(8.f, 18.f), 30, e.random().Range(-4.f, 4.f));
            b.AddComponent<FallingBlock>().speed = e.random().Range(6.f, 12.f);
        }
        return root;
    });
    w->poolableObjects.push_back(std::move(falling));
    auto wall = Mat("well wall", Hex("#1B2660"), 0.3f);
    auto line = Glow("well line", Hex("#2EC4F1"), 0.6f);
    w->poolableObjects.push_back(Scenery(
        "Well", {Piece("Well", [=](Random&, float side, std::vector<Part>& p) {
            // Nothing is drawn at random, because the walls must meet from slot to slot. They
            // stand on the floor at -5.5 and rise to -2.5.
            p.push_back({BoxMesh(), wall, Vec3(side * 7, -4, 0), Vec3(0.6f, 3, 10)});
            // The wall's inner face is at 6.7; the line is centred at 6.68 and 0.06 wide, so it
            // juts out 0.05 toward the track and is not swallowed by the wall.
            p.push_back({BoxMesh(), line, Vec3(side * 6.68f, -2.6f, 0), Vec3(0.06f, 0.06f, 10)});
        })}));
    SolidGround(*w, "Floor", Mat("grid floor", Hex("#141E4A"), 0.1f), -5.5f);
    if (mode)
        w->objects.push_back(Behaviour<BlocksWorldGenerator>("Blocks World"));
    return w;
}

// Platformer: rafts, mossy stones and crystal pillars between floating islands at dusk.
WorldFactory PlatformerWorld(bool mode) {
    auto w = NewWorld(mode ? "Platformer Mode" : "Platformer");
    w->backgroundColors = {Hex("#F2A07B"), Hex("#E8927A")};
    w->skyboxMaterial = SkyLook{Hex("#6A5ACD"), Hex("#FFC49B")};
    w->light = {
        Color(0.62f, 0.58f, 0.6f), Vec3(-0.3f, -1, 0.3f), Color(1, 0.93f, 0.85f), 0.8f, 45, 180};
    w->noteGradient = Keys({"#FF7A59", "#FFD166", "#7FE3E0", "#B48CFF"});
    w->passiveNoteColor = Hex("#3A2E3F");
    w->notePlane = BlockPlane();
    // One material for start and finish is enough here: EdgePlane clones it for each plane.
    auto ground = Mat("ground", Hex("#8E8A9A"), 0.15f);
    // Only the themed mode begins on the timber deck; the theme has an ordinary start plane.
    if (mode)
        w->startPlane = BrickStart();
    else
        w->startPlane = EdgePlane<StartPlane>("Start Plane", ground);
    w->finishPlane = EdgePlane<FinishPlane>("Finish Plane", ground);
    auto rock = Mat("island rock", Hex("#7A6A80"), 0.3f);
    auto grass = Mat("island grass", Hex("#8DC46B"), 0.3f);
    auto crown = Mat("tree crown", Hex("#E07A9B"), 0.35f);
    auto trunk = Mat("tree trunk", Hex("#5E3B22"));
    auto lantern = Glow("lantern", Hex("#FFD166"), 0.9f);
    w->poolableObjects.push_back(Scenery(
        "Islands",
        {Piece(
             "Islands",
             [=](Random& r, float side, std::vector<Part>& p) {
                 float x = side * r.Range(10.f, 18.f), y = r.Range(-2.f, 4.f);
                 // The island's size sets the rest: the rock is 0.7 * s high and centred 0.35 * s
                 // below y, so its top is always at y, where the slightly wider grass caps it.
                 // With s = 4 the rock goes down to y - 2.8 and the crown is 1.8 across.
                 float s = r.Range(3.f, 6.f);
                 p.push_back({RoundMesh(), rock, Vec3(x, y - s * 0.35f, 0), Vec3(s, s * 0.7f, s)});
                 p.push_back({RoundMesh(), grass, Vec3(x, y, 0), Vec3(s * 1.05f, 0.3f, s * 1.05f)});
                 p.push_back({PoleMesh(), trunk, Vec3(x, y + 0.9f, 0), Vec3(0.25f, 1.6f, 0.25f)});
                 p.push_back({BallMesh(), crown, Vec3(x, y + 2.1f, 0), Vec3(s * 0.45f)});
             }),
         Piece("Lanterns", [=](Random& r, float side, std::vector<Part>& p) {
             for (int i = 0; i < 2; ++i)
                 p.push_back(
                     {RoundMesh(), lantern,
                      Vec3(side * r.Range(7.f, 20.f), r.Range(4.f, 10.f), r.Range(-4.f, 4.f)),
                      Vec3(0.5f, 0.7f, 0.5f)});
         })}));
    // Despite its name this is a floor: opaque, and given a ground height, so a fallen runner
    // lands at -3.
    SolidGround(*w, "Mist", Mat("mist", Hex("#F6C7B0"), 0.05f), -3);
    if (mode)
        w->objects.push_back(Behaviour<PlatformerWorldCreator>("Platformer World"));
    return w;
}

// Endless rails: train-car tiles on three tracks between graffiti walls.
WorldFactory RailWorld(bool mode) {
    auto w = NewWorld(mode ? "Rails Mode" : "Rails");
    w->backgroundColors = {Hex("#FFD39A"), Hex("#FFC58A")};
    w->skyboxMaterial = SkyLook{Hex("#4AA3FF"), Hex("#FFE0B3")};
    w->light = {
        Color(0.58f, 0.56f, 0.55f), Vec3(0.4f, -1, 0.5f), Color(1, 0.95f, 0.85f), 0.85f, 40, 170};
    w->noteGradient = Keys({"#FF4D4D", "#FFB84D", "#4DD2FF"});
    w->passiveNoteColor = Hex("#3A2F2A");
    w->notePlane = TrainPlane();
    w->startPlane = EdgePlane<StartPlane>("Start Plane", Mat("platform", Hex("#B8B2A7"), 0.2f));
    w->finishPlane = EdgePlane<FinishPlane>("Finish Plane", Mat("platform", Hex("#FFD23F"), 0.2f));
    auto gravel = Mat("gravel", Hex("#8C7F73"), 0.05f);
    auto sleeper = Mat("sleeper", Hex("#6B4E3D"));
    auto rail = Mat("rail", Hex("#C9CED6"), 0.6f);
    std::vector<MaterialPtr> paint{Glow("graffiti", Hex("#FF4FD8"), 0.3f),
                                   Glow("graffiti", Hex("#3DDBFF"), 0.3f),
                                   Glow("graffiti", Hex("#FFE83B"), 0.3f)};
    auto wall = Mat("wall", Hex("#A8998C"), 0.15f);
    w->poolableObjects.push_back(Scenery(
        "Rails", {Piece("Rails", [=](Random& r, float side, std::vector<Part>& p) {
            // The three tracks lie across the middle, so they are built in one of the two side
            // calls; in both they would be there twice.
            if (side < 0)
                for (float lane : {-2.5f, 0.f, 2.5f}) {
                    // Seven sleepers per track. From below, the gravel is at -2.95, the sleepers
                    // reach -2.79 and the rails begin at -2.78, so each layer rests on the one
                    // before.
                    for (float z = -4.5f; z < 5; z += 1.5f)
                        p.push_back(
                            {BoxMesh(), sleeper, Vec3(lane, -2.85f, z), Vec3(1.9f, 0.12f, 0.3f)});
                    for (float s : {-0.55f, 0.55f})
                        p.push_back(
                            {BoxMesh(), rail, Vec3(lane + s, -2.72f, 0), Vec3(0.1f, 0.12f, 10)});
                }
            // The inner face is at 6.1, and the paint below is centred at 6.08 with a thickness of
            // 0.05, so it stands out from the wall by about 0.045.
            p.push_back({BoxMesh(), wall, Vec3(side * 6.5f, -0.5f, 0), Vec3(0.8f, 5, 10)});
            for (int i = 0; i < 2; ++i)
                p.push_back({RoundMesh(), paint[size_t(r.Range(0, int(paint.size())))],
                             Vec3(side * 6.08f, r.Range(-2.f, 1.f), r.Range(-4.f, 4.f)),
                             Vec3(0.05f, r.Range(0.6f, 1.6f), r.Range(1.5f, 3.5f)),
                             Vec3(r.Range(-20.f, 20.f), 0, 0)});
        })}));
    SolidGround(*w, "Gravel", gravel, -2.95f);
    if (mode)
        w->objects.push_back(Behaviour<RailsWorldGenerator>("Rails World"));
    return w;
}

// The star trail: floating cubes stacked up and down in deep space, a comet sprite leaving a
// fading wake of light.
WorldFactory StarTrailWorld() {
    auto w = NewWorld("Star Trail Mode");
    w->backgroundColors = {Hex("#0F3B73"), Hex("#103366")};
    w->skyboxMaterial = SkyLook{Hex("#072452"), Hex("#1D5AA6")};
    w->light = {Color(0.45f, 0.45f, 0.6f), Vec3(-0.3f, -0.8f, 0.5f), Color(1, 1, 1), 0.8f, 50, 200};
    w->noteGradient = Keys({"#7AF0FF", "#5AA8FF", "#9B7BFF", "#F07BFF"});
    w->passiveNoteColor = Hex("#061A3A");
    w->perfectColor = Hex("#FFFFFF");
    auto cube = Glow("cube", Color::White(), 0.2f);
    w->notePlane = CubePlane(cube);
    w->startPlane = EdgePlane<StartPlane>("Start Plane", Clear("start", Hex("#9BD8FF"), 0.6f));
    w->finishPlane = EdgePlane<FinishPlane>("Finish Plane", Clear("finish", Hex("#FFE83B"), 0.6f));
    auto sparkle = Glow("twinkle", Hex("#FFFFFF"), 1.f);
    w->poolableObjects.push_back(
        Scenery("Twinkles", {Piece("Twinkles", [=](Random& r, float side, std::vector<Part>& p) {
                    for (int i = 0; i < 3; ++i) {
                        // Drawn once and used for both bars, which must cross at the same point to
                        // make a star.
                        Vec3 at(side * r.Range(6.f, 25.f), r.Range(-8.f, 10.f), r.Range(-5.f, 5.f));
                        p.push_back({BoxMesh(), sparkle, at, Vec3(0.15f, 0.9f, 0.15f)});
                        p.push_back({BoxMesh(), sparkle, at, Vec3(0.9f, 0.15f, 0.15f)});
                    }
                })}));
    // The comet's wake, carried with the character: beads of light shrinking behind it.
    std::vector<Part> wake;
    static const char* kBeads[] = {"#FFFFFF", "#BFF4FF", "#7AF0FF", "#5AA8FF", "#9B7BFF"};
    for (int i = 0; i < 10; ++i) {
        // Runs from 0 to 0.9 along the ten beads: the glow falls from 0.9 to 0.45 and the size
        // from 0.8 to 0.17, while the beads trail from 0.9 to 8.1 units behind. Dividing i by 2
        // gives each of the five colours to two beads in a row.
        const float k = float(i) / 10.f;
        wake.push_back({BallMesh(), Glow("wake", Hex(kBeads[i / 2]), 0.9f - k * 0.5f),
                        Vec3(0, 0.9f, -0.9f - float(i) * 0.8f), Vec3(0.7f * (1.f - k) + 0.1f)});
    }
    w->projectedObjects.push_back(Fixed("Comet Wake", wake));
    w->projectedObjects.push_back(Particles(
        "Stars", {Color(1, 1, 1, 1), 60, {0.06f, 0.18f}, {0.f, 0.2f}, 0, {80, 40, 100}, 0, true}));
    // Written out in place of Behaviour because the component needs its character template. The
    // comet's materials are made when this object is created, not when the worlds are authored.
    auto creator = [](Engine& e, Transform* parent) -> GameObject& {
        GameObject& o = e.CreateObject("Star Trail World", parent);
        auto& c = o.AddComponent<StarTrailWorldCreator>();
        auto core = Glow("comet core", Hex("#DFF8FF"), 0.9f);
        auto halo = Clear("comet halo", Hex("#7AF0FF"), 0.35f);
        auto fin = Glow("comet fin", Hex("#9B7BFF"), 0.6f);
        auto eye = Mat("eye", Hex("#1A1040"));
        auto cheek = Glow("cheek", Hex("#FF9BD0"), 0.4f);
        // The comet looks toward +z, with its wake behind on the other side. The core has a radius
        // of 0.4 and the eyes are centred about 0.41 from its middle, so they bulge from the
        // surface; closer in they would be hidden. The halo lies over the face but lets it show
        // through.
        c.characterTemplate = Fixed(
            "Comet", {{BallMesh(), core, Vec3(0, 0.9f, 0), Vec3(0.8f)},
                      {BallMesh(), halo, Vec3(0, 0.9f, 0), Vec3(1.15f)},
                      {RoundMesh(), fin, Vec3(-0.5f, 0.95f, -0.2f), Vec3(0.35f, 0.12f, 0.5f)},
                      {RoundMesh(), fin, Vec3(0.5f, 0.95f, -0.2f), Vec3(0.35f, 0.12f, 0.5f)},
                      {RoundMesh(), fin, Vec3(0, 1.4f, -0.2f), Vec3(0.12f, 0.3f, 0.45f)},
                      {BallMesh(), eye, Vec3(-0.15f, 1.f, 0.37f), Vec3(0.1f, 0.14f, 0.06f)},
                      {BallMesh(), eye, Vec3(0.15f, 1.f, 0.37f), Vec3(0.1f, 0.14f, 0.06f)},
                      {BallMesh(), cheek, Vec3(-0.26f, 0.85f, 0.33f), Vec3(0.1f, 0.06f, 0.04f)},
                      {BallMesh(), cheek, Vec3(0.26f, 0.85f, 0.33f), Vec3(0.1f, 0.06f, 0.04f)}});
        return o;
    };
    w->objects.push_back(creator);
    return w;
}

// The order of the entries has meaning: ChooseThemeIndex skips entry 0 when it rotates, steps
// through the rest in this order and falls back to entry 1. Inserting or moving a theme changes
// which one a given number of wins leads to.
WorldSet MakeWorlds() {
    WorldSet set;
    auto add = [&](ThemeType type, const char* name, const char* detail, WorldPtr world) {
        set.themes.push_back({type, name, detail, std::move(world)});
    };
    // Held in a variable because two entries share it; calling DefaultWorld twice would build the
    // same world again.
    WorldPtr dream = DefaultWorld();
    // The automatic entry shows the first look; its world is only used when rotation fails.
    add(ThemeType::Auto, "Auto", "A new theme every few wins.", dream);
    // This has to stay second and keep a world, being the fallback entry for choices that fail.
    add(ThemeType::Default, "Dreamland", "Pastel columns over a sea of mist.", dream);
    add(ThemeType::Winter, "Winter", "Pines and snow under a pale sky.", WinterWorld());
    add(ThemeType::City, "City", "Towers lighting up at dusk.", CityWorld());
    add(ThemeType::Summer, "Summer", "Palms, sand and a turquoise sea.", SummerWorld());
    add(ThemeType::Country, "Country", "Fences, barns and rolling fields.", CountryWorld());
    add(ThemeType::Rainbow, "Rainbow", "Rainbow arches over the clouds.", RainbowWorld());
    add(ThemeType::Golden, "Golden", "Gold and marble at sunset.", GoldenWorld());
    add(ThemeType::Space, "Space", "Planets, stars and passing spacecraft.", SpaceWorld());
    add(ThemeType::Neon, "Neon", "A glowing grid in the night.", NeonWorld());
    // The last three themes pass false, so they have the look of their mode without its behaviour
    // object.
    add(ThemeType::Blocks, "Blocks", "Falling blocks and four-cell tiles.", BlockWorld(false));
    add(ThemeType::Platformer, "Platforms", "Rafts and crystals between floating islands.",
        PlatformerWorld(false));
    add(ThemeType::Rails, "Rails", "Train roofs between graffiti walls.", RailWorld(false));
    // Separate worlds from the theme entries above, so the mode's behaviour object does not turn
    // up when the same look is chosen as a theme. The star trail has no theme entry and exists
    // only here.
    set.blocksWorld = BlockWorld(true);
    set.platformerWorld = PlatformerWorld(true);
    set.railsWorld = RailWorld(true);
    set.starTrailWorld = StarTrailWorld();
    return set;
}

}  // namespace

// The worlds are made on the first call and kept until the program ends, so the reference stays
// valid. Making them creates materials and templates only; game objects appear when a template is
// called with an engine.
const WorldSet& AuthoredWorlds() {
    static const WorldSet worlds = MakeWorlds();
    return worlds;
}

}  // namespace zv
