/*
 * Builds a small screen with a tap counter and a seconds counter, as the frame calls build() and
 * then entered() for a visit. The numbers live in this long-lived object, while the button and the
 * text belong to the visit's view and are reached through handles that may be empty. The timer and
 * build() both write the line through showSeconds().
 */
#include "ui/templateScene.hpp"

#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::ui {

using platform::TextAlign;
using platform::TextOptions;

namespace {

// A free function, because the base class needs the finished values before any member of
// TemplateScene exists.
ScreenValues templateValues(std::string returnTo) {
  ScreenValues values;
  values.returnTo = std::move(returnTo);
  values.backLabel = "gallery";
  values.logo = true;
  values.balanceBar = true;
  values.header = "template";
  values.exitTimeMs = TemplateScene::kExitTimeMs;
  return values;
}

}  // namespace

TemplateScene::TemplateScene(Frame frame, std::string returnTo)
    : Screen(std::move(frame), templateValues(std::move(returnTo))) {}

void TemplateScene::build(platform::Group& view, const Record& /*params*/) {
  // The content, from the colour scheme active now, into this visit's view.
  const Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();

  platform::ButtonOptions b = navButtonOptions(
      kit().textures, kit().skins, {.frame = "button_long", .fallbackWidth = 160, .fallbackHeight = 44});
  b.label = "tap me";
  b.fontSize = 18;
  b.onRelease = whileActive([this](platform::Button& button, const platform::TouchEvent&) {
    ++taps_;
    playSound("click");
    button.setLabel("tapped " + std::to_string(taps_));
  });
  auto button = view.insert(platform::newButton(kit().stage, std::move(b)));
  button->x = g.C.x;
  button->y = g.C.y + 40;
  // The handle is what button() reads; the view keeps the button itself alive.
  button_ = button;
  addElement(button, kButtonMotion);

  auto seconds = view.insert(
      platform::newText(kit().stage.fonts(), TextOptions{"", "vadovezad", 15, 0, TextAlign::center}));
  seconds->x = g.C.x;
  seconds->y = g.C.y + 100;
  seconds->fill = colors.subheader().normal;
  secondsText_ = seconds;
  addElement(seconds, kSecondsMotion);

  // The visit's own state starts afresh.
  taps_ = 0;
  seconds_ = 0;
  // Writes "0 s here" right away, since the text was created empty and would stay so until the
  // first tick.
  showSeconds();
}

void TemplateScene::entered(const Record& /*params*/) {
  // A delayed step of the visit: it ends with the visit, so it needs no check of its own.
  visit().every(timers(), 1000, platform::Timers::kForever, [this](const platform::TimerEvent&) {
    ++seconds_;
    showSeconds();
  });
}

void TemplateScene::showSeconds() {
  // The handle gives null when the text is gone, and then there is nothing to update.
  if (auto* text = secondsText_.get()) {
    text->setText(std::to_string(seconds_) + " s here");
  }
}

std::string TemplateScene::status() const {
  const auto* text = secondsText_.get();
  return text != nullptr ? text->text() : std::string();
}

}  // namespace zarnick::ui
