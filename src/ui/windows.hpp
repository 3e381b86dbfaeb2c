// Modal pop-up windows: a framed panel with a rich-text title and a close button, a clipped content
// area that scrolls when the content is cut, and a bar of buttons, over a dim layer that blocks the
// screen beneath. Windows live in the stage's overlay layer, above every scene, until they are hidden;
// the shown ones form a stack that the back key closes from the top.
//
// Sizes: width 292; a frame of 40 plus the button bar (38, 42 when a button has an icon or a caption,
// a strip of 15 without buttons); content area = min(content height, largest visible content) + 16,
// where the largest visible content is the cap (312, 9999 when fixed) minus the frame minus 16.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/config.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/stage.hpp"
#include "platform/widgets.hpp"
#include "ui/animation.hpp"
#include "ui/colors.hpp"
#include "ui/graphicText.hpp"
#include "ui/sounds.hpp"
#include "ui/textures.hpp"

namespace zarnick::ui {

// "cancel" (the close button), "action" (a button closed it), "external" (hide, hideTop, the back key).
using CloseCallback = std::function<void(const std::string& reason)>;

struct WindowButtonSpec {
  std::string label;
  std::string key = "button";       // main-atlas frame, both states
  std::string colorKey = "light";   // "light" or "dark" navButton colours
  std::function<bool()> onTap;      // true closes the window; without it the button always closes it
  bool isLabelGraphicText = false;  // the label is rich-text markup
  std::string icon;                 // main-atlas frame at half size at the lower right
  std::string caption;              // rich-text markup at size 10 near the bottom edge
  bool delay = false;               // held back, invisible, until showButtons
};

struct WindowOptions {
  std::string title;  // rich-text markup
  std::shared_ptr<platform::Group> content;
  std::vector<WindowButtonSpec> buttons;
  std::optional<std::string> defaultButtonLabel;  // one more plain button after `buttons`
  bool isFixed = false;                           // grows to any height; never scrolls
  bool hideCloseButton = false;
  bool delayCloseButton = false;
  std::function<bool(const platform::TapEvent&)> onEdgeTap;
  std::function<void()> onWillShow, onDidShow;
  CloseCallback onWillClose, onDidClose;
  std::optional<double> x, y;  // centre; default the screen's centre
  // showAlert only.
  std::string message;
  double fontSize = 15;
  platform::TextAlign align = platform::TextAlign::center;
};

class Windows;

class WindowObject : public platform::Group {
 public:
  WindowObject(Windows& windows, WindowOptions options);

  // Pops the window in over the dim layer and puts it on the stack; nothing when already shown.
  void show();
  // Pops in every button (and the close button) showButtons has not popped yet, 33 ms apart.
  void showButtons();
  // Shrinks the window out and removes it; nothing when it is already closing or closed.
  void hide(const std::string& reason);

  [[nodiscard]] bool isActive() const { return active_; }
  [[nodiscard]] bool isShown() const { return state_ == State::shown; }
  [[nodiscard]] bool isClosing() const { return state_ == State::closing || state_ == State::closed; }

  platform::Shape& background() { return *background_; }
  platform::Group& window() { return *panel_; }
  [[nodiscard]] double windowHeight() const { return height_; }
  [[nodiscard]] double contentAreaHeight() const { return contentArea_; }
  [[nodiscard]] platform::ScrollView& scrollView() { return *scroll_; }
  [[nodiscard]] platform::Button* closeButton() const { return close_.get(); }
  [[nodiscard]] const std::vector<std::shared_ptr<platform::Button>>& buttons() const { return buttons_; }

 private:
  enum class State { built, shown, closing, closed };
  void build();
  void dispatch(std::string_view event, const std::string& reason = {});
  void listTappable() const;

  Windows& windows_;
  WindowOptions options_;
  State state_ = State::built;
  bool active_ = false;
  double height_ = 0, contentArea_ = 0, bar_ = 0;
  std::shared_ptr<platform::Shape> background_;
  std::shared_ptr<platform::Group> panel_;
  std::shared_ptr<platform::ScrollView> scroll_;
  std::shared_ptr<platform::Button> close_;
  std::vector<std::shared_ptr<platform::Button>> buttons_;
  bool closePopped_ = false;
  std::vector<bool> popped_;
};

class Windows {
 public:
  static constexpr double kWidth = 292, kTitleBar = 32, kBar = 38, kBarWithIcons = 42, kStrip = 15;
  static constexpr double kCap = 312, kFixedCap = 9999, kPadding = 8, kInset = 4;

  Windows(platform::Stage& stage, Animation& animation, const GraphicText& graphicText,
          const Textures& textures, const Colors& colors, Sounds* sounds,
          const core::ScreenGeometry& geometry)
      : stage_(stage),
        animation_(animation),
        graphicText_(graphicText),
        textures_(textures),
        colors_(colors),
        sounds_(sounds),
        geometry_(geometry) {}

  // Builds a window, hidden and inactive, in the overlay layer; nothing is shown or stacked yet.
  std::shared_ptr<WindowObject> make(WindowOptions options);
  void show(WindowObject* window) {
    if (window) {
      window->show();
    }
  }
  void hide(WindowObject* window) {
    if (window) {
      window->hide("external");
    }
  }
  void hideTop();
  [[nodiscard]] bool isWindowOpen() const;
  [[nodiscard]] std::size_t openCount() const;
  [[nodiscard]] WindowObject* top() const;
  // A message window with an "ok" button when no button is given, shown at once.
  void showAlert(WindowOptions options) { static_cast<void>(alertWindow(std::move(options))); }
  // The same, giving the window back (a caller that closes it itself).
  std::shared_ptr<WindowObject> alertWindow(WindowOptions options);
  // Scripted runs: a window that has popped in lists the buttons on view as "TAP:" lines, and so do
  // the buttons popped in later once they have settled.
  void setScriptLines(bool on) { scriptLines_ = on; }

 private:
  friend class WindowObject;
  void push(const std::shared_ptr<WindowObject>& window) { stack_.push_back(window); }
  void drop(const WindowObject* window);
  void click() {
    if (sounds_) {
      sounds_->play("click");
    }
  }

  platform::Stage& stage_;
  Animation& animation_;
  const GraphicText& graphicText_;
  const Textures& textures_;
  const Colors& colors_;
  Sounds* sounds_;
  const core::ScreenGeometry& geometry_;
  bool scriptLines_ = false;
  std::vector<std::weak_ptr<WindowObject>> stack_;
};

}  // namespace zarnick::ui
