/*
 * Keeps mesh arrays with an identity and a version, and generates the standard shapes. Each
 * generator appends vertices with matching normals, texture coordinates and tangents, then joins
 * them by index, wound so that the cross product of a triangle's edges points to the visible side.
 * RecalculateBounds comes last because it reads the finished vertices. The shared shapes are built
 * on first request and then handed out again.
 */
#include "platform/engine/mesh.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace zv {
namespace {

// Atomic, so that meshes made on different threads still get different ids.
std::atomic<uint64_t> g_nextMeshId{1};

// One face of a box: `n` points outward, `u` and `v` span it, each of half length 1.
struct Face {
    Vec3 n, u, v;
};
// In each row cross(u, v) equals n. Box and RoundedBox rely on this: walking the corners along u
// and then v gives outward triangles without a special case per face.
constexpr Face kFaces[6] = {
    {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
};

// The quad is split along the diagonal from a to c, and both triangles keep the winding of the
// four corners. Passing them in the opposite order turns the face around.
void AddQuadIndices(std::vector<uint32_t>& idx, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    // a b c d counter-clockwise
    idx.insert(idx.end(), {a, b, c, a, c, d});
}

}  // namespace

Mesh::Mesh(std::string n) : name(std::move(n)), id_(g_nextMeshId++) {}

Mesh::Mesh(const Mesh& o)
    : name(o.name),
      vertices(o.vertices),
      normals(o.normals),
      uv(o.uv),
      tangents(o.tangents),
      indices(o.indices),
      id_(g_nextMeshId++),
      bounds_(o.bounds_) {}

// The version counts on from this mesh's own value and is not taken from `o`: under an unchanged
// id, a copied number could equal the one already seen, and the new content would go unnoticed.
Mesh& Mesh::operator=(const Mesh& o) {
    if (this == &o)
        return *this;
    name = o.name;
    vertices = o.vertices;
    normals = o.normals;
    uv = o.uv;
    tangents = o.tangents;
    indices = o.indices;
    bounds_ = o.bounds_;
    ++version_;  // same id, new content
    return *this;
}

void Mesh::RecalculateBounds() {
    // Without vertices, `lo` and `hi` would keep their starting limits and the extents would
    // overflow, so the bounds become a point at the origin.
    if (vertices.empty()) {
        bounds_ = {};
        return;
    }
    // lowest() is the most negative float, whereas min() is the smallest positive one and would
    // spoil the maximum of all-negative coordinates. Vertices at x = -1 and x = 3 give a centre of
    // 1 and an extent of 2.
    Vec3 lo(std::numeric_limits<float>::max()), hi(std::numeric_limits<float>::lowest());
    for (const Vec3& v : vertices) {
        lo = glm::min(lo, v);
        hi = glm::max(hi, v);
    }
    bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
    MarkChanged();
}

// Smoothing works by index, not by position: vertices that share a place but not an index keep
// separate normals, which leaves a hard edge between their triangles.
void Mesh::RecalculateNormals() {
    normals.assign(vertices.size(), Vec3(0));
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        uint32_t a = indices[i], b = indices[i + 1], c = indices[i + 2];
        // A triangle that names a vertex outside the array is left out rather than read out of
        // range.
        if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size())
            continue;
        // The length of the cross product is twice the triangle's area, so it must not be
        // normalised here or the weighting would be lost.
        Vec3 n = glm::cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
        normals[a] += n;
        normals[b] += n;
        normals[c] += n;
    }
    for (Vec3& n : normals) {
        // A vertex with no triangle, or only ones without area, has a zero sum; it gets the up
        // vector instead of a division by zero.
        float len = glm::length(n);
        n = len > 0 ? n / len : Vec3(0, 1, 0);
    }
    MarkChanged();
}

std::shared_ptr<Mesh> Mesh::Box(Vec3 size) {
    auto m = std::make_shared<Mesh>("Box");
    Vec3 h = size * 0.5f;
    for (const Face& f : kFaces) {
        // Faces share no vertices, since a corner needs a different normal on each of its three
        // faces: 24 vertices and 36 indices in all.
        auto base = uint32_t(m->vertices.size());
        const Vec2 corners[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const Vec2& c : corners) {
            // The sum is a corner of the cube from -1 to 1, which `h` then scales. For size (2, 4,
            // 6) the first corner of the +z face is (-1, -1, 1), scaled to (-1, -2, 3).
            m->vertices.push_back((f.n + f.u * c.x + f.v * c.y) * h);
            m->normals.push_back(f.n);
            m->uv.push_back((c + 1.f) * 0.5f);
            m->tangents.push_back(Vec4(f.u, 1));
        }
        AddQuadIndices(m->indices, base, base + 1, base + 2, base + 3);
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::RoundedBox(Vec3 size, float radius, int segments) {
    auto m = std::make_shared<Mesh>("Rounded Box");
    Vec3 h = size * 0.5f;
    // A larger radius would make the inner box negative in some direction, and the clamp to it
    // below would then have its limits crossed.
    float r = std::clamp(radius, 0.f, std::min({h.x, h.y, h.z}));
    segments = std::max(segments, 1);
    // Along each face axis: the rounded band, the flat middle, the other band. Each grid
    // point is pulled onto the rounded surface around the inner (shrunk) box.
    std::vector<float> steps;
    for (int i = 0; i <= segments; ++i)
        steps.push_back(-1.f + float(i) / float(segments));  // -1..0: the first band
    for (int i = 0; i <= segments; ++i)
        steps.push_back(float(i) / float(segments));  // 0..1: the second band
    Vec3 inner = h - Vec3(r);
    for (const Face& f : kFaces) {
        float hu = glm::dot(glm::abs(f.u), h), hv = glm::dot(glm::abs(f.v), h);
        float hn = glm::dot(glm::abs(f.n), h);
        float iu = hu - r, iv = hv - r;
        auto coord = [&](float s, float half, float in) {
            // s in [-1, 0] covers -half..-in, s in [0, 1] covers in..half
            return s <= 0 ? -in + s * (half - in) : in + s * (half - in);
        };
        auto base = uint32_t(m->vertices.size());
        auto count = uint32_t(steps.size());
        for (uint32_t j = 0; j < count; ++j) {
            for (uint32_t i = 0; i < count; ++i) {
                float cu = coord(steps[i], hu, iu), cv = coord(steps[j], hv, iv);
                Vec3 p = f.n * hn + f.u * cu + f.v * cv;
                // `core` is the point of the inner box nearest to p, and the vertex lies at
                // distance r from it. With size 2 and r = 0.2, p = (1, -0.8, 1) has the core (0.8,
                // -0.8, 0.8), the normal (0.71, 0, 0.71) and the vertex (0.94, -0.8, 0.94).
                Vec3 core = glm::clamp(p, -inner, inner);
                Vec3 d = p - core;
                float len = glm::length(d);
                // With a radius of zero p lies on its core and has no direction of its own, so the
                // face normal stands in and the box stays sharp.
                Vec3 n = len > 0 ? d / len : f.n;
                m->vertices.push_back(core + n * r);
                // Where two faces meet, both compute the same p and so the same normal, which lets
                // the shading run on across the edge although the vertices are separate.
                m->normals.push_back(n);
                m->uv.push_back({(cu / hu + 1) * 0.5f, (cv / hv + 1) * 0.5f});
                m->tangents.push_back(Vec4(f.u, 1));
            }
        }
        for (uint32_t j = 0; j + 1 < count; ++j)
            for (uint32_t i = 0; i + 1 < count; ++i) {
                // The points were added row by row along u, so a + 1 is the neighbour along u and
                // a + count the one along v.
                uint32_t a = base + j * count + i;
                // The middle column and row collapse to zero width when r equals half a
                // side; those triangles have no area and draw nothing.
                AddQuadIndices(m->indices, a, a + 1, a + count + 1, a + count);
            }
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Grid(int xSize, int ySize) {
    auto m = std::make_shared<Mesh>("Procedural Grid");
    // Negative counts become zero. With a zero on either side the vertices remain but no triangle
    // is made.
    xSize = std::max(xSize, 0);
    ySize = std::max(ySize, 0);
    for (int y = 0; y <= ySize; ++y)
        for (int x = 0; x <= xSize; ++x) {
            m->vertices.push_back(Vec3(float(x), float(y), 0));
            m->uv.push_back(
                {xSize ? float(x) / float(xSize) : 0.f, ySize ? float(y) / float(ySize) : 0.f});
            // The normal is -z, and its cross product with the +x tangent is -y; the w of -1 turns
            // that to +y, the way v grows.
            m->tangents.push_back(Vec4(1, 0, 0, -1));
        }
    auto w = uint32_t(xSize);
    for (uint32_t y = 0; y < uint32_t(ySize); ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint32_t a = y * (w + 1) + x;
            // The winding is the reverse of AddQuadIndices, which makes the sheet face -z. Grid(2,
            // 1) starts with the triangles 0 3 1 and 1 3 4.
            m->indices.insert(m->indices.end(), {a, a + w + 1, a + 1, a + 1, a + w + 1, a + w + 2});
        }
    // Needs the indices in place, since the normals come from the triangles.
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Quad(Vec2 size) {
    auto m = std::make_shared<Mesh>("Quad");
    Vec2 h = size * 0.5f;
    m->vertices = {{-h.x, -h.y, 0}, {h.x, -h.y, 0}, {h.x, h.y, 0}, {-h.x, h.y, 0}};
    m->normals.assign(4, Vec3(0, 0, 1));
    m->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->tangents.assign(4, Vec4(1, 0, 0, 1));
    m->indices = {0, 1, 2, 0, 2, 3};
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Plane(Vec2 size) {
    auto m = std::make_shared<Mesh>("Plane");
    Vec2 h = size * 0.5f;
    // `size.y` is the depth along z. The first corner is at +z and v grows toward -z, which keeps
    // the winding upward.
    m->vertices = {{-h.x, 0, h.y}, {h.x, 0, h.y}, {h.x, 0, -h.y}, {-h.x, 0, -h.y}};
    m->normals.assign(4, Vec3(0, 1, 0));
    m->uv = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    m->tangents.assign(4, Vec4(1, 0, 0, 1));
    m->indices = {0, 1, 2, 0, 2, 3};
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int sides) {
    auto m = std::make_shared<Mesh>("Cylinder");
    sides = std::max(sides, 3);
    float hh = height * 0.5f;
    // The side: a ring of vertex pairs, the seam doubled so that texture coordinates wrap.
    for (int i = 0; i <= sides; ++i) {
        float a = float(i) / float(sides) * 2.f * float(M_PI);
        // The minus on z makes a growing angle run counter-clockwise seen from above; the index
        // orders of the side and the caps depend on it.
        Vec3 n(std::cos(a), 0, -std::sin(a));
        for (float y : {-hh, hh}) {
            m->vertices.push_back(n * radius + Vec3(0, y, 0));
            m->normals.push_back(n);
            m->uv.push_back({float(i) / float(sides), y > 0 ? 1.f : 0.f});
            m->tangents.push_back(Vec4(-n.z, 0, n.x, 1));
        }
    }
    for (uint32_t i = 0; i < uint32_t(sides); ++i) {
        uint32_t a = i * 2;
        // Even indices are at the bottom and odd ones at the top, so this goes along the bottom,
        // up, and back along the top.
        AddQuadIndices(m->indices, a, a + 2, a + 3, a + 1);
    }
    // Caps.
    for (float y : {-hh, hh}) {
        // The caps have vertices of their own because their normals point along y, while those of
        // the side point outward.
        Vec3 n(0, y > 0 ? 1 : -1, 0);
        auto center = uint32_t(m->vertices.size());
        m->vertices.push_back({0, y, 0});
        m->normals.push_back(n);
        m->uv.push_back({0.5f, 0.5f});
        m->tangents.push_back(Vec4(1, 0, 0, 1));
        for (int i = 0; i <= sides; ++i) {
            float a = float(i) / float(sides) * 2.f * float(M_PI);
            m->vertices.push_back({std::cos(a) * radius, y, -std::sin(a) * radius});
            m->normals.push_back(n);
            m->uv.push_back({0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)});
            m->tangents.push_back(Vec4(1, 0, 0, 1));
        }
        for (uint32_t i = 0; i < uint32_t(sides); ++i) {
            uint32_t a = center + 1 + i;
            // The ring runs counter-clockwise only when seen from above, so the bottom cap swaps
            // two indices to face down.
            if (y > 0)
                m->indices.insert(m->indices.end(), {center, a, a + 1});
            else
                m->indices.insert(m->indices.end(), {center, a + 1, a});
        }
    }
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int rings, int sectors) {
    auto m = std::make_shared<Mesh>("Sphere");
    rings = std::max(rings, 2);
    sectors = std::max(sectors, 3);
    for (int r = 0; r <= rings; ++r) {
        float phi = float(r) / float(rings) * float(M_PI);  // 0 at the top
        // The last column repeats the first with u = 1, so the texture does not run backwards
        // across the seam. The default 12 rings and 16 sectors give 13 * 17 = 221 vertices.
        for (int s = 0; s <= sectors; ++s) {
            float theta = float(s) / float(sectors) * 2.f * float(M_PI);
            Vec3 n(std::sin(phi) * std::cos(theta), std::cos(phi),
                   -std::sin(phi) * std::sin(theta));
            m->vertices.push_back(n * radius);
            m->normals.push_back(n);
            m->uv.push_back({float(s) / float(sectors), 1.f - float(r) / float(rings)});
            m->tangents.push_back(Vec4(-std::sin(theta), 0, -std::cos(theta), 1));
        }
    }
    auto row = uint32_t(sectors + 1);
    for (uint32_t r = 0; r < uint32_t(rings); ++r)
        for (uint32_t s = 0; s < uint32_t(sectors); ++s) {
            uint32_t a = r * row + s;
            // In the first and last ring one side of the quad shrinks to the pole, so one of its
            // two triangles has practically no area.
            AddQuadIndices(m->indices, a, a + row, a + row + 1, a + 1);
        }
    m->RecalculateBounds();
    return m;
}

// Callers share one mesh that they can also modify, so an edit shows everywhere it is used; copy
// it first to change it for one user.
const std::shared_ptr<Mesh>& Mesh::SharedBox() {
    static const std::shared_ptr<Mesh> m = Box();
    return m;
}
const std::shared_ptr<Mesh>& Mesh::SharedRoundedBox() {
    static const std::shared_ptr<Mesh> m = RoundedBox(Vec3(1), 0.12f, 3);
    return m;
}
const std::shared_ptr<Mesh>& Mesh::SharedQuad() {
    static const std::shared_ptr<Mesh> m = Quad();
    return m;
}
const std::shared_ptr<Mesh>& Mesh::SharedSphere() {
    static const std::shared_ptr<Mesh> m = Sphere();
    return m;
}

}  // namespace zv
