// The screens: the loading scene (which runs the loading steps of the start-up table on its
// schedule and routes the first run), the main menu and the two pass-through scenes. It owns no
// service of its own; it hands the screens what they call of the layers below.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "ads/adExperience.hpp"
#include "app/analyticsModule.hpp"
#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/startup.hpp"
#include "app/uiModule.hpp"
#include "contracts/ads.hpp"
#include "screens/facebookLoginOffer.hpp"
#include "screens/homePopups.hpp"
#include "screens/homeScene.hpp"
#include "screens/homeSync.hpp"
#include "screens/loadingScene.hpp"
#include "screens/passThroughScenes.hpp"
#include "screens/serviceHooks.hpp"

namespace zarnick::app {

struct ScreensModule {
  ScreensModule(CoreModule& core, UiModule& ui, ContentModule& content, EconomyModule& economy,
                contracts::AdService& ads, ads::AdExperience& adExperience, StartupTable& startup);
  ScreensModule(const ScreensModule&) = delete;
  ScreensModule& operator=(const ScreensModule&) = delete;

  void registerScenes();
  // The first screen of the run, as the loading scene's last step decides it.
  void route();

  CoreModule& core;
  UiModule& ui;
  ContentModule& content;
  EconomyModule& economy;
  contracts::AdService& ads;
  ads::AdExperience& adExperience;
  StartupTable& startup;
  // What the main menu asks of the ad policy and the social side; the layers that own those fill
  // them in (until then the menu runs as a device without them would).
  screens::HomeHooks homeHooks;
  // Whether the ad policy would show an ad of the type now
  std::function<bool(const std::string&)> shouldDisplayAd;
  // What the sync button's flow asks of the social network, the backend and sync (the online layer
  // fills them in; until then the flow ends in the error banner after its explanation).
  screens::HomeSyncHooks syncHooks;
  // The rating prompt at home (empty until the rating prompts exist).
  std::function<bool()> shouldRequestFeedback;
  std::function<void()> showFeedbackPopup;
  // What settings, about and the progress reset ask of the social network, the rating prompts, the
  // username window, the store's restore, sync and the system browser (App fills them in; the
  // activity indicator is the store's).
  screens::ServiceHooks serviceHooks;
  std::unique_ptr<screens::HomeSync> homeSync;
  std::unique_ptr<screens::HomePopups> homePopups;

  // What the social-network login offer asks of the social side (the online layer fills it in).
  screens::LoginOfferHooks loginOfferHooks;

  std::shared_ptr<screens::LoadingScene> loading;
  std::shared_ptr<screens::HomeScene> home;
  std::shared_ptr<screens::FacebookLoginOffer> loginOffer;
};

}  // namespace zarnick::app
