/*
 * Checks the generated meshes and the tilers that lay cells over an area. The mesh tests compare
 * vertices and indices with hand-worked values. The tiler tests read posObjectMap, keyed by cell,
 * to see which cells are laid, and the pool's created count to see whether tiles are reused.
 * Components that build on activation are configured while their object is inactive.
 */
#include "track/grid.h"

#include <gtest/gtest.h>

#include "platform/camera/camera.h"
#include "platform/engine/engine.h"

namespace zv {
namespace {

TEST(GridTest, TwoByOneCellsHaveSixVerticesAndTwelveIndices) {
    Engine e;
    GameObject& o = e.CreateObject("Floor");
    auto& r = o.AddComponent<MeshRenderer>();
    // Held inactive so that xSize and ySize are set before activation builds the mesh.
    o.SetActive(false);
    auto& g = o.AddComponent<Grid>();
    g.xSize = 2;
    g.ySize = 1;
    o.SetActive(true);
    ASSERT_NE(g.mesh, nullptr);
    EXPECT_EQ(g.mesh->name, "Procedural Grid");
    EXPECT_EQ(g.vertices.size(), 6u);
    // Vertices run row by row, 0 to 2 and then 3 to 5. Each cell gives two triangles: the first
    // uses 0, 3, 1 and 1, 3, 4.
    EXPECT_EQ(g.mesh->indices, (std::vector<uint32_t>{0, 3, 1, 1, 3, 4, 1, 4, 2, 2, 4, 5}));
    EXPECT_EQ(g.mesh->uv[5], Vec2(1, 1));
    EXPECT_EQ(g.mesh->tangents[0], Vec4(1, 0, 0, -1));
    EXPECT_EQ(r.mesh, g.mesh);
}

TEST(ResizableRoundedCubeTest, StretchesAwayFromTheCentrePlanesOnly) {
    Engine e;
    GameObject& o = e.CreateObject("Box");
    auto source = Mesh::RoundedBox(Vec3(1), 0.2f, 2);
    auto& mf = o.AddComponent<MeshRenderer>(source, nullptr);
    auto& cube = o.AddComponent<ResizableRoundedCube>();
    cube.mf = &mf;
    cube.GenerateMesh();
    EXPECT_EQ(mf.mesh, cube.stretchedMesh());
    // The source mesh must stay untouched, since later sizes are worked out from it.
    EXPECT_NE(mf.mesh, source);
    EXPECT_EQ(cube.stretchedMesh()->vertices, source->vertices);  // size 1: unchanged
    EXPECT_EQ(cube.stretchedMesh()->indices, source->indices);

    cube.SetSize(Vec3(3, 1, 2));
    for (size_t i = 0; i < source->vertices.size(); ++i) {
        Vec3 s = source->vertices[i], v = cube.stretchedMesh()->vertices[i];
        // Each side moves out by half the added size: (3 - 1) / 2 = 1 in x and (2 - 1) / 2 = 0.5
        // in z. Vertices on a centre plane stay, so the rounded corners keep their shape.
        EXPECT_FLOAT_EQ(v.x, s.x > 0 ? s.x + 1 : (s.x < 0 ? s.x - 1 : 0));
        EXPECT_FLOAT_EQ(v.y, s.y);
        EXPECT_FLOAT_EQ(v.z, s.z > 0 ? s.z + 0.5f : (s.z < 0 ? s.z - 0.5f : 0));
    }
    EXPECT_NEAR(cube.stretchedMesh()->bounds().size().x, 3, 1e-5);
}

// The tile factory for the tilers: an empty object under the given parent is enough to count
// cells.
GameObject& Cell(Engine& e, Transform* parent) {
    return e.CreateObject("Cell", parent);
}

TEST(InfiniteGridGeneratorTest, KeepsTheCellsAroundTheCameraWithinItsLimits) {
    Engine e;
    GameObject& camObject = e.CreateObject("Camera");
    auto& cam = camObject.AddComponent<Camera>();
    cam.orthographic = true;
    cam.orthographicSize = 2;  // 4 high
    GameObject& o = e.CreateObject("Tiles");
    o.SetActive(false);
    auto& tiler = o.AddComponent<InfiniteGridGenerator>();
    tiler.tile = Cell;
    tiler.camera = &cam;
    tiler.size = Vec2(1, 1);
    tiler.minY = 0;
    o.SetActive(true);
    tiler.screenAspect = 1;  // 4 wide
    // Start fills the view (-2..2 both ways); the frame's update then one cell more on every
    // side; the rows are held at 0 and above.
    e.Step();
    EXPECT_EQ(tiler.posObjectMap.count({-3, 0}), 1u);
    EXPECT_EQ(tiler.posObjectMap.count({3, 3}), 1u);
    EXPECT_EQ(tiler.posObjectMap.count({0, -1}), 0u);
    // Columns -3 to 3 make 7, and rows 0 to 3 make 4 once minY cuts off those below.
    EXPECT_EQ(tiler.posObjectMap.size(), 7u * 4u);
    EXPECT_EQ(tiler.lastCenter, Vec2(0));
    e.Step();  // nothing moved: nothing changes
    EXPECT_EQ(tiler.pool().created(), 7u * 4u);
    GameObject* corner = tiler.posObjectMap.at({-3, 0});
    // The view now needs columns 7 to 13, which share none with -3 to 3, so the whole set is
    // replaced.
    camObject.transform().localPosition.x = 10;
    e.Step();
    EXPECT_EQ(tiler.posObjectMap.count({-3, 0}), 0u);
    EXPECT_EQ(tiler.posObjectMap.count({13, 3}), 1u);
    EXPECT_EQ(tiler.posObjectMap.size(), 7u * 4u);
    // The count stays at 28 only if leaving tiles are returned to the pool before new ones are
    // laid.
    EXPECT_EQ(tiler.pool().created(), 7u * 4u);  // the tiles that left were laid again
    EXPECT_TRUE(corner->activeSelf());
    tiler.ResetGrid();
    EXPECT_TRUE(tiler.posObjectMap.empty());
    EXPECT_EQ(tiler.lastCenter.x, EndlessTiler::kNoCenter);
}

TEST(InfiniteUIGridGeneratorTest, ResetReturnsOnlyTheTilesOutsideTheBounds) {
    Engine e;
    GameObject& camObject = e.CreateObject("Camera");
    auto& cam = camObject.AddComponent<Camera>();
    cam.orthographicSize = 1;
    GameObject& o = e.CreateObject("UI Tiles");
    auto& tiler = o.AddComponent<InfiniteUIGridGenerator>();
    tiler.tile = Cell;
    tiler.camera = &cam;
    tiler.screenAspect = 1;
    tiler.Generate({Vec2(0), Vec2(4)});
    // A span of 4 holds five tiles a side because both edges count, hence 25; a span of 2 keeps
    // three a side, hence 9.
    EXPECT_EQ(tiler.posObjectMap.size(), 25u);
    tiler.ResetGrid({Vec2(0), Vec2(2)});
    EXPECT_EQ(tiler.posObjectMap.size(), 9u);
}

}  // namespace
}  // namespace zv
