/*
 * Checks the geometry, rendering and particle data that scenes are built from. Shapes are
 * generated and measured directly: indices, normals, winding and bounds. Renderer tests go through
 * an engine, since activation, destruction and transforms decide which renderers are listed and
 * where their bounds lie. Particle tests either let engine frames drive the emitter or stop it and
 * use Emit and Simulate for exact numbers. The last test builds a character rig and looks up its
 * bones by path.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/engine/character.h"
#include "platform/engine/engine.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/particles.h"

namespace zv {
namespace {

// Every shape: indices in range, unit normals, and triangles wound so that their face normal
// agrees with their vertex normals (a wrong winding is culled and the face vanishes).
struct ShapeCase {
    // Also becomes the suffix of the generated test name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    // A factory and not a mesh, so the shape is built inside the test and not while the suite is
    // being registered.
    std::function<std::shared_ptr<Mesh>()> make;
    // Expected full extents of the bounds, not half extents.
    Vec3 size;
};
// GoogleTest finds this by argument-dependent lookup and prints the name in failures in place of
// the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class MeshShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(MeshShapes, AreClosedOutwardAndSized) {
    auto m = GetParam().make();
    ASSERT_FALSE(m->indices.empty());
    ASSERT_EQ(m->normals.size(), m->vertices.size());
    ASSERT_EQ(m->uv.size(), m->vertices.size());
    // Asserted, not just expected, because the loops below use these indices to read vertices and
    // normals; a bad one must end the test first.
    for (uint32_t i : m->indices)
        ASSERT_LT(i, m->vertices.size());
    for (const Vec3& n : m->normals)
        EXPECT_NEAR(glm::length(n), 1.f, 1e-4f);
    int wrong = 0, faces = 0;
    for (size_t i = 0; i < m->indices.size(); i += 3) {
        const Vec3 &a = m->vertices[m->indices[i]], &b = m->vertices[m->indices[i + 1]],
                   &c = m->vertices[m->indices[i + 2]];
        // The length of the cross product is twice the triangle's area, so a near-zero length
        // marks a triangle with no usable direction.
        Vec3 f = glm::cross(b - a, c - a);
        if (glm::length(f) < 1e-7f)
            continue;  // a degenerate sliver draws nothing either way
        ++faces;
        // The sum is left unnormalised, as only the sign of the dot product matters.
        Vec3 n = m->normals[m->indices[i]] + m->normals[m->indices[i + 1]] +
                 m->normals[m->indices[i + 2]];
        // Adds one for each triangle facing against its normals; a face at right angles to them
        // counts as wrong too.
        wrong += glm::dot(f, n) <= 0;
    }
    // Without this, a mesh made only of slivers would pass with zero wrong faces.
    EXPECT_GT(faces, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_NEAR(m->bounds().size().x, GetParam().size.x, 1e-4f);
    EXPECT_NEAR(m->bounds().size().y, GetParam().size.y, 1e-4f);
    EXPECT_NEAR(m->bounds().size().z, GetParam().size.z, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, MeshShapes,
    ::testing::Values(ShapeCase{"Box",
                                [] {
                                    return Mesh::Box({2, 1, 3});
                                },
                                {2, 1, 3}},
                      ShapeCase{"RoundedBox",
                                [] {
                                    return Mesh::RoundedBox({2, 1, 3}, 0.2f, 4);
                                },
                                {2, 1, 3}},
                      ShapeCase{"RoundedBoxFullRadius",
                                [] {
                                    // The radius is far larger than half the box, 0.5, and the
                                    // bounds must still come out at the requested size.
                                    return Mesh::RoundedBox({1, 1, 1}, 5.f, 3);
                                },
                                {1, 1, 1}},
                      ShapeCase{"Quad",
                                [] {
                                    // A quad stands in the xy plane, so its z extent is zero; the
                                    // plane in the next case lies in xz and is flat in y.
                                    return Mesh::Quad({2, 4});
                                },
                                {2, 4, 0}},
                      ShapeCase{"Plane",
                                [] {
                                    return Mesh::Plane({2, 4});
                                },
                                {2, 0, 4}},
                      ShapeCase{
                          "Cylinder", [] { return Mesh::Cylinder(0.5f, 2.f, 12); }, {1, 2, 1}},
                      ShapeCase{"Sphere", [] { return Mesh::Sphere(1.f, 8, 12); }, {2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Mesh, RoundedBoxKeepsItsRadiusAtTheCorners) {
    auto m = Mesh::RoundedBox({2, 2, 2}, 0.5f, 4);
    // Every vertex lies on the inner box grown by the radius: no sharp corner remains.
    for (const Vec3& v : m->vertices) {
        // Half the box is 1 and the radius 0.5, so the inner box reaches 0.5 each way, and
        // clamping finds its nearest point. The face point (1, 0, 0) is 0.5 away from (0.5, 0, 0),
        // while a sharp corner at (1, 1, 1) would be about 0.87 away.
        Vec3 core = glm::clamp(v, Vec3(-0.5f), Vec3(0.5f));
        EXPECT_NEAR(glm::length(v - core), 0.5f, 1e-4f);
    }
}

TEST(Mesh, GridFollowsTheCellLayout) {
    auto m = Mesh::Grid(2, 3);
    EXPECT_EQ(m->name, "Procedural Grid");
    // 2 by 3 cells need 3 by 4 vertices, stored row by row. Vertex 5 is therefore column 2 of row
    // 1, and its uv is (2/2, 1/3).
    ASSERT_EQ(m->vertices.size(), 12u);
    EXPECT_EQ(m->vertices[5], Vec3(2, 1, 0));
    EXPECT_EQ(m->uv[5], Vec2(1, 1.f / 3.f));
    EXPECT_EQ(m->tangents[0], Vec4(1, 0, 0, -1));
    // Two triangles, six indices, for each cell.
    ASSERT_EQ(m->indices.size(), 2u * 3u * 6u);
    // The first cell: (a, a + xSize + 1, a + 1), (a + 1, a + xSize + 1, a + xSize + 2).
    EXPECT_EQ(std::vector<uint32_t>(m->indices.begin(), m->indices.begin() + 6),
              (std::vector<uint32_t>{0, 3, 1, 1, 3, 4}));
    for (const Vec3& n : m->normals)
        EXPECT_EQ(n, Vec3(0, 0, -1));
    EXPECT_TRUE(Mesh::Grid(0, 0)->indices.empty());
}

TEST(Mesh, CopyIsANewMeshAndEditsAreSeen) {
    auto a = Mesh::Box();
    Mesh b = *a;
    // A copy gets its own id, so the two meshes can be told apart even while their contents are
    // equal.
    EXPECT_NE(a->id(), b.id());
    uint64_t v = b.version();
    // An edit takes two steps, the vertex write and then RecalculateBounds. The larger version and
    // the bounds reaching x = 9 are checked after both.
    b.vertices[0] = Vec3(9);
    b.RecalculateBounds();
    EXPECT_GT(b.version(), v);
    EXPECT_NEAR(b.bounds().max().x, 9.f, 1e-6f);
}

TEST(MeshRenderer, OwnMaterialIsCopiedOnceAndLeavesTheSharedOne) {
    Engine e;
    auto shared = MakeMaterial("tile", Color(1, 0, 0));
    GameObject& a = e.CreateObject("a");
    auto& ra = a.AddComponent<MeshRenderer>(Mesh::SharedBox(), shared);
    GameObject& b = e.CreateObject("b");
    auto& rb = b.AddComponent<MeshRenderer>(Mesh::SharedBox(), shared);
    // The first call copies the shared material and points this renderer's sharedMaterial at the
    // copy, which is why ra.sharedMaterial reads green below while the original stays red.
    Material& own = ra.material();
    own.color = Color(0, 1, 0);
    EXPECT_EQ(&own, &ra.material());  // reused, not copied again
    EXPECT_EQ(shared->color, Color(1, 0, 0));
    EXPECT_EQ(rb.sharedMaterial, shared);
    EXPECT_EQ(ra.sharedMaterial->color, Color(0, 1, 0));
    // Pointing it at another material and asking again makes a fresh copy of that one.
    ra.sharedMaterial = shared;
    // Red shows the copy was taken from the newly assigned material; the earlier green copy was
    // not handed back.
    EXPECT_EQ(ra.material().color, Color(1, 0, 0));
}

TEST(MeshRenderer, RegistryHoldsOnlyLiveRenderers) {
    auto count = [](Engine& e) {
        int n = 0;
        // The registry is not tied to one engine, so renderers are filtered by their owner before
        // counting.
        for (MeshRenderer* r : MeshRenderer::All())
            n += &r->engine() == &e;
        return n;
    };
    Engine e;
    GameObject& parent = e.CreateObject("parent");
    GameObject& a = e.CreateObject("a", &parent.transform());
    auto& r = a.AddComponent<MeshRenderer>(Mesh::SharedBox(), MakeMaterial("m", Color::White()));
    EXPECT_EQ(count(e), 1);
    // Only the parent is switched off, yet the child's renderer has to leave the registry with it.
    parent.SetActive(false);
    EXPECT_EQ(count(e), 0);
    parent.SetActive(true);
    r.SetEnabled(false);
    EXPECT_EQ(count(e), 0);
    // Enabled again so the renderer is listed when its object is destroyed; otherwise the count
    // would already be zero and the last check would prove nothing.
    r.SetEnabled(true);
    e.Destroy(a);
    e.Step();
    EXPECT_EQ(count(e), 0);
}

TEST(MeshRenderer, WorldBoundsFollowScaleAndTurn) {
    Engine e;
    GameObject& o = e.CreateObject("o");
    o.transform().localPosition = {10, 0, 0};
    o.transform().localScale = {2, 1, 4};
    // Scale applies before rotation: the unit box becomes 2 by 1 by 4, and the quarter turn about
    // y swaps x and z.
    o.transform().localRotation = Euler(0, 90, 0);
    auto& r = o.AddComponent<MeshRenderer>(Mesh::SharedBox(), MakeMaterial("m", Color::White()));
    Bounds b = r.worldBounds();
    EXPECT_NEAR(b.center.x, 10.f, 1e-5f);
    EXPECT_NEAR(b.size().x, 4.f, 1e-5f);  // the long side now lies along x
    EXPECT_NEAR(b.size().z, 2.f, 1e-5f);
}

// --------------------------------------------------------------- particles

struct Fountain {
    // These members are initialised in declaration order, and each needs the one before it: the
    // engine creates the object, and the object holds the emitter. Every Fountain passes the same
    // engine arguments, so two of them run alike.
    Engine engine{nullptr, 7};
    GameObject& object = engine.CreateObject("ps");
    ParticleEmitter& ps = object.AddComponent<ParticleEmitter>();
};

TEST(Particles, RateAndBurstsEmitOnTime) {
    Fountain f;
    f.ps.rateOverTime = 30;
    f.ps.duration = 1;
    // Longer than the whole test, so no particle dies and the count equals the number emitted.
    f.ps.startLifetime = 10;
    // Fires half a second into each cycle; the lower and upper counts are equal, so it adds
    // exactly 5.
    f.ps.bursts = {{0.5f, 5, 5}};
    f.engine.RunFrames(30);  // half a second at 60 Hz
    EXPECT_NEAR(double(f.ps.particleCount()), 15 + 5, 1);
    f.engine.RunFrames(30);
    EXPECT_NEAR(double(f.ps.particleCount()), 30 + 5, 1);
    // The next cycle fires its burst again.
    f.engine.RunFrames(31);
    // 91 frames are just over 1.5 s, which carries the emitter past the second burst: about 45
    // from the rate and 10 from two bursts. The tolerance of 1 allows for rounding at a frame edge
    // but could not hide a missing burst.
    EXPECT_NEAR(double(f.ps.particleCount()), 45 + 10, 1);
}

TEST(Particles, NonLoopingStopsAndParticlesDieOfAge) {
    Fountain f;
    f.ps.looping = false;
    f.ps.duration = 0.5f;
    f.ps.rateOverTime = 0;
    f.ps.bursts = {{0, 8, 8}};
    f.ps.startLifetime = 0.25f;
    f.engine.Step();
    EXPECT_EQ(f.ps.particleCount(), 8u);
    // A full second, past both the 0.5 s duration and the 0.25 s lifetime.
    f.engine.RunFrames(60);
    EXPECT_FALSE(f.ps.isEmitting());
    EXPECT_EQ(f.ps.particleCount(), 0u);
    EXPECT_FALSE(f.ps.isAlive());
    f.ps.Emit(3);  // an explicit emit works when stopped
    EXPECT_EQ(f.ps.particleCount(), 3u);
}

TEST(Particles, GravityColourAndSizeOverLife) {
    Fountain f;
    f.ps.playOnAwake = false;
    // Stopped so that Emit is the only source of particles.
    f.ps.Stop();
    f.ps.startSpeed = 0;
    f.ps.gravity = 1;
    f.ps.startLifetime = 2;
    f.ps.startSize = 1;
    f.ps.startColor = Color(1, 1, 1, 1);
    f.ps.colorOverLifetime = Gradient::Between(Color(1, 0, 0, 1), Color(0, 0, 1, 0));
    f.ps.sizeOverLifetime = AnimationCurve::Linear(0, 1, 1, 0);
    // Moved before emitting, because a particle takes its start from where the emitter is at that
    // moment.
    f.object.transform().localPosition = {0, 5, 0};
    f.ps.Emit(1);
    // One second of a two-second life, so colour and size are both read halfway along their
    // ranges. The expected fall is the full 9.81, which needs the velocity updated before the
    // position.
    f.ps.Simulate(1.0f);
    const Particle& p = f.ps.particles().at(0);
    EXPECT_NEAR(p.position.y, 5.f - 9.81f, 1e-3f);  // one step of explicit Euler
    EXPECT_NEAR(p.color.r, 0.5f, 1e-4f);
    EXPECT_NEAR(p.color.b, 0.5f, 1e-4f);
    EXPECT_NEAR(p.color.a, 0.5f, 1e-4f);
    EXPECT_NEAR(p.size, 0.5f, 1e-4f);
}

TEST(Particles, EachParticleTakesOneOfTheStartColours) {
    Fountain f;
    f.ps.playOnAwake = false;
    f.ps.Stop();
    const std::vector<Color> colours = {Color(1, 0, 0), Color(0, 1, 0), Color(0, 0, 1)};
    f.ps.startColors = colours;
    f.ps.Emit(60);
    std::vector<int> seen(colours.size(), 0);
    for (const Particle& p : f.ps.particles()) {
        // Exact comparison: a blend of two start colours would not be found.
        auto it = std::find(colours.begin(), colours.end(), p.startColor);
        ASSERT_NE(it, colours.end());
        ++seen[size_t(it - colours.begin())];
    }
    // 60 particles over three colours average 20 each, so more than 5 leaves wide room for chance.
    for (int n : seen)
        EXPECT_GT(n, 5);
}

TEST(Particles, SameSeedSameParticlesAndTheCapHolds) {
    auto run = [] {
        Fountain f;
        f.ps.rateOverTime = 200;
        // The rate alone would give 200 particles in the 60 frames, so the cap is what sets the
        // count.
        f.ps.maxParticles = 50;
        f.ps.startLifetime = {1, 3};
        f.engine.RunFrames(60);
        // Returned as a copy, since the emitter that holds the particles dies with this call.
        return f.ps.particles();
    };
    auto a = run(), b = run();
    ASSERT_EQ(a.size(), 50u);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].position, b[i].position);
}

TEST(Particles, WorldSpaceParticlesStayBehindWhenTheEmitterMoves) {
    Fountain f;
    f.ps.playOnAwake = false;
    f.ps.Stop();
    f.ps.startSpeed = 0;
    // With a point shape and no speed the particle starts exactly at the origin, so any offset
    // could only come from moving the emitter afterwards.
    f.ps.shape = EmitterShape::Point;
    f.ps.Emit(1);
    f.object.transform().localPosition = {3, 0, 0};
    f.ps.Simulate(0.1f);
    EXPECT_EQ(f.ps.particles().at(0).position, Vec3(0));
}

// --------------------------------------------------------------- character

TEST(Character, BonesAreFoundByPathAndItStandsOnTheGround) {
    Engine e;
    CharacterRig rig = BuildRunnerCharacter(e);
    Transform& root = rig.root->transform();
    EXPECT_EQ(root.Find("spine.001/spine.002/spine.003/shoulder.L/upper_arm.L/forearm.L"),
              rig.leftForeArm);
    EXPECT_EQ(root.Find("spine.001/spine.002/spine.003/shoulder.R/upper_arm.R/forearm.R"),
              rig.rightForeArm);
    EXPECT_EQ(root.Find("spine.001"), rig.spine);
    // Start beyond any real height, so the first renderer replaces both values.
    float lo = 1e9f, hi = -1e9f;
    for (MeshRenderer* r : rig.renderers) {
        lo = std::min(lo, r->worldBounds().min().y);
        hi = std::max(hi, r->worldBounds().max().y);
    }
    EXPECT_NEAR(lo, 0.f, 0.06f);
    EXPECT_NEAR(hi, 1.8f, 0.12f);
    EXPECT_LT(rig.leftForeArm->position().x, 0.f);  // facing +z, its left is -x
    PoseRunner(rig, 0.25f);
    EXPECT_NE(rig.leftThigh->localRotation, IdentityQuat());
}

}  // namespace
}  // namespace zv
