// Small pieces the menu-like screens share: a text-only button in one of the scheme's text colours,
// a text line, and the left-aligned column they are stacked in (each item's top a gap below the
// bottom of the one before).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/display.hpp"
#include "platform/widgets.hpp"
#include "ui/colors.hpp"
#include "ui/kit.hpp"

namespace zarnick::screens {

inline constexpr const char* kScreenFont = "vadovezad";

using ButtonHandler = std::function<void(platform::Button&, const platform::TouchEvent&)>;

// A label-only button in `colors` (the scheme's header or subheader colours), no frame, no fill.
[[nodiscard]] std::shared_ptr<platform::Button> newTextButton(ui::Kit& kit, const std::string& label,
                                                              double size, const ui::StateColors& colors,
                                                              ButtonHandler onPress, ButtonHandler onRelease);

// A single line of text in `color`, left-aligned.
[[nodiscard]] std::shared_ptr<platform::Text> newLine(ui::Kit& kit, const std::string& text, double size,
                                                      platform::Color color);

// Puts an object's left edge at `left` and its top at `top`; gives its bottom.
double placeAt(platform::DisplayObject& object, double left, double top);

}  // namespace zarnick::screens
