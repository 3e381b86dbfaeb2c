// The lines scripted runs aim by (development and beta builds): one "TAP:" line per control a script
// may tap, with the centre and size of what is drawn, in content units, and the time of the listing.
#pragma once

#include <cmath>
#include <string>

#include "platform/display.hpp"
#include "platform/record.hpp"
#include "platform/runtime.hpp"

namespace zarnick::ui {

// "TAP: LABEL X Y W H at T ms"; an empty label is "button".
inline void writeTapLine(platform::Runtime& runtime, const std::string& label,
                         const platform::DisplayObject& object) {
  const platform::Bounds box = object.contentBounds();
  const auto whole = [](double v) { return record::numberToText(std::round(v)); };
  runtime.log().write("TAP: " + (label.empty() ? std::string("button") : label) + " " +
                      whole((box.xMin + box.xMax) / 2) + " " + whole((box.yMin + box.yMax) / 2) + " " +
                      whole(box.xMax - box.xMin) + " " + whole(box.yMax - box.yMin) + " at " +
                      whole(std::floor(runtime.clock().nowMs())) + " ms");
}

}  // namespace zarnick::ui
