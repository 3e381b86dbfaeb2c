/*
 * Supplies game time from the steady clock and calendar time from the system clock, with a
 * hand-driven version in which advanceMs and setMs move both.
 */
#include "platform/clock.hpp"

#include <chrono>
#include <cmath>

namespace zarnick::platform {

namespace {
std::int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

std::int64_t Clock::epochWholeSeconds() const {
  // floor rounds down even before the epoch: -0.5 gives -1, where a plain cast would give 0.
  return static_cast<std::int64_t>(std::floor(epochSeconds()));
}

RealClock::RealClock() : startNs_(steadyNs()) {}

double RealClock::nowMs() const {
  // Subtracting as integers first keeps nanosecond differences that a double could lose on large
  // readings.
  return static_cast<double>(steadyNs() - startNs_) / 1e6;
}

double RealClock::epochSeconds() const {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()) / 1e6;
}

ManualClock::ManualClock(double epochStart) : epochStart_(epochStart) {}

void ManualClock::advanceMs(double ms) {
  if (ms > 0) {
    nowMs_ += ms;
  }
}

void ManualClock::setMs(double ms) {
  // An earlier time is ignored, so nowMs never goes backwards.
  if (ms > nowMs_) {
    nowMs_ = ms;
  }
}

}  // namespace zarnick::platform
