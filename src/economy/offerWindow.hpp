// The body of the store's offer windows: centred lines of rich text and rows of "button_row", each
// row with its name (size 18) and a caption (size 12) under it on the left and its price (size 18)
// on the right, every row overlapping the one above by 12 points. The content is built first, line
// by line and row by row, and then framed by a window of the kit with makeOfferWindow.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/widgets.hpp"
#include "ui/kit.hpp"

namespace zarnick::economy {

// Why an offer window opens: "Button" when the player tapped a balance button, else the caller's
// reason ("Hint", "Zap", "Quest Mode Play"...).
struct OfferParams {
  std::string reason;
};

struct OfferRow {
  std::string name;     // rich-text markup
  std::string caption;  // rich-text markup
  std::string label;    // the price
  std::function<void()> onRelease;
};

class OfferContent {
 public:
  static constexpr double kRowOverlap = 12;
  static constexpr double kNameSize = 18, kCaptionSize = 12, kLabelSize = 18;
  static constexpr double kRowMargin = 14;  // from a row's side to its texts
  // The horizontal centre of a window's content area.
  static constexpr double kCentreX = (ui::Windows::kWidth - 4) / 2 - ui::Windows::kInset;
  // The widest a line may be; a wider one is scaled down to it.
  static constexpr double kLineWidth = 2 * kCentreX - 8;

  OfferContent(ui::Kit& kit, ui::Sounds* sounds);

  // A centred line under what is there, gap points lower, shrunk to kLineWidth when wider.
  platform::Group& addLine(const std::string& markup, double fontSize, platform::Color color, double gap = 0);
  // A row under the last one (under the last line when it is the first row). Its release acts only
  // while the window holding it is active.
  platform::Button& addRow(OfferRow row);

  [[nodiscard]] const std::shared_ptr<platform::Group>& group() const { return group_; }
  [[nodiscard]] const std::vector<std::shared_ptr<platform::Button>>& rows() const { return rows_; }
  // The lowest point of the content so far.
  [[nodiscard]] double bottom() const { return bottom_; }

 private:
  ui::Kit& kit_;
  ui::Sounds* sounds_;
  std::shared_ptr<platform::Group> group_;
  std::vector<std::shared_ptr<platform::Button>> rows_;
  double bottom_ = 0;
};

// A window of the kit around the content, titled with the markup; built, not shown. The other
// options (close button, callbacks) are the caller's.
std::shared_ptr<ui::WindowObject> makeOfferWindow(ui::Kit& kit, const OfferContent& content,
                                                  std::string title, ui::WindowOptions options = {});

}  // namespace zarnick::economy
