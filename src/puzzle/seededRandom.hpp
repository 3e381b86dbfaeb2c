// A repeatable RandomSource for offline tools, tests and benchmarks: the same seed gives the same draws
// on every machine (the mapping to a range is unbiasedRange, not the standard library's distribution).
#pragma once

#include <cstdint>
#include <random>

#include "base/unbiasedRange.hpp"
#include "puzzle/puzzleManager.hpp"

namespace zarnick::puzzle {

class SeededRandom final : public RandomSource {
 public:
  explicit SeededRandom(std::uint32_t seed) : engine_(seed) {}

  int uniform(int lo, int hi) override {
    return base::unbiasedRange(lo, hi, [this] { return static_cast<std::uint32_t>(engine_()); });
  }

 private:
  std::mt19937 engine_;
};

}  // namespace zarnick::puzzle
