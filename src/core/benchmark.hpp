// The speed test: times a fixed counting loop once at loading time, so that screens can stretch their
// timed steps on slow devices (and never shorten them on fast ones).
#pragma once

#include <optional>

#include "platform/clock.hpp"

namespace zarnick::core {

class Benchmark {
 public:
  static constexpr long kLoopSteps = 670000;

  explicit Benchmark(const platform::Clock& clock) : clock_(clock) {}

  // Runs the loop on this thread and keeps the factor.
  void initialize();
  // 1: the loop took 100 ms; 2: 50 ms; 0.5: 200 ms. Nothing before initialize().
  [[nodiscard]] std::optional<double> getSpeedFactor() const { return speedFactor_; }

  // The factor for a measured loop time; 0 ms (a clock too coarse to see the loop) counts as 1 ms.
  [[nodiscard]] static double speedFactorFor(double elapsedMs);
  // What callers multiply their delays by: 1 / max(min(1, factor), 0.4), so from 1 up to 2.5.
  [[nodiscard]] static double delayMultiplier(double speedFactor);

 private:
  const platform::Clock& clock_;
  std::optional<double> speedFactor_;
};

}  // namespace zarnick::core
