// The ad policy as the layers below the ads layer call it (contracts/ads.hpp): the energy offer asks
// for a reward video or an interstitial and hears the reports by their status names. Requests go
// through the policy, so its placement, its per-type refresh and its closeAd rules hold for them too.
//
// The face promises its callers that no report comes inside displayAd (a caller sets up its waiting
// state after the call). The manager refuses some requests at once (no configuration, no network,
// still starting), so reports made during the call are held and delivered on a later frame, and any
// report behind them waits its turn; once none is held, reports pass straight through. Held reports die with
// the face.
#pragma once

#include <string>

#include "ads/adExperience.hpp"
#include "contracts/ads.hpp"
#include "platform/runtime.hpp"
#include "platform/scope.hpp"

namespace zarnick::ads {

class AdFace : public contracts::AdService {
 public:
  AdFace(AdExperience& policy, platform::Runtime& runtime) : policy_(policy), runtime_(runtime) {}

  void displayAd(const std::string& adType, contracts::AdDisplayOptions options,
                 platform::Owner owner) override;
  using contracts::AdService::closeAd;
  void closeAd(const std::string& adType, double direction) override;

  // A report as the face's callers read it.
  [[nodiscard]] static contracts::AdResult toContract(const AdResult& result);

 private:
  AdExperience& policy_;
  platform::Runtime& runtime_;
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::ads
