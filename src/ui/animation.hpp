// The standard one-object motions every screen shares: pop in, shrink out, slide away, pulse, snap,
// shake, spin, orient, burst, collapse and grow-and-shrink, each a short sequence of tweens with fixed
// defaults. Every function does nothing for an absent object.
//
// The second phases of pulse and snap, the steps of shake and growShrink's shrink run from timers
// registered under the object with the tween engine, so cancelling the object's animations
// (cancelAll) withdraws them too, and they never act on an object that is gone.
#pragma once

#include <optional>
#include <string>

#include "core/config.hpp"
#include "platform/display.hpp"
#include "platform/random.hpp"
#include "platform/record.hpp"
#include "ui/plimTransition.hpp"

namespace zarnick::ui {

// What each motion reads; an absent value takes the motion's own default.
struct AnimationOptions {
  std::optional<double> time;
  std::optional<double> delay;  // show, hide, dismiss, orient, spin
  std::optional<std::string> transition;
  TweenCallback onStart;
  TweenCallback onComplete;
  // dismiss: visible widths to slide (sign gives the side); snap: "horizontal" or "vertical".
  Record direction;
  std::optional<double> numSpins;
  std::optional<double> split;
  std::optional<double> maxScale;
  std::optional<double> minScale;
  std::optional<double> factor;
  std::optional<double> strength;
  std::optional<int> numShakes;
};

class Animation {
 public:
  Animation(PlimTransition& tweens, platform::Random& random, const core::ScreenGeometry& geometry)
      : tweens_(tweens), random_(random), geometry_(geometry) {}

  // Hidden, then after the delay grown from 1 % of its scale back to its scale (750 ms, outElastic),
  // visible from the start of the growth (then onStart).
  TweenHandle show(platform::DisplayObject* object, const AnimationOptions& options = {});
  // Shrinks to 1 % (267 ms, inBack), then hides it and calls onComplete; the scales stay at 0.01.
  TweenHandle hide(platform::DisplayObject* object, const AnimationOptions& options = {});
  // Slides x by the visible width times direction (267 ms, inBack), then hides it.
  TweenHandle dismiss(platform::DisplayObject* object, const AnimationOptions& options = {});
  void cancel(TweenHandle handle) { tweens_.cancel(handle); }
  // Every tween and preset timer of the object.
  void cancelAll(platform::DisplayObject* object);
  // Turns the object to face away from its group's origin; nothing when it already does.
  TweenHandle orient(platform::DisplayObject* object, const AnimationOptions& options = {});
  TweenHandle spin(platform::DisplayObject* object, const AnimationOptions& options = {});
  TweenHandle pulse(platform::DisplayObject* object, const AnimationOptions& options = {});
  TweenHandle snap(platform::DisplayObject* object, const AnimationOptions& options = {});
  // numShakes jolts, one every time / (numShakes - 1) ms; a single jolt comes after time; fewer
  // than one does nothing.
  void shake(platform::DisplayObject* object, const AnimationOptions& options = {});
  TweenHandle burst(platform::DisplayObject* object, const AnimationOptions& options = {});
  TweenHandle collapse(platform::DisplayObject* object, const AnimationOptions& options = {});
  // Grows to maxScale and keeps the object grown until 225 ms after the last call, then shrinks back
  // to scale 1. Keeps its state in the object's userData (_gsTransition, _gsTransitionPhase,
  // _gsTransitionTimer).
  void growShrink(platform::DisplayObject* object, const AnimationOptions& options = {});

  PlimTransition& tweens() { return tweens_; }
  platform::Random& random() { return random_; }
  [[nodiscard]] const core::ScreenGeometry& geometry() const { return geometry_; }

 private:
  // Both scales to a first pair over time * split, then (from a timer under the object) to a second
  // pair over the rest: pulse and snap.
  struct TwoPhase {
    double time, split;
    double firstX, firstY;
    std::string firstCurve;
    double secondX, secondY;
    std::string secondCurve;
    TweenCallback onStart, onComplete;
  };
  TweenHandle twoPhase(platform::DisplayObject& object, const TwoPhase& phases);

  PlimTransition& tweens_;
  platform::Random& random_;
  const core::ScreenGeometry& geometry_;
};

}  // namespace zarnick::ui
