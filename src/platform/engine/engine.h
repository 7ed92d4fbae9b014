// The engine: owns the scene objects, steps frames on a clock, runs the component
// lifecycle and the waiting routines, loads scenes by name, and carries the shared
// time, input and random source. One engine is current at a time (Engine::Current()).
//
// A frame: input, posted work, Start of new components, beforeUpdate (physics), Update,
// routines that are due, LateUpdate, afterLateUpdate (cameras), onRender, end-of-frame
// routines, then destruction and scene loads.
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/event.h"
#include "platform/engine/input.h"
#include "platform/engine/object.h"
#include "platform/engine/random.h"
#include "platform/engine/routine.h"
#include "platform/engine/task.h"
#include "platform/engine/time.h"

namespace zv {

class Engine {
  public:
    // A fixed 60 Hz clock and seed 1 unless told otherwise.
    explicit Engine(std::unique_ptr<Clock> clock = nullptr, uint64_t seed = 1);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine* Current();

    // --- objects
    GameObject& CreateObject(const std::string& name, Transform* parent = nullptr);
    // Destroyed at the end of this frame (OnDisable, OnDestroy, then gone).
    void Destroy(GameObject& object);
    void Destroy(Component& component);
    void DestroyImmediate(GameObject& object);
    // Kept across scene loads.
    void DontDestroyOnLoad(GameObject& object);
    GameObject* Find(const std::string& name) const;  // active objects, any depth
    size_t objectCount() const { return objects_.size(); }
    template <class T>
    T* FindComponent() const {
        for (auto& o : objects_)
            if (!o->destroyed() && o->activeInHierarchy())
                if (auto* c = o->GetComponent<T>())
                    return c;
        return nullptr;
    }

    // --- scenes
    using SceneBuilder = std::function<void(Engine&)>;
    void RegisterScene(const std::string& name, SceneBuilder builder);
    bool HasScene(const std::string& name) const { return scenes_.count(name) != 0; }
    // Takes effect at the end of this frame; throws std::invalid_argument for a name
    // that was never registered.
    void LoadScene(const std::string& name);
    const std::string& activeScene() const { return activeScene_; }
    Event<const std::string&> sceneLoaded;

    // --- frames
    void Step();
    void RunFrames(int frames);
    // Steps until `done` holds (checked after each frame); false if maxFrames ran out.
    bool RunUntil(const std::function<bool()>& done, int maxFrames);
    const Time& time() const { return time_; }
    void SetTimeScale(double scale) { time_.timeScale = scale < 0 ? 0 : scale; }
    void SetMaximumDeltaTime(double seconds) { time_.maximumDeltaTime = seconds; }
    Clock& clock() { return *clock_; }
    void SetClock(std::unique_ptr<Clock> clock);
    // Physics steps here: after Start, before Update.
    Event<> beforeUpdate;
    // After every late update: what follows moving things (the camera rig) sees this frame's
    // places whatever order the components run in.
    Event<> afterLateUpdate;
    // Drawing hooks in after the late updates.
    Event<> onRender;

    Input& input() { return input_; }
    Random& random() { return random_; }

    // Runs `fn` on the main thread in the next frame; safe from any thread.
    void Post(std::function<void()> fn);

    // Starts a routine owned by nobody; it ends with the engine.
    uint64_t StartRoutine(Routine routine);

    // --- for detail::Suspend
    void Schedule(detail::WaitRequest request);
    size_t waitingRoutines() const { return waits_.size() + endOfFrame_.size(); }

  private:
    friend class GameObject;
    friend class Component;
    struct Wait {
        std::coroutine_handle<> handle;
        detail::Alive alive;
        detail::WaitKind kind;
        double until;
        std::function<bool()> condition;
        uint64_t frame;
        bool selfOwned;
    };

    void Register(Component* c);
    void Unregister(Component* c);
    void QueueStart(Component* c) { pendingStart_.push_back(c); }
    void RunStarts();
    void RunUpdates(bool late);
    void ResumeDue();
    void ResumeEndOfFrame();
    void DrainPosted();
    void FinishFrame();
    void DestroyTree(GameObject& object);
    void DestroyComponentNow(Component& c);
    void RemoveObject(GameObject& object);
    void Bury(Routine routine) { graveyard_.push_back(std::move(routine)); }

    std::unique_ptr<Clock> clock_;
    double lastClock_ = 0;
    Time time_;
    Input input_;
    Random random_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    std::vector<GameObject*> pendingDestroy_;
    std::vector<Component*> pendingComponentDestroy_;
    std::vector<Component*> updatables_;
    bool updatablesDirty_ = false;
    std::vector<Component*> pendingStart_;
    uint64_t nextObjectId_ = 1;

    std::map<std::string, SceneBuilder> scenes_;
    std::string activeScene_;
    std::string pendingScene_;

    std::vector<Wait> waits_, endOfFrame_;
    std::vector<Routine> graveyard_;
    std::vector<std::pair<std::shared_ptr<int>, Routine>> freeRoutines_;
    uint64_t nextRoutineId_ = 1;

    std::mutex postMutex_;
    std::vector<std::function<void()>> posted_;

    Engine* previous_ = nullptr;
};

}  // namespace zv
