// What the display engine needs to know about the screen: its size in device pixels, the logical
// content area that all layout numbers are in, how many device pixels one content unit takes, and
// where the screen's top-left corner lies in content coordinates (zero or negative when the content
// area is letterboxed). The core services work these out from the device persona; App hands them over.
#pragma once

#include <string>

namespace zarnick::platform {

struct Screen {
  int pixelWidth = 320;
  int pixelHeight = 480;
  double contentWidth = 320;
  double contentHeight = 480;
  double scale = 1;         // device pixels per content unit
  double xOffset = 0;       // content x of the screen's left edge (<= 0)
  double yOffset = 0;       // content y of the screen's top edge (<= 0)
  std::string imageSuffix;  // "", "@2x" or "@4x"

  [[nodiscard]] double visibleWidth() const { return contentWidth - 2 * xOffset; }
  [[nodiscard]] double visibleHeight() const { return contentHeight - 2 * yOffset; }
};

// The image suffix for a content scale: "@2x" from 1.5 device pixels per unit, "@4x" from 3.
[[nodiscard]] inline std::string imageSuffixFor(double scale) {
  if (scale >= 3) {
    return "@4x";
  }
  return scale >= 1.5 ? "@2x" : "";
}

}  // namespace zarnick::platform
