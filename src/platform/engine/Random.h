#pragma once

#include <cstdint>
#include <random>

namespace platform {

// Uniform random numbers; seedable so tests see one sequence.
class Random {
  public:
    explicit Random(std::uint64_t seed = std::random_device{}()) : engine_(seed) {}
    void seed(std::uint64_t seed) { engine_.seed(seed); }

    // A float in [min, max], both ends included.
    [[nodiscard]] float range(float min, float max) {
        if (!(min < max)) {
            return min;
        }
        std::uniform_real_distribution<double> dist(min,
                                                    std::nextafter(double{max}, double{max} + 1));
        const auto v = static_cast<float>(dist(engine_));
        return v > max ? max : v;
    }
    // An int in [min, max), the upper end excluded; min when the range is empty.
    [[nodiscard]] int range(int min, int max_exclusive) {
        if (max_exclusive <= min) {
            return min;
        }
        std::uniform_int_distribution<int> dist(min, max_exclusive - 1);
        return dist(engine_);
    }
    // A float in [0, 1].
    [[nodiscard]] float value() { return range(0.0f, 1.0f); }

  private:
    std::mt19937_64 engine_;
};

}  // namespace platform
