#include "core/networking.hpp"

namespace zarnick::core {

Networking::Networking(platform::Timers& timers, const Logger& log, platform::Reachability* reachability,
                       Probe probe)
    : timers_(timers), log_(log), reachability_(reachability), probe_(std::move(probe)) {}

Networking::~Networking() {
  if (usesReachability()) {
    reachability_->setListener(nullptr);
  }
}

void Networking::initialize(NetworkingParams params) {
  params_ = std::move(params);
  if (usesReachability()) {
    reachability_->setListener([this](bool reachable) {
      reachable_ = reachable;
      log_.log(params_.logPrefix, reachable ? "Internet access is available per status listener"
                                            : "Internet access is not available per status listener");
    });
  }
}

bool Networking::isNetworkAvailable(bool force) {
  if (usesReachability()) {
    return reachable_;
  }
  if (!probeAllowed_ && !force) {
    return lastProbe_;
  }
  lastProbe_ = probe_ && probe_(params_.host, params_.port, params_.probeTimeoutMs);
  log_.log(params_.logPrefix, lastProbe_ ? "Internet access is available per socket test"
                                         : "Internet access is not available per socket test");
  probeAllowed_ = false;
  timers_.cancel(allowTimer_);
  allowTimer_ = scope_.after(timers_, params_.probeIntervalMs, [this] { probeAllowed_ = true; });
  return lastProbe_;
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
