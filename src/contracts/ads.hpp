// Advertising as the services below the ads layer see it: show an ad of a type and hear how it went,
// or close the ad of a type. Ad types are "banner", "rectangle", "interstitial", "wall", "realReward",
// "virtualReward", "popup" and "link". The real service belongs to the ads layer; App hands over
// whatever stands in for it, tests use a scripted fake.
#pragma once

#include <functional>
#include <string>

namespace zarnick::contracts {

// One report about an ad. `status` is one of "adAttempted", "adLoaded", "adDisplayed", "adClicked",
// "adDismissed", "adClosed", "adRewarded", "adFailed", "adAborted" and "error". A failure carries a
// `reason`; "No network" and "No config" (no ad configuration loaded) are the two callers may test.
struct AdResult {
  std::string status;
  std::string adType;
  std::string reason;
};

struct AdDisplayOptions {
  // Hears every report about the ad this call asked for.
  std::function<void(const AdResult&)> listener;
};

class AdService {
 public:
  virtual ~AdService() = default;
  // Shows an ad of the type; its reports go to the options' listener, never inside this call.
  virtual void displayAd(const std::string& adType, AdDisplayOptions options) = 0;
  // Closes the ad of the type; nothing visible when none is shown.
  virtual void closeAd(const std::string& adType) = 0;
};

}  // namespace zarnick::contracts
