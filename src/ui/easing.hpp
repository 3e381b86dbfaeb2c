// The easing curves of the tween engine, pure functions of elapsed time t, start value b, change c and
// duration d: t runs from 0 to d while the value runs from b to b + c. Both ends are exact for every
// curve (t at or below 0 gives b, t at or above d gives b + c).
#pragma once

#include <span>
#include <string_view>

namespace zarnick::ui {

using Easing = double (*)(double t, double b, double c, double d);

struct NamedEasing {
  std::string_view name;
  Easing curve;
};

// The 31 curves, "linear" first.
[[nodiscard]] std::span<const NamedEasing> easings();
// The curve of a name; "linear" for a name that is not in the table.
[[nodiscard]] Easing easingNamed(std::string_view name);

namespace easing {
inline constexpr double kBackOvershoot = 1.70158;
inline constexpr double kBackInOutFactor = 1.525;
inline constexpr double kElasticPeriod = 0.45;  // of the duration, for all three forms
inline constexpr double kBounceFactor = 7.5625;

double linear(double t, double b, double c, double d);
double outBounce(double t, double b, double c, double d);
}  // namespace easing

}  // namespace zarnick::ui
