// Draws a mesh with a material at its object's transform. Renderers that share both mesh
// and material pointers are drawn together in one instanced call, so thousands of tiles
// stay cheap; `material()` gives this renderer a copy of its own when it must differ.
#pragma once
#include <memory>
#include <vector>

#include "platform/engine/material.h"
#include "platform/engine/mesh.h"
#include "platform/engine/object.h"

namespace zv {

class MeshRenderer : public Component {
  public:
    MeshRenderer() = default;
    MeshRenderer(std::shared_ptr<Mesh> m, MaterialPtr mat)
        : mesh(std::move(m)), sharedMaterial(std::move(mat)) {}

    std::shared_ptr<Mesh> mesh;
    MaterialPtr sharedMaterial;
    // This renderer's own material: a copy of the shared one made on first use and kept
    // (until `sharedMaterial` is pointed elsewhere), so changing it touches no other object.
    Material& material();
    bool visible = true;
    // Among transparent objects at about the same depth, higher draws later.
    int sortingOrder = 0;

    // The mesh bounds carried through the transform (an axis-aligned box that holds it).
    Bounds worldBounds() const;

    // Every enabled renderer on an active object, of every engine; the renderer filters.
    static const std::vector<MeshRenderer*>& All();

  protected:
    void OnEnable() override;
    void OnDisable() override;
    bool wantsUpdate() const override { return false; }

  private:
    MaterialPtr own_;
};

}  // namespace zv
