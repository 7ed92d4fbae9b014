/*
 * Runs Bullet behind the scene components: it copies transforms, shapes and settings into Bullet
 * objects, advances them in fixed sub-steps and hands back poses and contact notices. Registration
 * and setters mostly mark proxies dirty. Sync then places colliders, rebuilds dirty proxies, takes
 * over poses and builds joints, and has to run before a step or a ray cast. Contact handlers may
 * change the scene, so Simulate syncs again between sub-steps. A layer table and a registry giving
 * each engine one world complete it.
 */
#include <algorithm>
#include <cmath>

#include "platform/engine/log.h"
#include "platform/physics/bullet/bullet_world.h"

namespace zv {
namespace physics_detail {
namespace {

// A resting contact hovers about zero distance; a trigger counts only real overlap.
constexpr float kSolidTouch = 0.01f;
constexpr float kTriggerTouch = 0.f;
// Rays longer than this lose too much float precision to be worth casting.
constexpr float kRayLimit = 1e5f;

// Objects without a user pointer, such as Bullet's own fixed body, give null, and callers skip
// them.
Proxy* ProxyOf(const btCollisionObject* o) {
    return o ? static_cast<Proxy*>(o->getUserPointer()) : nullptr;
}

// An index outside the list falls back to the first collider: with three colliders, 2 names the
// third while -1 and 3 both name the first. An empty proxy alone gives null.
Collider* ChildOf(const Proxy& p, int index) {
    if (p.colliders.empty())
        return nullptr;
    if (index < 0 || size_t(index) >= p.colliders.size())
        index = 0;
    return p.colliders[size_t(index)];
}

bool Near(const Vec3& a, const Vec3& b) {
    return glm::all(glm::lessThanEqual(glm::abs(a - b), Vec3(1e-5f)));
}

// The absolute dot product is there because q and -q are the same rotation. Kind, dimensions,
// scale and center are set by hand and compared exactly.
bool SameShape(const ShapeKey& a, const ShapeKey& b) {
    // Relative poses are recomputed from moving transforms: last-bit noise is no change.
    return a.kind == b.kind && a.dims == b.dims && a.scale == b.scale && a.center == b.center &&
           Near(a.relPos, b.relPos) && std::abs(glm::dot(a.relRot, b.relRot)) > 1 - 1e-6f;
}

btTransform PoseOf(const Transform& t) {
    return Pose(t.position(), t.rotation());
}

// Components that hear about one side of a contact: those on the collider's object and,
// when its body sits on another object, those on the body's.
std::vector<std::pair<Component*, std::weak_ptr<int>>> Listeners(Collider& c, Rigidbody* body) {
    // The lifetimes go along because a handler called from this list may destroy a component
    // further down it.
    std::vector<std::pair<Component*, std::weak_ptr<int>>> out;
    auto add = [&](GameObject& o) {
        for (auto& comp : o.components())
            if (ComponentCast<ContactListener>(comp.get()))
                out.emplace_back(comp.get(), comp->lifetime());
    };
    add(c.gameObject());
    if (body && &body->gameObject() != &c.gameObject())
        add(body->gameObject());
    return out;
}

}  // namespace

// Bullet asks this when the bounds of two objects begin to overlap, not at each step. A proxy
// whose colliders changed must therefore leave and re-enter the world, as Rebuild makes it do, to
// be judged again.
bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    Proxy* a = ProxyOf(static_cast<btCollisionObject*>(p0->m_clientObject));
    Proxy* b = ProxyOf(static_cast<btCollisionObject*>(p1->m_clientObject));
    if (!a || !b || a->colliders.empty() || b->colliders.empty())
        return false;
    if (!a->body && !b->body)
        return false;  // two static colliders never meet
    // One side may be null here, which differs from a real body and lets static against body
    // through. The solid and trigger proxies of one body share it and do not meet.
    return a->body != b->body;
}

World::World(Engine& e) : engine(e) {
    dyn.setGravity(btVector3(0, -9.81f, 0));
    dyn.getPairCache()->setOverlapFilterCallback(&filter);
    // Bullet now refreshes the bounds of active objects only. Sleeping static colliders cost
    // nothing, but SyncStaticPoses has to update their bounds when they move.
    dyn.setForceUpdateAllAabbs(false);
}

World::~World() = default;

// ---------------------------------------------------------------- registration

void World::AddCollider(Collider& c) {
    ColliderState& s = *c.state_;
    if (s.registered)
        return;
    // Zero means no serial yet, so counting starts at 1. The serial is kept when a collider is
    // switched off and on, and as the contact key it makes notices follow the order of first
    // enabling instead of memory addresses.
    if (!s.serial)
        s.serial = nextSerial++;
    s.registered = true;
    colliders.push_back(&c);
    membershipDirty = true;
}

void World::RemoveCollider(Collider& c) {
    // This may run from a destructor or inside a contact handler, so the compound, the collider
    // list and the contact map let go of the collider at once instead of at the next Sync.
    ColliderState& s = *c.state_;
    if (!s.registered)
        return;
    Detach(c);
    std::erase(colliders, &c);
    PurgeContacts(c);
    s.registered = false;
}

void World::AddBody(Rigidbody& b) {
    BodyState& s = *b.state_;
    if (s.registered)
        return;
    s.registered = true;
    // Makes the next Sync take the pose from the transform, whatever pose the Bullet body had
    // before.
    s.written = false;
    bodies.push_back(&b);
    membershipDirty = true;
    MarkDirty(s.solid);
}

void World::RemoveBody(Rigidbody& b) {
    BodyState& s = *b.state_;
    if (!s.registered)
        return;
    // Joints go first, so that no constraint is left on a body outside the world. They stay
    // registered, and BuildJoints makes them again once the body is back.
    DropJointsOf(b);
    for (Proxy* p : {&s.solid, &s.triggers}) {
        RemoveFromWorld(*p);
        // The compound only points at shapes that the colliders own, so it must be empty before
        // those colliders can go their own way.
        while (p->compound->getNumChildShapes() > 0)
            p->compound->removeChildShapeByIndex(p->compound->getNumChildShapes() - 1);
        for (Collider* c : p->colliders)
            c->state_->proxy = nullptr;  // re-homed by the next placement
        p->colliders.clear();
        p->dirty = false;
        // The list holds raw pointers into the body's state, which may be freed soon after this
        // call.
        std::erase(dirtyProxies, p);
    }
    std::erase(bodies, &b);
    s.registered = false;
    s.written = false;
    membershipDirty = true;
    // A body taken out stops: shown again (from the pool, say), it starts at rest unless
    // given a velocity in between.
    s.rb->setLinearVelocity(btVector3(0, 0, 0));
    s.rb->setAngularVelocity(btVector3(0, 0, 0));
    s.rb->clearForces();
    s.heldVelocity.setZero();
}

void World::BodyChanged(Rigidbody& b) {
    // Settings are not sent to Bullet here but in Rebuild, so several setters in a row cost one
    // rebuild. An unregistered body can be skipped because AddBody marks it dirty.
    BodyState& s = *b.state_;
    if (!s.registered)
        return;
    MarkDirty(s.solid);
    // Compared with the mode at the last rebuild, so that a change of mass, drag or gravity leaves
    // the velocity alone.
    if (s.builtKinematic != b.kinematic_) {
        // The transform is where the body is now, whichever way it changed. A body let go
        // takes the velocity it was given while held.
        s.written = false;
        s.rb->setLinearVelocity(b.kinematic_ ? btVector3(0, 0, 0) : s.heldVelocity);
        s.rb->setAngularVelocity(btVector3(0, 0, 0));
        s.heldVelocity.setZero();
    }
}

void World::AddJoint(Joint& j) {
    if (j.state_->registered)
        return;
    j.state_->registered = true;
    joints.push_back(&j);
}

void World::RemoveJoint(Joint& j) {
    if (!j.state_->registered)
        return;
    DropJoint(j);
    std::erase(joints, &j);
    j.state_->registered = false;
}

// ---------------------------------------------------------------- structure

Rigidbody* World::FindBody(Collider& c) {
    // The search starts at the collider's own object. An unregistered body is passed over, so its
    // colliders join the next body above, or become static when there is none.
    for (Transform* t = &c.transform(); t; t = t->parent())
        for (auto& comp : t->gameObject().components())
            if (auto* b = ComponentCast<Rigidbody>(comp.get()))
                if (b->state_->registered)
                    return b;
    return nullptr;
}

// The flag keeps a proxy in the list at most once, however many changes it collects before the
// rebuild.
void World::MarkDirty(Proxy& p) {
    if (p.dirty)
        return;
    p.dirty = true;
    dirtyProxies.push_back(&p);
}

void World::RemoveFromWorld(Proxy& p) {
    if (!p.inWorld)
        return;
    // upcast gives null for anything but a rigid body, so static colliders and trigger twins take
    // the second path; Bullet has its own removal call for each.
    if (auto* rb = btRigidBody::upcast(p.object))
        dyn.removeRigidBody(rb);
    else
        dyn.removeCollisionObject(p.object);
    p.inWorld = false;
}

void World::Detach(Collider& c) {
    ColliderState& s = *c.state_;
    Proxy* p = s.proxy;
    if (!p)
        return;
    s.proxy = nullptr;
    // The compound holds the collider's shape: it must let go now. The rest of the
    // proxy comes back with its next rebuild, before Bullet looks at it again.
    if (p == &s.own) {
        // This proxy holds no other collider, so it leaves the world whole. A body's proxy stays
        // in and is rebuilt without the collider.
        RemoveFromWorld(*p);
        if (p->dirty) {  // the collider may be on its way out: leave no pointer to it
            p->dirty = false;
            std::erase(dirtyProxies, p);
        }
    }
    // All children go, not just one: Bullet would fill the gap with the last child while erase
    // shifts the list, and child i would no longer be colliders[i].
    while (p->compound->getNumChildShapes() > 0)
        p->compound->removeChildShapeByIndex(p->compound->getNumChildShapes() - 1);
    std::erase(p->colliders, &c);
    if (p != &s.own)
        MarkDirty(*p);
}

void World::PlaceColliders() {
    membershipDirty = false;
    // A collider whose target is unchanged is left alone, so an unchanged scene costs the parent
    // walk but no rebuild. Flipping isTrigger on a body's collider changes the target and so moves
    // it between the two proxies.
    for (Collider* c : colliders) {
        ColliderState& s = *c->state_;
        Rigidbody* body = FindBody(*c);
        Proxy* target = &s.own;
        if (body)
            target = c->isTrigger ? &body->state_->triggers : &body->state_->solid;
        if (target == s.proxy)
            continue;
        Detach(*c);
        target->colliders.push_back(c);
        s.proxy = target;
        MarkDirty(*target);
    }
}

ShapeKey World::KeyFor(Collider& c, Proxy& p) const {
    ShapeKey k;
    k.kind = int(c.kind());
    k.dims = c.dimensions();
    k.scale = c.transform().lossyScale();
    k.center = c.center;
    // A collider on the body's own object, or without a body, keeps the zero offset. For a child
    // the offset is in the body's rotated space, without its scale: an unrotated body at (1, 0, 0)
    // and a collider at (1, 2, 0) give relPos (0, 2, 0).
    if (p.body && &p.body->gameObject() != &c.gameObject()) {
        Transform& bt = p.body->transform();
        Quat inv = glm::inverse(bt.rotation());
        k.relRot = inv * c.transform().rotation();
        k.relPos = inv * (c.transform().position() - bt.position());
    }
    return k;
}

std::unique_ptr<btCollisionShape> World::MakeShape(const ShapeKey& k) const {
    // A mirrored object has negative scale but the same size.
    Vec3 s = glm::abs(k.scale);
    constexpr float kMin = 1e-4f;
    switch (Collider::Kind(k.kind)) {
        case Collider::Kind::Box: {
            // Bullet wants half extents: size (2, 1, 1) at scale (1, 3, 1) gives (1, 1.5, 0.5).
            // The minimum keeps a flat box from having no thickness.
            Vec3 half = glm::max(glm::abs(k.dims * s) * 0.5f, Vec3(kMin));
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // Bullet keeps its margin inside the box: a thin box needs a thinner one.
            box->setMargin(std::min(0.04f, 0.5f * std::min({half.x, half.y, half.z})));
            return box;
        }
        case Collider::Kind::Sphere:
            // A sphere cannot be stretched, so the largest scale counts: radius 0.5 at scale (1,
            // 3, 2) becomes 1.5.
            return std::make_unique<btSphereShape>(
                std::max(std::abs(k.dims.x) * std::max({s.x, s.y, s.z}), kMin));
        case Collider::Kind::Capsule: {
            int axis = std::clamp(int(k.dims.z), 0, 2);
            // The two other axes wrap around: for axis 1 they are 2 and 0. The larger of their
            // scales sets the radius.
            float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            float r = std::max(std::abs(k.dims.x) * across, kMin);
            // Bullet's height leaves out the round ends. Radius 0.5 and height 2, scaled by 2
            // along the axis alone, give 2 * 2 - 2 * 0.5 = 3. A height shorter than both ends
            // gives 0, which leaves a sphere.
            float cylinder = std::max(std::abs(k.dims.y) * s[axis] - 2 * r, 0.f);
            if (axis == 0)
                return std::make_unique<btCapsuleShapeX>(r, cylinder);
            if (axis == 2)
                return std::make_unique<btCapsuleShapeZ>(r, cylinder);
            return std::make_unique<btCapsuleShape>(r, cylinder);
        }
    }
    return std::make_unique<btSphereShape>(kMin);
}

btTransform World::ChildTransform(Collider& c, Proxy&) const {
    // This reads the stored key, so Rebuild must bring it up to date first. The center uses the
    // signed scale: center (0, 1, 0) at scale (1, -2, 1) lies at (0, -2, 0) in the collider's own
    // rotation.
    const ShapeKey& k = c.state_->built;
    btTransform offset(btQuaternion::getIdentity(), ToBt(k.center * k.scale));
    return Pose(k.relPos, k.relRot) * offset;
}

void World::RefreshShapes() {
    // Center, sizes and isTrigger are public fields that change without notice, so they are polled
    // here and compared with what was built.
    for (Collider* c : colliders) {
        ColliderState& s = *c->state_;
        if (!s.proxy)
            continue;
        bool stale = !s.shape || !SameShape(KeyFor(*c, *s.proxy), s.built);
        // A static collider keeps its own proxy when isTrigger flips, so PlaceColliders sees no
        // change and the flag has to be compared here.
        if (stale || (s.proxy == &s.own && s.own.trigger != c->isTrigger))
            MarkDirty(*s.proxy);
    }
}

void World::RebuildDirty() {
    // A rebuild marks nothing new, so one pass clears the list.
    auto list = std::move(dirtyProxies);
    dirtyProxies.clear();
    for (Proxy* p : list)
        Rebuild(*p);
}

// Takes the proxy out of the world, refills its compound and puts it back, which makes Bullet work
// out bounds and pairs anew. A rigid body goes back in even without colliders; a static collider's
// proxy or a trigger twin goes in only when it has some.
void World::Rebuild(Proxy& p) {
    p.dirty = false;
    RemoveFromWorld(p);
    while (p.compound->getNumChildShapes() > 0)
        p.compound->removeChildShapeByIndex(p.compound->getNumChildShapes() - 1);
    // Children are added in list order, which keeps child i equal to colliders[i]. Replacing a
    // shape leaves no child pointing at the old one, since the compound was emptied just before.
    for (Collider* c : p.colliders) {
        ColliderState& s = *c->state_;
        ShapeKey k = KeyFor(*c, p);
        if (!s.shape || !SameShape(k, s.built)) {
            s.shape = MakeShape(k);
            s.built = k;
        }
        p.compound->addChildShape(ChildTransform(*c, p), s.shape.get());
    }
    btRigidBody* rb = btRigidBody::upcast(p.object);
    if (p.body && rb) {
        Rigidbody& b = *p.body;
        BodyState& bs = *b.state_;
        // Bullet needs a shape on a rigid body. The empty one lets a body without solid colliders
        // fall and be pushed by forces while touching nothing.
        rb->setCollisionShape(p.colliders.empty() ? static_cast<btCollisionShape*>(&empty)
                                                  : p.compound.get());
        if (b.kinematic_) {
            rb->setMassProps(0, btVector3(0, 0, 0));
        } else {
            btScalar m = std::max(b.mass_, 1e-4f);
            // With no shape to measure, each axis gets a tenth of the mass, 0.2 for mass 2. Zero
            // inertia would make Bullet refuse to turn the body.
            btVector3 inertia(0.1f * m, 0.1f * m, 0.1f * m);
            if (!p.colliders.empty())
                p.compound->calculateLocalInertia(m, inertia);
            rb->setMassProps(m, inertia);
        }
        // setMassProps has just marked a massless body as static. That flag has to go, and a
        // kinematic body gets its own flag instead, so that Bullet derives a velocity from its
        // motion.
        int flags = rb->getCollisionFlags() &
                    ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
        if (b.kinematic_)
            flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb->setCollisionFlags(flags);
        rb->updateInertiaTensor();
        // Bullet keeps (1 - damping)^t of the speed after t seconds, so this form turns drag d
        // into a decay of e^(-d t). Drag 1 gives 0.632, and about 0.607 of the speed is left after
        // half a second. Negative drag counts as none.
        auto damping = [](float d) {
            return std::clamp(1.f - std::exp(-std::max(d, 0.f)), 0.f, 1.f);
        };
        rb->setDamping(damping(b.drag_), damping(b.angularDrag_));
        uint32_t f = b.constraints_;
        // A factor of 0 stops movement on that axis: freezing position Y alone gives (1, 0, 1).
        // AddForce reads the same factor.
        rb->setLinearFactor(btVector3(f & kFreezePositionX ? 0 : 1, f & kFreezePositionY ? 0 : 1,
                                      f & kFreezePositionZ ? 0 : 1));
        rb->setAngularFactor(btVector3(f & kFreezeRotationX ? 0 : 1, f & kFreezeRotationY ? 0 : 1,
                                       f & kFreezeRotationZ ? 0 : 1));
        // Bodies do not fall asleep, so a new velocity or a floor taken away has its effect
        // without a call to wake them.
        rb->forceActivationState(DISABLE_DEACTIVATION);
        if (b.useGravity_)
            rb->setFlags(rb->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        else
            rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        dyn.addRigidBody(rb, btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        // Bullet stores gravity as a force worked out from the mass, so it is set again after each
        // rebuild, and to zero for a body that should not fall.
        rb->setGravity(b.useGravity_ && !b.kinematic_ ? dyn.getGravity() : btVector3(0, 0, 0));
        bs.builtKinematic = b.kinematic_;
        p.inWorld = true;
        return;
    }
    // An empty proxy stays out of the world; PlaceColliders marks it again when a collider joins.
    if (p.colliders.empty())
        return;
    // The twin counts as kinematic because FollowBodies moves it along; a collider without a body
    // is static.
    int flags =
        p.body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (!p.body)
        p.trigger = p.colliders.front()->isTrigger;
    if (p.trigger)
        flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    p.object->setCollisionFlags(flags);
    p.object->setCollisionShape(p.compound.get());
    // Static colliders sleep so that Bullet's bounds update skips them (SyncStaticPoses
    // keeps theirs); sleeping never stops a moving body from meeting them.
    p.object->forceActivationState(p.body ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    if (p.body) {
        p.object->setWorldTransform(p.body->state_->rb->getWorldTransform());
    } else {
        // The pose is remembered so that SyncStaticPoses can tell when the transform has moved on
        // from it.
        ColliderState& s = *p.colliders.front()->state_;
        s.placedPos = p.colliders.front()->transform().position();
        s.placedRot = p.colliders.front()->transform().rotation();
        btTransform pose = Pose(s.placedPos, s.placedRot);
        p.object->setWorldTransform(pose);
        p.object->setInterpolationWorldTransform(pose);
    }
    dyn.addCollisionObject(p.object, btBroadphaseProxy::DefaultFilter,
                           btBroadphaseProxy::AllFilter);
    p.inWorld = true;
}

// ---------------------------------------------------------------- joints

void World::DropJoint(Joint& j) {
    // The joint itself stays registered, so the next BuildJoints may make it again, with frames
    // taken from the poses at that moment.
    JointState& s = *j.state_;
    if (s.constraint) {
        dyn.removeConstraint(s.constraint.get());
        s.constraint.reset();
    }
    s.a = s.b = nullptr;
}

void World::DropJointsOf(Rigidbody& b) {
    for (Joint* j : joints)
        if (j->state_->constraint && (j->state_->a == &b || j->state_->b == &b))
            DropJoint(*j);
}

namespace {
// The joint's frame in the world: at its anchor, hinge axis along z.
btTransform JointFrame(Joint& j) {
    Transform& t = j.transform();
    // Bullet's hinge turns about the z axis of its frame, so z is rotated onto the joint's axis:
    // the default axis on an unrotated object sends z to world x. An axis of no length falls back
    // to world x too.
    Vec3 axis = t.rotation() * j.axis;
    float len = glm::length(axis);
    axis = len > 1e-6f ? axis / len : Vec3(1, 0, 0);
    Quat r = glm::rotation(Vec3(0, 0, 1), axis);
    return Pose(t.TransformPoint(j.anchor), r);
}
}  // namespace

void World::BuildJoints() {
    // Runs in each Sync. A joint that cannot be made yet is passed over and tried again next time,
    // so bodies and joints may be enabled in any order.
    for (Joint* j : joints) {
        JointState& s = *j->state_;
        if (!j->isActiveAndEnabled() || j->gameObject().destroyed())
            continue;
        Rigidbody* own = j->gameObject().GetComponent<Rigidbody>();
        if (own && !own->state_->registered)
            continue;  // its body is switched off: wait for it
        Rigidbody* other = j->connectedBody();
        if (j->connected_ && !other)
            continue;  // its other end is gone: the joint is broken, not tied to the world
        if (other && !other->state_->registered)
            continue;
        if (s.constraint) {
            // Same ends, nothing to do. Otherwise a body was added, removed or exchanged, and the
            // old constraint has to go first.
            if (s.a == own && s.b == other)
                continue;
            DropJoint(*j);
        }
        // A joint needs at least one body, and its two ends must differ.
        if ((!own && !other) || own == other)
            continue;
        // Frames come from the transforms: a kinematic body is where its transform is.
        btTransform world = JointFrame(*j);
        btRigidBody& ra = own ? *own->state_->rb : btTypedConstraint::getFixedBody();
        btRigidBody& rb = other ? *other->state_->rb : btTypedConstraint::getFixedBody();
        // Each frame is the joint's place seen from that body. Unrotated, with the joint at x = 5,
        // a body at x = 2 gets +3 and another at x = 9 gets -4. The world end uses the world frame
        // as it is.
        btTransform fa = own ? PoseOf(own->transform()).inverse() * world : world;
        btTransform fb = other ? PoseOf(other->transform()).inverse() * world : world;
        switch (j->type()) {
            case Joint::Type::Hinge:
                s.constraint = std::make_unique<btHingeConstraint>(ra, rb, fa, fb);
                break;
            case Joint::Type::Fixed:
                s.constraint = std::make_unique<btFixedConstraint>(ra, rb, fa, fb);
                break;
            case Joint::Type::Ball:
                s.constraint = std::make_unique<btPoint2PointConstraint>(ra, rb, fa.getOrigin(),
                                                                         fb.getOrigin());
                break;
        }
        s.a = own;
        s.b = other;
        s.frameB = fb;
        // The flag turns off collisions between the linked bodies, so it is set when both ends are
        // real bodies.
        dyn.addConstraint(s.constraint.get(), own && other);
    }
}

void World::UpdateWorldAnchors() {
    // A joint with no body of its own holds on to a point that moves with its transform.
    for (Joint* j : joints) {
        JointState& s = *j->state_;
        if (!s.constraint || s.a)
            continue;
        // setFrames replaces both frames, so the body's own side is passed back in unchanged; only
        // the world end moves.
        btTransform world = JointFrame(*j);
        switch (j->type()) {
            case Joint::Type::Hinge:
                static_cast<btHingeConstraint*>(s.constraint.get())->setFrames(world, s.frameB);
                break;
            case Joint::Type::Fixed:
                static_cast<btFixedConstraint*>(s.constraint.get())->setFrames(world, s.frameB);
                break;
            case Joint::Type::Ball:
                static_cast<btPoint2PointConstraint*>(s.constraint.get())
                    ->setPivotA(world.getOrigin());
                break;
        }
    }
}

// ---------------------------------------------------------------- poses

void World::Sync(bool replace, bool full) {
    // The order matters: placing and refreshing mark proxies dirty, the rebuild then handles them,
    // and joints come after the bodies are in the world with their poses.
    if (membershipDirty || replace)
        PlaceColliders();
    if (full)
        RefreshShapes();
    RebuildDirty();
    for (Rigidbody* b : bodies) {
        BodyState& s = *b->state_;
        Transform& t = b->transform();
        // A body without a write-back takes its transform as it is. A dynamic one whose transform
        // differs from the last write-back was moved by hand. Kinematic bodies are left to the
        // sweep. Velocity is kept in each case.
        bool teleport = !s.written;
        if (!teleport && full && !b->kinematic_)
            teleport = t.position() != s.writtenPos || t.rotation() != s.writtenRot;
        if (!teleport)
            continue;
        btTransform pose = PoseOf(t);
        s.rb->setWorldTransform(pose);
        // With both transforms equal, Bullet sees no motion and the jump adds no speed. Equal
        // sweep ends keep a kinematic body that appears between sub-steps in place for the rest of
        // the frame.
        s.rb->setInterpolationWorldTransform(pose);
        s.from = s.to = pose;
        s.written = true;
        s.writtenPos = t.position();
        s.writtenRot = t.rotation();
    }
    if (full)
        SyncStaticPoses();
    BuildJoints();
    UpdateWorldAnchors();
}

void World::SyncStaticPoses() {
    // Static colliders are left out of Bullet's own bounds update: most never move.
    for (Collider* c : colliders) {
        ColliderState& s = *c->state_;
        if (s.proxy != &s.own || !s.own.inWorld)
            continue;
        Vec3 p = c->transform().position();
        Quat q = c->transform().rotation();
        if (p == s.placedPos && q == s.placedRot)
            continue;
        s.placedPos = p;
        s.placedRot = q;
        btTransform pose = Pose(p, q);
        s.own.object->setWorldTransform(pose);
        s.own.object->setInterpolationWorldTransform(pose);
        // Static colliders sleep, so without this call rays and bodies would still meet the old
        // bounds.
        dyn.updateSingleAabb(s.own.object);
    }
}

void World::BeginKinematicSweep() {
    for (Rigidbody* b : bodies)
        if (b->kinematic_) {
            BodyState& s = *b->state_;
            // The sweep runs from where Bullet has the body now to where its transform is, and
            // stays fixed for all sub-steps of the frame.
            s.from = s.rb->getWorldTransform();
            s.to = PoseOf(b->transform());
        }
}

void World::PlaceKinematic(double t) {
    for (Rigidbody* b : bodies) {
        if (!b->kinematic_)
            continue;
        BodyState& s = *b->state_;
        // With four sub-steps t is 0.25, 0.5, 0.75 and 1, so a body moving 8 units goes 2 per
        // sub-step. At 1 the target is used as it is, free of interpolation rounding.
        btTransform pose = s.to;
        if (t < 1) {
            btScalar f = btScalar(t);
            pose.setOrigin(s.from.getOrigin().lerp(s.to.getOrigin(), f));
            pose.setRotation(s.from.getRotation().slerp(s.to.getRotation(), f));
        }
        // The interpolation transform stays behind so that Bullet sees the sweep's speed.
        s.rb->setWorldTransform(pose);
    }
}

void World::FollowBodies() {
    // Copies the body's pose, so it has to run after kinematic bodies are placed; otherwise their
    // triggers would trail by a sub-step.
    for (Rigidbody* b : bodies) {
        BodyState& s = *b->state_;
        if (s.triggers.inWorld) {
            s.triggers.object->setWorldTransform(s.rb->getWorldTransform());
            s.triggers.object->setInterpolationWorldTransform(s.rb->getWorldTransform());
        }
    }
}

void World::WriteBack() {
    // Parents first: writing a parent moves its children, so a body nested in another
    // (a ragdoll's bones) is written after the bodies above it.
    std::vector<std::pair<int, Rigidbody*>> order;
    for (Rigidbody* b : bodies) {
        // For a kinematic body the transform is the source of the pose, so nothing is written to
        // it.
        if (b->kinematic_)
            continue;
        int depth = 0;
        for (Transform* t = b->transform().parent(); t; t = t->parent())
            ++depth;
        order.emplace_back(depth, b);
    }
    // The stable sort keeps registration order among bodies of equal depth, so runs stay
    // repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [depth, b] : order) {
        const btTransform& pose = b->state_->rb->getWorldTransform();
        Transform& t = b->transform();
        t.SetPosition(FromBt(pose.getOrigin()));
        t.SetRotation(FromBt(pose.getRotation()));
    }
    // The values are read back instead of copied from Bullet, because Sync compares them exactly:
    // any rounding in the transform would otherwise look like a move by hand.
    for (auto& [depth, b] : order) {
        BodyState& s = *b->state_;
        s.writtenPos = b->transform().position();
        s.writtenRot = b->transform().rotation();
    }
}

// ---------------------------------------------------------------- contacts

bool World::Live(Collider* c) const {
    return c->state_->registered && !c->gameObject().destroyed() && c->isActiveAndEnabled();
}

void World::PurgeContacts(Collider& c) {
    std::erase_if(contacts, [&](const auto& kv) { return kv.second.a == &c || kv.second.b == &c; });
}

void World::ScanAndDeliver() {
    // Collects the pairs touching after this sub-step and compares them with the last set. Pairs
    // 1-2 and 1-3 followed by 1-3 and 2-3 give an exit for 1-2 and an enter for 2-3; the lasting
    // 1-3 gives no notice.
    std::map<std::pair<uint64_t, uint64_t>, Contact> now;
    int count = dispatcher.getNumManifolds();
    for (int i = 0; i < count; ++i) {
        btPersistentManifold* m = dispatcher.getManifoldByIndexInternal(i);
        Proxy* p0 = ProxyOf(m->getBody0());
        Proxy* p1 = ProxyOf(m->getBody1());
        if (!p0 || !p1)
            continue;
        // Bullet also keeps points that are still slightly apart, with a positive distance. A gap
        // of 0.005 counts as touching between solids but not for a trigger.
        float limit = p0->trigger || p1->trigger ? kTriggerTouch : kSolidTouch;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            if (pt.getDistance() > limit)
                continue;
            // The point carries the index of the compound child it touched, which is the
            // collider's place in its proxy.
            Collider* c0 = ChildOf(*p0, pt.m_index0);
            Collider* c1 = ChildOf(*p1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1)
                continue;
            uint64_t s0 = c0->state_->serial, s1 = c1->state_->serial;
            // The smaller serial comes first, so a pair has one key in whichever order Bullet
            // reports it. minmax returns references, so s0 and s1 must outlive the key. Later
            // points of the same pair are skipped.
            auto key = std::minmax(s0, s1);
            if (now.count(key))
                continue;
            Contact ct;
            // With serials 7 and 3 the ends are swapped, and the normal is turned with them so
            // that it still points from b towards a.
            bool swap = s1 < s0;
            ct.a = swap ? c1 : c0;
            ct.b = swap ? c0 : c1;
            ct.trigger = p0->trigger || p1->trigger;
            ct.point = FromBt(pt.getPositionWorldOnB());
            Vec3 n = FromBt(pt.m_normalWorldOnB);  // from body 1 towards body 0
            ct.normalOnA = swap ? -n : n;
            now.emplace(key, ct);
        }
    }

    // Holds its own copy of the contact, since handlers may cause entries to be purged from the
    // map while notices are going out.
    struct Notice {
        Contact contact;
        bool enter;
        std::weak_ptr<int> lifeA, lifeB;
    };
    std::vector<Notice> notices;
    // The colliders in the old set can still be reached, because RemoveCollider purges the
    // contacts of one that leaves.
    for (auto& [key, ct] : contacts)
        if (!now.count(key))
            notices.push_back({ct, false, ct.a->lifetime(), ct.b->lifetime()});
    for (auto& [key, ct] : now)
        if (!contacts.count(key))
            notices.push_back({ct, true, ct.a->lifetime(), ct.b->lifetime()});
    // Stored before any handler runs, so that a collider removed by a handler is purged from the
    // new set and not from the old one.
    contacts = std::move(now);

    // Handlers may hide, destroy or move anything: every notice checks both ends again.
    for (Notice& n : notices) {
        for (int side = 0; side < 2; ++side) {
            auto alive = [&] {
                return !n.lifeA.expired() && !n.lifeB.expired() && Live(n.contact.a) &&
                       Live(n.contact.b);
            };
            if (!alive())
                break;
            // Side 0 tells a about b, side 1 the reverse; the normal is turned so that it points
            // towards the collider being told.
            Collider& self = side == 0 ? *n.contact.a : *n.contact.b;
            Collider& other = side == 0 ? *n.contact.b : *n.contact.a;
            Collision col;
            col.collider = &other;
            col.rigidbody = other.attachedRigidbody();
            col.gameObject = &other.gameObject();
            col.point = n.contact.point;
            col.normal = side == 0 ? n.contact.normalOnA : -n.contact.normalOnA;
            bool trigger = n.contact.trigger;
            if (trigger)
                (n.enter ? self.onTriggerEnter : self.onTriggerExit).Invoke(other);
            else
                (n.enter ? self.onCollisionEnter : self.onCollisionExit).Invoke(col);
            // The collider's own events come first, and the listeners are gathered after them, so
            // components those handlers added or removed are taken into account.
            for (auto& [comp, life] : Listeners(self, self.attachedRigidbody())) {
                // Checked again for each listener, as the one before may have switched off a
                // collider or this component.
                if (life.expired() || !alive() || !comp->isActiveAndEnabled())
                    continue;
                auto* l = ComponentCast<ContactListener>(comp);
                if (trigger && n.enter)
                    l->OnTriggerEnter(other);
                else if (trigger)
                    l->OnTriggerExit(other);
                else if (n.enter)
                    l->OnCollisionEnter(col);
                else
                    l->OnCollisionExit(col);
            }
        }
    }
}

// ---------------------------------------------------------------- stepping

void World::Simulate(double dt) {
    constexpr double step = PhysicsWorld::kFixedStep;
    // A zero, negative or NaN frame time adds nothing.
    if (dt > 0)
        accumulator += dt;
    // Frame times are sums of floats: a step due "now" must not slip to the next frame.
    int n = int(std::floor(accumulator / step + 1e-6));
    if (n <= 0)
        return;
    if (n > PhysicsWorld::kMaxSubSteps)
        n = PhysicsWorld::kMaxSubSteps;
    // A frame of 0.04 s runs 2 steps and keeps about 0.0067 s. One of 0.5 s is worth 30 steps but
    // runs 8 and drops the rest. The tolerance above can take a step slightly early, so the
    // remainder is kept from going below zero.
    accumulator = n == PhysicsWorld::kMaxSubSteps ? 0 : std::max(0.0, accumulator - n * step);
    Sync(true, true);
    BeginKinematicSweep();
    for (int i = 1; i <= n; ++i) {
        // Handlers of the sub-step before may have enabled, removed or changed components. The
        // short form applies those without a new parent walk or shape check.
        if (i > 1)
            Sync(false, false);
        PlaceKinematic(double(i) / n);
        FollowBodies();
        // A maximum of 0 sub-steps makes Bullet take exactly one step of the given length, leaving
        // the time keeping to the accumulator here.
        dyn.stepSimulation(btScalar(step), 0, btScalar(step));
        ++steps;
        WriteBack();
        // Comes after the write-back, so handlers find transforms that match the contacts.
        ScanAndDeliver();
    }
}

std::optional<RaycastHit> World::Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                         uint32_t mask, bool hitTriggers) {
    float len = glm::length(direction);
    // Written as negations so that NaN is turned away together with zero and negative values.
    if (!(len > 0) || !(maxDistance > 0) || !std::isfinite(len))
        return std::nullopt;
    Vec3 dir = direction / len;
    float dist = std::min(maxDistance, kRayLimit);
    // Moved, resized or new colliders count at once; a change of parent waits for the
    // next frame, as walking every collider's parents is most of a cast's cost.
    Sync(false, true);
    // Between steps a kinematic body may lag behind its transform, and the cast should meet it
    // where the transform is.
    for (Rigidbody* b : bodies)
        if (b->kinematic_)
            b->state_->rb->setWorldTransform(PoseOf(b->transform()));
    FollowBodies();
    // The ray is first tested against bounds, so a body moved just now could be missed without
    // fresh ones.
    dyn.updateAabbs();

    struct Callback : btCollisionWorld::RayResultCallback {
        uint32_t mask;
        bool triggers;
        Collider* hit = nullptr;
        btVector3 normal;
        // Replaces Bullet's group and mask test. Layers are judged per hit instead, as one proxy
        // can hold colliders on different layers.
        bool needsCollision(btBroadphaseProxy* p) const override {
            Proxy* proxy = ProxyOf(static_cast<btCollisionObject*>(p->m_clientObject));
            return proxy && !proxy->colliders.empty();
        }
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorld) override {
            Proxy* proxy = ProxyOf(r.m_collisionObject);
            // For a compound shape, Bullet reports the child's index in the triangle field.
            int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : 0;
            Collider* c = proxy ? ChildOf(*proxy, child) : nullptr;
            if (!c || r.m_hitFraction >= m_closestHitFraction)
                return m_closestHitFraction;
            int layer = c->gameObject().layer;
            // Returning the old fraction leaves the ray at its length, so an ignored collider does
            // not hide those behind it. The range check comes before the shift, which is undefined
            // for a layer outside 0 to 31.
            if (layer < 0 || layer > 31 || !(mask & (1u << layer)) || (c->isTrigger && !triggers))
                return m_closestHitFraction;
            m_closestHitFraction = r.m_hitFraction;
            m_collisionObject = r.m_collisionObject;
            hit = c;
            normal = normalInWorld
                         ? r.m_hitNormalLocal
                         : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
            return r.m_hitFraction;
        }
    } cb;
    cb.mask = mask;
    cb.triggers = hitTriggers;
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * dist);
    dyn.rayTest(from, to, cb);
    if (!cb.hit)
        return std::nullopt;
    RaycastHit h;
    // The fraction is of the capped length: 0.25 of a 20 unit ray is a distance of 5. An infinite
    // maximum has become 1e5 by now.
    h.distance = cb.m_closestHitFraction * dist;
    h.point = origin + dir * h.distance;
    Vec3 n = FromBt(cb.normal);
    // A normal of no length stays zero, as normalizing it would divide by zero.
    h.normal = glm::length(n) > 0 ? glm::normalize(n) : Vec3(0);
    h.collider = cb.hit;
    h.rigidbody = cb.hit->attachedRigidbody();
    return h;
}

}  // namespace physics_detail

// ---------------------------------------------------------------- layers

namespace layers {
namespace {
struct Named {
    std::string_view name;
    int index;
};
// An index that is not listed, such as 3, still works on objects and in masks but cannot be found
// by name. Names must match exactly, case and spaces included.
constexpr Named kTable[] = {
    {"Default", Default}, {"TransparentFX", 1}, {"Ignore Raycast", IgnoreRaycast},
    {"Water", 4},         {"UI", UI},           {"NotePlane", NotePlane}};
}  // namespace

int NameToLayer(std::string_view name) {
    for (const Named& n : kTable)
        if (n.name == name)
            return n.index;
    return -1;
}

uint32_t GetMask(std::initializer_list<std::string_view> names) {
    // "Default" and "UI" set bits 0 and 5, which gives 1 + 32 = 33. With no known name the mask is
    // 0 and matches no layer.
    uint32_t mask = 0;
    for (std::string_view n : names)
        if (int i = NameToLayer(n); i >= 0)
            mask |= 1u << i;
    return mask;
}
}  // namespace layers

// ---------------------------------------------------------------- the engine's world

namespace {

// Which world belongs to which engine; an entry leaves with its host, before its engine.
std::vector<std::pair<Engine*, PhysicsWorld*>>& Registry() {
    static std::vector<std::pair<Engine*, PhysicsWorld*>> worlds;
    return worlds;
}

// Owns the world for the object that Of creates. Taking the entry out on destruction keeps Of from
// returning a dead world to a later engine at the same address.
class PhysicsHost final : public Component {
  public:
    std::unique_ptr<PhysicsWorld> world;

  protected:
    void OnDestroy() override {
        std::erase_if(Registry(), [&](auto& e) { return e.second == world.get(); });
    }
    bool wantsUpdate() const override { return false; }
};

}  // namespace

// The callback captures this and uses world_, so the object has to stay at one address, and
// stepping_ is declared after world_ to be made later and destroyed sooner.
PhysicsWorld::PhysicsWorld(Engine& engine)
    : world_(std::make_shared<physics_detail::World>(engine)),
      stepping_(
          engine.beforeUpdate.Subscribe([this] { Simulate(world_->engine.time().deltaTime); })) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Engine& engine) {
    for (auto& [e, w] : Registry())
        if (e == &engine)
            return *w;
    GameObject& o = engine.CreateObject("PhysicsWorld");
    engine.DontDestroyOnLoad(o);
    auto& host = o.AddComponent<PhysicsHost>();
    host.world = std::make_unique<PhysicsWorld>(engine);
    Registry().emplace_back(&engine, host.world.get());
    return *host.world;
}

Vec3 PhysicsWorld::gravity() const {
    return physics_detail::FromBt(world_->dyn.getGravity());
}

void PhysicsWorld::SetGravity(const Vec3& g) {
    // Bullet passes the new value on to bodies already in the world, except those flagged to
    // ignore world gravity; Rebuild sets that flag for bodies without gravity.
    world_->dyn.setGravity(physics_detail::ToBt(g));
}

std::optional<RaycastHit> PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance,
                                                uint32_t layerMask, bool hitTriggers) {
    return world_->Raycast(origin, direction, maxDistance, layerMask, hitTriggers);
}

void PhysicsWorld::Simulate(double deltaTime) {
    world_->Simulate(deltaTime);
}

uint64_t PhysicsWorld::steps() const {
    return world_->steps;
}

size_t PhysicsWorld::colliderCount() const {
    return world_->colliders.size();
}

size_t PhysicsWorld::bodyCount() const {
    return world_->bodies.size();
}

size_t PhysicsWorld::jointCount() const {
    // A joint waiting for one of its ends is registered but not counted, unlike the collider and
    // body counts, which take everything registered.
    size_t n = 0;
    for (Joint* j : world_->joints)
        n += j->holding() ? 1 : 0;
    return n;
}

Transform& RaycastHit::transform() const {
    // Needs a hit returned by Raycast whose collider still exists; a default-made one has a null
    // collider.
    return collider->transform();
}

}  // namespace zv
