// Random integers from one seeded generator: the same seed, the same run.
#pragma once

#include <cstdint>
#include <random>

namespace platform {

class Random {
public:
    explicit Random(std::uint64_t seed = 1) : gen_(seed) {}
    void seed(std::uint64_t s) { gen_.seed(s); }
    // Uniform integer in the half-open range [lo, hi); lo when the range is empty.
    int range(int lo, int hi) {
        if (hi <= lo) return lo;
        const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo);
        return static_cast<int>(lo + static_cast<std::int64_t>(gen_() % span));
    }
    // Uniform float in [lo, hi).
    float range(float lo, float hi) {
        const double u = static_cast<double>(gen_() >> 11) * (1.0 / 9007199254740992.0);
        return static_cast<float>(lo + (hi - lo) * u);
    }

private:
    std::mt19937_64 gen_;
};

}  // namespace platform
