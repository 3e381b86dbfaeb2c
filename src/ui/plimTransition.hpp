// The game's tween engine. It changes numeric properties over time along a named easing curve:
// display properties of display objects (position, scale, rotation, alpha, shape sizes) and numeric
// fields of the game's own records (a balance button's displayed count). Every animation the game
// makes itself goes through it.
//
// The engine owns its tweens; the objects do not. A tween holds its object only through the object's
// lifetime token: once the object is removed (or the record retired) the tween is cancelled at the
// next frame without callbacks. Tweens advance from one frame listener on the runtime's clock, oldest
// first, so of two tweens of one property the later one writes last. Advancing allocates nothing: the
// curve and the property addresses are resolved once, when the tween is made. While a tween runs
// (or waits out its delay) the engine asks the runtime for the next frame; the loop rests otherwise.
//
// Ordering rules callers rely on:
//   - onStart runs on the first frame after the delay has passed, never at creation;
//   - a time of 0 or less writes the end values on that same frame, after onStart, then onComplete;
//   - end values are written exactly; paused time never counts, in the delay or in the change;
//   - a tween cancelled by any callback is not advanced again, not even later in the same frame;
//   - tweens made during a frame first advance on the next frame.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/display.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"
#include "ui/easing.hpp"

namespace zarnick::ui {

// A game record with numeric fields that tweens may drive, with a liveness of its own: its tweens end
// (without callbacks) when it is retired or destroyed. Field addresses stay put while it lives.
class TweenRecord {
 public:
  TweenRecord() = default;
  TweenRecord(const TweenRecord&) = delete;
  TweenRecord& operator=(const TweenRecord&) = delete;

  // The field of that name, made (at 0) when absent.
  double& field(const std::string& name) { return fields_[name]; }
  // Null when the record has no field of that name.
  [[nodiscard]] double* property(std::string_view name);
  [[nodiscard]] double value(std::string_view name) const;
  // Ends the record's liveness: its tweens stop at their next frame.
  void retire() { life_.reset(); }
  [[nodiscard]] std::weak_ptr<const void> lifetime() const { return life_; }

 private:
  std::map<std::string, double, std::less<>> fields_;
  std::shared_ptr<void> life_ = std::make_shared<char>(0);
};

using TweenCallback = std::function<void()>;

struct TweenOptions {
  static constexpr double kDefaultTime = 500;

  double time = kDefaultTime;  // ms
  double delay = 0;            // ms
  std::string_view transition = "linear";
  bool delta = false;  // targets are offsets from the present values
  TweenCallback onStart;
  TweenCallback onComplete;
  TweenCallback onFrac;  // every frame in which intermediate values were written
  // Property name and target value (or offset, with delta). A name the object has no number under is
  // skipped, and so are the option names (time, delay, transition, delta and the three callbacks).
  std::vector<std::pair<std::string, double>> targets;

  TweenOptions& set(std::string name, double value) {
    targets.emplace_back(std::move(name), value);
    return *this;
  }
};

struct TweenHandle {
  std::uint64_t id = 0;
  [[nodiscard]] explicit operator bool() const { return id != 0; }
  friend bool operator==(TweenHandle, TweenHandle) = default;
};

class PlimTransition {
 public:
  explicit PlimTransition(platform::Runtime& runtime);
  PlimTransition(const PlimTransition&) = delete;
  PlimTransition& operator=(const PlimTransition&) = delete;

  // A tween of the object's properties to the targets; nothing changes until the first frame.
  TweenHandle to(platform::DisplayObject& object, TweenOptions options);
  TweenHandle to(TweenRecord& record, TweenOptions options);
  // Sets the properties to the targets at once and tweens them back to where they were (with delta:
  // moves them by the offsets and back).
  TweenHandle from(platform::DisplayObject& object, TweenOptions options);
  TweenHandle from(TweenRecord& record, TweenOptions options);

  // Ends the tween with a scope (a scene's visit, a service): when the scope ends first, the tween is
  // cancelled without further callbacks.
  TweenHandle own(platform::Scope& scope, TweenHandle handle);

  // Stops a tween where it stands, without further callbacks. A gone tween: nothing.
  void cancel(TweenHandle handle);
  void pause(TweenHandle handle);
  void resume(TweenHandle handle);
  // Every tween of an object (and the timers registered under it with `after`), or with no object
  // every tween and every such timer.
  void cancelAll(const void* object = nullptr);
  void pauseAll(const void* object = nullptr);
  void resumeAll(const void* object = nullptr);

  // A one-shot timer registered under an object (the second phase of a two-phase animation): it is
  // withdrawn with the object's tweens by cancelAll, paused and resumed with them, and never fires
  // once the object is gone.
  platform::TimerHandle after(const void* object, std::weak_ptr<const void> lifetime, double delayMs,
                              std::function<void()> fn);
  platform::TimerHandle after(platform::DisplayObject& object, double delayMs, std::function<void()> fn) {
    return after(&object, object.lifetime(), delayMs, std::move(fn));
  }
  // The same for a repeating timer (count firings, one every periodMs).
  platform::TimerHandle every(platform::DisplayObject& object, double periodMs, int count,
                              platform::Timers::Callback fn);

  [[nodiscard]] bool isRunning(TweenHandle handle) const { return find(handle) != nullptr; }
  [[nodiscard]] bool isPaused(TweenHandle handle) const;
  [[nodiscard]] std::size_t activeCount() const;
  [[nodiscard]] bool hasObject(const void* object) const;

  // One frame of every tween at clock time nowMs; the engine's frame listener calls it.
  void advance(double nowMs);

  platform::Runtime& runtime() { return runtime_; }

 private:
  struct Target {
    double* property;
    double start;
    double end;
  };
  struct Tween {
    std::uint64_t id = 0;
    const void* object = nullptr;
    std::weak_ptr<const void> life;
    std::vector<Target> targets;
    Easing transition = nullptr;
    double time = 0, delay = 0;
    TweenCallback onStart, onComplete, onFrac;
    double prevTime = 0;
    double timePassed = 0;
    bool isActive = true;
    bool gone = false;
  };
  struct OwnedTimer {
    const void* object;
    platform::TimerHandle handle;
  };

  template <class Resolve>
  TweenHandle make(const void* object, std::weak_ptr<const void> life, TweenOptions& options,
                   Resolve resolve);
  template <class Resolve>
  void exchange(TweenOptions& options, Resolve resolve);
  Tween* find(TweenHandle handle) const;
  void finish(Tween& tween);
  void wake(Tween& tween);
  void forEachOf(const void* object, const std::function<void(Tween&)>& fn);
  void pruneTimers();

  platform::Runtime& runtime_;
  std::vector<std::unique_ptr<Tween>> active_;  // oldest first; ids grow with creation
  std::vector<OwnedTimer> timers_;
  std::uint64_t nextId_ = 1;
  std::size_t goneCount_ = 0;
  bool advancing_ = false;
  // The frame listener and the timers made with `after` and `every`; ends first when the engine goes,
  // so nothing reaches it from then on. Last member.
  platform::Scope scope_;
};

}  // namespace zarnick::ui
