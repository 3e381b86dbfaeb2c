/*
 * Connects the store, coins and energy to each other and to the core and UI modules, mostly
 * through callbacks that look up the needed service when called. The constructor only wires;
 * startStore(), startCoins() and startEnergy() then bring the layers up in that order. Store
 * parameters are derived from the app configuration at start and again after each successful
 * validation of it. The destructor withdraws from the UI what depends on coins and energy.
 */
#include "app/economyModule.hpp"

#include <vector>

#include "core/info.hpp"
#include "economy/announcementScenes.hpp"
#include "economy/balanceBar.hpp"
#include "economy/desktopStore.hpp"
#include "economy/economyGallery.hpp"
#include "economy/sandboxOutcomeWindow.hpp"

namespace zarnick::app {

// Many callbacks capture this and reach members through it, so the module must stay at one
// address; its copy operations are deleted. The callback given to iap uses products, which is
// built two members later, so it must not run during construction. Coins and energy take iap by
// then fully built, and energyOffer and energyUi take energyExperience, so the header's member
// order matters here as well.
EconomyModule::EconomyModule(platform::Runtime& runtimeIn, CoreModule& coreModule, UiModule& uiModule,
                             platform::Store& storeIn, platform::SandboxStore* sandboxIn,
                             contracts::AdService& adsIn)
    : runtime(runtimeIn),
      core(coreModule),
      ui(uiModule),
      store(storeIn),
      sandbox(sandboxIn),
      ads(adsIn),
      iap({core.storage, runtime.bus(), runtime.http(), runtime.clock(), store, core.logger,
           economy::StorePlatform{core.device.platformName(), core.device.info().isSimulator}},
          [this](economy::Iap&) { products.initialize(); }),
      storeTransactions({.iap = iap,
                         .store = store,
                         .timers = runtime.timers(),
                         .bus = runtime.bus(),
                         .log = core.logger,
                         .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
                         .showNoNetworkAlert = [this] { core.networking.showNoNetworkAlert(); },
                         .showAlert = [this](const std::string& title,
                                             const std::string& text) { showStoreAlert(title, text); },
                         .setActivityIndicator = [this](bool on) { setStoreIndicator(on); }}),
      products({.iap = iap,
                .bus = runtime.bus(),
                .timers = runtime.timers(),
                .appConfig = core.appConfig,
                .bundleID = core.info.bundleID,
                .currentSceneName = [this] { return ui.scenes.currentSceneName(); },
                .gotoScene =
                    [this](const std::string& name, const ui::SceneSwitchParams& params) {
                      ui.kit.storyboard.gotoScene(name, params);
                    },
                .showAlert = [this](const std::string& title,
                                    const std::string& text) { showStoreAlert(title, text); },
                .playSound = [this](const std::string& sound) { ui.sounds.play(sound); }}),
      coinsExperience(
          {.storage = core.storage,
           .bus = runtime.bus(),
           .timers = runtime.timers(),
           .iap = iap,
           .transactions = storeTransactions,
           .stats = core.stats,
           .appConfig = core.appConfig,
           .kit = ui.kit,
           .sounds = &ui.sounds,
           .productID = [this](const std::string& suffix) { return products.productID(suffix); }}),
      energyExperience({.iap = iap,
                        .runtime = runtime,
                        .bus = runtime.bus(),
                        .clock = runtime.clock(),
                        .storage = core.storage,
                        .appConfig = core.appConfig,
                        .settings = core.settings,
                        .notifications = core.localNotifications,
                        .device = core.device.info(),
                        .log = core.logger}),
      energyOffer(
          {.energy = energyExperience,
           .iap = iap,
           .transactions = storeTransactions,
           .stats = core.stats,
           .appConfig = core.appConfig,
           .timers = runtime.timers(),
           .bus = runtime.bus(),
           .ads = ads,
           .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
           .showNoNetworkAlert = [this] { core.networking.showNoNetworkAlert(); },
           .showBanner = [this](const std::string& message) { ui.kit.alerts.show({.message = message}); },
           .setActivityIndicator = [this](bool on) { setStoreIndicator(on); },
           .productID = [this](const std::string& suffix) { return products.productID(suffix); }}),
      energyUi({.energy = energyExperience,
                .offer = energyOffer,
                .iap = iap,
                .runtime = runtime,
                .kit = ui.kit,
                .sounds = &ui.sounds}) {
  // The maker is built on coinsExperience and energyUi, members of this module, while ui outlives
  // it; that is why the destructor clears it again.
  ui.balanceBar = economy::balanceBarMaker(coinsExperience, energyUi);
}

// This body runs before any member is destroyed, so scenes being purged can still use coins and
// energy. Afterwards the members go in reverse order, and storeConfig_, declared last, ends its
// subscription before iap is destroyed.
EconomyModule::~EconomyModule() {
  // The visits still open give their bars back while coins and energy stand.
  ui.scenes.purgeAll();
  // Cleared after the purge, so that no screen made later can ask for a bar built on destroyed
  // services.
  ui.balanceBar = nullptr;
}

void EconomyModule::registerScenes() {
  // The one-time announcements the start-up routing leads to after an update.
  economy::registerAnnouncementScenes(ui.scenes, ui.screenFrame());
  // The economy's balance bar on a page of its own, live on the store (development builds).
  if (core::compiledBuildType() == "Release") {
    return;
  }
  ui.scenes.registerScene(economy::EconomyGalleryScene::kName,
                          std::make_shared<economy::EconomyGalleryScene>(ui.screenFrame()));
}

// Builds a fresh set on each call from the "iap" section as it stands, then adds the values that
// come from the build and the device. Both the first initialisation and later updates use it, so
// they cannot drift apart.
economy::StoreParams EconomyModule::storeParams() const {
  economy::StoreParams params = economy::storeParamsFromSection(core.appConfig.get("iap"));
  params.resumeEvent = "applicationTrueResume";
  params.logPrefix = core.info.logs.iapLog;
  params.products.url = core.info.appDataURL + "/config/iap.txt";
  // The bundle ID is copied into the handler, which therefore does not depend on this module's
  // lifetime.
  params.products.suffixHandler = [bundle = core.info.bundleID](const std::string& suffix) {
    return economy::productIdFor(bundle, suffix);
  };
  // Set on Android alone; elsewhere the field keeps what storeParamsFromSection() left in it.
  if (core.device.info().isAndroid)
    params.products.getLocalizedPriceByValue = economy::dollarPrice;
  return params;
}

// The steps run in a fixed order: the sandbox's outcome windows are set up first, the transactions
// are initialised before iap, and the sandbox is stocked from an iap that already has its
// parameters. Configuration updates are followed last, so setParams() is not called from here
// before initialize().
void EconomyModule::startStore() {
  core.logger.log(core.info.logs.appLog, "Initializing the store");
  // Development builds play the sandbox store by hand: a purchase with no scripted outcome asks in a
  // window.
  if (sandbox != nullptr && core.info.buildType == "Development")
    economy::askSandboxOutcomesInWindows(*sandbox, ui.kit.windows);
  storeTransactions.initialize();
  iap.initialize(storeParams());
  if (sandbox != nullptr)
    economy::stockSandbox(*sandbox, iap);
  // Keeping the subscription in a member keeps the handler registered while the module lives. The
  // name test passes over other remote configurations, and the event and isError tests let through
  // only a validation that succeeded: a "validate" for "appConfig" with isError true leaves the
  // current parameters in force.
  storeConfig_ = runtime.bus().onEach("remoteConfig", [this](const Record& event) {
    if (record::text(event, "remoteConfigName") == "appConfig" &&
        record::text(event, "event") == "validate" && !record::truthy(record::get(event, "isError"))) {
      // The parameters are computed again instead of being taken from the event, so they reflect
      // what core.appConfig holds at that moment.
      iap.setParams(storeParams());
    }
  });
}

void EconomyModule::startCoins() {
  coinsExperience.initialize();
}

// Energy receives the log prefix here; its services were handed over in the constructor.
void EconomyModule::startEnergy() {
  core.logger.log(core.info.logs.appLog, "Initializing energy");
  energyExperience.initialize({.logPrefix = core.info.logs.appLog});
}

// Products and storeTransactions both show their alerts through this function, so a change here
// affects both.
void EconomyModule::showStoreAlert(const std::string& title, const std::string& text) {
  platform::showAlert(ui.stage, {title, text, {"OK"}, {}});
}

// The indicator is a switch, not a counter: storeTransactions and energyOffer share it, so on, on,
// off leaves it hidden. The pointer doubles as the state, which makes a repeated call in either
// direction do nothing.
void EconomyModule::setStoreIndicator(bool on) {
  if (on && !storeIndicator_) {
    storeIndicator_ = ui.stage.overlayLayer().insert(platform::newActivityIndicator(ui.stage));
    storeIndicator_->x = core.geometry.C.x;
    storeIndicator_->y = core.geometry.C.y;
    storeIndicator_->start();
  } else if (!on && storeIndicator_) {
    // Stopped and taken off the stage before the pointer is dropped, because resetting it only
    // gives up this module's share of the object. The empty pointer lets the next "on" create a
    // new one.
    storeIndicator_->stop();
    storeIndicator_->removeSelf();
    storeIndicator_.reset();
  }
}

}  // namespace zarnick::app
