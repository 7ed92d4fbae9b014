// Small mesh and tiling components of the worlds and menus: a rounded box that stretches
// without stretching its rounded edges, a procedural grid mesh, and two endless tilers that
// keep the cells around the camera's view filled with pooled tiles.
#pragma once
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/mesh.h"
#include "platform/engine/mesh_renderer.h"
#include "platform/engine/object.h"
#include "platform/engine/pool.h"

namespace zv {

class BoxCollider;
class Camera;

class ResizableRoundedCube : public Component {
  public:
    BoxCollider* bc = nullptr;
    MeshRenderer* mf = nullptr;
    Vec3 size{1};

    // Keeps the renderer's mesh as the source and shows a stretched copy of it.
    void GenerateMesh();
    // Moves every vertex off the centre planes outward by (size − 1) / 2 on each axis.
    void UpdateMesh();
    // A new size takes effect at once when both meshes exist.
    void SetSize(Vec3 newSize);

    const std::shared_ptr<Mesh>& sourceMesh() const { return source_; }
    const std::shared_ptr<Mesh>& stretchedMesh() const { return stretched_; }

  protected:
    bool wantsUpdate() const override { return false; }

  private:
    std::shared_ptr<Mesh> source_, stretched_;
};

// A flat grid of xSize × ySize cells, built when the component wakes.
class Grid : public Component {
  public:
    int32_t xSize = 1, ySize = 1;
    std::shared_ptr<Mesh> mesh;
    std::vector<Vec3> vertices;

    // Builds "Procedural Grid" and shows it on the object's renderer, when it has one.
    void Generate();

  protected:
    void Awake() override { Generate(); }
    bool wantsUpdate() const override { return false; }
};

// A box in the x-y plane.
struct ViewBounds {
    Vec2 center{0};
    Vec2 size{0};
    Vec2 min() const { return center - size * 0.5f; }
    Vec2 max() const { return center + size * 0.5f; }
};

// Fills the cells around the camera's view with tiles from a pool and returns the ones that
// fall out of it; the world tiler can be held within limits.
class EndlessTiler : public Component {
  public:
    using Cell = std::pair<int32_t, int32_t>;
    static constexpr float kNoCenter = -std::numeric_limits<float>::infinity();

    Prefab tile;
    Vec2 size{1};  // one cell
    float screenAspect = 1;
    // The camera followed; null: the main camera.
    Camera* camera = nullptr;
    std::map<Cell, GameObject*> posObjectMap;
    Vec2 lastSize{0};
    Vec2 lastCenter{kNoCenter};

    // Centred on the camera, 2 × orthographic size high and that times the aspect wide.
    ViewBounds ViewRect() const;
    void Generate(const ViewBounds& bounds);
    ObjectPool& pool();

  protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    virtual bool limited() const = 0;
    virtual Vec2 lowerLimit() const { return Vec2(-std::numeric_limits<float>::max()); }
    virtual Vec2 upperLimit() const { return Vec2(std::numeric_limits<float>::max()); }
    // Returns the tiles whose cell origin lies outside `bounds`; all of them without bounds.
    void ReturnOutside(const ViewBounds* bounds);

  private:
    std::unique_ptr<ObjectPool> pool_;
};

class InfiniteGridGenerator : public EndlessTiler {
  public:
    float minX = -std::numeric_limits<float>::max(), maxX = std::numeric_limits<float>::max();
    float minY = -std::numeric_limits<float>::max(), maxY = std::numeric_limits<float>::max();

    // Returns every tile and starts over.
    void ResetGrid();

  protected:
    bool limited() const override { return true; }
    Vec2 lowerLimit() const override { return {minX, minY}; }
    Vec2 upperLimit() const override { return {maxX, maxY}; }
};

class InfiniteUIGridGenerator : public EndlessTiler {
  public:
    // Returns only the tiles outside `bounds`.
    void ResetGrid(const ViewBounds& bounds) { ReturnOutside(&bounds); }

  protected:
    bool limited() const override { return false; }
};

}  // namespace zv
