// Asynchronous results. A Task<T> is a shared handle on a value that arrives later
// (from a CompletionSource, or from a coroutine that returns Task<T>); routines and
// other tasks co_await it and resume on the main thread. Complete sources on the main
// thread only: platform threads hand results over with Engine::Post.
#pragma once
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/routine.h"

namespace zv {

// The default argument may be given only once, so it stands here and not on the definition below.
template <class T = void>
class Task;
template <class T = void>
class CompletionSource;

namespace detail {

// The one state shared by task handles, their source and their awaiters. `done` goes from false to
// true once, after the value or error is in place.
struct TaskStateBase {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::function<void()>> onDone;
    void Finish() {
        // Set before the callbacks run, so that they can read the result, and an OnDone made from
        // inside one runs at once. The list is moved out first, so the loop walks a vector nobody
        // else can change.
        done = true;
        auto callbacks = std::move(onDone);
        for (auto& c : callbacks)
            c();
    }
};

template <class T>
struct TaskState : TaskStateBase {
    // Empty until completion, so T needs no default constructor.
    std::optional<T> value;
};
template <>
struct TaskState<void> : TaskStateBase {};

template <class T>
struct TaskPromise;

}  // namespace detail

template <class T>
class Task {
  public:
    using promise_type = detail::TaskPromise<T>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> s) : state_(std::move(s)) {}

    static Task FromException(std::exception_ptr e) {
        auto s = std::make_shared<detail::TaskState<T>>();
        s->error = e;
        s->done = true;
        return Task(s);
    }

    bool valid() const { return bool(state_); }
    // An empty handle is never done, so Result() on it throws instead of following a null pointer.
    bool IsDone() const { return state_ && state_->done; }
    bool IsFaulted() const { return IsDone() && state_->error; }

    // The value; rethrows the task's error. Throws std::logic_error if not done.
    decltype(auto) Result() const {
        if (!IsDone())
            throw std::logic_error("task result read before the task finished");
        if (state_->error)
            std::rethrow_exception(state_->error);
        // A reference into the shared state, valid only while a task, source or awaiter still
        // holds that state.
        if constexpr (!std::is_void_v<T>)
            return static_cast<const T&>(*state_->value);
    }

    // Runs `fn` once the task is done (at once if it already is).
    void OnDone(std::function<void()> fn) const {
        // Needs a valid task. Waiting callbacks run inside Finish, in the order they were added,
        // before the completing call returns.
        if (IsDone())
            fn();
        else
            state_->onDone.push_back(std::move(fn));
    }

    // Holds its own reference, so awaiting a temporary Task is fine even though the handle is gone
    // before the result comes.
    struct Awaiter {
        std::shared_ptr<detail::TaskState<T>> state;
        bool await_ready() const noexcept { return state->done; }
        template <class P>
        void await_suspend(std::coroutine_handle<P> h) {
            auto req = detail::MakeRequest(h, detail::WaitKind::TaskDone);
            // The wait is a condition for the scheduler, not an entry in `onDone`, so completing a
            // source does not resume the coroutine from within SetResult.
            req.until = [s = state] { return s->done; };
            detail::Suspend(std::move(req));
        }
        // Returns a copy, unlike Result(), so several coroutines can await the same task and each
        // get the value.
        auto await_resume() const {
            if (state->error)
                std::rethrow_exception(state->error);
            if constexpr (!std::is_void_v<T>)
                return *state->value;
        }
    };
    Awaiter operator co_await() const {
        if (!state_)
            throw std::logic_error("awaiting an empty task");
        return Awaiter{state_};
    }

  private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

template <class T>
Task<T> Completed(T value) {
    auto s = std::make_shared<detail::TaskState<T>>();
    s->value = std::move(value);
    s->done = true;
    return Task<T>(s);
}
inline Task<void> Completed() {
    auto s = std::make_shared<detail::TaskState<void>>();
    s->done = true;
    return Task<void>(s);
}

// The producer's end of a task. Every GetTask() shares one state, and the first result or
// exception wins: later ones are ignored without an error.
template <class T>
class CompletionSource {
  public:
    CompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}

    Task<T> GetTask() const { return Task<T>(state_); }
    bool IsDone() const { return state_->done; }

    // A template on U so that the constraint can remove this overload when T is void, where a
    // `void` parameter would not compile.
    template <class U = T>
    requires(!std::is_void_v<U>) void SetResult(U value) {
        if (state_->done)
            return;
        state_->value = std::move(value);
        state_->Finish();
    }
    template <class U = T>
    requires std::is_void_v<U>
    void SetResult() {
        if (state_->done)
            return;
        state_->Finish();
    }
    void SetException(std::exception_ptr e) {
        if (state_->done)
            return;
        state_->error = e;
        state_->Finish();
    }

  private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

namespace detail {

// The promise of a coroutine returning Task<T>. Its body starts at once in the caller and runs to
// its first real suspension. The result lives in a separate shared state, so it outlasts the
// coroutine frame.
template <class T>
struct TaskPromiseCommon : PromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();
    // The frame's own life token: `alive` watches it and expires when the frame is destroyed, so
    // no component has to own the task.
    std::shared_ptr<int> self = std::make_shared<int>(0);
    TaskPromiseCommon() {
        alive = self;
        selfOwned = true;
    }
    Task<T> get_return_object() { return Task<T>(state); }
    std::suspend_never initial_suspend() noexcept { return {}; }
    // Not suspending here frees the frame as soon as the body ends; its handle must not be used
    // after that.
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception() {
        // Kept for whoever awaits the task or reads its result, where it is thrown again.
        state->error = std::current_exception();
        state->Finish();
    }
};

template <class T>
struct TaskPromise : TaskPromiseCommon<T> {
    void return_value(T v) {
        this->state->value = std::move(v);
        this->state->Finish();
    }
};
// Separate because a promise may not declare both return_value and return_void.
template <>
struct TaskPromise<void> : TaskPromiseCommon<void> {
    void return_void() { this->state->Finish(); }
};

}  // namespace detail
}  // namespace zv
