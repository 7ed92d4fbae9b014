// Scene objects and their components. An object has a name, an active flag, a layer,
// a tag and a transform in a parent/child tree; components give it behaviour through
// the usual lifecycle: Awake, OnEnable, Start (once, before the first Update), Update,
// LateUpdate, OnDisable, OnDestroy. Objects are made and owned by the Engine and
// destroyed at the end of the frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/routine.h"

namespace zv {

class Engine;
class GameObject;
class Component;

namespace detail {
// One address per component type, recorded as a component is added.
using TypeKey = const void*;
template <class T>
TypeKey KeyOf() {
    static const char key = 0;
    return &key;
}
}  // namespace detail

// `c` as a T (a component type or an interface a component implements), or null. Looks the
// answer up by the component's type key: dynamic_cast, whose type checks the runtime may do
// by comparing type names as strings, runs once per pair of types and thread.
template <class T>
T* ComponentCast(Component* c);

class Transform {
  public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    GameObject& gameObject() const { return owner_; }
    Transform* parent() const { return parent_; }
    const std::vector<Transform*>& children() const { return children_; }
    size_t childCount() const { return children_.size(); }
    Transform* GetChild(size_t i) const { return children_.at(i); }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(int(1e9)); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }

    // With worldPositionStays the object keeps its world pose under the new parent.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    bool IsChildOf(const Transform* other) const;
    Transform* Find(const std::string& childName) const;  // direct children, or "a/b/c"

    Vec3 localPosition{0};
    Quat localRotation = IdentityQuat();
    Vec3 localScale{1};

    Vec3 position() const;
    void SetPosition(const Vec3& world);
    Quat rotation() const;
    void SetRotation(const Quat& world);
    Vec3 lossyScale() const;
    Vec3 localEulerAngles() const;
    void SetLocalEulerAngles(const Vec3& degrees);

    Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
    Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
    Vec3 up() const { return rotation() * Vec3(0, 1, 0); }

    Mat4 LocalMatrix() const { return Local(); }
    Mat4 LocalToWorld() const { return World(); }
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;

  private:
    friend class GameObject;
    friend class Engine;
    // The matrices are kept until this transform's pose or a parent's changes. The pose is
    // written straight into the fields above, so each read compares them with the pose the
    // matrices were made from; the products are made in the same order as always, so a
    // kept matrix is the very one a new reckoning would give.
    const Mat4& Local() const;
    const Mat4& World() const;
    // Identifies this transform's local matrix and every parent's as they are now.
    uint64_t ChainKey() const;

    GameObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    struct Kept {
        Vec3 position{0};
        Quat rotation = IdentityQuat();
        Vec3 scale{1};
        Mat4 local{1};
        uint64_t stamp = 0;  // new each time `local` is made; 0: never made
        Mat4 world{1}, inverse{1};
        uint64_t worldKey = 0, inverseKey = 0;  // ChainKey() they were made at
    };
    mutable Kept kept_;
};

class Component {
  public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Engine& engine() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    bool destroyed() const { return destroyed_; }

    // Starts a routine owned by this component; it stops when the component is destroyed
    // or its object deactivated. Returns an id for StopRoutine.
    uint64_t StartRoutine(Routine routine);
    void StopRoutine(uint64_t id);
    void StopAllRoutines();
    size_t runningRoutines() const;

    // Expires when the component is destroyed; for tweens and callbacks that outlive it.
    std::weak_ptr<int> lifetime() const { return life_; }

  protected:
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // Tells the engine whether Update/LateUpdate are worth calling.
    virtual bool wantsUpdate() const { return true; }

  private:
    friend class GameObject;
    friend class Engine;
    template <class T>
    friend T* ComponentCast(Component* c);
    detail::TypeKey componentType_ = nullptr;  // the type it was made as, by AddComponent
    struct Root {
        uint64_t id;
        std::shared_ptr<int> alive;
        Routine routine;
    };
    GameObject* object_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;  // OnEnable called and OnDisable not yet
    bool destroyed_ = false;
    int updateSlot_ = -1;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::vector<Root> routines_;
};

class GameObject {
  public:
    GameObject(Engine& engine, std::string name);
    ~GameObject();
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    int layer = 0;
    std::string tag;

    Engine& engine() const { return engine_; }
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    uint64_t id() const { return id_; }

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void SetActive(bool on);
    bool destroyed() const { return destroyPending_; }
    std::weak_ptr<int> lifetime() const { return life_; }

    // The scene the object was made in; "" for objects kept across loads.
    const std::string& scene() const { return scene_; }

    template <class T, class... A>
    T& AddComponent(A&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto c = std::make_unique<T>(std::forward<A>(args)...);
        T& ref = *c;
        static_cast<Component&>(*c).componentType_ = detail::KeyOf<T>();
        Attach(std::move(c));
        return ref;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = ComponentCast<T>(c.get()))
                    return t;
        return nullptr;
    }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class Engine;
    friend class Transform;
    friend class Component;
    void Attach(std::unique_ptr<Component> c);
    // The hierarchy's active state changed from `was` for this subtree.
    void PropagateActive(bool was);
    void ActivateComponents();
    void DeactivateComponents();

    Engine& engine_;
    Transform transform_;
    uint64_t id_;
    bool active_ = true;
    bool destroyPending_ = false;
    bool persistent_ = false;
    size_t slot_ = 0;  // index in the engine's object list
    std::string scene_;
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        if (!c)
            return nullptr;
        if constexpr (std::is_base_of_v<Component, T>)
            if (c->componentType_ == detail::KeyOf<T>())
                return static_cast<T*>(c);
        if (!c->componentType_)
            return dynamic_cast<T*>(c);
        // Per most-derived type: where its T part starts, or none. The offset is the same for
        // every object of one most-derived type.
        constexpr std::ptrdiff_t kNone = PTRDIFF_MIN;
        thread_local std::vector<std::pair<detail::TypeKey, std::ptrdiff_t>> known;
        for (const auto& [key, offset] : known)
            if (key == c->componentType_)
                return offset == kNone ? nullptr
                                       : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + offset);
        T* t = dynamic_cast<T*>(c);
        known.emplace_back(c->componentType_,
                           t ? reinterpret_cast<char*>(t) - reinterpret_cast<char*>(c) : kNone);
        return t;
    }
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy())
        return nullptr;
    if (auto* t = GetComponent<T>())
        return t;
    for (Transform* c : transform_.children())
        if (auto* t = c->gameObject().GetComponentInChildren<T>(includeInactive))
            return t;
    return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<T*> out;
    if (!includeInactive && !activeInHierarchy())
        return out;
    for (auto& c : components_)
        if (!c->destroyed_)
            if (auto* t = ComponentCast<T>(c.get()))
                out.push_back(t);
    for (Transform* c : transform_.children()) {
        auto more = c->gameObject().GetComponentsInChildren<T>(includeInactive);
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

template <class T>
T* GameObject::GetComponentInParent() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (auto* c = t->gameObject().GetComponent<T>())
            return c;
    return nullptr;
}

}  // namespace zv
