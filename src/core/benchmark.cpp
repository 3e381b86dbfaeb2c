#include "core/benchmark.hpp"

#include <algorithm>

namespace zarnick::core {

void Benchmark::initialize() {
  speedFactor_ = speedFactorFor(loop_ ? loop_() : countingLoop());
}

double Benchmark::countingLoop() const {
  const double start = clock_.nowMs();
  // volatile keeps the optimiser from folding the loop away: the point is to spend the device's time.
  volatile long counter = 0;
  for (long i = 1; i <= kLoopSteps; ++i) {
    counter = i;
  }
  static_cast<void>(counter);
  return clock_.nowMs() - start;
}

double Benchmark::speedFactorFor(double elapsedMs) {
  return 100.0 / (elapsedMs > 0 ? elapsedMs : 1.0);
}

double Benchmark::delayMultiplier(double speedFactor) {
  return 1.0 / std::max(std::min(1.0, speedFactor), 0.4);
}

}  // namespace zarnick::core
