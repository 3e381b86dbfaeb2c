// The store catalogue over the real store layer, store transactions and the sandbox store on the manual
// clock: what is registered, which bundles are worth buying, the alerts, sounds and "adChange" events
// that purchases, failures, redownloads, restores and gifts bring, and the switch to a bought pack.
#include "economy/products.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/storage.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/files.hpp"
#include "platform/sandboxStore.hpp"
#include "storeServices.hpp"
#include "support/httpServer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::economy {
namespace {

// start() gives this key to the sandbox store and redownload() signs with it. The two must match,
// because the transaction layer refuses a report whose signature was made with another key.
constexpr const char* kKey = "products-test-key";
constexpr const char* kBundle = "com.example.zarnick";
// Both failure texts are compared whole with title + ": " + text as the showAlert hook joins them,
// so the double spaces after the full stops count.
constexpr const char* kRestoreText =
    "Oops: Something went wrong.  If you already bought this item, try restoring your purchases in the "
    "options menu.";
constexpr const char* kRetryText = "Oops: Something went wrong.  Please try again.";

// The store and Iap know products by full identifier while the tests name them by suffix:
// id("coins_500") gives "com.example.zarnick.coins_500".
std::string id(const std::string& suffix) {
  return std::string(kBundle) + "." + suffix;
}

// One gotoScene call as it was received. saleFinished has to be sampled inside the hook, since by
// the time buy() returns the sale is finished in either order and the difference can no longer be
// seen.
struct SceneSwitch {
  std::string name;
  Record currentScene;
  Record nextScene;
  bool saleFinished = false;  // the store had heard the sale finished when the switch came
};

// Drives the catalogue through the same objects a running program has, with hooks that write down
// what the player would see or hear. The members that survive start() (runtime, storage,
// configuration, packs) play the device, and the four unique_ptrs play one run of the program. The
// runtime is declared first because the logger, the storage and the configuration are built from
// it.
struct Fixture {
  explicit Fixture(Record defaults = core::appConfigDefaults(""),
                   std::vector<puzzle::PackEntry> packs = puzzle::AppData::packInfo())
      : appConfig({t.timers(), t.bus(), t.runtime().http(), t.clock(), storage, logger}, std::move(defaults)),
        packs(std::move(packs)) {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    // No configuration is served: the built-in one stays in force.
    appConfig.initialize(
        Record{{"url", "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort())},
               {"version", "1.7.1"},
               {"maxRetries", 0}});
    // The request goes to a real socket, which the manual clock does not drive, so the loop is
    // pumped until the refusal is in. The sample document test later reads inFlight() == 0 as the
    // end of its own request, which a leftover one would upset.
    t.pumpUntil([this] { return t.runtime().http().inFlight() == 0; });
    // Events share one list with the alerts so that a case can check their order, as in an alert
    // followed by "adChange". Subscribing before start() means that an event sent during start-up
    // would show up too.
    adChanges = t.bus().onEach("adChange", [this](const Record&) { heard.emplace_back("adChange"); });
    start();
  }

  // A fresh program on the same documents folder.
  void start() {
    // Each object was built from the ones made before it, so they go in reverse order and none is
    // left pointing at something already destroyed.
    products.reset();
    transactions.reset();
    iap.reset();
    // The ledger file belongs to the storage, which outlives this store, so sales and their
    // finished state carry over from one start() to the next.
    store = std::make_unique<platform::SandboxStore>(t.runtime(), sandboxLedger(storage), kKey);
    // The callback dereferences products, which is still null at this point. That works because
    // the callback runs from iap->initialize() at the end of start(), after products has been
    // made.
    iap = std::make_unique<Iap>(iapServices(t, storage, logger, *store, platform),
                                [this](Iap&) { products->initialize(); });
    // Alerts of the store layer get the prefix "store ", which keeps them apart from those of the
    // catalogue. A failure case that expects an empty list therefore also proves that the store
    // layer stayed silent.
    transactions = std::make_unique<StoreTransactions>(transactionServices(
        t, *iap, *store, logger, {.showAlert = [this](const std::string& title, const std::string& text) {
          heard.push_back("store " + title + ": " + text);
        }}));
    transactions->initialize();
    // The scene hook reads the member when it is called, not when it is set up, so a test can move
    // the player to another scene while a purchase is under way.
    products = std::make_unique<Products>(ProductsServices{
        .iap = *iap,
        .bus = t.bus(),
        .timers = t.timers(),
        .appConfig = appConfig,
        .bundleID = kBundle,
        .packs = packs,
        .currentSceneName = [this] { return scene; },
        .gotoScene =
            [this](const std::string& name, const ui::SceneSwitchParams& params) {
              switches.push_back({name, params.currentScene, params.nextScene, store->unfinished().empty()});
            },
        .showAlert = [this](const std::string& title,
                            const std::string& text) { heard.push_back(title + ": " + text); },
        .playSound = [this](const std::string& sound) { sounds.push_back(sound); }});
    // The order counts: initialize() runs the callback that registers the products, and the filled
    // Iap is then handed to stockSandbox() to stock the store.
    iap->initialize(params);
    stockSandbox(*store, *iap);
  }

  // Buys through the sandbox store with the outcome given, and lets the reports arrive.
  void buy(const std::string& suffix, const std::string& outcome = "purchased") {
    // An outcome stays set for its product, so it is written before each purchase, and a "failed"
    // from an earlier call cannot leak into a later plain buy().
    store->setOutcome(id(suffix), {.state = outcome, .errorType = "store", .errorString = "declined"});
    transactions->purchase({id(suffix)});
    t.advance(1000);
  }
  // The store delivers an earlier purchase again, as after a reinstall.
  void redownload(const std::string& suffix) {
    // The state stays "purchased" while originalIdentifier names a different transaction, which is
    // what sets this report apart from a first sale. The report goes straight to handle(), past
    // the sandbox store's own delivery.
    platform::StoreTransaction again;
    again.state = "purchased";
    again.productIdentifier = id(suffix);
    again.identifier = "again." + suffix;
    again.originalIdentifier = "first." + suffix;
    again.date = 0;
    // The receipt is made from the fields and the signature from the receipt, so every field must
    // be set before these two lines. A product changed after signing would be refused.
    again.receipt = platform::sandboxReceipt(again);
    again.signature = platform::sandboxSignature(kKey, again.receipt);
    transactions->handle({.kind = platform::StoreReport::Kind::Transaction, .transaction = again});
    t.advance(100);
  }
  // The product is marked as owned at the store without any purchase by this install, so what
  // follows comes from the restore alone.
  void restoreOwned(const std::string& suffix) {
    store->setOwned({id(suffix)});
    transactions->restore();
    t.advance(100);
  }
  // Gifts need no answer from the store. An empty list is allowed and grants nothing, which the
  // bundle test uses for its cases with no earlier purchases.
  void gift(const std::vector<std::string>& suffixes) {
    std::vector<std::string> ids;
    ids.reserve(suffixes.size());
    for (const std::string& suffix : suffixes)
      ids.push_back(id(suffix));
    transactions->gift(ids);
    t.advance(100);
  }
  // Throws on an unknown suffix, so a misspelt product ends the test with its name instead of a
  // null dereference. The reference must not be kept across start(), which replaces the Iap.
  [[nodiscard]] const ProductDefinition& product(const std::string& suffix) const {
    const ProductDefinition* found = iap->product(id(suffix));
    if (found == nullptr)
      throw std::runtime_error("not registered: " + suffix);
    return *found;
  }
  // An item without a value reads as -1, which no test here expects, so an unregistered item
  // cannot pass for an empty balance.
  [[nodiscard]] double balance(const std::string& item) const { return iap->getItemValue(item).value_or(-1); }

  testkit::TestRuntime t;
  core::Logger logger{t.runtime().log()};
  core::Storage storage{t.files(), logger};
  core::AppConfig appConfig;
  std::vector<puzzle::PackEntry> packs;
  // What the next start() gives the store layer.
  StorePlatform platform;
  StoreParams params;
  platform::Subscription adChanges;
  std::unique_ptr<platform::SandboxStore> store;
  std::unique_ptr<Iap> iap;
  std::unique_ptr<StoreTransactions> transactions;
  std::unique_ptr<Products> products;
  std::string scene = "home";
  std::vector<std::string> heard;  // alerts and "adChange" events, in order
  std::vector<std::string> sounds;
  std::vector<SceneSwitch> switches;
};

// Content is compared as a vector, so the order is part of the check. It follows the pack list: a
// phone pack appended to that list comes after the tablet packs in the full bundle, not beside the
// other phone packs.
const std::vector<std::string> kPhone = {"p_5", "p_6", "p_7", "p_8"};
const std::vector<std::string> kTablet = {"t_5", "t_6", "t_7", "t_8"};
const std::vector<std::string> kAll = {"p_5", "p_6", "p_7", "p_8", "t_5", "t_6", "t_7", "t_8"};

// Takes the first list by value, so the shared constants stay as they are when a test extends
// them. The order is kept: with({"remove_ads"}, kPhone) starts with "remove_ads".
std::vector<std::string> with(std::vector<std::string> first, const std::vector<std::string>& rest) {
  first.insert(first.end(), rest.begin(), rest.end());
  return first;
}

TEST(ProductsTest, RegistersEveryProductUnderTheBundleIdentifier) {
  struct Case {
    std::string suffix;
    std::string type;
    double value;
    std::string price;
    std::vector<std::string> content;
    std::map<std::string, double> items;
  };
  // A size unlock grants every lockable pack of its group, not packs of that size alone: 4x4 and
  // 8x8 both give the four phone packs, 9x9 and 12x12 the four tablet packs. Managed products
  // carry content and the unmanaged ones items.
  const std::vector<Case> cases = {
      {"unlock_4x4", "managed", 0.99, "$0.99", kPhone, {}},
      {"unlock_8x8", "managed", 0.99, "$0.99", kPhone, {}},
      {"unlock_9x9", "managed", 0.99, "$0.99", kTablet, {}},
      {"unlock_12x12", "managed", 0.99, "$0.99", kTablet, {}},
      {"unlock_4x4_5x5_6x6", "managed", 0.99, "$0.99", kPhone, {}},
      {"unlock_4x4_5x5_6x6_remove_ads", "managed", 1.99, "$1.99", with({"remove_ads"}, kPhone), {}},
      {"unlock_p_5", "managed", 0.99, "$0.99", {"p_5"}, {}},
      {"unlock_t_8", "managed", 0.99, "$0.99", {"t_8"}, {}},
      {"unlock_all_phone", "managed", 2.99, "$2.99", kPhone, {}},
      {"unlock_all_tablet", "managed", 2.99, "$2.99", kTablet, {}},
      {"unlock_all", "managed", 4.99, "$4.99", kAll, {}},
      {"unlock_all_remove_ads", "managed", 5.99, "$5.99", with({"remove_ads"}, kAll), {}},
      {"remove_ads", "managed", 0.99, "$0.99", {"remove_ads"}, {}},
      {"energy_unlimited", "managed", 9.99, "$9.99", {"energy_unlimited"}, {}},
      {"coins_500", "unmanaged", 0.99, "$0.99", {}, {{"coin", 500}}},
      {"coins_2500", "unmanaged", 2.99, "$2.99", {}, {{"coin", 2500}}},
      {"coins_75000", "unmanaged", 14.99, "$14.99", {}, {{"coin", 75000}}},
      {"coins_100000", "unmanaged", 19.99, "$19.99", {}, {{"coin", 100000}}},
      {"coins_25000_discount", "unmanaged", 2.99, "$2.99", {}, {{"coin", 25000}}},
      {"coins_100000_discount", "unmanaged", 4.99, "$4.99", {}, {{"coin", 100000}}},
      {"energy_refill", "unmanaged", 0.99, "$0.99", {}, {{"energy", 999}}},
  };
  Fixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    const ProductDefinition& p = f.product(c.suffix);
    EXPECT_EQ(p.productType, c.type);
    EXPECT_EQ(p.content, c.content);
    EXPECT_EQ(p.items, c.items);
    EXPECT_DOUBLE_EQ(f.iap->listValue(id(c.suffix)), c.value);
    EXPECT_EQ(f.iap->getLocalizedPrice(id(c.suffix)), c.price);
    EXPECT_EQ(f.iap->isPurchased(id(c.suffix)), false);
  }
  // Nine size unlocks, two 4x4-6x6 bundles, eight pack unlocks, four bundles of packs, remove_ads,
  // unlimited energy, fourteen coin packs and the refill; nothing else, all under the bundle id.
  const Record& stored = f.iap->state()["products"];
  // 9 + 2 + 8 + 4 + 1 + 1 + 14 + 1 = 40. The table above samples the catalogue, so this count is
  // what notices a product added or lost outside it.
  EXPECT_EQ(stored.size(), 40U);
  for (const auto& [productID, state] : stored.items())
    EXPECT_EQ(productID.rfind(std::string(kBundle) + ".", 0), 0U) << productID;
  // 200 coins and 5 energy are the built-in starting balances. Later tests add to them, as in 5 +
  // 999.
  EXPECT_EQ(f.balance("coin"), 200);
  EXPECT_EQ(f.balance("energy"), 5);
}

TEST(ProductsTest, NewPlayersStartWithTheConfiguredBalancesWhichLaterStartsKeep) {
  Record defaults = core::appConfigDefaults("");
  defaults["coins"]["initial"] = 350;
  defaults["energy"]["initial"] = 8;
  Fixture f(defaults);
  EXPECT_EQ(f.balance("coin"), 350);
  EXPECT_EQ(f.balance("energy"), 8);
  // Spending first makes the kept balances differ from the starting ones: 350 - 100 = 250 coins
  // and 8 - 3 = 5 energy. If the restart granted the starting balance again, they would read 350
  // and 8. The save puts them in the file that the next Iap reads.
  f.iap->consumeItem({.itemID = "coin", .value = 100});
  f.iap->consumeItem({.itemID = "energy", .value = 3});
  f.iap->save();
  f.start();
  EXPECT_EQ(f.balance("coin"), 250) << "a restart gave the starting balance again";
  EXPECT_EQ(f.balance("energy"), 5);
}

TEST(ProductsTest, APackMarkedLockableGetsItsUnlockAndJoinsTheBundles) {
  std::vector<puzzle::PackEntry> packs = puzzle::AppData::packInfo();
  // Copying an existing entry fills the fields this test does not care about. The three set below
  // make it a new lockable phone pack, which then has to reach its own unlock, the size unlocks
  // and the bundles with no other change.
  puzzle::PackEntry extra = packs.front();
  extra.id = "p_9";
  extra.isLockable = true;
  extra.isTablet = false;
  packs.push_back(extra);
  Fixture f(core::appConfigDefaults(""), packs);
  EXPECT_EQ(f.product("unlock_p_9").content, (std::vector<std::string>{"p_9"}));
  const std::vector<std::string> phone = with(kPhone, {"p_9"});
  EXPECT_EQ(f.product("unlock_all_phone").content, phone);
  EXPECT_EQ(f.product("unlock_6x6").content, phone);
  EXPECT_EQ(f.product("unlock_all").content, with(kAll, {"p_9"}));
  EXPECT_EQ(f.product("unlock_all_tablet").content, kTablet);
  EXPECT_EQ(f.iap->product(id("unlock_p_1")), nullptr) << "a free pack got an unlock";
}

TEST(ProductsTest, BundlesAreEconomicalWhileTheirContentCostsMoreOneByOne) {
  struct Case {
    std::vector<std::string> owned;  // gifted first
    std::string product;
    bool economical;
  };
  // The price is held against the sum of the single unlocks for content not yet owned. With three
  // of eight packs owned, five remain at 0.99, or 4.95, and 4.99 no longer pays; with two owned,
  // six remain, or 5.94, and it does. Ownership is counted by pack, not by product, so unlock_4x4
  // alone takes away all four phone packs.
  const std::vector<Case> cases = {
      {{}, "unlock_all", true},                                              // 4.99 < 8 x 0.99
      {{"unlock_p_5", "unlock_p_6", "unlock_t_5"}, "unlock_all", false},     // 4.99 >= 5 x 0.99
      {{"unlock_p_5", "unlock_p_6"}, "unlock_all", true},                    // 4.99 < 6 x 0.99
      {{"unlock_4x4"}, "unlock_all", false},                                 // four packs left: 3.96
      {{}, "unlock_all_phone", true},                                        // 2.99 < 3.96
      {{"unlock_p_8"}, "unlock_all_phone", false},                           // 2.99 >= 2.97
      {{"unlock_all_tablet"}, "unlock_all_phone", true},                     // other packs do not count
      {{}, "unlock_all_remove_ads", true},                                   // 5.99 < 0.99 + 7.92
      {{"remove_ads", "unlock_all_phone"}, "unlock_all_remove_ads", false},  // 5.99 >= 3.96
      {{"unlock_all"}, "unlock_all_tablet", false},                          // all owned: sum 0
      {{}, "coins_500", true},                                               // no contents
      {{"unlock_all"}, "coins_500", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.product + " after " + std::to_string(c.owned.size()) + " owned");
    // Ownership would pile up from case to case, so each one gets a fresh fixture. Gifts set it up
    // without going through the store.
    Fixture f;
    f.gift(c.owned);
    EXPECT_EQ(f.iap->isProductEconomical(id(c.product)), c.economical);
  }
}

// The ways a product can reach the player or fail to. The first three go through the sandbox store
// with a scripted outcome, a redownload is a report signed by hand, a restore reads what the store
// says is owned, and a gift is credited directly.
enum class Act { purchase, fail, cancel, redownload, restore, gift };

void act(Fixture& f, Act how, const std::string& suffix) {
  // There is no default branch, so a compiler with switch warnings on can point out an Act added
  // without a case.
  switch (how) {
    case Act::purchase:
      f.buy(suffix);
      break;
    case Act::fail:
      f.buy(suffix, "failed");
      break;
    case Act::cancel:
      f.buy(suffix, "cancelled");
      break;
    case Act::redownload:
      f.redownload(suffix);
      break;
    case Act::restore:
      f.restoreOwned(suffix);
      break;
    case Act::gift:
      f.gift({suffix});
      break;
  }
}

TEST(ProductsTest, EachProductShowsItsOwnAlertsAndAdChanges) {
  const std::string unlocked = "Success: You have unlocked all of the extra puzzle packs.";
  const std::string noAds = "Success: You'll no longer see ads.";
  const std::string bundle = "Success: You have unlocked the extra 4x4, 5x5, and 6x6 puzzles.";
  const std::string bundleNoAds =
      "Success: You have unlocked the extra 4x4, 5x5, and 6x6 puzzles and will no longer see ads.";
  const std::string allNoAds =
      "Success: You have unlocked all of the extra puzzle packs and will no longer see ads.";
  struct Case {
    Act how;
    std::string suffix;
    std::vector<std::string> heard;
  };
  // Failures fall into three groups: single packs, full bundles, ad removal and unlimited energy
  // point to the restore option, coins and the refill suggest another try, and the size unlocks
  // and 4x4-6x6 bundles stay silent. Where both an alert and "adChange" are expected, the alert
  // comes first.
  const std::vector<Case> cases = {
      {Act::purchase, "unlock_all", {unlocked}},
      {Act::purchase,
       "unlock_all_phone",
       {"Success: You have unlocked all of the extra small and medium puzzle packs."}},
      {Act::purchase,
       "unlock_all_tablet",
       {"Success: You have unlocked all of the extra giant puzzle packs."}},
      {Act::purchase, "unlock_4x4_5x5_6x6", {bundle}},
      {Act::purchase, "unlock_4x4_5x5_6x6_remove_ads", {bundleNoAds, "adChange"}},
      {Act::purchase, "unlock_all_remove_ads", {allNoAds, "adChange"}},
      {Act::purchase, "remove_ads", {noAds, "adChange"}},
      {Act::purchase, "unlock_7x7", {}},
      {Act::purchase, "unlock_p_7", {}},
      {Act::purchase, "energy_unlimited", {}},
      {Act::purchase, "coins_5000", {}},
      // A redownload runs the purchase's own follow-up again; a restore shows nothing.
      {Act::redownload, "remove_ads", {noAds, "adChange"}},
      {Act::redownload, "unlock_all", {unlocked}},
      {Act::restore, "remove_ads", {"adChange"}},
      {Act::restore, "unlock_4x4_5x5_6x6_remove_ads", {"adChange"}},
      {Act::restore, "unlock_all_remove_ads", {"adChange"}},
      {Act::restore, "unlock_all", {}},
      {Act::restore, "unlock_4x4_5x5_6x6", {}},
      // Gifts run no purchase follow-up at all.
      {Act::gift, "remove_ads", {}},
      {Act::gift, "unlock_all_remove_ads", {}},
      {Act::gift, "unlock_all", {}},
      // Failures: the restore alert, the retry alert, or nothing (not even the store layer's alert).
      {Act::fail, "unlock_p_5", {kRestoreText}},
      {Act::fail, "unlock_all", {kRestoreText}},
      {Act::fail, "remove_ads", {kRestoreText}},
      {Act::fail, "unlock_all_remove_ads", {kRestoreText}},
      {Act::fail, "energy_unlimited", {kRestoreText}},
      {Act::fail, "coins_500", {kRetryText}},
      {Act::fail, "coins_100000_discount", {kRetryText}},
      {Act::fail, "energy_refill", {kRetryText}},
      {Act::fail, "unlock_4x4", {}},
      {Act::fail, "unlock_12x12", {}},
      {Act::fail, "unlock_4x4_5x5_6x6", {}},
      {Act::fail, "unlock_4x4_5x5_6x6_remove_ads", {}},
      {Act::cancel, "unlock_all", {}},
      {Act::cancel, "coins_500", {}},
  };
  for (const Case& c : cases) {
    // The same product appears under several acts, so the trace adds the row's index. The
    // subtraction works because c is a reference into the vector; a copy would have an unrelated
    // address.
    SCOPED_TRACE(c.suffix + " case " + std::to_string(&c - cases.data()));
    Fixture f;
    act(f, c.how, c.suffix);
    EXPECT_EQ(f.heard, c.heard);
    // Ownership is expected after any act that succeeds, but for managed products alone: a coin
    // pack is used up at once and stays unowned even when bought.
    const bool owns =
        c.how != Act::fail && c.how != Act::cancel && f.product(c.suffix).productType == "managed";
    EXPECT_EQ(f.iap->isPurchased(id(c.suffix)), owns);
  }
}

TEST(ProductsTest, UnlimitedEnergyCreditsOnlyWhenBought) {
  struct Case {
    Act how;
    double energy;
  };
  // The registered product has no items, so the 999 cannot come from crediting the product itself.
  // It comes with the purchase follow-up, which a redownload runs again and which gifts and
  // restores skip: 5 + 999 = 1004 against 5, while ownership is the same in all four.
  for (const Case c : {Case{Act::purchase, 5 + 999}, Case{Act::redownload, 5 + 999}, Case{Act::gift, 5},
                       Case{Act::restore, 5}}) {
    SCOPED_TRACE(static_cast<int>(c.how));
    Fixture f;
    act(f, c.how, "energy_unlimited");
    EXPECT_TRUE(f.iap->isPurchased(id("energy_unlimited")));
    EXPECT_TRUE(f.iap->isContentPurchased("energy_unlimited"));
    EXPECT_EQ(f.balance("energy"), c.energy);
  }
  // The refill is the reverse: its 999 is an item of the product, so it raises the balance by the
  // same amount but unlocks nothing.
  Fixture f;
  f.buy("energy_refill");
  EXPECT_EQ(f.balance("energy"), 5 + 999);
  EXPECT_FALSE(f.iap->isContentPurchased("energy_unlimited"));
}

TEST(ProductsTest, ABoughtPackOpensItsPuzzlesOnlyFromThePackSelection) {
  struct Case {
    std::string scene;
    std::string suffix;
    bool switches;
  };
  const std::vector<Case> cases = {
      {"packSelectQuest", "unlock_p_6", true},
      {"packSelectQuest", "unlock_t_8", true},
      {"home", "unlock_p_6", false},
      {"puzzleSelect", "unlock_p_6", false},
      {"packSelectQuest", "unlock_all", false},
      {"packSelectQuest", "unlock_6x6", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scene + " " + c.suffix);
    Fixture f;
    f.scene = c.scene;
    std::vector<std::string> events;
    // Each event notes whether the switch had already happened. The expected list has no such
    // note, so both "attempt" and "purchase" must be sent before the scene changes.
    auto bus = f.t.bus().onEach("iap", [&](const Record& e) {
      if (record::text(e, "event") == "transaction")
        events.push_back(record::text(e, "type") + (f.switches.empty() ? "" : " after the switch"));
    });
    f.buy(c.suffix);
    EXPECT_EQ(events, (std::vector<std::string>{"attempt", "purchase"}));
    if (!c.switches) {
      EXPECT_TRUE(f.switches.empty());
      continue;
    }
    ASSERT_EQ(f.switches.size(), 1U);
    const SceneSwitch& s = f.switches.front();
    EXPECT_EQ(s.name, "puzzleSelect");
    EXPECT_EQ(s.currentScene, (Record{{"direction", -1}}));
    // substr(7) drops "unlock_", so "unlock_p_6" must open pack "p_6" at its first puzzle.
    EXPECT_EQ(s.nextScene, (Record{{"packID", c.suffix.substr(7)}, {"puzzleNum", 1}}));
    EXPECT_TRUE(s.saleFinished) << "the switch came before the store heard the sale was finished";
  }
}

TEST(ProductsTest, TheFollowUpLooksAtTheSceneWhenItFires) {
  Fixture f;
  f.scene = "packSelectQuest";
  // The player leaves the pack selection between the sale and the follow-up.
  auto bus = f.t.bus().onEach("iap", [&f](const Record& e) {
    // The "purchase" event is sent before the follow-up runs. A scene name remembered from the
    // start of the sale would still be "packSelectQuest" and cause a switch; reading it late gives
    // "home" and none.
    if (record::text(e, "type") == "purchase")
      f.scene = "home";
  });
  f.buy("unlock_p_5");
  EXPECT_TRUE(f.iap->isPurchased(id("unlock_p_5")));
  EXPECT_TRUE(f.switches.empty());
}

TEST(ProductsTest, BalanceGainsPlayTheirItemsSound) {
  struct Case {
    std::string item;
    double value;  // taken away; negative credits
    std::vector<std::string> sounds;
  };
  // consumeItem() takes the value away, so -100 adds 100 coins and plays the sound, while spending
  // and a change of zero are silent.
  const std::vector<Case> cases = {
      {"coin", -100, {"coins"}}, {"coin", 50, {}},  {"coin", 0, {}},
      {"energy", -1, {"chime"}}, {"energy", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item + " " + std::to_string(c.value));
    Fixture f;
    f.iap->consumeItem({.itemID = c.item, .value = c.value});
    EXPECT_EQ(f.sounds, c.sounds);
  }
  Fixture f;
  f.buy("coins_500");
  f.buy("energy_refill");
  // A gift runs no purchase follow-up yet still plays "coins", so the sound hangs on the rise of
  // the balance and not on the purchase.
  f.gift({"coins_1000"});
  EXPECT_EQ(f.sounds, (std::vector<std::string>{"coins", "chime", "coins"}));
}

// The sample price document of resources/server/config/, served the way the app data server serves
// it: every product it lists takes its list value, on Android its price too; the rest keep theirs.
TEST(ProductsTest, TheSampleValuesDocumentSetsValuesAndAndroidPrices) {
  const std::optional<std::string> sample = platform::Files::readPath(
      std::filesystem::path(ZARNICK_SOURCE_DIR) / "resources" / "server" / "config" / "iap.txt");
  ASSERT_TRUE(sample);
  const Record document = record::decode(*sample);
  testkit::HttpServer server;
  server.reply("/config/iap.txt", {200, *sample, "application/json"});
  for (const char* name : {"iOS", "Android"}) {
    SCOPED_TRACE(name);
    const Record& listed = record::get(document, name);
    ASSERT_TRUE(listed.is_object());
    Fixture f;
    // The catalogue's own values and prices, before any document.
    const Record before = f.iap->state()["products"];
    // The constructor has already done one start() with default settings, which gave the values in
    // before. These settings take effect with the next start().
    f.platform = {.name = name, .isSimulator = true};
    f.params.products.url = server.url("/config/iap.txt");
    // The document lists products by suffix, and this turns them into the full identifiers they
    // are registered under.
    f.params.products.suffixHandler = [](const std::string& suffix) { return id(suffix); };
    if (f.platform.isAndroid())
      f.params.products.getLocalizedPriceByValue = dollarPrice;
    // The server is shared by both platforms and its count keeps growing, so the wait compares
    // with the count before this start(). Nothing in flight is not enough by itself, as that is
    // also true before the request goes out.
    const std::size_t asked = server.receivedCount();
    f.start();
    ASSERT_TRUE(f.t.pumpUntil(
        [&] { return server.receivedCount() > asked && f.t.runtime().http().inFlight() == 0; }));
    f.t.advance(100);  // the answer is handled on the loop
    int changed = 0;
    for (const auto& [productID, was] : before.items()) {
      SCOPED_TRACE(productID);
      const std::string suffix = productID.substr(std::string(kBundle).size() + 1);
      const Record& entry = record::get(listed, suffix);
      // A listed product is expected at the document's value, any other at the catalogue's. On
      // Android the price text follows from the value, while on iOS it stays as it was even where
      // the value changed.
      const double value = entry.is_object() ? record::number(entry, "value") : record::number(was, "value");
      changed += value != record::number(was, "value") ? 1 : 0;
      EXPECT_DOUBLE_EQ(f.iap->listValue(productID), value);
      EXPECT_EQ(f.iap->getLocalizedPrice(productID),
                f.platform.isAndroid() ? dollarPrice(value) : record::text(was, "localizedPrice"));
    }
    EXPECT_GT(changed, 0) << "the sample changes no value, so this shows nothing";
    // A later start keeps the document's values over the catalogue's.
    server.reply("/config/iap.txt", {404, ""});
    // The server now answers 404, so the document's values can only come from what the previous
    // run saved. The good answer is put back afterwards for the next platform.
    f.start();
    for (const auto& [suffix, entry] : listed.items())
      EXPECT_DOUBLE_EQ(f.iap->listValue(id(suffix)), record::number(entry, "value")) << suffix;
    server.reply("/config/iap.txt", {200, *sample, "application/json"});
  }
}

}  // namespace
}  // namespace zarnick::economy
