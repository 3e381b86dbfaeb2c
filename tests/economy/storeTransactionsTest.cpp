// Store transactions on the manual clock with the sandbox store: purchase, cancel, fail, time-out,
// restore, refunds, re-delivery after a restart, consumables and forged reports.
#include "economy/storeTransactions.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/buildSettings.hpp"
#include "core/info.hpp"
#include "core/storage.hpp"
#include "economy/desktopStore.hpp"
#include "platform/sandboxStore.hpp"
#include "storeServices.hpp"
#include "support/killedChild.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::economy {
namespace {

constexpr const char* kKey = "test-sandbox-key";

struct Fixture {
  Fixture() {
    storage.initialize(
        Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}, {"logPrefix", "STORAGE:"}});
    start();
  }
  // A fresh program on the same documents folder: store, store layer and transactions anew.
  void start() {
    transactions.reset();
    iap.reset();
    store = std::make_unique<platform::SandboxStore>(t.runtime(), sandboxLedger(storage), kKey);
    iap =
        std::make_unique<Iap>(iapServices(t, storage, logger, *store), [this](Iap& iap) { catalogue(iap); });
    transactions = std::make_unique<StoreTransactions>(
        transactionServices(t, *iap, *store, logger,
                            {.isNetworkAvailable = [this] { return network; },
                             .showNoNetworkAlert = [this] { alerts.emplace_back("no network"); },
                             .showAlert = [this](const std::string& title,
                                                 const std::string& /*text*/) { alerts.push_back(title); },
                             .setActivityIndicator = [this](bool on) { indicator = on; }}));
    iap->initialize({.logPrefix = "IAP:"});
    stockSandbox(*store, *iap);
    // Every report the store sends passes here on its way, so a test can deliver one again.
    iap->setStoreListener([this](const platform::StoreReport& report) {
      delivered.push_back(report);
      transactions->handle(report);
    });
  }
  void catalogue(Iap& iap) {
    iap.registerProduct({.productID = "coins_500",
                         .productType = "unmanaged",
                         .value = 1.99,
                         .items = {{"coin", 500}},
                         .onPurchase = [this] { order.emplace_back("onPurchase"); }});
    iap.registerProduct({.productID = "unlock_all",
                         .productType = "managed",
                         .value = 4.99,
                         .content = {"pack1"},
                         .onPurchase = [this] { order.emplace_back("onPurchase"); },
                         .onRestore = [this] { order.emplace_back("onRestore"); }});
    iap.registerProduct({.productID = "quiet", .productType = "unmanaged", .onFail = [] {}});
    iap.registerItem({.itemID = "coin", .defaultValue = 200});
  }
  double coins() const { return iap->getItemValue("coin").value_or(-1); }
  double savedCoins() const {
    return record::number(
        record::path(storage.load({.filename = "iap.txt", .secure = true}).value, {"items", "coin"}),
        "value");
  }
  StoreTransactions::Listener recordInto(std::vector<std::string>& into) {
    return [&into](const Record& e) { into.push_back(record::text(e, "type")); };
  }

  testkit::TestRuntime t;
  core::Logger logger{t.runtime().log()};
  core::Storage storage{t.files(), logger};
  std::unique_ptr<platform::SandboxStore> store;
  std::unique_ptr<Iap> iap;
  std::unique_ptr<StoreTransactions> transactions;
  bool network = true;
  bool indicator = false;
  std::vector<std::string> alerts;
  std::vector<std::string> order;
  std::vector<platform::StoreReport> delivered;
};

TEST(StoreTransactionsTest, APurchaseCreditsInOrderThenFinishes) {
  Fixture f;
  // Each step notes whether the revenue was counted yet and whether the store still holds the sale.
  auto bus = f.t.bus().onEach("iap", [&f](const Record& e) {
    std::string step = record::text(e, "event") == "itemChange" ? "itemChange" : record::text(e, "type");
    if (f.iap->getTotalRevenue() > 0)
      step += " +revenue";
    if (!f.store->unfinished().empty())
      step += " unfinished";
    f.order.push_back(step);
  });
  std::vector<std::string> heard;
  f.transactions->purchase({"coins_500"}, f.recordInto(heard));
  EXPECT_TRUE(f.indicator);
  f.t.advance(1000);
  EXPECT_EQ(f.order, (std::vector<std::string>{"attempt", "itemChange +revenue unfinished", "onPurchase",
                                               "purchase +revenue unfinished"}));
  EXPECT_EQ(heard, (std::vector<std::string>{"attempt", "purchase"}));
  EXPECT_EQ(f.coins(), 700);
  EXPECT_EQ(f.savedCoins(), 700);
  EXPECT_DOUBLE_EQ(f.iap->getTotalRevenue(), 1.99);
  EXPECT_FALSE(f.indicator);
  EXPECT_TRUE(f.store->unfinished().empty());
  EXPECT_FALSE(f.transactions->hasListener());
  f.t.advance(60000);
  EXPECT_TRUE(f.alerts.empty()) << "the time-out fired after the report";
}

TEST(StoreTransactionsTest, CancelAndFailCreditNothing) {
  struct Case {
    const char* product;
    platform::SandboxOutcome outcome;
    const char* type;
    std::vector<std::string> alerts;
  };
  const std::vector<Case> cases = {
      {"coins_500", {.state = "cancelled"}, "cancel", {}},
      {"coins_500", {.state = "failed", .errorType = "network", .errorString = "down"}, "fail", {"Oops"}},
      {"quiet", {.state = "failed"}, "fail", {}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.store->setOutcome(c.product, c.outcome);
    std::vector<std::string> heard;
    f.transactions->purchase({c.product}, f.recordInto(heard));
    f.t.advance(1000);
    EXPECT_EQ(heard, (std::vector<std::string>{"attempt", c.type})) << c.outcome.state;
    EXPECT_EQ(f.alerts, c.alerts) << c.product << " " << c.outcome.state;
    EXPECT_EQ(f.coins(), 200);
    EXPECT_EQ(f.iap->getTotalRevenue(), 0);
    EXPECT_FALSE(f.indicator);
  }
}

TEST(StoreTransactionsTest, RefusalsStoreNoListener) {
  Fixture f;
  f.network = false;
  f.transactions->purchase({"coins_500"}, [](const Record&) {});
  f.transactions->restore([](const Record&) {});
  f.network = true;
  f.store->setCanMakePurchases(false);
  f.transactions->purchase({"coins_500"}, [](const Record&) {});
  EXPECT_EQ(f.alerts, (std::vector<std::string>{"no network", "no network", "Oops"}));
  EXPECT_FALSE(f.transactions->hasListener());
  EXPECT_FALSE(f.indicator);
}

TEST(StoreTransactionsTest, OneTimeOutAtATimeAndALateReportIsStillCredited) {
  Fixture f;
  f.store->setOutcome("coins_500", {.delayMs = 20000});
  f.transactions->purchase({"coins_500"});
  f.t.advance(10000);
  f.transactions->purchase({"coins_500"});  // the first timer would fire at 30 s
  f.t.advance(25000);
  EXPECT_TRUE(f.alerts.empty()) << "the first purchase's timer was left armed";
  f.store->setOutcome("unlock_all", {.answer = false});
  f.transactions->purchase({"unlock_all"});
  f.t.advance(30500);
  EXPECT_EQ(f.alerts, (std::vector<std::string>{"Sorry"}));
  EXPECT_FALSE(f.indicator);
  EXPECT_EQ(f.coins(), 1200);
}

TEST(StoreTransactionsTest, RestoreSetsOwnedFlagsAndEndsQuietlyWithNothing) {
  Fixture f;
  std::vector<std::string> heard;
  f.transactions->restore(f.recordInto(heard));
  f.t.advance(100);
  EXPECT_TRUE(heard.empty());
  EXPECT_FALSE(f.indicator);
  f.t.advance(60000);
  EXPECT_TRUE(f.alerts.empty());

  f.store->setOwned({"unlock_all"});
  f.transactions->restore(f.recordInto(heard));
  f.t.advance(100);
  EXPECT_EQ(heard, (std::vector<std::string>{"restore"}));
  EXPECT_TRUE(f.iap->isPurchased("unlock_all"));
  EXPECT_EQ(f.order, (std::vector<std::string>{"onRestore"}));
  EXPECT_EQ(f.iap->getTotalRevenue(), 0);
  EXPECT_FALSE(f.transactions->hasListener());
}

TEST(StoreTransactionsTest, ARefundLeavesADebtThatTheNextCreditMeets) {
  Fixture f;
  f.transactions->purchase({"coins_500"});
  f.t.advance(1000);
  f.iap->consumeItem({.itemID = "coin", .value = 600});
  EXPECT_EQ(f.coins(), 100);
  f.store->refund("coins_500");
  f.t.advance(100);
  EXPECT_EQ(f.coins(), -400);
  EXPECT_EQ(f.savedCoins(), -400);
  EXPECT_DOUBLE_EQ(f.iap->getTotalRevenue(), 0);
  f.transactions->purchase({"coins_500"});
  f.t.advance(1000);
  EXPECT_EQ(f.coins(), 100);
}

TEST(StoreTransactionsTest, AnUnfinishedPurchaseIsCreditedOnceAcrossRestarts) {
  Fixture f;
  f.store->setOutcome("coins_500", {.delayMs = 1000});
  f.transactions->purchase({"coins_500"});
  // The program dies after the store took the sale and before the report arrived.
  f.t.advance(600);
  ASSERT_EQ(f.store->unfinished().size(), 1U);
  f.start();
  f.t.advance(100);
  EXPECT_EQ(f.coins(), 700);
  EXPECT_TRUE(f.store->unfinished().empty());
  f.start();
  f.t.advance(100);
  EXPECT_EQ(f.coins(), 700);
}

TEST(StoreTransactionsTest, ACreditedButUnfinishedPurchaseIsNotCreditedAgain) {
  Fixture f;
  // The program died right after the credit was saved, before the store heard of the finish.
  f.store->setOutcome("coins_500", {.delayMs = 1000});
  f.transactions->purchase({"coins_500"});
  f.t.advance(600);
  const platform::StoreTransaction pending = f.store->unfinished().at(0);
  f.iap->markCredited(pending.identifier);
  f.iap->addToBalance("coin", 500, "purchase");
  f.iap->save();
  f.start();
  f.t.advance(100);
  EXPECT_EQ(f.coins(), 700);
  EXPECT_TRUE(f.store->unfinished().empty());
}

TEST(StoreTransactionsTest, AnUnconsumedConsumableIsCreditedOnRestoreOnlyWhenItWasNot) {
  Fixture f;
  // The store holds a consumable this install never credited: restore credits it, then consumes it.
  f.store->setOutcome("coins_500", {.delayMs = 1000});
  f.transactions->purchase({"coins_500"});
  f.t.advance(600);
  std::vector<std::string> heard;
  f.transactions->restore(f.recordInto(heard));
  f.t.advance(100);
  EXPECT_EQ(heard, (std::vector<std::string>{"restore"}));
  EXPECT_EQ(f.coins(), 700);
  EXPECT_EQ(f.savedCoins(), 700);
  // It was paid for and never counted: the restore counts it.
  EXPECT_DOUBLE_EQ(f.iap->getTotalRevenue(), 1.99);
  // Consumed now, so neither the next restore nor the late report pays it again.
  f.transactions->restore();
  f.t.advance(2000);
  EXPECT_EQ(f.coins(), 700);
  EXPECT_DOUBLE_EQ(f.iap->getTotalRevenue(), 1.99);
  EXPECT_TRUE(f.store->unfinished().empty());

  // A restored consumable that names no purchase pays nothing, however often it comes.
  Fixture o;
  o.store->setOwned({"coins_500"});
  o.transactions->restore();
  o.t.advance(100);
  EXPECT_EQ(o.coins(), 200);
  EXPECT_DOUBLE_EQ(o.iap->getTotalRevenue(), 0);
  EXPECT_TRUE(o.t.log().contains("Restored consumable names no purchase"));

  // A sale credited and saved but neither finished nor consumed when the program died: neither the
  // restore nor the late report pays it again.
  Fixture g;
  g.store->setOutcome("coins_500", {.delayMs = 1000});
  g.transactions->purchase({"coins_500"});
  g.t.advance(600);
  const platform::StoreTransaction pending = g.store->unfinished().at(0);
  g.iap->markCredited(pending.identifier);
  g.iap->addToBalance("coin", 500, "purchase");
  g.iap->save();
  g.transactions->restore();
  g.t.advance(2000);
  EXPECT_EQ(g.coins(), 700);
  EXPECT_TRUE(g.store->unfinished().empty());
}

TEST(StoreTransactionsTest, ForgedReportsAreRefused) {
  Fixture f;
  platform::StoreTransaction forged;
  forged.state = "purchased";
  forged.productIdentifier = "coins_500";
  forged.identifier = "forged.1";
  forged.receipt = platform::sandboxReceipt(forged);
  struct Case {
    const char* name;
    std::string signature;
    std::string productAfterSigning;
  };
  const std::vector<Case> cases = {
      {"unsigned", "", "coins_500"},
      {"other key", platform::sandboxSignature("guessed", forged.receipt), "coins_500"},
      {"changed after signing", platform::sandboxSignature(kKey, forged.receipt), "unlock_all"},
  };
  for (const Case& c : cases) {
    platform::StoreTransaction t = forged;
    t.signature = c.signature;
    t.productIdentifier = c.productAfterSigning;
    f.transactions->handle({.transaction = t});
    EXPECT_EQ(f.coins(), 200) << c.name;
    EXPECT_FALSE(f.iap->isPurchased("unlock_all")) << c.name;
  }
  platform::StoreTransaction genuine = forged;
  genuine.signature = platform::sandboxSignature(kKey, genuine.receipt);
  f.transactions->handle({.transaction = genuine});
  EXPECT_EQ(f.coins(), 700);
}

TEST(StoreTransactionsTest, GiftsCreditAtOnceAndConfiguredGiftsOnlyAllowedProducts) {
  Fixture f;
  std::vector<std::string> heard;
  f.transactions->gift({"unlock_all"}, f.recordInto(heard));
  EXPECT_EQ(heard, (std::vector<std::string>{"gift"}));
  EXPECT_TRUE(f.iap->isPurchased("unlock_all"));
  EXPECT_TRUE(f.order.empty()) << "a gift called onPurchase";
  EXPECT_EQ(f.iap->getTotalRevenue(), 0);

  f.transactions->setConfigurableGifts({"coins_500"});
  f.transactions->gift({"coins_500", "unlock_all"}, {}, StoreTransactions::GiftSource::Configuration);
  EXPECT_EQ(f.coins(), 700);
  f.iap->setPurchased("unlock_all", false);
  f.transactions->gift({"unlock_all"}, {}, StoreTransactions::GiftSource::Configuration);
  EXPECT_FALSE(f.iap->isPurchased("unlock_all"));
}

// The store may deliver any report again (after a kill before its finish, or a signed report replayed
// by hand): each kind is paid or debited once however often it comes.
TEST(StoreTransactionsTest, AReportDeliveredTwice) {
  struct Case {
    const char* name;
    std::function<void(Fixture& f)> make;  // the store's report is the last one delivered
    std::string state;                     // of the report delivered again
    double coins;
    double revenue;
  };
  const std::vector<Case> cases = {
      {"purchase", [](Fixture& f) { f.transactions->purchase({"coins_500"}); }, "purchased", 700, 1.99},
      {"restore with its original",
       [](Fixture& f) {
         // A sale the store took whose report never came: restore delivers it with its original.
         f.store->setOutcome("coins_500", {.delayMs = 1e9});
         f.transactions->purchase({"coins_500"});
         f.t.advance(1000);
         f.transactions->restore();
       },
       "restored", 700, 1.99},
      {"restore without an original",
       [](Fixture& f) {
         f.store->setOwned({"coins_500"});
         f.transactions->restore();
       },
       "restored", 200, 0},
      {"refund",
       [](Fixture& f) {
         f.transactions->purchase({"coins_500"});
         f.t.advance(1000);
         f.store->refund("coins_500");
       },
       "refunded", 200, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    c.make(f);
    f.t.advance(1000);
    const auto last = std::find_if(
        f.delivered.rbegin(), f.delivered.rend(),
        [&c](const platform::StoreReport& r) { return r.transaction && r.transaction->state == c.state; });
    ASSERT_NE(last, f.delivered.rend()) << c.name;
    const platform::StoreReport again = *last;
    EXPECT_EQ(f.coins(), c.coins) << c.name;
    f.transactions->handle(again);
    f.start();  // and once more after a restart, from the saved file
    f.transactions->handle(again);
    f.t.advance(100);
    EXPECT_EQ(f.coins(), c.coins) << c.name;
    EXPECT_EQ(f.savedCoins(), c.coins) << c.name;
    EXPECT_NEAR(f.iap->getTotalRevenue(), c.revenue, 1e-9) << c.name;
  }
}

// A finished restore ends its own wait only: a purchase asked for while it ran keeps its time-out.
TEST(StoreTransactionsTest, AFinishedRestoreLeavesALaterPurchaseWaiting) {
  Fixture f;
  f.store->setOutcome("unlock_all", {.answer = false});
  f.transactions->restore();
  f.transactions->purchase({"unlock_all"});
  f.t.advance(100);
  EXPECT_TRUE(f.indicator) << "the restore's end stopped the purchase's wait";
  f.t.advance(31000);
  EXPECT_EQ(f.alerts, (std::vector<std::string>{"Sorry"}));
  EXPECT_FALSE(f.indicator);
}

// A product with no registry entry moves no balance and no revenue, either way; its events are still
// sent and its transactions finished.
TEST(StoreTransactionsTest, OnlyRegisteredProductsMoveRevenue) {
  Fixture f;
  // An earlier version sold "ghost" and its list value is still in the file.
  Record state = f.iap->state();
  state["products"]["ghost"] = Record{{"value", 9.99}, {"localizedPrice", "$9.99"}};
  ASSERT_TRUE(f.storage.save({.filename = "iap.txt", .data = state, .secure = true}));
  f.start();
  f.store->setPrice("ghost", "$9.99");
  std::vector<std::string> heard;
  f.transactions->purchase({"ghost"}, f.recordInto(heard));
  f.t.advance(1000);
  EXPECT_EQ(f.iap->getTotalRevenue(), 0);
  f.store->refund("ghost");
  f.t.advance(100);
  EXPECT_EQ(heard, (std::vector<std::string>{"attempt", "purchase"}));
  EXPECT_EQ(f.iap->getTotalRevenue(), 0);
  EXPECT_EQ(f.coins(), 200);
  EXPECT_TRUE(f.store->unfinished().empty());
  EXPECT_TRUE(f.t.log().contains("No such product"));
}

// The store's ledger is kept by the storage: a lost one never makes the next sale look delivered
// again (ids are unique without it), a damaged one is kept beside itself and logged, and the twin
// holds the ledger when the file itself is gone.
TEST(StoreTransactionsTest, TheLedgerIsKeptByTheStorage) {
  const std::string ledger = platform::SandboxStore::kLedgerFile;
  struct Case {
    const char* name;
    std::function<void(Fixture& f)> harm;  // done to the ledger between two runs
    double coinsAfterRestart;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"deleted", [&ledger](Fixture& f) { f.t.files().remove(ledger); }, 700, nullptr},
      {"damaged", [&ledger](Fixture& f) { f.t.files().write(ledger, "{\"transactions\": [trunc"); }, 700,
       "damaged file kept as sandboxStore.txt.damaged"},
      // Killed during a save, after the twin was written and before the rename; the unfinished sale
      // in it is delivered.
      {"only the twin",
       [&ledger](Fixture& f) {
         f.store->setOutcome("coins_500", {.delayMs = 1e9});
         f.transactions->purchase({"coins_500"});
         f.t.advance(1000);
         ASSERT_TRUE(f.t.files().rename(ledger, ledger + core::Storage::kTwinSuffix));
       },
       1200, nullptr},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.transactions->purchase({"coins_500"});
    f.t.advance(1000);
    ASSERT_EQ(f.coins(), 700) << c.name;
    c.harm(f);
    f.t.log().clear();
    f.start();
    f.t.advance(100);
    EXPECT_EQ(f.coins(), c.coinsAfterRestart) << c.name;
    if (c.logged != nullptr) {
      EXPECT_TRUE(f.t.log().contains(c.logged)) << c.name;
      EXPECT_TRUE(f.t.files().exists(ledger + core::Storage::kDamagedSuffix)) << c.name;
    }
    // The next sale is paid.
    f.store->setOutcome("coins_500", {});
    f.transactions->purchase({"coins_500"});
    f.t.advance(1000);
    EXPECT_EQ(f.coins(), c.coinsAfterRestart + 500) << c.name;
    EXPECT_FALSE(f.t.log().contains("Purchase credited already")) << c.name;
  }
}

// Builds other than development have no store on the desktop: a purchase ends in the store layer's
// own alert for a device that cannot make payments, and nothing is credited or recorded.
TEST(StoreTransactionsTest, OnlyDevelopmentBuildsHaveADesktopStore) {
  for (const char* buildType : {"Development", "Beta", "Release"}) {
    testkit::TestRuntime t;
    core::Logger logger{t.runtime().log()};
    core::Storage storage{t.files(), logger};
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    const core::BuildInfo info = core::makeBuildInfo({.buildType = buildType}, core::buildSettings());
    DesktopStore store = makeDesktopStore(info, t.runtime(), sandboxLedger(storage));
    Iap iap(iapServices(t, storage, logger, *store.store), [](Iap& iap) {
      iap.registerProduct({.productID = "coins_500", .productType = "unmanaged", .items = {{"coin", 500}}});
      iap.registerItem({.itemID = "coin", .defaultValue = 200});
    });
    std::vector<std::string> alerts;
    StoreTransactions transactions(
        transactionServices(t, iap, *store.store, logger,
                            {.showAlert = [&alerts](const std::string& title, const std::string& text) {
                              alerts.push_back(title + ": " + text);
                            }}));
    transactions.initialize();
    iap.initialize({});
    const bool development = std::string(buildType) == "Development";
    ASSERT_EQ(store.sandbox != nullptr, development) << buildType;
    if (development)
      stockSandbox(*store.sandbox, iap);
    transactions.purchase({"coins_500"});
    t.advance(1000);
    if (development) {
      EXPECT_TRUE(alerts.empty());
      EXPECT_EQ(iap.getItemValue("coin"), 700);
      continue;
    }
    EXPECT_EQ(alerts,
              std::vector<std::string>{
                  "Oops: Purchases are disabled on your device.  Please check your settings and try again."})
        << buildType;
    EXPECT_EQ(iap.getItemValue("coin"), 200) << buildType;
    EXPECT_FALSE(t.files().exists(platform::SandboxStore::kLedgerFile)) << buildType;
  }
}

// Transactions of a state the store has taken, by its ledger: what the player has paid for, or been
// refunded.
long ledgerCount(Fixture& f, const std::string& state) {
  long count = 0;
  const Record ledger = sandboxLedger(f.storage).load().value_or(Record());
  for (const Record& entry : record::get(ledger, "transactions")) {
    if (record::text(entry, "state") == state)
      ++count;
  }
  return count;
}

// A child buys coin packs in a loop and is killed at a random moment, over and over. Each restart
// re-delivers what the store took but never heard finished; after it every sale the store took is in
// the balance exactly once, and no sale the child heard credited is missing. In the second case the
// child also restores while each sale's report is on its way, so the restore credits the sale first
// and the report that follows must not. In the third the store refunds each sale after it, so some
// kills fall between a refund's save and its finish: the refund delivered again debits nothing more.
TEST(StoreTransactionsTest, AKilledPurchaseIsCreditedOnceAfterTheRestart) {
  struct Case {
    const char* name;
    platform::SandboxOutcome outcome;
    bool restore;
    bool refund;
    int kills;
  };
  const std::vector<Case> cases = {
      {"purchases", {}, false, false, 220},
      {"restores before the report", {.delayMs = 200}, true, false, 100},
      {"refund killed before its finish", {}, false, true, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    std::mt19937 rng(2718);
    long credited = 0;  // sales credited by the end of the last round
    int redelivered = 0;
    for (int round = 0; round < c.kills; ++round) {
      const testkit::KilledChild run = testkit::runAndKill(rng, credited, [&f, &c, credited](int fd) {
        // A step is a credit, or in the refund case any change of the balance.
        long heard = credited;
        auto tell = f.t.bus().onEach("iap", [&heard, &c, fd](const Record& e) {
          if (record::text(e, "event") == "itemChange" && (c.refund || record::number(e, "delta") > 0))
            testkit::tellParent(fd, ++heard);
        });
        f.start();
        f.store->setOutcome("coins_500", c.outcome);
        for (;;) {
          f.transactions->purchase({"coins_500"});
          f.t.advance(StoreTransactions::kRequestDelayMs + 50);
          if (c.restore)
            f.transactions->restore();
          f.t.advance(400);
          if (c.refund) {
            f.store->refund("coins_500");
            f.t.advance(50);
          }
        }
      });
      ASSERT_TRUE(run.started && run.killed) << "the child stopped on its own in round " << round;
      const long acknowledged = run.acknowledged;

      f.start();
      for (const platform::StoreTransaction& t : f.store->unfinished()) {
        if (t.state == (c.refund ? "refunded" : "purchased"))
          ++redelivered;
      }
      f.t.advance(100);
      const long paid = ledgerCount(f, "purchased");
      const long refunded = ledgerCount(f, "refunded");
      const long net = paid - refunded;
      const long steps = c.refund ? paid + refunded : paid;
      EXPECT_GE(steps, acknowledged) << "round " << round;
      EXPECT_LE(steps, acknowledged + 1) << "round " << round << ": more than one transaction in flight";
      EXPECT_EQ(f.coins(), 200 + 500 * net) << "round " << round;
      EXPECT_EQ(f.savedCoins(), 200 + 500 * net) << "round " << round;
      // Every sale counts once as revenue, whether its report or a restore credited it, and every
      // refund takes it back once.
      EXPECT_NEAR(f.iap->getTotalRevenue(), 1.99 * static_cast<double>(net), 1e-6) << "round " << round;
      EXPECT_TRUE(f.store->unfinished().empty()) << "round " << round;
      if (::testing::Test::HasFailure())
        break;
      credited = steps;
    }
    EXPECT_GT(credited, c.kills / 2);  // the children did buy, most rounds
    EXPECT_GT(redelivered, 0) << "no kill fell between the transaction's save and its finish";
  }
}

}  // namespace
}  // namespace zarnick::economy
