// The content area: the logical screen every layout number of the game is written in, computed once
// from the screen's pixel size, and the screen geometry (visible size, corners, centre) that screens
// lay themselves out with. The display engine takes a DisplaySetup from here.
#pragma once

#include <string>

#include "platform/geometry.hpp"
#include "platform/screen.hpp"

namespace zarnick::core {

// The logical screen, letterboxed into the pixel screen: at least 320 by 480 units, following the
// screen's shape (320 wide on screens taller than 3:2, 480 high on screens wider than 3:2).
struct ContentArea {
  double width = 320;
  double height = 480;
  int fps = 60;
};

// Everything the display engine needs to map content units to pixels.
struct DisplaySetup {
  int pixelWidth = 0;
  int pixelHeight = 0;
  double contentWidth = 0;
  double contentHeight = 0;
  double contentScale = 1;  // device pixels per content unit (uniform: letterbox)
  double offsetX = 0;       // pixels of the letterbox bars left and right
  double offsetY = 0;       // pixels of the letterbox bars above and below
  std::string imageSuffix;  // "", "@2x" or "@4x"
  int fps = 60;
};

// The visible area in content units. The origin is the content position of the screen's top-left
// corner: zero, or negative where letterbox bars show part of the screen outside the content area.
struct ScreenGeometry {
  double W = 0;  // visible width
  double H = 0;  // visible height
  platform::Point UL, UR, BL, BR;
  platform::Point C;  // centre of the content area
};

[[nodiscard]] ContentArea contentAreaFor(int pixelWidth, int pixelHeight);
[[nodiscard]] DisplaySetup displaySetupFor(int pixelWidth, int pixelHeight);
[[nodiscard]] ScreenGeometry screenGeometryFor(const DisplaySetup& display);
// The same setup in the form the display engine reads.
[[nodiscard]] platform::Screen toScreen(const DisplaySetup& display);

}  // namespace zarnick::core
