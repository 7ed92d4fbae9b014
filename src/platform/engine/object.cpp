/*
 * Implements the transform tree, the component lifecycle and the spread of active state through a
 * hierarchy. Transforms keep their matrices and check them on read: a stamp marks each rebuilt
 * local matrix, and the sum of stamps up the chain tells whether the world matrix still holds.
 * Changing an object's flag or parent compares its active state before and after, then walks the
 * subtree, waking or silencing components. The flags awoken_, live_ and started_ keep the
 * callbacks paired and are set before user code runs, because that code may call back into these
 * methods.
 */
#include "platform/engine/object.h"

#include <algorithm>
#include <array>
#include <bit>
#include <glm/gtc/matrix_transform.hpp>
#include <sstream>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace zv {

namespace {
// Stamps of local matrices, and the count of parent changes: each makes kept world matrices
// of every transform stale, since a chain's key is the sum of its stamps. Per thread, as
// the transforms of one engine are.
thread_local uint64_t g_lastStamp = 0;
thread_local uint64_t g_reparented = 0;

// Bit for bit, so that -0 and 0 (whose matrices can differ in a sign) are not taken as one.
template <class T>
bool SameBits(const T& a, const T& b) {
    static_assert(sizeof(T) % sizeof(uint32_t) == 0);
    using Words = std::array<uint32_t, sizeof(T) / sizeof(uint32_t)>;
    return std::bit_cast<Words>(a) == std::bit_cast<Words>(b);
}
}  // namespace

// ---------------------------------------------------------------- Transform

int Transform::GetSiblingIndex() const {
    // Siblings are found through the parent's child list, so a transform without a parent reports
    // 0.
    if (!parent_)
        return 0;
    auto& s = parent_->children_;
    return int(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetSiblingIndex(int index) {
    if (!parent_)
        return;
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
    // The range is taken after the removal, so the largest index appends. With four children,
    // three remain, and the 1e9 from SetAsLastSibling becomes 3.
    index = std::clamp(index, 0, int(s.size()));
    s.insert(s.begin() + index, this);
}

// Counts the transform as a child of itself, which is how SetParent also refuses to make a
// transform its own parent.
bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == other)
            return true;
    return false;
}

Transform* Transform::Find(const std::string& path) const {
    const Transform* at = this;
    std::stringstream ss(path);
    std::string part;
    // Goes down one level per path part and takes the first child of that name in sibling order.
    // An empty path has no parts and returns this transform.
    while (std::getline(ss, part, '/')) {
        Transform* next = nullptr;
        for (Transform* c : at->children_)
            if (c->owner_.name == part) {
                next = c;
                break;
            }
        if (!next)
            return nullptr;
        at = next;
    }
    return const_cast<Transform*>(at);
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_)
        return;
    if (parent && parent->IsChildOf(this)) {
        log::Error("a transform cannot become a child of its own child");
        return;
    }
    // The active state and world pose depend on the parent chain, so they must be read before the
    // links change.
    bool wasActive = owner_.activeInHierarchy();
    Vec3 p = position();
    Quat r = rotation();
    Vec3 s = lossyScale();
    if (parent_)
        std::erase(parent_->children_, this);
    parent_ = parent;
    // Stamps alone could not tell two chains apart: an own stamp of 1 under parents 2 and 5 sums
    // to 8, as it does under 3 and 4. The raised count makes the keys differ.
    ++g_reparented;
    if (parent_)
        parent_->children_.push_back(this);
    if (worldPositionStays) {
        SetPosition(p);
        SetRotation(r);
        Vec3 ps = parent_ ? parent_->lossyScale() : Vec3(1);
        // Divides the world scale by the new parent's on each axis: 6 under a parent of 2 gives 3.
        // A zero parent axis cannot be divided out, so the world value is stored as it is.
        localScale =
            Vec3(ps.x ? s.x / ps.x : s.x, ps.y ? s.y / ps.y : s.y, ps.z ? s.z / ps.z : s.z);
    }
    // Runs last, so callbacks set off by the move see the new parent and the final pose.
    owner_.PropagateActive(wasActive);
}

const Mat4& Transform::Local() const {
    Kept& k = kept_;
    // The pose fields are public and written without notice, so a comparison on read is what
    // detects a change. Stamp 0 forces the first build even when the pose equals the defaults.
    if (k.stamp == 0 || !SameBits(k.position, localPosition) ||
        !SameBits(k.rotation, localRotation) || !SameBits(k.scale, localScale)) {
        k.position = localPosition;
        k.rotation = localRotation;
        k.scale = localScale;
        // Applied to a point, this scales first, then rotates, then translates.
        k.local = glm::scale(glm::translate(Mat4(1), localPosition) * glm::toMat4(localRotation),
                             localScale);
        k.stamp = ++g_lastStamp;
    }
    return k.local;
}

uint64_t Transform::ChainKey() const {
    // Stamps only grow, so any change in the chain changes the sum; the reparent count covers
    // a chain made of other transforms.
    uint64_t key = g_reparented << 48;
    for (const Transform* t = this; t; t = t->parent_) {
        // Called for its side effect: it refreshes this link's local matrix and stamp. World()
        // relies on that when it reads kept_.local directly along the same chain.
        t->Local();
        key += t->kept_.stamp;
    }
    return key;
}

const Mat4& Transform::World() const {
    // Must come before the kept matrices are read, since computing the key brings them up to date.
    const uint64_t key = ChainKey();
    if (kept_.worldKey != key) {
        Mat4 m = kept_.local;
        for (const Transform* t = parent_; t; t = t->parent_)
            m = t->kept_.local * m;
        kept_.world = m;
        kept_.worldKey = key;
    }
    return kept_.world;
}

Vec3 Transform::position() const {
    if (!parent_)
        return localPosition;
    return Vec3(parent_->LocalToWorld() * Vec4(localPosition, 1));
}

void Transform::SetPosition(const Vec3& world) {
    localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    Quat q = localRotation;
    for (const Transform* t = parent_; t; t = t->parent_)
        q = t->localRotation * q;
    return q;
}

void Transform::SetRotation(const Quat& world) {
    // World rotation is parent times local, so the parent's inverse goes on the left.
    localRotation = parent_ ? glm::inverse(parent_->rotation()) * world : world;
}

// Multiplies scales axis by axis and ignores the rotations between them, so under rotated parents
// with uneven scale it only approximates the true world scale.
Vec3 Transform::lossyScale() const {
    Vec3 s = localScale;
    for (const Transform* t = parent_; t; t = t->parent_)
        s *= t->localScale;
    return s;
}

Vec3 Transform::localEulerAngles() const {
    return glm::degrees(glm::eulerAngles(localRotation));
}

void Transform::SetLocalEulerAngles(const Vec3& degrees) {
    localRotation = Quat(glm::radians(degrees));
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    return Vec3(LocalToWorld() * Vec4(local, 1));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    const Mat4& m = World();
    // World() above has just updated worldKey. The inverse has its own key so that it is computed
    // only when asked for, and once per world matrix.
    if (kept_.inverseKey != kept_.worldKey) {
        kept_.inverse = glm::inverse(m);
        kept_.inverseKey = kept_.worldKey;
    }
    return Vec3(kept_.inverse * Vec4(world, 1));
}

// ---------------------------------------------------------------- Component

Transform& Component::transform() const {
    return object_->transform();
}
Engine& Component::engine() const {
    return object_->engine();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_->activeInHierarchy();
}

void Component::SetEnabled(bool on) {
    if (enabled_ == on || destroyed_)
        return;
    // Recorded even on an inactive object, where no callback runs now; ActivateComponents reads
    // the flag when the object becomes active.
    enabled_ = on;
    if (!object_->activeInHierarchy())
        return;
    Engine& e = engine();
    if (on && !live_) {
        // Set before OnEnable so that a SetEnabled(false) made inside it finds the component live
        // and calls the matching OnDisable.
        live_ = true;
        e.Register(this);
        OnEnable();
        if (!started_)
            e.QueueStart(this);
    } else if (!on && live_) {
        live_ = false;
        e.Unregister(this);
        OnDisable();
    }
}

uint64_t Component::StartRoutine(Routine routine) {
    if (!routine.valid())
        return 0;
    // Finished routines stay in the list until a later start clears them out here, which is why
    // runningRoutines() has to test done().
    std::erase_if(routines_, [&](Root& r) {
        if (!r.routine.done())
            return false;
        engine().Bury(std::move(r.routine));
        return true;
    });
    if (destroyed_ || !object_->activeInHierarchy()) {
        log::Warning("a routine was started on an inactive object '" + object_->name +
                     "' and does not run");
        return 0;
    }
    uint64_t id = engine().nextRoutineId_++;
    routines_.push_back({id, std::make_shared<int>(0), std::move(routine)});
    // The vector may grow while the routine runs: keep what StartAsRoot needs locally.
    Root& root = routines_.back();
    detail::Alive alive = root.alive;
    root.routine.StartAsRoot(alive);
    return id;
}

void Component::StopRoutine(uint64_t id) {
    for (auto it = routines_.begin(); it != routines_.end(); ++it) {
        if (it->id != id)
            continue;
        it->alive.reset();
        engine().Bury(std::move(it->routine));
        routines_.erase(it);
        return;
    }
}

void Component::StopAllRoutines() {
    // The list is emptied before any routine is handed over, so the member no longer holds entries
    // that are being taken apart.
    auto roots = std::move(routines_);
    routines_.clear();
    for (auto& r : roots) {
        r.alive.reset();
        engine().Bury(std::move(r.routine));
    }
}

size_t Component::runningRoutines() const {
    size_t n = 0;
    for (auto& r : routines_)
        n += r.routine.done() ? 0 : 1;
    return n;
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(Engine& engine, std::string n)
    : name(std::move(n)), engine_(engine), transform_(*this), id_(engine.nextObjectId_++) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().active_)
            return false;
    return true;
}

void GameObject::SetActive(bool on) {
    if (active_ == on)
        return;
    bool was = activeInHierarchy();
    active_ = on;
    PropagateActive(was);
}

// The caller must read `was` before making its change. Switching on an object under an inactive
// parent gives false before and after, so nothing is called.
void GameObject::PropagateActive(bool was) {
    bool now = activeInHierarchy();
    if (was == now)
        return;
    // Children follow: each subtree flips with this object.
    if (now) {
        ActivateComponents();
        // Children are visited by index with the size read again each time, since callbacks may
        // add to the list. A child whose own flag is off stays inactive either way, and its
        // subtree is skipped.
        for (size_t i = 0; i < transform_.children_.size(); ++i) {
            GameObject& child = transform_.children_[i]->gameObject();
            if (child.active_)
                child.PropagateActive(false);
        }
    } else {
        DeactivateComponents();
        for (size_t i = 0; i < transform_.children_.size(); ++i) {
            GameObject& child = transform_.children_[i]->gameObject();
            if (child.active_)
                child.PropagateActive(true);
        }
    }
}

void GameObject::ActivateComponents() {
    for (size_t i = 0; i < components_.size(); ++i) {
        // Awake may add components and make the vector reallocate. The index and this raw pointer
        // stay usable, as the component itself is held by a unique_ptr and does not move.
        Component* c = components_[i].get();
        if (c->destroyed_)
            continue;
        if (!c->awoken_) {
            c->awoken_ = true;
            c->Awake();
            // Components not reached yet keep awoken_ false and get their Awake on the next
            // activation.
            if (!activeInHierarchy())
                return;  // Awake may deactivate or destroy its object
        }
        // Checked after Awake, which may have disabled the component or, through SetEnabled,
        // already made it live; without the live_ test it would be registered twice.
        if (c->enabled_ && !c->live_ && !c->destroyed_) {
            c->live_ = true;
            engine_.Register(c);
            c->OnEnable();
            if (!c->started_)
                engine_.QueueStart(c);
        }
    }
}

void GameObject::DeactivateComponents() {
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->live_) {
            c->live_ = false;
            engine_.Unregister(c);
            c->OnDisable();
        }
        // Done for disabled components too, because SetEnabled(false) by itself leaves routines
        // running.
        c->StopAllRoutines();
    }
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->object_ = this;
    components_.push_back(std::move(c));
    // On an inactive object the component is only stored; ActivateComponents gives it its Awake
    // later.
    if (!activeInHierarchy() || destroyPending_)
        return;
    raw->awoken_ = true;
    raw->Awake();
    if (raw->enabled_ && !raw->live_ && !raw->destroyed_ && activeInHierarchy()) {
        raw->live_ = true;
        engine_.Register(raw);
        raw->OnEnable();
        if (!raw->started_)
            engine_.QueueStart(raw);
    }
}

}  // namespace zv
