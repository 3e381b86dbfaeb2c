// The energy service on the manual clock over a real store layer: the sandbox store and store
// transactions, a small catalogue with the two energy products, the configuration (changed through a
// local server the way the game downloads it), settings and local notifications. start() begins a
// program on the fixture's documents folder; calling it again is a restart of the game.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/settings.hpp"
#include "core/stats.hpp"
#include "core/storage.hpp"
#include "economy/energyExperience.hpp"
#include "economy/energyOffer.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/sandboxStore.hpp"
#include "storeServices.hpp"
#include "support/fakeAds.hpp"
#include "support/httpServer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::economy::testkit {

inline constexpr const char* kSandboxKey = "energy-test-key";

// The catalogue's energy part, under the bundle "test": the item at 5, unlimited energy (owned for
// good, credits 999), and the refill (999, brought down to the maximum).
inline void energyCatalogue(Iap& iap) {
  iap.registerProduct({.productID = "test.energy_unlimited",
                       .productType = "managed",
                       .value = 9.99,
                       .localizedPrice = "$9.99",
                       .content = {"energy_unlimited"},
                       .onPurchase = [&iap] { iap.consumeItem({.itemID = "energy", .value = -999}); }});
  iap.registerProduct({.productID = "test.energy_refill",
                       .productType = "unmanaged",
                       .value = 0.99,
                       .items = {{"energy", 999}}});
  iap.registerItem({.itemID = "energy", .defaultValue = 5});
}

struct EnergyFixture {
  explicit EnergyFixture(core::DeviceInfo device = {.isiOS = true, .isiPhone = true, .isPhone = true})
      : device(device) {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    settings.initialize();
    // Nothing is served until a test configures something, so the start's download leaves the
    // defaults in force.
    server.reply("/config.txt", {404, ""});
    appConfig.initialize(
        Record{{"url", server.url("/config.txt")}, {"version", "1.7.1"}, {"logPrefix", "CONFIG:"}});
    settle();
    start();
  }

  // A fresh program on the same documents folder.
  void start() {
    energy.reset();
    transactions.reset();
    iap.reset();
    store = std::make_unique<platform::SandboxStore>(t.runtime(), sandboxLedger(storage), kSandboxKey);
    iap = std::make_unique<Iap>(iapServices(t, storage, logger, *store), energyCatalogue);
    transactions = std::make_unique<StoreTransactions>(
        transactionServices(t, *iap, *store, logger,
                            {.isNetworkAvailable = [this] { return network; },
                             .showNoNetworkAlert = [this] { noNetworkAlerts++; }}));
    transactions->initialize();
    iap->initialize({});
    stockSandbox(*store, *iap);
    energy = std::make_unique<EnergyExperience>(EnergyServices{.iap = *iap,
                                                               .runtime = t.runtime(),
                                                               .bus = t.bus(),
                                                               .clock = t.clock(),
                                                               .storage = storage,
                                                               .appConfig = appConfig,
                                                               .settings = settings,
                                                               .notifications = notifications,
                                                               .device = device,
                                                               .log = logger});
    energy->initialize({.logPrefix = "ENERGY:"});
  }

  // The server's record for this version replaces the configuration: `energy` over the built-in
  // energy section. Returns once the record is in force.
  void configure(const Record& energySection) {
    const Record document = {
        {"1.7.1", {{"default", {{"updateFrequency", 3600}, {"energy", energySection}}}}}};
    server.reply("/config.txt", {200, record::encode(document)});
    appConfig.download();
    settle();
    if (record::get(appConfig.getAppConfig(), "energy") != energySection) {
      ADD_FAILURE() << "the configuration was not taken";
    }
  }
  // Runs frames until no download of the configuration is under way or waiting for a retry.
  void settle() {
    t.pumpUntil([this] { return t.runtime().http().inFlight() == 0; });
    t.advance(2500);
    t.pumpUntil([this] { return t.runtime().http().inFlight() == 0; });
  }

  [[nodiscard]] double balance() const { return iap->getItemValue("energy").value_or(-1); }
  void spend(double units) { iap->consumeItem({.itemID = "energy", .value = units}); }
  [[nodiscard]] std::int64_t now() { return t.clock().epochWholeSeconds(); }
  // The refill time in "energy.txt"; nothing when the file holds none.
  [[nodiscard]] Record savedRefillTime() const {
    return record::get(storage.load({.filename = "energy.txt", .secure = true}).value, "refillTime");
  }
  // The game is away for that long: the wall clock moves, no frame runs; then one frame.
  void awayFor(double seconds) {
    t.clock().shiftEpoch(seconds);
    t.advance(20);
  }

  zarnick::testkit::TestRuntime t;
  zarnick::testkit::HttpServer server;
  core::DeviceInfo device;
  core::Logger logger{t.runtime().log()};
  core::Storage storage{t.files(), logger};
  core::Settings settings{storage};
  core::AppConfig appConfig{{t.timers(), t.bus(), t.runtime().http(), t.clock(), storage, logger},
                            core::appConfigDefaults("")};
  platform::LocalNotifications notifications;
  std::unique_ptr<platform::SandboxStore> store;
  std::unique_ptr<Iap> iap;
  std::unique_ptr<StoreTransactions> transactions;
  std::unique_ptr<EnergyExperience> energy;
  bool network = true;
  int noNetworkAlerts = 0;
};

// The energy offer over the energy fixture: usage statistics, a scripted ad service, and the
// banners, closes and activity indicator it asked for.
struct OfferFixture : EnergyFixture {
  OfferFixture() {
    stats.initialize({.version = "1.7.1"});
    events = t.bus().onEach("ui", [this](const Record& e) { ui.push_back(e); });
    currency = t.bus().onEach("currency", [this](const Record& e) { depletions.push_back(e); });
  }
  std::vector<EnergyOfferRow> open(const std::string& reason) {
    free = offer.freeRefill(reason);
    return offer.rows(reason, free, [this] { ++closes; });
  }
  EnergyOfferRow row(const std::string& reason, const std::string& id) {
    for (EnergyOfferRow& r : open(reason)) {
      if (r.id == id) {
        return r;
      }
    }
    ADD_FAILURE() << "no row " << id;
    return {};
  }
  [[nodiscard]] std::int64_t counted(const char* name) const { return stats.getEventStats(name).total.count; }

  core::Stats stats{t.bus(), t.clock(), storage, logger};
  zarnick::testkit::FakeAds ads{t.runtime()};
  std::vector<std::string> banners;
  bool indicator = false;
  int indicatorOffs = 0;
  EnergyOffer offer{{.energy = *energy,
                     .iap = *iap,
                     .transactions = *transactions,
                     .stats = stats,
                     .appConfig = appConfig,
                     .timers = t.timers(),
                     .bus = t.bus(),
                     .ads = ads,
                     .isNetworkAvailable = [this] { return network; },
                     .showNoNetworkAlert = [this] { ++noNetworkAlerts; },
                     .showBanner = [this](const std::string& m) { banners.push_back(m); },
                     .setActivityIndicator =
                         [this](bool on) {
                           indicator = on;
                           indicatorOffs += on ? 0 : 1;
                         },
                     .productID = [](const std::string& suffix) { return "test." + suffix; }}};
  FreeRefill free;
  int closes = 0;
  std::vector<Record> ui, depletions;
  platform::Subscription events, currency;
};

}  // namespace zarnick::economy::testkit
