/*
 * Builds the game's controls from display objects: each constructor inserts its parts and
 * registers listeners, and later changes go through one method that repaints or repositions them.
 * A pressed button holds the touch focus until release, or hands the touch to an enclosing scroll
 * view once the finger moves far enough vertically. The scroll view follows the finger and then
 * glides on frame callbacks, while the text field edits through the stage's keyboard focus. The
 * alert is composed of buttons whose release closes it. Callbacks that may remove their widget are
 * copied before they are called.
 */
#include "platform/widgets.hpp"

#include <algorithm>
#include <cmath>

namespace zarnick::platform {

namespace {
// Finds the nearest enclosing view that can scroll. One with scrolling disabled is passed over, so
// a drag can reach a view further out.
ScrollView* scrollingAncestor(const DisplayObject& object) {
  for (Group* p = object.parent(); p; p = p->parent()) {
    if (auto* view = dynamic_cast<ScrollView*>(p); view && !view->isVerticalScrollDisabled()) {
      return view;
    }
  }
  return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------
// Button

Button::Button(const std::shared_ptr<Fonts>& fonts, ButtonOptions options) : options_(std::move(options)) {
  double w = options_.width, h = options_.height;
  if (options_.atlas) {
    default_ = insert(newImage(options_.atlas, options_.defaultFrame));
    over_ = insert(
        newImage(options_.atlas, options_.overFrame.empty() ? options_.defaultFrame : options_.overFrame));
    w = std::max(w, default_->width());
    h = std::max(h, default_->height());
  }
  label_ =
      newText(fonts, TextOptions{options_.label, options_.font, options_.fontSize, 0, TextAlign::center});
  label_->x = options_.labelXOffset;
  label_->y = options_.labelYOffset;
  // Without images a rectangle is the button's face, grown to fit the label: a width of 40 with a
  // label 60 wide gives 60. It goes in before the label, which therefore lies on top.
  if (!options_.atlas) {
    w = std::max(w, label_->width());
    h = std::max(h, label_->height());
    area_ = insert(newRect(w, h));
    area_->isHitTestable = true;
  }
  insert(label_);
  showState(false);
  addTouchListener([this](const TouchEvent& event) { return touch(event); });
  // Taps on a button stop here: what lies under it never hears them.
  addTapListener([](const TapEvent&) { return true; });
}

// A callback that captured a shared pointer to this button would otherwise keep it alive after its
// removal.
void Button::onRemoved() {
  options_.onPress = nullptr;
  options_.onRelease = nullptr;
}

std::shared_ptr<Button> newButton(Stage& stage, ButtonOptions options) {
  return std::make_shared<Button>(stage.fonts(), std::move(options));
}

void Button::showState(bool over) {
  if (default_) {
    // When the over image has no frame, the default one stays visible in both states, so the
    // button never goes blank.
    default_->isVisible = !over || !over_->frame();
    over_->isVisible = over && over_->frame();
    default_->fill = options_.defaultFill;
    over_->fill = options_.overFill;
  }
  if (area_) {
    area_->fill = over ? options_.overFill : options_.defaultFill;
  }
  label_->fill = over ? options_.labelOver : options_.labelDefault;
}

void Button::setEnabled(bool enabled) {
  enabled_ = enabled;
  // Clearing the press here also cancels the release: the coming "ended" finds pressed_ false and
  // onRelease is not called, even if the button is enabled again by then.
  if (!enabled && pressed_) {
    pressed_ = false;
    showState(false);
  }
}

void Button::setLabel(std::string label) {
  label_->setText(std::move(label));
}
std::string Button::label() const {
  return label_->text();
}

void Button::setFillColors(Color defaultFill, Color overFill) {
  options_.defaultFill = defaultFill;
  options_.overFill = overFill;
  // The fills reach the display objects only through showState, so new colours need a repaint.
  showState(pressed_);
}

void Button::setLabelColors(Color defaultColor, Color overColor) {
  options_.labelDefault = defaultColor;
  options_.labelOver = overColor;
  showState(pressed_);
}

bool Button::inside(const TouchEvent& event) const {
  const auto local = contentToLocal({event.x, event.y});
  if (!local) {
    return false;
  }
  // Only the image or rectangle counts, not a label that sticks out of it. The face's bounds are
  // relative to its own position, so that position is subtracted first.
  const DisplayObject* face = default_ ? static_cast<const DisplayObject*>(default_.get()) : area_.get();
  return face->localBounds().contains({local->x - face->x, local->y - face->y});
}

bool Button::touch(const TouchEvent& event) {
  if (!enabled_) {
    return false;
  }
  Stage& stage = *event.stage;
  switch (event.phase) {
    case TouchPhase::began:
      // With the focus, moves and the release arrive here even when the finger has left the
      // button.
      stage.setFocus(this, event.id);
      pressed_ = true;
      showState(true);
      // A copy: the callback may remove the button, which drops the options' own.
      if (auto onPress = options_.onPress) {
        onPress(*this, event);
      }
      break;
    case TouchPhase::moved:
      if (!pressed_) {
        break;
      }
      if (ScrollView* view = scrollingAncestor(*this);
          view && std::abs(event.y - event.yStart) > kScrollSlop) {
        // The press is dropped before the view takes the focus. The rest of the touch goes to the
        // view, so this button sees no "ended" and calls no onRelease.
        pressed_ = false;
        showState(false);
        view->takeFocus(event);
        break;
      }
      // Leaving the face only changes the look. pressed_ stays set, so sliding back lights the
      // button again and a release there counts.
      showState(inside(event));
      break;
    case TouchPhase::ended:
    case TouchPhase::cancelled: {
      // Decided before the state is cleared. A cancelled touch, or a finger lifted outside the
      // face, ends the press without a call.
      const bool release = pressed_ && event.phase == TouchPhase::ended && inside(event);
      // Press, focus and look are settled before onRelease runs, since that callback may remove
      // the button or start something new.
      pressed_ = false;
      stage.setFocus(nullptr, event.id);
      showState(false);
      if (auto onRelease = options_.onRelease; release && onRelease) {
        onRelease(*this, event);
      }
      break;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// ScrollView

ScrollView::ScrollView(ScrollViewOptions options) : options_(options) {
  setClip(Bounds{-options_.width / 2, -options_.height / 2, options_.width / 2, options_.height / 2, false});
  background_ = insert(newRect(options_.width, options_.height));
  background_->fill = options_.backgroundColor;
  background_->isVisible = !options_.hideBackground;
  // The view takes touches over its whole area, background shown or not.
  background_->isHitTestable = true;
  content_ = insert(newGroup());
  place();
  addTouchListener([this](const TouchEvent& event) { return touch(event); });
}

std::shared_ptr<ScrollView> newScrollView(ScrollViewOptions options) {
  return std::make_shared<ScrollView>(options);
}

// Content is measured from its local y = 0 down to its lowest point. With yMax 500, paddings of 10
// and 10 and a height of 300, the limit is 520 - 300 = 220; content shorter than the view gives 0.
double ScrollView::maxScrollY() const {
  const Bounds b = content_->localBounds();
  const double contentHeight =
      (b.empty ? 0 : std::max(0.0, b.yMax)) + options_.topPadding + options_.bottomPadding;
  return std::max(0.0, contentHeight - options_.height);
}

void ScrollView::scrollToY(double y) {
  glide_.reset();
  scrollY_ = std::clamp(y, 0.0, maxScrollY());
  place();
}

// The view's origin is its centre, so the content starts from the top left corner and moves up as
// scrollY_ grows. With height 300, top padding 10 and scroll 50, y is -150 + 10 - 50 = -190.
void ScrollView::place() {
  content_->x = -options_.width / 2 + options_.leftPadding;
  content_->y = -options_.height / 2 + options_.topPadding - scrollY_;
}

void ScrollView::setVerticalScrollDisabled(bool disabled) {
  options_.verticalScrollDisabled = disabled;
  dragging_ = dragging_ && !disabled;
}

void ScrollView::takeFocus(const TouchEvent& event) {
  if (options_.verticalScrollDisabled) {
    return;
  }
  // The drag starts where the touch began on the content, so the content has followed the finger.
  startDrag(event, event.yStart);
  dragTo(event);
}

void ScrollView::startDrag(const TouchEvent& event, double fromY) {
  event.stage->setFocus(this, event.id);
  // Touching a gliding view stops it where it is.
  glide_.reset();
  dragging_ = true;
  dragStartY_ = fromY;
  // The drag is measured from this start rather than summed step by step, so movement held back at
  // an edge does not build up an error.
  dragStartScroll_ = scrollY_;
  speed_ = 0;
  lastY_ = event.y;
  lastMs_ = event.timeMs;
}

void ScrollView::dragTo(const TouchEvent& event) {
  // Content moves with the finger, so scroll runs against y: starting at scroll 40, a finger going
  // from 200 to 170 asks for 70.
  const double wanted = dragStartScroll_ - (event.y - dragStartY_);
  const double top = 0, end = maxScrollY();
  // Without a runtime there are no frames to spring back on, so the scroll stops hard at the
  // edges. With one it may pass them, by a kEdgeGive share of the extra distance.
  if (!options_.runtime) {
    scrollY_ = std::clamp(wanted, top, end);
  } else if (wanted < top) {
    scrollY_ = top + (wanted - top) * kEdgeGive;
  } else if (wanted > end) {
    scrollY_ = end + (wanted - end) * kEdgeGive;
  } else {
    scrollY_ = wanted;
  }
  // Events with the same time would divide by zero. They are skipped without updating lastY_, so
  // their movement counts in the next sample.
  if (event.timeMs > lastMs_) {
    const double sample = -(event.y - lastY_) / (event.timeMs - lastMs_);
    // Speed is in content units per millisecond, weighted towards the newest sample: 2 after an
    // earlier 1 gives 0.8 * 2 + 0.2 * 1 = 1.8.
    speed_ = 0.8 * sample + 0.2 * speed_;
    lastY_ = event.y;
    lastMs_ = event.timeMs;
  }
  place();
}

void ScrollView::release(const TouchEvent& event) {
  dragging_ = false;
  event.stage->setFocus(nullptr, event.id);
  if (!options_.runtime) {
    return;
  }
  // A finger that rested before letting go gives no flick.
  if (event.timeMs - lastMs_ > 100) {
    speed_ = 0;
  }
  // Beyond an edge the glide is needed even at no speed, because it is what brings the content
  // back.
  const bool outside = scrollY_ < 0 || scrollY_ > maxScrollY();
  if (!outside && std::abs(speed_) < kStopSpeed) {
    return;
  }
  // The first frame measures its step from this moment. The callback captures this and lasts as
  // long as glide_ holds it.
  glideMs_ = options_.runtime->clock().nowMs();
  glide_ = options_.runtime->onFrame([this](const FrameEvent& frame) { glideFrame(frame.timeMs); });
  options_.runtime->requestFrame();
}

void ScrollView::glideFrame(double nowMs) {
  const double dt = std::max(0.0, nowMs - glideMs_);
  glideMs_ = nowMs;
  const double end = maxScrollY();
  // The nearest edge when outside the range, or scrollY_ itself when inside, so the exact
  // comparison below simply asks whether the view is past an edge.
  const double edge = scrollY_ < 0 ? 0 : scrollY_ > end ? end : scrollY_;
  if (edge != scrollY_) {
    // Past an edge: what speed is left is spent quickly, then the edge springs back.
    speed_ *= std::exp(-dt / kSpringTimeConstant);
    scrollY_ += speed_ * dt;
    const double over = scrollY_ - edge;
    scrollY_ = edge + over * std::exp(-dt / kSpringTimeConstant);
    // Exponential decay never quite reaches the edge, so the last half unit is closed in one step
    // once the motion is slow.
    if (std::abs(scrollY_ - edge) < 0.5 && std::abs(speed_) < kStopSpeed) {
      scrollY_ = edge;
      speed_ = 0;
    }
  } else {
    // Decay by elapsed time makes the slowing independent of frame rate: two frames of 8 ms reduce
    // the speed as much as one of 16.
    speed_ *= std::exp(-dt / kGlideTimeConstant);
    scrollY_ += speed_ * dt;
    // A glide that has just crossed an edge keeps its speed and goes on in the spring branch on
    // the next frame.
    if (std::abs(speed_) < kStopSpeed && scrollY_ >= 0 && scrollY_ <= end) {
      speed_ = 0;
    }
  }
  place();
  // Zero is assigned outright by the branches above, so it can be compared exactly as the sign
  // that the motion is over.
  if (speed_ == 0 && scrollY_ >= 0 && scrollY_ <= end) {
    glide_.reset();
  } else {
    options_.runtime->requestFrame();  // still gliding
  }
}

bool ScrollView::touch(const TouchEvent& event) {
  if (options_.verticalScrollDisabled) {
    // A view that cannot scroll declines the touch, leaving it to its parents and whatever lies
    // beneath.
    return false;
  }
  switch (event.phase) {
    case TouchPhase::began:
      startDrag(event, event.y);
      break;
    case TouchPhase::moved:
      if (dragging_) {
        dragTo(event);
      }
      break;
    case TouchPhase::ended:
    case TouchPhase::cancelled:
      if (dragging_) {
        release(event);
      } else {
        // Scrolling may have been disabled and enabled again during the touch, which ends the drag
        // but leaves the focus to be released here.
        event.stage->setFocus(nullptr, event.id);
      }
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------
// TextField

namespace {
constexpr double kFieldPadding = 4;
}

TextField::TextField(Stage& stage, TextFieldOptions options) : stage_(stage), options_(std::move(options)) {
  setClip(Bounds{-options_.width / 2, -options_.height / 2, options_.width / 2, options_.height / 2, false});
  auto border = insert(newRect(options_.width, options_.height));
  border->fill = options_.borderColor;
  border->isHitTestable = true;
  // Two units smaller than the border rectangle, which leaves one unit of it showing on each side.
  auto inner = insert(newRect(options_.width - 2, options_.height - 2));
  inner->fill = options_.backgroundColor;
  shown_ =
      insert(newText(stage.fonts(), TextOptions{"", options_.font, options_.fontSize, 0, TextAlign::left}));
  cursor_ = insert(newRect(1.5, options_.fontSize * 1.1));
  cursor_->fill = options_.textColor;
  // A maxLength of 0 means no limit. The starting text is cut to the limit without calling onEdit.
  text_ = options_.maxLength > 0 ? utf8Prefix(options_.text, options_.maxLength) : options_.text;
  refresh();
  addTapListener([this](const TapEvent& event) {
    event.stage->setKeyboardFocus(this);
    return true;
  });
  // Touches on the field are its own (a tap focuses it); nothing beneath hears them.
  addTouchListener([](const TouchEvent&) { return true; });
}

std::shared_ptr<TextField> newTextField(Stage& stage, TextFieldOptions options) {
  return std::make_shared<TextField>(stage, std::move(options));
}

// Every change of text or focus ends here, so the placeholder, text position and cursor always
// agree with text_ and focused_.
void TextField::refresh() {
  const bool placeholder = text_.empty() && !focused_;
  shown_->setText(placeholder ? options_.placeholder : text_);
  shown_->fill = placeholder ? options_.placeholderColor : options_.textColor;
  const double left = -options_.width / 2 + kFieldPadding;
  const double room = options_.width - 2 * kFieldPadding - 2;
  // While typing past the right edge the end of the text stays in view.
  const double overflow = std::max(0.0, shown_->width() - room);
  // The text's x is its centre. With width 200, left is -96 and room is 190; focused text 210 wide
  // overflows by 20, so x is -96 + 105 - 20 = -11 and its right end sits at 94, with the cursor at
  // 95. Without focus the start of the text shows instead.
  shown_->x = left + shown_->width() / 2 - (focused_ ? overflow : 0);
  cursor_->isVisible = focused_;
  cursor_->x = std::min(left + shown_->width(), left + room) + 1;
  if (placeholder) {
    cursor_->x = left + 1;
  }
}

void TextField::notify(const std::string& phase) {
  // A copy: the callback may remove the field, which drops the options' own.
  if (auto onEdit = options_.onEdit) {
    onEdit(phase, text_);
  }
}

void TextField::onRemoved() {
  options_.onEdit = nullptr;
}

// Text set by the program is not reported; onEdit hears only typing, submitting and focus changes.
void TextField::setText(std::string_view text) {
  text_ = options_.maxLength > 0 ? utf8Prefix(text, options_.maxLength) : std::string(text);
  refresh();
}

void TextField::setMaxLength(std::size_t maxLength) {
  options_.maxLength = maxLength;
  // Passes a copy, so the view setText receives does not point into the string it assigns. A lower
  // limit shortens the current text at once.
  setText(std::string(text_));
}

void TextField::keyboardText(std::string_view utf8) {
  std::string next = text_ + std::string(utf8);
  if (options_.maxLength > 0) {
    next = utf8Prefix(next, options_.maxLength);
  }
  // Typing into a full field is cut back to the same text, and then no "editing" is sent.
  if (next == text_) {
    return;
  }
  text_ = std::move(next);
  refresh();
  notify("editing");
}

void TextField::keyboardKey(std::string_view key) {
  if (key == "deleteBackward" && !text_.empty()) {
    text_ = utf8DropLast(text_);
    refresh();
    notify("editing");
  } else if (key == "submit") {
    // "submitted" comes first; giving up the keyboard then calls keyboardFocusChanged, which sends
    // "ended".
    notify("submitted");
    stage_.setKeyboardFocus(nullptr);
  }
}

void TextField::keyboardFocusChanged(bool focused) {
  // Set before refresh, which reads it to choose between placeholder and text and to show the
  // cursor.
  focused_ = focused;
  refresh();
  notify(focused ? "began" : "ended");
}

// ---------------------------------------------------------------------------------------------------
// ActivityIndicator

namespace {
constexpr int kSpokes = 12;
// Twelve steps of about 83.3 ms each make one full turn a second.
constexpr double kStepMs = 1000.0 / kSpokes;
}  // namespace

ActivityIndicator::ActivityIndicator(Runtime& runtime, double radius, Color color) : runtime_(runtime) {
  for (int i = 0; i < kSpokes; ++i) {
    auto spoke = insert(newRoundedRect(radius * 0.18, radius * 0.5, radius * 0.09));
    // Spokes stand 30 degrees apart, clockwise from the top: spoke 3 is at 90 degrees, which puts
    // it at x = 0.7 * radius and y = 0. Alpha rises from 0.3125 on the first to 1 on the last.
    const double angle = 360.0 * i / kSpokes;
    const double r = angle * 3.14159265358979323846 / 180;
    spoke->x = std::sin(r) * radius * 0.7;
    spoke->y = -std::cos(r) * radius * 0.7;
    spoke->rotation = angle;
    spoke->fill = color;
    // The leading spoke is darkest; the trail fades behind it.
    spoke->alpha = 0.25 + 0.75 * (i + 1) / kSpokes;
  }
  isVisible = false;
}

std::shared_ptr<ActivityIndicator> newActivityIndicator(Stage& stage, double radius, Color color) {
  return std::make_shared<ActivityIndicator>(stage.runtime(), radius, color);
}

void ActivityIndicator::start() {
  // A second start changes nothing, so the turn in progress keeps its phase.
  if (isAnimating() || isRemoved()) {
    return;
  }
  isVisible = true;
  startedMs_ = runtime_.clock().nowMs();
  // A step on a timer rather than a look every frame, so the loop rests between steps.
  timer_ = spin_.every(runtime_.timers(), kStepMs, Timers::kForever, [this](const TimerEvent& event) {
    // The step comes from elapsed time, not from counting calls, so a late timer skips ahead
    // instead of slowing the spin: 260 ms gives step 3, a rotation of 90 degrees.
    step_ = static_cast<int>((event.timeMs - startedMs_) / kStepMs) % kSpokes;
    rotation = 360.0 * step_ / kSpokes;
  });
}

void ActivityIndicator::stop() {
  spin_.reset();
  timer_ = {};
  isVisible = false;
}

// ---------------------------------------------------------------------------------------------------
// Alert

namespace {
constexpr double kAlertWidth = 270;
constexpr double kAlertButtonHeight = 44;
constexpr double kAlertTextWidth = 238;
const Color kAlertBlue{0, 0.48, 1, 1};
const Color kAlertLine{0.78, 0.78, 0.8, 1};
}  // namespace

Alert::Alert(Stage& stage, AlertOptions options) : options_(std::move(options)) {
  // At least one button is needed for the player to close the alert, so an empty list becomes
  // "OK". Beyond three, the rest are dropped.
  if (options_.buttons.empty()) {
    options_.buttons = {"OK"};
  }
  if (options_.buttons.size() > 3) {
    options_.buttons.resize(3);
  }
  const Screen& screen = stage.screen();
  x = screen.contentWidth / 2;
  y = screen.contentHeight / 2;

  // Goes in first and so lies under everything else. Touches that miss the buttons, including
  // those on the panel, end up here and stop, keeping the game beneath from hearing them.
  auto dim = insert(newRect(screen.visibleWidth(), screen.visibleHeight()));
  dim->fill = Color{0, 0, 0, 0.4};
  dim->isHitTestable = true;
  dim->addTouchListener([](const TouchEvent&) { return true; });
  dim->addTapListener([](const TapEvent&) { return true; });

  const auto& fonts = stage.fonts();
  auto title =
      newText(fonts, TextOptions{options_.title, "vadovezad-bold", 17, kAlertTextWidth, TextAlign::center});
  auto message =
      newText(fonts, TextOptions{options_.message, "vadovezad", 13, kAlertTextWidth, TextAlign::center});
  // An empty message takes no room, not even its gap of 4. With a title 20 high and a message 16
  // high this is 20 + 20 + 4 + 16 + 20 = 80; one row of buttons makes the panel 124 high, with its
  // top at -62.
  const double textHeight =
      20 + title->height() + (options_.message.empty() ? 0 : 4 + message->height()) + 20;
  const bool stacked = options_.buttons.size() > 2;
  const double buttonsHeight =
      kAlertButtonHeight * (stacked ? static_cast<double>(options_.buttons.size()) : 1);
  const double height = textHeight + buttonsHeight;
  const double top = -height / 2;

  auto panel = insert(newRoundedRect(kAlertWidth, height, 12));
  panel->fill = Color{0.97, 0.97, 0.97, 1};
  title->x = 0;
  title->y = top + 20 + title->height() / 2;
  title->fill = Color{0, 0, 0, 1};
  insert(title);
  message->y = top + 20 + title->height() + 4 + message->height() / 2;
  message->fill = Color{0, 0, 0, 1};
  if (!options_.message.empty()) {
    insert(message);
  }

  const double buttonsTop = top + textHeight;
  const auto count = options_.buttons.size();
  const double buttonWidth = stacked || count == 1 ? kAlertWidth : kAlertWidth / 2;
  auto line = insert(newRect(kAlertWidth, 1));
  line->fill = kAlertLine;
  line->y = buttonsTop;
  for (std::size_t i = 0; i < count; ++i) {
    ButtonOptions b;
    b.label = options_.buttons[i];
    // The last of several buttons is bold; a single one is not.
    b.font = i + 1 == count && count > 1 ? "vadovezad-bold" : "vadovezad";
    b.fontSize = 17;
    b.width = buttonWidth - 1;
    b.height = kAlertButtonHeight - 1;
    b.defaultFill = Color{0, 0, 0, 0};
    b.overFill = Color{0.85, 0.85, 0.87, 1};
    b.labelDefault = kAlertBlue;
    b.labelOver = kAlertBlue;
    // Buttons are numbered from 1 in the event, which leaves 0 for cancel.
    const int index = static_cast<int>(i) + 1;
    b.onRelease = [this, index](Button&, const TouchEvent&) { close(AlertEvent{"clicked", index}); };
    auto button = insert(newButton(stage, std::move(b)));
    if (stacked) {
      // Positions are centres, so three stacked buttons sit 22, 66 and 110 below buttonsTop, with
      // a separator above each but the first.
      button->y = buttonsTop + kAlertButtonHeight * (static_cast<double>(i) + 0.5);
      if (i > 0) {
        auto sep = insert(newRect(kAlertWidth, 1));
        sep->fill = kAlertLine;
        sep->y = buttonsTop + kAlertButtonHeight * static_cast<double>(i);
      }
    } else {
      // Two buttons share the width of 270, with centres at -67.5 and 67.5.
      button->x = count == 1 ? 0 : (i == 0 ? -kAlertWidth / 4 : kAlertWidth / 4);
      button->y = buttonsTop + kAlertButtonHeight / 2;
    }
    buttons_.push_back(button);
  }
  if (!stacked && count == 2) {
    auto sep = insert(newRect(1, kAlertButtonHeight));
    sep->fill = kAlertLine;
    sep->y = buttonsTop + kAlertButtonHeight / 2;
  }
}

// Both the buttons and cancel come through here, and open_ lets only the first one through, so
// onComplete runs at most once.
void Alert::close(const AlertEvent& event) {
  if (!open_) {
    return;
  }
  open_ = false;
  // The callback may outlive this alert's removal: keep what it needs on the stack.
  auto callback = options_.onComplete;
  // The alert leaves the overlay before the callback runs, so a callback that shows another alert
  // does not find this one still in place.
  removeSelf();
  if (callback) {
    callback(event);
  }
}

void Alert::cancel() {
  close(AlertEvent{"cancelled", 0});
}

std::shared_ptr<Alert> showAlert(Stage& stage, AlertOptions options) {
  // In the overlay layer the alert lies above the scene and above overlay objects added earlier.
  return stage.overlayLayer().insert(std::make_shared<Alert>(stage, std::move(options)));
}

}  // namespace zarnick::platform
