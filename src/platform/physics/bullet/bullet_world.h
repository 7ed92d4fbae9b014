// Private to the physics .cpp files: the Bullet objects behind the physics components.
// Every collider is a child of a compound shape: its own (a static collider), or its
// body's (solid colliders in the body itself, triggers in a non-responding twin that
// follows the body), so that one contact or ray hit names one collider.
#pragma once
#include <btBulletDynamicsCommon.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/physics/physics.h"

namespace zv::physics_detail {

inline btVector3 ToBt(const Vec3& v) {
    return btVector3(v.x, v.y, v.z);
}
inline Vec3 FromBt(const btVector3& v) {
    return Vec3(v.x(), v.y(), v.z());
}
inline btQuaternion ToBt(const Quat& q) {
    return btQuaternion(q.x, q.y, q.z, q.w);
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform Pose(const Vec3& p, const Quat& q) {
    return btTransform(ToBt(q), ToBt(p));
}

// One Bullet object made of colliders; colliders[i] is the compound's child i.
struct Proxy {
    std::unique_ptr<btCompoundShape> compound = std::make_unique<btCompoundShape>();
    btCollisionObject* object = nullptr;
    std::unique_ptr<btCollisionObject> ownedObject;  // unless the body's own
    std::vector<Collider*> colliders;
    Rigidbody* body = nullptr;
    bool trigger = false;
    bool inWorld = false;
    bool dirty = false;
};

// What a collider's shape and place in its compound were built from.
struct ShapeKey {
    int kind = -1;
    Vec3 dims{0}, scale{0}, center{0}, relPos{0};
    Quat relRot = IdentityQuat();
    bool operator==(const ShapeKey&) const = default;
};

struct ColliderState {
    uint64_t serial = 0;
    bool registered = false;
    std::unique_ptr<btCollisionShape> shape;
    ShapeKey built;
    Proxy* proxy = nullptr;  // where it is now; null until placed
    Proxy own;               // used while it belongs to no body
    Vec3 placedPos{0};       // the pose `own` was last given
    Quat placedRot = IdentityQuat();
};

struct BodyState {
    std::unique_ptr<btRigidBody> rb;
    Proxy solid;     // object = rb
    Proxy triggers;  // follows rb
    bool registered = false;
    bool builtKinematic = false;
    // The pose the last write-back left in the transform; a different one is a teleport.
    bool written = false;
    Vec3 writtenPos{0};
    Quat writtenRot = IdentityQuat();
    // A kinematic body's sweep over this frame's sub-steps.
    btTransform from, to;
    btVector3 heldVelocity{0, 0, 0};  // set while kinematic, taken on release
};

struct JointState {
    bool registered = false;
    std::unique_ptr<btTypedConstraint> constraint;
    Rigidbody* a = nullptr;  // null: the world, following the joint's transform
    Rigidbody* b = nullptr;
    btTransform frameB;  // kept when the world end follows the transform
};

// A pair of colliders touching now; a is the one with the smaller serial.
struct Contact {
    Collider* a = nullptr;
    Collider* b = nullptr;
    bool trigger = false;
    Vec3 point{0};
    Vec3 normalOnA{0};  // from b towards a
};

struct PairFilter : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

struct World {
    explicit World(Engine& e);
    ~World();

    Engine& engine;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dyn{&dispatcher, &broadphase, &solver, &config};
    PairFilter filter;
    btEmptyShape empty;

    std::vector<Collider*> colliders;  // registration order keeps runs repeatable
    std::vector<Rigidbody*> bodies;
    std::vector<Joint*> joints;
    std::vector<Proxy*> dirtyProxies;
    bool membershipDirty = false;
    double accumulator = 0;
    uint64_t steps = 0;
    uint64_t nextSerial = 1;
    std::map<std::pair<uint64_t, uint64_t>, Contact> contacts;

    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddBody(Rigidbody& b);
    void RemoveBody(Rigidbody& b);
    void AddJoint(Joint& j);
    void RemoveJoint(Joint& j);
    void BodyChanged(Rigidbody& b);  // kinematic, mass, gravity, constraints

    void Simulate(double dt);
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction, float maxDistance, uint32_t mask,
                                      bool hitTriggers);

    // --- internals
    static Rigidbody* FindBody(Collider& c);
    // replace: walk every collider's parents for its body; full: shapes and static poses
    // too. Bodies that are new or were moved by hand take their transforms either way.
    void Sync(bool replace, bool full);
    void PlaceColliders();
    void RefreshShapes();
    void RebuildDirty();
    void Rebuild(Proxy& p);
    void Detach(Collider& c);
    void MarkDirty(Proxy& p);
    void RemoveFromWorld(Proxy& p);
    void SyncStaticPoses();
    void BeginKinematicSweep();
    void PlaceKinematic(double t);
    void FollowBodies();
    void WriteBack();
    void BuildJoints();
    void UpdateWorldAnchors();
    void DropJoint(Joint& j);
    void DropJointsOf(Rigidbody& b);
    void PurgeContacts(Collider& c);
    void ScanAndDeliver();
    bool Live(Collider* c) const;
    btTransform ChildTransform(Collider& c, Proxy& p) const;
    ShapeKey KeyFor(Collider& c, Proxy& p) const;
    std::unique_ptr<btCollisionShape> MakeShape(const ShapeKey& k) const;
};

}  // namespace zv::physics_detail
