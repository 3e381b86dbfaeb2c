/*
 * Builds the energy button and the offer window and keeps their texts in step with the energy.
 * Both compare the seconds to the next unit on every frame and set a text only when that number
 * changes. Texts, rows and actions come from EnergyOffer; this code places them, and it links the
 * rows to a window that is created after them. Callbacks go through scope_ of EnergyUi, while each
 * button and window also ends its own countdown.
 */
#include "economy/energyUi.hpp"

#include <utility>
#include <vector>

#include "economy/energyExperience.hpp"

namespace zarnick::economy {

namespace {
constexpr double kCaptionSize = 9;
constexpr double kCountRaise = 4;  // the count sits higher to leave room for the countdown
}  // namespace

namespace {

// The count: the balance, "full" at the maximum, "unlimited".
std::string labelText(const EnergyExperience& energy) {
  // Has to come first: while unlimited, the balance is held at the maximum, so the next test would
  // say "full".
  if (energy.isEnergyUnlimited()) {
    return "unlimited";
  }
  if (energy.balance() == energy.getMaxEnergy()) {
    return "full";
  }
  return record::numberToText(energy.balance());
}

}  // namespace

// Runs once when the button is built and again after each balance change, so the badge goes away
// when energy becomes unlimited during the button's life. Either image may be null.
void EnergyButton::refreshBadge() {
  const bool shown = !displayOnly_ && !ui_->s_.energy.isEnergyUnlimited();
  for (platform::Image* image : {badge(), plus()}) {
    if (image) {
      image->isVisible = shown;
    }
  }
}

// Runs every frame, but lays out the text only when the second changes. "Nothing due" differs from
// any number, so reaching the maximum clears the caption and dropping below it brings the
// countdown back.
void EnergyButton::onTick() {
  const std::optional<std::int64_t> seconds = ui_->s_.energy.secondsToNextUnit();
  if (seconds != captionSeconds_) {
    captionSeconds_ = seconds;
    caption_->setText(ui_->s_.offer.buttonCaption());
  }
}

std::shared_ptr<EnergyButton> EnergyUi::newButton(EnergyButtonOptions options) {
  ui::Kit& kit = s_.kit;
  auto button = std::make_shared<EnergyButton>();
  // The callbacks kept by base_ hold this plain pointer. A shared one would make the button own
  // itself, and it would never be freed.
  EnergyButton* self = button.get();
  // refreshBadge() and onTick() read the energy through ui_, so it is set before anything can call
  // them.
  button->ui_ = this;
  button->displayOnly_ = options.displayOnly;
  const bool unlimited = s_.energy.isEnergyUnlimited();
  // The label always shows the balance; the count only paces its refreshes.
  button->base_ = std::make_unique<BalanceButton>(
      kit, s_.sounds, s_.iap, s_.runtime.bus(),
      BalanceButtonOptions{
          .widgetID = "buttonEnergy",
          .itemID = EnergyExperience::kItem,
          .icon = EnergyExperience::kItem,
          .labelXOffset = 3,
          .displayOnly = options.displayOnly,
          // The label follows the energy itself, which outlives this EnergyUi.
          .labelText = [&energy = s_.energy](double) { return labelText(energy); },
          .labelSize = [&energy = s_.energy](double) { return energy.isEnergyUnlimited() ? 11.0 : 15.0; },
          .onRelease = scope_.guard([this] {
            if (s_.energy.isEnergyUnlimited()) {
              s_.offer.showUnlimitedBanner();
            } else {
              offerEnergyOptions(EnergyOffer::kButtonReason);
            }
          }),
          .afterChange = scope_.guard([self] { self->refreshBadge(); })});
  // Decided once, at building: a button made while energy is unlimited gets neither a caption nor
  // a frame listener, and caption_ stays null.
  if (!unlimited) {
    platform::Button& widget = *button->widget();
    if (platform::Text* label = widget.labelText()) {
      label->y -= kCountRaise;
    }
    button->caption_ =
        widget.insert(platform::newText(kit.stage.fonts(), {.text = "", .fontSize = kCaptionSize}));
    button->caption_->fill = kit.colors.subheader().normal;
    button->caption_->x = 3;
    button->caption_->y = button->base_->buttonHeight() / 2 - 9;
    // Stored together with the text, so the first frame does not set the same caption again.
    button->captionSeconds_ = s_.energy.secondsToNextUnit();
    button->caption_->setText(s_.offer.buttonCaption());
    // Two scopes take part: the button's own scope_ ends the subscription with the button, and the
    // guard of EnergyUi's scope_ covers a button that outlives it.
    button->scope_.add(
        s_.runtime.onFrame(scope_.guard([self](const platform::FrameEvent&) { self->onTick(); })));
  }
  button->refreshBadge();
  return button;
}

std::shared_ptr<ui::WindowObject> EnergyUi::offerEnergyOptions(const std::string& reason) {
  ui::Kit& kit = s_.kit;
  const platform::Color subheader = kit.colors.subheader().normal;
  const FreeRefill free = s_.offer.freeRefill(reason);
  // The rows need closeWindow before the window exists, so it looks into this holder, which is
  // filled once the window is made. The pointer is weak, so the rows do not keep their own window
  // alive.
  auto holder = std::make_shared<std::weak_ptr<ui::WindowObject>>();
  const auto closeWindow = [holder] {
    if (auto window = holder->lock(); window && !window->isClosing()) {
      window->hide("action");
    }
  };
  OfferContent content(kit, s_.sounds);
  std::vector<platform::DisplayObject*> pulsing;
  for (EnergyOfferRow& row : s_.offer.rows(reason, free, closeWindow)) {
    if (row.hide) {
      continue;
    }
    // The id and the pulse flag are taken before the row is moved into the content.
    const std::string id = row.id;
    // An offer the player opened from the button does not pulse, whatever the row asks for.
    const bool pulse = row.pulse && reason != EnergyOffer::kButtonReason;
    platform::Button& button = content.addRow(std::move(row));
    button.userData = Record{{"row", id}};
    if (pulse) {
      pulsing.push_back(&button);
    }
  }
  if (free.forced) {
    content.addLine("free gift to new players!", 16, subheader, 4);
  }
  // The countdown is a plain text of its own, so its seconds can change in place.
  auto countdown = content.group()->insert(
      platform::newText(kit.stage.fonts(), {.text = s_.offer.windowCountdown(), .fontSize = 15}));
  countdown->fill = subheader;
  countdown->x = OfferContent::kCentreX;
  countdown->y = content.bottom() + (free.forced ? 14 : 16);
  content.group()->insert(platform::newBoundsPoint(OfferContent::kCentreX, countdown->y + 12));

  const EnergyWindowEntry entry = s_.offer.windowEntry(reason, free);
  // The countdown follows the clock until the window starts to close.
  auto ticking = std::make_shared<platform::Subscription>();
  auto window = makeOfferWindow(kit, content, entry.title,
                                {.hideCloseButton = entry.hideCloseButton,
                                 .delayCloseButton = entry.delayCloseButton,
                                 .onWillClose = [ticking](const std::string&) { *ticking = {}; }});
  *holder = window;
  // The seconds now on display, shared with the frame callback. The text is held weakly there, so
  // the subscription does not keep it alive.
  auto shown = std::make_shared<std::optional<std::int64_t>>(s_.energy.secondsToNextUnit());
  *ticking = s_.runtime.onFrame(scope_.guard(
      [this, text = std::weak_ptr<platform::Text>(countdown), shown](const platform::FrameEvent&) {
        const std::optional<std::int64_t> seconds = s_.energy.secondsToNextUnit();
        auto line = text.lock();
        if (line && seconds != *shown) {
          *shown = seconds;
          line->setText(s_.offer.windowCountdown());
        }
      }));
  for (platform::DisplayObject* row : pulsing) {
    // With three pulses, the first comes at 500 ms and the other two 1250 ms apart, at 1750 and
    // 3000 ms. A pulse lasts as long as the gap, so each ends when the next begins.
    kit.tweens.after(*row, kPulseFirstMs, scope_.guard([this, row] {
      const ui::AnimationOptions pulse{.time = kPulseMs, .split = 0.5, .maxScale = 1.05};
      s_.kit.animation.pulse(row, pulse);
      s_.kit.tweens.every(*row, kPulseEveryMs, kPulses - 1,
                          scope_.guard([this, row, pulse](const platform::TimerEvent&) {
                            s_.kit.animation.pulse(row, pulse);
                          }));
    }));
  }
  s_.offer.sendOpened(reason, free);
  window->show();
  if (entry.delayCloseButton) {
    ui::WindowObject* shown = window.get();
    // The timer belongs to the window it acts on and holds a plain pointer, so a pending delay
    // does not keep the window alive.
    kit.tweens.after(*window, entry.delayMs, [shown] { shown->showButtons(); });
  }
  return window;
}

}  // namespace zarnick::economy
