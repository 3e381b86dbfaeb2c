/*
 * Computes tweened values along named curves. The raw formulas mostly turn t into a fraction of
 * the duration, shape it and scale it by the change c; "in" forms start slowly, "out" forms end
 * slowly and "inOut" forms join two halves at the midpoint. The ends template wraps them for
 * outside use, and kTable pairs each wrapped curve with its name for easingNamed. Nothing here
 * keeps state, so a value depends on the arguments alone.
 */
#include "ui/easing.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace zarnick::ui {

namespace easing {
namespace {

constexpr double kPi = std::numbers::pi;

// The formulas below are only ever called strictly inside (0, d); the ends are set by `ends`.
double inQuad(double t, double b, double c, double d) {
  t /= d;
  return c * t * t + b;
}
double outQuad(double t, double b, double c, double d) {
  t /= d;
  return -c * t * (t - 2) + b;
}
double inOutQuad(double t, double b, double c, double d) {
  // Dividing by half the duration makes t run from 0 to 2, with 1 as the midpoint; the other
  // polynomial inOut curves do the same. For b = 0 and c = 100, a quarter of the time gives 12.5
  // and three quarters 87.5.
  t /= d / 2;
  if (t < 1) {
    return c / 2 * t * t + b;
  }
  t -= 1;
  return -c / 2 * (t * (t - 2) - 1) + b;
}
double inCubic(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t + b;
}
double outCubic(double t, double b, double c, double d) {
  // Shifts t to run from -1 to 0, so the cube climbs from -1 to 0 and adding 1 gives 0 to 1. Half
  // the time yields 87.5 % of the change.
  t = t / d - 1;
  return c * (t * t * t + 1) + b;
}
double inOutCubic(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) {
    return c / 2 * t * t * t + b;
  }
  t -= 2;
  return c / 2 * (t * t * t + 2) + b;
}
double inQuart(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t * t + b;
}
double outQuart(double t, double b, double c, double d) {
  t = t / d - 1;
  // An even power loses the sign of the shifted t and falls from 1 to 0, hence the negated form,
  // unlike the cubic and quintic curves. Half the time gives 93.75 %.
  return -c * (t * t * t * t - 1) + b;
}
double inOutQuart(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) {
    return c / 2 * t * t * t * t + b;
  }
  t -= 2;
  return -c / 2 * (t * t * t * t - 2) + b;
}
double inQuint(double t, double b, double c, double d) {
  t /= d;
  return c * t * t * t * t * t + b;
}
double outQuint(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * (t * t * t * t * t + 1) + b;
}
double inOutQuint(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) {
    return c / 2 * t * t * t * t * t + b;
  }
  t -= 2;
  return c / 2 * (t * t * t * t * t + 2) + b;
}
double inSine(double t, double b, double c, double d) {
  return b + c - c * std::cos(t / d * (kPi / 2));
}
double outSine(double t, double b, double c, double d) {
  return b + c * std::sin(t / d * (kPi / 2));
}
double inOutSine(double t, double b, double c, double d) {
  return b - c / 2 * (std::cos(kPi * t / d) - 1);
}
double inExpo(double t, double b, double c, double d) {
  // The formula gives c / 1024 at t = 0, not 0, so the exact start depends on the ends wrapper.
  // outExpo likewise stops c / 1024 short of its end.
  return c * std::pow(2, 10 * (t / d - 1)) + b;
}
double outExpo(double t, double b, double c, double d) {
  return c * (1 - std::pow(2, -10 * t / d)) + b;
}
double inOutExpo(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) {
    return c / 2 * std::pow(2, 10 * (t - 1)) + b;
  }
  return c / 2 * (2 - std::pow(2, -10 * (t - 1))) + b;
}
double inCirc(double t, double b, double c, double d) {
  t /= d;
  // The root is real only while t stays within 0 to 1, which the wrapper ensures; beyond that the
  // result would be NaN.
  return -c * (std::sqrt(1 - t * t) - 1) + b;
}
double outCirc(double t, double b, double c, double d) {
  t = t / d - 1;
  return c * std::sqrt(1 - t * t) + b;
}
double inOutCirc(double t, double b, double c, double d) {
  t /= d / 2;
  if (t < 1) {
    return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
  }
  t -= 2;
  return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}

// Amplitude |c|, and a phase shift of a quarter period that turns negative with c.
struct Elastic {
  // Period and shift are in the units of d: for d = 1000, p is 450 and s is 112.5, or -112.5 for a
  // negative change. As the amplitude has no sign, the shift must carry it, or a falling value
  // would swing the wrong way.
  double p, a, s;
  Elastic(double c, double d)
      : p(d * kElasticPeriod), a(std::abs(c)), s(c < 0 ? -d * kElasticPeriod / 4 : d * kElasticPeriod / 4) {}
};
double inElastic(double t, double b, double c, double d) {
  if (c == 0) {
    return b;
  }
  const Elastic e(c, d);
  t = t / d - 1;
  return -(e.a * std::pow(2, 10 * t) * std::sin((t * d - e.s) * (2 * kPi) / e.p)) + b;
}
double outElastic(double t, double b, double c, double d) {
  if (c == 0) {
    return b;
  }
  const Elastic e(c, d);
  t /= d;
  // A fading wave around the final value b + c, so it overshoots: with b = 0, c = 100 and d = 1000
  // it is at about 121 after 225 ms.
  return e.a * std::pow(2, -10 * t) * std::sin((t * d - e.s) * (2 * kPi) / e.p) + c + b;
}
double inOutElastic(double t, double b, double c, double d) {
  if (c == 0) {
    return b;
  }
  const Elastic e(c, d);
  // Here t runs from -1 to 1 and its sign picks the half. It is still multiplied by the full d
  // below, so the wave passes twice as fast as in the other two forms.
  t = t / (d / 2) - 1;
  if (t < 0) {
    return -0.5 * (e.a * std::pow(2, 10 * t) * std::sin((t * d - e.s) * (2 * kPi) / e.p)) + b;
  }
  return e.a * std::pow(2, -10 * t) * std::sin((t * d - e.s) * (2 * kPi) / e.p) * 0.5 + c + b;
}
double inBack(double t, double b, double c, double d) {
  const double s = kBackOvershoot;
  t /= d;
  // The bracket is negative until t reaches s / (s + 1), about 0.63, so the value first backs away
  // from b, by up to 10 % of the change. outBack mirrors this and overshoots the end by as much.
  return c * t * t * ((s + 1) * t - s) + b;
}
double outBack(double t, double b, double c, double d) {
  const double s = kBackOvershoot;
  t = t / d - 1;
  return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
double inOutBack(double t, double b, double c, double d) {
  // Each half covers only half the change, so the larger constant is needed to keep the overshoot
  // near 10 % of the whole.
  const double s = kBackOvershoot * kBackInOutFactor;
  t /= d / 2;
  if (t < 1) {
    return c / 2 * (t * t * ((s + 1) * t - s)) + b;
  }
  t -= 2;
  return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}
// Four parabolas that meet at the full change; the last three dip to 75, 93.75 and 98.4375 % of
// it. At half the time the second one applies and gives about 76.6 %. The limits and offsets in
// 2.75ths belong with kBounceFactor, which is 2.75 squared, so changing one alone breaks the
// joins.
double outBounceRaw(double t, double b, double c, double d) {
  t /= d;
  if (t < 1 / 2.75) {
    return c * (kBounceFactor * t * t) + b;
  }
  if (t < 2 / 2.75) {
    t -= 1.5 / 2.75;
    return c * (kBounceFactor * t * t + 0.75) + b;
  }
  if (t < 2.5 / 2.75) {
    t -= 2.25 / 2.75;
    return c * (kBounceFactor * t * t + 0.9375) + b;
  }
  t -= 2.625 / 2.75;
  return c * (kBounceFactor * t * t + 0.984375) + b;
}
double inBounce(double t, double b, double c, double d) {
  // Runs outBounceRaw backwards in time and subtracts it from the change. It passes 0 as the start
  // value so that b is added once; half the time gives about 23.4 %.
  return c - outBounceRaw(d - t, 0, c, d) + b;
}
double inOutBounce(double t, double b, double c, double d) {
  if (t < d / 2) {
    return inBounce(t * 2, 0, c, d) * 0.5 + b;
  }
  return outBounceRaw(t * 2 - d, 0, c, d) * 0.5 + c * 0.5 + b;
}

// Every curve is wrapped so that its ends are exact whatever rounding its formula has there.
template <Easing F>
double ends(double t, double b, double c, double d) {
  // Testing t before d also settles a duration of zero without dividing by it: t = 0 gives b and
  // any later time gives b + c.
  if (t <= 0) {
    return b;
  }
  if (t >= d) {
    return b + c;
  }
  return F(t, b, c, d);
}

double linearRaw(double t, double b, double c, double d) {
  return c * t / d + b;
}

}  // namespace

// This and outBounce have external linkage, so other code can call them directly without a lookup
// by name.
double linear(double t, double b, double c, double d) {
  return ends<linearRaw>(t, b, c, d);
}
double outBounce(double t, double b, double c, double d) {
  return ends<outBounceRaw>(t, b, c, d);
}

namespace {
// The size must match the rows. Too many rows do not compile, but too few would leave nameless
// entries with a null curve at the end.
constexpr std::array<NamedEasing, 31> kTable = {{
    {"linear", &linear},
    {"inQuad", &ends<inQuad>},
    {"outQuad", &ends<outQuad>},
    {"inOutQuad", &ends<inOutQuad>},
    {"inCubic", &ends<inCubic>},
    {"outCubic", &ends<outCubic>},
    {"inOutCubic", &ends<inOutCubic>},
    {"inQuart", &ends<inQuart>},
    {"outQuart", &ends<outQuart>},
    {"inOutQuart", &ends<inOutQuart>},
    {"inQuint", &ends<inQuint>},
    {"outQuint", &ends<outQuint>},
    {"inOutQuint", &ends<inOutQuint>},
    {"inExpo", &ends<inExpo>},
    {"outExpo", &ends<outExpo>},
    {"inOutExpo", &ends<inOutExpo>},
    {"inSine", &ends<inSine>},
    {"outSine", &ends<outSine>},
    {"inOutSine", &ends<inOutSine>},
    {"inCirc", &ends<inCirc>},
    {"outCirc", &ends<outCirc>},
    {"inOutCirc", &ends<inOutCirc>},
    {"inElastic", &ends<inElastic>},
    {"outElastic", &ends<outElastic>},
    {"inOutElastic", &ends<inOutElastic>},
    {"inBack", &ends<inBack>},
    {"outBack", &ends<outBack>},
    {"inOutBack", &ends<inOutBack>},
    {"inBounce", &ends<inBounce>},
    {"outBounce", &outBounce},
    {"inOutBounce", &ends<inOutBounce>},
}};
}  // namespace

}  // namespace easing

// The table has static storage, so the span stays valid for the whole run.
std::span<const NamedEasing> easings() {
  return easing::kTable;
}

// Names must match exactly, including case. A misspelt one raises no error and shows up only as
// linear motion.
Easing easingNamed(std::string_view name) {
  for (const auto& entry : easing::kTable) {
    if (entry.name == name) {
      return entry.curve;
    }
  }
  return &easing::linear;
}

}  // namespace zarnick::ui
