// The speed test: times a fixed counting loop once at loading time, so that screens can stretch their
// timed steps on slow devices (and never shorten them on fast ones).
#pragma once

#include <functional>
#include <optional>

#include "platform/clock.hpp"

namespace zarnick::core {

class Benchmark {
 public:
  static constexpr long kLoopSteps = 670000;

  // Times the loop and gives the elapsed milliseconds. The default is the counting loop on this
  // thread, read on the clock; tests put a fixed time in its place.
  using Loop = std::function<double()>;

  explicit Benchmark(const platform::Clock& clock) : clock_(clock) {}

  // Runs the loop and keeps the factor.
  void initialize();
  // Replaces the timed loop; an empty one restores the counting loop.
  void setLoop(Loop loop) { loop_ = std::move(loop); }
  // 1: the loop took 100 ms; 2: 50 ms; 0.5: 200 ms. Nothing before initialize().
  [[nodiscard]] std::optional<double> getSpeedFactor() const { return speedFactor_; }

  // The factor for a measured loop time; 0 ms (a clock too coarse to see the loop) counts as 1 ms.
  [[nodiscard]] static double speedFactorFor(double elapsedMs);
  // What callers multiply their delays by: 1 / max(min(1, factor), 0.4), so from 1 up to 2.5.
  [[nodiscard]] static double delayMultiplier(double speedFactor);

 private:
  [[nodiscard]] double countingLoop() const;

  const platform::Clock& clock_;
  Loop loop_;
  std::optional<double> speedFactor_;
};

}  // namespace zarnick::core
