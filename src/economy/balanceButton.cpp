/*
 * Builds a framed button showing one store item's balance and keeps its label in step with that
 * balance. The constructor takes the starting count, lays out icon and badge around the frame,
 * then subscribes to "iap" events. An event for this item goes through onChange, which moves
 * count_ to the new balance, at once or by a tween, and refreshLabel turns count_ into text and
 * size. So count_ is what the player sees, while the balance in Iap is the truth it runs after.
 */
#include "economy/balanceButton.hpp"

#include <cmath>
#include <utility>

#include "ui/navButton.hpp"

namespace zarnick::economy {

BalanceButton::BalanceButton(ui::Kit& kit, ui::Sounds* sounds, Iap& iap, platform::EventBus& bus,
                             BalanceButtonOptions options)
    : kit_(kit), iap_(iap), options_(std::move(options)) {
  const ui::TextureSet* main = kit_.textures.main();
  const ui::NavButtonStyle& light = kit_.colors.active().navButton.light;
  // Set before the options below are filled, because the first label text and size are computed
  // from it.
  count_.field("n") = balance();
  const double start = count();
  platform::ButtonOptions button = ui::navButtonOptions(kit_.textures, kit_.skins,
                                                        {.frame = "button_medium",
                                                         .colorKey = options_.displayOnly ? "light" : "dark",
                                                         .fallbackWidth = 64,
                                                         .fallbackHeight = 48,
                                                         .click = sounds});
  button.label = options_.labelText ? options_.labelText(start) : std::string();
  button.fontSize = options_.labelSize ? options_.labelSize(start) : 15;
  button.labelXOffset = options_.labelXOffset;
  // The widget may outlive this object in its view; its release then does nothing.
  button.onRelease = scope_.guard([this](platform::Button&, const platform::TouchEvent&) {
    if (options_.onRelease) {
      options_.onRelease();
    }
  });
  button_ = platform::newButton(kit_.stage, std::move(button));
  button_->userData = Record{{"id", options_.widgetID}};
  // The size comes from the atlas frame when there is one, otherwise from the button itself; the
  // icon and badge positions are measured from it.
  width_ = main ? main->size("button_medium").width : button_->width();
  height_ = main ? main->size("button_medium").height : button_->height();

  if (main) {
    if (auto icon = main->newImage(options_.icon)) {
      icon->xScale = icon->yScale = kIconScale;
      // Centred on the left edge, so it hangs half outside and leaves the frame to the count.
      icon->x = -width_ / 2;
      button_->insert(icon);
    }
    if (options_.buildBadge) {
      badge_ = main->newImage("button_small");
      plus_ = main->newImage("glyph_plus");
    }
  }
  if (badge_ && plus_) {
    badge_->xScale = badge_->yScale = kBadgeScale;
    badge_->fill = light.bkg.normal;
    // Half the scaled badge is taken off so its edges meet the frame's corner: with a frame 64
    // wide and a badge 40 wide, x is 32 - 10 = 22.
    badge_->x = width_ / 2 - badge_->width() * kBadgeScale / 2;
    badge_->y = height_ / 2 - badge_->height() * kBadgeScale / 2;
    plus_->xScale = plus_->yScale = kPlusScale;
    plus_->fill = light.label.over;
    plus_->x = badge_->x;
    plus_->y = badge_->y;
    button_->insert(badge_);
    button_->insert(plus_);
  }

  scope_.onEach(bus, "iap", [this](const Record& event) { onChange(event); });
}

BalanceButton::~BalanceButton() = default;

double BalanceButton::balance() const {
  return iap_.getItemValue(options_.itemID).value_or(0);
}

bool BalanceButton::isCounting() const {
  return kit_.tweens.isRunning(tween_);
}

void BalanceButton::refreshLabel() {
  const double n = count();
  if (options_.labelText) {
    button_->setLabel(options_.labelText(n));
  }
  if (options_.labelSize) {
    label().setFontSize(options_.labelSize(n));
  }
}

void BalanceButton::onChange(const Record& event) {
  if (record::text(event, "event") != "itemChange" || record::text(event, "itemID") != options_.itemID) {
    return;
  }
  if (record::number(event, "delta") > 0) {
    kit_.animation.growShrink(button_.get());
  }
  const double target = balance();
  // The old count must stop first, or two tweens would write count_. The new one starts from the
  // number shown now: if a run from 100 to 150 has reached 120 when the balance becomes 149, it
  // goes on from 120 to 149. A step from 100 to 101 differs by exactly 1 and is set directly.
  kit_.tweens.cancel(tween_);
  if (std::fabs(count() - target) > 1) {
    tween_ = kit_.tweens.own(scope_, kit_.tweens.to(count_, {.time = kCountMs,
                                                             .transition = "outQuad",
                                                             .onComplete =
                                                                 [this] {
                                                                   // The balance is read again here, so the label ends
                                                                   // on the stored value and not on a tweened one.
                                                                   count_.field("n") = balance();
                                                                   refreshLabel();
                                                                 },
                                                             .onFrac = [this] { refreshLabel(); },
                                                             .targets = {{"n", target}}}));
  } else {
    count_.field("n") = target;
    refreshLabel();
  }
  if (options_.afterChange) {
    options_.afterChange();
  }
}

}  // namespace zarnick::economy
