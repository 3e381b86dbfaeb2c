#include "ui/templateScene.hpp"

#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::ui {

using platform::TextAlign;
using platform::TextOptions;

namespace {
constexpr double kStaggerMs = 33;
constexpr double kDismissMs = 267;
}  // namespace

void TemplateScene::create(platform::Group& view, const Record& /*params*/) {
  // 1. The back route, first: the back key reads it from now on.
  s_.route = platform::ReturnRoute{returnTo_, Record{{"direction", 1}}, Record::object()};

  // 2. The items, from the colour scheme active now, into this visit's view.
  const Colors colors(s_.skins);
  const platform::Screen& screen = s_.stage.screen();
  const double cx = screen.contentWidth / 2;
  const double cy = screen.contentHeight / 2;
  auto background = view.insert(platform::newRect(screen.visibleWidth(), screen.visibleHeight()));
  background->x = cx;
  background->y = cy;
  background->fill = colors.bkg();

  auto title = view.insert(platform::newText(
      s_.stage.fonts(), TextOptions{"template", "vadovezad-bold", 26, 0, TextAlign::center}));
  title->x = cx;
  title->y = cy - 120;
  title->fill = colors.header().normal;

  platform::ButtonOptions b = navButtonOptions(
      s_.textures, s_.skins, {.frame = "button_long", .fallbackWidth = 160, .fallbackHeight = 44});
  b.label = "tap me";
  b.fontSize = 18;
  b.onRelease = [this](platform::Button& button, const platform::TouchEvent&) {
    if (!isActive) {
      return;
    }
    ++taps_;
    s_.sounds.play("click");
    button.setLabel("tapped " + std::to_string(taps_));
  };
  auto button = view.insert(platform::newButton(s_.stage, std::move(b)));
  button->x = cx;
  button->y = cy;
  button_ = button;

  auto seconds = view.insert(
      platform::newText(s_.stage.fonts(), TextOptions{"", "vadovezad", 15, 0, TextAlign::center}));
  seconds->x = cx;
  seconds->y = cy + 60;
  seconds->fill = colors.subheader().normal;
  secondsText_ = seconds;
  items_ = {title, button, seconds};

  // 3. The visit's own state starts afresh.
  taps_ = 0;
  seconds_ = 0;
  showSeconds();
}

void TemplateScene::willEnter(const Record& params) {
  double delay = 0;
  for (const auto& item : items_) {
    s_.animation.show(item.get(), {.delay = delay});
    delay += kStaggerMs;
  }
  visit().after(s_.timers, 1, [this, params] { enter(params); });
}

void TemplateScene::enter(const Record& /*params*/) {
  isActive = true;
  // A delayed step of the visit: it ends with the visit, so it needs no check of its own.
  visit().every(s_.timers, 1000, platform::Timers::kForever, [this](const platform::TimerEvent&) {
    ++seconds_;
    showSeconds();
  });
}

void TemplateScene::exit(const Record& params) {
  const double direction = params.value("direction", 1.0);
  double delay = 0;
  for (const auto& item : items_) {
    s_.animation.dismiss(item.get(), {.delay = delay, .direction = direction});
    delay += kStaggerMs;
  }
  exitSceneTransitionTime = kDismissMs + delay;
}

void TemplateScene::showSeconds() {
  if (auto* text = secondsText_.get()) {
    text->setText(std::to_string(seconds_) + " s here");
  }
}

std::string TemplateScene::status() const {
  const auto* text = secondsText_.get();
  return text != nullptr ? text->text() : std::string();
}

}  // namespace zarnick::ui
