/*
 * Connects the play scenes to the rest of the game through callable slots and bundles of services.
 * The constructor fills most slots with calls into the ads and online modules; registerScenes then
 * builds five scenes and hands them wrappers that look a slot up at the moment of the call. That
 * indirection lets a slot be filled or replaced after registration without rebuilding a scene. The
 * wrappers hold a pointer to this module, so it has to stay alive for as long as a scene may call
 * them.
 */
#include "app/playModule.hpp"

#include <memory>

#include "play/packSelect.hpp"
#include "play/puzzleSelect.hpp"
#include "play/questPlay.hpp"
#include "play/sizeSelect.hpp"
#include "play/timePlay.hpp"

namespace zarnick::app {

// The runtime and the modules are bound by reference, not copied, so they have to outlive this
// one.
PlayModule::PlayModule(platform::Runtime& runtimeIn, CoreModule& coreModule, UiModule& uiModule,
                       ContentModule& contentModule, EconomyModule& economyModule, OnlineModule& onlineModule,
                       AdsModule& adsModule)
    : runtime(runtimeIn),
      core(coreModule),
      ui(uiModule),
      content(contentModule),
      economy(economyModule),
      online(onlineModule),
      ads(adsModule) {
  // The default slots capture this, which would dangle if the module could move; the deleted copy
  // constructor also keeps the compiler from supplying a move constructor. shouldRequestFeedback,
  // showFeedbackPopup, showFeedDialog and tweet are not set here and stay empty until they are
  // assigned from outside.
  mayDisplayAd = [this](const std::string& type) { return ads.adExperience.mayDisplayAd(type); };
  shouldDisplayAd = [this](const std::string& type) { return ads.adExperience.shouldDisplayAd(type); };
  // Callers pass just the time mode; the kind of dare is fixed here to "timeTrialScore".
  timeTrialDares.numUnbeaten = [this](const std::string& timeModeID) {
    return online.daresExperience.getNumUnbeatenDares("timeTrialScore", timeModeID);
  };
  timeTrialDares.loadNewDares = [this] { online.daresExperience.loadNewDares(); };
  isAdLoaded = [this](const std::string& type) { return ads.adExperience.isAdLoaded(type); };
  loadAd = [this](const std::string& type) { ads.adExperience.loadAd(type); };
  canShowMoreGames = [this] { return ads.adExperience.canShowMoreGames(); };
  showMoreGames = [this] { ads.adExperience.showMoreGames(); };
  shouldShowMoreGamesBadge = [this] { return ads.adExperience.shouldShowMoreGamesBadge(); };
  getMoreGamesBadgeNum = [this] { return ads.adExperience.getMoreGamesBadgeNum(); };
  getLeaderboard = [this](const std::string& mode) { return online.leaderboardManager.getLeaderboard(mode); };
  // Reads the "downloaded" flag under the mode's "global" entry: for a mode "m" the path is m,
  // then global, then downloaded. It looks at the store on each call, so the answer can change
  // from false to true between two calls.
  leaderboardDownloaded = [this](const std::string& mode) {
    return record::truthy(record::path(online.leaderboardManager.store(), {mode, "global"}), "downloaded");
  };
}

// Builds a fresh bundle per call, and registerScenes calls it once for each scene. The product ID
// and the scene name are lambdas because both are wanted at the time of asking; a scene name taken
// here would stay the one current during registration. Designated initialisers must keep the
// declaration order of the fields, so a new one goes in at its declared place.
play::PlayServices PlayModule::services() {
  return {.bus = runtime.bus(),
          .appData = content.appData,
          .progress = content.progress,
          .iap = economy.iap,
          .transactions = economy.storeTransactions,
          .coins = economy.coinsExperience,
          .energyUi = economy.energyUi,
          .stats = core.stats,
          .appConfig = core.appConfig,
          .device = core.device.info(),
          .random = core.random,
          .log = core.logger,
          .appLog = core.info.logs.appLog,
          .productID = [this](const std::string& suffix) { return economy.products.productID(suffix); },
          .currentSceneName = [this] { return ui.scenes.currentSceneName(); }};
}

play::TimeTrialDares PlayModule::dares() {
  // Read at each call, so slots App fills after the scenes are registered still reach them.
  return {.numUnbeaten =
              [this](const std::string& timeModeID) {
                // An empty slot counts as no unbeaten dares. The test is needed because calling an
                // empty std::function throws.
                return timeTrialDares.numUnbeaten ? timeTrialDares.numUnbeaten(timeModeID) : 0;
              },
          .loadNewDares =
              [this] {
                // With an empty slot the request to load is dropped silently.
                if (timeTrialDares.loadNewDares) {
                  timeTrialDares.loadNewDares();
                }
              }};
}

void PlayModule::registerScenes() {
  ui.scenes.registerScene(play::PackSelectScene::kName,
                          std::make_shared<play::PackSelectScene>(ui.screenFrame(), services()));
  ui.scenes.registerScene(play::PuzzleSelectScene::kName,
                          std::make_shared<play::PuzzleSelectScene>(ui.screenFrame(), services()));
  // The size selection gets its dares through the replaceable slots, whereas the time trial scene
  // below is given the online module's daresExperience directly, so replacing timeTrialDares does
  // not affect that scene.
  ui.scenes.registerScene(play::SizeSelectScene::kName,
                          std::make_shared<play::SizeSelectScene>(ui.screenFrame(), services(), dares()));
  // The yes-or-no wrappers test the slot before calling it, so an empty one answers false: no ad
  // is shown and no feedback is asked for.
  ui.scenes.registerScene(
      play::QuestPlayScene::kName,
      std::make_shared<play::QuestPlayScene>(play::QuestPlayServices{
          .play = services(),
          .kit = ui.kit,
          .sounds = &ui.sounds,
          .boards = content.boardDisplay,
          .ads = economy.ads,
          .mayDisplayAd = [this](const std::string& type) { return mayDisplayAd && mayDisplayAd(type); },
          .shouldDisplayAd =
              [this](const std::string& type) { return shouldDisplayAd && shouldDisplayAd(type); },
          .setActivityIndicator = [this](bool on) { economy.setStoreIndicator(on); },
          .isEnergyUnlimited = [this] { return economy.energyExperience.isEnergyUnlimited(); },
          .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
          .shouldRequestFeedback = [this] { return shouldRequestFeedback && shouldRequestFeedback(); },
          .showFeedbackPopup =
              [this] {
                if (showFeedbackPopup) {
                  showFeedbackPopup();
                }
              },
          .showFeedDialog =
              [this](online::ShareRequest request) {
                // The request arrives by value and is moved into the slot, which spares a copy;
                // with an empty slot it is simply discarded.
                if (showFeedDialog) {
                  showFeedDialog(std::move(request));
                }
              },
          .tweet =
              [this](online::ShareRequest request) {
                if (tweet) {
                  tweet(std::move(request));
                }
              },
          .appName = core.info.appName,
          .smartURL = core.info.smartURL,
          .smartURLFull = core.info.smartURLFull}));
  const core::BuildInfo& info = core.info;
  // Unlike the ad slots, getLeaderboard and leaderboardDownloaded are called without an emptiness
  // test. The constructor has filled both, so a replacement must be callable too. An empty
  // getMoreGamesBadgeNum gives an empty text, as the badge number is a string here.
  ui.scenes.registerScene(
      play::TimePlayScene::kName,
      std::make_shared<play::TimePlayScene>(play::TimePlayServices{
          .play = services(),
          .kit = ui.kit,
          .sounds = &ui.sounds,
          .boards = content.boardDisplay,
          .cache = content.puzzleCache,
          .puzzleRandom = content.puzzleRandom,
          .ads = economy.ads,
          .adPolicy =
              {.mayDisplayAd = [this](const std::string& type) { return mayDisplayAd && mayDisplayAd(type); },
               .shouldDisplayAd =
                   [this](const std::string& type) { return shouldDisplayAd && shouldDisplayAd(type); },
               .isAdLoaded = [this](const std::string& type) { return isAdLoaded && isAdLoaded(type); },
               .loadAd =
                   [this](const std::string& type) {
                     if (loadAd) {
                       loadAd(type);
                     }
                   },
               .canShowMoreGames = [this] { return canShowMoreGames && canShowMoreGames(); },
               .showMoreGames =
                   [this] {
                     if (showMoreGames) {
                       showMoreGames();
                     }
                   },
               .shouldShowMoreGamesBadge =
                   [this] { return shouldShowMoreGamesBadge && shouldShowMoreGamesBadge(); },
               .getMoreGamesBadgeNum =
                   [this] { return getMoreGamesBadgeNum ? getMoreGamesBadgeNum() : std::string(); }},
          .leaderboard = online.leaderboardManager,
          .getLeaderboard = [this](const std::string& mode) { return getLeaderboard(mode); },
          .leaderboardDownloaded = [this](const std::string& mode) { return leaderboardDownloaded(mode); },
          .username = online.usernameExperience,
          .dares = online.daresExperience,
          .facebook = online.facebookExperience,
          .twitter = online.twitterExperience,
          .feedback = online.feedbackManager,
          .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
          .setActivityIndicator = [this](bool on) { economy.setStoreIndicator(on); },
          .smartURL = info.smartURL,
          .smartURLFull = info.smartURLFull,
          .frameLength = info.frameLength}));
}

}  // namespace zarnick::app
