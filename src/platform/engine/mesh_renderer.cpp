/*
 * Keeps the process-wide list of enabled mesh renderers through the enable and disable callbacks,
 * splits off a private material on demand, and derives world bounds from the mesh and transform.
 */
#include "platform/engine/mesh_renderer.h"

#include <algorithm>

namespace zv {
namespace {
std::vector<MeshRenderer*>& Renderers() {
    static std::vector<MeshRenderer*> all;
    return all;
}
}  // namespace

const std::vector<MeshRenderer*>& MeshRenderer::All() {
    return Renderers();
}

void MeshRenderer::OnEnable() {
    Renderers().push_back(this);
}

void MeshRenderer::OnDisable() {
    std::erase(Renderers(), this);
}

Material& MeshRenderer::material() {
    // Pointing sharedMaterial elsewhere makes the two pointers differ, so the next call clones the
    // new one; with none set, a default material is made.
    if (!own_ || sharedMaterial != own_) {
        own_ = sharedMaterial ? sharedMaterial->Clone() : std::make_shared<Material>();
        sharedMaterial = own_;
    }
    return *own_;
}

Bounds MeshRenderer::worldBounds() const {
    Mat4 m = transform().LocalToWorld();
    Bounds local = mesh ? mesh->bounds() : Bounds{};
    Vec3 c = Vec3(m * Vec4(local.center, 1));
    // Each world axis spans the absolute projections of the local extents.
    Mat4 a(1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            a[i][j] = std::abs(m[i][j]);
    // With w = 0 the translation drops out. Half-extents of 1 turned 45 degrees about Y become
    // about 1.41 along X and Z.
    Vec3 e = Vec3(a * Vec4(local.extents, 0));
    return {c, e};
}

}  // namespace zv
