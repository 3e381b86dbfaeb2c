// The desktop has no ad network: every ad fails the way the ad layer fails without an ad
// configuration, with the reason "No config", on a later frame, unless the asker has ended by then.
// Closing does nothing.
#pragma once

#include <string>

#include "contracts/ads.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"

namespace zarnick::app {

class StandInAds : public contracts::AdService {
 public:
  explicit StandInAds(platform::Runtime& runtime) : runtime_(runtime) {}

  void displayAd(const std::string& adType, contracts::AdDisplayOptions options,
                 platform::Owner owner) override {
    runtime_.post(
        [adType, listener = std::move(options.listener), owner = std::move(owner)] {
          if (listener && !platform::hasEnded(owner)) {
            listener({.status = contracts::AdStatus::failed, .adType = adType, .reason = "No config"});
          }
        },
        scope_.owner());
  }
  void closeAd(const std::string& /*adType*/) override {}

 private:
  platform::Runtime& runtime_;
  platform::Scope scope_;
};

}  // namespace zarnick::app
