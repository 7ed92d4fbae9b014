// Prefabs are factory functions that build an object under the given parent; the pool hands out
// objects made from one and takes them back. A returned object is hidden and parked under the pool;
// taking it again shows it, so its components' OnEnable (the when-shown hook) runs on every reuse.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/engine.h"

namespace zv {

using Prefab = std::function<GameObject&(Engine&, Transform* parent)>;

class ObjectPool {
  public:
    ObjectPool(Engine& engine, Prefab prefab, std::string name = "Pool");
    ~ObjectPool();
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // Shown at `position` (world) under `parent`.
    GameObject& Spawn(const Vec3& position, Transform* parent = nullptr);
    void Return(GameObject& object);
    // Makes objects ahead of need so that play does not allocate.
    void Prewarm(size_t count);

    size_t created() const { return created_; }
    size_t available() const { return free_.size(); }
    GameObject& root() const { return *root_; }

  private:
    struct Parked {
        GameObject* object;
        std::weak_ptr<int> life;
    };
    Engine& engine_;
    Prefab prefab_;
    GameObject* root_;
    std::weak_ptr<int> rootLife_;
    std::vector<Parked> free_;
    size_t created_ = 0;
};

}  // namespace zv
