/*
 * Carries tweens from creation to their last callback. Both to() and from() end in make(), which
 * turns property names into addresses and appends the tween to one list; the frame listener then
 * has advance() walk that list, write the values and ask for another frame while an unpaused tween
 * remains. Callbacks may cancel or add tweens in the middle of the walk, so during it an ended
 * tween is merely flagged, and the sweep comes afterwards. Handles are ids found by binary search,
 * so the list must stay in id order.
 */
#include "ui/plimTransition.hpp"

#include <algorithm>
#include <array>

namespace zarnick::ui {

namespace {
constexpr std::array<std::string_view, 7> kOptionNames = {"time",    "delay",      "transition", "delta",
                                                          "onStart", "onComplete", "onFrac"};
bool isOptionName(std::string_view name) {
  return std::find(kOptionNames.begin(), kOptionNames.end(), name) != kOptionNames.end();
}
}  // namespace

double* TweenRecord::property(std::string_view name) {
  const auto it = fields_.find(name);
  return it == fields_.end() ? nullptr : &it->second;
}

double TweenRecord::value(std::string_view name) const {
  const auto it = fields_.find(name);
  return it == fields_.end() ? 0 : it->second;
}

PlimTransition::PlimTransition(platform::Runtime& runtime) : runtime_(runtime) {
  scope_.add(runtime_.onFrame([this](const platform::FrameEvent& event) { advance(event.timeMs); }));
}

template <class Resolve>
TweenHandle PlimTransition::make(const void* object, std::weak_ptr<const void> life, TweenOptions& options,
                                 Resolve resolve) {
  auto tween = std::make_unique<Tween>();
  tween->id = nextId_++;
  tween->object = object;
  tween->life = std::move(life);
  tween->targets.reserve(options.targets.size());
  for (const auto& [name, value] : options.targets) {
    if (isOptionName(name)) {
      continue;
    }
    // The start value is read here, not when the delay ends, so a change made to the property
    // during the delay is overwritten. With delta, a property at 10 and a value of 5 give start 10
    // and end 15.
    if (double* property = resolve(name)) {
      tween->targets.push_back({property, *property, options.delta ? *property + value : value});
    }
  }
  tween->transition = easingNamed(options.transition);
  tween->time = options.time;
  tween->delay = options.delay;
  tween->onStart = std::move(options.onStart);
  tween->onComplete = std::move(options.onComplete);
  tween->onFrac = std::move(options.onFrac);
  // Counting begins at creation, so the wait for the first frame already uses up delay.
  tween->prevTime = runtime_.clock().nowMs();
  const TweenHandle handle{tween->id};
  active_.push_back(std::move(tween));
  runtime_.requestFrame();  // the loop rests unless something asks for frames
  return handle;
}

template <class Resolve>
void PlimTransition::exchange(TweenOptions& options, Resolve resolve) {
  for (auto& [name, value] : options.targets) {
    if (isOptionName(name)) {
      continue;
    }
    double* property = resolve(name);
    if (!property) {
      continue;
    }
    // Must run before make() reads the start values. With x at 100 and a target of 0, the swap
    // puts x at 0 and leaves 100 as the target. With delta and an offset of 20, x becomes 120 and
    // the offset -20, which ends at 100 again.
    if (options.delta) {
      *property += value;
      value = -value;
    } else {
      std::swap(*property, value);
    }
  }
}

TweenHandle PlimTransition::to(platform::DisplayObject& object, TweenOptions options) {
  return make(&object, object.lifetime(), options, [&](std::string_view n) { return object.property(n); });
}

TweenHandle PlimTransition::to(TweenRecord& record, TweenOptions options) {
  return make(&record, record.lifetime(), options, [&](std::string_view n) { return record.property(n); });
}

TweenHandle PlimTransition::from(platform::DisplayObject& object, TweenOptions options) {
  exchange(options, [&](std::string_view n) { return object.property(n); });
  return to(object, std::move(options));
}

TweenHandle PlimTransition::from(TweenRecord& record, TweenOptions options) {
  exchange(options, [&](std::string_view n) { return record.property(n); });
  return to(record, std::move(options));
}

TweenHandle PlimTransition::own(platform::Scope& scope, TweenHandle handle) {
  // A tween that ends before its scope leaves this hook behind; ids are not reused, so the late
  // cancel finds nothing and does nothing.
  if (isRunning(handle)) {
    // The other scope may outlive the engine.
    scope.onEnd(scope_.guard([this, handle] { cancel(handle); }));
  }
  return handle;
}

PlimTransition::Tween* PlimTransition::find(TweenHandle handle) const {
  // Works because ids grow, new tweens go to the back and erasing keeps the order. A flagged tween
  // counts as missing even before it is swept.
  const auto it =
      std::lower_bound(active_.begin(), active_.end(), handle.id,
                       [](const std::unique_ptr<Tween>& t, std::uint64_t id) { return t->id < id; });
  if (it == active_.end() || (*it)->id != handle.id || (*it)->gone) {
    return nullptr;
  }
  return it->get();
}

void PlimTransition::finish(Tween& tween) {
  // Without this check a second call would count the tween twice and make activeCount() too low.
  // Outside a frame the tween is destroyed below, so the caller's reference is dead on return.
  if (tween.gone) {
    return;
  }
  tween.gone = true;
  ++goneCount_;
  if (!advancing_) {
    // Outside a frame nothing stands on the tween, so it can go now.
    std::erase_if(active_, [](const std::unique_ptr<Tween>& t) { return t->gone; });
    goneCount_ = 0;
  }
}

void PlimTransition::cancel(TweenHandle handle) {
  if (Tween* tween = find(handle)) {
    finish(*tween);
  }
}

void PlimTransition::pause(TweenHandle handle) {
  if (Tween* tween = find(handle)) {
    tween->isActive = false;
  }
}

void PlimTransition::resume(TweenHandle handle) {
  if (Tween* tween = find(handle)) {
    wake(*tween);
  }
}

void PlimTransition::wake(Tween& tween) {
  // A running tween is left alone: resetting its prevTime would lose the time since its last
  // frame.
  if (!tween.isActive) {
    // Its time runs from now: the loop may have rested, with no frame, since it was paused.
    tween.isActive = true;
    tween.prevTime = runtime_.clock().nowMs();
    runtime_.requestFrame();
  }
}

bool PlimTransition::isPaused(TweenHandle handle) const {
  const Tween* tween = find(handle);
  return tween && !tween->isActive;
}

std::size_t PlimTransition::activeCount() const {
  return active_.size() - goneCount_;
}

bool PlimTransition::hasObject(const void* object) const {
  return std::any_of(active_.begin(), active_.end(),
                     [object](const std::unique_ptr<Tween>& t) { return !t->gone && t->object == object; });
}

void PlimTransition::forEachOf(const void* object, const std::function<void(Tween&)>& fn) {
  // Newest first, so that what fn does to the list never skips a tween.
  for (std::size_t i = active_.size(); i-- > 0;) {
    Tween& tween = *active_[i];
    if (!tween.gone && (object == nullptr || tween.object == object)) {
      fn(tween);
    }
  }
}

void PlimTransition::pruneTimers() {
  // Run at every registration, so entries for timers that are no longer pending do not pile up.
  std::erase_if(timers_, [this](const OwnedTimer& t) { return !runtime_.timers().isPending(t.handle); });
}

void PlimTransition::cancelAll(const void* object) {
  // The old flag is kept because a tween's callback may call this from inside advance(). The sweep
  // must then be left to advance(), whose loop still relies on its indices and on the current
  // tween.
  const bool wasAdvancing = advancing_;
  advancing_ = true;  // one sweep at the end instead of one per tween
  forEachOf(object, [this](Tween& tween) { finish(tween); });
  advancing_ = wasAdvancing;
  if (!advancing_ && goneCount_ > 0) {
    std::erase_if(active_, [](const std::unique_ptr<Tween>& t) { return t->gone; });
    goneCount_ = 0;
  }
  for (const auto& t : timers_) {
    if (object == nullptr || t.object == object) {
      runtime_.timers().cancel(t.handle);
    }
  }
  pruneTimers();
}

void PlimTransition::pauseAll(const void* object) {
  forEachOf(object, [](Tween& tween) { tween.isActive = false; });
  for (const auto& t : timers_) {
    if (object == nullptr || t.object == object) {
      runtime_.timers().pause(t.handle);
    }
  }
}

void PlimTransition::resumeAll(const void* object) {
  forEachOf(object, [this](Tween& tween) { wake(tween); });
  for (const auto& t : timers_) {
    if (object == nullptr || t.object == object) {
      runtime_.timers().resume(t.handle);
    }
  }
}

platform::TimerHandle PlimTransition::after(const void* object, std::weak_ptr<const void> lifetime,
                                            double delayMs, std::function<void()> fn) {
  // The object is just a key here, compared by address in the calls for all of an object's tweens;
  // the lifetime token is what goes to the timer.
  pruneTimers();
  const auto handle = runtime_.timers().after(delayMs, std::move(fn), std::move(lifetime));
  timers_.push_back({object, handle});
  scope_.add(runtime_.timers(), handle);
  return handle;
}

platform::TimerHandle PlimTransition::every(platform::DisplayObject& object, double periodMs, int count,
                                            platform::Timers::Callback fn) {
  pruneTimers();
  const auto handle = runtime_.timers().every(periodMs, count, std::move(fn), object.lifetime());
  timers_.push_back({&object, handle});
  scope_.add(runtime_.timers(), handle);
  return handle;
}

void PlimTransition::advance(double nowMs) {
  advancing_ = true;
  // Tweens made by the callbacks of this frame wait for the next one.
  const std::size_t count = active_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Each tween has its own allocation, so this reference holds even when a callback adds tweens
    // and the vector grows.
    Tween& tween = *active_[i];
    if (tween.gone) {
      continue;
    }
    if (!tween.isActive) {
      // Moving prevTime along keeps the paused span out of timePassed.
      tween.prevTime = nowMs;
      continue;
    }
    tween.timePassed += nowMs - tween.prevTime;
    tween.prevTime = nowMs;
    // Has to come before any write, since the target addresses point into the object.
    if (tween.life.expired()) {
      finish(tween);
      continue;
    }
    // With a delay of 200 and a time of 500, a timePassed of 200 still waits, 216 writes the
    // values for 16 ms into the curve, and 700 ends the tween.
    const double elapsed = tween.timePassed - tween.delay;
    if (elapsed <= 0) {
      continue;
    }
    if (tween.onStart) {
      // Moved out so that it runs once; a moved-from function has no guaranteed state, hence the
      // explicit null.
      const TweenCallback onStart = std::move(tween.onStart);
      tween.onStart = nullptr;
      onStart();
      // The callback may have cancelled the tween or removed its object.
      if (tween.gone || tween.life.expired()) {
        finish(tween);
        continue;
      }
    }
    // A time of 0 or less always lands here, as elapsed is positive by now, so the curve is never
    // called with it.
    if (elapsed >= tween.time) {
      for (const Target& target : tween.targets) {
        *target.property = target.end;
      }
      const TweenCallback onComplete = std::move(tween.onComplete);
      tween.onComplete = nullptr;
      // Finished before onComplete runs, so the callback sees the end values, finds its own handle
      // no longer running, and can start a new tween on the same object.
      finish(tween);
      if (onComplete) {
        onComplete();
      }
      continue;
    }
    for (const Target& target : tween.targets) {
      *target.property = tween.transition(elapsed, target.start, target.end - target.start, tween.time);
    }
    // The final frame took the branch above, so onFrac is not called for the end values.
    if (tween.onFrac) {
      tween.onFrac();
    }
  }
  advancing_ = false;
  if (goneCount_ > 0) {
    std::erase_if(active_, [](const std::unique_ptr<Tween>& t) { return t->gone; });
    goneCount_ = 0;
  }
  // Frames while a tween runs; paused ones ask again when resumed.
  if (std::any_of(active_.begin(), active_.end(), [](const auto& t) { return !t->gone && t->isActive; })) {
    runtime_.requestFrame();
  }
}

}  // namespace zarnick::ui
