// The platform's general random generator: the ordinary draws of the game (test group, animations,
// the time trial's difficulty, cipher filler; the puzzle generator once App adapts it to the puzzle's
// RandomSource) come from one instance, seeded once from the clock at start-up, or with a fixed seed
// in tests so their draws repeat.
// Not for secrets: identifiers and tokens use secureRandomBytes (platform/digest.hpp).
#pragma once

#include <cstdint>

#include "platform/clock.hpp"

namespace zarnick::platform {

class Random {
 public:
  explicit Random(std::uint64_t seed) { reseed(seed); }
  // Seeded from the clocks (epoch and monotonic time), as the app does once at start-up.
  static Random fromClock(const Clock& clock);

  void reseed(std::uint64_t seed);
  // 64 random bits.
  std::uint64_t next();
  // A fraction in [0, 1) with 53 random bits.
  double fraction();
  // A whole number from m to n, both included, without modulo bias; n below m gives m.
  int range(int m, int n);
  // A whole number from 1 to n; n below 1 gives 1.
  int upTo(int n) { return range(1, n); }
  // True with probability p (p at or below 0 never, at or above 1 always).
  bool chance(double p);

 private:
  std::uint64_t s_[4]{};
};

}  // namespace zarnick::platform
