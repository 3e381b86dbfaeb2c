// The energy offer's logic: the free refill's state, which rows show and pulse, what each row does
// (the free refill, the rewarded ad with its interstitial fallback, unlimited energy), the countdown
// texts and the offer's events.
#include "economy/energyOffer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economy/energyFixture.hpp"

namespace zarnick::economy {
namespace {

using testkit::OfferFixture;

// Gives the ids in row order. With pulsing set, a row must be both shown and pulsing, so a pulse
// on a hidden row does not count.
std::vector<std::string> visible(const std::vector<EnergyOfferRow>& rows, bool pulsing = false) {
  std::vector<std::string> ids;
  for (const EnergyOfferRow& r : rows) {
    if (!r.hide && (!pulsing || r.pulse)) {
      ids.push_back(r.id);
    }
  }
  return ids;
}

// Both texts are empty at full energy, when no unit is on its way. Otherwise they show the units
// of one period and the time left: 599000 ms into a 600 s period leaves 0:00:01.
TEST(EnergyOfferTest, TheCountdownTextsFollowTheNextUnit) {
  struct Case {
    Record accrual;
    double spent;
    double waitedMs;
    const char* button;
    const char* window;
  };
  const std::vector<Case> cases = {
      {Record::object(), 0, 0, "", ""},
      {Record::object(), 1, 0, "+1 in 0:10:00", "or wait 0:10:00 for +1 energy"},
      {Record::object(), 1, 1000, "+1 in 0:09:59", "or wait 0:09:59 for +1 energy"},
      {Record::object(), 1, 599000, "+1 in 0:00:01", "or wait 0:00:01 for +1 energy"},
      {{{"num", 2}, {"seconds", 7200}}, 3, 0, "+2 in 2:00:00", "or wait 2:00:00 for +2 energy"},
  };
  for (const Case& c : cases) {
    OfferFixture f;
    // An empty record means the built-in accrual, 1 unit every 600 seconds, so nothing is
    // configured for those cases.
    if (!c.accrual.empty()) {
      f.configure({{"accrual", c.accrual}});
    }
    f.spend(c.spent);
    f.t.advance(c.waitedMs);
    EXPECT_EQ(f.offer.buttonCaption(), c.button) << c.spent << " after " << c.waitedMs;
    EXPECT_EQ(f.offer.windowCountdown(), c.window) << c.spent << " after " << c.waitedMs;
  }
}

// A refill is free while fewer gifts have been counted than numFreeRefills allows: with one gift
// taken, a limit of 1 brings the ad row and a limit of 2 still brings the refill. The refill
// stands alone and pulses for the first gift when energy ran out. The ad pulses when energy ran
// out, but not when the offer is opened from the button.
TEST(EnergyOfferTest, TheRowsShownDependOnTheFreeRefill) {
  struct Case {
    const char* name;
    const char* reason;
    int giftsBefore;
    double numFreeRefills;
    double spent;
    std::vector<std::string> shown, pulsing;
  };
  const std::vector<Case> cases = {
      {"out of energy, first time", "Quest Mode Play", 0, 1, 5, {"refill"}, {"refill"}},
      {"from the button, first time", "Button", 0, 1, 5, {"refill", "unlimited"}, {}},
      {"refill taken, out of energy", "Time Mode Play", 1, 1, 5, {"ad", "unlimited"}, {"ad"}},
      {"refill taken, full, from the button", "Button", 1, 1, 0, {"ad", "unlimited"}, {}},
      {"second of two refills", "Quest Mode Retry", 1, 2, 5, {"refill", "unlimited"}, {}},
  };
  for (const Case& c : cases) {
    OfferFixture f;
    f.configure({{"numFreeRefills", c.numFreeRefills}});
    for (int i = 0; i < c.giftsBefore; ++i) {
      // Earlier refills exist just as this statistic, so logging the event puts the player in the
      // state of having taken one.
      f.stats.logEvent("New User Energy Refill Gift");
    }
    f.spend(c.spent);
    const std::vector<EnergyOfferRow> rows = f.open(c.reason);
    EXPECT_EQ(visible(rows), c.shown) << c.name;
    EXPECT_EQ(visible(rows, true), c.pulsing) << c.name;
  }
}

// Asking for the free refill has a side effect: when none is left, the call counts a Price event.
// From then on that count decides, so raising the limit to 5 afterwards, with one gift taken, does
// not bring the refill back.
TEST(EnergyOfferTest, AnOfferWithoutAFreeRefillEndsFreeRefillsForGood) {
  OfferFixture f;
  f.stats.logEvent("New User Energy Refill Gift");
  EXPECT_FALSE(f.offer.freeRefill("Button").available);
  EXPECT_EQ(f.counted("New User Energy Refill Price"), 1);
  f.configure({{"numFreeRefills", 5}});
  EXPECT_FALSE(f.offer.freeRefill("Quest Mode Play").available);
  // While one was available nothing was counted.
  OfferFixture fresh;
  EXPECT_TRUE(fresh.offer.freeRefill("Button").available);
  EXPECT_EQ(fresh.counted("New User Energy Refill Price"), 0);
}

// The number in the name comes from the configured reward, here 4 in place of the built-in 3. The
// unlimited row's label is the localized price registered for the product.
TEST(EnergyOfferTest, TheAdRowReadsTheConfiguredTexts) {
  OfferFixture f;
  f.configure({{"rewards", {{"ad", 4}}}});
  f.stats.logEvent("New User Energy Refill Gift");
  const EnergyOfferRow ad = f.row("Button", "ad");
  EXPECT_EQ(ad.name, "get +4" + energyIcon(0.6, 0.825) + " free!");
  EXPECT_EQ(ad.caption, "watch a short ad to the end");
  EXPECT_EQ(ad.label, "$0.00");
  EXPECT_EQ(f.row("Button", "unlimited").label, "$9.99");
}

TEST(EnergyOfferTest, TheFreeRefillFillsToTheMaximumOnceAndClosesTheWindow) {
  OfferFixture f;
  f.spend(4);
  // The row is kept as a copy, so its onRelease can be called again below once the energy is full.
  EnergyOfferRow refill = f.row("Quest Mode Play", "refill");
  refill.onRelease();
  // The tap takes effect after a short delay on the timers, so the balance is still 1 here.
  EXPECT_EQ(f.balance(), 1) << "credited before the delay";
  f.t.advance(150);
  EXPECT_EQ(f.balance(), 5);
  EXPECT_FALSE(f.energy->refillTime());
  EXPECT_EQ(f.closes, 1);
  EXPECT_EQ(f.counted("New User Energy Refill Gift"), 1);
  ASSERT_EQ(f.ui.size(), 1U);
  EXPECT_EQ(record::path(f.ui[0], {"params", "Choice"}), "Refill");
  EXPECT_EQ(record::path(f.ui[0], {"params", "Reason for Offer"}), "Quest Mode Play");
  EXPECT_EQ(record::path(f.ui[0], {"params", "Free Refill"}), true);
  // At the maximum the row only says so.
  refill.onRelease();
  f.t.advance(150);
  // The list holds a single banner, so the first tap, which did refill, showed none. The gift
  // count stays at 1, and a tap at full energy does not use up a free refill.
  EXPECT_EQ(f.banners, std::vector<std::string>{"your " + energyIcon(0.5) + " is already full!"});
  EXPECT_EQ(f.counted("New User Energy Refill Gift"), 1);
}

// A rewarded ad credits 3 and closes the window, and one dismissed early does neither. When the
// rewarded ad cannot be shown an interstitial is asked for, and the reward is then given whether
// that one is dismissed or fails, unless the failure is for want of network, which brings the
// alert instead.
TEST(EnergyOfferTest, TheAdRowCreditsTheRewardOnlyForAWatchedAdOrTheFallback) {
  struct Case {
    const char* name;
    std::vector<zarnick::testkit::FakeAds::Script> scripts;
    std::vector<std::string> requests;
    double balance;  // from 1
    int closes;
    int noNetworkAlerts;
  };
  using Ads = zarnick::testkit::FakeAds;
  // The scripts are played in order, one for each ad requested. Where several end states follow
  // each other, the reward must still be given once: from 1 a second credit would reach the
  // maximum of 5 instead of 4.
  const std::vector<Case> cases = {
      {"rewarded", {Ads::shownThen(contracts::AdStatus::rewarded)}, {"virtualReward"}, 4, 1, 0},
      {"rewarded, then dismissed",
       {{{contracts::AdStatus::displayed},
         {contracts::AdStatus::rewarded},
         {contracts::AdStatus::dismissed}}},
       {"virtualReward"},
       4,
       1,
       0},
      {"dismissed before the reward",
       {Ads::shownThen(contracts::AdStatus::dismissed)},
       {"virtualReward"},
       1,
       0,
       0},
      {"failed, interstitial dismissed",
       {Ads::failed("No fill"), Ads::shownThen(contracts::AdStatus::dismissed)},
       {"virtualReward", "interstitial"},
       4,
       1,
       0},
      {"aborted, interstitial failed too",
       {{{contracts::AdStatus::aborted}}, Ads::failed("No config")},
       {"virtualReward", "interstitial"},
       4,
       1,
       0},
      {"failed, interstitial fails and then says dismissed",
       {{{contracts::AdStatus::error}}, {{contracts::AdStatus::failed}, {contracts::AdStatus::dismissed}}},
       {"virtualReward", "interstitial"},
       4,
       1,
       0},
      {"no network on the way",
       {Ads::failed("No network"), Ads::failed("No network")},
       {"virtualReward", "interstitial"},
       1,
       0,
       1},
  };
  for (const Case& c : cases) {
    OfferFixture f;
    f.stats.logEvent("New User Energy Refill Gift");
    // Spending 4 leaves 1, so a single reward of 3 stays below the maximum and the clamp cannot
    // hide a double credit.
    f.spend(4);
    for (const Ads::Script& s : c.scripts) {
      f.ads.script(s);
    }
    f.row("Quest Mode Play", "ad").onRelease();
    f.t.advance(50);
    EXPECT_TRUE(f.ads.requests().empty()) << c.name << ": asked before the delays";
    // Long enough for the delays before the request, the scripted ad and the fallback after it.
    f.t.advance(2000);
    EXPECT_EQ(f.ads.requests(), c.requests) << c.name;
    // The banner is closed once, even in the cases that go on to ask for a second ad.
    EXPECT_EQ(f.ads.closed(), std::vector<std::string>{"banner"}) << c.name;
    EXPECT_EQ(f.balance(), c.balance) << c.name;
    EXPECT_EQ(f.closes, c.closes) << c.name;
    EXPECT_EQ(f.noNetworkAlerts, c.noNetworkAlerts) << c.name;
    EXPECT_FALSE(f.indicator) << c.name << ": the activity indicator was left on";
    EXPECT_EQ(record::path(f.ui.at(0), {"params", "Choice"}), "Ad") << c.name;
  }
}

// Both checks come before the offer does anything else: at full energy a banner says so, and
// offline the alert shows. In neither case is an ad requested, the banner ad closed or a choice
// reported.
TEST(EnergyOfferTest, TheAdRowAsksForNoAdWhenFullOrOffline) {
  OfferFixture f;
  f.stats.logEvent("New User Energy Refill Gift");
  f.row("Button", "ad").onRelease();
  f.t.advance(1000);
  EXPECT_EQ(f.banners.size(), 1U);
  f.spend(1);
  // The offer asks for the network through a callback that reads this field, so the change holds
  // for the offer already built.
  f.network = false;
  f.row("Button", "ad").onRelease();
  f.t.advance(1000);
  EXPECT_EQ(f.noNetworkAlerts, 1);
  EXPECT_TRUE(f.ads.requests().empty());
  EXPECT_TRUE(f.ads.closed().empty());
  EXPECT_TRUE(f.ui.empty()) << "a tap was reported for an offer that did nothing";
}

// The row goes through a real purchase on the sandbox store, whose product credits 999 when
// bought. The window closes once, and with no next unit to wait for the button has no caption.
TEST(EnergyOfferTest, TheUnlimitedRowBuysUnlimitedEnergyThroughTheStore) {
  OfferFixture f;
  f.spend(5);
  f.row("Button", "unlimited").onRelease();
  f.t.advance(2000);
  EXPECT_TRUE(f.energy->isEnergyUnlimited());
  EXPECT_EQ(f.balance(), 999);
  EXPECT_EQ(f.closes, 1);
  EXPECT_EQ(record::path(f.ui.at(0), {"params", "Choice"}), "Unlimited");
  EXPECT_EQ(f.offer.buttonCaption(), "");
}

// No energy is spent here, so it is the reason given that decides: opening from the button reports
// a display alone, while opening for a game mode also reports a depletion.
TEST(EnergyOfferTest, OpeningForWantOfEnergyReportsTheDepletion) {
  OfferFixture f;
  f.offer.sendOpened("Button", f.offer.freeRefill("Button"));
  EXPECT_TRUE(f.depletions.empty());
  for (int expected : {0, 1}) {
    // The event carries the number of depletions counted before it, so it is sent before the count
    // is raised: 0 the first time, then 1.
    f.offer.sendOpened("Quest Mode Play", f.offer.freeRefill("Quest Mode Play"));
    f.stats.logEvent("Currency Energy Depleted");  // what the event pipeline counts for it
    EXPECT_EQ(record::path(f.depletions.back(), {"params", "# Depletions"}), expected);
  }
  EXPECT_EQ(f.depletions.size(), 2U);
  // Three openings give three display events, though two of them came with a depletion.
  ASSERT_EQ(f.ui.size(), 3U);
  EXPECT_EQ(record::text(f.ui[0], "event"), "display");
  EXPECT_EQ(record::path(f.ui[0], {"params", "Reason for Offer"}), "Button");
}

}  // namespace
}  // namespace zarnick::economy
