// A repeatable RandomSource for offline tools, tests and benchmarks: the same seed gives the same draws
// on every machine (the mapping to a range is our own, not the standard library's distribution).
#pragma once

#include <cstdint>
#include <random>

#include "puzzle/puzzleManager.hpp"

namespace zarnick::puzzle {

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}

  int uniform(int lo, int hi) override {
    // Multiply-and-shift with rejection of the biased low products (Lemire): unbiased, and one
    // division only on the rare rejection path.
    const auto range = static_cast<std::uint32_t>(static_cast<std::int64_t>(hi) - lo + 1);
    std::uint64_t product = std::uint64_t{next()} * range;
    auto low = static_cast<std::uint32_t>(product);
    if (low < range) {
      const std::uint32_t threshold = static_cast<std::uint32_t>(-range) % range;
      while (low < threshold) {
        product = std::uint64_t{next()} * range;
        low = static_cast<std::uint32_t>(product);
      }
    }
    return static_cast<int>(lo + static_cast<std::int64_t>(product >> 32));
  }

 private:
  std::uint32_t next() { return static_cast<std::uint32_t>(engine_()); }

  std::mt19937 engine_;
};

}  // namespace zarnick::puzzle
