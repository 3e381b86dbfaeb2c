/*
 * Builds the scenes around play, such as loading, home, settings, skins and the login offer, and
 * connects them to the ad policy, the economy and the startup steps. The constructor fills the
 * hooks and makes the home scene's two helpers; registerScenes comes afterwards and passes those
 * hooks to the scenes it creates. At run time the loading scene calls back to run startup steps
 * and then to route the player onward. Many callbacks capture this module, so it has to outlive
 * the scenes and keep its address.
 */
#include "app/screensModule.hpp"

#include "screens/aboutScenes.hpp"
#include "screens/firstRunRouting.hpp"
#include "screens/resetProgressScene.hpp"
#include "screens/settingsScene.hpp"
#include "screens/skinSelectScenes.hpp"
#include "screens/tutorialScene.hpp"

namespace zarnick::app {

// Stores references to its arguments, so they have to outlive this module. The ad service and the
// ad policy come in separately: ads goes to the interstitial scene as it is, while adExperience is
// reached through the hooks filled below.
ScreensModule::ScreensModule(CoreModule& coreIn, UiModule& uiIn, ContentModule& contentIn,
                             EconomyModule& economyIn, contracts::AdService& adsIn,
                             ads::AdExperience& adExperienceIn, StartupTable& startupIn)
    : core(coreIn),
      ui(uiIn),
      content(contentIn),
      economy(economyIn),
      ads(adsIn),
      adExperience(adExperienceIn),
      startup(startupIn) {
  // The menu and the interstitial scene ask the ad policy.
  homeHooks.areAdsPossible = [this] { return adExperience.areAdsPossible(); };
  homeHooks.areAdsProhibited = [this] { return adExperience.areAdsProhibited(); };
  homeHooks.canShowMoreGames = [this] { return adExperience.canShowMoreGames(); };
  homeHooks.showMoreGames = [this] { adExperience.showMoreGames(); };
  homeHooks.moreGamesBadgeNum = [this] { return adExperience.getMoreGamesBadgeNum(); };
  homeHooks.shouldShowMoreGamesBadge = [this] { return adExperience.shouldShowMoreGamesBadge(); };
  // A slot of its own beside homeHooks, because the interstitial scene uses it. That scene gets a
  // wrapper around this member, so assigning another function later takes effect even after
  // registration.
  shouldDisplayAd = [this](const std::string& type) { return adExperience.shouldDisplayAd(type); };
  // The network check, the alert and the indicator are passed as functions, so the helper asks for
  // the state of the moment and not for the one at construction.
  homeSync = std::make_unique<screens::HomeSync>(
      screens::HomeSyncServices{.stats = core.stats,
                                .bus = ui.runtime.bus(),
                                .timers = ui.runtime.timers(),
                                .windows = ui.kit.windows,
                                .alerts = ui.kit.alerts,
                                .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
                                .showNoNetworkAlert = [this] { core.networking.showNoNetworkAlert(); },
                                .setActivityIndicator = [this](bool on) { economy.setStoreIndicator(on); },
                                .hooks = syncHooks});
  // Looks homeSync up when called; the pointer is set just above and has to stay set for as long
  // as the home scene may start a sync.
  homeHooks.sync = [this] { homeSync->start(); };
  // Made once: its windows' callbacks call back into it after the visit's enter has returned.
  homePopups = std::make_unique<screens::HomePopups>(screens::HomePopupServices{
      .appConfig = core.appConfig,
      .stats = core.stats,
      .versioning = core.versioning,
      .progress = content.progress,
      .iap = economy.iap,
      .transactions = economy.storeTransactions,
      .windows = ui.kit.windows,
      .bus = ui.runtime.bus(),
      .timers = ui.runtime.timers(),
      .bundleID = core.info.bundleID,
      .isiOS = core.device.info().isiOS,
      .language = core.device.language(),
      .deviceDigest = [this]() -> std::optional<std::string> {
        // Asks for the device's ID at each call and keeps the result optional. Without an ID there
        // is no digest at all, rather than a digest of an empty text that would be the same on all
        // such devices.
        const std::optional<std::string> id = core.device.bestID();
        if (!id) {
          return std::nullopt;
        }
        // The digest is made from the build's two gift words and the ID, in this order; the words
        // come from the build settings, so changing them there changes what this call is given.
        return screens::HomePopups::deviceDigestFor(core.info.giftWords.first, core.info.giftWords.second,
                                                    *id);
      },
      .showNativeAlert =
          [this](const std::string& title, const std::string& message) {
            // Goes to the platform's alert on the stage, with "OK" as its one button, and not
            // through ui.kit.alerts, which homeSync is given.
            platform::showAlert(ui.stage, {title, message, {"OK"}, {}});
          },
      .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
      .shouldRequestFeedback = [this] { return shouldRequestFeedback && shouldRequestFeedback(); },
      .showFeedbackPopup =
          [this] {
            // The popup slot can be empty independently of shouldRequestFeedback, so it has its
            // own test; filling just one of the two leaves the other harmless.
            if (showFeedbackPopup) {
              showFeedbackPopup();
            }
          }});
  // home is still null while the constructor runs and is set in registerScenes. The hook reads it
  // through this when called, so it must not run before registration has made the scene. The visit
  // is taken from the scene at that moment and handed to the popups, which live on across visits.
  homeHooks.startOfVisit = [this] { homePopups->run(home->visit()); };
  // The settings, reset and about scenes are all given serviceHooks, so this one assignment covers
  // the three. It drives the same store indicator as the sync and the login offer: there is one
  // indicator, and the last call decides its state.
  serviceHooks.activityIndicator = [this](bool on) { economy.setStoreIndicator(on); };
  loginOfferHooks.setActivityIndicator = [this](bool on) { economy.setStoreIndicator(on); };
  // Asked for when the offer needs it and not stored here, because this constructor runs before
  // the loading scene, which is given the same benchmark, even exists.
  loginOfferHooks.speedFactor = [this] { return core.benchmark.getSpeedFactor(); };
}

// Call it after the constructor's hooks are in place, since they are handed to the scenes here.
// Loading, home and the login offer are kept in members as well as registered, because other code
// in this module or its owner may need to reach them; the remaining scenes are held through the
// registration alone.
void ScreensModule::registerScenes() {
  loading = std::make_shared<screens::LoadingScene>(
      ui.screenFrame(), screens::LoadingServices{.benchmark = core.benchmark,
                                                 .logger = core.logger,
                                                 .appLog = core.info.logs.appLog,
                                                 .runStep =
                                                     [this](std::string_view step) {
                                                       // The step has to run before failed() is asked,
                                                       // because the result is read back from the startup
                                                       // table. The scene gets true unless that step is
                                                       // marked as failed.
                                                       startup.runThrough(step);
                                                       return !startup.failed(step);
                                                     },
                                                 .route = [this] { route(); }});
  ui.scenes.registerScene(screens::LoadingScene::kName, loading);
  // The back key leaves the app while loading, before the scene is active too.
  ui.kit.storyboard.allowQuitWhileInactive(screens::LoadingScene::kName);

  // Setting this member is what makes homeHooks.startOfVisit usable; the registered pointer and
  // the member share one scene, so the popups get the visit of the scene the player sees.
  home = std::make_shared<screens::HomeScene>(ui.screenFrame(),
                                              screens::HomeServices{.stats = core.stats,
                                                                    .progress = content.progress,
                                                                    .appConfig = core.appConfig,
                                                                    .bus = ui.runtime.bus(),
                                                                    .transactions = economy.storeTransactions,
                                                                    .logger = core.logger,
                                                                    .appLog = core.info.logs.appLog,
                                                                    .bundleID = core.info.bundleID,
                                                                    .hooks = homeHooks});
  ui.scenes.registerScene(screens::HomeScene::kName, home);

  ui.scenes.registerScene(screens::SettingsScene::kName,
                          std::make_shared<screens::SettingsScene>(
                              ui.screenFrame(), screens::SettingsServices{.settings = core.settings,
                                                                          .benchmark = core.benchmark,
                                                                          .bus = ui.runtime.bus(),
                                                                          .logger = core.logger,
                                                                          .appLog = core.info.logs.appLog,
                                                                          .hooks = serviceHooks}));
  ui.scenes.registerScene(screens::TutorialScene::kName,
                          std::make_shared<screens::TutorialScene>(
                              ui.screenFrame(), screens::TutorialServices{.progress = content.progress,
                                                                          .stats = core.stats,
                                                                          .boards = content.boardDisplay,
                                                                          .bus = ui.runtime.bus(),
                                                                          .random = core.random,
                                                                          .logger = core.logger,
                                                                          .appLog = core.info.logs.appLog}));
  // One bundle serves both the normal skin selection and the initial offer, so a new service added
  // here reaches the two together. The reload scene takes the kit alone.
  const screens::SkinSelectServices skinServices{.skins = ui.skins,
                                                 .stats = core.stats,
                                                 .appConfig = core.appConfig,
                                                 .bus = ui.runtime.bus(),
                                                 .logger = core.logger,
                                                 .appLog = core.info.logs.appLog};
  ui.scenes.registerScene(screens::SkinSelectScene::kName,
                          std::make_shared<screens::SkinSelectScene>(ui.screenFrame(), skinServices));
  ui.scenes.registerScene(
      screens::SkinSelectInitialOfferScene::kName,
      std::make_shared<screens::SkinSelectInitialOfferScene>(ui.screenFrame(), skinServices));
  ui.scenes.registerScene(screens::SkinSelectReloadScene::kName,
                          std::make_shared<screens::SkinSelectReloadScene>(ui.kit));
  // The build type is passed along with the data to be reset, so the scene can tell builds apart
  // without access to the whole build settings.
  ui.scenes.registerScene(
      screens::ResetProgressScene::kName,
      std::make_shared<screens::ResetProgressScene>(
          ui.screenFrame(), screens::ResetProgressServices{.progress = content.progress,
                                                           .puzzleCache = content.puzzleCache,
                                                           .boards = content.boardDisplay,
                                                           .bus = ui.runtime.bus(),
                                                           .logger = core.logger,
                                                           .appLog = core.info.logs.appLog,
                                                           .buildType = core.info.buildType,
                                                           .hooks = serviceHooks}));
  ui.scenes.registerScene(screens::AboutScene::kName,
                          std::make_shared<screens::AboutScene>(
                              ui.screenFrame(), screens::AboutServices{.bus = ui.runtime.bus(),
                                                                       .logger = core.logger,
                                                                       .appLog = core.info.logs.appLog,
                                                                       .version = core.info.appVersion,
                                                                       .twitterURL = core.info.twitterURL,
                                                                       .creditsURL = core.info.creditsURL,
                                                                       .hooks = serviceHooks}));
  ui.scenes.registerScene(screens::InstructionsScene::kName,
                          std::make_shared<screens::InstructionsScene>(ui.screenFrame()));
  ui.scenes.registerScene(screens::PacksExplanationScene::kName,
                          std::make_shared<screens::PacksExplanationScene>(ui.screenFrame()));
  // Its hooks include the indicator and the speed factor from the constructor; further ones belong
  // in loginOfferHooks before this line if they are to be passed at creation.
  loginOffer = std::make_shared<screens::FacebookLoginOffer>(ui.screenFrame(), loginOfferHooks);
  ui.scenes.registerScene(screens::FacebookLoginOffer::kName, loginOffer);

  ui.scenes.registerScene(screens::CutScene::kName, std::make_shared<screens::CutScene>(ui.kit));
  // The slot is called without an emptiness test, so a replacement for shouldDisplayAd must be
  // callable. The indicator hook has false built in: this scene can take the indicator down but
  // has no way to put it up.
  ui.scenes.registerScene(
      screens::InterstitialScene::kName,
      std::make_shared<screens::InterstitialScene>(
          ui.kit, screens::InterstitialServices{
                      .ads = ads,
                      .appConfig = core.appConfig,
                      .shouldDisplayAd = [this](const std::string& type) { return shouldDisplayAd(type); },
                      .hideActivityIndicator = [this] { economy.setStoreIndicator(false); }}));
}

// Runs when the loading scene calls its route callback. It gathers the versioning, statistics,
// progress and purchases that the decision may draw on, together with the storyboard, and leaves
// the choice of the next scene to routeFirstRun.
void ScreensModule::route() {
  screens::RoutingServices s{.versioning = core.versioning,
                             .stats = core.stats,
                             .progress = content.progress,
                             .iap = economy.iap,
                             .transactions = economy.storeTransactions,
                             .appConfig = core.appConfig,
                             .bus = ui.runtime.bus(),
                             .storyboard = ui.kit.storyboard,
                             .logger = core.logger,
                             .appLog = core.info.logs.appLog,
                             .bundleID = core.info.bundleID};
  // The bundle is a local variable that ends with this call, so a callback that outlasts
  // routeFirstRun must not hold a reference to it.
  screens::routeFirstRun(s);
}

}  // namespace zarnick::app
