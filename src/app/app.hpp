// App owns one instance of every service and of the presentation (fonts, stage, audio, textures,
// sounds, scenes), builds them in start-up order and wires their listeners. It needs no display: the
// display start-up (gameDisplay.*) puts the stage on a window or an offscreen surface, and tests run
// the whole App headless (tests/support/app/testApp.hpp).
#pragma once

#include <memory>

#include "analytics/flurry.hpp"
#include "analytics/logging.hpp"
#include "analytics/mixpanel.hpp"
#include "analytics/mixpanelManager.hpp"
#include "analytics/sources.hpp"
#include "analytics/tracking.hpp"
#include "app/options.hpp"
#include "app/standInAds.hpp"
#include "core/appConfig.hpp"
#include "core/benchmark.hpp"
#include "core/config.hpp"
#include "core/device.hpp"
#include "core/info.hpp"
#include "core/networking.hpp"
#include "core/notifications.hpp"
#include "core/plimLib.hpp"
#include "core/settings.hpp"
#include "core/stats.hpp"
#include "core/storage.hpp"
#include "core/testing.hpp"
#include "core/versioning.hpp"
#include "economy/coinsExperience.hpp"
#include "economy/energyExperience.hpp"
#include "economy/energyOffer.hpp"
#include "economy/energyUi.hpp"
#include "economy/iap.hpp"
#include "economy/products.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/analyticsLibrary.hpp"
#include "platform/audio.hpp"
#include "platform/files.hpp"
#include "platform/fonts.hpp"
#include "platform/notifications.hpp"
#include "platform/random.hpp"
#include "platform/runtime.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/scenes.hpp"
#include "platform/screen.hpp"
#include "platform/stage.hpp"
#include "puzzle/appData.hpp"
#include "puzzle/platformRandomSource.hpp"
#include "puzzle/progress.hpp"
#include "puzzle/puzzleCache.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "ui/kit.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/textures.hpp"

namespace zarnick::app {

class App {
 public:
  App(const Options& options, std::unique_ptr<platform::Clock> clock);
  // With the folders given (tests: a temporary documents folder, the build's resources).
  App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  platform::Runtime& runtime() { return runtime_; }
  platform::Files& files() { return files_; }

  const core::BuildInfo& info() const { return info_; }
  const core::DisplaySetup& display() const { return display_; }
  const core::ScreenGeometry& geometry() const { return geometry_; }
  core::Logger& logger() { return logger_; }
  platform::Random& random() { return random_; }
  core::Storage& storage() { return storage_; }
  core::Device& device() { return device_; }
  core::Versioning& versioning() { return versioning_; }
  core::Stats& stats() { return stats_; }
  core::Networking& networking() { return networking_; }
  core::Testing& testing() { return testing_; }
  core::AppConfig& appConfig() { return appConfig_; }
  core::Settings& settings() { return settings_; }
  ui::Skins& skins() { return skins_; }
  platform::LocalNotifications& localNotifications() { return localNotifications_; }
  core::Notifications& notifications() { return notifications_; }
  core::Benchmark& benchmark() { return benchmark_; }
  const puzzle::AppData& appData() const { return appData_; }
  puzzle::PuzzleCache& puzzleCache() { return puzzleCache_; }
  puzzle::Progress& progress() { return progress_; }
  // Analytics: built, not started yet (the start-up wiring comes with the loading sequence).
  platform::RecordingAnalyticsLibrary& analyticsLibrary() { return analyticsLibrary_; }
  analytics::Tracking& tracking() { return tracking_; }
  analytics::Flurry& flurry() { return flurry_; }
  analytics::Mixpanel& mixpanel() { return mixpanel_; }
  analytics::MixpanelManager& mixpanelManager() { return mixpanelManager_; }
  analytics::Logging& logging() { return logging_; }

  const platform::Screen& screen() const { return screen_; }
  const std::shared_ptr<platform::Fonts>& fonts() const { return fonts_; }
  platform::Stage& stage() { return stage_; }
  platform::Audio& audio() { return audio_; }
  ui::Textures& textures() { return textures_; }
  ui::Sounds& sounds() { return sounds_; }
  platform::SceneLibrary& scenes() { return scenes_; }
  ui::Kit& kit() { return kit_; }
  puzzle::PuzzleDisplay& boardDisplay() { return boardDisplay_; }
  // The store: the desktop's sandbox store, the store layer with the catalogue, its transactions.
  platform::SandboxStore& sandboxStore() { return sandboxStore_; }
  economy::Iap& iap() { return iap_; }
  economy::StoreTransactions& storeTransactions() { return storeTransactions_; }
  economy::Products& products() { return products_; }
  // Coins: the coin button, the coin-pack window and the coin totals.
  economy::CoinsExperience& coinsExperience() { return coinsExperience_; }
  // Energy: the refill, the offer and the button and window; the desktop's ads stand in.
  contracts::AdService& ads() { return ads_; }
  economy::EnergyExperience& energyExperience() { return energyExperience_; }
  economy::EnergyOffer& energyOffer() { return energyOffer_; }
  economy::EnergyUi& energyUi() { return energyUi_; }

 private:
  void startServices();
  void startPresentation();
  void onSystem(const Record& event);
  void startStore();
  // The store layer's parameters as the configuration in force gives them.
  [[nodiscard]] economy::StoreParams storeParams() const;
  void showStoreAlert(const std::string& title, const std::string& text);
  void setStoreIndicator(bool on);
  void startEnergy();

  Options options_;
  platform::Runtime runtime_;
  platform::Files files_;
  platform::Subscription errorHandler_;

  // The core services, in start-up order (members are built in this order, and startServices()
  // initialises them in it).
  platform::Random random_;
  core::Logger logger_;
  core::Storage storage_;
  core::Device device_;
  core::BuildInfo info_;
  core::DisplaySetup display_;
  core::ScreenGeometry geometry_;
  core::Versioning versioning_;
  core::Stats stats_;
  core::Networking networking_;
  core::Testing testing_;
  core::AppConfig appConfig_;
  core::Settings settings_;
  ui::Skins skins_;
  platform::LocalNotifications localNotifications_;
  core::Notifications notifications_;
  core::Benchmark benchmark_;
  // The puzzle content: the catalogue, the pools (drawing from random_) and the player's progress.
  puzzle::AppData appData_;
  puzzle::PlatformRandomSource puzzleRandom_;
  puzzle::PuzzleCache puzzleCache_;
  puzzle::Progress progress_;
  platform::RecordingAnalyticsLibrary analyticsLibrary_;
  analytics::Tracking tracking_;
  analytics::Flurry flurry_;
  analytics::Mixpanel mixpanel_;
  analytics::MixpanelManager mixpanelManager_;
  analytics::ProgressReadings progressReadings_;
  analytics::StoreReadings storeReadings_;    // reads iap_, built further down
  analytics::CoinsReadings coinsReadings_;    // reads coinsExperience_, built further down
  analytics::EnergyReadings energyReadings_;  // reads energyExperience_, built further down
  analytics::Logging logging_;

  // The presentation, in start-up order; it needs no display.
  platform::Screen screen_;
  std::shared_ptr<platform::Fonts> fonts_;
  platform::Stage stage_;
  platform::Audio audio_;
  ui::Textures textures_;
  ui::Sounds sounds_;
  platform::SceneLibrary scenes_;
  ui::Kit kit_;                         // tweens, presets, rich text, windows, banners and the scene switch
  puzzle::PuzzleDisplay boardDisplay_;  // the board sprite pool, shared by every board

  // The store, after the presentation: its alerts, indicator, sounds and scene switch are drawn there.
  platform::SandboxStore sandboxStore_;
  economy::Iap iap_;
  economy::StoreTransactions storeTransactions_;
  economy::Products products_;
  std::shared_ptr<platform::ActivityIndicator> storeIndicator_;
  platform::Subscription storeConfig_;
  economy::CoinsExperience coinsExperience_;
  StandInAds ads_;
  economy::EnergyExperience energyExperience_;
  economy::EnergyOffer energyOffer_;
  economy::EnergyUi energyUi_;

  platform::Subscription lifecycle_;
  platform::Subscription keys_;
  bool started_ = false;
};

// Runs the game as the command line asks; returns the process exit status.
int runGame(const Options& options);

}  // namespace zarnick::app
