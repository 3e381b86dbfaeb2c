// The desktop's own store: scripted outcomes, reports always later on the loop, the ledger that
// survives a restart, restore, refunds and signed receipts.
#include "platform/sandboxStore.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

struct Fixture {
  explicit Fixture(const std::string& key = "sandbox-key") : store(t.runtime(), t.files(), key) {
    start(store);
  }
  void start(SandboxStore& s) {
    s.init("apple", [this](const StoreReport& r) { reports.push_back(r); });
  }
  testkit::TestRuntime t;
  SandboxStore store;
  std::vector<StoreReport> reports;
};

TEST(SandboxStoreTest, EachScriptedOutcomeComesAsOneLaterReport) {
  struct Case {
    SandboxOutcome outcome;
    std::size_t reports;
  };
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
    EXPECT_EQ(t.signature, sandboxSignature("sandbox-key", t.receipt));
    EXPECT_EQ(t.receipt, sandboxReceipt(t));
  }
}

TEST(SandboxStoreTest, ADelayHoldsTheReportBackAndTheOffsetMovesItsDate) {
  Fixture f;
  f.store.setOutcome("coins_500", {.delayMs = 5000});
  f.store.setClockOffsetMs(-120000);
  const double start = f.t.clock().epochSeconds() * 1000;
  f.store.purchase("coins_500");
  f.t.advance(4900);
  EXPECT_TRUE(f.reports.empty());
  f.t.advance(200);
  ASSERT_EQ(f.reports.size(), 1U);
  EXPECT_NEAR(static_cast<double>(*f.reports[0].transaction->date), start - 120000, 1);
}

TEST(SandboxStoreTest, AnotherKeyGivesAnotherSignature) {
  Fixture f;
  f.store.purchase("coins_500");
  f.t.advance(50);
  ASSERT_EQ(f.reports.size(), 1U);
  const StoreTransaction& t = *f.reports[0].transaction;
  EXPECT_NE(t.signature, sandboxSignature("other-key", t.receipt));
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
  f.store.finishTransaction(*f.reports[1].transaction);
  const std::string unfinishedId = f.reports[0].transaction->identifier;

  SandboxStore restarted(f.t.runtime(), f.t.files(), "sandbox-key");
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
  f.store.consumePurchase("coins_1000");
  f.reports.clear();
  f.store.restore();
  f.t.advance(50);
  std::vector<std::string> restored;
  ASSERT_FALSE(f.reports.empty());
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
  f.store.setCanMakePurchases(false);
  EXPECT_FALSE(f.store.canMakePurchases());
  f.store.refund("coins_500");
  std::vector<StoreProduct> prices;
  f.store.setPrice("coins_500", "1,99 €");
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
    f.store.setAsk([&](const std::string& productId, SandboxStore::Answer a) {
      asked.push_back(productId);
      answer = std::move(a);
    });
    f.store.purchase("coins_500");
    f.t.advance(100);
    EXPECT_EQ(asked, std::vector<std::string>{"coins_500"}) << c.name;
    EXPECT_TRUE(f.reports.empty()) << c.name << ": reported before the answer";
    EXPECT_TRUE(f.store.unfinished().empty()) << c.name << ": sold before the answer";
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
  f.start(f.store);
  answer({.state = "purchased"});
  f.t.advance(100);
  EXPECT_EQ(f.reports.size(), 1U) << "an answer from before the restart was sold";
  EXPECT_TRUE(f.store.unfinished().empty());
}

}  // namespace
}  // namespace zarnick::platform
