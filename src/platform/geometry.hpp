// The plain values every layer above platform draws and lays out with: a point in content units and
// an RGBA colour. One type each for the whole game (the puzzle model keeps its own whole-number grid
// point).
#pragma once

namespace zarnick::platform {

struct Point {
  double x = 0, y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Components from 0 to 1.
struct Color {
  double r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};
// From 0..255 components, the way colour tables are usually written.
[[nodiscard]] constexpr Color rgb255(double r, double g, double b, double a = 255) {
  return {r / 255, g / 255, b / 255, a / 255};
}

}  // namespace zarnick::platform
