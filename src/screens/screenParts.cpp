/*
 * Builds the text buttons and text lines of the menu-like screens and places objects by their
 * visible edges instead of their origins.
 */
#include "screens/screenParts.hpp"

namespace zarnick::screens {

std::shared_ptr<platform::Button> newTextButton(ui::Kit& kit, const std::string& label, double size,
                                                const ui::StateColors& colors, ButtonHandler onPress,
                                                ButtonHandler onRelease) {
  platform::ButtonOptions b;
  b.label = label;
  b.font = kScreenFont;
  b.fontSize = size;
  b.labelDefault = colors.normal;
  b.labelOver = colors.over;
  // Alpha 0 in both states leaves only the label to be seen; pressing shows as a change of label
  // colour.
  b.defaultFill = b.overFill = platform::Color{1, 1, 1, 0};
  b.onPress = std::move(onPress);
  b.onRelease = std::move(onRelease);
  return platform::newButton(kit.stage, std::move(b));
}

std::shared_ptr<platform::Text> newLine(ui::Kit& kit, const std::string& text, double size,
                                        platform::Color color) {
  auto line = platform::newText(kit.stage.fonts(),
                                platform::TextOptions{text, kScreenFont, size, 0, platform::TextAlign::left});
  line->fill = color;
  return line;
}

// Works from the local bounds, so any origin will do: with yMin -10, yMax 12 and top 100, y
// becomes 110 and the result is 122, from which a caller stacks the next item.
double placeAt(platform::DisplayObject& object, double left, double top) {
  const platform::Bounds box = object.localBounds();
  object.x = left - box.xMin;
  object.y = top - box.yMin;
  return object.y + box.yMax;
}

}  // namespace zarnick::screens
