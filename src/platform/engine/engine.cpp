/*
 * Runs the frame loop and owns the game objects. Step advances time, then runs starts, updates and
 * due waits, and leaves removal to FinishFrame, so objects queued by Destroy stay in memory until
 * then. Components and waiting routines sit in lists of raw pointers and handles; slots, lifetime
 * tokens and swapped-out lists keep these usable while callbacks add or remove entries. A scene
 * load is likewise only noted when asked for and carried out in FinishFrame, after the queued
 * removals.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <stdexcept>

#include "platform/engine/log.h"

namespace zv {
namespace {
Engine* g_current = nullptr;
// Frame times add up in floating point; a wait due "now" must not slip a frame.
constexpr double kTimeEpsilon = 1e-9;
}  // namespace

void detail::Suspend(WaitRequest request) {
    if (Engine* e = Engine::Current()) {
        e->Schedule(std::move(request));
        return;
    }
    throw std::logic_error("a routine or task waited with no engine running");
}

// Keeps the exception in the promise and logs it; rethrowing it here is the way to reach its
// message.
void Routine::promise_type::unhandled_exception() {
    error = std::current_exception();
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        log::Error(std::string("routine failed: ") + e.what());
    } catch (...) {
        log::Error("routine failed");
    }
}

Engine::Engine(std::unique_ptr<Clock> clock, uint64_t seed)
    : clock_(clock ? std::move(clock) : std::make_unique<FixedClock>()), random_(seed) {
    // Engines nest: each remembers the one before and the destructor puts it back, so they need to
    // be destroyed in the reverse order of their creation.
    previous_ = g_current;
    g_current = this;
}

Engine::~Engine() {
    // Everything goes, persistent objects too, with the usual notices.
    pendingScene_.clear();
    // Only roots are queued, since DestroyTree takes their children along. The pending scene was
    // cleared first so that FinishFrame does not build a new one.
    for (auto& o : objects_)
        if (!o->transform().parent())
            pendingDestroy_.push_back(o.get());
    FinishFrame();
    freeRoutines_.clear();
    graveyard_.clear();
    // The wait lists hold bare handles, and clearing them frees no coroutine. Those marked
    // selfOwned are destroyed here, after the other routines have gone, unless their token has
    // expired.
    for (auto* list : {&waits_, &endOfFrame_})
        for (auto& w : *list)
            if (w.selfOwned && !w.alive.expired())
                w.handle.destroy();
    waits_.clear();
    endOfFrame_.clear();
    g_current = previous_;
}

Engine* Engine::Current() {
    return g_current;
}

// ---------------------------------------------------------------- objects

GameObject& Engine::CreateObject(const std::string& name, Transform* parent) {
    auto obj = std::make_unique<GameObject>(*this, name);
    GameObject& ref = *obj;
    // slot_ must equal the object's index in objects_; RemoveObject relies on it to find the
    // object without a search.
    ref.slot_ = objects_.size();
    ref.scene_ = activeScene_;
    objects_.push_back(std::move(obj));
    if (parent)
        ref.transform().SetParent(parent, false);
    return ref;
}

void Engine::Destroy(GameObject& object) {
    // Marking covers descendants too, so destroying a child after its parent does nothing more.
    if (object.destroyPending_)
        return;
    // The whole subtree is marked so that finds and updates skip it at once.
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->destroyPending_ = true;
        // Its routines end now: none resumes after the call, though the object lives on
        // until the frame ends.
        for (auto& c : o->components_)
            c->StopAllRoutines();
        for (Transform* c : o->transform().children())
            stack.push_back(&c->gameObject());
    }
    // Only the top object is queued; DestroyTree walks the subtree again when the frame ends.
    pendingDestroy_.push_back(&object);
}

void Engine::Destroy(Component& c) {
    if (c.destroyed_)
        return;
    c.StopAllRoutines();
    pendingComponentDestroy_.push_back(&c);
}

void Engine::DestroyImmediate(GameObject& object) {
    std::erase(pendingDestroy_, &object);
    DestroyTree(object);
}

void Engine::DontDestroyOnLoad(GameObject& object) {
    // A scene change looks for persistence on roots only, so the object has to become a root to
    // survive.
    if (object.transform().parent())
        object.transform().SetParent(nullptr, true);
    object.persistent_ = true;
    object.scene_.clear();
}

GameObject* Engine::Find(const std::string& name) const {
    // RemoveObject reorders objects_, so which of several objects with the same name is found can
    // change over time.
    for (auto& o : objects_)
        if (o->name == name && !o->destroyed() && o->activeInHierarchy())
            return o.get();
    return nullptr;
}

void Engine::Register(Component* c) {
    if (c->updateSlot_ >= 0 || !c->wantsUpdate())
        return;
    c->updateSlot_ = int(updatables_.size());
    updatables_.push_back(c);
}

void Engine::Unregister(Component* c) {
    if (c->updateSlot_ < 0)
        return;
    // The slot is emptied, not erased, because RunUpdates may be walking the list and other
    // components' slots must stay right. RunUpdates closes the gaps after its pass.
    updatables_[size_t(c->updateSlot_)] = nullptr;
    c->updateSlot_ = -1;
    updatablesDirty_ = true;
}

void Engine::DestroyComponentNow(Component& c) {
    if (c.destroyed_)
        return;
    if (c.live_) {
        c.live_ = false;
        Unregister(&c);
        c.OnDisable();
    }
    c.StopAllRoutines();
    // A component that never awoke gets no OnDestroy.
    if (c.awoken_)
        c.OnDestroy();
    c.destroyed_ = true;
    c.life_.reset();
    std::erase(pendingStart_, &c);
}

void Engine::DestroyTree(GameObject& object) {
    // Children first: their notices may still read the parent.
    std::vector<GameObject*> order;
    // Parents enter `order` before their children, so walking it backwards puts children first.
    // For A with children B and C, order is A, C, B and the notices go to B, C, A.
    std::vector<GameObject*> stack{&object};
    while (!stack.empty()) {
        GameObject* o = stack.back();
        stack.pop_back();
        o->destroyPending_ = true;
        order.push_back(o);
        for (Transform* c : o->transform().children())
            stack.push_back(&c->gameObject());
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        for (auto& c : (*it)->components_)
            DestroyComponentNow(*c);
    // Only the link to a surviving parent needs cutting; links inside the tree go with it.
    if (Transform* p = object.transform().parent())
        std::erase(p->children_, &object.transform());
    object.transform().parent_ = nullptr;
    // Objects are freed in a second pass, so every notice in the tree runs while the whole tree is
    // still in memory.
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        RemoveObject(**it);
}

void Engine::RemoveObject(GameObject& object) {
    std::erase(pendingDestroy_, &object);
    size_t slot = object.slot_;
    // Ending the lifetime first lets FinishFrame see that a queued pointer is dead.
    object.life_.reset();
    std::unique_ptr<GameObject> dead = std::move(objects_[slot]);
    // The last object fills the gap, which avoids shifting the rest: removing slot 1 of four moves
    // the object from slot 3 to slot 1 and updates its slot_.
    if (slot + 1 != objects_.size()) {
        objects_[slot] = std::move(objects_.back());
        objects_[slot]->slot_ = slot;
    }
    objects_.pop_back();
    // `dead` holds the object until this function returns, so its components can still be listed
    // here and taken out of the queue.
    for (auto& c : dead->components_)
        std::erase(pendingComponentDestroy_, c.get());
}

// ---------------------------------------------------------------- scenes

void Engine::RegisterScene(const std::string& name, SceneBuilder builder) {
    scenes_[name] = std::move(builder);
}

void Engine::LoadScene(const std::string& name) {
    if (!scenes_.count(name))
        throw std::invalid_argument("unknown scene '" + name + "'");
    // Only the name is kept, so the last of several calls in one frame wins.
    pendingScene_ = name;
}

// ---------------------------------------------------------------- routines

uint64_t Engine::StartRoutine(Routine routine) {
    // Ids start at 1, so 0 means that nothing was started.
    if (!routine.valid())
        return 0;
    // Finished routines are swept out on the next start. They move to the graveyard, which
    // FinishFrame empties, instead of being destroyed in the middle of a frame.
    std::erase_if(freeRoutines_, [&](auto& r) {
        if (!r.second.done())
            return false;
        Bury(std::move(r.second));
        return true;
    });
    // freeRoutines_ keeps this token beside the routine; when the pair goes, waits tied to the
    // token expire and are no longer resumed.
    auto alive = std::make_shared<int>(0);
    freeRoutines_.emplace_back(alive, std::move(routine));
    freeRoutines_.back().second.StartAsRoot(alive);
    return nextRoutineId_++;
}

void Engine::Schedule(detail::WaitRequest r) {
    Wait w{r.handle,           std::move(r.alive), r.kind,     0,
           std::move(r.until), time_.frameCount,   r.selfOwned};
    // Durations become absolute deadlines: a wait of 0.5 game seconds made at time 2 is due at
    // 2.5. Game time follows timeScale; real time does not.
    if (r.kind == detail::WaitKind::GameSeconds)
        w.until = time_.time + r.seconds;
    if (r.kind == detail::WaitKind::RealSeconds)
        w.until = time_.unscaledTime + r.seconds;
    if (r.kind == detail::WaitKind::EndOfFrame)
        endOfFrame_.push_back(std::move(w));
    else
        waits_.push_back(std::move(w));
}

void Engine::ResumeDue() {
    // A task finished by a resumed routine lets its awaiters go on in the same frame;
    // the rounds are bounded so that a loop of tasks cannot hang the frame.
    for (int round = 0; round < 64; ++round) {
        // Resumed routines may schedule new waits, which land in the emptied waits_ and not in the
        // vector being walked.
        std::vector<Wait> current;
        current.swap(waits_);
        waits_.reserve(current.size());  // most routines wait again each frame
        std::vector<Wait> keep;
        keep.reserve(current.size());
        for (auto& w : current) {
            if (w.alive.expired())
                continue;
            // A wait made in this frame is never due in the same frame, even for zero seconds.
            // TaskDone is the exception, which is what the extra rounds serve.
            bool later = time_.frameCount > w.frame;
            bool due = false;
            switch (w.kind) {
                case detail::WaitKind::GameSeconds:
                    due = later && time_.time + kTimeEpsilon >= w.until;
                    break;
                case detail::WaitKind::RealSeconds:
                    due = later && time_.unscaledTime + kTimeEpsilon >= w.until;
                    break;
                case detail::WaitKind::NextFrame:
                    due = later;
                    break;
                case detail::WaitKind::Until:
                    // An extra round asks again, so a condition can run several times in one frame
                    // and should not count its calls.
                    due = later && w.condition();
                    break;
                case detail::WaitKind::TaskDone:
                    due = w.condition();
                    break;
                case detail::WaitKind::EndOfFrame:
                    break;
            }
            if (due)
                w.handle.resume();
            else
                keep.push_back(std::move(w));
        }
        // Waits made while resuming come after those kept.
        bool again = false;
        // Only a finished task that somebody still awaits calls for another round.
        for (auto& w : waits_)
            again |= w.kind == detail::WaitKind::TaskDone && !w.alive.expired() && w.condition();
        for (auto& w : keep)
            again |= w.kind == detail::WaitKind::TaskDone && w.condition();
        keep.insert(keep.end(), std::make_move_iterator(waits_.begin()),
                    std::make_move_iterator(waits_.end()));
        waits_.swap(keep);
        if (!again)
            break;
    }
}

void Engine::ResumeEndOfFrame() {
    std::vector<Wait> current;
    // A routine that waits for the end of frame again goes into the emptied list and resumes next
    // frame, so this loop ends.
    current.swap(endOfFrame_);
    for (auto& w : current)
        if (!w.alive.expired())
            w.handle.resume();
}

// ---------------------------------------------------------------- frames

void Engine::Post(std::function<void()> fn) {
    std::lock_guard lock(postMutex_);
    posted_.push_back(std::move(fn));
}

void Engine::DrainPosted() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(postMutex_);
        // The work is taken under the lock but run outside it, so a posted function may call Post
        // itself; that work runs in the next frame.
        work.swap(posted_);
    }
    for (auto& fn : work)
        fn();
}

void Engine::SetClock(std::unique_ptr<Clock> clock) {
    clock_ = std::move(clock);
    // Takes one reading as the new starting point, so the next Step does not measure against the
    // old clock's time. The clock must not be null.
    lastClock_ = clock_->NextFrameTime();
}

void Engine::RunStarts() {
    // Start may add components; those start in the next frame.
    std::vector<Component*> starting;
    starting.swap(pendingStart_);
    for (Component* c : starting) {
        if (c->started_ || c->destroyed_ || !c->live_) {
            if (!c->started_ && !c->destroyed_)
                pendingStart_.push_back(c);  // disabled again: start when enabled
            continue;
        }
        c->started_ = true;
        c->Start();
    }
}

void Engine::RunUpdates(bool late) {
    // The count is fixed up front, so components registered during the pass wait for a later one.
    // Indexing is needed because the vector may grow and move its storage.
    size_t n = updatables_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = updatables_[i];
        if (!c || !c->started_ || c->object_->destroyPending_)
            continue;
        if (late)
            c->LateUpdate();
        else
            c->Update();
    }
    if (updatablesDirty_) {
        // Erasing keeps the update order but shifts positions, so every slot is numbered again.
        std::erase(updatables_, nullptr);
        for (size_t i = 0; i < updatables_.size(); ++i)
            updatables_[i]->updateSlot_ = int(i);
        updatablesDirty_ = false;
    }
}

void Engine::FinishFrame() {
    // The limit of 16 rounds stops notices that keep destroying more from holding up the frame for
    // ever.
    for (int guard = 0;
         guard < 16 && (!pendingComponentDestroy_.empty() || !pendingDestroy_.empty()); ++guard) {
        auto comps = std::move(pendingComponentDestroy_);
        pendingComponentDestroy_.clear();
        for (Component* c : comps) {
            DestroyComponentNow(*c);
            auto& list = c->object_->components_;
            std::erase_if(list, [c](auto& p) { return p.get() == c; });
        }
        // OnDestroy may destroy more; go round until none is left.
        auto objs = std::move(pendingDestroy_);
        pendingDestroy_.clear();
        // An object can be queued twice, as when the engine's destructor adds a root that Destroy
        // had already queued. Lifetimes are taken before anything is freed, so the second entry is
        // skipped without touching its pointer.
        std::vector<std::weak_ptr<int>> lives;
        for (GameObject* o : objs)
            lives.push_back(o->lifetime());
        for (size_t i = 0; i < objs.size(); ++i)
            if (!lives[i].expired())
                DestroyTree(*objs[i]);  // not taken by an earlier tree
    }
    if (!pendingScene_.empty()) {
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        // Roots are collected first because DestroyTree reorders objects_ while it works.
        std::vector<GameObject*> roots;
        for (auto& o : objects_)
            if (!o->persistent_ && !o->transform().parent())
                roots.push_back(o.get());
        for (GameObject* r : roots) {
            std::erase(pendingDestroy_, r);
            DestroyTree(*r);
        }
        // Set before the builder runs, because CreateObject stamps new objects with the active
        // scene.
        activeScene_ = name;
        scenes_.at(name)(*this);
        sceneLoaded.Invoke(activeScene_);
    }
    graveyard_.clear();
}

void Engine::Step() {
    double now = clock_->NextFrameTime();
    // A clock that steps back counts as no time, and a long gap is cut to the maximum. The excess
    // is dropped, not caught up: with a maximum of 0.1, a 2 second stall advances both times by at
    // most 0.1.
    double dt = std::clamp(now - lastClock_, 0.0, time_.maximumDeltaTime);
    lastClock_ = now;
    time_.unscaledDeltaTime = dt;
    time_.deltaTime = dt * time_.timeScale;
    time_.unscaledTime += dt;
    time_.time += time_.deltaTime;
    // Counted before any wait is checked, so waits made in the last frame now count as later.
    ++time_.frameCount;

    input_.BeginFrame();
    DrainPosted();
    RunStarts();
    beforeUpdate.Invoke();
    RunUpdates(false);
    ResumeDue();
    RunUpdates(true);
    afterLateUpdate.Invoke();
    onRender.Invoke();
    ResumeEndOfFrame();
    FinishFrame();
}

void Engine::RunFrames(int frames) {
    for (int i = 0; i < frames; ++i)
        Step();
}

bool Engine::RunUntil(const std::function<bool()>& done, int maxFrames) {
    for (int i = 0; i < maxFrames; ++i) {
        // Checked before the first step too, so a condition that already holds costs no frame, and
        // with maxFrames 0 it is just tested once.
        if (done())
            return true;
        Step();
    }
    return done();
}

}  // namespace zv
