// The main menu's "sync" button: progress goes up from one device and down on another, through the
// backend session of the player's social-network account. The flow: the no-network alert when
// offline; an explanation window until its button was once tapped; the social-network login when
// needed, then a wait (at most 7500 ms) for the backend login it brings; then the sync of every
// client, downloading first. "your progress has been synced" is reported only when the sync ran on
// the social account's backend session; any other ending shows the error banner.
//
// The flow is the app's, not the visit's: leaving the menu while it waits does not cancel it, and its
// banner shows over the next screen.
#pragma once

#include <functional>
#include <string>

#include "core/stats.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"
#include "ui/alerts.hpp"
#include "ui/windows.hpp"

namespace zarnick::screens {

// What the flow asks of the social network, the backend and the sync service. Empty functions are
// a device without them: no login, no session, no sync.
struct HomeSyncHooks {
  std::function<bool()> isLoggedIn;
  // Logs in with the "public_profile" permission; the answer comes later, true when it succeeded.
  std::function<void(std::function<void(bool succeeded)>)> login;
  // Whether the backend session in use is the one tied to the social account.
  std::function<bool()> onSocialSession;
  // Syncs every client, downloading first; the answer comes later, true when it failed.
  std::function<void(std::function<void(bool isError)>)> syncAll;
};

struct HomeSyncServices {
  const core::Stats& stats;
  platform::EventBus& bus;
  platform::Timers& timers;
  ui::Windows& windows;
  ui::Alerts& alerts;
  std::function<bool()> isNetworkAvailable;
  std::function<void()> showNoNetworkAlert;
  std::function<void(bool on)> setActivityIndicator;
  const HomeSyncHooks& hooks;  // read at each use
};

class HomeSync {
 public:
  static constexpr double kBackendWaitMs = 7500;
  static constexpr double kAfterBackendMs = 100;
  static constexpr double kAfterExplanationMs = 250;
  static constexpr const char* kSynced = "your progress has been synced";

  explicit HomeSync(HomeSyncServices services) : s_(std::move(services)) {}

  // The button's tap.
  void start();
  [[nodiscard]] bool running() const { return running_; }

 private:
  void ui(Record fields);
  void explainThenLogin();
  void loginThenSync();
  void waitForBackend();
  void sync();
  void fail();
  void indicator(bool on);

  HomeSyncServices s_;
  bool running_ = false;
  platform::Scope wait_;  // the backend wait: its listener and its timer
  platform::Scope scope_;
};

}  // namespace zarnick::screens
