// The ads layer: the ad configuration with the network ID table of the build, the device as the
// networks see it, the registry with every adapter whose package is here (the HTTP networks always;
// the SDK and ad-library networks when the outside gives their packages), the ad manager, the ad
// policy and its face for the layers below (the energy offer). Start-up runs its three steps: the
// configuration right after the app configuration, the manager at the application start, the policy
// among the loading steps.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "ads/adConfig.hpp"
#include "ads/adDevice.hpp"
#include "ads/adExperience.hpp"
#include "ads/adFace.hpp"
#include "ads/adLibraryAdapters.hpp"
#include "ads/adManager.hpp"
#include "ads/adNetworkIds.hpp"
#include "ads/adServices.hpp"
#include "ads/directAdapters.hpp"
#include "ads/genericService.hpp"
#include "ads/nativeX.hpp"
#include "ads/sdkAdapters.hpp"
#include "analytics/logging.hpp"
#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/outside.hpp"
#include "app/uiModule.hpp"
#include "contracts/analyticsProfile.hpp"
#include "platform/widgets.hpp"

namespace zarnick::app {

// The demographics the networks get, from the profile: gender in lower case, age, birthday, e-mail.
[[nodiscard]] ads::Demographics demographicsOf(const Record& profile);

struct AdsModule {
  AdsModule(platform::Runtime& runtime, const platform::Files& files, CoreModule& core, UiModule& ui,
            ContentModule& content, EconomyModule& economy, analytics::Logging& logging,
            const contracts::ProfileSource& profile, OutsideParts& outside);
  AdsModule(const AdsModule&) = delete;
  AdsModule& operator=(const AdsModule&) = delete;

  // The configuration's downloads (process start, after the app configuration).
  void startConfig();
  // From the application start on: the "ad" events to the analytics pipeline, the demographics and
  // the manager (the networks start).
  void startManager();
  // The policy and the demographics listener (loading).
  void startExperience();

  platform::Runtime& runtime;
  CoreModule& core;
  UiModule& ui;
  analytics::Logging& logging;
  const contracts::ProfileSource& profile;
  ads::AdConfig adConfig;
  ads::AdDevice device;
  ads::AdServices registry;
  ads::AdHosts hosts;
  ads::AdManager adManager;
  ads::GenericService genericService;
  ads::AdLibraryRouter adLibraryRouter;
  ads::AdExperience adExperience;
  ads::AdFace face;

 private:
  void installAdapters(const platform::Files& files, OutsideParts& outside);
  void showTextAd(ads::TextAdAlert alert);
  void setIndicator(bool on);

  std::weak_ptr<platform::Alert> textAd_;
  std::shared_ptr<platform::ActivityIndicator> indicator_;
  platform::Subscription adEvents_;
  platform::Subscription demographics_;
  platform::Subscription applicationStart_;
};

}  // namespace zarnick::app
