/*
 * Keeps a window of scenery slots filled around a moving target, and moves falling blocks and
 * spacecraft. Each refresh works out the visible slots, returns the pieces that left them to their
 * pools, then spawns a randomly chosen template in each empty slot. visible_ maps slots to objects
 * and pieces_ remembers which pool an object came from, so the two have to change together.
 */
#include "track/scenery.h"

#include <cmath>

#include "platform/engine/engine.h"

namespace zv {

// With z 5, size 10, ahead 40 and behind 20 this gives floor(-1.5) = -2 to ceil(4.5) = 5. A size
// that is zero, negative or NaN gives the default range, which contains no slot.
SlotRange VisibleSlots(float z, float size, float ahead, float behind) {
    if (!(size > 0))
        return {};
    return {long(std::floor((z - behind) / size)), long(std::ceil((z + ahead) / size))};
}

// ---------------------------------------------------------------- pooler

void EnvironmentPooler::Start() {
    if (!parent_ || parentLife_.expired()) {
        // Pieces under a parent that went away went with it.
        visible_.clear();
        pieces_.clear();
        parent_ = &engine().CreateObject(gameObject().name + " + Pool");
        parentLife_ = parent_->lifetime();
    }
}

void EnvironmentPooler::EnsurePools() {
    if (pools_.size() == poolableObject.templates.size())
        return;
    pools_.clear();
    for (size_t i = 0; i < poolableObject.templates.size(); ++i)
        pools_.push_back(std::make_unique<ObjectPool>(engine(), poolableObject.templates[i],
                                                      gameObject().name + " pieces"));
}

void EnvironmentPooler::Refresh() {
    if (poolableObject.templates.empty())
        return;
    if (!parent_ || parentLife_.expired())
        Start();
    EnsurePools();
    const float s = poolableObject.size;
    const float z = target ? target().z : 0.f;
    const SlotRange range = VisibleSlots(z, s, forwardDistance, backwardDistance);

    for (auto it = visible_.begin(); it != visible_.end();) {
        if (range.Contains(it->first)) {
            ++it;
            continue;
        }
        auto piece = pieces_.find(it->second);
        if (piece != pieces_.end()) {
            // A piece destroyed elsewhere has an expired life and is only forgotten, as there is
            // no object left to return.
            if (!piece->second.life.expired())
                pools_[piece->second.pool]->Return(*piece->second.object);
            pieces_.erase(piece);
        }
        it = visible_.erase(it);
    }
    Random& random = engine().random();
    for (long slot = range.first; slot <= range.last; ++slot) {
        // A filled slot keeps its piece, so the template is drawn once per stay in the window; a
        // slot that comes back later may get another one.
        if (visible_.count(slot))
            continue;
        const size_t k = size_t(random.Range(0, int(pools_.size())));
        const float y = k < poolableObject.templateY.size() ? poolableObject.templateY[k] : 0.f;
        const Quat turn = k < poolableObject.templateRotation.size()
                              ? poolableObject.templateRotation[k]
                              : IdentityQuat();
        GameObject& o = pools_[k]->Spawn(Vec3(0, y, s * float(slot)), &parent_->transform());
        o.transform().SetRotation(turn);
        visible_[slot] = &o;
        pieces_[&o] = {&o, o.lifetime(), k};
    }
}

void EnvironmentPooler::OnDestroy() {
    visible_.clear();
    pieces_.clear();
    pools_.clear();
    if (parent_ && !parentLife_.expired() && !parent_->destroyed())
        engine().Destroy(*parent_);
    parent_ = nullptr;
}

// ---------------------------------------------------------------- movers

void FallingBlock::Restart() {
    transform().localPosition.y = float(engine().random().Range(20, 50));
}

void FallingBlock::Start() {
    Restart();
}

void FallingBlock::Update() {
    // Scaling by frame time makes the fall independent of the frame rate: from 40 at speed 10,
    // height -10 is reached after 5 s.
    transform().localPosition.y -= speed * float(engine().time().deltaTime);
    if (transform().localPosition.y < -10)
        Restart();
}

void SpacecraftMover::Start() {
    // An empty or reversed range falls back on speedMin.
    speed_ = speedMin < speedMax ? engine().random().Range(speedMin, speedMax) : speedMin;
    transform().localPosition.z = float(engine().random().Range(-50, -40));
}

void SpacecraftMover::Update() {
    Transform& t = transform();
    t.localPosition += t.localRotation * Vec3(0, 0, speed_ * float(engine().time().deltaTime));
    if (t.localPosition.z > 50)
        t.localPosition.z = engine().random().Range(-50.f, -40.f);
}

}  // namespace zv
