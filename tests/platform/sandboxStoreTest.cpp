// The desktop's own store: scripted outcomes, reports always later on the loop, the ledger that
// survives a restart, restore, refunds, signed receipts and signed ledger entries, the catalogue.
#include "platform/sandboxStore.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/digest.hpp"
#include "support/memoryRecordFile.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

// Joins a store to a test runtime and an in-memory ledger and gathers its reports in order of
// arrival. Tests play a restart by building a second SandboxStore on the same runtime and ledger
// and passing it to start().
struct Fixture {
  explicit Fixture(const std::string& key = "sandbox-key") : store(t.runtime(), ledger.file(), key) {
    start(store);
  }
  void start(SandboxStore& s) {
    s.setCatalogue({{"coins_500", "$0.99"}, {"coins_1000", "$0.99"}, {"unlock_all", "$4.99"}});
    // The callback keeps this pointer, so the fixture must stay where it is while a store can
    // still report. A restarted store adds to the same list, which is why tests clear it or allow
    // for the earlier reports.
    s.init("apple", [this](const StoreReport& r) { reports.push_back(r); });
  }
  std::vector<std::string> states() const {
    std::vector<std::string> result;
    for (const StoreReport& r : reports)
      result.push_back(r.transaction ? r.transaction->state : "");
    return result;
  }
  // Members are built in this order, and the store's constructor takes the runtime and the ledger,
  // so both must stand above it. The constructor body runs after all members exist, so reports is
  // ready when start() is called.
  testkit::TestRuntime t;
  testkit::MemoryRecordFile ledger;
  SandboxStore store;
  std::vector<StoreReport> reports;
};

TEST(SandboxStoreTest, EachScriptedOutcomeComesAsOneLaterReport) {
  struct Case {
    SandboxOutcome outcome;
    std::size_t reports;
  };
  // With answer set to false the purchase stays silent: no report comes at all, not even a
  // failure.
  const std::vector<Case> cases = {
      {{.state = "purchased"}, 1},
      {{.state = "cancelled"}, 1},
      {{.state = "failed", .errorType = "network", .errorString = "no route"}, 1},
      {{.state = "purchased", .answer = false}, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.store.setOutcome("coins_500", c.outcome);
    f.store.purchase("coins_500");
    EXPECT_TRUE(f.reports.empty()) << "reported inside the call";
    f.t.advance(100);
    ASSERT_EQ(f.reports.size(), c.reports) << c.outcome.state;
    if (c.reports == 0)
      continue;
    const StoreTransaction& t = *f.reports[0].transaction;
    EXPECT_EQ(t.state, c.outcome.state);
    EXPECT_EQ(t.productIdentifier, "coins_500");
    EXPECT_EQ(t.errorType, c.outcome.errorType);
    EXPECT_EQ(t.errorString, c.outcome.errorString);
    // The signature covers the receipt, and the receipt can be rebuilt from the transaction, so
    // together they tie the key to the transaction's details.
    EXPECT_EQ(t.signature, sandboxSignature("sandbox-key", t.receipt));
    EXPECT_EQ(t.receipt, sandboxReceipt(t));
  }
}

TEST(SandboxStoreTest, ADelayHoldsTheReportBackAndTheOffsetMovesItsDate) {
  Fixture f;
  // Only the delay is scripted here; the other fields keep their defaults.
  f.store.setOutcome("coins_500", {.delayMs = 5000});
  f.store.setClockOffsetMs(-120000);
  const double start = f.t.clock().epochSeconds() * 1000;
  f.store.purchase("coins_500");
  f.t.advance(4900);
  EXPECT_TRUE(f.reports.empty());
  f.t.advance(200);
  ASSERT_EQ(f.reports.size(), 1U);
  // The report comes 5000 ms after the purchase, yet its date is the purchase time less the two
  // minutes of offset, so the date is fixed at the purchase and not at the report. The tolerance
  // of 1 allows for rounding to whole milliseconds.
  EXPECT_NEAR(static_cast<double>(*f.reports[0].transaction->date), start - 120000, 1);
}

TEST(SandboxStoreTest, AnotherKeyGivesAnotherSignature) {
  Fixture f;
  f.store.purchase("coins_500");
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 1U);
  const StoreTransaction& t = *f.reports[0].transaction;
  EXPECT_NE(t.signature, sandboxSignature("other-key", t.receipt));
  // A change of product alters the receipt, so a signature made over the old receipt does not fit
  // the changed transaction.
  StoreTransaction changed = t;
  changed.productIdentifier = "coins_5000";
  EXPECT_NE(sandboxReceipt(changed), t.receipt);
}

TEST(SandboxStoreTest, AnUnfinishedPurchaseIsDeliveredAgainAfterARestart) {
  Fixture f;
  f.store.purchase("coins_500");
  f.store.purchase("unlock_all");
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 2U);
  // Only unlock_all is finished; coins_500 stays open in the ledger and is the one sale the
  // restarted store has to deliver.
  f.store.finishTransaction(*f.reports[1].transaction);
  // Copied now, because the reports are cleared before the comparison.
  const std::string unfinishedId = f.reports[0].transaction->identifier;

  SandboxStore restarted(f.t.runtime(), f.ledger.file(), "sandbox-key");
  f.reports.clear();
  f.start(restarted);
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 1U);
  EXPECT_EQ(f.reports[0].transaction->identifier, unfinishedId);
  EXPECT_EQ(f.reports[0].transaction->state, "purchased");
  restarted.finishTransaction(*f.reports[0].transaction);
  EXPECT_TRUE(restarted.unfinished().empty());
}

TEST(SandboxStoreTest, RestoreReportsOwnedAndUnconsumedThenThatItHasFinished) {
  Fixture f;
  f.store.setOwned({"unlock_pack1"});
  f.store.purchase("coins_500");
  f.store.purchase("coins_1000");
  f.t.advance(50);
  for (const StoreReport& r : f.reports)
    f.store.finishTransaction(*r.transaction);
  // Of the two finished purchases, coins_1000 is now used up and must not come back. That leaves
  // coins_500, along with unlock_pack1, which was set as owned without being bought.
  f.store.consumePurchase("coins_1000");
  f.reports.clear();
  f.store.restore();
  f.t.advance(50);
  std::vector<std::string> restored;
  ASSERT_FALSE(f.reports.empty());
  // Stops one short of the end, since the last report only announces the finish and has no
  // transaction to read. Adding to i, not subtracting from the unsigned size, keeps an empty list
  // from wrapping.
  for (std::size_t i = 0; i + 1 < f.reports.size(); ++i) {
    EXPECT_EQ(f.reports[i].transaction->state, "restored");
    restored.push_back(f.reports[i].transaction->productIdentifier);
  }
  EXPECT_EQ(restored, (std::vector<std::string>{"coins_500", "unlock_pack1"}));
  EXPECT_EQ(f.reports.back().kind, StoreReport::Kind::RestoreFinished);
}

TEST(SandboxStoreTest, RestoreWithNothingOwnedOnlyFinishes) {
  Fixture f;
  f.store.restore();
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 1U);
  EXPECT_EQ(f.reports[0].kind, StoreReport::Kind::RestoreFinished);
  EXPECT_FALSE(f.reports[0].transaction);
}

TEST(SandboxStoreTest, RefundsArriveWheneverInjectedAndPricesAsScripted) {
  Fixture f;
  // Turning purchases off does not hold back a refund, which still arrives below.
  f.store.setCanMakePurchases(false);
  EXPECT_FALSE(f.store.canMakePurchases());
  f.store.refund("coins_500");
  std::vector<StoreProduct> prices;
  f.store.setPrice("coins_500", "1,99 €");
  // "ghost" is not in the catalogue and is left out of the answer without an error, so one product
  // comes back. Like reports, the prices arrive later on the loop.
  f.store.loadProducts({"coins_500", "ghost"}, [&prices](const std::vector<StoreProduct>& p) { prices = p; });
  EXPECT_TRUE(prices.empty());
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 1U);
  EXPECT_EQ(f.reports[0].transaction->state, "refunded");
  ASSERT_EQ(prices.size(), 1U);
  EXPECT_EQ(prices[0].localizedPrice, "1,99 €");
}

// A purchase with no scripted outcome asks the hook, and the store takes the sale only once it is
// answered: the ledger holds nothing while the question is open.
TEST(SandboxStoreTest, APurchaseWithoutAScriptAsksAndReportsTheAnswer) {
  struct Case {
    const char* name;
    std::vector<SandboxOutcome> answers;  // given in order, once the question is asked
    std::vector<std::string> states;      // what the store reports
    std::size_t unfinished;
  };
  // Only a purchased answer leaves a transaction to finish. In the last case the first answer
  // settles the question and the later one is ignored, so a cancelled purchase cannot turn into a
  // sale.
  const std::vector<Case> cases = {
      {"buy", {{.state = "purchased"}}, {"purchased"}, 1},
      {"cancel", {{.state = "cancelled"}}, {"cancelled"}, 0},
      {"fail", {{.state = "failed", .errorType = "sandbox", .errorString = "x"}}, {"failed"}, 0},
      {"never answered", {}, {}, 0},
      {"answered twice", {{.state = "cancelled"}, {.state = "purchased"}}, {"cancelled"}, 0},
  };
  for (const Case& c : cases) {
    Fixture f;
    std::vector<std::string> asked;
    SandboxStore::Answer answer;
    // The hook just keeps the answer function, which leaves the question open after purchase() has
    // returned, as a dialog on screen would.
    f.store.setAsk([&](const std::string& productId, SandboxStore::Answer a) {
      asked.push_back(productId);
      answer = std::move(a);
    });
    f.store.purchase("coins_500");
    f.t.advance(100);
    EXPECT_EQ(asked, std::vector<std::string>{"coins_500"}) << c.name;
    EXPECT_TRUE(f.reports.empty()) << c.name << ": reported before the answer";
    EXPECT_TRUE(f.store.unfinished().empty()) << c.name << ": sold before the answer";
    // With an empty list nothing is answered, and the purchase stays open without a report.
    for (const SandboxOutcome& outcome : c.answers)
      answer(outcome);
    f.t.advance(100);
    std::vector<std::string> states;
    for (const StoreReport& r : f.reports)
      states.push_back(r.transaction->state);
    EXPECT_EQ(states, c.states) << c.name;
    EXPECT_EQ(f.store.unfinished().size(), c.unfinished) << c.name;
  }
}

TEST(SandboxStoreTest, AScriptedOutcomeIsNotAskedAndARestartDropsAnOpenQuestion) {
  Fixture f;
  int asked = 0;
  SandboxStore::Answer answer;
  f.store.setAsk([&](const std::string&, SandboxStore::Answer a) {
    ++asked;
    answer = std::move(a);
  });
  f.store.setOutcome("unlock_all", {.state = "cancelled"});
  f.store.purchase("unlock_all");
  f.t.advance(100);
  EXPECT_EQ(asked, 0);
  ASSERT_EQ(f.reports.size(), 1U);

  f.store.purchase("coins_500");
  EXPECT_EQ(asked, 1);
  // Initialising the same store again counts as a restart, so the answer function kept from before
  // now belongs to a dropped question and must have no effect.
  f.start(f.store);
  answer({.state = "purchased"});
  f.t.advance(100);
  // The one report is still the scripted cancellation of unlock_all.
  EXPECT_EQ(f.reports.size(), 1U) << "an answer from before the restart was sold";
  EXPECT_TRUE(f.store.unfinished().empty());
}

TEST(SandboxStoreTest, AProductOutsideTheCatalogueCannotBeBought) {
  Fixture f;
  f.store.purchase("coins_999999");
  f.t.advance(50);
  ASSERT_EQ(f.states(), std::vector<std::string>{"failed"});
  EXPECT_EQ(f.reports[0].transaction->errorType, SandboxStore::kUnknownProductError);
  // Failures are signed too, so a caller can verify each report in the same way whatever its
  // state.
  EXPECT_TRUE(f.store.verify(*f.reports[0].transaction));
  EXPECT_TRUE(f.store.unfinished().empty());
  EXPECT_TRUE(f.t.log().contains("no such product"));
}

// With its ledger lost, the store still never gives an id out twice: the store layer remembers the
// ids it credited, and a repeated one would be taken for a sale delivered again.
TEST(SandboxStoreTest, IdsStayUniqueWhenTheLedgerIsLost) {
  Fixture f;
  f.store.purchase("coins_500");
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 1U);
  const std::string first = f.reports[0].transaction->identifier;
  f.store.finishTransaction(*f.reports[0].transaction);
  // Wipes the saved ledger, so the restarted store cannot learn from it which ids were used. An id
  // built from a count of the entries would start over and repeat the first.
  f.ledger.saved.reset();
  SandboxStore restarted(f.t.runtime(), f.ledger.file(), "sandbox-key");
  f.start(restarted);
  restarted.purchase("coins_500");
  f.t.advance(50);
  // The list was not cleared: it holds the first sale and the new one, with nothing delivered
  // again in between.
  ASSERT_EQ(f.reports.size(), 2U);
  EXPECT_NE(f.reports[1].transaction->identifier, first);
}

// A sale is reported only once the ledger holds it: with the write failing (a full disk) the store
// reports a failure and has sold nothing; a refund it cannot record is not reported.
TEST(SandboxStoreTest, ASaleTheLedgerCouldNotRecordIsNoSale) {
  Fixture f;
  f.ledger.failSaves = true;
  f.store.purchase("coins_500");
  f.store.refund("coins_500");
  f.t.advance(50);
  // Two calls, one report: the purchase turns into a failure, while the refund is dropped.
  ASSERT_EQ(f.states(), std::vector<std::string>{"failed"});
  EXPECT_EQ(f.reports[0].transaction->errorType, SandboxStore::kNotRecordedError);
  EXPECT_TRUE(f.store.unfinished().empty());
  EXPECT_TRUE(f.t.log().contains("the ledger could not be written"));
  f.ledger.failSaves = false;
  // The earlier failure leaves nothing behind, and the store sells again as soon as the ledger can
  // be written.
  f.store.purchase("coins_500");
  f.t.advance(50);
  EXPECT_EQ(f.states(), (std::vector<std::string>{"failed", "purchased"}));
}

// Entries are signed when written and checked when loaded: one edited or added by hand is refused
// with a log line and never delivered; the store's own are.
TEST(SandboxStoreTest, ALedgerEntryEditedOrAddedByHandIsRefused) {
  struct Case {
    const char* name;
    std::function<void(Record& entries)> edit;
    std::vector<std::string> delivered;  // products delivered at the restart
  };
  // Entry 0 is the open coins_500 and entry 1 the finished coins_1000. The edits show that the
  // signature covers the product, the finished flag and the identifier: reopening entry 1 gets it
  // refused, not delivered, and a copied signature does not fit a new identifier. A refused entry
  // does not stop the good ones.
  const std::vector<Case> cases = {
      {"untouched", [](Record&) {}, {"coins_500"}},
      {"product changed", [](Record& e) { e[0]["productIdentifier"] = "coins_1000"; }, {}},
      {"finished undone", [](Record& e) { e[1]["finished"] = false; }, {"coins_500"}},
      {"added by hand",
       [](Record& e) {
         Record added = e[0];
         added["identifier"] = "sandbox.hand";
         added.erase("signature");
         e.push_back(added);
       },
       {"coins_500"}},
      {"added with a copied signature",
       [](Record& e) {
         Record added = e[0];
         added["identifier"] = "sandbox.hand";
         e.push_back(added);
       },
       {"coins_500"}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.store.purchase("coins_500");
    f.store.purchase("coins_1000");
    f.t.advance(50);
    ASSERT_EQ(f.reports.size(), 2U);
    f.store.finishTransaction(*f.reports[1].transaction);
    ASSERT_TRUE(f.ledger.saved);
    // Edits the saved record in place, so the store built below loads the changed entries.
    c.edit((*f.ledger.saved)["transactions"]);
    f.reports.clear();
    // Cleared so that a refusal found in the log can only come from the restart.
    f.t.log().clear();
    SandboxStore restarted(f.t.runtime(), f.ledger.file(), "sandbox-key");
    f.start(restarted);
    f.t.advance(50);
    std::vector<std::string> delivered;
    for (const StoreReport& r : f.reports)
      delivered.push_back(r.transaction->productIdentifier);
    EXPECT_EQ(delivered, c.delivered) << c.name;
    // The name becomes a std::string because comparing two char pointers would compare addresses,
    // not text.
    EXPECT_EQ(f.t.log().contains("refused a ledger entry"), std::string(c.name) != "untouched") << c.name;
  }
}

// Dates far outside any clock (an offset of 1e308, either way) become whole milliseconds within range.
TEST(SandboxStoreTest, DatesAreBoundedBeforeTheyBecomeIntegers) {
  // Converting a double outside the integer's range is undefined behaviour in C++, so the bound
  // has to come first. NaN needs its own care, as it compares false with both limits.
  for (const double offset : {1e308, -1e308, std::nan("")}) {
    Fixture f;
    f.store.setClockOffsetMs(offset);
    f.store.purchase("coins_500");
    f.t.advance(50);
    ASSERT_EQ(f.reports.size(), 1U);
    // A missing date turns into -1 and fails the check below.
    const std::int64_t date = f.reports[0].transaction->date.value_or(-1);
    EXPECT_GE(date, 0) << offset;
    EXPECT_LE(date, static_cast<std::int64_t>(1e15)) << offset;
  }
}

}  // namespace
}  // namespace zarnick::platform
