// The options screen: the player's switches (sound effects, reminders) and account actions (the
// colour scheme, the social-network login, the username, restoring purchases, resetting progress),
// one row each in a list that scrolls down to the bottom edge.
//
// The values shown are read when the screen is built and changed only by the rows' own taps; each
// toggle is stored at the tap. "colors:", "change username" and "reset progress" wait for the screen
// to be active; the others act at any time.
//
// A login from the "facebook:" row ends, after a pause scaled by the speed test, in the indicator
// turned off and the banner saying so, wherever the player is by then; the row itself reads "log
// off" only while this visit of the screen is still on view.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/benchmark.hpp"
#include "core/plimLib.hpp"
#include "core/settings.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "screens/serviceHooks.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

struct SettingsServices {
  core::Settings& settings;
  const core::Benchmark& benchmark;
  platform::EventBus& bus;
  const core::Logger& logger;
  core::LogPrefix appLog;
  const ServiceHooks& hooks;  // read at each tap
};

class SettingsScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::settingsSelect;
  static constexpr double kRowSize = 24;
  static constexpr double kRowsLeftOfCentre = 80;
  static constexpr double kRowGap = 10;
  static constexpr double kGapBeforeUsername = 30;
  static constexpr double kSpaceAfterRows = 50;
  static constexpr double kValueGap = 4;
  static constexpr double kLoginPauseMs = 1500;  // times k of the speed test
  static constexpr double kExitTimeMs = 250 + 133 + 33 * 7;
  static constexpr const char* kLoggedInBanner = "you are now logged in with facebook";

  SettingsScene(Frame frame, SettingsServices services);

  // The row's tappable part on view ("sounds", "colors", "facebook", "notifications", "username",
  // "restore", "reset"); null when the screen is not on view.
  [[nodiscard]] platform::Button* row(const std::string& key) const;
  [[nodiscard]] platform::ScrollView* list() const { return list_.get(); }
  // k = 1 / max(min(1, speed factor), 0.4): the login pause is 1500 x k ms.
  [[nodiscard]] double loginPauseMs() const;

 protected:
  void build(platform::Group& view, const Record& params) override;

 private:
  struct Row {
    std::string key;
    platform::DisplayHandle<platform::Button> button;
  };

  void toggle(const char* setting, const char* option, platform::Button& button);
  void offerLogin();
  void loggedIn();
  void ui(const Record& fields) const;

  SettingsServices s_;
  std::vector<Row> rows_;
  platform::DisplayHandle<platform::ScrollView> list_;
  // The login's delayed end outlives the visit that started it (the indicator and the banner).
  platform::Scope logins_;
};

}  // namespace zarnick::screens
