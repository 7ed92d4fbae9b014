// A fixed-size queue between exactly two threads: one pushes, the other pops. Neither ever
// waits, takes a lock or allocates, so the audio thread can drain it in every block.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>

namespace zv::audio {

template <class T, size_t N>
class SpscQueue {
    static_assert(N > 0 && (N & (N - 1)) == 0, "the capacity is a power of two");

  public:
    // Producer thread only. False when the queue is full; nothing is written then.
    bool Push(const T& item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) == N)
            return false;
        items_[head & (N - 1)] = item;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only. False when the queue is empty.
    bool Pop(T& item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire))
            return false;
        item = items_[tail & (N - 1)];
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }

    // Consumer thread only: the next item without taking it, or null.
    const T* Peek() const {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire))
            return nullptr;
        return &items_[tail & (N - 1)];
    }

    // Producer thread only: true when a Push would fail.
    bool Full() const {
        return head_.load(std::memory_order_relaxed) - tail_.load(std::memory_order_acquire) == N;
    }

    static constexpr size_t Capacity() { return N; }

  private:
    // Apart, so the two threads do not share a cache line.
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
    std::array<T, N> items_{};
};

}  // namespace zv::audio
