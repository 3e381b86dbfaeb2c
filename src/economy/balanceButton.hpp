// The balance buttons at the top of menus and play screens: a "button_medium" frame with the item's
// icon at its left edge, the count as its label and a "+" badge near the bottom-right corner. The
// count follows the store item's balance: a change of more than one unit counts toward it (400 ms,
// "outQuad"), a smaller one shows at once, and every gain grows and shrinks the button. What differs
// between the coin and the energy button (label text and size, what a release does, the badge's
// visibility, a countdown under the count) comes in through the hooks.
//
// The button follows the balance for as long as this object lives: destroying it ends the listener
// and a running count, and a tap on a widget that outlives it (still sliding out in its view) does
// nothing. A screen holds its buttons in the visit's balance bar (economy/balanceBar.hpp).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "economy/iap.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "ui/kit.hpp"

namespace zarnick::economy {

struct BalanceButtonOptions {
  std::string widgetID;  // kept in the widget's userData as "id" ("buttonCoins")
  std::string itemID;    // the store item shown ("coin")
  std::string icon;      // main-atlas frame at the left edge ("coin")
  double labelXOffset = 0;
  bool displayOnly = false;  // light colours instead of dark
  bool buildBadge = true;    // the badge and its "+"; visible from the start when built
  std::function<std::string(double count)> labelText;
  std::function<double(double count)> labelSize;
  std::function<void()> onRelease;
  // After every change of the item, once the count has been handled (the energy badge's visibility).
  std::function<void()> afterChange;
};

class BalanceButton {
 public:
  static constexpr double kIconScale = 0.81, kBadgeScale = 0.5, kPlusScale = 0.4;
  static constexpr double kCountMs = 400;

  BalanceButton(ui::Kit& kit, ui::Sounds* sounds, Iap& iap, platform::EventBus& bus,
                BalanceButtonOptions options);
  ~BalanceButton();
  BalanceButton(const BalanceButton&) = delete;
  BalanceButton& operator=(const BalanceButton&) = delete;

  // The widget to put on screen.
  [[nodiscard]] const std::shared_ptr<platform::Button>& widget() const { return button_; }
  // The number the label shows; it runs toward the balance while the count animates.
  [[nodiscard]] double count() const { return count_.value("n"); }
  [[nodiscard]] double buttonWidth() const { return width_; }
  [[nodiscard]] double buttonHeight() const { return height_; }
  [[nodiscard]] platform::Image* badge() const { return badge_.get(); }
  [[nodiscard]] platform::Image* plus() const { return plus_.get(); }
  [[nodiscard]] platform::Text& label() const { return *button_->labelText(); }
  [[nodiscard]] bool isCounting() const;

  // Shows the text and size for the current count.
  void refreshLabel();

 private:
  void onChange(const Record& event);
  [[nodiscard]] double balance() const;

  ui::Kit& kit_;
  Iap& iap_;
  BalanceButtonOptions options_;
  std::shared_ptr<platform::Button> button_;
  std::shared_ptr<platform::Image> badge_, plus_;
  ui::TweenRecord count_;
  ui::TweenHandle tween_{};
  double width_ = 0, height_ = 0;
  platform::Scope scope_;  // last: the listener, the count and the widget's release end first
};

}  // namespace zarnick::economy
