// The one source of time for the whole game: monotonic milliseconds since start, and the wall clock
// in epoch seconds. Tests drive a ManualClock so every timing rule runs in microseconds.
#pragma once

#include <cstdint>

namespace zarnick::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the clock started; never goes backwards.
  [[nodiscard]] virtual double nowMs() const = 0;
  // Seconds since the Unix epoch (fractional).
  [[nodiscard]] virtual double epochSeconds() const = 0;
  [[nodiscard]] std::int64_t epochWholeSeconds() const;
};

class RealClock final : public Clock {
 public:
  RealClock();
  [[nodiscard]] double nowMs() const override;
  [[nodiscard]] double epochSeconds() const override;

 private:
  std::int64_t startNs_;
};

// Time moves only when told to. The epoch starts at a fixed, plausible date so saved times look real.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(double epochStart = 1798761600.0);  // 2027-01-01 00:00:00 UTC
  [[nodiscard]] double nowMs() const override { return nowMs_; }
  [[nodiscard]] double epochSeconds() const override { return epochStart_ + nowMs_ / 1000.0; }
  void advanceMs(double ms);
  void setMs(double ms);
  // Moves the wall clock without moving the monotonic one (a device clock change).
  void shiftEpoch(double seconds) { epochStart_ += seconds; }

 private:
  double nowMs_ = 0;
  double epochStart_;
};

}  // namespace zarnick::platform
