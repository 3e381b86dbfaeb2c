// An ad service whose answers the test scripts, one script per request in the order the requests
// come: each script is the list of reports the request hears, posted to a later frame the way a real
// ad network answers, and dropped once the asker's owner has ended. A request with no script left hears
// "adFailed" with the reason "No fill".
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "contracts/ads.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"

namespace zarnick::testkit {

class FakeAds : public contracts::AdService {
 public:
  using Script = std::vector<contracts::AdResult>;

  explicit FakeAds(platform::Runtime& runtime) : runtime_(runtime) {}

  // The reports of the next request that has no script yet.
  void script(Script reports) { scripts_.push_back(std::move(reports)); }

  // Common scripts (the ad type is filled in from the request): an ad shown and then ended by one
  // status, or a failure with a reason.
  static Script shownThen(contracts::AdStatus status) {
    return {{contracts::AdStatus::displayed, "", ""}, {status, "", ""}};
  }
  static Script failed(const std::string& reason) { return {{contracts::AdStatus::failed, "", reason}}; }

  // The next request hears nothing until the test answers it (answerHeld), as a slow network would.
  void holdNext() { holdNext_ = true; }
  // Gives the held request one report, at once; false when none is held or its asker has gone.
  bool answerHeld(contracts::AdResult report) {
    if (!held_.listener || platform::hasEnded(held_.owner)) {
      return false;
    }
    report.adType = held_.adType;
    held_.listener(report);
    return true;
  }

  void displayAd(const std::string& adType, contracts::AdDisplayOptions options,
                 platform::Owner owner) override {
    requests_.push_back(adType);
    placements_.push_back({options.x, options.y});
    if (holdNext_) {
      holdNext_ = false;
      held_ = {adType, std::move(options.listener), std::move(owner)};
      return;
    }
    Script reports = {{contracts::AdStatus::failed, adType, "No fill"}};
    if (!scripts_.empty()) {
      reports = std::move(scripts_.front());
      scripts_.pop_front();
    }
    for (contracts::AdResult& report : reports) {
      report.adType = adType;
      runtime_.post(
          [listener = options.listener, report, owner] {
            if (listener && !platform::hasEnded(owner)) {
              listener(report);
            }
          },
          scope_.owner());
    }
  }
  using contracts::AdService::closeAd;
  void closeAd(const std::string& adType, double direction) override {
    closed_.push_back(adType);
    closeDirections_.push_back(direction);
  }

  // Every ad type asked for, and every type closed, in order.
  [[nodiscard]] const std::vector<std::string>& requests() const { return requests_; }
  [[nodiscard]] const std::vector<std::string>& closed() const { return closed_; }
  // The side each closed ad was sent to, in the order of closed().
  [[nodiscard]] const std::vector<double>& closeDirections() const { return closeDirections_; }
  [[nodiscard]] std::size_t unusedScripts() const { return scripts_.size(); }
  // Where each request asked its ad to go (nothing: the ads layer's own place), in request order.
  struct Placement {
    std::optional<double> x, y;
  };
  [[nodiscard]] const std::vector<Placement>& placements() const { return placements_; }

 private:
  platform::Runtime& runtime_;
  std::deque<Script> scripts_;
  std::vector<std::string> requests_;
  std::vector<std::string> closed_;
  std::vector<double> closeDirections_;
  std::vector<Placement> placements_;
  bool holdNext_ = false;
  struct Held {
    std::string adType;
    std::function<void(const contracts::AdResult&)> listener;
    platform::Owner owner;
  } held_;
  platform::Scope scope_;
};

}  // namespace zarnick::testkit
