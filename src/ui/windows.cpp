/*
 * Builds modal windows, animates them in and out and keeps the stack of those open. A window moves
 * one way through its states: built by the constructor, shown by show(), closing by hide() and
 * closed when the hiding animation ends. The state guards the calls and the late animation
 * callbacks, and active_ opens the buttons to taps only between the end of the opening animation
 * and the start of the closing one. The overlay layer holds the windows; the stack holds weak
 * pointers, so it must skip entries that have expired.
 */
#include "ui/windows.hpp"

#include <algorithm>

#include "core/plimLib.hpp"
#include "ui/scriptLines.hpp"

namespace zarnick::ui {

using platform::Button;
using platform::ButtonOptions;

namespace {
constexpr double kPopInterval = 33;
constexpr double kDimFadeMs = 167, kDimFadeDelayMs = 67;
constexpr double kButtonOverlap = 5;
const platform::Color kDim{0, 0, 0, 160.0 / 255};
}  // namespace

WindowObject::WindowObject(Windows& windows, WindowOptions options)
    : windows_(windows), options_(std::move(options)) {
  build();
}

// Runs inside the constructor, before a shared pointer owns the window, so shared_from_this()
// cannot be used here. The button handlers capture `this` and act later.
void WindowObject::build() {
  const Colors& colors = windows_.colors_;
  const TextureSet* main = windows_.textures_.main();
  const auto sheet = main ? main->sheet() : nullptr;
  const core::ScreenGeometry& g = windows_.geometry_;

  std::vector<WindowButtonSpec> specs = options_.buttons;
  if (options_.defaultButtonLabel) {
    specs.push_back({.label = *options_.defaultButtonLabel});
  }
  const bool decorated = std::any_of(specs.begin(), specs.end(),
                                     [](const auto& s) { return !s.icon.empty() || !s.caption.empty(); });
  // No button at all leaves a plain strip, and a single icon or caption among the buttons is
  // enough to give the whole row the bar for icons.
  bar_ = specs.empty() ? Windows::kStrip : decorated ? Windows::kBarWithIcons : Windows::kBar;
  const double frame = 40 + bar_;
  const double cap = options_.isFixed ? Windows::kFixedCap : Windows::kCap;
  // Works back from the height cap to the room left for content. With a cap of 400, a bar of 60
  // and a padding of 10, it is 400 - 100 - 20 = 280. Content 500 high then gets an area of 280 +
  // 20 = 300 and a window of exactly 400; content 100 high gets 120 and a window of 220.
  const double largestVisible = cap - frame - 2 * Windows::kPadding;
  const double contentHeight = options_.content ? options_.content->height() : 0;
  contentArea_ = std::min(contentHeight, largestVisible) + 2 * Windows::kPadding;
  height_ = contentArea_ + frame;
  // Vertical positions in the panel are measured from its centre, so the top edge is negative.
  const double top = -height_ / 2, bottom = height_ / 2;

  // The dim is centred on the window, not on the screen. At three times the screen's size it still
  // covers the screen when the window's centre is moved by up to one whole screen width or height.
  background_ = insert(platform::newRect(3 * g.W, 3 * g.H));
  background_->fill = kDim;
  background_->isHitTestable = true;
  // Both listeners claim the event, so that touches beside the panel do not go on to the scene
  // beneath.
  background_->addTouchListener([](const platform::TouchEvent&) { return true; });
  background_->addTapListener([](const platform::TapEvent&) { return true; });

  panel_ = insert(platform::newGroup());
  auto border = panel_->insert(platform::newRoundedRect(Windows::kWidth, height_, 15));
  border->fill = colors.windowBorder();
  // Being 4 smaller each way leaves 2 units of the border showing on every side, and the corner
  // radius shrinks by the same 2, from 15 to 13.
  auto inner = panel_->insert(platform::newRoundedRect(Windows::kWidth - 4, height_ - 4, 13));
  inner->fill = colors.windowTitleBkg();
  if (options_.onEdgeTap) {
    inner->addTapListener([this](const platform::TapEvent& event) { return options_.onEdgeTap(event); });
  }
  auto titleLine = panel_->insert(platform::newRect(Windows::kWidth, 2));
  titleLine->fill = colors.windowBorder();
  titleLine->y = top + 35;
  if (!specs.empty()) {
    auto barLine = panel_->insert(platform::newRect(Windows::kWidth, 2));
    barLine->fill = colors.windowBorder();
    barLine->y = bottom - (bar_ + 3);
  } else {
    auto strip = panel_->insert(platform::newRoundedRect(Windows::kWidth - 4, 26, 13));
    strip->fill = colors.bkg();
    strip->y = bottom - 15;
  }
  auto title = panel_->insert(windows_.graphicText_.make(
      {.text = options_.title, .fontSize = 18, .fillColor = colors.header().normal}));
  title->y = top + 18;

  // The content area between the two separators.
  auto area = panel_->insert(platform::newRect(Windows::kWidth - 4, contentArea_));
  area->fill = colors.bkg();
  // The middle of the space between title bar and button bar, relative to the panel's centre. With
  // 40 above and 60 below it is (40 - 60) / 2 = -10, which is 10 units up.
  area->y = (Windows::kTitleBar - bar_) / 2;
  // Content lower than largestVisible fits whole, so vertical scrolling is switched off for it.
  scroll_ = panel_->insert(platform::newScrollView({.width = Windows::kWidth - 4,
                                                    .height = contentArea_,
                                                    .topPadding = Windows::kPadding,
                                                    .bottomPadding = Windows::kPadding,
                                                    .leftPadding = Windows::kInset,
                                                    .verticalScrollDisabled = contentHeight < largestVisible,
                                                    .hideBackground = true,
                                                    .runtime = &windows_.stage_.runtime()}));
  scroll_->y = area->y;
  if (options_.content) {
    scroll_->insertContent(options_.content);
  }

  const NavButtonStyle& light = colors.active().navButton.light;
  if (!options_.hideCloseButton) {
    close_ = panel_->insert(std::make_shared<Button>(
        windows_.stage_.fonts(), ButtonOptions{.atlas = sheet,
                                               .defaultFrame = "button_small",
                                               .overFrame = "button_small",
                                               .defaultFill = light.bkg.normal,
                                               .overFill = light.bkg.over,
                                               .labelDefault = light.label.normal,
                                               .labelOver = light.label.over,
                                               .onPress = [this](Button&, const auto&) { windows_.click(); },
                                               .onRelease =
                                                   [this](Button&, const auto&) {
                                                     // A release while the window is still opening or
                                                     // already closing does nothing, although the press
                                                     // has made its click.
                                                     if (active_) {
                                                       hide("cancel");
                                                     }
                                                   }}));
    if (main) {
      // The image is null when the atlas lacks the frame; the button then stays without its symbol
      // and still works.
      if (auto x = main->newImage("symbol_x")) {
        x->xScale = x->yScale = 0.6;
        x->fill = light.label.over;
        close_->insert(x);
      }
    }
    // Puts the button's right edge 5 units inside the window's right edge, whatever the button's
    // width.
    close_->x = Windows::kWidth / 2 - 5 - close_->width() / 2;
    close_->y = top + 18;
    close_->isVisible = !options_.delayCloseButton;
  }

  std::vector<double> widths, gaps;
  for (std::size_t i = 0; i < specs.size(); ++i) {
    const WindowButtonSpec& spec = specs[i];
    const NavButtonStyle& style = colors.active().navButtonStyle(spec.colorKey);
    // The handler takes its own copy of onTap, because specs is a local list that is gone when a
    // tap comes. A button without onTap closes the window, and one whose onTap gives false keeps
    // it open. Should onTap close the window itself, the later hide("action") returns at once and
    // the first reason stands.
    auto button = panel_->insert(std::make_shared<Button>(
        windows_.stage_.fonts(), ButtonOptions{.atlas = sheet,
                                               .defaultFrame = spec.key,
                                               .overFrame = spec.key,
                                               .defaultFill = style.bkg.normal,
                                               .overFill = style.bkg.over,
                                               .label = spec.isLabelGraphicText ? std::string() : spec.label,
                                               .labelDefault = style.label.normal,
                                               .labelOver = style.label.over,
                                               .onPress = [this](Button&, const auto&) { windows_.click(); },
                                               .onRelease =
                                                   [this, onTap = spec.onTap](Button&, const auto&) {
                                                     if (!active_) {
                                                       return;
                                                     }
                                                     if (!onTap || onTap()) {
                                                       hide("action");
                                                     }
                                                   }}));
    // The frame's size in the atlas is used for the layout; only without an atlas does the
    // button's own size stand in.
    const double w = main ? main->size(spec.key).width : button->width();
    const double h = main ? main->size(spec.key).height : button->height();
    if (spec.isLabelGraphicText) {
      button->insert(
          windows_.graphicText_.make({.text = spec.label, .fontSize = 15, .fillColor = style.label.normal}));
    }
    if (!spec.icon.empty() && main) {
      if (auto icon = main->newImage(spec.icon)) {
        icon->xScale = icon->yScale = 0.5;
        icon->x = w / 2 - 8;
        icon->y = h / 2 - 12;
        button->insert(icon);
      }
    }
    if (!spec.caption.empty()) {
      auto caption = button->insert(windows_.graphicText_.make(
          {.text = spec.caption, .fontSize = 10, .fillColor = colors.header().normal}));
      caption->y = h / 2 - 5;
    }
    // A delayed button is laid out with the rest, so the row keeps its place for it until it
    // appears.
    button->isVisible = !spec.delay;
    buttons_.push_back(button);
    widths.push_back(w);
    // There is one gap fewer than there are buttons. Each is negative, so neighbours overlap by 5
    // units: two buttons 100 wide take up 195.
    if (i + 1 < specs.size()) {
      gaps.push_back(-kButtonOverlap);
    }
  }
  const std::vector<double> centres = core::plimLib::calcCenters(widths, gaps);
  // The row sits in the middle of the bar, 2 units higher when icons or captions are present.
  const double rowY = bottom - (2 + bar_ / 2) - (decorated ? 2 : 0);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->x = centres[i];
    buttons_[i]->y = rowY;
  }
  // One flag for each button, in the same order as buttons_, which showButtons() relies on.
  popped_.assign(buttons_.size(), false);

  x = options_.x.value_or(g.C.x);
  y = options_.y.value_or(g.C.y);
  // Stays hidden until show(), so a window can be made ahead of time.
  isVisible = false;
}

void WindowObject::dispatch(std::string_view event, const std::string& reason) {
  Record record{{"name", "window"}, {"event", event}};
  // The showing events pass no reason, and their record then has no "reason" key.
  if (!reason.empty()) {
    record["reason"] = reason;
  }
  windows_.stage_.runtime().bus().dispatch(record);
}

void WindowObject::listTappable() const {
  if (!windows_.scriptLines_) {
    return;
  }
  platform::Runtime& runtime = windows_.stage_.runtime();
  for (const auto& button : buttons_) {
    // Buttons still waiting for their delay are left out; showButtons() calls this again as each
    // one arrives.
    if (button->isVisible && !button->isRemoved()) {
      writeTapLine(runtime, button->label(), *button);
    }
  }
  if (close_ && close_->isVisible && !close_->isRemoved()) {
    writeTapLine(runtime, "close", *close_);
  }
}

void WindowObject::show() {
  // A window can be shown only once: no state leads back to built, so a closed window has to be
  // made anew.
  if (state_ != State::built || isRemoved()) {
    return;
  }
  state_ = State::shown;
  isVisible = true;
  dispatch("willShow");
  if (options_.onWillShow) {
    options_.onWillShow();
  }
  // hide() may come while the panel is still opening. The check in the callback then keeps the
  // window from turning active and from reporting "didShow" after "willClose".
  windows_.animation_.show(panel_.get(), {.onComplete = [this] {
                             if (state_ != State::shown) {
                               return;
                             }
                             active_ = true;
                             listTappable();
                             dispatch("didShow");
                             if (options_.onDidShow) {
                               options_.onDidShow();
                             }
                           }});
  // This alpha works on top of the one in kDim, so fading it to 1 ends at a darkness of 160/255,
  // about 63 percent, not at solid black.
  background_->alpha = 0;
  windows_.animation_.tweens().to(*background_, TweenOptions{.time = kDimFadeMs}.set("alpha", 1));
  toFront();
  // Needs a shared pointer to own the window already, which Windows::make() sees to.
  windows_.push(std::static_pointer_cast<WindowObject>(shared_from_this()));
}

// The flags are set before the animations start, so a repeated call does not pop the same button
// twice. Buttons that were visible from the start pop as well.
void WindowObject::showButtons() {
  if (close_ && !closePopped_) {
    closePopped_ = true;
    windows_.animation_.show(close_.get());
  }
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    if (!popped_[i]) {
      popped_[i] = true;
      // The buttons arrive one after another: the first after 33 ms, the second after 66 ms, the
      // third after 99 ms. Each arrival lists the tappable buttons again, unless the window has
      // begun to close by then.
      windows_.animation_.show(buttons_[i].get(),
                               {.delay = kPopInterval * static_cast<double>(i + 1), .onComplete = [this] {
                                  if (state_ == State::shown) {
                                    listTappable();
                                  }
                                }});
    }
  }
}

void WindowObject::hide(const std::string& reason) {
  // The first call decides the reason; later ones, such as a back key during the closing
  // animation, change nothing.
  if (state_ != State::shown) {
    return;
  }
  state_ = State::closing;
  active_ = false;
  // Taken off the stack before "willClose" goes out, so listeners already see the window beneath
  // as the top one, and a handler that asks for open windows does not count this one.
  windows_.drop(this);
  dispatch("willClose", reason);
  if (options_.onWillClose) {
    options_.onWillClose(reason);
  }
  PlimTransition& tweens = windows_.animation_.tweens();
  // Stops an opening animation that is still running, which would otherwise move the panel against
  // the closing one.
  tweens.cancelAll(panel_.get());
  windows_.animation_.hide(panel_.get(), {.onComplete = [this, reason] {
                             state_ = State::closed;
                             // Keep this window alive through its own callbacks.
                             auto self = shared_from_this();
                             removeSelf();
                             dispatch("didClose", reason);
                             if (options_.onDidClose) {
                               options_.onDidClose(reason);
                             }
                           }});
  // The fade-in is cancelled for the same reason. The fade-out is timed to end 67 + 167 = 234 ms
  // after this call.
  tweens.cancelAll(background_.get());
  tweens.to(*background_, TweenOptions{.time = kDimFadeMs, .delay = kDimFadeDelayMs}.set("alpha", 0));
}

std::shared_ptr<WindowObject> Windows::make(WindowOptions options) {
  auto window = std::make_shared<WindowObject>(*this, std::move(options));
  // The layer's hold on the window keeps it alive even when the caller drops the returned pointer.
  stage_.overlayLayer().insert(window);
  return window;
}

void Windows::drop(const WindowObject* window) {
  std::erase_if(stack_, [window](const std::weak_ptr<WindowObject>& w) {
    const auto locked = w.lock();
    // Expired entries are cleared out along the way, so the stack does not gather dead windows.
    return !locked || locked.get() == window;
  });
}

WindowObject* Windows::top() const {
  // Walks from the newest window to the oldest. The plain pointer it gives holds nothing alive, so
  // it is meant for use at once and not for keeping.
  for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
    if (auto w = it->lock(); w && !w->isRemoved()) {
      return w.get();
    }
  }
  return nullptr;
}

bool Windows::isWindowOpen() const {
  return top() != nullptr;
}

std::size_t Windows::openCount() const {
  return static_cast<std::size_t>(std::count_if(stack_.begin(), stack_.end(), [](const auto& w) {
    const auto locked = w.lock();
    return locked && !locked->isRemoved();
  }));
}

void Windows::hideTop() {
  if (WindowObject* window = top()) {
    // The reason lets handlers tell this from the close button's "cancel" and a button's "action".
    window->hide("external");
  }
}

std::shared_ptr<WindowObject> Windows::alertWindow(WindowOptions options) {
  auto content = platform::newGroup();
  // The two bounds points fix the group's height so that it includes a margin of 10 above and
  // below the text. Text 40 high is centred at 10 + 20 = 30 and the second point lies at 60.
  // Across, a width of 260 centred at 140 runs from 10 to 270.
  content->insert(platform::newBoundsPoint(140, 0));
  auto text = content->insert(platform::newText(
      stage_.fonts(), {options.message, "vadovezad", options.fontSize, 260, options.align}));
  text->fill = colors_.header().normal;
  text->x = 140;
  text->y = 10 + text->height() / 2;
  content->insert(platform::newBoundsPoint(140, 10 + text->height() + 10));
  // Replaces any content the caller passed; an alert shows its message only.
  options.content = content;
  // An alert with neither buttons nor a label of its own gets "ok", so it has a button that closes
  // it even when the close button is hidden.
  if (options.buttons.empty() && !options.defaultButtonLabel) {
    options.defaultButtonLabel = "ok";
  }
  auto window = make(std::move(options));
  window->show();
  return window;
}

}  // namespace zarnick::ui
