// The coin part: the coin-pack window (title, rows and prices, the events it sends, a purchase from a
// row), the coin totals by reason, refunds, and the totals' file.
#include "economy/coinsExperience.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "economyKitFixture.hpp"

namespace zarnick::economy {
namespace {

using CoinsExperienceTest = EconomyKitTest;

// Derives the two sums from the four parts, so one comparison checks six fields: totals(500, 70,
// 50, 130) has numCredited 620 and numDebited 130. A reason that counts nowhere must leave the
// sums alone too.
Record totals(double purchased, double gifted, double earned, double consumed) {
  return Record{{"numPurchased", purchased}, {"numGifted", gifted},
                {"numEarned", earned},       {"numCredited", purchased + gifted + earned},
                {"numConsumed", consumed},   {"numDebited", consumed}};
}

// The rows of an offer window: its buttons as wide as a row frame.
std::vector<platform::Button*> rowsOf(const ui::WindowObject& window) {
  // Collected depth first in child order, so the tests can pick a pack by index. The pointers do
  // not own the buttons and must not be used once the window is gone.
  std::vector<platform::Button*> rows;
  // A std::function, because a lambda held in an auto variable cannot call itself by name.
  std::function<void(const platform::DisplayObject&)> walk = [&](const platform::DisplayObject& object) {
    if (const auto* group = dynamic_cast<const platform::Group*>(&object)) {
      for (const auto& child : group->children()) {
        // Width tells a row from other buttons. A row is not searched further, while a button of
        // 200 or less is walked like any other object.
        if (auto* button = dynamic_cast<platform::Button*>(child.get());
            button != nullptr && child->width() > 200) {
          rows.push_back(button);
        } else {
          walk(*child);
        }
      }
    }
  };
  walk(window);
  return rows;
}

TEST_F(CoinsExperienceTest, TheWindowListsTheConfiguredPacksWithTheirPrices) {
  coins->offerCoinPacks({.reason = "Button"});
  ASSERT_EQ(kit.windows.openCount(), 1U);
  const ui::WindowObject& window = *kit.windows.top();
  const std::vector<std::string> texts = textsIn(window);
  EXPECT_NE(std::ranges::find(texts, "get more coins"), texts.end());
  EXPECT_NE(std::ranges::find(texts, "buy larger packs for a better value!"), texts.end());
  const auto rows = rowsOf(window);
  // Has to stop the test on a mismatch, since the loop below indexes expected by row and rows[1]
  // is read after it.
  ASSERT_EQ(rows.size(), 3U);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"pack of 1,000 coins", "$0.99"}, {"pack of 5,000 coins", "$2.99"}, {"pack of 25,000 coins", "$9.99"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string row = joinedTexts(*rows[i]);
    EXPECT_NE(row.find(expected[i].first), std::string::npos) << row;
    EXPECT_NE(row.find(expected[i].second), std::string::npos) << row;
  }
  const std::vector<std::string> caption = {"5,000 ", " for hints, zaps, and more!"};
  const std::vector<std::string> runs = textsIn(*rows[1]);
  // std::search wants the two runs side by side and in this order; two separate finds would also
  // accept them apart.
  EXPECT_NE(std::search(runs.begin(), runs.end(), caption.begin(), caption.end()), runs.end())
      << "the caption's coin icon is an image between its two runs";
}

TEST_F(CoinsExperienceTest, APackWithoutAProductShowsNoPrice) {
  // 7777 has no product behind it. The defaults are changed before tuned is built from them.
  configDefaults["coins"]["packsOffered"] = {1000, 7777};
  core::AppConfig tuned{{t.timers(), t.bus(), t.runtime().http(), t.clock(), h.storage, h.logger},
                        configDefaults};
  tuned.resetAppConfig();
  tuned.initialize(Record{{"version", "1.7.1"}});
  CoinsExperience::Services services = makeCoins();
  // The services are listed one by one to put tuned in the place of the fixture's config; the
  // others stay the fixture's own. tuned is declared before other and so outlives it.
  CoinsExperience other{CoinsExperience::Services{services.storage, services.bus, services.timers,
                                                  services.iap, services.transactions, services.stats, tuned,
                                                  services.kit, services.sounds, services.productID}};
  other.offerCoinPacks({.reason = "Button"});
  const auto rows = rowsOf(*kit.windows.top());
  ASSERT_EQ(rows.size(), 2U);
  // Compares the whole list of texts, so a price or placeholder of any kind would fail.
  EXPECT_EQ(textsIn(*rows[1]),
            (std::vector<std::string>{"pack of 7,777 coins", "7,777 ", " for hints, zaps, and more!"}));
}

TEST_F(CoinsExperienceTest, TitlesAndDepletionEventsByReason) {
  auto counting = countCurrencyEvents();
  // Currency and ui events share one list, which lets the test check their order: the depletion
  // comes before the display of the offer.
  std::vector<Record> heard;
  auto currency = t.bus().onEach("currency", [&](const Record& e) { heard.push_back(e); });
  auto ui = t.bus().onEach("ui", [&](const Record& e) { heard.push_back(e); });
  struct Case {
    const char* reason;
    const char* title;
    std::optional<int> depletions;  // "# Depletions" of the currency event; none: no event
  };
  // The number sent is how many depletions came before, so Hint gets 0 and Zap 1. The Button offer
  // after Zap adds none, and Time Extend gets 2.
  const std::vector<Case> cases = {
      {"Button", "get more coins", std::nullopt}, {"Hint", "you need more coins", 0},
      {"Zap", "you need more coins", 1},          {"Button", "get more coins", std::nullopt},
      {"Time Extend", "you need more coins", 2},
  };
  for (const Case& c : cases) {
    // Clears the events of the last round and its closing; the depletion count itself runs on
    // through all cases.
    heard.clear();
    coins->offerCoinOptions({.reason = c.reason});
    ASSERT_EQ(kit.windows.openCount(), 1U);
    const auto texts = textsIn(*kit.windows.top());
    EXPECT_NE(std::ranges::find(texts, c.title), texts.end()) << c.reason;
    const Record display{{"name", "ui"},
                         {"event", "display"},
                         {"type", "popup"},
                         {"element", "IAP Offer"},
                         {"params", {{"Offer", "Coin Packs"}, {"Reason for Offer", c.reason}}}};
    if (c.depletions) {
      ASSERT_EQ(heard.size(), 2U) << c.reason;
      EXPECT_EQ(heard[0], (Record{{"name", "currency"},
                                  {"event", "depleted"},
                                  {"currency", "Coins"},
                                  {"params", {{"# Depletions", *c.depletions}}}}));
      EXPECT_EQ(heard[1], display);
    } else {
      EXPECT_EQ(heard, std::vector<Record>{display}) << c.reason;
    }
    kit.windows.hideTop();
    t.advance(1000);
  }
}

TEST_F(CoinsExperienceTest, APurchaseFromARowCreditsAndClosesTheWindow) {
  std::vector<Record> taps;
  auto ui = t.bus().onEach("ui", [&](const Record& e) {
    // The display of the window comes as a ui event too, so the list is narrowed to taps.
    if (record::text(e, "event") == "tap") {
      taps.push_back(e);
    }
  });
  store.setOutcome("test.coins_5000", {.delayMs = 300});
  auto button = coins->newButton();
  coins->offerCoinPacks({.reason = "Hint"});
  // The tap has to wait until the window has finished opening, which the assertion on isActive
  // confirms.
  t.advance(1000);
  ui::WindowObject* window = kit.windows.top();
  ASSERT_TRUE(window != nullptr && window->isActive());
  press(*rowsOf(*window)[1]);
  ASSERT_EQ(taps.size(), 1U);
  EXPECT_EQ(taps[0]["params"],
            (Record{{"Offer", "Coin Packs"}, {"Reason for Offer", "Hint"}, {"Choice", 5000}}));
  t.advance(50);
  EXPECT_EQ(balance(), 200) << "the purchase starts 100 ms after the tap";
  // Long enough for the rest of the wait after the tap, the request delay and the store's 300 ms
  // answer, yet short enough to find the window still closing below.
  t.advance(StoreTransactions::kRequestDelayMs + 400);
  EXPECT_EQ(balance(), 5200);
  // The pointer can still be used while the window closes; after the next second the window is no
  // longer open, and the test leaves the pointer alone.
  EXPECT_TRUE(window->isClosing());
  t.advance(1000);
  EXPECT_EQ(kit.windows.openCount(), 0U);
  // The button was made before the purchase, so its label had to follow the credit from 200.
  EXPECT_EQ(button->label().text(), "5,200");
  EXPECT_EQ(coins->getCoinsStats(), totals(5000, 0, 0, 0));
}

TEST_F(CoinsExperienceTest, ACancelledPurchaseLeavesTheWindowOpen) {
  store.setOutcome("test.coins_1000", {.state = "cancelled"});
  coins->offerCoinPacks({.reason = "Button"});
  t.advance(1000);
  ui::WindowObject* window = kit.windows.top();
  press(*rowsOf(*window)[0]);
  t.advance(2000);
  EXPECT_EQ(balance(), 200);
  EXPECT_TRUE(window->isShown());
}

TEST_F(CoinsExperienceTest, ClosingTheWindowDropsAPurchaseStillWaiting) {
  // The store never reports back, which keeps the purchase waiting for as long as the test needs.
  store.setOutcome("test.coins_1000", {.answer = false});
  coins->offerCoinPacks({.reason = "Button"});
  t.advance(1000);
  press(*rowsOf(*kit.windows.top())[0]);
  // Goes past the 100 ms between tap and purchase, so there is a listener to drop; without it the
  // last check would pass for nothing.
  t.advance(200);
  ASSERT_TRUE(transactions.hasListener());
  kit.windows.hideTop();
  // Checked without advancing the clock: the listener has to go with hideTop itself, not at the
  // end of the closing.
  EXPECT_FALSE(transactions.hasListener()) << "a late report must not act on a closed window";
}

TEST_F(CoinsExperienceTest, TotalsCountCoinChangesByReason) {
  struct Change {
    const char* item;
    double credit;  // negative spends
    const char* reason;
  };
  const std::vector<Change> changes = {
      {"coin", 500, "purchase"}, {"coin", 70, "gift"}, {"coin", 30, "earn"},
      {"coin", -120, "consume"}, {"coin", 5, ""},      {"coin", 9, "refund"},
      {"energy", 3, "earn"},     {"coin", 20, "earn"}, {"coin", -10, "consume"},
  };
  iap.registerItem({.itemID = "energy", .defaultValue = 5});
  for (const Change& c : changes) {
    // The sign is turned because consumeItem takes a spending as positive: a credit of 500 is
    // passed as -500, a spending of 120 as 120.
    iap.consumeItem({.itemID = c.item, .value = -c.credit, .reason = c.reason});
  }
  // Earned is 30 + 20 and consumed 120 + 10. The 5 without a reason and the 9 of the refund are in
  // no total, not even in numCredited, which stays 500 + 70 + 50 = 620; the energy change is not a
  // coin change.
  EXPECT_EQ(coins->getCoinsStats(), totals(500, 70, 50, 130));
}

TEST_F(CoinsExperienceTest, ARefundOfAPackLowersPurchasedAndCredited) {
  coins->offerCoinPacks({.reason = "Button"});
  t.advance(1000);
  press(*rowsOf(*kit.windows.top())[2]);
  t.advance(2000);
  ASSERT_EQ(coins->getCoinsStats(), totals(25000, 0, 0, 0));
  store.refund("test.coins_25000");
  t.advance(1000);
  // The refund is taken off the purchased side and not booked as a spending, so numConsumed and
  // numDebited stay 0 as well.
  EXPECT_EQ(coins->getCoinsStats(), totals(0, 0, 0, 0));
  EXPECT_EQ(balance(), 200);
}

TEST_F(CoinsExperienceTest, TotalsAreSavedOnSuspendAndReadBack) {
  credit(40, "earn");
  credit(-15, "consume");
  auto reloaded = [this] {
    // A second instance over the same storage sees what is in the file, not what coins holds in
    // memory. It is gone when the lambda returns, so it hears none of the system events sent
    // later.
    CoinsExperience next(makeCoins());
    next.initialize();
    return next.getCoinsStats();
  };
  EXPECT_EQ(reloaded(), totals(0, 0, 0, 0)) << "nothing is written before a suspend";
  t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}});
  EXPECT_EQ(reloaded(), totals(0, 0, 40, 15));
  credit(60, "gift");
  t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationExit"}});
  // An exit saves like a suspend, and the new gift joins the totals already written.
  EXPECT_EQ(reloaded(), totals(0, 60, 40, 15));
}

// The totals are written with every store credit or debit, not only at suspend: a crash after a
// purchase keeps them.
TEST_F(CoinsExperienceTest, TotalsAreSavedWithEachStoreTransaction) {
  auto reloaded = [this] {
    CoinsExperience next(makeCoins());
    next.initialize();
    return next.getCoinsStats();
  };
  coins->offerCoinPacks({.reason = "Button"});
  t.advance(1000);
  press(*rowsOf(*kit.windows.top())[0]);
  t.advance(2000);
  EXPECT_EQ(reloaded(), totals(1000, 0, 0, 0));
  // The gift is in the file as soon as the call returns, without any advance of the clock, and it
  // counts as gifted although it names a store product.
  transactions.gift({"test.coins_5000"});
  EXPECT_EQ(reloaded(), totals(1000, 5000, 0, 0));
  store.refund("test.coins_1000");
  t.advance(1000);
  // Takes off the 1000 that were bought and leaves the gift of 5000 in place.
  EXPECT_EQ(reloaded(), totals(0, 5000, 0, 0));
}

TEST_F(CoinsExperienceTest, AnUnreadableFileStartsFromZero) {
  // std::ofstream creates no directories and fails silently; the test would then run on a missing
  // file and prove nothing about a bad one.
  std::filesystem::create_directories(t.documents());
  for (const char* text : {"not json at all", R"({"style":1,"data":{"stats":{"numEarned":"lots"}}})"}) {
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // initialize reads it. Opening it again replaces what the round before left.
    std::ofstream(t.documents() / CoinsExperience::kFilename) << text;
    CoinsExperience next(makeCoins());
    EXPECT_EQ(next.getCoinsStats(), Record::object()) << "empty before initialize";
    next.initialize();
    // A bad file must still give all six totals as zeros, unlike the empty record held before
    // initialize. The second text is valid JSON with a word where a number belongs.
    EXPECT_EQ(next.getCoinsStats(), totals(0, 0, 0, 0)) << text;
  }
}

}  // namespace
}  // namespace zarnick::economy
