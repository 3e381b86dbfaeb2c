/*
 * Stacks rich-text lines and price rows downwards in one group, then hands that group to the kit
 * as a window's content. Lines and rows both advance the shared bottom_ mark, so the order of the
 * calls is the order on screen. A row looks up its window at each release, because the content is
 * built before a window surrounds it.
 */
#include "economy/offerWindow.hpp"

#include <utility>

#include "ui/navButton.hpp"

namespace zarnick::economy {

namespace {

// Rows stop acting once their window starts to close (or before it has popped in).
bool windowAllowsInput(const platform::DisplayObject& object) {
  // The search stops at the nearest window, so an outer one has no say; content in no window
  // reacts freely.
  for (platform::Group* p = object.parent(); p != nullptr; p = p->parent()) {
    if (const auto* window = dynamic_cast<const ui::WindowObject*>(p)) {
      return window->isActive();
    }
  }
  return true;
}

}  // namespace

OfferContent::OfferContent(ui::Kit& kit, ui::Sounds* sounds)
    : kit_(kit), sounds_(sounds), group_(platform::newGroup()) {}

platform::Group& OfferContent::addLine(const std::string& markup, double fontSize, platform::Color color,
                                       double gap) {
  auto line =
      group_->insert(kit_.graphicText.make({.text = markup, .fontSize = fontSize, .fillColor = color}));
  // A line wider than the window is shrunk to fit rather than cut by its edges.
  if (line->width() > kLineWidth) {
    line->xScale = line->yScale = kLineWidth / line->width();
  }
  // A line that measures no height counts as its font size, so it still takes up room. With
  // bottom_ 40, gap 10 and height 20, y becomes 60 and bottom_ 70.
  const double height = (line->height() > 0 ? line->height() : fontSize) * line->yScale;
  line->x = kCentreX;
  line->y = bottom_ + gap + height / 2;
  bottom_ = line->y + height / 2;
  return *line;
}

platform::Button& OfferContent::addRow(OfferRow row) {
  const ui::TextureSet* main = kit_.textures.main();
  const auto& square = kit_.colors.squareButton();
  platform::ButtonOptions options = ui::navButtonOptions(kit_.textures, kit_.skins,
                                                         {.frame = "button_row",
                                                          .colorKey = "light",
                                                          .fallbackWidth = 288,
                                                          .fallbackHeight = 64,
                                                          .click = sounds_});
  options.onRelease = [onRelease = std::move(row.onRelease)](platform::Button& self,
                                                             const platform::TouchEvent&) {
    if (onRelease && windowAllowsInput(self)) {
      onRelease();
    }
  };
  auto button = group_->insert(platform::newButton(kit_.stage, std::move(options)));
  const double width = main ? main->size("button_row").width : button->width();
  const double height = main ? main->size("button_row").height : button->height();
  // Offsets run from the button's centre. At height 64 a captioned row has its name and price at
  // -32 + 22 = -10 and its caption at -10 + 9 + 6 + 2 = 7.
  const double nameY = row.caption.empty() ? 0 : -height / 2 + 22;

  auto name = button->insert(
      kit_.graphicText.make({.text = row.name, .fontSize = kNameSize, .fillColor = square.label.normal}));
  name->x = -width / 2 + kRowMargin + name->width() / 2;
  name->y = nameY;
  if (!row.caption.empty()) {
    auto caption = button->insert(kit_.graphicText.make(
        {.text = row.caption, .fontSize = kCaptionSize, .fillColor = square.sublabel.normal}));
    caption->x = -width / 2 + kRowMargin + caption->width() / 2;
    caption->y = nameY + kNameSize / 2 + kCaptionSize / 2 + 2;
  }
  auto label = button->insert(
      kit_.graphicText.make({.text = row.label, .fontSize = kLabelSize, .fillColor = square.label.normal}));
  label->x = width / 2 - kRowMargin - label->width() / 2;
  label->y = nameY;

  // With height 64 and bottom_ 70, the first row spans 70 to 134 and the next 122 to 186.
  const double top = rows_.empty() ? bottom_ : bottom_ - kRowOverlap;
  button->x = kCentreX;
  button->y = top + height / 2;
  bottom_ = top + height;
  rows_.push_back(button);
  return *button;
}

std::shared_ptr<ui::WindowObject> makeOfferWindow(ui::Kit& kit, const OfferContent& content,
                                                  std::string title, ui::WindowOptions options) {
  // The title argument replaces a title already set in options.
  options.title = std::move(title);
  options.content = content.group();
  return kit.windows.make(std::move(options));
}

}  // namespace zarnick::economy
