// The game's one seeded random source (xoshiro256**): the same seed gives the same
// level and the same run on every machine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace zv {

class Random {
  public:
    explicit Random(uint64_t seed = 1) { Seed(seed); }
    void Seed(uint64_t seed);
    uint64_t seed() const { return seed_; }

    uint64_t NextU64();
    // In [0, 1).
    double Value();
    // In [min, max).
    float Range(float min, float max);
    // In [minInclusive, maxExclusive); min when the range is empty.
    int Range(int minInclusive, int maxExclusive);
    bool Chance(double p) { return Value() < p; }

    template <class T>
    void Shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i)
            std::swap(v[i - 1], v[size_t(Range(0, int(i)))]);
    }

  private:
    uint64_t s_[4];
    uint64_t seed_ = 1;
};

}  // namespace zv
