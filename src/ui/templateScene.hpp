// The pattern every screen copies: a screen on the frame (ui/screen.hpp). It is made once, with the
// frame and its own values, and lives as long as the app. It supplies only what is its own:
//   - its values: the back route and the back button's label, the chrome it shows (logo, balance
//     bar, header) and its exit time;
//   - build: its content, laid out with the colours of the scheme active now, each element with the
//     delays at which it pops in and slides out;
//   - entered: the start-of-visit work (here, the timer that counts the seconds).
// The frame writes the back route, builds the chrome, reveals and dismisses everything, sets
// isActive and ends the visit at exit, so what the visit started (the timer, listeners) and what it
// holds (the balance bar) go with it. Its own control takes a whileActive handler; items are held by
// DisplayHandle, the view owns them.
//
// On screen: the chrome, a button that counts its taps (with the click sound), and a line that
// counts the seconds since the scene was entered. The back button and the back key lead to `returnTo`.
#pragma once

#include <string>

#include "platform/display.hpp"
#include "platform/widgets.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::ui {

class TemplateScene : public Screen {
 public:
  static constexpr const char* kName = scenes::templateScene;
  static constexpr Motion kButtonMotion{133, 150};
  static constexpr Motion kSecondsMotion{167, 167};
  static constexpr double kExitTimeMs = 267 + 167;

  TemplateScene(Frame frame, std::string returnTo);

  [[nodiscard]] int taps() const { return taps_; }
  [[nodiscard]] int secondsShown() const { return seconds_; }
  // The button of the current visit; null when the scene is not on view.
  [[nodiscard]] platform::Button* button() const { return button_.get(); }
  // The seconds line as shown; empty when the scene is not on view.
  [[nodiscard]] std::string status() const;

 protected:
  void build(platform::Group& view, const Record& params) override;
  void entered(const Record& params) override;

 private:
  void showSeconds();

  platform::DisplayHandle<platform::Button> button_;
  platform::DisplayHandle<platform::Text> secondsText_;
  int taps_ = 0;
  int seconds_ = 0;
};

}  // namespace zarnick::ui
