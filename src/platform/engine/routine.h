// Waiting routines: C++20 coroutines owned by a component. A routine runs until its
// first co_await at once, then the engine resumes it on the main thread when what it
// waits for has come. When its owner is destroyed or deactivated it is dropped without
// ever being resumed again.
//
//   Routine Blink(double s) { co_await WaitSeconds{s}; Hide(); co_await NextFrame{}; }
//   StartRoutine(Blink(0.2));
#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

namespace zv {

namespace detail {

// Shared by a running routine and whatever it awaits; the routine lives while it does.
using Alive = std::weak_ptr<int>;

struct PromiseBase {
    Alive alive;
    // A task's frame owns itself; the engine may destroy it at shut-down if still waiting.
    bool selfOwned = false;
};

enum class WaitKind { GameSeconds, RealSeconds, NextFrame, EndOfFrame, Until, TaskDone };

struct WaitRequest {
    std::coroutine_handle<> handle;
    Alive alive;
    WaitKind kind = WaitKind::NextFrame;
    double seconds = 0;
    std::function<bool()> until;
    bool selfOwned = false;
};

// Hands a suspended coroutine to the current engine's scheduler, which keeps it (and
// frees it at shut-down) until it is due.
void Suspend(WaitRequest request);

template <class P>
WaitRequest MakeRequest(std::coroutine_handle<P> h, WaitKind kind) {
    WaitRequest r;
    r.handle = h;
    r.alive = h.promise().alive;
    r.kind = kind;
    r.selfOwned = h.promise().selfOwned;
    return r;
}

}  // namespace detail

// Waits this many seconds of game time (scaled by the time scale).
struct WaitSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        auto r = detail::MakeRequest(h, detail::WaitKind::GameSeconds);
        r.seconds = seconds;
        detail::Suspend(std::move(r));
    }
    void await_resume() const noexcept {}
};

// Waits this many seconds of real time, whatever the time scale.
struct WaitRealSeconds {
    double seconds;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        auto r = detail::MakeRequest(h, detail::WaitKind::RealSeconds);
        r.seconds = seconds;
        detail::Suspend(std::move(r));
    }
    void await_resume() const noexcept {}
};

// Resumes in the next frame, after that frame's updates.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        detail::Suspend(detail::MakeRequest(h, detail::WaitKind::NextFrame));
    }
    void await_resume() const noexcept {}
};

// Resumes at the end of this frame, after late updates and drawing.
struct WaitEndOfFrame {
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        detail::Suspend(detail::MakeRequest(h, detail::WaitKind::EndOfFrame));
    }
    void await_resume() const noexcept {}
};

// Resumes in the first frame (from the next one on) in which the condition holds.
// GCC 12 destroys a temporary awaiter's lambda twice when the lambda holds an object with a
// destructor (a string, say): name the awaiter then, `WaitUntil until{...}; co_await until;`,
// or capture by reference.
struct WaitUntil {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) const {
        auto r = detail::MakeRequest(h, detail::WaitKind::Until);
        r.until = condition;
        detail::Suspend(std::move(r));
    }
    void await_resume() const noexcept {}
};

class Routine {
  public:
    struct promise_type : detail::PromiseBase {
        std::coroutine_handle<> continuation;
        std::exception_ptr error;
        bool done = false;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final {
            bool await_ready() const noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                h.promise().done = true;
                if (auto c = h.promise().continuation)
                    return c;
                return std::noop_coroutine();
            }
            void await_resume() const noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_)
                h_.destroy();
            h_ = std::exchange(o.h_, nullptr);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (h_)
            h_.destroy();
    }

    bool valid() const { return bool(h_); }
    bool done() const { return !h_ || h_.promise().done; }

    // Awaiting a routine runs it inside the awaiting one, which resumes when it ends.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) {
            child.promise().alive = parent.promise().alive;
            child.promise().continuation = parent;
            return child;
        }
        void await_resume() const {
            if (child && child.promise().error)
                std::rethrow_exception(child.promise().error);
        }
    };
    Awaiter operator co_await() const& noexcept { return {h_}; }

    // For the engine: starts a routine as the root of its own chain.
    void StartAsRoot(detail::Alive alive) {
        h_.promise().alive = std::move(alive);
        h_.resume();
    }

  private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

}  // namespace zv
