/*
 * Ties colliders, rigid bodies and joints to the physics world of their engine. Enabling a
 * component fetches the world once and registers there; disabling, destroying or destructing it
 * unregisters, and the world ignores a repeated call, so these may follow one another. Each
 * component shares ownership of the world, which therefore still exists when a late destructor
 * unregisters. Body settings are stored in the component and reach Bullet at the world's next
 * rebuild, while velocities and forces go straight to the Bullet body, which exists from
 * construction on.
 */
#include "platform/physics/bullet/bullet_world.h"

namespace zv {

using physics_detail::FromBt;
using physics_detail::ToBt;

// ---------------------------------------------------------------- Collider

Collider::Collider() : state_(std::make_unique<physics_detail::ColliderState>()) {
    // This proxy serves while no body claims the collider. The user pointer leads from a Bullet
    // object back to its proxy; it stays valid because the state lives on the heap at a fixed
    // address.
    auto& own = state_->own;
    own.ownedObject = std::make_unique<btCollisionObject>();
    own.object = own.ownedObject.get();
    own.object->setUserPointer(&own);
    own.object->setCollisionShape(own.compound.get());
}

Collider::~Collider() {
    if (world_)
        world_->RemoveCollider(*this);
}

void Collider::OnEnable() {
    if (!world_)
        world_ = PhysicsWorld::Of(engine()).world_;
    world_->AddCollider(*this);
}

void Collider::OnDisable() {
    if (world_)
        world_->RemoveCollider(*this);
}

void Collider::OnDestroy() {
    if (world_)
        world_->RemoveCollider(*this);
}

Rigidbody* Collider::attachedRigidbody() const {
    // A placed collider answers from its last placement, so a new parent shows after the next one.
    // Without a placement the parents are walked now.
    if (state_->registered && state_->proxy)
        return state_->proxy->body;
    return physics_detail::World::FindBody(const_cast<Collider&>(*this));
}

// ---------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody() : state_(std::make_unique<physics_detail::BodyState>()) {
    auto& s = *state_;
    // The null argument means no motion state: the world sets and reads poses on the body
    // directly. Mass 1 holds until Rebuild applies the real settings.
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, s.solid.compound.get());
    s.rb = std::make_unique<btRigidBody>(info);
    s.rb->setUserPointer(&s.solid);
    s.solid.object = s.rb.get();
    s.solid.body = this;
    // The twin owns its collision object, unlike the solid proxy, whose object is the rigid body
    // held by rb.
    s.triggers.ownedObject = std::make_unique<btCollisionObject>();
    s.triggers.object = s.triggers.ownedObject.get();
    s.triggers.object->setUserPointer(&s.triggers);
    s.triggers.object->setCollisionShape(s.triggers.compound.get());
    s.triggers.body = this;
    s.triggers.trigger = true;
}

Rigidbody::~Rigidbody() {
    if (world_)
        world_->RemoveBody(*this);
}

void Rigidbody::OnEnable() {
    if (!world_)
        world_ = PhysicsWorld::Of(engine()).world_;
    world_->AddBody(*this);
}

void Rigidbody::OnDisable() {
    if (world_)
        world_->RemoveBody(*this);
}

void Rigidbody::OnDestroy() {
    if (world_)
        world_->RemoveBody(*this);
}

void Rigidbody::SetMass(float kg) {
    // Zero, negative and NaN masses become 1e-4: AddForce divides by the mass, and Bullet takes
    // mass 0 as immovable.
    mass_ = kg > 0 ? kg : 1e-4f;
    if (world_)
        world_->BodyChanged(*this);
}

void Rigidbody::SetKinematic(bool on) {
    if (kinematic_ == on)
        return;
    kinematic_ = on;
    if (world_)
        world_->BodyChanged(*this);
}

void Rigidbody::SetUseGravity(bool on) {
    useGravity_ = on;
    if (world_)
        world_->BodyChanged(*this);
}

void Rigidbody::SetDrag(float linear, float angular) {
    drag_ = linear;
    angularDrag_ = angular;
    if (world_)
        world_->BodyChanged(*this);
}

void Rigidbody::SetConstraints(uint32_t freeze) {
    constraints_ = freeze;
    if (world_)
        world_->BodyChanged(*this);
}

Vec3 Rigidbody::velocity() const {
    return kinematic_ ? Vec3(0) : FromBt(state_->rb->getLinearVelocity());
}

void Rigidbody::SetVelocity(const Vec3& v) {
    // BodyChanged hands the held velocity to the Bullet body when the body turns dynamic.
    if (kinematic_)
        state_->heldVelocity = ToBt(v);
    else
        state_->rb->setLinearVelocity(ToBt(v));
}

Vec3 Rigidbody::angularVelocity() const {
    return kinematic_ ? Vec3(0) : FromBt(state_->rb->getAngularVelocity());
}

void Rigidbody::SetAngularVelocity(const Vec3& w) {
    // Spin is not held as linear velocity is: a released body starts without any.
    if (kinematic_)
        return;
    state_->rb->setAngularVelocity(ToBt(w));
}

void Rigidbody::AddForce(const Vec3& force, ForceMode mode) {
    if (kinematic_)
        return;
    btRigidBody& rb = *state_->rb;
    btVector3 f = ToBt(force);
    // Velocity changes use this body's own mass: Bullet's may not be set up yet.
    btVector3 factor = rb.getLinearFactor();
    // With mass 2, an Impulse of 10 adds 5 to the velocity, a VelocityChange of 10 adds 10, and an
    // Acceleration of 10 becomes a force of 20. applyCentralForce applies the linear factor
    // itself; the direct velocity writes must multiply by it, or frozen axes would move.
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(f);
            break;
        case ForceMode::Acceleration:
            rb.applyCentralForce(f * mass_);
            break;
        case ForceMode::Impulse:
            rb.setLinearVelocity(rb.getLinearVelocity() + f * factor / mass_);
            break;
        case ForceMode::VelocityChange:
            rb.setLinearVelocity(rb.getLinearVelocity() + f * factor);
            break;
    }
}

void Rigidbody::AddTorque(const Vec3& torque, ForceMode mode) {
    if (kinematic_)
        return;
    btRigidBody& rb = *state_->rb;
    btVector3 t = ToBt(torque);
    // VelocityChange bypasses Bullet's inertia and torque calls, so it has to apply the angular
    // factor itself to keep frozen axes still.
    switch (mode) {
        case ForceMode::Force:
            rb.applyTorque(t);
            break;
        case ForceMode::Acceleration:
            rb.applyTorque(t * mass_);
            break;
        case ForceMode::Impulse:
            rb.applyTorqueImpulse(t);
            break;
        case ForceMode::VelocityChange:
            rb.setAngularVelocity(rb.getAngularVelocity() + t * rb.getAngularFactor());
            break;
    }
}

Vec3 Rigidbody::position() const {
    // Read from Bullet, not from the transform: a body moved by hand shows its new place here
    // after the world's next step or ray cast.
    return FromBt(state_->rb->getWorldTransform().getOrigin());
}

Quat Rigidbody::rotation() const {
    return FromBt(state_->rb->getWorldTransform().getRotation());
}

// ---------------------------------------------------------------- Joint

Joint::Joint(Type type, Rigidbody* connectedBody)
    : type_(type), state_(std::make_unique<physics_detail::JointState>()) {
    SetConnectedBody(connectedBody);
}

Joint::~Joint() {
    if (world_)
        world_->RemoveJoint(*this);
}

Rigidbody* Joint::connectedBody() const {
    // The lifetime expires with the body, so a destroyed one reads as null. connected_ keeps its
    // old value, by which BuildJoints tells a lost end from one that was not given.
    return connectedLife_.expired() ? nullptr : connected_;
}

void Joint::SetConnectedBody(Rigidbody* body) {
    connected_ = body;
    connectedLife_ = body ? body->lifetime() : std::weak_ptr<int>();
    if (world_)
        world_->DropJoint(*this);  // built again with the new end at the next step
}

bool Joint::holding() const {
    // BuildJoints makes the constraint during a sync, so a joint just enabled does not hold yet.
    return state_->constraint != nullptr;
}

void Joint::OnEnable() {
    if (!world_)
        world_ = PhysicsWorld::Of(engine()).world_;
    world_->AddJoint(*this);
}

void Joint::OnDisable() {
    if (world_)
        world_->RemoveJoint(*this);
}

void Joint::OnDestroy() {
    if (world_)
        world_->RemoveJoint(*this);
}

}  // namespace zv
