/*
 * Moves single display objects by handing tweens to the shared engine, filling absent options with
 * defaults that differ from motion to motion. Several methods read the object's place, scale or
 * rotation when called and compute fixed end values from them, so a call made during another
 * motion builds on the half-way state. Simple motions start one tween and return its handle; pulse
 * and snap go through twoPhase, which joins two tweens with a timer. shake and growShrink also
 * work from timers and return no handle. Only growShrink keeps state between calls, in the
 * object's userData.
 */
#include "ui/animation.hpp"

#include <cmath>
#include <numbers>

namespace zarnick::ui {

using platform::DisplayObject;

namespace {
// The view points into the options or at the fallback, so it must not outlive them. Work that runs
// later needs its own copy, which is why pulse and snap turn the result into a string for
// twoPhase.
std::string_view curve(const AnimationOptions& o, std::string_view fallback) {
  return o.transition ? std::string_view(*o.transition) : fallback;
}
}  // namespace

TweenHandle Animation::show(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  // Hidden at once, not when the tween starts, so that a delayed object is not seen at full size
  // while it waits. Only the onStart wrapper below shows it again.
  object->isVisible = false;
  return tweens_.from(*object, TweenOptions{.time = o.time.value_or(750),
                                            .delay = o.delay.value_or(0),
                                            .transition = curve(o, "outElastic"),
                                            .onStart =
                                                [object, onStart = o.onStart] {
                                                  // Set before the caller's onStart, which can
                                                  // therefore count on a visible object.
                                                  object->isVisible = true;
                                                  if (onStart) {
                                                    onStart();
                                                  }
                                                },
                                            .onComplete = o.onComplete}
                                   .set("xScale", 0.01)
                                   .set("yScale", 0.01));
}

// The target of 0.01 is an absolute scale, the same for an object at scale 1 or 2. With the
// default inBack curve the object first swells by about a tenth, from 1 to roughly 1.1, and then
// shrinks. Code that shows the object again must restore its scale first.
TweenHandle Animation::hide(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  return tweens_.to(*object, TweenOptions{.time = o.time.value_or(267),
                                          .delay = o.delay.value_or(0),
                                          .transition = curve(o, "inBack"),
                                          .onComplete =
                                              [object, onComplete = o.onComplete] {
                                                // Hiding comes before onComplete, so a callback that
                                                // makes the object visible again has the last word.
                                                object->isVisible = false;
                                                if (onComplete) {
                                                  onComplete();
                                                }
                                              }}
                                 .set("xScale", 0.01)
                                 .set("yScale", 0.01));
}

TweenHandle Animation::dismiss(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  // An absent direction, or a string meant for snap, counts as 1: one visible width towards larger
  // x.
  const double direction = o.direction.is_number() ? o.direction.get<double>() : 1;
  // With delta set, the x below is a distance and not a destination. For W = 320 and direction -1,
  // an object at x = 160 ends at -160, and it stays there, hidden.
  return tweens_.to(*object, TweenOptions{.time = o.time.value_or(267),
                                          .delay = o.delay.value_or(0),
                                          .transition = curve(o, "inBack"),
                                          .delta = true,
                                          .onStart = o.onStart,
                                          .onComplete =
                                              [object, onComplete = o.onComplete] {
                                                object->isVisible = false;
                                                if (onComplete) {
                                                  onComplete();
                                                }
                                              }}
                                 .set("x", geometry_.W * direction));
}

void Animation::cancelAll(DisplayObject* object) {
  if (object) {
    tweens_.cancelAll(object);
  }
}

TweenHandle Animation::orient(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  // The arguments are x then y, so the angle is measured from the y axis: (0, 10) gives 0 degrees,
  // (10, 0) gives -90 and (-10, 0) gives 90. Position is relative to the parent group.
  const double target = -std::atan2(object->x, object->y) * 180 / std::numbers::pi;
  // An exact comparison that does not reduce full turns: an object at 360 with target 0 still gets
  // a tween. When the values match, neither onStart nor onComplete is called.
  if (object->rotation == target) {
    return {};
  }
  return tweens_.to(*object, TweenOptions{.time = o.time.value_or(500),
                                          .delay = o.delay.value_or(0),
                                          .transition = curve(o, "outElastic"),
                                          .onStart = o.onStart,
                                          .onComplete = o.onComplete}
                                 .set("rotation", target));
}

TweenHandle Animation::spin(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  // The turns are added to the present rotation, so whole numbers end at the angle the object
  // began with. By default 20 turns take an object from 15 to 7215 degrees; a negative count turns
  // it the other way. The sum is not reduced afterwards.
  return tweens_.to(*object, TweenOptions{.time = o.time.value_or(5000),
                                          .delay = o.delay.value_or(0),
                                          .transition = curve(o, "inOutQuad"),
                                          .onStart = o.onStart,
                                          .onComplete = o.onComplete}
                                 .set("rotation", object->rotation + 360 * o.numSpins.value_or(20)));
}

// The returned handle belongs to the first tween only. The second phase hangs on a separate timer,
// so stopping the whole motion takes cancelAll on the object.
TweenHandle Animation::twoPhase(DisplayObject& object, const TwoPhase& p) {
  const auto handle = tweens_.to(
      object, TweenOptions{.time = p.time * p.split, .transition = p.firstCurve, .onStart = p.onStart}
                  .set("xScale", p.firstX)
                  .set("yScale", p.firstY));
  // Copies the phases into the callback, because the caller's temporary is gone when the timer
  // fires. With time 1000 and split 0.35 the first tween takes 350 ms and the second the remaining
  // 650 ms; onComplete belongs to the second, so it marks the end of the whole motion.
  tweens_.after(object, p.time * p.split, [this, object = &object, p] {
    tweens_.to(
        *object,
        TweenOptions{.time = p.time * (1 - p.split), .transition = p.secondCurve, .onComplete = p.onComplete}
            .set("xScale", p.secondX)
            .set("yScale", p.secondY));
  });
  return handle;
}

TweenHandle Animation::pulse(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  const double maxScale = o.maxScale.value_or(2);
  // Both axes end on the average of the two scales, so an unevenly scaled object comes out even: 1
  // and 3 with minScale 1 both become 2. The peak keeps the proportions, since maxScale multiplies
  // each axis separately. A transition in the options shapes only the second phase.
  const double finalScale = (object->xScale + object->yScale) / 2 * o.minScale.value_or(1);
  return twoPhase(*object, {.time = o.time.value_or(1000),
                            .split = o.split.value_or(0.35),
                            .firstX = object->xScale * maxScale,
                            .firstY = object->yScale * maxScale,
                            .firstCurve = "inOutQuad",
                            .secondX = finalScale,
                            .secondY = finalScale,
                            .secondCurve = std::string(curve(o, "inOutQuad")),
                            .onStart = o.onStart,
                            .onComplete = o.onComplete});
}

TweenHandle Animation::snap(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  const double factor = o.factor.value_or(2);
  std::string direction;
  // Only an absent direction is drawn at random. A number, or a string other than the two names,
  // matches neither branch below, and then both axes shrink.
  if (o.direction.is_null()) {
    direction = random_.chance(0.5) ? "horizontal" : "vertical";
  } else if (o.direction.is_string()) {
    direction = o.direction.get<std::string>();
  }
  const double xScale = object->xScale, yScale = object->yScale;
  // Both axes start out divided by the factor, then the chosen one is stretched instead. At scale
  // 1 with factor 2, "horizontal" goes to 1.41 by 0.5 before returning to 1 by 1. The factor must
  // be above 0 for the division and the square root.
  double xTo = xScale / factor, yTo = yScale / factor;
  if (direction == "horizontal") {
    xTo = xScale * std::sqrt(factor);
  } else if (direction == "vertical") {
    yTo = yScale * std::sqrt(factor);
  }
  return twoPhase(*object, {.time = o.time.value_or(1000),
                            .split = o.split.value_or(0.35),
                            .firstX = xTo,
                            .firstY = yTo,
                            .firstCurve = "inExpo",
                            .secondX = xScale,
                            .secondY = yScale,
                            .secondCurve = std::string(curve(o, "outElastic")),
                            .onStart = o.onStart,
                            .onComplete = o.onComplete});
}

void Animation::shake(DisplayObject* object, const AnimationOptions& o) {
  const int numShakes = o.numShakes.value_or(10);
  if (!object || numShakes < 1) {
    return;
  }
  const double time = o.time.value_or(1000);
  const double strength = o.strength.value_or(1);
  // One jolt has no interval to divide by, so it is handled apart from the division by numShakes -
  // 1. The defaults give 1000 / 9, about 111 ms.
  const double period = numShakes == 1 ? time : time / (numShakes - 1);
  tweens_.every(*object, period, numShakes, [this, object, strength](const platform::TimerEvent&) {
    const auto sign = [this] { return random_.chance(0.5) ? 1.0 : -1.0; };
    // Each axis and the rotation draw their own sign, and the steps add up without being undone.
    // Ten jolts of strength 1 can leave the object up to 10 units off on each axis and 2 degrees
    // turned, so a caller that needs the old place must restore it.
    object->x += sign() * strength;
    object->y += sign() * strength;
    object->rotation += sign() * strength / 5;
  });
}

TweenHandle Animation::burst(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  TweenOptions tween{.time = o.time.value_or(1000),
                     .transition = curve(o, "outQuad"),
                     .onStart = o.onStart,
                     .onComplete = o.onComplete};
  const double x = object->x, y = object->y;
  const double r = x * x + y * y;
  // An object exactly on the group's origin has no direction to fly in and would divide by zero,
  // so it only fades.
  if (r > 0) {
    const double strength = o.strength.value_or(40000);
    const double p = random_.range(50, 150) / 100.0;
    const double q = random_.range(50, 150) / 100.0;
    // Dividing by the squared distance makes nearer objects fly farther. Before the random factors
    // of 0.5 to 1.5, strength 40000 pushes an object at (200, 0) by 200 and one at (100, 0) by
    // 400. Separate factors for x and y also bend the direction a little.
    tween.set("x", x + strength / r * x * p).set("y", y + strength / r * y * q);
  }
  tween.set("alpha", 0);
  return tweens_.to(*object, std::move(tween));
}

TweenHandle Animation::collapse(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return {};
  }
  // Up to 2 % either way, so a default collapse takes 490 to 510 ms and objects started together
  // do not arrive in step.
  const double time = o.time.value_or(500) * random_.range(98, 102) / 100.0;
  // The divisors become 9, 10 or 11, separately for each axis. An x of 99 ends at 11, 9.9 or 9, so
  // a group gathers loosely around its origin instead of on one point.
  const int j = random_.range(-1, 1);
  const int l = random_.range(-1, 1);
  return tweens_.to(
      *object,
      TweenOptions{
          .time = time, .transition = curve(o, "inExpo"), .onStart = o.onStart, .onComplete = o.onComplete}
          .set("x", object->x / (10 + j))
          .set("y", object->y / (10 + l)));
}

void Animation::growShrink(DisplayObject* object, const AnimationOptions& o) {
  if (!object) {
    return;
  }
  Record& data = object->userData;
  // The keyed reads and writes below need an object, so any other value held in userData is
  // replaced.
  if (!data.is_object()) {
    data = Record::object();
  }
  const double maxScale = o.maxScale.value_or(1.2);
  // Repeated calls during the grow phase start no second tween; they only push back the shrink. A
  // call during the shrink grows the object again. maxScale is an absolute scale here, not a
  // factor as in pulse.
  if (data.value("_gsTransitionPhase", std::string()) != "grow") {
    const auto grow = tweens_.to(
        *object,
        TweenOptions{.time = 225, .transition = "outQuad"}.set("xScale", maxScale).set("yScale", maxScale));
    data["_gsTransition"] = grow.id;
    data["_gsTransitionPhase"] = "grow";
  }
  // The earlier timer must go before a new one is set, or it would start the shrink too soon.
  // Calls at 0 and 100 ms move the shrink from 225 to 325 ms.
  if (data.contains("_gsTransitionTimer")) {
    tweens_.runtime().timers().cancel(platform::TimerHandle{data["_gsTransitionTimer"].get<std::uint64_t>()});
  }
  // The wait equals the grow time, so after a single call the shrink follows as the growth ends.
  const auto timer = tweens_.after(*object, 225, [this, object] {
    Record& d = object->userData;
    const auto shrink =
        tweens_.to(*object, TweenOptions{.time = 350,
                                         .transition = "inOutQuad",
                                         .onComplete =
                                             [object] {
                                               // A grow started meanwhile keeps its state.
                                               Record& u = object->userData;
                                               // The phase tells whether this shrink is still the
                                               // latest motion; without the test its completion
                                               // would wipe the record of a newer grow.
                                               if (u.value("_gsTransitionPhase", "") == "shrink") {
                                                 u.erase("_gsTransitionPhase");
                                                 u.erase("_gsTransition");
                                               }
                                             }}
                                .set("xScale", 1)
                                .set("yScale", 1));
    d["_gsTransition"] = shrink.id;
    d["_gsTransitionPhase"] = "shrink";
    // The timer has fired, so its id is dropped and the next call does not try to cancel it.
    d.erase("_gsTransitionTimer");
  });
  data["_gsTransitionTimer"] = timer.id;
}

}  // namespace zarnick::ui
