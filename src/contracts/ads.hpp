// Advertising as the services below the ads layer see it: show an ad of a type and hear how it went,
// or close the ad of a type. Ad types are "banner", "rectangle", "interstitial", "wall", "realReward",
// "virtualReward", "popup" and "link". The real service belongs to the ads layer; App hands over
// whatever stands in for it, tests use a scripted fake.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/owner.hpp"

namespace zarnick::contracts {

// How a request stands, as one report tells it.
enum class AdStatus {
  attempted,  // "adAttempted"
  loaded,     // "adLoaded"
  displayed,  // "adDisplayed"
  clicked,    // "adClicked"
  dismissed,  // "adDismissed"
  closed,     // "adClosed"
  rewarded,   // "adRewarded"
  failed,     // "adFailed"
  aborted,    // "adAborted"
  error,      // "error"
};

// The status as logs and events write it.
[[nodiscard]] constexpr std::string_view statusText(AdStatus status) {
  switch (status) {
    case AdStatus::attempted:
      return "adAttempted";
    case AdStatus::loaded:
      return "adLoaded";
    case AdStatus::displayed:
      return "adDisplayed";
    case AdStatus::clicked:
      return "adClicked";
    case AdStatus::dismissed:
      return "adDismissed";
    case AdStatus::closed:
      return "adClosed";
    case AdStatus::rewarded:
      return "adRewarded";
    case AdStatus::failed:
      return "adFailed";
    case AdStatus::aborted:
      return "adAborted";
    case AdStatus::error:
      return "error";
  }
  return "error";
}

// No ad came of the request: it failed, was refused, or was not an ad request at all.
[[nodiscard]] constexpr bool isFailure(AdStatus status) {
  return status == AdStatus::failed || status == AdStatus::aborted || status == AdStatus::error;
}

// Nothing more comes of the request: the ad is gone, or none came. A reward and a click are not
// terminal (the ad is still on screen and ends with its own dismissal or closing).
[[nodiscard]] constexpr bool isTerminal(AdStatus status) {
  return isFailure(status) || status == AdStatus::dismissed || status == AdStatus::closed;
}

// One report about an ad. A failure carries a `reason`; "No network" and "No config" (no ad
// configuration loaded) are the two callers may test.
struct AdResult {
  AdStatus status = AdStatus::failed;
  std::string adType;
  std::string reason;
};

struct AdDisplayOptions {
  // Hears every report about the ad this call asked for.
  std::function<void(const AdResult&)> listener;
  // Where the ad goes, in content units; without them the ads layer's own place for the type (a
  // banner at the bottom centre, a rectangle at the screen centre).
  std::optional<double> x, y;
};

class AdService {
 public:
  virtual ~AdService() = default;
  // Shows an ad of the type; its reports go to the options' listener, never inside this call, and
  // none once the owner (the caller's scope) has ended.
  virtual void displayAd(const std::string& adType, AdDisplayOptions options, platform::Owner owner) = 0;
  // Closes the ad of the type; nothing visible when none is shown. A shown rectangle leaves towards
  // `direction`: 1 to the right, -1 to the left.
  virtual void closeAd(const std::string& adType, double direction) = 0;
  void closeAd(const std::string& adType) { closeAd(adType, 1); }
};

}  // namespace zarnick::contracts
