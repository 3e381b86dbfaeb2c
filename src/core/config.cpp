/*
 * Works out how content units map onto a screen of a given pixel size. contentAreaFor() picks the
 * content size, displaySetupFor() scales and centres it in the pixels, and screenGeometryFor()
 * turns the result into corner points in content units. toScreen() combines the last two for the
 * platform layer.
 */
#include "core/config.hpp"

#include <algorithm>

namespace zarnick::core {

ContentArea contentAreaFor(int pixelWidth, int pixelHeight) {
  ContentArea area;
  if (pixelWidth <= 0 || pixelHeight <= 0) {
    return area;
  }
  // The shorter fit is pinned and the other side grows: 768 x 1024 has ratio 1.33 and gives 360 x
  // 480, while 640 x 1280 has ratio 2 and gives 320 x 640. At exactly 1.5 both formulas meet at
  // 320 x 480.
  const double ratio = static_cast<double>(pixelHeight) / pixelWidth;
  area.width = ratio > 1.5 ? 320 : 480 / ratio;
  area.height = ratio < 1.5 ? 480 : 320 * ratio;
  return area;
}

DisplaySetup displaySetupFor(int pixelWidth, int pixelHeight) {
  const ContentArea area = contentAreaFor(pixelWidth, pixelHeight);
  DisplaySetup display;
  display.pixelWidth = std::max(0, pixelWidth);
  display.pixelHeight = std::max(0, pixelHeight);
  display.contentWidth = area.width;
  display.contentHeight = area.height;
  display.fps = area.fps;
  if (pixelWidth > 0 && pixelHeight > 0) {
    display.contentScale = std::min(pixelWidth / area.width, pixelHeight / area.height);
    display.offsetX = (pixelWidth - area.width * display.contentScale) / 2;
    display.offsetY = (pixelHeight - area.height * display.contentScale) / 2;
  }
  display.imageSuffix = platform::imageSuffixFor(display.contentScale);
  return display;
}

ScreenGeometry screenGeometryFor(const DisplaySetup& display) {
  // Offsets are pixels, so they are divided by the scale: an offset of 20 at scale 2 puts the left
  // edge at -10 and makes W 20 units wider than the content.
  const double originX = -display.offsetX / display.contentScale;
  const double originY = -display.offsetY / display.contentScale;
  const double w = display.contentWidth;
  const double h = display.contentHeight;
  ScreenGeometry g;
  g.W = w - 2 * originX;
  g.H = h - 2 * originY;
  g.UL = {originX, originY};
  g.UR = {w - originX, originY};
  g.BL = {originX, h - originY};
  g.BR = {w - originX, h - originY};
  g.C = {w / 2, h / 2};
  return g;
}

platform::Screen toScreen(const DisplaySetup& display) {
  const ScreenGeometry g = screenGeometryFor(display);
  platform::Screen screen;
  screen.pixelWidth = display.pixelWidth;
  screen.pixelHeight = display.pixelHeight;
  screen.contentWidth = display.contentWidth;
  screen.contentHeight = display.contentHeight;
  screen.scale = display.contentScale;
  screen.xOffset = g.UL.x;
  screen.yOffset = g.UL.y;
  screen.imageSuffix = display.imageSuffix;
  return screen;
}

}  // namespace zarnick::core
