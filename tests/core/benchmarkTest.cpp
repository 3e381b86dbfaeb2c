#include "core/benchmark.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zarnick::core {
namespace {

TEST(Benchmark, FactorAndDelayMultiplierFromTheLoopTime) {
  struct Case {
    double elapsedMs, factor, multiplier;
  };
  const std::vector<Case> cases = {
      {40, 2.5, 1},  // fast devices never get shorter delays
      {100, 1, 1},  {200, 0.5, 2}, {250, 0.4, 2.5}, {400, 0.25, 2.5},  // slow ones at most 2.5 times longer
      {0, 100, 1},                                                     // a clock too coarse to see the loop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    EXPECT_DOUBLE_EQ(Benchmark::speedFactorFor(c.elapsedMs), c.factor);
    EXPECT_DOUBLE_EQ(Benchmark::delayMultiplier(c.factor), c.multiplier);
  }
}

// A clock that reads the given times one after another.
class ScriptedClock final : public platform::Clock {
 public:
  explicit ScriptedClock(std::vector<double> times) : times_(std::move(times)) {}
  double nowMs() const override { return times_[std::min(next_++, times_.size() - 1)]; }
  double epochSeconds() const override { return 0; }

 private:
  std::vector<double> times_;
  mutable std::size_t next_ = 0;
};

TEST(Benchmark, MeasuresTheLoopWithTheClock) {
  ScriptedClock clock({1000, 1040});
  Benchmark benchmark(clock);
  EXPECT_FALSE(benchmark.getSpeedFactor().has_value());
  benchmark.initialize();
  ASSERT_TRUE(benchmark.getSpeedFactor().has_value());
  EXPECT_DOUBLE_EQ(*benchmark.getSpeedFactor(), 2.5);
}

}  // namespace
}  // namespace zarnick::core
