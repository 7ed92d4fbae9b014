/*
 * Builds stretched boxes and grid meshes, and keeps a camera's view covered with pooled tiles. The
 * box keeps an untouched source mesh and rewrites the positions of a copy from it. The tilers
 * compare the view in whole cells each frame, and only a change reaches Generate, which returns
 * the tiles that fell out before spawning the missing ones. posObjectMap records which cell holds
 * which tile, so both steps work from it.
 */
#include "track/grid.h"

#include <algorithm>
#include <cmath>

#include "platform/camera/camera.h"
#include "platform/camera/screen.h"
#include "platform/engine/engine.h"
#include "platform/physics/physics.h"

namespace zv {

// ---------------------------------------------------------------- stretchable box

void ResizableRoundedCube::GenerateMesh() {
    if (!mf || !mf->mesh)
        return;
    source_ = mf->mesh;
    // A copy carries the triangles, normals and texture coordinates; only positions move.
    stretched_ = std::make_shared<Mesh>(*source_);
    stretched_->name = source_->name + " (stretched)";
    UpdateMesh();
    mf->mesh = stretched_;
}

// Starts from the source positions every time, so repeated resizes don't add up. With a size of 3
// on an axis, grow is 1: a vertex at 0.5 moves to 1.5, one at -0.5 to -1.5, and one at 0 stays.
// Rounded edges are shifted whole, not scaled.
void ResizableRoundedCube::UpdateMesh() {
    if (!source_ || !stretched_)
        return;
    const Vec3 grow = (size - Vec3(1)) * 0.5f;
    auto& out = stretched_->vertices;
    out.resize(source_->vertices.size());
    for (size_t i = 0; i < out.size(); ++i) {
        Vec3 v = source_->vertices[i];
        for (int a = 0; a < 3; ++a) {
            if (v[a] > 0)
                v[a] += grow[a];
            else if (v[a] < 0)
                v[a] -= grow[a];
        }
        out[i] = v;
    }
    stretched_->RecalculateBounds();
    stretched_->MarkChanged();
    if (bc)
        bc->size = stretched_->bounds().size();
}

// Before GenerateMesh has run this only stores the size, which GenerateMesh then applies through
// UpdateMesh.
void ResizableRoundedCube::SetSize(Vec3 newSize) {
    size = newSize;
    if (source_ && stretched_)
        UpdateMesh();
}

// ---------------------------------------------------------------- procedural grid

void Grid::Generate() {
    mesh = Mesh::Grid(xSize, ySize);
    vertices = mesh->vertices;
    if (auto* r = gameObject().GetComponent<MeshRenderer>())
        r->mesh = mesh;
}

// ---------------------------------------------------------------- endless tilers

namespace {

Vec2 Truncated(Vec2 v) {
    return {std::trunc(v.x), std::trunc(v.y)};
}

}  // namespace

void EndlessTiler::Awake() {
    screenAspect = Screen::aspect();
}

// Created on first use, so tile has to be set before the first spawn.
ObjectPool& EndlessTiler::pool() {
    if (!pool_)
        pool_ = std::make_unique<ObjectPool>(engine(), tile, gameObject().name + " Tiles");
    return *pool_;
}

// The map holds plain pointers to pooled tiles, so it is emptied before the pool goes.
void EndlessTiler::OnDestroy() {
    posObjectMap.clear();
    pool_.reset();
}

ViewBounds EndlessTiler::ViewRect() const {
    Camera* cam = camera ? camera : Camera::main();
    if (!cam)
        return {};
    // orthographicSize is half the view's height: 5 with an aspect of 0.5 gives a box 5 wide and
    // 10 high.
    Vec3 p = cam->transform().position();
    float h = 2 * cam->orthographicSize;
    return {Vec2(p.x, p.y), Vec2(h * screenAspect, h)};
}

void EndlessTiler::Start() {
    Generate(ViewRect());
}

void EndlessTiler::Update() {
    ViewBounds b = ViewRect();
    b.size += 2.f * size;  // one cell more on every side
    Vec2 cells = Truncated(b.size / size);
    Vec2 centre = Truncated(b.center / size);
    // Movement within a cell does no work. The kNoCenter mark forces a fill after a reset,
    // whatever the camera's position.
    bool moved = std::fabs(cells.x - lastSize.x) > 0.01f ||
                 std::fabs(cells.y - lastSize.y) > 0.01f || lastCenter.x == kNoCenter ||
                 std::fabs(centre.x - lastCenter.x) > 0.01f ||
                 std::fabs(centre.y - lastCenter.y) > 0.01f;
    if (moved)
        Generate(b);
}

void EndlessTiler::ReturnOutside(const ViewBounds* bounds) {
    for (auto it = posObjectMap.begin(); it != posObjectMap.end();) {
        Vec2 origin(float(it->first.first) * size.x, float(it->first.second) * size.y);
        bool outside = true;
        if (bounds) {
            Vec2 lo = bounds->min(), hi = bounds->max();
            outside = origin.x < lo.x || origin.x > hi.x || origin.y < lo.y || origin.y > hi.y;
        }
        if (!outside) {
            ++it;
            continue;
        }
        // A tile destroyed elsewhere is dropped from the map but not handed back to the pool.
        if (GameObject* o = it->second; o && !o->destroyed())
            pool().Return(*o);
        it = posObjectMap.erase(it);
    }
}

void EndlessTiler::Generate(const ViewBounds& bounds) {
    if (size.x <= 0 || size.y <= 0 || !tile)
        return;
    ReturnOutside(&bounds);
    Vec2 lo = bounds.min(), hi = bounds.max();
    if (limited()) {
        lo = glm::max(lo, lowerLimit());
        hi = glm::min(hi, upperLimit());
    }
    // Truncation rounds toward zero: with cells 2 wide, a range from -3 to 5 fills columns -1 to
    // 2. If the limits leave lo well above hi, the loops run zero times.
    const auto c0 = int32_t(std::trunc(lo.x / size.x)), c1 = int32_t(std::trunc(hi.x / size.x));
    const auto r0 = int32_t(std::trunc(lo.y / size.y)), r1 = int32_t(std::trunc(hi.y / size.y));
    for (int32_t c = c0; c <= c1; ++c)
        for (int32_t r = r0; r <= r1; ++r) {
            Cell cell{c, r};
            if (posObjectMap.count(cell))
                continue;
            GameObject& o =
                pool().Spawn(Vec3(float(c) * size.x, float(r) * size.y, 0), &transform());
            posObjectMap.emplace(cell, &o);
        }
    // Must be rounded just as in Update, or the comparison there would see a change each frame.
    lastSize = Truncated(bounds.size / size);
    lastCenter = Truncated(bounds.center / size);
}

void InfiniteGridGenerator::ResetGrid() {
    ReturnOutside(nullptr);
    lastSize = Vec2(0);
    lastCenter = Vec2(kNoCenter);
}

}  // namespace zv
