/*
 * Lends objects out of a parked list and calls the factory only when no live one is left there.
 * Each parked pointer travels with a weak life token, so an object destroyed while parked is
 * skipped, not touched.
 */
#include "platform/engine/pool.h"

namespace zv {

ObjectPool::ObjectPool(Engine& engine, Prefab prefab, std::string name)
    : engine_(engine), prefab_(std::move(prefab)), root_(&engine.CreateObject(name)) {
    root_->SetActive(false);
    rootLife_ = root_->lifetime();
}

ObjectPool::~ObjectPool() {
    // The root can be destroyed before the pool; its token tells without following the pointer.
    if (!rootLife_.expired())
        engine_.Destroy(*root_);
}

GameObject& ObjectPool::Spawn(const Vec3& position, Transform* parent) {
    GameObject* o = nullptr;
    while (!free_.empty() && !o) {
        Parked p = free_.back();
        free_.pop_back();
        if (!p.life.expired() && !p.object->destroyed())
            o = p.object;
    }
    if (!o) {
        // Made under the hidden root, so nothing wakes before it is placed.
        o = &prefab_(engine_, &root_->transform());
        ++created_;
        o->SetActive(false);
    }
    // Parent, then world position, then activation: OnEnable already sees the final place.
    Transform& t = o->transform();
    t.SetParent(parent, false);
    t.SetPosition(position);
    o->SetActive(true);
    return *o;
}

void ObjectPool::Return(GameObject& object) {
    if (object.destroyed())
        return;
    object.SetActive(false);
    if (!rootLife_.expired())
        object.transform().SetParent(&root_->transform(), false);
    free_.push_back({&object, object.lifetime()});
}

void ObjectPool::Prewarm(size_t count) {
    // Tops up to `count`: with 3 parked, Prewarm(5) makes 2.
    while (free_.size() < count) {
        GameObject& o = prefab_(engine_, &root_->transform());
        ++created_;
        o.SetActive(false);
        free_.push_back({&o, o.lifetime()});
    }
}

}  // namespace zv
