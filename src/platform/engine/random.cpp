/*
 * Expands one 64-bit seed into four state words, and every draw steps that state once. Values and
 * ranges are all derived from the same stream, so adding or reordering draws changes every later
 * result.
 */
#include "platform/engine/random.h"

namespace zv {
namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
}  // namespace

void Random::Seed(uint64_t seed) {
    seed_ = seed;
    uint64_t x = seed;
    for (auto& s : s_)
        s = SplitMix(x);
}

uint64_t Random::NextU64() {
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

double Random::Value() {
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53.
    return double(NextU64() >> 11) * (1.0 / 9007199254740992.0);
}

float Random::Range(float min, float max) {
    return float(min + (max - min) * Value());
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive)
        return minInclusive;
    // Widened first, since the span of two ints can overflow int. Range(3, 7) spans 4; a draw of
    // 10 gives 3 + 2 = 5.
    uint64_t span = uint64_t(int64_t(maxExclusive) - minInclusive);
    return int(int64_t(minInclusive) + int64_t(NextU64() % span));
}

}  // namespace zv
