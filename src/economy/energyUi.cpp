#include "economy/energyUi.hpp"

#include <cmath>

#include "core/appConfig.hpp"
#include "economy/energyExperience.hpp"

namespace zarnick::economy {

namespace {
constexpr double kCaptionSize = 9;
}  // namespace

std::string EnergyButton::labelText() const {
  const EnergyExperience& energy = ui_->s_.energy;
  if (energy.isEnergyUnlimited()) {
    return "unlimited";
  }
  if (energy.balance() == energy.getMaxEnergy()) {
    return "full";
  }
  return record::numberToText(energy.balance());
}

double EnergyButton::labelSize() const {
  return ui_->s_.energy.isEnergyUnlimited() ? 11 : 15;
}

void EnergyButton::refreshLabel() {
  if (!widget) {
    return;
  }
  widget->setLabel(labelText());
  // The label's font was opened at the size of the build; a new size scales it.
  if (platform::Text* label = widget->labelText()) {
    label->xScale = label->yScale = labelSize() / label->options().fontSize;
  }
}

void EnergyButton::refreshBadge() {
  const bool shown = !displayOnly_ && !ui_->s_.energy.isEnergyUnlimited();
  for (const auto& image : {badge, plus}) {
    if (image) {
      image->isVisible = shown;
    }
  }
}

void EnergyButton::onChange(const Record& event) {
  if (record::text(event, "event") != "itemChange" ||
      record::text(event, "itemID") != EnergyExperience::kItem) {
    return;
  }
  ui::Kit& kit = ui_->s_.kit;
  if (record::number(event, "delta") > 0 && widget) {
    kit.animation.growShrink(widget.get());
  }
  const double target = ui_->s_.energy.balance();
  if (std::abs(numEnergy() - target) > 1) {
    ui::TweenOptions count{.time = 400, .transition = "outQuad"};
    count.onFrac = [this] {
      if (isActive) {
        refreshLabel();
      }
    };
    count.onComplete = [this] {
      if (isActive) {
        numbers_.field("numEnergy") = ui_->s_.energy.balance();
        refreshLabel();
      }
    };
    kit.tweens.own(scope_, kit.tweens.to(numbers_, count.set("numEnergy", target)));
  } else {
    numbers_.field("numEnergy") = target;
    refreshLabel();
  }
  refreshBadge();
}

void EnergyButton::onTick() {
  if (!caption) {
    return;
  }
  const std::optional<std::int64_t> seconds = ui_->s_.energy.secondsToNextUnit();
  if (seconds != captionSeconds) {
    captionSeconds = seconds;
    caption->setText(ui_->s_.offer.buttonCaption());
  }
}

void EnergyButton::cleanup() {
  scope_.reset();
  isActive = false;
}

std::shared_ptr<EnergyButton> EnergyUi::newButton(EnergyButtonOptions options) {
  ui::Kit& kit = s_.kit;
  auto button = std::make_shared<EnergyButton>();
  button->ui_ = this;
  button->displayOnly_ = options.displayOnly;
  const bool unlimited = s_.energy.isEnergyUnlimited();
  const ui::SkinData& skin = kit.colors.active();
  const ui::NavButtonStyle& style = options.displayOnly ? skin.navButton.light : skin.navButton.dark;
  const ui::NavButtonStyle& light = skin.navButton.light;
  const ui::TextureSet* main = kit.textures.main();
  EnergyButton* self = button.get();
  button->widget = std::make_shared<platform::Button>(
      kit.stage.fonts(), platform::ButtonOptions{.atlas = main ? main->sheet() : nullptr,
                                                 .defaultFrame = "button_medium",
                                                 .overFrame = "button_medium",
                                                 .defaultFill = style.bkg.normal,
                                                 .overFill = style.bkg.over,
                                                 .label = button->labelText(),
                                                 .fontSize = button->labelSize(),
                                                 .labelDefault = style.label.normal,
                                                 .labelOver = style.label.over,
                                                 .labelXOffset = 3,
                                                 // Room for the countdown under the count.
                                                 .labelYOffset = unlimited ? 0.0 : -4.0,
                                                 .onPress =
                                                     [this](platform::Button&, const platform::TouchEvent&) {
                                                       if (s_.sounds) {
                                                         s_.sounds->play("click");
                                                       }
                                                     },
                                                 .onRelease =
                                                     [this](platform::Button&, const platform::TouchEvent&) {
                                                       if (s_.energy.isEnergyUnlimited()) {
                                                         s_.offer.showUnlimitedBanner();
                                                       } else {
                                                         offerEnergyOptions(EnergyOffer::kButtonReason);
                                                       }
                                                     }});
  platform::Button& widget = *button->widget;
  widget.userData = Record{{"id", "buttonEnergy"}};
  const ui::FrameSize size = main ? main->size("button_medium") : ui::FrameSize{64, 48};
  button->buttonWidth = size.width;
  button->buttonHeight = size.height;
  if (main) {
    if (auto icon = main->newImage(EnergyExperience::kItem)) {
      icon->xScale = icon->yScale = 0.81;
      icon->x = -size.width / 2 + main->size(EnergyExperience::kItem).width * 0.81 / 2;
      widget.insert(icon);
    }
    button->badge = main->newImage("button_small");
    button->plus = main->newImage("glyph_plus");
  }
  if (button->badge && button->plus) {
    button->badge->xScale = button->badge->yScale = 0.5;
    button->badge->fill = light.bkg.normal;
    button->plus->xScale = button->plus->yScale = 0.4;
    button->plus->fill = light.label.over;
    for (const auto& image : {button->badge, button->plus}) {
      image->x = size.width / 2 - 6;
      image->y = size.height / 2 - 8;
      widget.insert(image);
    }
  }
  if (!unlimited) {
    button->caption =
        widget.insert(platform::newText(kit.stage.fonts(), {.text = "", .fontSize = kCaptionSize}));
    button->caption->fill = skin.subheader.normal;
    button->caption->x = 3;
    button->caption->y = size.height / 2 - 9;
    button->captionSeconds = s_.energy.secondsToNextUnit();
    button->caption->setText(s_.offer.buttonCaption());
    button->scope_.add(s_.runtime.onFrame([self](const platform::FrameEvent&) { self->onTick(); }));
  }
  button->numbers_.field("numEnergy") = s_.energy.balance();
  button->scope_.onEach(s_.runtime.bus(), "iap", [self](const Record& event) { self->onChange(event); });
  button->isActive = true;
  button->refreshBadge();
  return button;
}

std::shared_ptr<platform::Group> EnergyUi::rowButton(const EnergyOfferRow& row) {
  ui::Kit& kit = s_.kit;
  const ui::SkinData& skin = kit.colors.active();
  const ui::NavButtonStyle& light = skin.navButton.light;
  const ui::TextureSet* main = kit.textures.main();
  auto button = std::make_shared<platform::Button>(
      kit.stage.fonts(),
      platform::ButtonOptions{.atlas = main ? main->sheet() : nullptr,
                              .defaultFrame = "button_row",
                              .overFrame = "button_row",
                              .defaultFill = light.bkg.normal,
                              .overFill = light.bkg.over,
                              .onPress =
                                  [this](platform::Button&, const platform::TouchEvent&) {
                                    if (s_.sounds) {
                                      s_.sounds->play("click");
                                    }
                                  },
                              .onRelease =
                                  [release = row.onRelease](platform::Button&, const platform::TouchEvent&) {
                                    if (release) {
                                      release();
                                    }
                                  }});
  const ui::FrameSize size = main ? main->size("button_row") : ui::FrameSize{288, 64};
  const double left = -size.width / 2 + 14;
  auto name = button->insert(
      kit.graphicText.make({.text = row.name, .fontSize = 18, .fillColor = skin.squareButton.label.normal}));
  name->x = left + name->width() / 2;
  name->y = -9;
  auto caption = button->insert(kit.graphicText.make(
      {.text = row.caption, .fontSize = 12, .fillColor = skin.squareButton.sublabel.normal}));
  caption->x = left + caption->width() / 2;
  caption->y = 12;
  auto label = button->insert(
      kit.graphicText.make({.text = row.label, .fontSize = 18, .fillColor = skin.squareButton.label.normal}));
  label->x = size.width / 2 - 14 - label->width() / 2;
  label->y = -9;
  button->userData = Record{{"row", row.id}};
  return button;
}

std::shared_ptr<ui::WindowObject> EnergyUi::offerEnergyOptions(const std::string& reason) {
  ui::Kit& kit = s_.kit;
  const ui::SkinData& skin = kit.colors.active();
  const FreeRefill free = s_.offer.freeRefill(reason);
  auto holder = std::make_shared<std::weak_ptr<ui::WindowObject>>();
  const auto closeWindow = [holder] {
    if (auto window = holder->lock(); window && !window->isClosing()) {
      window->hide("action");
    }
  };
  auto content = platform::newGroup();
  const double centre = (ui::Windows::kWidth - 2 * ui::Windows::kInset) / 2;
  double y = 0;
  std::vector<std::shared_ptr<platform::Group>> pulsing;
  for (const EnergyOfferRow& row : s_.offer.rows(reason, free, closeWindow)) {
    if (row.hide) {
      continue;
    }
    auto button = content->insert(rowButton(row));
    const double h = button->height();
    button->x = centre;
    button->y = y + h / 2;
    y += h - kRowOverlap;
    if (row.pulse && reason != EnergyOffer::kButtonReason) {
      pulsing.push_back(button);
    }
  }
  y += kRowOverlap;
  if (free.forced) {
    auto gift = content->insert(
        platform::newText(kit.stage.fonts(), {.text = "free gift to new players!", .fontSize = 16}));
    gift->fill = skin.subheader.normal;
    gift->x = centre;
    gift->y = y + 12;
  }
  auto countdown = content->insert(
      platform::newText(kit.stage.fonts(), {.text = s_.offer.windowCountdown(), .fontSize = 15}));
  countdown->fill = skin.subheader.normal;
  countdown->x = centre;
  countdown->y = y + 12 + (free.forced ? 25 : 0);
  content->insert(platform::newBoundsPoint(centre, y + 24 + (free.forced ? 25 : 0)));

  const EnergyWindowEntry entry = s_.offer.windowEntry(reason, free);
  // The countdown follows the clock until the window starts to close.
  auto ticking = std::make_shared<platform::Subscription>();
  auto window = kit.windows.make({.title = entry.title,
                                  .content = content,
                                  .hideCloseButton = entry.hideCloseButton,
                                  .delayCloseButton = entry.delayCloseButton,
                                  .onWillClose = [ticking](const std::string&) { *ticking = {}; }});
  *holder = window;
  *ticking = s_.runtime.onFrame([this, text = std::weak_ptr<platform::Text>(countdown),
                                 shown = s_.energy.secondsToNextUnit()](const platform::FrameEvent&) mutable {
    const std::optional<std::int64_t> seconds = s_.energy.secondsToNextUnit();
    auto line = text.lock();
    if (line && seconds != shown) {
      shown = seconds;
      line->setText(s_.offer.windowCountdown());
    }
  });
  for (const auto& row : pulsing) {
    platform::DisplayObject* object = row.get();
    kit.tweens.after(*row, kPulseFirstMs, [this, object] {
      const ui::AnimationOptions pulse{.time = kPulseMs, .split = 0.5, .maxScale = 1.05};
      s_.kit.animation.pulse(object, pulse);
      s_.kit.tweens.every(
          *object, kPulseEveryMs, kPulses - 1,
          [this, object, pulse](const platform::TimerEvent&) { s_.kit.animation.pulse(object, pulse); });
    });
  }
  s_.offer.sendOpened(reason, free);
  window->show();
  if (entry.delayCloseButton) {
    ui::WindowObject* shown = window.get();
    kit.tweens.after(*window, entry.delayMs, [shown] { shown->showButtons(); });
  }
  return window;
}

}  // namespace zarnick::economy
