// Triangle meshes as plain data (positions, normals, texture coordinates, indices), with the
// procedural shapes the game builds its tiles and scenery from. No graphics API here: the
// renderer uploads a mesh the first time it sees it and again whenever its version moves on.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace zv {

struct Bounds {
    Vec3 center{0};
    Vec3 extents{0};  // half the size
    Vec3 min() const { return center - extents; }
    Vec3 max() const { return center + extents; }
    Vec3 size() const { return extents * 2.f; }
};

class Mesh {
  public:
    explicit Mesh(std::string name = "Mesh");
    // A copy is a new mesh: it gets its own id so that it is uploaded and batched apart.
    Mesh(const Mesh& other);
    Mesh& operator=(const Mesh& other);

    std::string name;
    std::vector<Vec3> vertices;
    std::vector<Vec3> normals;
    std::vector<Vec2> uv;
    std::vector<Vec4> tangents;
    std::vector<uint32_t> indices;  // triangles; cross(b - a, c - a) points outward

    uint64_t id() const { return id_; }
    // Moves on with every change the renderer must pick up.
    uint64_t version() const { return version_; }
    // Call after editing the arrays in place.
    void MarkChanged() { ++version_; }

    size_t triangleCount() const { return indices.size() / 3; }
    const Bounds& bounds() const { return bounds_; }
    void RecalculateBounds();
    // Smooth normals: each vertex takes the area-weighted sum of its triangles' normals.
    void RecalculateNormals();

    // --- shapes, centred on the origin unless stated
    // An axis-aligned box with flat faces.
    static std::shared_ptr<Mesh> Box(Vec3 size = Vec3(1));
    // A box whose edges and corners are rounded with `radius` (clamped to half the smallest
    // side) in `segments` steps per quarter circle.
    static std::shared_ptr<Mesh> RoundedBox(Vec3 size = Vec3(1), float radius = 0.1f,
                                            int segments = 4);
    // A flat grid of cells in the x-y plane from (0, 0) to (xSize, ySize), facing -z like a
    // sheet seen from the front; named "Procedural Grid".
    static std::shared_ptr<Mesh> Grid(int xSize, int ySize);
    // A unit square in the x-y plane facing +z (the camera-facing particle quad).
    static std::shared_ptr<Mesh> Quad(Vec2 size = Vec2(1));
    // A flat unit square in the x-z plane facing up: a floor or a tile top.
    static std::shared_ptr<Mesh> Plane(Vec2 size = Vec2(1));
    static std::shared_ptr<Mesh> Cylinder(float radius = 0.5f, float height = 1.f, int sides = 16);
    static std::shared_ptr<Mesh> Sphere(float radius = 0.5f, int rings = 12, int sectors = 16);

    // One shared instance per standard shape, so that every user of it batches together.
    static const std::shared_ptr<Mesh>& SharedBox();
    static const std::shared_ptr<Mesh>& SharedRoundedBox();
    static const std::shared_ptr<Mesh>& SharedQuad();
    static const std::shared_ptr<Mesh>& SharedSphere();

  private:
    uint64_t id_;
    uint64_t version_ = 1;
    Bounds bounds_;
};

}  // namespace zv
