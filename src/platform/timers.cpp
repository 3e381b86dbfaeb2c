/*
 * Holds the pending timers in a map by id and, once per pass, calls those that have come due. A
 * pass first drops timers with expired owners, then lists the due ids in firing order, and looks
 * each one up again before calling it, because a callback may cancel, pause or add timers.
 * Closures are moved or copied out of the map before they run or are destroyed, so they can call
 * back into this class.
 */
#include "platform/timers.hpp"

#include <algorithm>
#include <vector>

namespace zarnick::platform {

// Both after and every end here, so the first firing comes one full delay from now. Negative
// delays become 0, and a negative count becomes 0, which means forever.
TimerHandle Timers::add(double delayMs, int count, Callback fn, Owner owner) {
  const std::uint64_t id = nextId_++;
  Timer timer{clock_.nowMs() + std::max(0.0, delayMs),
              id,
              std::max(0.0, delayMs),
              std::max(0, count),
              0,
              std::move(fn),
              std::nullopt,
              std::nullopt};
  // An empty owner is stored as no owner at all; otherwise the expiry checks would have to tell
  // "never had one" from "gone".
  if (isOwned(owner)) {
    timer.owner = std::move(owner);
  }
  timers_.emplace(id, std::move(timer));
  return TimerHandle{id};
}

TimerHandle Timers::after(double delayMs, std::function<void()> fn, Owner owner) {
  return add(
      delayMs, 1, [fn = std::move(fn)](const TimerEvent&) { fn(); }, std::move(owner));
}

TimerHandle Timers::every(double periodMs, int count, Callback fn, Owner owner) {
  return add(periodMs, count, std::move(fn), std::move(owner));
}

bool Timers::cancel(TimerHandle handle) {
  // Extracting takes the timer out of the map before its closure is destroyed, so a destructor
  // that calls back finds the map whole.
  auto node = timers_.extract(handle.id);
  return !node.empty();
}

bool Timers::pause(TimerHandle handle) {
  auto it = timers_.find(handle.id);
  if (it == timers_.end() || it->second.pausedLeftMs) {
    return false;
  }
  // Keeps the time left rather than the due time: due at 1500 and paused at 1200 leaves 300, and a
  // resume at 5000 makes it due at 5300. An overdue timer keeps 0 and is due as soon as it
  // resumes.
  it->second.pausedLeftMs = std::max(0.0, it->second.dueMs - clock_.nowMs());
  return true;
}

bool Timers::resume(TimerHandle handle) {
  auto it = timers_.find(handle.id);
  if (it == timers_.end() || !it->second.pausedLeftMs) {
    return false;
  }
  it->second.dueMs = clock_.nowMs() + *it->second.pausedLeftMs;
  it->second.pausedLeftMs.reset();
  return true;
}

bool Timers::isPending(TimerHandle handle) const {
  return timers_.contains(handle.id);
}

bool Timers::ownedBy(const Timer& timer, const Owner& owner) {
  return timer.owner && isOwned(owner) && sameOwner(*timer.owner, owner);
}

template <class Pred>
std::size_t Timers::dropIf(Pred pred) {
  // The closures are destroyed after the map is left alone: a closure's destructor may cancel or
  // make timers itself.
  std::vector<decltype(timers_)::node_type> dropped;
  for (auto it = timers_.begin(); it != timers_.end();) {
    // Extracting invalidates this iterator, so the next one is taken first.
    auto next = std::next(it);
    if (pred(it->second)) {
      dropped.push_back(timers_.extract(it));
    }
    it = next;
  }
  return dropped.size();
}

std::size_t Timers::cancelAll(const Owner& owner) {
  return dropIf([&owner](const Timer& timer) { return ownedBy(timer, owner); });
}

template <class Change>
std::size_t Timers::changeOwned(const Owner& owner, Change change) {
  std::size_t changed = 0;
  for (const auto& [id, timer] : timers_) {
    // The change runs while the map is being walked, so it may alter a timer but must not add or
    // remove one. Pause and resume keep to that.
    if (ownedBy(timer, owner) && change(TimerHandle{id})) {
      ++changed;
    }
  }
  return changed;
}

std::size_t Timers::pauseAll(const Owner& owner) {
  return changeOwned(owner, [this](TimerHandle handle) { return pause(handle); });
}

std::size_t Timers::resumeAll(const Owner& owner) {
  return changeOwned(owner, [this](TimerHandle handle) { return resume(handle); });
}

void Timers::pruneExpired() {
  // Paused timers and timers far from due included: an expired owner's closure (and whatever it
  // holds) goes now, not when the timer would have fired.
  dropIf([](const Timer& timer) { return timer.owner && timer.owner->expired(); });
}

std::optional<double> Timers::nextDueMs() const {
  std::optional<double> next;
  for (const auto& [id, timer] : timers_) {
    // A timer whose owner is gone never fires, so it wakes nobody.
    if (!timer.pausedLeftMs && !(timer.owner && timer.owner->expired()) && (!next || timer.dueMs < *next)) {
      next = timer.dueMs;
    }
  }
  return next;
}

void Timers::fireDue() {
  pruneExpired();
  const double now = clock_.nowMs();
  const std::uint64_t madeBefore = nextId_;
  // Only times and ids are kept, since a callback can erase any timer and leave a stored reference
  // dangling. Sorting the pairs gives due time first, then creation order.
  std::vector<std::pair<double, std::uint64_t>> due;
  for (const auto& [id, timer] : timers_) {
    if (!timer.pausedLeftMs && timer.dueMs <= now && id < madeBefore) {
      due.emplace_back(timer.dueMs, id);
    }
  }
  std::sort(due.begin(), due.end());
  for (const auto& [dueMs, id] : due) {
    auto it = timers_.find(id);
    // Cancelled or paused by an earlier callback of this same pass.
    if (it == timers_.end() || it->second.pausedLeftMs) {
      continue;
    }
    Timer& timer = it->second;
    // pruneExpired ran before the callbacks, and one of them may have ended this owner since.
    if (timer.owner && timer.owner->expired()) {
      timers_.erase(it);
      continue;
    }
    ++timer.fired;
    const TimerEvent event{TimerHandle{id}, timer.fired, now};
    // `remaining` is the total asked for and is not counted down: with 3, firings 1 and 2 keep the
    // timer and the third ends it.
    const bool last = timer.remaining != 0 && timer.fired >= timer.remaining;
    // The callback runs from a local, as it may cancel its own timer and destroy the stored one. A
    // last firing is erased beforehand, so isPending is already false inside it.
    Callback fn = last ? std::move(timer.fn) : timer.fn;
    if (last) {
      timers_.erase(it);
    } else {
      // Counted from the due time, not from now, so late frames cause no drift. With a period of
      // 100, a timer due at 100 but fired at 250 is next due at 200, and catches up by one firing
      // per pass.
      timer.dueMs += timer.periodMs;
      if (timer.dueMs <= now && timer.periodMs <= 0) {
        timer.dueMs = now;
      }
    }
    guard_.run("timer", [&] { fn(event); });
  }
}

}  // namespace zarnick::platform
