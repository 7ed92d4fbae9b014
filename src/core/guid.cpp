#include "core/guid.h"

#include <atomic>
#include <cstdio>

namespace zv {
namespace {

constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;

// splitmix64 over a shared counter: each call takes its own counter values, so threads
// never see the same output, and the mix spreads consecutive values over all bits.
std::atomic<uint64_t> g_state{0x5A0B7A4E1D2C3F60ull};

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

std::string FormatGuid(uint64_t hi, uint64_t lo) {
    hi = (hi & ~0xF000ull) | 0x4000ull;                          // version 4
    lo = (lo & ~0xC000000000000000ull) | 0x8000000000000000ull;  // RFC 4122 variant
    char buf[37];
    std::snprintf(buf, sizeof buf, "%08x-%04x-%04x-%04x-%012llx", unsigned(hi >> 32),
                  unsigned((hi >> 16) & 0xFFFF), unsigned(hi & 0xFFFF), unsigned(lo >> 48),
                  static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
    return buf;
}

std::string NewGuid() {
    uint64_t s = g_state.fetch_add(2 * kGamma, std::memory_order_relaxed);
    return FormatGuid(Mix(s + kGamma), Mix(s + 2 * kGamma));
}

void SeedGuids(uint64_t seed) {
    g_state.store(Mix(seed), std::memory_order_relaxed);
}

}  // namespace zv
