/*
 * Answers the reachability question from one of two sources, chosen by usesReachability: a
 * platform listener that updates a flag, or background probes. A probe passes from startProbe to a
 * polling timer and on to takeAnswer, which stores the result and opens the waiting interval.
 */
#include "core/networking.hpp"

namespace zarnick::core {

Networking::Networking(platform::Timers& timers, const Logger& log, platform::Reachability* reachability,
                       Probe probe)
    : timers_(timers), log_(log), reachability_(reachability), probe_(std::move(probe)) {}

void Networking::initialize(NetworkingParams params) {
  // The parameters must be stored before the next test, because usesReachability reads isSimulator
  // from them.
  params_ = std::move(params);
  if (usesReachability()) {
    scope_.add(reachability_->setListener([this](bool reachable) {
      reachable_ = reachable;
      log_.log(params_.logPrefix, reachable ? "Internet access is available per status listener"
                                            : "Internet access is not available per status listener");
    }));
    return;
  }
  // A probe out for the earlier parameters answers for them: drop it.
  timers_.cancel(pollTimer_);
  pending_.reset();
  startProbe();
}

bool Networking::isNetworkAvailable(bool force) {
  // Until the listener's first report the answer is false, and force has no effect on this path.
  if (usesReachability()) {
    return reachable_;
  }
  if (probeAllowed_ || force) {
    startProbe();
  }
  return lastProbe_;
}

void Networking::startProbe() {
  if (pending_) {
    return;
  }
  pending_ = std::make_unique<platform::BackgroundConnect>(probe_, params_.host, params_.port,
                                                           params_.probeTimeoutMs);
  pollTimer_ =
      scope_.every(timers_, kAnswerPollMs, platform::Timers::kForever, [this](const platform::TimerEvent&) {
        if (!pending_) {
          return;
        }
        if (const std::optional<bool> answer = pending_->answer()) {
          takeAnswer(*answer);
        }
      });
}

void Networking::takeAnswer(bool connected) {
  timers_.cancel(pollTimer_);
  pending_.reset();
  lastProbe_ = connected;
  log_.log(params_.logPrefix, lastProbe_ ? "Internet access is available per socket test"
                                         : "Internet access is not available per socket test");
  // A forced probe can finish while an earlier interval still runs, so the old timer is cancelled
  // first. With 5000 ms intervals, answers at 0 and 3100 ms allow the next unforced probe at 8100
  // ms; the old timer would have allowed it at 5000.
  probeAllowed_ = false;
  timers_.cancel(allowTimer_);
  allowTimer_ = scope_.after(timers_, params_.probeIntervalMs, [this] { probeAllowed_ = true; });
}

void Networking::showNoNetworkAlert() const {
  const AlertText alert{"Oops", "Please check your internet connection and try again.", {"OK"}};
  if (showAlert_) {
    showAlert_(alert);
    return;
  }
  log_.log(params_.logPrefix, "Alert:", alert.title, alert.message);
}

}  // namespace zarnick::core
