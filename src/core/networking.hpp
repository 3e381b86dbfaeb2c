// Whether the internet can be reached, asked before the game starts anything that needs it (social
// login, sync, leaderboards, purchases, rating prompts), and the standard alert when it cannot.
//
// Where the platform reports reachability changes (devices, not the simulator) the last report is
// the answer. Elsewhere a TCP connection to a public web host is tried; it blocks the loop for up to
// the probe's time limit, so a probe runs at most once per interval and calls in between get the
// latest result.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "platform/net.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::core {

struct NetworkingParams {
  LogPrefix logPrefix;
  std::string host;  // the public web host of the probe
  int port = 80;
  int probeTimeoutMs = 1500;
  double probeIntervalMs = 5000;
  bool isSimulator = true;
};

// The native alert the game shows for a missing connection.
struct AlertText {
  std::string title;
  std::string message;
  std::vector<std::string> buttons;
};

class Networking {
 public:
  using Probe = std::function<bool(const std::string& host, int port, int timeoutMs)>;
  using ShowAlert = std::function<void(const AlertText&)>;

  // reachability: the platform's reports, when it has them (nullptr on the desktop). probe: the
  // connection attempt (platform::tcpConnect unless a test gives another).
  Networking(platform::Timers& timers, const Logger& log, platform::Reachability* reachability = nullptr,
             Probe probe = platform::tcpConnect);
  ~Networking();
  Networking(const Networking&) = delete;
  Networking& operator=(const Networking&) = delete;

  void initialize(NetworkingParams params);
  // force runs a probe even within the interval.
  [[nodiscard]] bool isNetworkAvailable(bool force = false);
  // The alert: "Oops" / "Please check your internet connection and try again." / "OK". It goes to
  // the presenter the app installs (the in-app native-style alert); without one it is only logged.
  void showNoNetworkAlert() const;
  void setAlertPresenter(ShowAlert show) { showAlert_ = std::move(show); }

  [[nodiscard]] bool usesReachability() const { return reachability_ != nullptr && !params_.isSimulator; }

 private:
  platform::Timers& timers_;
  const Logger& log_;
  platform::Reachability* reachability_;
  Probe probe_;
  ShowAlert showAlert_;
  NetworkingParams params_;
  bool reachable_ = false;
  bool lastProbe_ = false;
  bool probeAllowed_ = true;
  platform::TimerHandle allowTimer_{};
  platform::Scope scope_;
};

}  // namespace zarnick::core
