/*
 * Builds the ad objects, connects them to the other modules through callbacks, and starts them in
 * separate steps. The constructor fills the registry with adapters but starts no network;
 * startConfig, startManager and startExperience do the starting, and the manager itself waits for
 * the application start event. After that, ad events flow from the bus into logging, and profile
 * changes flow into the manager as demographics. The module also owns the two pieces of interface
 * that ads need, the text ad alert and the activity indicator. The callbacks refer to this object
 * and to other modules, so those must outlive its use.
 */
#include "app/adsModule.hpp"

#include <cctype>
#include <cstdint>
#include <limits>
#include <utility>

#include "ads/appLeads.hpp"
#include "ads/revMob.hpp"
#include "core/buildSettings.hpp"
#include "economy/products.hpp"

namespace zarnick::app {

namespace {

// A whole number from 1 to n, each equally likely, for the weighted draw (the weights of a type may
// add up past the range of int).
std::int64_t drawUpTo(platform::Random& random, std::int64_t n) {
  // Zero and negative totals also end here, so the modulo below never divides by zero; no random
  // number is used up.
  if (n <= 1) {
    return 1;
  }
  if (n <= std::numeric_limits<int>::max()) {
    return random.upTo(static_cast<int>(n));
  }
  const auto span = static_cast<std::uint64_t>(n);
  // The limit is a multiple of span, so every remainder below it occurs equally often. In small
  // numbers: with a maximum of 10 and a span of 4, the limit is 10 - 2 = 8; draws 0 to 7 give each
  // remainder twice, and 8 to 10 are drawn again. Taking the remainder of any draw would favour
  // the low results.
  const std::uint64_t limit =
      std::numeric_limits<std::uint64_t>::max() - (std::numeric_limits<std::uint64_t>::max() % span);
  std::uint64_t draw = random.next();
  while (draw >= limit) {
    draw = random.next();
  }
  // The remainder runs from 0 to span - 1; adding one moves it to the promised range of 1 to n.
  return static_cast<std::int64_t>(draw % span) + 1;
}

ads::AdDevice adDeviceOf(const core::Device& device) {
  ads::AdDeviceOptions options;
  // An empty version leaves the option unset instead of passing on an empty text.
  if (!device.osVersion().empty()) {
    options.osVersion = device.osVersion();
  }
  // Without a known country the device counts as being in the US, so the option always has a
  // value.
  options.country = device.country().value_or("US");
  return ads::adDeviceFor(device.info(), options);
}

}  // namespace

// Fields the profile lacks stay unset in the result, so they can be told from real values. Called
// when the manager starts and again on each profile change, always building the whole set anew.
ads::Demographics demographicsOf(const Record& profile) {
  ads::Demographics out;
  if (const std::string gender = record::text(profile, "gender"); !gender.empty()) {
    std::string lower = gender;
    for (char& c : lower) {
      // tolower needs the value as unsigned char, since a negative char would be undefined
      // behaviour.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    out.gender = lower;
  }
  // Only a real number is taken: an age stored as the text "30" is left out, not converted.
  if (const Record& age = record::get(profile, "age"); age.is_number()) {
    out.age = age.get<double>();
  }
  if (record::has(profile, "birthday")) {
    out.birthday = record::text(profile, "birthday");
  }
  if (record::has(profile, "email")) {
    out.email = record::text(profile, "email");
  }
  return out;
}

// Members are built in the order the header declares them, whatever the order written here, and
// later ones use earlier ones: registry reads device, adManager takes adConfig, registry and
// device, and genericService and adExperience take adManager. Moving a declaration in the header
// can therefore hand over an object that is not built yet. The lambdas may name members declared
// later, such as textAd_, because they read them only when called; they must not run during
// construction.
AdsModule::AdsModule(platform::Runtime& runtimeIn, const platform::Files& files, CoreModule& coreIn,
                     UiModule& uiIn, ContentModule& content, EconomyModule& economy,
                     analytics::Logging& loggingIn, const contracts::ProfileSource& profileIn,
                     OutsideParts& outside)
    : runtime(runtimeIn),
      core(coreIn),
      ui(uiIn),
      logging(loggingIn),
      profile(profileIn),
      adConfig({runtime.timers(), runtime.bus(), runtime.http(), runtime.clock(), core.storage, core.logger},
               ads::adNetworkIdTable(core::buildSettings())),
      device(adDeviceOf(core.device)),
      registry(device.osMajorVersion),
      hosts(ads::adHostsFrom(core::buildSettings(), core.addresses.ads)),
      adManager({.timers = runtime.timers(),
                 .bus = runtime.bus(),
                 .http = runtime.http(),
                 .adConfig = adConfig,
                 .registry = registry,
                 .device = device,
                 .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
                 .drawUpTo = [this](std::int64_t n) { return drawUpTo(core.random, n); },
                 .log = core.logger}),
      genericService({.manager = adManager,
                      .http = runtime.http(),
                      .timers = runtime.timers(),
                      .files = files,
                      .stage = ui.stage,
                      .clock = runtime.clock(),
                      .geometry = core.geometry,
                      .openUrl = outside.openUrl,
                      .showTextAd = [this](ads::TextAdAlert alert) { showTextAd(std::move(alert)); },
                      .dismissTextAd =
                          [this] {
                            // The alert is held weakly, so once it is gone the lock fails and
                            // dismissing does nothing.
                            if (const auto alert = textAd_.lock()) {
                              alert->cancel();
                            }
                          },
                      .log = core.logger}),
      adExperience({.adManager = adManager,
                    .adConfig = adConfig,
                    .clock = runtime.clock(),
                    .timers = runtime.timers(),
                    .bus = runtime.bus(),
                    .tweens = ui.kit.tweens,
                    .animation = ui.kit.animation,
                    .geometry = core.geometry,
                    .isiOS = core.device.info().isiOS,
                    .isAndroid = core.device.info().isAndroid,
                    .removeAdsBought =
                        [&economy] { return economy.iap.isContentPurchased(economy::Products::kRemoveAds); },
                    .purchaseDisablesAds =
                        [this] {
                          // Purchases disable ads unless the configuration explicitly says false.
                          // A missing entry, or one that is not a boolean such as the number 0,
                          // counts as true.
                          const Record& value = record::get(core.appConfig.get("ads"), "purchaseDisablesAds");
                          return !value.is_boolean() || value.get<bool>();
                        },
                    .anyPurchaseMade = [this] { return core.stats.eventDidOccur("IAP Purchase"); },
                    .numSolved = [&content] { return content.progress.getNumSolved(); },
                    .secondsSinceMoreGamesTapped =
                        [this] {
                          // The text must match what uiName builds from element "More Games", type
                          // "button" and event "tap".
                          return static_cast<double>(
                              core.stats.getEventStats("UI More Games Button Tapped").total.numSeconds);
                        },
                    .isNetworkAvailable = [this] { return core.networking.isNetworkAvailable(); },
                    .showNoNetworkAlert = [this] { core.networking.showNoNetworkAlert(); },
                    .showAlert =
                        [this](const std::string& title, const std::string& message,
                               const std::vector<std::string>& buttons) {
                          // The last, empty field is the choice callback, so this alert only
                          // informs: the button pressed is not reported back.
                          platform::showAlert(ui.stage, {title, message, buttons, {}});
                        },
                    .setActivityIndicator = [this](bool on) { setIndicator(on); }}),
      face(adExperience, runtime) {
  // This comes last because the adapters take references to the manager, the generic service and
  // the library router, which must all be built by now.
  installAdapters(files, outside);
}

// Fills the registry by network name. A network without its package or endpoint gets no adapter
// here, except AppLeads, which is always installed. The names are lookup keys, so they must agree
// with those used elsewhere for the same network.
void AdsModule::installAdapters(const platform::Files& files, OutsideParts& outside) {
  for (auto& [name, adapter] : ads::makeDirectAdapters(adManager, genericService, hosts.direct)) {
    registry.setAdapter(name, adapter);
  }
  // Without an endpoint in the build settings there is no server to ask, so the adapter is not
  // installed.
  if (!hosts.nativeX.empty()) {
    registry.setAdapter(ads::NativeX::kName,
                        std::make_shared<ads::NativeX>(ads::NativeXServices{.manager = adManager,
                                                                            .http = runtime.http(),
                                                                            .files = files,
                                                                            .stage = ui.stage,
                                                                            .random = core.random,
                                                                            .openUrl = outside.openUrl,
                                                                            .log = core.logger,
                                                                            .endpoint = hosts.nativeX}));
  }
  AdPackages& packages = outside.adPackages;
  const ads::SdkAdapterServices sdk{adManager, runtime.timers(), runtime.bus(), core.logger};
  if (packages.chartBoost) {
    registry.setAdapter("ChartBoost", std::make_shared<ads::ChartBoostAdapter>(sdk, *packages.chartBoost));
  }
  if (packages.adBuddiz) {
    registry.setAdapter("AdBuddiz", std::make_shared<ads::AdBuddizAdapter>(sdk, *packages.adBuddiz));
  }
  if (packages.kiip) {
    registry.setAdapter("Kiip", std::make_shared<ads::KiipAdapter>(sdk, *packages.kiip));
  }
  if (packages.playHaven) {
    registry.setAdapter("PlayHaven", std::make_shared<ads::PlayHavenAdapter>(sdk, *packages.playHaven));
  }
  if (packages.revMob) {
    registry.setAdapter(ads::RevMobAdapter::kName,
                        std::make_shared<ads::RevMobAdapter>(
                            ads::RevMobServices{adManager, ui.stage, core.logger}, *packages.revMob));
  }
  // AppLeads is a web page in a web view: installed everywhere, picked only where there are web views.
  const auto appLeadsHost = hosts.direct.endpoints.find(ads::AppLeadsAdapter::kName);
  // When the build has no AppLeads endpoint, the adapter gets an empty text instead of a
  // dereferenced end iterator, and is still registered.
  registry.setAdapter(ads::AppLeadsAdapter::kName,
                      std::make_shared<ads::AppLeadsAdapter>(
                          adManager, genericService,
                          appLeadsHost == hosts.direct.endpoints.end() ? std::string() : appLeadsHost->second,
                          core.info.appID));
  // Both adapters share one ad library and the one router owned by this module, so they are
  // installed together or not at all.
  if (packages.library) {
    const ads::AdLibraryServices library{adManager, *packages.library, adLibraryRouter, runtime.timers(),
                                         ui.stage,  core.geometry,     core.logger};
    registry.setAdapter("iAds", std::make_shared<ads::IAdsAdapter>(library));
    registry.setAdapter("Vungle", std::make_shared<ads::VungleAdapter>(library));
  }
}

// Starts only the configuration; the manager already holds a reference to it but is initialised
// later, by startManager.
void AdsModule::startConfig() {
  const core::LogPrefixes& logs = core.info.logs;
  core.logger.log(logs.appLog, "Initializing ad configuration");
  adConfig.initialize({.url = core.info.appDataURL + "/config/ad_config.txt",
                       .version = core.versioning.getCurrentVersion(),
                       .resumeEvent = "applicationTrueResume",
                       .logPrefix = logs.adConfigLog});
}

// Only subscribes; the work is done when the applicationStart event arrives, so this must be
// called before that event is sent. Other system events are ignored, and so is a repeated start
// once the manager is initialised, which keeps the ad listener and the networks from being set up
// twice.
void AdsModule::startManager() {
  applicationStart_ = runtime.bus().on("system", [this](const Record& event) {
    if (record::text(event, "type") != "applicationStart" || adManager.isInitialized()) {
      return false;
    }
    const core::LogPrefixes& logs = core.info.logs;
    core.logger.log(logs.appLog, "Initializing ad manager");
    // Listening begins before the manager is initialised, so that ad events sent during its start
    // reach logging as well.
    adEvents_ = runtime.bus().onEach("ad", [this](const Record& ad) { logging.logEvent(ad); });
    // Set before initialize, so the demographics are already there when the networks start.
    adManager.setDemographics(demographicsOf(profile.get()));
    // Every build type other than "Release" runs the networks in test mode. The sound setting is
    // passed as a callback, so a change made by the player later is seen at the next query.
    adManager.initialize({.bundleID = core.info.bundleID,
                          .logPrefix = logs.adManagerLog,
                          .test = core.info.buildType != "Release",
                          .ipAddressScriptUrl = core.info.appDataURL + "/scripts/getip.php",
                          .isSoundOn = [this] { return record::truthy(core.settings.get("sounds")); },
                          .font = "vadovezad",
                          .upperLeft = core.geometry.UL});
    return false;
  });
}

void AdsModule::startExperience() {
  core.logger.log(core.info.logs.appLog, "Initializing ad experience and demographic listener");
  adExperience.initialize();
  demographics_ = runtime.bus().onEach("userInfo", [this](const Record& event) {
    // Only changes matter here, since startManager has already set the first values. The profile
    // is read afresh instead of using the event's fields, so a value removed from it also
    // disappears from the demographics.
    if (record::text(event, "event") == "change") {
      adManager.setDemographics(demographicsOf(profile.get()));
    }
  });
}

// Shows one text ad at a time: an alert still open is cancelled before the new one replaces it.
// The ad is taken by value so that its callback can be moved into the alert's handler, which runs
// after this function has returned.
void AdsModule::showTextAd(ads::TextAdAlert alert) {
  if (const auto shown = textAd_.lock()) {
    shown->cancel();
  }
  textAd_ = platform::showAlert(ui.stage,
                                {"",
                                 alert.prompt,
                                 {alert.declineString, alert.callToAction},
                                 [onChoice = std::move(alert.onChoice)](const platform::AlertEvent& event) {
                                   // An ad may come without a callback, and calling an empty one
                                   // would throw. An index of zero or below is not passed on as a
                                   // choice.
                                   if (onChoice && event.index > 0) {
                                     onChoice(event.index);
                                   }
                                 }});
}

// The pointer doubles as the on/off state, so repeated calls with the same value do nothing: two
// calls with true show one indicator, and a single false removes it. Calls are not counted.
void AdsModule::setIndicator(bool on) {
  if (on && !indicator_) {
    indicator_ = ui.stage.overlayLayer().insert(platform::newActivityIndicator(ui.stage));
    indicator_->x = core.geometry.C.x;
    indicator_->y = core.geometry.C.y;
    indicator_->start();
  } else if (!on && indicator_) {
    indicator_->stop();
    indicator_->removeSelf();
    // Clearing the pointer marks the indicator as off; without it, the next call with true would
    // show nothing.
    indicator_.reset();
  }
}

}  // namespace zarnick::app
