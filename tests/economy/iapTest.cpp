// The store layer: balances, registrations, queries and the refresh of prices and list values.
#include "economy/iap.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "storeServices.hpp"
#include "support/httpServer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::economy {
namespace {

// A store that answers nothing by itself: the test answers its price request.
class ScriptedStore : public platform::Store {
 public:
  void init(const std::string& storeName, Listener listener) override {
    initedWith = storeName;
    // The parameter hides the member of the same name, so this-> is needed to store it.
    this->listener = std::move(listener);
  }
  [[nodiscard]] bool canMakePurchases() const override { return true; }
  // Keeps the callback without calling it. A test can then choose when and with what the store
  // answers, and an empty answer shows that no prices were asked for.
  void loadProducts(const std::vector<std::string>& productIds, ProductsCallback done) override {
    asked = productIds;
    answer = std::move(done);
  }
  void purchase(const std::string& /*productId*/) override {}
  void restore() override {}
  void finishTransaction(const platform::StoreTransaction& /*transaction*/) override {}
  void consumePurchase(const std::string& /*productId*/) override {}
  [[nodiscard]] bool verify(const platform::StoreTransaction& /*transaction*/) const override {
    return false;
  }

  std::string initedWith;
  Listener listener;
  std::vector<std::string> asked;
  // Empty until loadProducts is called; tests also clear it to detect a second request.
  ProductsCallback answer;
};

// Eight packs at 0.99 each, a bundle of all eight at 4.99, a coin pack, and both items.
void smallCatalogue(Iap& iap) {
  std::vector<std::string> packs;
  for (int i = 1; i <= 8; ++i) {
    const std::string pack = "pack" + std::to_string(i);
    packs.push_back(pack);
    // No value is given, so the 0.99 is the product's default. The eight together are worth 7.92
    // against 4.99 for the bundle.
    iap.registerProduct({.productID = "unlock_" + pack, .productType = "managed", .content = {pack}});
  }
  iap.registerProduct({.productID = "unlock_all",
                       .productType = "managed",
                       .value = 4.99,
                       .localizedPrice = "$4.99",
                       .content = packs});
  // Grants an amount of an item and has no content, so it is never something a player owns.
  iap.registerProduct({.productID = "coins_500",
                       .productType = "unmanaged",
                       .value = 1.99,
                       .localizedPrice = "$1.99",
                       .items = {{"coin", 500}}});
  // The default values are the balances a new player starts with.
  iap.registerItem({.itemID = "coin", .defaultValue = 200});
  iap.registerItem({.itemID = "energy", .defaultValue = 25});
}

// Holds what an Iap needs and outlives each Iap made from it. Calling make again on the same
// fixture plays a restart of the app, since both objects read and write the same storage.
struct Fixture {
  explicit Fixture(StorePlatform platform = {}) : platform(std::move(platform)) {
    // Storage has to be initialized before an Iap loads or saves through it, so this is done here
    // and not in the tests.
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
  }
  std::unique_ptr<Iap> make(Iap::Catalogue catalogue = smallCatalogue) {
    return std::make_unique<Iap>(iapServices(t, storage, logger, store, platform), std::move(catalogue));
  }
  // The runtime comes first because the logger and the storage below are built from it.
  testkit::TestRuntime t;
  core::Logger logger{t.runtime().log()};
  core::Storage storage{t.files(), logger};
  ScriptedStore store;
  StorePlatform platform;
};

TEST(IapTest, DollarPriceWritesThePlainNumber) {
  struct Case {
    double value;
    const char* text;
  };
  // Trailing zeros are dropped, so 3 gives "$3" and 4.5 gives "$4.5", not the two decimals of a
  // usual price.
  for (const Case& c : {Case{0.99, "$0.99"}, Case{3, "$3"}, Case{4.5, "$4.5"}, Case{19.99, "$19.99"}})
    EXPECT_EQ(dollarPrice(c.value), c.text) << c.value;
}

TEST(IapTest, TheConfigurationSectionSetsTheTimeOut) {
  struct Case {
    Record section;
    double timeout;
  };
  // Only a number above 0 is taken. Zero, a negative number, the text "60", an empty section and a
  // null one all give 30.
  const std::vector<Case> cases = {{Record{{"timeout", 45}}, 45}, {Record{{"timeout", 0}}, 30},
                                   {Record{{"timeout", -5}}, 30}, {Record{{"timeout", "60"}}, 30},
                                   {Record::object(), 30},        {Record(), 30}};
  // The 12 passed in is there to show that the fallback is the fixed 30 and not the value the
  // parameters had before.
  for (const Case& c : cases)
    EXPECT_EQ(storeParamsFromSection(c.section, {.timeout = 12, .resumeEvent = "x"}).timeout, c.timeout)
        << c.section.dump();
  // Fields the section does not set are carried over from the parameters passed in.
  EXPECT_EQ(storeParamsFromSection(Record{{"timeout", 45}}, {.resumeEvent = "x"}).resumeEvent, "x");
}

TEST(IapTest, QueriesBeforeInitializeOwnNothing) {
  Fixture f;
  // Products and items are registered by now, but their state appears only with initialize, so
  // each query gives an empty, zero or false answer.
  auto iap = f.make();
  EXPECT_FALSE(iap->getItemValue("coin"));
  EXPECT_EQ(iap->getTotalRevenue(), 0);
  EXPECT_FALSE(iap->isPurchased("unlock_all"));
  EXPECT_FALSE(iap->isContentPurchased("pack1"));
  EXPECT_EQ(iap->getLocalizedPrice("unlock_all"), "");
}

TEST(IapTest, ANewPlayerStartsAtTheDefaultsAndTheFileHoldsThemAtOnce) {
  Fixture f;
  auto iap = f.make();
  iap->initialize({});
  EXPECT_EQ(f.store.initedWith, "apple");
  EXPECT_EQ(iap->getItemValue("coin"), 200);
  EXPECT_EQ(iap->getItemValue("energy"), 25);
  EXPECT_EQ(iap->getLocalizedPrice("coins_500"), "$1.99");
  // Read back from storage without any suspend or exit event, which proves that initialize itself
  // writes the file.
  const core::LoadResult saved = f.storage.load({.filename = "iap.txt", .secure = true});
  EXPECT_EQ(record::path(saved.value, {"items", "coin", "value"}), 200);
  EXPECT_EQ(record::path(saved.value, {"products", "unlock_all", "isPurchased"}), false);
  EXPECT_EQ(record::path(saved.value, {"stats", "totalValue"}), 0);
  // An unmanaged product has no isPurchased field at all, while a managed one starts with it set
  // to false.
  EXPECT_FALSE(record::has(record::path(saved.value, {"products", "coins_500"}), "isPurchased"));
}

TEST(IapTest, ConsumeItemFloorsAtZeroAndReportsTheAskedDelta) {
  struct Case {
    double balance;
    double value;
    double after;
  };
  // Consuming subtracts and then floors at 0: 200 - 500 gives 0, and -300 + 100 = -200 gives 0
  // too. A negative value adds, so -300 + 500 gives 200.
  for (const Case& c : {Case{200, 50, 150}, Case{200, 500, 0}, Case{200, -100, 300}, Case{-300, -100, 0},
                        Case{-300, -500, 200}}) {
    // A new fixture for each case keeps one case's saved balance out of the next.
    Fixture f;
    // Declared before iap because the onChange callback holds a reference to it.
    std::vector<ItemChange> changes;
    auto iap = f.make([&changes](Iap& iap) {
      iap.registerItem({.itemID = "coin",
                        .defaultValue = 0,
                        .onChange = [&changes](const ItemChange& change) { changes.push_back(change); }});
    });
    iap->initialize({});
    std::vector<Record> events;
    auto subscription = f.t.bus().onEach("iap", [&events](const Record& e) { events.push_back(e); });
    // Setting a balance neither floors it nor reports a change: -300 is kept, and the single
    // change counted below comes from consumeItem.
    iap->setItemValue("coin", c.balance);
    iap->consumeItem({.itemID = "coin", .value = c.value, .reason = "consume"});
    EXPECT_EQ(iap->getItemValue("coin"), c.after) << c.balance << " - " << c.value;
    ASSERT_EQ(changes.size(), 1U);
    // The delta is what was asked, not what was taken. For 200 - 500 it is -500 although the
    // balance fell by only 200.
    EXPECT_EQ(changes[0].delta, -c.value);
    EXPECT_EQ(changes[0].reason, "consume");
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0], (Record{{"name", "iap"},
                                 {"event", "itemChange"},
                                 {"itemID", "coin"},
                                 {"delta", -c.value},
                                 {"reason", "consume"}}));
  }
}

TEST(IapTest, ConsumeAndSetOfAnItemWithoutBalanceDoNothing) {
  Fixture f;
  auto iap = f.make();
  iap->initialize({});
  std::vector<Record> events;
  auto subscription = f.t.bus().onEach("iap", [&events](const Record& e) { events.push_back(e); });
  // "hint" is not in the catalogue, so it has no balance. Neither call creates one, and no event
  // is sent.
  iap->consumeItem({.itemID = "hint", .value = 1});
  iap->setItemValue("hint", 4);
  EXPECT_FALSE(iap->getItemValue("hint"));
  EXPECT_TRUE(events.empty());
}

TEST(IapTest, ConsumeItemIsNotSavedUntilTheNextSuspend) {
  Fixture f;
  auto iap = f.make();
  iap->initialize({});
  iap->consumeItem({.itemID = "coin", .value = 50});
  // Loads the file anew on each call, so it shows what is stored and not what the Iap holds in
  // memory.
  auto saved = [&f] {
    return record::path(f.storage.load({.filename = "iap.txt", .secure = true}).value,
                        {"items", "coin", "value"});
  };
  EXPECT_EQ(saved(), 200);
  // The suspend event is what writes the balance of 200 - 50 = 150.
  f.t.runtime().dispatchSystem("applicationSuspend");
  EXPECT_EQ(saved(), 150);
}

TEST(IapTest, StoredValuesAndBalancesSurviveARestartOverTheBuiltInOnes) {
  Fixture f;
  {
    auto iap = f.make();
    iap->initialize({});
    iap->consumeItem({.itemID = "coin", .value = 120});
    // The exit event saves as well, so the balance of 80 is in the file before the first Iap is
    // destroyed at the end of the block.
    f.t.runtime().dispatchSystem("applicationExit");
  }
  Record stored = f.storage.load({.filename = "iap.txt", .secure = true}).value;
  // The file now disagrees with the catalogue, which registers 1.99, so the checks below can tell
  // which of the two wins.
  stored["products"]["coins_500"]["value"] = 2.49;
  // An item the catalogue does not register is still loaded with its stored balance.
  stored["items"]["hint"] = Record{{"value", 3}};
  ASSERT_TRUE(f.storage.save({.filename = "iap.txt", .data = stored, .secure = true}));
  auto iap = f.make();
  iap->initialize({});
  EXPECT_EQ(iap->getItemValue("coin"), 80);
  EXPECT_EQ(iap->getItemValue("hint"), 3);
  EXPECT_EQ(record::path(iap->state(), {"products", "coins_500", "value"}), 2.49);
}

TEST(IapTest, AnUnreadableFileStartsOver) {
  Fixture f;
  // Text that does not parse is treated like a missing file: the player gets the defaults.
  ASSERT_TRUE(f.t.files().write("iap.txt", "{not json"));
  auto iap = f.make();
  iap->initialize({});
  EXPECT_EQ(iap->getItemValue("coin"), 200);
  EXPECT_EQ(iap->getTotalRevenue(), 0);
}

TEST(IapTest, EconomicalBundlesCountOnlyTheContentsNotYetOwned) {
  struct Case {
    int packsOwned;
    bool economical;
  };
  // The bundle at 4.99 is compared with the packs still missing at 0.99 each. With 2 owned, 6 *
  // 0.99 = 5.94 is more, so it pays; with 3 owned, 5 * 0.99 = 4.95 is less, so it does not.
  for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{5, false}, Case{8, false}}) {
    Fixture f;
    auto iap = f.make();
    iap->initialize({});
    // Ownership is set by editing the state, saving it and initializing again, which needs no
    // purchase through the store.
    Record state = iap->state();
    for (int i = 1; i <= c.packsOwned; ++i)
      state["products"]["unlock_pack" + std::to_string(i)]["isPurchased"] = true;
    ASSERT_TRUE(f.storage.save({.filename = "iap.txt", .data = state, .secure = true}));
    iap->initialize({});
    EXPECT_EQ(iap->isProductEconomical("unlock_all"), c.economical) << c.packsOwned << " owned";
    // One owned pack is enough for the bundle to count as having purchased content; it does not
    // take all eight.
    EXPECT_EQ(iap->isProductContentPurchased("unlock_all"), c.packsOwned > 0);
    EXPECT_EQ(iap->isContentPurchased("pack1"), c.packsOwned > 0);
  }
  Fixture f;
  auto iap = f.make();
  iap->initialize({});
  // A product without contents has nothing to compare with and counts as economical, and so does
  // an unknown product ID.
  EXPECT_TRUE(iap->isProductEconomical("coins_500"));
  EXPECT_TRUE(iap->isProductEconomical("not_registered"));
  EXPECT_EQ(iap->estimateContentValue("pack2"), 0.99);
  EXPECT_FALSE(iap->estimateContentValue("pack9"));
}

TEST(IapTest, AnUnknownContentCountsAsDear) {
  Fixture f;
  auto iap = f.make([](Iap& iap) {
    // No product sells "a" or "b" alone, so they have no estimate. Even at 50 the bundle is then
    // taken as worth its price.
    iap.registerProduct(
        {.productID = "bundle", .productType = "managed", .value = 50, .content = {"a", "b"}});
  });
  iap->initialize({});
  EXPECT_TRUE(iap->isProductEconomical("bundle"));
}

TEST(IapTest, StorePricesReplaceTheShownPricesOfKnownProducts) {
  Fixture f;
  auto iap = f.make();
  iap->initialize({});
  ASSERT_TRUE(f.store.answer);
  // Eight packs, the bundle and the coin pack. Items are not products and are not asked for.
  EXPECT_EQ(f.store.asked.size(), 10U);
  // Plays the store's reply by hand. "ghost" was never registered, so its price must not create a
  // product.
  f.store.answer({{"coins_500", "1,99 €"}, {"ghost", "$1"}});
  EXPECT_EQ(iap->getLocalizedPrice("coins_500"), "1,99 €");
  EXPECT_FALSE(record::has(record::get(iap->state(), "products"), "ghost"));
  // The new price is in the file at once, with no suspend in between.
  const Record saved = f.storage.load({.filename = "iap.txt", .secure = true}).value;
  EXPECT_EQ(record::path(saved, {"products", "coins_500", "localizedPrice"}), "1,99 €");
}

TEST(IapTest, TheSimulatorAndPriceByValueAskTheStoreNothing) {
  Fixture simulator(StorePlatform{.name = "iOS", .isSimulator = true});
  // The simulator still initializes as usual but never requests prices.
  simulator.make()->initialize({});
  EXPECT_FALSE(simulator.store.answer);

  Fixture android(StorePlatform{.name = "Android"});
  auto iap = android.make();
  // With a function that makes the price text from the value, the store's prices are not needed
  // and loadProducts is not called.
  iap->initialize({.products = {.getLocalizedPriceByValue = dollarPrice}});
  EXPECT_FALSE(android.store.answer);
  EXPECT_EQ(android.store.initedWith, "google");
  EXPECT_EQ(iap->getLocalizedPrice("unlock_all"), "$4.99");
}

// The values document on a local server: only the running platform's key is read.
struct ValuesCase {
  const char* platform;
  bool byValue;
  int status;
  double coinValue;
  const char* coinPrice;
};

TEST(IapTest, TheValuesDocumentUpdatesListValuesOfTheRunningPlatform) {
  // Both platforms have their own value for the same product, so reading the wrong key would show
  // up as 3 instead of 2.99 or the reverse.
  const std::string document =
      R"({"iOS":{"coins_500":{"value":2.99},"ghost":{"value":1}},"Android":{"coins_500":{"value":3}}})";
  // On iOS the value changes but the shown price stays "$1.99", as nothing derives it and the
  // store has not answered. On Android it is derived from the new value and becomes "$3". Status
  // 500 leaves both as they were.
  for (const ValuesCase& c :
       {ValuesCase{"iOS", false, 200, 2.99, "$1.99"}, ValuesCase{"Android", true, 200, 3, "$3"},
        ValuesCase{"iOS", false, 500, 1.99, "$1.99"}}) {
    Fixture f(StorePlatform{.name = c.platform});
    testkit::HttpServer server;
    server.reply("/config/iap.txt", {.status = c.status, .body = document});
    auto iap = f.make();
    StoreParams params;
    params.products.url = server.url("/config/iap.txt");
    params.products.suffixHandler = [](const std::string& suffix) { return suffix; };
    if (c.byValue)
      params.products.getLocalizedPriceByValue = dollarPrice;
    iap->initialize(params);
    // The download runs in the background, so the loop is pumped until no request is in flight;
    // checking earlier would see the old values.
    ASSERT_TRUE(f.t.pumpUntil([&] { return f.t.runtime().http().inFlight() == 0; }));
    EXPECT_EQ(record::path(iap->state(), {"products", "coins_500", "value"}), c.coinValue) << c.platform;
    EXPECT_EQ(iap->getLocalizedPrice("coins_500"), c.coinPrice) << c.platform;
    EXPECT_FALSE(record::has(record::get(iap->state(), "products"), "ghost"));
    const Record saved = f.storage.load({.filename = "iap.txt", .secure = true}).value;
    EXPECT_EQ(record::path(saved, {"products", "coins_500", "value"}), c.coinValue);
  }
}

// What the server sends is checked: a failure is logged with its cause, an answer that is no values
// document (an error page served with 200) changes nothing, and values below 0 or above the highest
// price are bounded, with a log line.
TEST(IapTest, TheValuesDownloadLogsFailuresRefusesOtherDocumentsAndBoundsValues) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    double coinValue;
    const char* logged;
  };
  // Each case starts from 1.99 on the default platform, which reads the "iOS" key. A document with
  // only "Android" is therefore refused, -1e308 is raised to 0 and 1e308 is cut to 10000.
  const std::vector<Case> cases = {
      {"server error", 503, "", 1.99, "Unable to download product values from the server\tHTTP status 503"},
      {"an HTML page", 200, "<html><body>Sign in to the hotspot</body></html>", 1.99,
       "Refused the product values from the server: not a values document"},
      {"another document", 200, R"({"Android":{"coins_500":{"value":3}}})", 1.99,
       "Refused the product values from the server: not a values document"},
      {"below zero", 200, R"({"iOS":{"coins_500":{"value":-1e308}}})", 0, "Product value out of range"},
      {"huge", 200, R"({"iOS":{"coins_500":{"value":1e308}}})", 10000, "Product value out of range"},
  };
  for (const Case& c : cases) {
    Fixture f;
    testkit::HttpServer server;
    server.reply("/config/iap.txt", {.status = c.status, .body = c.body});
    auto iap = f.make();
    StoreParams params;
    params.logPrefix = "IAP:";
    params.products.url = server.url("/config/iap.txt");
    params.products.suffixHandler = [](const std::string& suffix) { return suffix; };
    iap->initialize(params);
    ASSERT_TRUE(f.t.pumpUntil([&] { return f.t.runtime().http().inFlight() == 0; }));
    EXPECT_EQ(record::path(iap->state(), {"products", "coins_500", "value"}), c.coinValue) << c.name;
    EXPECT_TRUE(f.t.log().contains(c.logged)) << c.name;
    // The success line must be missing only where the value stayed at 1.99; for the two bounded
    // values this check asks nothing.
    EXPECT_FALSE(c.coinValue == 1.99 && f.t.log().contains("Downloaded new product values")) << c.name;
  }
}

TEST(IapTest, TheResumeEventRefreshesAgain) {
  Fixture f;
  auto iap = f.make();
  iap->initialize({.resumeEvent = "applicationTrueResume"});
  // Forgets the request made by initialize, so a callback found later can only come from a new
  // refresh.
  f.store.answer = nullptr;
  // The plain resume event must not refresh when another event name was configured.
  f.t.runtime().dispatchSystem("applicationResume");
  EXPECT_FALSE(f.store.answer);
  // Sent on the bus directly, as a system event whose type is the configured name.
  f.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationTrueResume"}});
  EXPECT_TRUE(f.store.answer);
}

}  // namespace
}  // namespace zarnick::economy
