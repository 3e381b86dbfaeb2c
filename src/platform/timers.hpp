// Timers of the game: one-shot and repeating (a number of times or forever), cancellable, pausable.
// Due timers fire from the loop, ordered by due time and then by creation; a timer never fires inside
// the call that made it, and a timer made while timers fire waits at least for the next frame.
// A repeating timer fires at most once per frame, so a zero period cannot stall the loop.
// A timer may have an owner (a lifetime token): once the owner has expired, the next pass drops the
// timer unfired and releases its closure, whenever the timer would have come due. The timers of
// one owner can be cancelled, paused and resumed together.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/clock.hpp"
#include "platform/guard.hpp"
#include "platform/owner.hpp"

namespace zarnick::platform {

struct TimerHandle {
  std::uint64_t id = 0;
  [[nodiscard]] explicit operator bool() const { return id != 0; }
  friend bool operator==(TimerHandle, TimerHandle) = default;
};

struct TimerEvent {
  TimerHandle handle;
  int count = 0;  // 1 on the first firing
  double timeMs = 0;
};

class Timers {
 public:
  using Callback = std::function<void(const TimerEvent&)>;
  static constexpr int kForever = 0;

  Timers(const Clock& clock, Guard& guard) : clock_(clock), guard_(guard) {}

  // Fires once after delayMs. With an owner, the timer does nothing once the owner has expired.
  TimerHandle after(double delayMs, std::function<void()> fn, Owner owner = {});
  // Fires every periodMs, `count` times (kForever: until cancelled).
  TimerHandle every(double periodMs, int count, Callback fn, Owner owner = {});

  bool cancel(TimerHandle handle);
  bool pause(TimerHandle handle);
  bool resume(TimerHandle handle);
  // Every timer of one owner, expired or not; each gives how many timers it changed. An empty owner
  // names no timer.
  std::size_t cancelAll(const Owner& owner);
  std::size_t pauseAll(const Owner& owner);
  std::size_t resumeAll(const Owner& owner);
  [[nodiscard]] bool isPending(TimerHandle handle) const;
  [[nodiscard]] std::size_t pendingCount() const { return timers_.size(); }
  // The earliest due time of a timer that is not paused; nothing when none is.
  [[nodiscard]] std::optional<double> nextDueMs() const;

  // Called by the loop once per frame.
  void fireDue();

 private:
  struct Timer {
    double dueMs;
    std::uint64_t seq;
    double periodMs;
    int remaining;  // 0 = forever
    int fired = 0;
    Callback fn;
    std::optional<Owner> owner;
    std::optional<double> pausedLeftMs;
  };

  TimerHandle add(double delayMs, int count, Callback fn, Owner owner);
  [[nodiscard]] static bool ownedBy(const Timer& timer, const Owner& owner);
  // Drops the timers whose owner has expired, closures and all.
  void pruneExpired();
  template <class Pred>
  std::size_t dropIf(Pred pred);
  template <class Change>
  std::size_t changeOwned(const Owner& owner, Change change);

  const Clock& clock_;
  Guard& guard_;
  std::map<std::uint64_t, Timer> timers_;  // by id; ids grow with creation
  std::uint64_t nextId_ = 1;
};

}  // namespace zarnick::platform
