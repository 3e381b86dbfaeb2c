// The easing curves against reference values worked out with the textbook formulas (elastic in its
// original form, amplitude c and a quarter-period phase), at d = 800 from b = 10.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>

#include "ui/easing.hpp"

namespace zarnick::ui {
namespace {

// Expected results at b = 10 and d = 800 for a rising and a falling change, since a curve may
// treat the sign of c wrongly in only one of them. For linear, 10 + 20 * 100 / 800 = 12.5 and 10 -
// 4 * 200 / 800 = 9.
struct CurveCase {
  const char* name;
  std::array<double, 5> upBy20;   // c = 20 at t = 100, 200, 400, 600, 700
  std::array<double, 2> downBy4;  // c = -4 at t = 200, 600
};

// The size is written out, so keep it equal to the number of rows: missing rows would be filled
// with null names.
constexpr std::array<CurveCase, 31> kCases = {{
    {"linear", {12.5, 15, 20, 25, 27.5}, {9, 7}},
    {"inQuad", {10.3125, 11.25, 15, 21.25, 25.3125}, {9.75, 7.75}},
    {"outQuad", {14.6875, 18.75, 25, 28.75, 29.6875}, {8.25, 6.25}},
    {"inOutQuad", {10.625, 12.5, 20, 27.5, 29.375}, {9.5, 6.5}},
    {"inCubic", {10.0390625, 10.3125, 12.5, 18.4375, 23.3984375}, {9.9375, 8.3125}},
    {"outCubic", {16.6015625, 21.5625, 27.5, 29.6875, 29.9609375}, {7.6875, 6.0625}},
    {"inOutCubic", {10.15625, 11.25, 20, 28.75, 29.84375}, {9.75, 6.25}},
    {"inQuart", {10.0048828125, 10.078125, 11.25, 16.328125, 21.7236328125}, {9.984375, 8.734375}},
    {"outQuart", {18.2763671875, 23.671875, 28.75, 29.921875, 29.9951171875}, {7.265625, 6.015625}},
    {"inOutQuart", {10.0390625, 10.625, 20, 29.375, 29.9609375}, {9.875, 6.125}},
    {"inQuint", {10.0006103516, 10.01953125, 10.625, 14.74609375, 20.2581787109}, {9.99609375, 9.05078125}},
    {"outQuint", {19.7418212891, 25.25390625, 29.375, 29.98046875, 29.9993896484}, {6.94921875, 6.00390625}},
    {"inOutQuint", {10.009765625, 10.3125, 20, 29.6875, 29.990234375}, {9.9375, 6.0625}},
    {"inExpo",
     {10.0464534029, 10.1104854346, 10.625, 13.5355339059, 18.4089641525},
     {9.97790291309, 9.29289321881}},
    {"outExpo",
     {21.5910358475, 26.4644660941, 29.375, 29.8895145654, 29.9535465971},
     {6.70710678119, 6.02209708691}},
    {"inOutExpo", {10.0552427173, 10.3125, 20, 29.6875, 29.9447572827}, {9.9375, 6.0625}},
    {"inSine",
     {10.3842943919, 11.5224093498, 15.8578643763, 22.3463313527, 26.0981935597},
     {9.69551813005, 7.53073372946}},
    {"outSine",
     {13.9018064403, 17.6536686473, 24.1421356237, 28.4775906502, 29.6157056081},
     {8.46926627054, 6.30448186995}},
    {"inOutSine",
     {10.7612046749, 12.9289321881, 20, 27.0710678119, 29.2387953251},
     {9.41421356237, 6.58578643763}},
    {"inCirc",
     {10.156865167, 10.635083269, 12.6794919243, 16.7712434447, 20.3175416345},
     {9.87298334621, 8.64575131106}},
    {"outCirc",
     {19.6824583655, 23.2287565553, 27.3205080757, 29.364916731, 29.843134833},
     {7.35424868894, 6.12701665379}},
    {"inOutCirc",
     {10.3175416345, 11.3397459622, 20, 28.6602540378, 29.6824583655},
     {9.73205080757, 6.26794919243}},
    {"inElastic",
     {10.0436519199, 9.94475728272, 10.4787777769, 6.67768487806, 8.53979869885},
     {10.0110485435, 10.6644630244}},
    {"outElastic",
     {31.4602013012, 33.3223151219, 29.5212222231, 30.0552427173, 29.9563480801},
     {5.33553697561, 5.98895145654}},
    {"inOutElastic",
     {9.97237864136, 10.2393888885, 20, 29.7606111115, 30.0276213586},
     {9.95212222231, 6.04787777769}},
    {"inBack", {9.57378671875, 8.71726875, 8.24605, 13.65180625, 20.1415070312}, {10.25654625, 9.26963875}},
    {"outBack", {19.8584929688, 26.34819375, 31.75395, 31.28273125, 30.4262132812}, {6.73036125, 5.74345375}},
    {"inOutBack", {8.93988617187, 8.006363125, 20, 31.993636875, 31.0601138281}, {10.398727375, 5.601272625}},
    {"inBounce", {10.76171875, 10.546875, 14.6875, 20.546875, 27.63671875}, {9.890625, 7.890625}},
    {"outBounce", {12.36328125, 19.453125, 25.3125, 29.453125, 29.23828125}, {8.109375, 6.109375}},
    {"inOutBounce", {10.2734375, 12.34375, 20, 27.65625, 29.7265625}, {9.53125, 6.46875}},
}};

TEST(Easing, EveryCurveMatchesItsReferenceValues) {
  constexpr std::array<double, 5> times = {100, 200, 400, 600, 700};
  for (const CurveCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // An unknown name gives the linear curve, so a misspelt row shows up as wrong values, not as a
    // failed lookup.
    const Easing curve = easingNamed(c.name);
    for (std::size_t i = 0; i < times.size(); ++i) {
      // The arguments are time, start, change and duration. For inQuad at t = 200 that is 10 + 20
      // * 0.25 * 0.25 = 11.25. The tolerance allows for the rounding of the values in the table.
      EXPECT_NEAR(curve(times[i], 10, 20, 800), c.upBy20[i], 1e-8) << "t=" << times[i];
    }
    EXPECT_NEAR(curve(200, 10, -4, 800), c.downBy4[0], 1e-8);
    EXPECT_NEAR(curve(600, 10, -4, 800), c.downBy4[1], 1e-8);
  }
}

// Compared without tolerance, because several formulas miss their end by themselves. The plain
// outExpo leaves 2^-10 of the change, so with c = 20 it would stop at about 29.98 and not at 30.
TEST(Easing, EndsAreExactForEveryCurve) {
  for (const auto& [name, curve] : easings()) {
    SCOPED_TRACE(std::string(name));
    for (const double c : {20.0, -4.0, 0.1, 1e6}) {
      EXPECT_EQ(curve(0, 10, c, 800), 10);
      EXPECT_EQ(curve(800, 10, c, 800), 10 + c);
    }
    EXPECT_EQ(curve(0, 0.3, 0.7, 1), 0.3);
    // 0.3 and 0.7 have no exact binary form, yet their sum rounds to exactly 1.0, so an end worked
    // out as b + c passes.
    EXPECT_EQ(curve(1, 0.3, 0.7, 1), 1.0);
  }
}

TEST(Easing, TheTableHasThirtyOneDistinctCurvesAndUnknownNamesAreLinear) {
  std::set<std::string_view> names;
  std::set<Easing> curves;
  for (const auto& [name, curve] : easings()) {
    names.insert(name);
    // Kept apart from the names to catch two names that share one function, which would leave 31
    // names but only 30 curves.
    curves.insert(curve);
  }
  EXPECT_EQ(names.size(), 31U);
  EXPECT_EQ(curves.size(), 31U);
  EXPECT_EQ(easings().front().name, "linear");
  // Lookup is exact: wrong case, an added prefix or part of a name all fall back to linear.
  for (const char* unknown : {"", "outelastic", "easeOutQuad", "bounce"}) {
    EXPECT_EQ(easingNamed(unknown), easingNamed("linear")) << unknown;
  }
}

// With the amplitude equal to the change, a change of 0 makes the amplitude 0 as well, and
// dividing by it would give NaN. Each of the 21 samples, both ends included, must be exactly the
// start value.
TEST(Easing, ElasticWithNoChangeStaysAtItsStart) {
  for (const char* name : {"inElastic", "outElastic", "inOutElastic"}) {
    const Easing curve = easingNamed(name);
    for (double t = 0; t <= 500; t += 25) {
      EXPECT_EQ(curve(t, 1, 0, 500), 1) << name << " t=" << t;
    }
  }
}

TEST(Easing, BackOvershootsByItsConstant) {
  // outBack's peak over a unit change: the overshoot 1.70158 gives about 10 percent.
  double peak = 0;
  // The peak of the back curve is 4s^3 / (27(s + 1)^2) above the end, which for s = 1.70158 is
  // 0.1000. Steps of one thousandth come close enough to it for the tolerance.
  for (double t = 0; t <= 1000; t += 1) {
    peak = std::max(peak, easingNamed("outBack")(t, 0, 1, 1000));
  }
  EXPECT_NEAR(peak, 1.1, 0.001);
  // inOutBack uses s * 1.525 on both halves: a dip of about 10 percent of the change.
  double dip = 0;
  // Only the first half is scanned, since the dip below the start lies there. With s = 1.70158 *
  // 1.525 = 2.595 the same formula gives about 0.2, and each half covers half the change, hence
  // 0.1.
  for (double t = 0; t <= 500; t += 1) {
    dip = std::min(dip, easingNamed("inOutBack")(t, 0, 1, 1000));
  }
  EXPECT_NEAR(dip, -0.1, 0.001);
}

}  // namespace
}  // namespace zarnick::ui
