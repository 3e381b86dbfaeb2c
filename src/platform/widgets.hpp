// Widgets drawn with the display graph: atlas and text-only buttons, a clipped vertical scroll view,
// a one-line text field, an activity indicator and the system's alert dialog drawn in-app.
// Every widget is a group; its listeners capture only itself, so they end with it, and the callbacks
// of its options are dropped when it is removed, so a callback may capture what holds the widget (a
// window its close button closes) without keeping it alive.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/stage.hpp"

namespace zarnick::platform {

class Button;
class ScrollView;

struct ButtonOptions {
  // With an atlas: a framed button of defaultFrame (and overFrame while pressed; the default frame
  // when empty). Without one: a text-only button whose touch area is width x height (at least the
  // label), drawn as a rectangle of the state's fill colour (fully transparent by default).
  std::shared_ptr<const Atlas> atlas;
  std::string defaultFrame;
  std::string overFrame;
  Color defaultFill{1, 1, 1, 1};
  Color overFill{1, 1, 1, 1};
  std::string label;
  std::string font = "vadovezad";
  double fontSize = 15;
  Color labelDefault{0, 0, 0, 1};
  Color labelOver{0, 0, 0, 1};
  double labelXOffset = 0, labelYOffset = 0;
  double width = 0, height = 0;
  std::function<void(Button&, const TouchEvent&)> onPress;
  // Only for a release inside the button; a touch that leaves and comes back still counts.
  std::function<void(Button&, const TouchEvent&)> onRelease;
};

class Button : public Group {
 public:
  Button(const std::shared_ptr<Fonts>& fonts, ButtonOptions options);

  [[nodiscard]] bool isPressed() const { return pressed_; }
  void setEnabled(bool enabled);
  [[nodiscard]] bool isEnabled() const { return enabled_; }
  void setLabel(std::string label);
  [[nodiscard]] std::string label() const;
  void setFillColors(Color defaultFill, Color overFill);
  void setLabelColors(Color defaultColor, Color overColor);
  [[nodiscard]] Text* labelText() const { return label_.get(); }

  // A scroll view's content drag steals the touch from a pressed button.
  static constexpr double kScrollSlop = 10;

 protected:
  void onRemoved() override;

 private:
  bool touch(const TouchEvent& event);
  void showState(bool over);
  [[nodiscard]] bool inside(const TouchEvent& event) const;

  ButtonOptions options_;
  std::shared_ptr<Image> default_, over_;
  std::shared_ptr<Shape> area_;
  std::shared_ptr<Text> label_;
  bool pressed_ = false;  // the touch is held on the button
  bool enabled_ = true;
};

std::shared_ptr<Button> newButton(Stage& stage, ButtonOptions options);

struct ScrollViewOptions {
  double width = 200, height = 200;
  double topPadding = 0, bottomPadding = 0, leftPadding = 0, rightPadding = 0;
  bool verticalScrollDisabled = false;
  bool hideBackground = false;
  Color backgroundColor{1, 1, 1, 1};
  // With the runtime's frames the view scrolls as on a phone: a flick carries on and slows down, and
  // the edges give under the finger and spring back. Without it the content stops where it is let go.
  Runtime* runtime = nullptr;
};

// A view of width x height centred on its origin that shows the part of its content group inside
// it. Content is laid out from its own (0, 0) at the view's top-left corner inside the padding; y
// grows downward. Dragging moves the content, kept between the top and the end of the content (or,
// with the runtime's frames, let past them elastically and carried on by a flick).
class ScrollView : public Group {
 public:
  explicit ScrollView(ScrollViewOptions options);

  Group& content() { return *content_; }
  template <class T>
  std::shared_ptr<T> insertContent(std::shared_ptr<T> object) {
    return content_->insert(std::move(object));
  }

  void setVerticalScrollDisabled(bool disabled);
  [[nodiscard]] bool isVerticalScrollDisabled() const { return options_.verticalScrollDisabled; }
  // How far the content is scrolled up, from 0 to maxScrollY() (beyond them only while an elastic
  // edge gives).
  [[nodiscard]] double scrollY() const { return scrollY_; }
  [[nodiscard]] double maxScrollY() const;
  // Jumps there (kept between the ends), stopping any glide.
  void scrollToY(double y);
  // A flick's glide or an edge's spring-back is under way.
  [[nodiscard]] bool isGliding() const { return glide_.active(); }

  static constexpr double kEdgeGive = 0.5;  // the share of a drag past an edge that moves the content
  static constexpr double kGlideTimeConstant = 325;  // ms for a flick to lose about two thirds of its speed
  static constexpr double kSpringTimeConstant = 80;  // ms for an edge to take back about two thirds
  static constexpr double kStopSpeed = 0.02;         // units per ms below which a glide ends
  // Hands a touch that started on the content (a button in it) over to the view's drag.
  void takeFocus(const TouchEvent& event);
  [[nodiscard]] const ScrollViewOptions& options() const { return options_; }

 private:
  bool touch(const TouchEvent& event);
  void place();
  // Takes the touch focus and starts a drag whose finger was at fromY when the content was where it is.
  void startDrag(const TouchEvent& event, double fromY);
  void dragTo(const TouchEvent& event);
  void release(const TouchEvent& event);
  void glideFrame(double nowMs);

  ScrollViewOptions options_;
  std::shared_ptr<Shape> background_;
  std::shared_ptr<Group> content_;
  double scrollY_ = 0;
  double dragStartY_ = 0, dragStartScroll_ = 0;
  bool dragging_ = false;
  // The finger's speed (scroll units per ms) and the last sample it was taken from.
  double speed_ = 0, lastY_ = 0, lastMs_ = 0;
  double glideMs_ = 0;
  Subscription glide_;
};

std::shared_ptr<ScrollView> newScrollView(ScrollViewOptions options);

struct TextFieldOptions {
  double width = 200, height = 30;
  std::string font = "vadovezad";
  double fontSize = 15;
  std::string text;
  std::string placeholder;
  std::size_t maxLength = 0;  // characters; 0: no limit
  Color textColor{0, 0, 0, 1};
  Color placeholderColor{0.6, 0.6, 0.6, 1};
  Color backgroundColor{1, 1, 1, 1};
  Color borderColor{0.6, 0.6, 0.6, 1};
  // "began" (keyboard focus taken), "editing" (text changed), "submitted" (return), "ended".
  std::function<void(const std::string& phase, const std::string& text)> onEdit;
};

class TextField : public Group, public KeyboardTarget {
 public:
  TextField(Stage& stage, TextFieldOptions options);

  [[nodiscard]] const std::string& text() const { return text_; }
  // Cut to the length limit.
  void setText(std::string_view text);
  void setMaxLength(std::size_t maxLength);
  [[nodiscard]] bool hasKeyboardFocus() const { return focused_; }

  void keyboardText(std::string_view utf8) override;
  void keyboardKey(std::string_view key) override;
  void keyboardFocusChanged(bool focused) override;

 protected:
  void onRemoved() override;

 private:
  void refresh();
  void notify(const std::string& phase);

  Stage& stage_;
  TextFieldOptions options_;
  std::string text_;
  std::shared_ptr<Text> shown_;
  std::shared_ptr<Shape> cursor_;
  bool focused_ = false;
};

std::shared_ptr<TextField> newTextField(Stage& stage, TextFieldOptions options);

// The spinning wheel shown while something loads: twelve spokes, turning a step every 83 ms while
// animating.
class ActivityIndicator : public Group {
 public:
  ActivityIndicator(Runtime& runtime, double radius, Color color);
  ActivityIndicator(const ActivityIndicator&) = delete;
  ActivityIndicator& operator=(const ActivityIndicator&) = delete;
  void start();
  void stop();
  [[nodiscard]] bool isAnimating() const { return runtime_.timers().isPending(timer_); }
  [[nodiscard]] int step() const { return step_; }

 protected:
  void onRemoved() override { spin_.reset(); }

 private:
  Runtime& runtime_;
  TimerHandle timer_;
  double startedMs_ = 0;
  int step_ = 0;
  Scope spin_;  // the step timer; last member
};

std::shared_ptr<ActivityIndicator> newActivityIndicator(Stage& stage, double radius = 16,
                                                        Color color = {0.3, 0.3, 0.3, 1});

struct AlertEvent {
  std::string action;  // "clicked", or "cancelled" when closed by cancel()
  int index = 0;       // the pressed button, 1 for the first as the system numbers them; 0 when cancelled
};

struct AlertOptions {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;  // one to three; none gives "OK", more than three keeps the first three
  std::function<void(const AlertEvent&)> onComplete;
};

// The system's modal alert, drawn in the overlay layer over a layer that swallows every touch.
class Alert : public Group {
 public:
  Alert(Stage& stage, AlertOptions options);
  // Closes the alert; onComplete hears "cancelled". Nothing once the alert is closed.
  void cancel();
  [[nodiscard]] bool isOpen() const { return open_; }
  [[nodiscard]] const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

 protected:
  void onRemoved() override { options_.onComplete = nullptr; }

 private:
  void close(const AlertEvent& event);

  AlertOptions options_;
  std::vector<std::shared_ptr<Button>> buttons_;
  bool open_ = true;
};

std::shared_ptr<Alert> showAlert(Stage& stage, AlertOptions options);

}  // namespace zarnick::platform
