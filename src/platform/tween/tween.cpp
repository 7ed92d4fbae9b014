/*
 * Runs tweens and sequences. Each one is a shared Core that NewCore registers with a TweenRunner
 * component, and the Tween handle edits or controls that same Core. On every update the runner
 * adds frame time to its top-level cores and passes the position after the delay to Evaluate,
 * which works out the loop and then either applies a value or moves a sequence's children. Start
 * values are read at the first evaluation, not at creation, so setup calls belong before it.
 * Ending a tween only marks it killed; Compact later removes it from the runner's list.
 */
#include "platform/tween/tween.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "platform/engine/engine.h"

namespace zv::tween {
namespace detail {

// Frame times add up in floating point; a tween due "now" must not slip a frame.
constexpr double kEps = 1e-9;

// State of one tween or sequence, shared by its handles, the runner's list and the items of a
// parent sequence. Once `killed` is set nothing clears it, so a killed core cannot be played
// again.
struct Core {
    // --- setup
    double duration = 0;
    double delay = 0;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    Ease ease = Ease::OutQuad;
    float overshoot = 1.70158f, amplitude = 1.f, period = 0.3f;
    // When set, it takes precedence over `ease`; see Eased.
    std::shared_ptr<AnimationCurve> curve;
    bool unscaled = false;
    bool autoKill = true;
    bool relative = false;
    // `target` and `owner` are only compared by address in Matches and never dereferenced, so they
    // may outlive what they point to.
    const void* target = nullptr;
    const void* owner = nullptr;
    std::weak_ptr<int> life;
    bool linked = false;
    // Checked only while `life` holds: an object or component waiting to be destroyed
    // counts as gone already.
    const GameObject* linkObject = nullptr;
    const Component* linkComponent = nullptr;
    std::function<void()> onStart, onUpdate, onStepComplete, onComplete, onKill;
    std::function<void(Core&)> capture;  // reads the start values
    // Takes the eased fraction and a loop number, which is nonzero only for incremental loops.
    std::function<void(float, int)> apply;
    // Present only on tweens built by MakeValue; From() does nothing on the others.
    std::function<void(Core&)> makeFrom;

    // --- sequences
    bool isSequence = false;
    struct Item {
        double at;
        std::shared_ptr<Core> tween;
        std::function<void()> callback;
    };
    std::vector<Item> items;
    std::vector<size_t> order;  // items by start time
    bool orderDirty = false;
    // Start time of the tween added last, where Join places the next one.
    double lastStart = 0;
    // Not an owning pointer: the sequence owns the child through `items`. Here it is only tested
    // for null, to tell nested cores from top-level ones.
    Core* parent = nullptr;

    // --- state
    bool started = false;
    bool captured = false;
    bool playing = true;
    bool completed = false;
    bool killed = false;
    bool inRunner = false;
    double elapsed = 0;  // top level: delay included
    double pos = -1;     // last evaluated position after the delay; -1 none yet
    // Loops already reported through onStepComplete; lowered when the tween moves back.
    int stepsDone = 0;
    uint64_t bornFrame = 0;

    // Returns -1 for endless, which only a top-level tween with a positive duration can be. A
    // nested endless tween counts as one loop, since its sequence needs a finite length; a
    // zero-length one would never advance.
    int EffectiveLoops() const {
        if (loops < 0)
            return parent || duration <= 0 ? 1 : -1;
        return std::max(loops, 1);
    }
    double Full() const {
        int l = EffectiveLoops();
        if (l < 0)
            return std::numeric_limits<double>::infinity();
        return duration * l;
    }
    // Time taken up inside a sequence: delay 0.5, duration 2 and 3 loops give 6.5.
    double Span() const { return delay + Full(); }
    // An unlinked core has an empty `life`, which reads as expired, so `linked` is tested first.
    // Expiry must be tested before the raw pointers are followed, as they dangle once the object
    // is freed.
    bool Dead() const {
        if (!linked)
            return false;
        if (life.expired())
            return true;
        if (linkObject && linkObject->destroyed())
            return true;
        return linkComponent &&
               (linkComponent->destroyed() || linkComponent->gameObject().destroyed());
    }
};

}  // namespace detail

using detail::Core;
using detail::kEps;

namespace {

Ease g_defaultEase = Ease::OutQuad;

void Evaluate(Core& c, double p);

// A curve is not pinned to 0 and 1 as EaseValue is: one that returns 0 at time 1 leaves the target
// on its start value.
float Eased(const Core& c, float t) {
    if (c.curve) {
        if (t <= 0)
            return c.curve->Evaluate(0);
        if (t >= 1)
            return c.curve->Evaluate(1);
        return c.curve->Evaluate(t);
    }
    return EaseValue(c.ease, t, c.overshoot, c.amplitude, c.period);
}

void Fire(const std::function<void()>& fn) {
    if (fn) {
        auto copy = fn;  // the callback may replace itself
        copy();
    }
}

// Stops without touching the target or calling back: it is gone.
void Drop(Core& c) {
    c.killed = true;
    for (auto& it : c.items)
        if (it.tween)
            Drop(*it.tween);
}

// Sorts indices, not items, so `items` keeps the order of adding. The sort is stable, so entries
// with equal times run in the order they were added.
void SortItems(Core& c) {
    if (!c.orderDirty && c.order.size() == c.items.size())
        return;
    c.order.resize(c.items.size());
    for (size_t i = 0; i < c.order.size(); ++i)
        c.order[i] = i;
    std::stable_sort(c.order.begin(), c.order.end(),
                     [&](size_t a, size_t b) { return c.items[a].at < c.items[b].at; });
    c.orderDirty = false;
}

// Moves the sequence's own timeline from `from` to `to` (seconds into one loop);
// from < 0 means a fresh pass in which callbacks at 0 are due.
void EvalChildren(Core& c, double from, double to) {
    SortItems(c);
    // Going backward visits items from last to first, so when several tweens drive one value the
    // earliest has the final word.
    bool forward = to >= from;
    // Fixed before the loop: items a callback adds wait for the next pass.
    size_t n = c.order.size();
    for (size_t k = 0; k < n && !c.killed; ++k) {
        size_t idx = c.order[forward ? k : n - 1 - k];
        if (idx >= c.items.size())
            continue;
        // Copies: a callback may add items.
        double at = c.items[idx].at;
        if (!c.items[idx].tween) {
            // Due when its time lies after `from` and up to `to`, moving forward. A callback at
            // 1.0 runs in the step from 0.9 to 1.1 and not again from 1.1 to 1.3.
            if (forward && at <= to + kEps && (from < 0 || at > from + kEps)) {
                auto cb = c.items[idx].callback;
                Fire(cb);
            }
            continue;
        }
        std::shared_ptr<Core> child = c.items[idx].tween;
        if (child->killed)
            continue;
        double rel = to - at;
        // The child's own start is still ahead. If it ran before, it is put back on its start
        // values; if not, it is left alone so that it captures them when its turn comes, after
        // earlier tweens have moved the target.
        if (rel < child->delay - kEps) {
            if (child->started && child->pos != 0)
                Evaluate(*child, 0);
            continue;
        }
        // A child at 2 with delay 0.5 and duration 1 stands at 0.3 when the sequence is at 2.8.
        // Past its end the value stays at Full(), equal to `pos`, so a finished child is not
        // evaluated again.
        double cp = std::clamp(rel - child->delay, 0.0, child->Full());
        if (cp != child->pos)
            Evaluate(*child, cp);
    }
}

// At the end this gives the last loop rather than the one after it: duration 2 with 3 loops at
// position 6 is loop 2, local time 2. Elsewhere kEps keeps a sum just short of a boundary from
// falling into the earlier loop.
int LoopIndex(const Core& c, double p, bool done) {
    int loops = c.EffectiveLoops();
    if (c.duration <= 0)
        return loops > 0 ? loops - 1 : 0;
    if (done)
        return loops - 1;
    return int(std::floor(p / c.duration + kEps));
}

// Where a sequence's timeline stands in loop `idx` at local time `local`.
double SeqTime(const Core& c, int idx, double local) {
    // With duration 2, half a second into loop 1 of a yoyo is 1.5 on the timeline. Incremental
    // sequences run like restarting ones.
    return c.loopType == LoopType::Yoyo && (idx % 2) ? c.duration - local : local;
}

// Moves the core to `p` seconds after its delay, forward or back. The order is capture and
// onStart, then the value or the children, then the step, update and complete callbacks. User code
// may kill the tween at many of these points, hence the repeated tests of `killed`.
void Evaluate(Core& c, double p) {
    if (c.killed)
        return;
    if (c.Dead()) {
        Drop(c);
        return;
    }
    if (!c.started) {
        // Set before user code runs, so that a nested call to Evaluate does not start the tween
        // twice.
        c.started = true;
        // From() has already fixed both ends and set `captured`; capturing again would overwrite
        // them.
        if (c.capture && !c.captured)
            c.capture(c);
        c.captured = true;
        Fire(c.onStart);
        if (c.killed)
            return;
    }
    double full = c.Full();
    // Snapping to the full length within kEps makes the end exact despite summed frame times. An
    // endless tween is never done.
    bool done = std::isfinite(full) && p >= full - kEps;
    if (done)
        p = full;
    p = std::max(p, 0.0);
    int idx = LoopIndex(c, p, done);
    // With duration 2, position 5 is loop 2 at local time 1.
    double local = c.duration > 0 ? std::clamp(p - idx * c.duration, 0.0, c.duration) : 0.0;

    if (c.isSequence) {
        // A negative position means no evaluation yet; `cur` is then -1, which makes callbacks at
        // 0 due.
        double prev = c.pos;
        int prevIdx = prev < 0 ? idx : LoopIndex(c, prev, false);
        double cur = prev < 0 ? -1
                              : SeqTime(c, prevIdx,
                                        std::clamp(prev - prevIdx * c.duration, 0.0, c.duration));
        if (prev >= 0 && idx != prevIdx) {
            // Finish the loop that was running, then start the new one afresh.
            int step = idx > prevIdx ? 1 : -1;
            for (int k = prevIdx; k != idx && !c.killed; k += step) {
                double end = step > 0 ? SeqTime(c, k, c.duration) : SeqTime(c, k, 0);
                EvalChildren(c, cur, end);
                // A restarting loop is a fresh pass, so its callbacks at 0 are due again. A yoyo
                // loop instead goes on from the turning point, so a callback there is not run a
                // second time.
                cur = -1;
                if (c.loopType == LoopType::Yoyo)
                    cur = step > 0 ? SeqTime(c, k + 1, 0) : SeqTime(c, k - 1, c.duration);
                // Going from loop 0 to 10, loop 0 is finished, k becomes 8 and the loop's
                // increment makes it 9. Loop 9 is then played in full before the current loop.
                if (std::abs(idx - k) > 2)
                    k = idx - 2 * step;  // skip loops a long stall jumped over
            }
        }
        if (!c.killed)
            EvalChildren(c, cur, SeqTime(c, idx, local));
    } else if (c.apply) {
        // A tween without duration goes straight to its end value.
        float frac = c.duration > 0 ? float(local / c.duration) : 1.f;
        if (done && c.duration > 0)
            frac = 1.f;
        // Flipped before easing, so the way back retraces the same curve and an even number of
        // loops ends on the start value.
        if (c.loopType == LoopType::Yoyo && (idx % 2))
            frac = 1.f - frac;
        // For start 10, end 15 and a linear ease, halfway through incremental loop 2 gives 10 + 5
        // * 2.5 = 22.5.
        c.apply(Eased(c, frac), c.loopType == LoopType::Incremental ? idx : 0);
    }
    if (c.killed)
        return;
    // Stored before the callbacks below, so Elapsed() read inside them gives the new position.
    c.pos = p;
    int loopsDone = done ? c.EffectiveLoops() : idx;
    // After moving back, the loops are reported again when they are passed again.
    if (loopsDone < c.stepsDone)
        c.stepsDone = loopsDone;
    // Runs once for each loop passed, even those whose children were skipped above after a stall.
    while (c.stepsDone < loopsDone && !c.killed) {
        ++c.stepsDone;
        Fire(c.onStepComplete);
    }
    if (c.killed)
        return;
    Fire(c.onUpdate);
    if (c.killed)
        return;
    // `completed` keeps onComplete from repeating until the tween has moved away from its end.
    if (done && !c.completed) {
        c.completed = true;
        Fire(c.onComplete);
    } else if (!done) {
        c.completed = false;
    }
}

class TweenRunner;
// Set together with g_runnerLife in Runner(). The pointer alone does not tell whether the
// component still exists, so FindRunner tests the lifetime first.
TweenRunner* g_runner = nullptr;
std::weak_ptr<int> g_runnerLife;

// Holds the cores and drives the top-level ones. Nested cores leave the list at the next Compact
// and then live on in their sequence's `items`.
class TweenRunner final : public Component {
  public:
    std::vector<std::shared_ptr<Core>> list;
    bool advancing = false;

    void Add(const std::shared_ptr<Core>& c) {
        c->inRunner = true;
        c->bornFrame = engine().time().frameCount;
        list.push_back(c);
    }

    // Advances the tweens listed at the start of the call; those added by callbacks meanwhile wait
    // for the next one. `dt` is scaled time and `udt` unscaled, chosen per tween.
    void Advance(double dt, double udt, bool skipNewborn) {
        uint64_t frame = engine().time().frameCount;
        size_t n = list.size();
        // The list only grows while advancing (see Compact), so each core stays owned.
        advancing = true;
        // Clears the flag even when a callback throws; otherwise Compact would stay disabled.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{advancing};
        for (size_t i = 0; i < n && i < list.size(); ++i) {
            Core* c = list[i].get();
            // Nested cores are moved by their sequence through EvalChildren and would run twice if
            // advanced here.
            if (c->killed || c->parent || !c->playing)
                continue;
            // The current frame's delta covers time before this tween was made, so counting starts
            // with the next frame.
            if (skipNewborn && c->bornFrame == frame)
                continue;
            // A finished tween that is kept stays listed but idle until Restart or Goto moves it
            // back.
            if (c->completed && !c->autoKill)
                continue;
            c->elapsed += c->unscaled ? udt : dt;
            if (c->Dead()) {
                Drop(*c);
                continue;
            }
            if (c->elapsed + kEps < c->delay)
                continue;
            Evaluate(*c, std::max(0.0, c->elapsed - c->delay));
            // onKill follows onComplete, unless the latter killed the tween itself.
            if (c->completed && c->autoKill && !c->killed) {
                c->killed = true;
                Fire(c->onKill);
            }
        }
        // Must come before Compact, which returns at once while the flag is set; the guard would
        // clear it only on leaving the function.
        advancing = false;
        Compact();
    }

    void Compact() {
        // Advance holds raw pointers into the list, so nothing may be removed while it runs, even
        // when a callback calls KillTarget or KillAll.
        if (advancing)
            return;
        std::erase_if(list, [](const std::shared_ptr<Core>& c) {
            bool gone = c->killed || c->parent;
            if (gone)
                c->inRunner = false;
            return gone;
        });
    }

  protected:
    void Update() override {
        Advance(engine().time().deltaTime, engine().time().unscaledDeltaTime, true);
    }
    // Dropping the cores makes handles still held elsewhere report inactive. onKill does not run
    // here.
    void OnDestroy() override {
        for (auto& c : list)
            Drop(*c);
        list.clear();
        if (g_runner == this)
            g_runner = nullptr;
    }
};

// Never creates a runner, so queries and kills have no side effect when no tween was made. A
// runner that belongs to another engine is not used.
TweenRunner* FindRunner() {
    Engine* e = Engine::Current();
    if (!e)
        return nullptr;
    if (g_runner && !g_runnerLife.expired() && &g_runner->engine() == e && !g_runner->destroyed())
        return g_runner;
    return nullptr;
}

// Creates the runner on first need. Its object is kept across scene loads, so tweens are not cut
// off by one.
TweenRunner& Runner() {
    if (auto* r = FindRunner())
        return *r;
    Engine* e = Engine::Current();
    if (!e)
        throw std::logic_error("tweens need a running engine");
    GameObject& o = e->CreateObject("[Tweens]");
    e->DontDestroyOnLoad(o);
    g_runner = &o.AddComponent<TweenRunner>();
    g_runnerLife = g_runner->lifetime();
    return *g_runner;
}

// The core is listed and playing from here on, with no separate start call. A negative duration
// becomes 0.
std::shared_ptr<Core> NewCore(double duration) {
    auto c = std::make_shared<Core>();
    c->duration = std::max(0.0, duration);
    c->ease = g_defaultEase;
    Runner().Add(c);
    return c;
}

// Unclamped so overshooting eases and incremental loops go past the end; exact at 0 and 1.
template <class T>
T LerpU(const T& a, const T& b, float t) {
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    return a + (b - a) * t;
}
Color LerpU(const Color& a, const Color& b, float t) {
    if (t == 0)
        return a;
    if (t == 1)
        return b;
    return Color::Lerp(a, b, t);
}
template <class T>
T Add(const T& a, const T& b) {
    return a + b;
}
Color Add(const Color& a, const Color& b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b, a.a + b.a};
}

// Both ends of one tween, shared by its capture, makeFrom and apply closures.
template <class T>
struct Values {
    T start{}, end{};
};

// Builds a tween from a getter and a setter. The getter is called once, at the first evaluation or
// in From(), and the value is interpolated from there.
template <class T>
Tween MakeValue(std::function<T()> get, std::function<void(T)> set, T end, double duration) {
    auto c = NewCore(duration);
    auto v = std::make_shared<Values<T>>();
    v->end = end;
    // A relative end becomes absolute here: start 3 and end 2 give 5.
    c->capture = [v, get](Core& core) {
        v->start = get();
        if (core.relative)
            v->end = Add(v->start, v->end);
    };
    // Swaps the direction: with the value at 10 and an end of 4 it runs from 4 to 10, or from 14
    // when relative. The setter is called at once, so the target jumps even if a delay follows.
    c->makeFrom = [v, get, set](Core& core) {
        T current = get();
        T from = core.relative ? Add(current, v->end) : v->end;
        v->start = from;
        v->end = current;
        core.captured = true;
        set(from);
    };
    c->apply = [v, set](float t, int loop) { set(LerpU(v->start, v->end, t + float(loop))); };
    return Tween(c);
}

// Ties the tween to the transform's game object. Both addresses are recorded, so KillTarget finds
// the tween by the transform or by the object.
void LinkTo(Core& c, Transform& t) {
    c.target = &t;
    c.owner = &t.gameObject();
    c.life = t.gameObject().lifetime();
    c.linked = true;
    c.linkObject = &t.gameObject();
    c.linkComponent = nullptr;
}

Tween TransformValue(Transform& t, std::function<Vec3()> get, std::function<void(Vec3)> set,
                     Vec3 to, double duration) {
    Tween tw = MakeValue<Vec3>(std::move(get), std::move(set), to, duration);
    LinkTo(*tw.core(), t);
    return tw;
}

Tween TransformAxis(Transform& t, std::function<float()> get, std::function<void(float)> set,
                    float to, double duration) {
    Tween tw = MakeValue<float>(std::move(get), std::move(set), to, duration);
    LinkTo(*tw.core(), t);
    return tw;
}

Tween Punch(Transform& t, std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 punch,
            double duration, int vibrato, float elasticity) {
    auto c = NewCore(duration);
    // PunchOffset shapes the motion itself, so the default ease must not bend its time.
    c->ease = Ease::Linear;
    auto start = std::make_shared<Vec3>(0);
    c->capture = [start, get](Core&) { *start = get(); };
    c->apply = [start, set, punch, vibrato, elasticity](float e, int) {
        // Writing the captured value at zero offset returns the target exactly, without rounding.
        float off = PunchOffset(e, vibrato, elasticity);
        set(off == 0 ? *start : *start + punch * off);
    };
    LinkTo(*c, t);
    return Tween(c);
}

void CompleteCore(Core& k) {
    if (k.killed)
        return;
    if (k.Dead()) {
        Drop(k);
        return;
    }
    double full = k.Full();
    double end = full;
    if (!std::isfinite(full)) {
        // Endless: finish the current loop.
        double p = std::max(k.pos, 0.0);
        end = k.duration > 0 ? (std::floor(p / k.duration + kEps) + 1) * k.duration : 0;
    }
    Evaluate(k, end);
    // Keeps the clock in step with the position, so a kept tween does not jump back on the next
    // update.
    k.elapsed = k.delay + end;
    // An endless tween never becomes `completed`, so it is killed here even with autoKill off. A
    // nested one is left to its sequence.
    if (!k.killed && (k.autoKill || !std::isfinite(full)) && !k.parent) {
        k.killed = true;
        Fire(k.onKill);
    }
}

// Children are dropped without their onKill; only this core's callback runs. `killed` is set
// first, so a callback that kills the tween again returns at once.
void KillCore(Core& k, bool complete) {
    if (k.killed)
        return;
    if (complete)
        CompleteCore(k);
    // CompleteCore may already have killed the tween and run onKill, which must not run twice.
    if (k.killed)
        return;
    k.killed = true;
    // Nested tweens go with their sequence.
    for (auto& it : k.items)
        if (it.tween)
            Drop(*it.tween);
    Fire(k.onKill);
}

// A null target matches nothing, although tweens without a target hold null as well.
bool Matches(const Core& c, const void* target) {
    return target && (c.target == target || c.owner == target);
}

// Kills or completes matching tweens, nested ones too.
int KillMatching(Core& c, const void* target, bool complete, bool onlyComplete);

int KillMatchingChildren(Core& c, const void* target, bool complete, bool onlyComplete) {
    int n = 0;
    // Goes by index and holds the child by shared pointer, because callbacks run on the way may
    // add items.
    for (size_t i = 0; i < c.items.size(); ++i)
        if (auto child = c.items[i].tween)
            n += KillMatching(*child, target, complete, onlyComplete);
    return n;
}

int KillMatching(Core& c, const void* target, bool complete, bool onlyComplete) {
    if (c.killed)
        return 0;
    // A match ends the search here, so a matching sequence counts as one and its children are not
    // looked at.
    if (Matches(c, target)) {
        if (onlyComplete)
            CompleteCore(c);
        else
            KillCore(c, complete);
        return 1;
    }
    return KillMatchingChildren(c, target, complete, onlyComplete);
}

template <class F>
int ForEachTop(F&& f) {
    auto* r = FindRunner();
    if (!r)
        return 0;
    // Callbacks may create tweens and grow the runner's list, so the walk uses a copy, which also
    // keeps each core alive.
    auto copy = r->list;
    int n = 0;
    for (auto& c : copy)
        if (!c->killed && !c->parent)
            n += f(*c);
    r->Compact();
    return n;
}

}  // namespace

// ---------------------------------------------------------------- handle

Core& Tween::c() {
    // The setters and sequence builders throw on an empty handle, while the control calls further
    // down ignore it.
    if (!core_)
        throw std::logic_error("empty tween handle");
    return *core_;
}

Tween& Tween::SetEase(Ease ease) {
    c().ease = ease;
    // A curve left in place would override the new ease.
    c().curve.reset();
    return *this;
}
// One number serves as both overshoot and amplitude, as back eases read only the first and elastic
// eases only the second.
Tween& Tween::SetEase(Ease ease, float overshootOrAmplitude, float period) {
    SetEase(ease);
    c().overshoot = overshootOrAmplitude;
    c().amplitude = overshootOrAmplitude;
    c().period = period;
    return *this;
}
Tween& Tween::SetEase(const AnimationCurve& curve) {
    c().curve = std::make_shared<AnimationCurve>(curve);
    return *this;
}
// Set delay, loops and duration-changing items before adding the tween to a sequence, which
// measures its span only once, on adding.
Tween& Tween::SetDelay(double seconds) {
    c().delay = std::max(0.0, seconds);
    return *this;
}
Tween& Tween::SetLoops(int count, LoopType type) {
    // Any negative count means endless, and 0 is raised to 1.
    c().loops = count < 0 ? -1 : std::max(count, 1);
    c().loopType = type;
    return *this;
}
// Read only for top-level tweens; nested ones follow the clock of their sequence.
Tween& Tween::SetUpdate(bool unscaledTime) {
    c().unscaled = unscaledTime;
    return *this;
}
Tween& Tween::SetTarget(const void* target) {
    c().target = target;
    return *this;
}
// Replaces an earlier link. The owner is filled in only when empty, so a transform tween linked
// elsewhere can still be found by its own game object.
Tween& Tween::SetLink(const Component& comp) {
    c().life = comp.lifetime();
    c().linked = true;
    c().linkComponent = &comp;
    c().linkObject = nullptr;
    if (!c().owner)
        c().owner = &comp.gameObject();
    return *this;
}
Tween& Tween::SetLink(const GameObject& o) {
    c().life = o.lifetime();
    c().linked = true;
    c().linkObject = &o;
    c().linkComponent = nullptr;
    if (!c().owner)
        c().owner = &o;
    return *this;
}
Tween& Tween::SetRelative(bool relative) {
    c().relative = relative;
    return *this;
}
// Reads `relative` at once, so SetRelative must come first. It has no effect once the tween has
// started.
Tween& Tween::From() {
    if (c().makeFrom && !c().started && !c().Dead())
        c().makeFrom(c());
    return *this;
}
Tween& Tween::SetAutoKill(bool autoKill) {
    c().autoKill = autoKill;
    return *this;
}
Tween& Tween::OnStart(std::function<void()> fn) {
    c().onStart = std::move(fn);
    return *this;
}
Tween& Tween::OnUpdate(std::function<void()> fn) {
    c().onUpdate = std::move(fn);
    return *this;
}
Tween& Tween::OnStepComplete(std::function<void()> fn) {
    c().onStepComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnComplete(std::function<void()> fn) {
    c().onComplete = std::move(fn);
    return *this;
}
Tween& Tween::OnKill(std::function<void()> fn) {
    c().onKill = std::move(fn);
    return *this;
}

// ---------------------------------------------------------------- sequences

namespace {
Core& SequenceCore(Tween& t) {
    if (!t.valid() || !t.core()->isSequence)
        throw std::logic_error("not a sequence");
    return *t.core();
}
// Makes `child` part of `seq`. The link is never undone, so a tween can join one sequence only,
// once.
void Adopt(Core& seq, Tween& child) {
    if (!child.valid())
        throw std::invalid_argument("empty tween in a sequence");
    Core& ch = *child.core();
    if (ch.parent || &ch == &seq)
        throw std::logic_error("tween is already in a sequence");
    ch.parent = &seq;
    seq.orderDirty = true;
}
}  // namespace

Tween& Tween::Append(Tween t) {
    Core& s = SequenceCore(*this);
    // Adopt must come before Span(): the parent link makes an endless child count as one loop,
    // which keeps the duration finite. With a duration of 1, appending a span of 2 starts it at 1
    // and gives 3.
    Adopt(s, t);
    double at = s.duration;
    s.items.push_back({at, t.core(), nullptr});
    s.lastStart = at;
    s.duration = std::max(s.duration, at + t.core()->Span());
    return *this;
}
// Runs beside the tween added last. The sequence grows only if the new one ends later.
Tween& Tween::Join(Tween t) {
    Core& s = SequenceCore(*this);
    Adopt(s, t);
    double at = s.lastStart;
    s.items.push_back({at, t.core(), nullptr});
    s.duration = std::max(s.duration, at + t.core()->Span());
    return *this;
}
Tween& Tween::Insert(double atSeconds, Tween t) {
    Core& s = SequenceCore(*this);
    Adopt(s, t);
    double at = std::max(0.0, atSeconds);
    s.items.push_back({at, t.core(), nullptr});
    // A following Join lines up with this tween, even when it is not the last on the timeline.
    s.lastStart = at;
    s.duration = std::max(s.duration, at + t.core()->Span());
    return *this;
}
Tween& Tween::Prepend(Tween t) {
    Core& s = SequenceCore(*this);
    Adopt(s, t);
    double span = t.core()->Span();
    // Everything already present moves back by the new span, callbacks included.
    for (auto& it : s.items)
        it.at += span;
    s.items.push_back({0, t.core(), nullptr});
    s.duration += span;
    s.lastStart = 0;
    return *this;
}
// Adds empty time with no item; a later Join still starts with the last tween.
Tween& Tween::AppendInterval(double seconds) {
    SequenceCore(*this).duration += std::max(0.0, seconds);
    return *this;
}
Tween& Tween::PrependInterval(double seconds) {
    Core& s = SequenceCore(*this);
    double d = std::max(0.0, seconds);
    for (auto& it : s.items)
        it.at += d;
    s.duration += d;
    s.orderDirty = true;
    return *this;
}
// Takes no time itself. A tween appended next gets the same start and, by the stable sort, is
// visited after the callback when moving forward.
Tween& Tween::AppendCallback(std::function<void()> fn) {
    Core& s = SequenceCore(*this);
    s.items.push_back({s.duration, nullptr, std::move(fn)});
    s.orderDirty = true;
    return *this;
}
Tween& Tween::InsertCallback(double atSeconds, std::function<void()> fn) {
    Core& s = SequenceCore(*this);
    double at = std::max(0.0, atSeconds);
    s.items.push_back({at, nullptr, std::move(fn)});
    // Extends the sequence when needed, or a callback past the end would never be reached.
    s.duration = std::max(s.duration, at);
    s.orderDirty = true;
    return *this;
}

// ---------------------------------------------------------------- control

void Tween::Kill(bool complete) {
    if (core_)
        KillCore(*core_, complete);
}

void Tween::Complete() {
    if (core_)
        CompleteCore(*core_);
}

// Stops the clock, delay included. The flag is read in Advance, so Goto still moves a paused
// tween, and a nested one goes on with its sequence.
void Tween::Pause() {
    if (core_)
        core_->playing = false;
}
void Tween::Play() {
    if (core_)
        core_->playing = true;
}

// Plays again from the start, delay included, using the start values already captured; onStart
// does not run a second time. Killed and nested tweens are left alone.
void Tween::Restart() {
    if (!core_ || core_->killed || core_->parent)
        return;
    Core& k = *core_;
    k.elapsed = 0;
    k.completed = false;
    k.playing = true;
    // Puts the target back on its start value at once. A tween that never started is not
    // evaluated, so it still captures when its delay is over.
    if (k.started)
        Evaluate(k, 0);
    k.stepsDone = 0;
    if (!k.inRunner)
        if (auto* r = FindRunner()) {
            r->list.push_back(core_);
            k.inRunner = true;
        }
}

void Tween::Goto(double seconds) {
    if (!core_ || core_->killed)
        return;
    double full = core_->Full();
    double p = std::clamp(seconds, 0.0, std::isfinite(full) ? full : seconds);
    Evaluate(*core_, p);
    // Goto counts without the delay and the clock with it: delay 0.5 and Goto(2) give 2.5.
    core_->elapsed = core_->delay + p;
}

bool Tween::IsActive() const {
    return core_ && !core_->killed;
}
// True during the delay as well, and false for a finished tween that is kept.
bool Tween::IsPlaying() const {
    return IsActive() && core_->playing && !core_->completed;
}
bool Tween::IsComplete() const {
    return core_ && core_->completed;
}
// Stays 0 during the delay, when `pos` is still -1.
double Tween::Elapsed() const {
    return core_ ? std::max(0.0, core_->pos) : 0;
}
// Length of one loop, without delay or repeats.
double Tween::Duration() const {
    return core_ ? core_->duration : 0;
}
int Tween::CompletedLoops() const {
    return core_ ? core_->stepsDone : 0;
}

// ---------------------------------------------------------------- makers

Tween To(std::function<float()> get, std::function<void(float)> set, float end, double duration) {
    return MakeValue<float>(std::move(get), std::move(set), end, duration);
}
Tween To(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, double duration) {
    return MakeValue<Vec2>(std::move(get), std::move(set), end, duration);
}
Tween To(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, double duration) {
    return MakeValue<Vec3>(std::move(get), std::move(set), end, duration);
}
Tween To(std::function<Color()> get, std::function<void(Color)> set, Color end, double duration) {
    return MakeValue<Color>(std::move(get), std::move(set), end, duration);
}
// The getter returns a constant, so no existing value is read and `set` receives the numbers in
// between.
Tween Virtual(float from, float to, double duration, std::function<void(float)> set) {
    return MakeValue<float>([from] { return from; }, std::move(set), to, duration);
}
Tween Sequence() {
    auto c = NewCore(0);
    c->isSequence = true;
    c->ease = Ease::Linear;
    return Tween(c);
}
// A sequence of zero length whose only item is a callback at 0. The first evaluation after the
// delay is a fresh pass, so the callback runs and the sequence completes in the same step.
Tween DelayedCall(double delay, std::function<void()> fn) {
    Tween s = Sequence();
    s.SetDelay(delay).AppendCallback(std::move(fn));
    return s;
}

// The closures hold the transform by reference. While the link made by LinkTo stands, Evaluate
// tests it before calling them, so they do not run on a destroyed object.
Tween Move(Transform& t, Vec3 to, double d) {
    return TransformValue(
        t, [&t] { return t.position(); }, [&t](Vec3 v) { t.SetPosition(v); }, to, d);
}
// Reads the whole position at each step and replaces one axis, so tweens on the other axes can run
// at the same time.
Tween MoveX(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.position().x; },
        [&t](float v) {
            Vec3 p = t.position();
            p.x = v;
            t.SetPosition(p);
        },
        to, d);
}
Tween MoveY(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.position().y; },
        [&t](float v) {
            Vec3 p = t.position();
            p.y = v;
            t.SetPosition(p);
        },
        to, d);
}
Tween MoveZ(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.position().z; },
        [&t](float v) {
            Vec3 p = t.position();
            p.z = v;
            t.SetPosition(p);
        },
        to, d);
}
Tween LocalMove(Transform& t, Vec3 to, double d) {
    return TransformValue(
        t, [&t] { return t.localPosition; }, [&t](Vec3 v) { t.localPosition = v; }, to, d);
}
Tween LocalMoveX(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.localPosition.x; }, [&t](float v) { t.localPosition.x = v; }, to, d);
}
Tween LocalMoveY(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.localPosition.y; }, [&t](float v) { t.localPosition.y = v; }, to, d);
}
Tween LocalMoveZ(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.localPosition.z; }, [&t](float v) { t.localPosition.z = v; }, to, d);
}
// Interpolates the three angles as plain numbers: from 10 to 350 on one axis passes through 180
// instead of taking the shorter way round.
Tween Rotate(Transform& t, Vec3 euler, double d) {
    return TransformValue(
        t, [&t] { return glm::degrees(glm::eulerAngles(t.rotation())); },
        [&t](Vec3 v) { t.SetRotation(Euler(v.x, v.y, v.z)); }, euler, d);
}
Tween LocalRotate(Transform& t, Vec3 euler, double d) {
    return TransformValue(
        t, [&t] { return t.localEulerAngles(); }, [&t](Vec3 v) { t.SetLocalEulerAngles(v); }, euler,
        d);
}
// Follows the shorter arc through slerp and writes both ends exactly. The loop number is ignored,
// so incremental loops repeat like restarting ones.
Tween LocalRotateQuaternion(Transform& t, Quat to, double d) {
    auto c = NewCore(d);
    auto from = std::make_shared<Quat>(IdentityQuat());
    c->capture = [from, &t](Core&) { *from = t.localRotation; };
    c->apply = [from, &t, to](float e, int) {
        t.localRotation = e == 1 ? to : (e == 0 ? *from : glm::slerp(*from, to, e));
    };
    LinkTo(*c, t);
    return Tween(c);
}
Tween Scale(Transform& t, Vec3 to, double d) {
    return TransformValue(
        t, [&t] { return t.localScale; }, [&t](Vec3 v) { t.localScale = v; }, to, d);
}
Tween Scale(Transform& t, float to, double d) {
    return Scale(t, Vec3(to), d);
}
Tween ScaleX(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.localScale.x; }, [&t](float v) { t.localScale.x = v; }, to, d);
}
Tween ScaleY(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.localScale.y; }, [&t](float v) { t.localScale.y = v; }, to, d);
}
Tween ScaleZ(Transform& t, float to, double d) {
    return TransformAxis(
        t, [&t] { return t.localScale.z; }, [&t](float v) { t.localScale.z = v; }, to, d);
}

// A sine of `vibrato` full swings that fades linearly to 0, with its negative half scaled by
// `elasticity`. With vibrato 1 and elasticity 0.5, t = 0.25 gives 0.75 and t = 0.75 gives -0.125.
float PunchOffset(float t, int vibrato, float elasticity) {
    if (!(t > 0) || t >= 1)
        return 0;
    // A vibrato of 0 or less still gives one half swing, to the positive side only.
    int halves = std::max(1, vibrato * 2);
    float w = std::sin(std::numbers::pi_v<float> * float(halves) * t);
    if (w < 0)
        w *= std::clamp(elasticity, 0.f, 1.f);
    return w * (1 - t);
}

Tween PunchPosition(Transform& t, Vec3 punch, double d, int vibrato, float elasticity) {
    return Punch(
        t, [&t] { return t.localPosition; }, [&t](Vec3 v) { t.localPosition = v; }, punch, d,
        vibrato, elasticity);
}
Tween PunchScale(Transform& t, Vec3 punch, double d, int vibrato, float elasticity) {
    return Punch(
        t, [&t] { return t.localScale; }, [&t](Vec3 v) { t.localScale = v; }, punch, d, vibrato,
        elasticity);
}
Tween PunchRotation(Transform& t, Vec3 punch, double d, int vibrato, float elasticity) {
    auto c = NewCore(d);
    c->ease = Ease::Linear;
    auto start = std::make_shared<Quat>(IdentityQuat());
    c->capture = [start, &t](Core&) { *start = t.localRotation; };
    c->apply = [start, &t, punch, vibrato, elasticity](float e, int) {
        float off = PunchOffset(e, vibrato, elasticity);
        Vec3 a = punch * off;
        // Multiplying on the right turns the object about its own axes as they stood at the start.
        t.localRotation = off == 0 ? *start : *start * Euler(a.x, a.y, a.z);
    };
    LinkTo(*c, t);
    return Tween(c);
}

// ---------------------------------------------------------------- global

int KillTarget(const void* target, bool complete) {
    return ForEachTop([&](Core& c) { return KillMatching(c, target, complete, false); });
}
// Unlike KillTarget, leaves a finished tween alive when its autoKill is off.
int CompleteTarget(const void* target) {
    return ForEachTop([&](Core& c) { return KillMatching(c, target, true, true); });
}
bool IsTweening(const void* target) {
    std::function<bool(const Core&)> any = [&](const Core& c) {
        if (c.killed)
            return false;
        // A finished top-level tween that is kept does not count, but a nested one counts even
        // when finished, because its sequence may move it again.
        if (Matches(c, target) && !(c.completed && c.parent == nullptr))
            return true;
        for (auto& it : c.items)
            if (it.tween && any(*it.tween))
                return true;
        return false;
    };
    auto* r = FindRunner();
    if (!r)
        return false;
    for (auto& c : r->list)
        if (!c->parent && any(*c))
            return true;
    return false;
}
int KillAll(bool complete) {
    return ForEachTop([&](Core& c) {
        KillCore(c, complete);
        return 1;
    });
}
// Counts a sequence as one, and includes paused tweens and finished ones that are kept.
int ActiveCount() {
    auto* r = FindRunner();
    if (!r)
        return 0;
    int n = 0;
    for (auto& c : r->list)
        n += !c->killed && !c->parent ? 1 : 0;
    return n;
}
// Applies to tweens made from now on, since NewCore copies it. Sequences and punches set a linear
// ease instead.
void SetDefaultEase(Ease ease) {
    g_defaultEase = ease;
}
// Unlike the runner's own Update, also advances tweens made during the current frame.
void ManualUpdate(double deltaTime, double unscaledDeltaTime) {
    if (auto* r = FindRunner())
        r->Advance(deltaTime, unscaledDeltaTime, false);
}

}  // namespace zv::tween
