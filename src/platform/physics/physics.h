// Rigid-body physics for scene objects: colliders (box, sphere, capsule; solid or
// trigger), rigid bodies (dynamic or kinematic), joints between bodies, contact notices
// and ray casts by layer. One PhysicsWorld per engine steps at the start of every frame,
// before Start and Update, in fixed sub-steps of game time.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/event.h"
#include "platform/engine/object.h"

namespace zv {

class Collider;
class Rigidbody;
class Joint;
class PhysicsWorld;
namespace physics_detail {
struct World;
struct ColliderState;
struct BodyState;
struct JointState;
}  // namespace physics_detail

// ---------------------------------------------------------------- layers

// The project's layer table: GameObject::layer holds the index, masks have bit 1 << layer.
namespace layers {
constexpr int Default = 0;
constexpr int IgnoreRaycast = 2;
constexpr int UI = 5;
constexpr int NotePlane = 8;
// -1 for a name not in the table.
int NameToLayer(std::string_view name);
// Unknown names add nothing.
uint32_t GetMask(std::initializer_list<std::string_view> names);
constexpr uint32_t kAll = 0xffffffffu;
// What a ray sees unless told otherwise.
constexpr uint32_t kDefaultRaycast = kAll & ~(1u << IgnoreRaycast);
}  // namespace layers

// ---------------------------------------------------------------- contacts

struct Collision {
    Collider* collider = nullptr;    // the other collider
    Rigidbody* rigidbody = nullptr;  // the other collider's body, if any
    GameObject* gameObject = nullptr;
    Vec3 point{0};   // world point of the first contact
    Vec3 normal{0};  // unit, from the other collider towards this one
};

// Components that want contact notices implement this; they are told about contacts of
// colliders on their own object and, for a body, of the colliders that make up that body.
// A contact needs a body (kinematic will do) on at least one side, and is a trigger
// contact when either collider is a trigger. Notices come during the frame's physics
// step; a collider switched off, hidden or destroyed is forgotten without an exit.
class ContactListener {
  public:
    virtual ~ContactListener() = default;
    virtual void OnTriggerEnter(Collider& /*other*/) {}
    virtual void OnTriggerExit(Collider& /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnCollisionExit(const Collision& /*collision*/) {}
};

struct RaycastHit {
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;
    Transform& transform() const;
};

// ---------------------------------------------------------------- world

class PhysicsWorld {
  public:
    static constexpr double kFixedStep = 1.0 / 60.0;
    // A long frame runs at most this many sub-steps; the rest of its time is dropped.
    static constexpr int kMaxSubSteps = 8;

    // The engine's world, made on first use. It lives on a persistent object named
    // "PhysicsWorld" and goes with the engine.
    static PhysicsWorld& Of(Engine& engine);

    Vec3 gravity() const;
    void SetGravity(const Vec3& g);

    // The nearest collider on a layer in `layerMask` that the ray meets within maxDistance.
    // Triggers count unless hitTriggers is false. The direction need not be unit length.
    // Colliders are where their transforms are now; a new parent counts from the next frame.
    std::optional<RaycastHit> Raycast(Vec3 origin, Vec3 direction,
                                      float maxDistance = std::numeric_limits<float>::infinity(),
                                      uint32_t layerMask = layers::kDefaultRaycast,
                                      bool hitTriggers = true);

    // Runs the sub-steps for `deltaTime` game seconds; the engine frame calls it.
    void Simulate(double deltaTime);
    uint64_t steps() const;  // sub-steps run so far

    size_t colliderCount() const;
    size_t bodyCount() const;
    size_t jointCount() const;  // joints currently holding

    // Use Of: components only ever join their engine's world.
    explicit PhysicsWorld(Engine& engine);
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  private:
    friend class Collider;
    friend class Rigidbody;
    friend class Joint;
    std::shared_ptr<physics_detail::World> world_;
    Subscription stepping_;
};

// ---------------------------------------------------------------- colliders

class Collider : public Component {
  public:
    ~Collider() override;

    bool isTrigger = false;
    Vec3 center{0};  // in the object's local space

    // The body this collider is part of: the nearest enabled one on its object or above.
    Rigidbody* attachedRigidbody() const;

    // Notices for this collider alone, beside those to ContactListener components.
    Event<Collider&> onTriggerEnter;
    Event<Collider&> onTriggerExit;
    Event<const Collision&> onCollisionEnter;
    Event<const Collision&> onCollisionExit;

  protected:
    Collider();
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

    enum class Kind { Box, Sphere, Capsule };

  private:
    friend struct physics_detail::World;
    virtual Kind kind() const = 0;
    // The shape's dimensions as (x, y, z): box size; sphere (radius, -, -);
    // capsule (radius, height, direction).
    virtual Vec3 dimensions() const = 0;
    std::unique_ptr<physics_detail::ColliderState> state_;
    std::shared_ptr<physics_detail::World> world_;
};

class BoxCollider final : public Collider {
  public:
    Vec3 size{1};

  private:
    Kind kind() const override { return Kind::Box; }
    Vec3 dimensions() const override { return size; }
};

class SphereCollider final : public Collider {
  public:
    float radius = 0.5f;

  private:
    Kind kind() const override { return Kind::Sphere; }
    Vec3 dimensions() const override { return {radius, 0, 0}; }
};

// A capsule along one local axis; height is its whole length, ends included.
class CapsuleCollider final : public Collider {
  public:
    float radius = 0.5f;
    float height = 2.f;
    int direction = 1;  // 0 x, 1 y, 2 z

  private:
    Kind kind() const override { return Kind::Capsule; }
    Vec3 dimensions() const override { return {radius, height, float(direction)}; }
};

// ---------------------------------------------------------------- bodies

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };

// Axes a body may not move along or turn about; combine with |.
enum RigidbodyConstraints : uint32_t {
    kConstraintsNone = 0,
    kFreezePositionX = 1u << 1,
    kFreezePositionY = 1u << 2,
    kFreezePositionZ = 1u << 3,
    kFreezeRotationX = 1u << 4,
    kFreezeRotationY = 1u << 5,
    kFreezeRotationZ = 1u << 6,
    kFreezePosition = kFreezePositionX | kFreezePositionY | kFreezePositionZ,
    kFreezeRotation = kFreezeRotationX | kFreezeRotationY | kFreezeRotationZ,
    kFreezeAll = kFreezePosition | kFreezeRotation,
};

// A dynamic body is moved by the world and writes its pose to the transform after each
// step (moving the transform by hand teleports it). A kinematic body follows its
// transform, sweeping smoothly through the sub-steps of a frame, and pushes dynamic ones.
class Rigidbody : public Component {
  public:
    Rigidbody();
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float kg);
    bool isKinematic() const { return kinematic_; }
    void SetKinematic(bool on);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool on);
    float drag() const { return drag_; }
    float angularDrag() const { return angularDrag_; }
    void SetDrag(float linear, float angular);
    uint32_t constraints() const { return constraints_; }
    void SetConstraints(uint32_t freeze);

    Vec3 velocity() const;  // zero while kinematic
    // Given to a kinematic body, it is kept for the moment the body is let go.
    void SetVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // radians per second
    void SetAngularVelocity(const Vec3& w);
    // Force and Acceleration act over the next sub-step; Impulse and VelocityChange at once.
    void AddForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);

    // The body's pose in the world as the simulation has it.
    Vec3 position() const;
    Quat rotation() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    friend struct physics_detail::World;
    float mass_ = 1;
    bool kinematic_ = false;
    bool useGravity_ = true;
    float drag_ = 0, angularDrag_ = 0.05f;
    uint32_t constraints_ = kConstraintsNone;
    std::unique_ptr<physics_detail::BodyState> state_;
    std::shared_ptr<physics_detail::World> world_;
};

// ---------------------------------------------------------------- joints

// Ties the body on its object to `connectedBody` (or to a point in the world that follows
// the joint's transform when either is missing). The frames are taken when the joint
// first holds: `anchor` and `axis` are in the joint object's local space, and the
// connected body keeps its pose relative to that anchor. Connected bodies do not collide.
class Joint : public Component {
  public:
    enum class Type { Hinge, Fixed, Ball };
    explicit Joint(Type type = Type::Hinge, Rigidbody* connectedBody = nullptr);
    ~Joint() override;

    Type type() const { return type_; }
    Rigidbody* connectedBody() const;
    void SetConnectedBody(Rigidbody* body);
    Vec3 anchor{0};
    Vec3 axis{1, 0, 0};
    // True while the constraint is in the world (both ends present and enabled).
    bool holding() const;

  protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    bool wantsUpdate() const override { return false; }

  private:
    friend struct physics_detail::World;
    Type type_;
    Rigidbody* connected_ = nullptr;
    std::weak_ptr<int> connectedLife_;
    std::unique_ptr<physics_detail::JointState> state_;
    std::shared_ptr<physics_detail::World> world_;
};

}  // namespace zv
