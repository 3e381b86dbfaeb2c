// The game's general random generator as the puzzle generator and the pools draw from it. The game
// hands over the one generator it seeded from the clock at start-up; tests hand over one with a fixed
// seed, so their puzzles repeat.
#pragma once

#include "platform/random.hpp"
#include "puzzle/puzzleManager.hpp"

namespace zarnick::puzzle {

class PlatformRandomSource final : public RandomSource {
 public:
  explicit PlatformRandomSource(platform::Random& random) : random_(random) {}

  int uniform(int lo, int hi) override { return random_.range(lo, hi); }

 private:
  platform::Random& random_;
};

}  // namespace zarnick::puzzle
