// Sections: the pieces a character wears; faces, ears and tails; the two tables of designs;
// building one.
#include "characters/characters.h"

#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include "platform/engine/engine.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"

namespace zv::characters {
namespace {

// --- the pieces a character wears

enum class Bone { Hips, Belly, Chest, Head, UpperArm, ForeArm, Thigh, Shin };
// Meshes about one unit across, centred on the origin (see MeshOf), so a piece's size is its full
// extent: a sphere of size 0.4 reaches 0.2 from its centre.
enum class Shape { Sphere, Box, Rounded, Cylinder, Cone };
// Limb bones come in pairs; central pieces may be mirrored across the middle.
enum class Side { Centre, Both, Left, Right };

// The tables below fill this by position, so the field order is part of their format. A field
// added in the middle would shift the values after it. To reach a late field the earlier ones must
// be written out: the astronaut's helmet spells out an empty euler and Side::Centre just to set
// glass.
struct Piece {
    Bone bone;
    Shape shape;
    Color color;
    Vec3 at;    // in the bone's space; x is the character's right for a single side
    Vec3 size;  // the shape's unit size scaled
    Vec3 euler{0};
    Side side = Side::Centre;
    bool glass = false;  // see-through, glossy
};

Color Hex(std::string_view hex) {
    return Color::FromHex(hex);
}

// The look goes to BuildRunnerCharacter for the body; the pieces are then hung on that body's
// bones in list order.
struct Design {
    std::string name;
    CharacterLook look;
    std::vector<Piece> pieces;
};

// Builds the cone from 20 slices of two triangles each, one on the slope and one in the base. The
// slices share no vertices, which makes 120 in all, so the rim and the edges don't have to blend
// their normals.
std::shared_ptr<Mesh> ConeMesh() {
    auto m = std::make_shared<Mesh>("Cone");
    constexpr int kSides = 20;
    const Vec3 apex(0, 0.5f, 0);
    for (int i = 0; i < kSides; ++i) {
        // A slice covers 360 / 20 = 18 degrees. The first runs from (0.5, -0.5, 0) to about
        // (0.476, -0.5, -0.155).
        const float a0 = float(i) / kSides * 2.f * float(M_PI);
        const float a1 = float(i + 1) / kSides * 2.f * float(M_PI);
        const Vec3 p0(0.5f * std::cos(a0), -0.5f, -0.5f * std::sin(a0));
        const Vec3 p1(0.5f * std::cos(a1), -0.5f, -0.5f * std::sin(a1));
        for (const Vec3& v : {p0, p1, apex}) {
            m->vertices.push_back(v);
            m->uv.push_back({0, 0});
        }
        // The rim points come in the opposite order to the slope's, which turns this triangle's
        // face downwards, out of the cone.
        for (const Vec3& v : {Vec3(0, -0.5f, 0), p1, p0}) {
            m->vertices.push_back(v);
            m->uv.push_back({0, 0});
        }
        // Taken after both triangles are in, so it is the first of this slice's six vertices: 0
        // for the first slice, 6 for the second, 12 for the third.
        const auto b = uint32_t(m->vertices.size() - 6);
        m->indices.insert(m->indices.end(), {b, b + 1, b + 2, b + 3, b + 4, b + 5});
    }
    m->RecalculateNormals();
    // With all UVs at zero no tangent can be worked out from them, so a constant one is given to
    // each vertex.
    m->tangents.assign(m->vertices.size(), Vec4(1, 0, 0, 1));
    m->RecalculateBounds();
    return m;
}

// The meshes are made on the first call and shared by all characters, so a change to one of them
// would show on every piece of that shape. A new Shape needs an entry here, since at() throws for
// one that is missing.
const std::shared_ptr<Mesh>& MeshOf(Shape shape) {
    static const std::map<Shape, std::shared_ptr<Mesh>> meshes = {
        {Shape::Sphere, Mesh::Sphere(0.5f, 14, 20)},
        {Shape::Box, Mesh::Box()},
        {Shape::Rounded, Mesh::RoundedBox(Vec3(1), 0.3f, 3)},
        {Shape::Cylinder, Mesh::Cylinder(0.5f, 1, 20)},
        {Shape::Cone, ConeMesh()},
    };
    return meshes.at(shape);
}

// --- faces, ears and tails (in the head's space: the head is a ball of 0.17 at y 0.14)

void HumanFace(std::vector<Piece>& p, Color eyes, Color mouth = Hex("#8A2F3C")) {
    // Paired features are given for the right side, at positive x; Wear puts the other at the
    // mirrored x, here -0.062.
    p.push_back({Bone::Head,
                 Shape::Sphere,
                 Color::White(),
                 {0.062f, 0.165f, 0.128f},
                 {0.08f, 0.09f, 0.05f},
                 {},
                 Side::Both});
    // The iris must stand in front of the white to be seen: its front is at z 0.152 + 0.01 =
    // 0.162, the white's at 0.128 + 0.025 = 0.153.
    p.push_back({Bone::Head,
                 Shape::Sphere,
                 eyes,
                 {0.064f, 0.162f, 0.152f},
                 {0.045f, 0.055f, 0.02f},
                 {},
                 Side::Both});
    p.push_back({Bone::Head, Shape::Rounded, mouth, {0, 0.085f, 0.155f}, {0.07f, 0.018f, 0.02f}});
    p.push_back({Bone::Head,
                 Shape::Sphere,
                 Hex("#FF9AA8"),
                 {0.105f, 0.11f, 0.12f},
                 {0.045f, 0.03f, 0.02f},
                 {},
                 Side::Both});
}

// A wider, flatter head than the runner's ball, with a muzzle, a nose and whiskers.
void CatFace(std::vector<Piece>& p, Color fur, Color muzzle, Color eyes, Color nose) {
    // The top of this head is at 0.13 + 0.165 = 0.295, while the runner's ball reaches 0.14 + 0.17
    // = 0.31. The ball would poke through the fur, which is why Build hides it for cats.
    p.push_back({Bone::Head, Shape::Sphere, fur, {0, 0.13f, 0}, {0.4f, 0.33f, 0.34f}});
    p.push_back({Bone::Head, Shape::Sphere, muzzle, {0, 0.085f, 0.12f}, {0.17f, 0.1f, 0.1f}});
    p.push_back({Bone::Head, Shape::Sphere, nose, {0, 0.12f, 0.172f}, {0.045f, 0.03f, 0.025f}});
    p.push_back({Bone::Head,
                 Shape::Sphere,
                 eyes,
                 {0.075f, 0.17f, 0.135f},
                 {0.085f, 0.09f, 0.05f},
                 {},
                 Side::Both});
    // The slit pupil stands 0.005 in front of the eye: z 0.16 + 0.005 against 0.135 + 0.025.
    p.push_back({Bone::Head,
                 Shape::Box,
                 Hex("#111111"),
                 {0.075f, 0.17f, 0.16f},
                 {0.018f, 0.07f, 0.01f},
                 {},
                 Side::Both});
    // The two whiskers of a side fan out: the one tilted by -8 sits at y 0.074 and slopes down,
    // the one tilted by 8 sits at y 0.106 and slopes up. Mirroring flips the tilt, so the other
    // cheek fans out as well.
    for (float tilt : {-8.f, 8.f})
        p.push_back({Bone::Head,
                     Shape::Box,
                     Hex("#F5F5F5"),
                     {0.13f, 0.09f + tilt * 0.002f, 0.13f},
                     {0.14f, 0.006f, 0.006f},
                     {0, 0, tilt},
                     Side::Both});
}

// The tilt of -18 leans the right ear outwards; its mirror gets 18 and leans the other way.
void CatEars(std::vector<Piece>& p, Color outer, Color inner) {
    p.push_back({Bone::Head,
                 Shape::Cone,
                 outer,
                 {0.11f, 0.3f, -0.01f},
                 {0.13f, 0.16f, 0.08f},
                 {0, 0, -18},
                 Side::Both});
    // Smaller than the outer cone and 0.03 further forward, so its colour shows on the front of
    // the ear with a rim of fur around it.
    p.push_back({Bone::Head,
                 Shape::Cone,
                 inner,
                 {0.107f, 0.29f, 0.02f},
                 {0.08f, 0.11f, 0.03f},
                 {0, 0, -18},
                 Side::Both});
}

// A tail from the back of the hips, curling up; `tip` colours its last ball.
void Tail(std::vector<Piece>& p, Color fur, Color tip, float thickness = 0.075f) {
    // The running end of the tail, starting behind the hips; the back of the body is at negative
    // z.
    Vec3 at(0, 0.0f, -0.1f);
    const float seg = 0.17f;
    // Degrees from straight up, negative ones leaning back. The tail leaves the hips almost level
    // at -70 and ends just past upright at 5.
    for (float angle : {-70.f, -45.f, -20.f, 5.f}) {
        const float r = glm::radians(angle);
        const Vec3 dir(0, std::cos(r), std::sin(r));
        // Turning a cylinder about x by the same angle lays its long axis along dir. It is centred
        // half a segment on and made 0.02 longer than the step, so neighbours overlap by 0.01 at
        // each end and the bends show no gaps.
        p.push_back({Bone::Hips,
                     Shape::Cylinder,
                     fur,
                     at + dir * (seg * 0.5f),
                     {thickness, seg + 0.02f, thickness},
                     {angle, 0, 0}});
        at += dir * seg;
    }
    // After four steps the end is at about y 0.51, z -0.42. The ball is 1.3 times the tail's
    // thickness, 0.0975 for the default, and so covers the open end.
    p.push_back({Bone::Hips, Shape::Sphere, tip, at, Vec3(thickness * 1.3f)});
}

// --- the normal set

std::vector<Design> NormalDesigns() {
    // The place in this list is the character's number, counted from 1, and the first kFreeCount
    // are the free ones. Adding a design anywhere but at the end renumbers those after it and
    // changes which thumbnail file each of them gets.
    std::vector<Design> d;
    {
        Design c{"Dash", {Hex("#FF5C8A"), Hex("#FFD7B5"), Hex("#3D4BFF"), Color::White()}, {}};
        HumanFace(c.pieces, Hex("#3B2A20"));
        // Short brown hair and a sweat band.
        c.pieces.push_back({Bone::Head,
                            Shape::Sphere,
                            Hex("#6B3E1E"),
                            {0, 0.235f, -0.03f},
                            {0.37f, 0.25f, 0.36f}});
        // The band shows over the forehead because the hair is set back: the hair reaches z 0.15
        // there, the band about 0.1775. The tilt of -6 lifts its front edge a little.
        c.pieces.push_back({Bone::Head,
                            Shape::Cylinder,
                            Hex("#FFE14D"),
                            {0, 0.215f, 0},
                            {0.355f, 0.045f, 0.355f},
                            {-6, 0, 0}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Sunny", {Hex("#FFC93C"), Hex("#F2C29B"), Hex("#2FB57A"), Hex("#E8413C")}, {}};
        HumanFace(c.pieces, Hex("#1F6F4F"));
        // Red hair with two big pigtails, and a skirt.
        const Color hair = Hex("#D9452B");
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, hair, {0, 0.23f, -0.04f}, {0.38f, 0.27f, 0.37f}});
        // The tilt brings the top of each pigtail in towards the head and swings the lower end
        // out.
        c.pieces.push_back({Bone::Head,
                            Shape::Sphere,
                            hair,
                            {0.2f, 0.12f, -0.05f},
                            {0.13f, 0.22f, 0.13f},
                            {0, 0, 20},
                            Side::Both});
        // Sits on the upper end of the pigtail, which the tilt of 20 moves from directly above its
        // centre to about (0.162, 0.223).
        c.pieces.push_back({Bone::Head,
                            Shape::Sphere,
                            Hex("#2FB57A"),
                            {0.16f, 0.22f, -0.04f},
                            Vec3(0.06f),
                            {},
                            Side::Both});
        // The cone widens downwards from y 0.14 to -0.26. Its narrow top is buried in the body, so
        // only the flare reads as a skirt.
        c.pieces.push_back(
            {Bone::Hips, Shape::Cone, Hex("#FFC93C"), {0, -0.06f, 0}, {0.56f, 0.4f, 0.44f}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Captain", {Hex("#2F5BEA"), Hex("#FFD7B5"), Hex("#2F5BEA"), Hex("#D62839")}, {}};
        HumanFace(c.pieces, Hex("#2A2A2A"));
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#1B1B2F"), {0, 0.24f, -0.03f}, {0.37f, 0.23f, 0.36f}});
        // Mask across the eyes, a red cape, a golden belt and a chest badge.
        c.pieces.push_back(
            {Bone::Head, Shape::Rounded, Hex("#D62839"), {0, 0.165f, 0.11f}, {0.3f, 0.07f, 0.1f}});
        // Turned about x so that the hem hangs clear of the legs: the upper edge lies near z
        // -0.085 and the lower one near -0.255. It is hung on the chest and moves with it.
        c.pieces.push_back({Bone::Chest,
                            Shape::Rounded,
                            Hex("#D62839"),
                            {0, -0.12f, -0.17f},
                            {0.56f, 0.82f, 0.04f},
                            {12, 0, 0}});
        c.pieces.push_back(
            {Bone::Hips, Shape::Rounded, Hex("#FFD23F"), {0, 0.1f, 0}, {0.4f, 0.06f, 0.26f}});
        c.pieces.push_back(
            {Bone::Chest, Shape::Sphere, Hex("#FFD23F"), {0, 0.12f, 0.13f}, {0.14f, 0.14f, 0.04f}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Chef", {Color::White(), Hex("#E8B48F"), Hex("#3A3A48"), Hex("#222222")}, {}};
        HumanFace(c.pieces, Hex("#3B2A20"));
        // A tall toque, a curled moustache and a red neckerchief.
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Color::White(), {0, 0.34f, -0.01f}, {0.3f, 0.2f, 0.3f}});
        // The puff starts at y 0.37, inside the band that ends at 0.44, so the two join without a
        // gap, and it is 0.1 wider than the band.
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Color::White(), {0, 0.47f, -0.01f}, {0.4f, 0.2f, 0.38f}});
        // Each half reaches from x -0.005 to 0.075 before its tilt, so the halves overlap slightly
        // under the nose. The tilt lets the outer ends droop.
        c.pieces.push_back({Bone::Head,
                            Shape::Rounded,
                            Hex("#3B2A20"),
                            {0.035f, 0.1f, 0.16f},
                            {0.08f, 0.025f, 0.02f},
                            {0, 0, -12},
                            Side::Both});
        // Turned by 180 about x to hang with its point down. The wizard's beard uses the same
        // turn.
        c.pieces.push_back({Bone::Chest,
                            Shape::Cone,
                            Hex("#E63946"),
                            {0, 0.12f, 0.1f},
                            {0.22f, 0.2f, 0.06f},
                            {180, 0, 0}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Astro", {Hex("#ECEFF4"), Hex("#8D5B3F"), Hex("#C8CED8"), Hex("#FF8C1A")}, {}};
        // The mouth colour is passed here in place of the default dark red, to stand out against
        // this design's darker face.
        HumanFace(c.pieces, Hex("#111111"), Hex("#F2F2F2"));
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#1A1A1A"), {0, 0.23f, -0.03f}, {0.36f, 0.24f, 0.35f}});
        // A glass bubble helmet, an orange backpack and a blue panel on the chest.
        c.pieces.push_back({Bone::Head,
                            Shape::Sphere,
                            Hex("#9FD8FF"),
                            {0, 0.15f, 0.01f},
                            Vec3(0.5f),
                            {},
                            Side::Centre,
                            true});
        c.pieces.push_back(
            {Bone::Chest, Shape::Rounded, Hex("#FF8C1A"), {0, 0.08f, -0.2f}, {0.36f, 0.4f, 0.16f}});
        c.pieces.push_back(
            {Bone::Chest, Shape::Rounded, Hex("#2F80ED"), {0, 0.1f, 0.13f}, {0.18f, 0.12f, 0.04f}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Pirate", {Hex("#F4F1EA"), Hex("#F0C090"), Hex("#5A3A22"), Hex("#1B1B1B")}, {}};
        HumanFace(c.pieces, Hex("#3B2A20"));
        // Stripes, a black tricorn, an eye patch and a beard.
        for (float y : {0.0f, 0.12f, 0.24f})
            c.pieces.push_back({Bone::Chest,
                                Shape::Rounded,
                                Hex("#C1121F"),
                                {0, y - 0.02f, 0},
                                {0.46f, 0.05f, 0.28f}});
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#1B1B1B"), {0, 0.28f, 0}, {0.5f, 0.04f, 0.42f}});
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#1B1B1B"), {0, 0.33f, 0}, {0.32f, 0.16f, 0.3f}});
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#F2C94C"), {0, 0.35f, 0.13f}, {0.07f, 0.07f, 0.02f}});
        // Left at Side::Centre with a negative x, so it covers the left eye only; Side::Both would
        // patch both. Its front at z 0.165 is just ahead of the iris at 0.162.
        c.pieces.push_back({Bone::Head,
                            Shape::Sphere,
                            Hex("#111111"),
                            {-0.062f, 0.165f, 0.15f},
                            {0.09f, 0.09f, 0.03f}});
        c.pieces.push_back({Bone::Head,
                            Shape::Box,
                            Hex("#111111"),
                            {0, 0.2f, 0.1f},
                            {0.36f, 0.015f, 0.2f},
                            {0, 0, -20}});
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#5A3A22"), {0, 0.03f, 0.1f}, {0.22f, 0.14f, 0.14f}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Wizard", {Hex("#6A3FB5"), Hex("#F2D0B0"), Hex("#6A3FB5"), Hex("#3A2470")}, {}};
        HumanFace(c.pieces, Hex("#2B6CB0"));
        // A starry cone hat with a brim, a long white beard and a robe to the ankles.
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#4B2A8A"), {0, 0.27f, 0}, {0.52f, 0.03f, 0.52f}});
        // The base at about y 0.26 sinks into the brim at 0.27, and the tilt of -12 carries the
        // tip back to around z -0.08.
        c.pieces.push_back({Bone::Head,
                            Shape::Cone,
                            Hex("#4B2A8A"),
                            {0, 0.5f, -0.03f},
                            {0.34f, 0.48f, 0.34f},
                            {-12, 0, 0}});
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#FFD23F"), {0.06f, 0.42f, 0.13f}, Vec3(0.06f)});
        c.pieces.push_back({Bone::Head,
                            Shape::Cone,
                            Hex("#F2F2F2"),
                            {0, -0.04f, 0.12f},
                            {0.24f, 0.32f, 0.12f},
                            {180, 0, 0}});
        // Nearly a unit tall, from y 0.15 down to -0.75. It hangs from the hips, so it doesn't
        // bend with the legs.
        c.pieces.push_back(
            {Bone::Hips, Shape::Cone, Hex("#6A3FB5"), {0, -0.3f, 0}, {0.6f, 0.9f, 0.5f}});
        d.push_back(std::move(c));
    }
    {
        Design c{"Knight", {Hex("#B8C2CC"), Hex("#E8B48F"), Hex("#8795A3"), Hex("#59636E")}, {}};
        HumanFace(c.pieces, Hex("#2A2A2A"));
        // An open helmet with a red plume, and a round shield on the left arm.
        c.pieces.push_back({Bone::Head,
                            Shape::Cylinder,
                            Hex("#9AA5B1"),
                            {0, 0.22f, -0.02f},
                            {0.4f, 0.24f, 0.38f}});
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#9AA5B1"), {0, 0.33f, -0.02f}, {0.4f, 0.16f, 0.38f}});
        c.pieces.push_back({Bone::Head,
                            Shape::Sphere,
                            Hex("#D62839"),
                            {0, 0.46f, -0.1f},
                            {0.09f, 0.24f, 0.3f},
                            {-20, 0, 0}});
        // A piece for a single side is worn exactly as written, with no mirroring, so the negative
        // x already points away from the body on the left arm. The turn of 90 about z makes the
        // flat disc face sideways.
        c.pieces.push_back({Bone::ForeArm,
                            Shape::Cylinder,
                            Hex("#D62839"),
                            {-0.09f, -0.12f, 0},
                            {0.36f, 0.04f, 0.36f},
                            {0, 0, 90},
                            Side::Left});
        // The boss reaches x -0.125 and the shield's face -0.11, so it stands out by 0.015.
        c.pieces.push_back({Bone::ForeArm,
                            Shape::Cylinder,
                            Hex("#FFD23F"),
                            {-0.115f, -0.12f, 0},
                            {0.14f, 0.02f, 0.14f},
                            {0, 0, 90},
                            Side::Left});
        d.push_back(std::move(c));
    }
    return d;
}

// --- the cat set

struct Fur {
    // Filled by position in CatDesigns, so the order of these eight colours must match the lists
    // there.
    Color body, head, limbs, paws, muzzle, eyes, nose, ear;
};

// Makes the parts that all cats share. The head colour goes only to the worn pieces, since the
// runner's own ball is hidden. The tail is left to each design, because its colours and thickness
// differ from cat to cat.
Design Cat(std::string name, const Fur& f) {
    Design c{std::move(name), {f.body, f.paws, f.limbs, f.paws}, {}};
    CatFace(c.pieces, f.head, f.muzzle, f.eyes, f.nose);
    CatEars(c.pieces, f.head, f.ear);
    return c;
}

std::vector<Design> CatDesigns() {
    std::vector<Design> d;
    const Color pink = Hex("#FF8FA3"), green = Hex("#9BE15D"), amber = Hex("#FFB627");
    {
        const Color fur = Hex("#F28C28"), stripe = Hex("#B85C12");
        Design c =
            Cat("Ginger", {fur, fur, fur, Hex("#FFF3E0"), Hex("#FFF3E0"), green, pink, pink});
        for (float y : {0.02f, 0.14f, 0.26f})
            c.pieces.push_back(
                {Bone::Chest, Shape::Rounded, stripe, {0, y, 0}, {0.46f, 0.04f, 0.28f}});
        // Two marks on the brow, tipped back by 30 degrees to follow the curve of the head.
        for (float x : {-0.05f, 0.05f})
            c.pieces.push_back({Bone::Head,
                                Shape::Box,
                                stripe,
                                {x, 0.27f, 0.08f},
                                {0.025f, 0.07f, 0.05f},
                                {-30, 0, 0}});
        Tail(c.pieces, fur, stripe);
        d.push_back(std::move(c));
    }
    {
        const Color fur = Hex("#8A939E");
        Design c = Cat("Smokey", {fur, fur, Hex("#6E7781"), Hex("#C9CED4"), Hex("#C9CED4"), amber,
                                  Hex("#4A4A4A"), pink});
        // A blue collar with a golden bell.
        c.pieces.push_back(
            {Bone::Chest, Shape::Cylinder, Hex("#2F80ED"), {0, 0.29f, 0}, {0.3f, 0.05f, 0.24f}});
        c.pieces.push_back(
            {Bone::Chest, Shape::Sphere, Hex("#FFD23F"), {0, 0.25f, 0.13f}, Vec3(0.08f)});
        // Thicker than the default 0.075; the ball at the end grows with it to 0.117.
        Tail(c.pieces, fur, Hex("#6E7781"), 0.09f);
        d.push_back(std::move(c));
    }
    {
        const Color fur = Hex("#1E1E24");
        Design c = Cat("Tux", {fur, fur, fur, Color::White(), Color::White(), Hex("#7ED957"), pink,
                               Hex("#4A4A55")});
        // A white shirt front and a red bow tie.
        c.pieces.push_back(
            {Bone::Chest, Shape::Rounded, Color::White(), {0, 0.1f, 0.1f}, {0.22f, 0.3f, 0.08f}});
        // Each cone lies on its side with its point inwards: it is 0.12 long and centred at x
        // 0.06, so it runs from 0 to 0.12 and meets its mirror at the middle.
        c.pieces.push_back({Bone::Chest,
                            Shape::Cone,
                            Hex("#E63946"),
                            {0.06f, 0.25f, 0.15f},
                            {0.1f, 0.12f, 0.05f},
                            {0, 0, 90},
                            Side::Both});
        Tail(c.pieces, fur, Color::White());
        d.push_back(std::move(c));
    }
    {
        const Color fur = Hex("#F7F7F7");
        Design c = Cat("Snow", {fur, fur, fur, fur, fur, Hex("#4FB3FF"), pink, pink});
        // A big pink bow between the ears and a pink skirt.
        c.pieces.push_back({Bone::Head,
                            Shape::Cone,
                            Hex("#FF5C8A"),
                            {0.07f, 0.3f, 0.06f},
                            {0.12f, 0.14f, 0.06f},
                            {0, 0, 90},
                            Side::Both});
        // The knot hides the place where the points of the two bow halves meet, at x 0.
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, Hex("#FF5C8A"), {0, 0.3f, 0.06f}, Vec3(0.06f)});
        c.pieces.push_back(
            {Bone::Hips, Shape::Cone, Hex("#FF8FB8"), {0, -0.06f, 0}, {0.54f, 0.36f, 0.42f}});
        Tail(c.pieces, fur, fur, 0.09f);
        d.push_back(std::move(c));
    }
    {
        const Color cream = Hex("#F3E3C3"), point = Hex("#4A3226");
        // The dark colour is passed for the paws, muzzle, nose and ears alike; the mask and the
        // tail below add the rest.
        Design c = Cat("Siam", {cream, cream, cream, point, point, Hex("#3FA9F5"), point, point});
        // Dark points: the face mask, the ears, the paws and a dark tail; a green scarf.
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, point, {0, 0.11f, 0.075f}, {0.24f, 0.18f, 0.15f}});
        c.pieces.push_back(
            {Bone::Chest, Shape::Cylinder, Hex("#2FB57A"), {0, 0.28f, 0}, {0.32f, 0.07f, 0.26f}});
        Tail(c.pieces, point, point);
        d.push_back(std::move(c));
    }
    {
        const Color fur = Hex("#2B2B33");
        Design c = Cat("Shadow",
                       {fur, fur, fur, fur, Hex("#3C3C46"), Hex("#FFD23F"), pink, Hex("#D62839")});
        // A ninja's red headband with streaming ends, and a red sash.
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#D62839"), {0, 0.2f, 0}, {0.41f, 0.05f, 0.35f}});
        // Mirroring reverses the turn of 25 about y but keeps the 20 about x, so the ends point to
        // opposite sides at the same slope.
        c.pieces.push_back({Bone::Head,
                            Shape::Rounded,
                            Hex("#D62839"),
                            {0.05f, 0.17f, -0.22f},
                            {0.05f, 0.03f, 0.18f},
                            {20, 25, 0},
                            Side::Both});
        c.pieces.push_back({Bone::Belly,
                            Shape::Rounded,
                            Hex("#D62839"),
                            {0, 0.04f, 0},
                            {0.4f, 0.07f, 0.26f},
                            {0, 0, 12}});
        Tail(c.pieces, fur, fur);
        d.push_back(std::move(c));
    }
    {
        const Color fur = Hex("#E0A96D");
        Design c = Cat("Majesty", {Hex("#7B2CBF"), fur, Hex("#7B2CBF"), fur, Hex("#FFF1DC"),
                                   Hex("#7ED957"), pink, pink});
        // A golden crown and an ermine-trimmed royal cape.
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#FFC300"), {0, 0.3f, 0}, {0.22f, 0.08f, 0.22f}});
        // Five points 72 degrees apart on a circle of 0.1, just inside the crown's radius of 0.11.
        // The first is at the front, (0, 0.1) in x and z, the second at about (0.095, 0.031).
        // Their bases at y 0.33 sink 0.01 into the band.
        for (int i = 0; i < 5; ++i) {
            const float a = float(i) / 5 * 2 * float(M_PI);
            c.pieces.push_back({Bone::Head,
                                Shape::Cone,
                                Hex("#FFC300"),
                                {0.1f * std::sin(a), 0.37f, 0.1f * std::cos(a)},
                                {0.05f, 0.08f, 0.05f}});
        }
        c.pieces.push_back({Bone::Chest,
                            Shape::Rounded,
                            Hex("#C1121F"),
                            {0, -0.1f, -0.17f},
                            {0.6f, 0.85f, 0.04f},
                            {10, 0, 0}});
        c.pieces.push_back({Bone::Chest,
                            Shape::Cylinder,
                            Color::White(),
                            {0, 0.27f, -0.02f},
                            {0.5f, 0.08f, 0.36f}});
        Tail(c.pieces, fur, Color::White());
        d.push_back(std::move(c));
    }
    {
        const Color white = Hex("#FFF8EE"), orange = Hex("#E8832E"), black = Hex("#2A2A2A");
        Design c = Cat("Patches", {white, white, white, white, white, Hex("#F5A623"), pink, pink});
        // Calico patches, and a wide straw hat with a ribbon.
        c.pieces.push_back(
            {Bone::Head, Shape::Sphere, orange, {-0.08f, 0.2f, 0.05f}, {0.2f, 0.16f, 0.26f}});
        // Side::Centre with an x off the middle gives a single patch, not a pair, which keeps the
        // markings uneven.
        c.pieces.push_back(
            {Bone::Chest, Shape::Sphere, black, {0.12f, 0.14f, 0.05f}, {0.2f, 0.2f, 0.24f}});
        c.pieces.push_back(
            {Bone::Belly, Shape::Sphere, orange, {-0.1f, 0.08f, 0.04f}, {0.2f, 0.18f, 0.22f}});
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#F2D27A"), {0, 0.29f, 0}, {0.62f, 0.03f, 0.62f}});
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#F2D27A"), {0, 0.34f, 0}, {0.3f, 0.1f, 0.3f}});
        // Only 0.01 wider than the hat's crown, so it shows as a thin ring just above the brim.
        c.pieces.push_back(
            {Bone::Head, Shape::Cylinder, Hex("#2F80ED"), {0, 0.31f, 0}, {0.31f, 0.035f, 0.31f}});
        Tail(c.pieces, orange, black);
        d.push_back(std::move(c));
    }
    return d;
}

const std::vector<Design>& Designs(bool cat) {
    // Both tables are built on the first call for either set and never change afterwards, so the
    // references that Name and Build take from them stay valid.
    static const std::vector<Design> normal = NormalDesigns(), cats = CatDesigns();
    return cat ? cats : normal;
}

// --- building one

Transform* BoneOf(const CharacterRig& rig, Bone bone, bool right) {
    // The side matters only for the four limb bones; the central ones ignore it. A null result
    // means the rig lacks that bone, and Wear then leaves the piece out.
    switch (bone) {
        case Bone::Hips:
            return rig.spine;
        case Bone::Belly:
            // The rig has no field for this bone, so it is looked up by name under the spine.
            // Renaming it in the rig would make belly pieces disappear without an error.
            return rig.spine ? rig.spine->Find("spine.002") : nullptr;
        case Bone::Chest:
            return rig.chest;
        case Bone::Head:
            return rig.head;
        case Bone::UpperArm:
            return right ? rig.rightUpperArm : rig.leftUpperArm;
        case Bone::ForeArm:
            return right ? rig.rightForeArm : rig.leftForeArm;
        case Bone::Thigh:
            return right ? rig.rightThigh : rig.leftThigh;
        case Bone::Shin:
            return right ? rig.rightShin : rig.leftShin;
    }
    return nullptr;
}

// Lives for one Build, so pieces of the same colour on a character share a material while two
// characters don't share through it.
struct Wardrobe {
    std::map<std::pair<uint32_t, bool>, MaterialPtr> materials;

    MaterialPtr Of(const Color& c, bool glass) {
        // Packs the channels into eight bits each, which expects values from 0 to 1; opaque white
        // gives 0xFFFFFFFF. Fractions are cut off, 0.5 becoming 127, so two colours closer than
        // one step end up with the material of whichever came first.
        const uint32_t key = uint32_t(c.r * 255) << 24 | uint32_t(c.g * 255) << 16 |
                             uint32_t(c.b * 255) << 8 | uint32_t(c.a * 255);
        // Indexing adds an empty entry for a new key, and the reference lets the block below fill
        // it in place. Glass is part of the key because the same colour may be needed both solid
        // and see-through.
        MaterialPtr& m = materials[{key, glass}];
        if (!m) {
            m = MakeMaterial(glass ? "Character Glass" : "Character", c);
            m->rim = 0.4f;
            if (glass) {
                m->opacity = 0.3f;
                m->blend = BlendMode::Transparent;
                m->rim = 0.9f;
            }
        }
        return m;
    }
};

// Hangs one piece on its bone as a child object, so it follows the bone's movement with no further
// code.
void Wear(Engine& engine, CharacterRig& rig, Wardrobe& wardrobe, const Piece& piece, bool right,
          bool mirrored) {
    Transform* bone = BoneOf(rig, piece.bone, right);
    if (!bone)
        return;
    GameObject& o = engine.CreateObject(bone->gameObject().name + " wear", bone);
    Vec3 at = piece.at, euler = piece.euler;
    // A reflection across x = 0 reverses the turns about y and z and keeps the one about x. A
    // right ear at x 0.11 tilted by -18 becomes a left one at -0.11 tilted by 18. The scale stays
    // positive, so the mesh isn't turned inside out.
    if (mirrored) {
        at.x = -at.x;
        euler.y = -euler.y;
        euler.z = -euler.z;
    }
    o.transform().localPosition = at;
    o.transform().localRotation = Euler(euler.x, euler.y, euler.z);
    o.transform().localScale = piece.size;
    // Listed in the rig too, so code that goes through the rig's renderers reaches the worn pieces
    // as well as the body.
    rig.renderers.push_back(
        &o.AddComponent<MeshRenderer>(MeshOf(piece.shape), wardrobe.Of(piece.color, piece.glass)));
}

}  // namespace

int Count(bool cat) {
    return int(Designs(cat).size());
}

// What remains of the set after the free ones, so each table has to hold at least kFreeCount
// designs.
int RewardedCount(bool cat) {
    return Count(cat) - kFreeCount;
}

bool IsFree(int number) {
    return number >= 1 && number <= kFreeCount;
}

// An unknown number falls back to the first character, not to the nearest one: with eight designs
// both 0 and 9 give 1.
int Clamp(bool cat, int number) {
    return number >= 1 && number <= Count(cat) ? number : 1;
}

const std::string& Name(bool cat, int number) {
    return Designs(cat)[size_t(Clamp(cat, number) - 1)].name;
}

// File numbers start at 0: number 1 is "0.png" for a runner and "cat_0.png" for a cat. The number
// is used as given, without Clamp, so it should already be in range.
std::string ThumbnailFile(bool cat, int number) {
    return std::string(cat ? "cat_" : "") + std::to_string(number - 1) + ".png";
}

CharacterRig Build(Engine& engine, bool cat, int number, Transform* parent,
                   const std::string& name) {
    const Design& design = Designs(cat)[size_t(Clamp(cat, number) - 1)];
    // The body has to come first, because the pieces look up their bones in the rig it returns.
    CharacterRig rig = BuildRunnerCharacter(engine, design.look, parent, name);
    Wardrobe wardrobe;
    for (const Piece& p : design.pieces) {
        switch (p.side) {
            case Side::Centre:
                // The side passed here has no effect on a central bone; a limb piece left at
                // Side::Centre would land on the right limb.
                Wear(engine, rig, wardrobe, p, true, false);
                break;
            case Side::Both:
                // A limb piece is given for the right limb; the left one gets its mirror.
                Wear(engine, rig, wardrobe, p, true, false);
                // Both flags change together: the left limb is chosen and the placement reflected.
                // On a central bone, such as the head, only the reflection matters.
                Wear(engine, rig, wardrobe, p, false, true);
                break;
            case Side::Left:
                Wear(engine, rig, wardrobe, p, false, false);
                break;
            case Side::Right:
                Wear(engine, rig, wardrobe, p, true, false);
                break;
        }
    }
    // The worn pieces are children of the head as well, but their names end in " wear", so the
    // search by name hides just the ball.
    if (cat) {
        // The cat's head replaces the runner's ball.
        if (rig.head)
            for (Transform* child : rig.head->children())
                if (child->gameObject().name == "head mesh")
                    if (auto* r = child->gameObject().GetComponent<MeshRenderer>())
                        r->visible = false;
    }
    auto& id = rig.root->AddComponent<CharacterIdentity>();
    id.cat = cat;
    // Stores the number after the fallback, so the identity matches the design that was really
    // built: a request for 9 out of eight is recorded as 1.
    id.number = Clamp(cat, number);
    return rig;
}

}  // namespace zv::characters
