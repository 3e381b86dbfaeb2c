// App owns the runtime, the files and one module per layer in build order (core, ui, content, economy,
// analytics, online, ads; the play and screens layers add theirs when they land), each owning its
// services and registering its own scenes. App is the only place that knows them all. Building it does
// no I/O: start-up is the table of named steps that startup() returns, run by the game before its
// loop starts (tests run it at once or on a schedule). It needs no display: the display start-up
// (gameDisplay.*) puts the stage on a window or an offscreen surface, and tests run the whole App
// headless (tests/support/app/testApp.hpp).
#pragma once

#include <memory>

#include "app/adsModule.hpp"
#include "app/analyticsModule.hpp"
#include "app/contentModule.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/faceRelays.hpp"
#include "app/onlineModule.hpp"
#include "app/options.hpp"
#include "app/outside.hpp"
#include "app/playModule.hpp"
#include "app/screensModule.hpp"
#include "app/startup.hpp"
#include "app/uiModule.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"

namespace zarnick::app {

class App {
 public:
  // After the application start, the loading screen follows this much later.
  static constexpr double kLoadingAfterMs = 500;
  // The base profile and the "info" events go out this long after their start-up step.
  static constexpr double kProfileReportsAfterMs = 1000;

  // The desktop's outside (desktopOutside) and folders.
  App(const Options& options, std::unique_ptr<platform::Clock> clock);
  // With the folders given (tests: a temporary documents folder, the build's resources).
  App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs);
  // With the outside given too (tests: fakes).
  App(const Options& options, std::unique_ptr<platform::Clock> clock, platform::FileDirs dirs,
      const Outside& outside);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The start-up steps, none run yet when App is built.
  StartupTable& startup() { return startup_; }

  platform::Runtime& runtime() { return runtime_; }
  platform::Files& files() { return files_; }

  CoreModule& core() { return core_; }
  UiModule& ui() { return ui_; }
  ContentModule& content() { return content_; }
  EconomyModule& economy() { return economy_; }
  AnalyticsModule& analytics() { return analytics_; }
  OnlineModule& online() { return online_; }
  AdsModule& adsLayer() { return ads_; }
  PlayModule& play() { return play_; }
  ScreensModule& screens() { return screens_; }

  // The services, as the modules hold them.
  const core::BuildInfo& info() const { return core_.info; }
  const core::DisplaySetup& display() const { return core_.display; }
  const core::ScreenGeometry& geometry() const { return core_.geometry; }
  core::Logger& logger() { return core_.logger; }
  platform::Random& random() { return core_.random; }
  core::Storage& storage() { return core_.storage; }
  core::Device& device() { return core_.device; }
  core::Versioning& versioning() { return core_.versioning; }
  core::Stats& stats() { return core_.stats; }
  core::Networking& networking() { return core_.networking; }
  core::Testing& testing() { return core_.testing; }
  core::AppConfig& appConfig() { return core_.appConfig; }
  core::Settings& settings() { return core_.settings; }
  platform::LocalNotifications& localNotifications() { return core_.localNotifications; }
  core::Notifications& notifications() { return core_.notifications; }
  core::Benchmark& benchmark() { return core_.benchmark; }

  ui::Skins& skins() { return ui_.skins; }
  const platform::Screen& screen() const { return ui_.screen; }
  const std::shared_ptr<platform::Fonts>& fonts() const { return ui_.fonts; }
  platform::Stage& stage() { return ui_.stage; }
  platform::Audio& audio() { return ui_.audio; }
  ui::Textures& textures() { return ui_.textures; }
  ui::Sounds& sounds() { return ui_.sounds; }
  platform::SceneLibrary& scenes() { return ui_.scenes; }
  ui::Kit& kit() { return ui_.kit; }

  const puzzle::AppData& appData() const { return content_.appData; }
  puzzle::PuzzleCache& puzzleCache() { return content_.puzzleCache; }
  puzzle::Progress& progress() { return content_.progress; }
  puzzle::PuzzleDisplay& boardDisplay() { return content_.boardDisplay; }

  // The store: the outside store, the store layer with the catalogue, its transactions.
  platform::Store& store() { return *outside_.store; }
  economy::Iap& iap() { return economy_.iap; }
  economy::StoreTransactions& storeTransactions() { return economy_.storeTransactions; }
  economy::Products& products() { return economy_.products; }
  // Coins: the coin button, the coin-pack window and the coin totals.
  economy::CoinsExperience& coinsExperience() { return economy_.coinsExperience; }
  // Energy: the refill, the offer and the button and window. The ads as the energy offer asks them:
  // the ads layer's policy, or the outside's stand-in for the whole layer when it gives one.
  contracts::AdService& ads() { return adRelay_; }
  economy::EnergyExperience& energyExperience() { return economy_.energyExperience; }
  economy::EnergyOffer& energyOffer() { return economy_.energyOffer; }
  economy::EnergyUi& energyUi() { return economy_.energyUi; }

  // Analytics: started at process start (the classes it hears are forwarded from then on).
  platform::RecordingAnalyticsLibrary& analyticsLibrary() { return analytics_.analyticsLibrary; }
  analytics::Tracking& tracking() { return analytics_.tracking; }
  analytics::Flurry& flurry() { return analytics_.flurry; }
  analytics::Mixpanel& mixpanel() { return analytics_.mixpanel; }
  analytics::MixpanelManager& mixpanelManager() { return analytics_.mixpanelManager; }
  analytics::Logging& logging() { return analytics_.logging; }

 private:
  void addStartupSteps();
  void wireHome();
  // The base profile to the analytics profile at once, and the "info" events.
  void sendBaseProfile();
  void sendInfoEvents();
  void startAnalyticsProfile();
  void wireScreens();
  void startAnalytics();
  // Hands every application event of the class to the analytics pipeline, for the rest of the run.
  void forwardToAnalytics(const std::string& eventClass);
  void onSystem(const Record& event);

  Options options_;
  platform::Runtime runtime_;
  platform::Files files_;
  platform::Subscription errorHandler_;

  CoreModule core_;
  OutsideParts outside_;
  // The faces lower modules call upward, answered once the online and ads modules are built.
  ProfileRelay profileRelay_;
  SyncRelay syncRelay_;
  AdRelay adRelay_;
  UiModule ui_;
  ContentModule content_;
  EconomyModule economy_;
  AnalyticsModule analytics_;
  OnlineModule online_;
  AdsModule ads_;
  // Let go of the online and ads services before they go (the play module, above them, goes first).
  platform::Subscription profileFace_;
  platform::Subscription syncFace_;
  platform::Subscription adFace_;
  PlayModule play_;

  StartupTable startup_;
  ScreensModule screens_;
  platform::Scope forwarding_;      // the event classes handed to the analytics pipeline
  platform::Scope profileReports_;  // the base profile and "info" reports: listeners and the first send
  platform::Subscription profileOnCreate_;
  platform::Subscription lifecycle_;
  platform::Subscription keys_;
  bool started_ = false;
  platform::Scope lifecycleScope_;  // the switch to the loading screen; last: ends first
};

// Runs the game as the command line asks; returns the process exit status.
int runGame(const Options& options);

}  // namespace zarnick::app
