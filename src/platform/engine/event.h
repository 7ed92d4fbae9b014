// Notifications: an event with any number of subscribers. Subscribe returns a
// Subscription that unsubscribes when it is dropped, so a subscriber that goes away
// is never called; subscribing or unsubscribing inside a handler is safe.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace zv {

class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::exchange(o.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            Reset();
            cancel_ = std::exchange(o.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (auto c = std::exchange(cancel_, nullptr))
            c();
    }
    bool active() const { return cancel_ != nullptr; }

  private:
    std::function<void()> cancel_;
};

// Holds subscriptions of one owner; all end with it.
class SubscriptionBag {
  public:
    void Add(Subscription s) { subs_.push_back(std::move(s)); }
    void Clear() { subs_.clear(); }
    SubscriptionBag& operator+=(Subscription s) {
        Add(std::move(s));
        return *this;
    }

  private:
    std::vector<Subscription> subs_;
};

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    Event() : state_(std::make_shared<State>()) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    [[nodiscard]] Subscription Subscribe(Handler h) {
        uint64_t id = state_->nextId++;
        state_->handlers.push_back({id, std::move(h)});
        std::weak_ptr<State> weak = state_;
        return Subscription([weak, id] {
            if (auto s = weak.lock())
                s->Remove(id);
        });
    }

    void Invoke(Args... args) {
        // Handlers added during this call wait for the next one; removed ones are skipped.
        auto keep = state_;
        size_t n = keep->handlers.size();
        ++keep->depth;
        for (size_t i = 0; i < n && i < keep->handlers.size(); ++i) {
            if (keep->handlers[i].fn) {
                Handler fn = keep->handlers[i].fn;  // a copy: the handler may unsubscribe itself
                fn(args...);
            }
        }
        if (--keep->depth == 0)
            keep->Compact();
    }

    size_t Count() const {
        size_t c = 0;
        for (auto& h : state_->handlers)
            c += h.fn ? 1 : 0;
        return c;
    }
    void Clear() {
        for (auto& h : state_->handlers)
            h.fn = nullptr;
        if (state_->depth == 0)
            state_->Compact();
    }

  private:
    struct Entry {
        uint64_t id;
        Handler fn;
    };
    struct State {
        std::vector<Entry> handlers;
        uint64_t nextId = 1;
        int depth = 0;
        void Remove(uint64_t id) {
            for (auto& h : handlers)
                if (h.id == id)
                    h.fn = nullptr;
            if (depth == 0)
                Compact();
        }
        void Compact() {
            std::erase_if(handlers, [](const Entry& e) { return !e.fn; });
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace zv
