// Whether the internet can be reached, asked before the game starts anything that needs it (social
// login, sync, leaderboards, purchases, rating prompts), and the standard alert when it cannot.
//
// Where the platform reports reachability changes (devices, not the simulator) the last report is
// the answer. Elsewhere a TCP connection to a public web host is tried, off the event thread: a call
// answers at once from the latest probe and, when a probe is allowed, starts the next one, whose
// answer is taken in on the loop. So the frame never waits for the network (the attempt may take the
// probe's whole time limit). A probe runs at start, so the first question already has an answer, and
// then at most once per interval, counted from each probe's answer; force starts one within the
// interval too. One probe is out at a time.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "platform/callbackSlot.hpp"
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
  // connection attempt (platform::tcpConnect unless a test gives another), run on a thread of its own.
  Networking(platform::Timers& timers, const Logger& log, platform::Reachability* reachability = nullptr,
             Probe probe = platform::tcpConnect);
  Networking(const Networking&) = delete;
  Networking& operator=(const Networking&) = delete;

  // Takes the parameters and, without reachability reports, starts a probe (dropping one still out).
  void initialize(NetworkingParams params);
  // The latest answer, at once; starts a probe when one is allowed, or with force even within the
  // interval (none while one is out).
  [[nodiscard]] bool isNetworkAvailable(bool force = false);
  // Whether a probe is out.
  [[nodiscard]] bool isProbing() const { return pending_ != nullptr; }
  // The alert: "Oops" / "Please check your internet connection and try again." / "OK". It goes to
  // the presenter the app installs (the in-app native-style alert); without one it is only logged.
  void showNoNetworkAlert() const;
  // The presenter stays until the subscription ends.
  [[nodiscard]] platform::Subscription setAlertPresenter(ShowAlert show) {
    return showAlert_.install(std::move(show));
  }

  [[nodiscard]] bool usesReachability() const { return reachability_ != nullptr && !params_.isSimulator; }

  // How often the loop looks for the answer of a probe that is out.
  static constexpr double kAnswerPollMs = 1000.0 / 60.0;

 private:
  void startProbe();
  void takeAnswer(bool connected);

  platform::Timers& timers_;
  const Logger& log_;
  platform::Reachability* reachability_;
  Probe probe_;
  platform::CallbackSlot<void(const AlertText&)> showAlert_;
  NetworkingParams params_;
  bool reachable_ = false;
  bool lastProbe_ = false;
  bool probeAllowed_ = true;
  platform::TimerHandle allowTimer_{};
  std::unique_ptr<platform::BackgroundConnect> pending_;
  platform::TimerHandle pollTimer_{};
  platform::Scope scope_;
};

}  // namespace zarnick::core
