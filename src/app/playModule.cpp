#include "app/playModule.hpp"

#include <memory>

#include "play/packSelect.hpp"
#include "play/puzzleSelect.hpp"
#include "play/questPlay.hpp"
#include "play/sizeSelect.hpp"

namespace zarnick::app {

PlayModule::PlayModule(platform::Runtime& runtimeIn, CoreModule& coreModule, UiModule& uiModule,
                       ContentModule& contentModule, EconomyModule& economyModule, AdsModule& adsModule)
    : runtime(runtimeIn),
      core(coreModule),
      ui(uiModule),
      content(contentModule),
      economy(economyModule),
      ads(adsModule) {
  mayDisplayAd = [this](const std::string& type) { return ads.adExperience.mayDisplayAd(type); };
  shouldDisplayAd = [this](const std::string& type) { return ads.adExperience.shouldDisplayAd(type); };
}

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
                return timeTrialDares.numUnbeaten ? timeTrialDares.numUnbeaten(timeModeID) : 0;
              },
          .loadNewDares =
              [this] {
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
  ui.scenes.registerScene(play::SizeSelectScene::kName,
                          std::make_shared<play::SizeSelectScene>(ui.screenFrame(), services(), dares()));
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
          .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
          .shouldRequestFeedback = [this] { return shouldRequestFeedback && shouldRequestFeedback(); },
          .showFeedbackPopup =
              [this] {
                if (showFeedbackPopup) {
                  showFeedbackPopup();
                }
              }}));
}

}  // namespace zarnick::app
