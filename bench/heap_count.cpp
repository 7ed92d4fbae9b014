/*
 * Replaces the global new and delete operators so that what passes through them is counted and
 * sized. Take adds malloc's usable size to a live total and raises the peak, and Give subtracts
 * the same measure before freeing, so the total balances. The counters are shared atomics with
 * relaxed ordering, as they are plain statistics that guard no other data.
 */
#include "heap_count.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<uint64_t> g_allocations{0};
std::atomic<size_t> g_live{0}, g_peak{0};

void* Take(std::size_t size) {
    // malloc(0) may return null, which would look like a failure here, so an empty request takes
    // one byte.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    const size_t now =
        g_live.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
    size_t peak = g_peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once this thread or another has stored a
    // value at least as high.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return p;
}

void Give(void* p) {
    if (!p)
        return;
    // The size has to be read while the block is still allocated.
    g_live.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
    std::free(p);
}
}  // namespace

// The replaced operators pair with each other; GCC cannot see that across the library.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    return Take(size);
}
void* operator new[](std::size_t size) {
    return Take(size);
}
void operator delete(void* p) noexcept {
    Give(p);
}
void operator delete[](void* p) noexcept {
    Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Give(p);
}
#pragma GCC diagnostic pop

namespace zv::bench {

uint64_t Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
size_t LiveBytes() {
    return g_live.load(std::memory_order_relaxed);
}
size_t PeakBytes() {
    return g_peak.load(std::memory_order_relaxed);
}
void ResetPeak() {
    g_peak.store(LiveBytes(), std::memory_order_relaxed);
}

}  // namespace zv::bench
