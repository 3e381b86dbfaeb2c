// Energy on the manual clock: the clamp, the refill clock and its per-frame tick, time away from the
// game, the maximum under configuration changes and unlimited energy, and the full-energy notice.
#include "economy/energyExperience.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "economy/energyFixture.hpp"

namespace zarnick::economy {
namespace {

using testkit::EnergyFixture;

// The balance starts at 5, the catalogue's default and the built-in maximum. At the maximum no
// refill is due, so both optionals are empty until something is spent.
TEST(EnergyExperienceTest, SpendingFromFullStartsTheClockOnePeriodAhead) {
  EnergyFixture f;
  EXPECT_EQ(f.balance(), 5);
  EXPECT_FALSE(f.energy->refillTime());
  EXPECT_FALSE(f.energy->secondsToNextUnit());
  const std::int64_t t0 = f.now();
  f.spend(1);
  EXPECT_EQ(f.energy->refillTime(), t0 + 600);
  // The refill time has to be in energy.txt straight after the spending, with no frame or exit in
  // between.
  EXPECT_EQ(f.savedRefillTime(), t0 + 600);
  EXPECT_EQ(f.energy->secondsToNextUnit(), 600);
  // advance takes milliseconds while the refill clock counts seconds, so 1000 here takes one
  // second off the 600.
  f.t.advance(1000);
  EXPECT_EQ(f.energy->secondsToNextUnit(), 599);
  // A second spending leaves the running clock alone.
  f.spend(1);
  EXPECT_EQ(f.energy->refillTime(), t0 + 600);
}

// Units are credited from the time the refill was due, not from the frame that notices it, so the
// part of a period already waited is kept. Example: 700 s late means 1300 s since the spending,
// which passes the refills at 600 and 1200. That gives 2 + 2 = 4, and the next is at 1800, the due
// time + 1200.
TEST(EnergyExperienceTest, TimeAwayCreditsEveryDuePeriod) {
  struct Case {
    double away;  // seconds after the refill was due
    double balance;
    std::optional<std::int64_t> nextAfterDue;  // the next refill, from the one that was due
  };
  // From 2 of 5 with a refill due at T.
  const std::vector<Case> cases = {
      {-1, 2, 0},       // not due yet
      {0, 3, 600},      // due this very second
      {599, 3, 600},    // still the first period
      {700, 4, 1200},   // T and T + 600
      {1199, 4, 1200},  //
      {1250, 5, {}},    // T, T + 600 and T + 1200: full, the clock stops
      {4 * 3600, 5, {}},
  };
  for (const Case& c : cases) {
    EnergyFixture f;
    f.spend(3);
    const std::int64_t due = *f.energy->refillTime();
    // The away time is counted from the spending, so one period is added to land c.away seconds
    // after the due time.
    f.awayFor(600 + c.away);
    EXPECT_EQ(f.balance(), c.balance) << "away " << c.away;
    // This asks whether the optional holds a value, so the 0 in the first case still means a
    // running clock whose due time has not moved.
    if (c.nextAfterDue) {
      EXPECT_EQ(f.energy->refillTime(), due + *c.nextAfterDue) << "away " << c.away;
      EXPECT_EQ(f.savedRefillTime(), due + *c.nextAfterDue) << "away " << c.away;
    } else {
      EXPECT_FALSE(f.energy->refillTime()) << "away " << c.away;
      EXPECT_TRUE(f.savedRefillTime().is_null()) << "away " << c.away;
    }
  }
}

// Restart and absence are checked one after the other: first the saved time must come back
// unchanged, then a long absence must fill up and stop at 5. Three hours hold 18 periods, of which
// 4 are enough from a balance of 1.
TEST(EnergyExperienceTest, TheRefillTimeSurvivesARestartAndHoursAwayFillUpOnTheFirstFrame) {
  EnergyFixture f;
  f.spend(4);
  const std::int64_t due = *f.energy->refillTime();
  f.t.runtime().dispatchSystem("applicationExit");
  f.start();
  EXPECT_EQ(f.balance(), 1);
  EXPECT_EQ(f.energy->refillTime(), due);
  // shiftEpoch moves the wall clock without running a frame. The credit belongs to the frame tick,
  // so the balance stays at 1 until advance runs.
  f.t.clock().shiftEpoch(3 * 3600);
  EXPECT_EQ(f.balance(), 1) << "credited before a frame ran";
  f.t.advance(20);
  EXPECT_EQ(f.balance(), 5);
  EXPECT_FALSE(f.energy->refillTime());
}

// The three ways reach the maximum by different routes: the tick adds 1, the gift's product
// credits 999 and the reward credits 3 through a negative consumption. The last two overshoot from
// 4 and must be cut to 5, and the clock must stop however the maximum was reached.
TEST(EnergyExperienceTest, ReachingTheMaximumAnyWayStopsTheClock) {
  struct Case {
    const char* how;
    std::function<void(EnergyFixture&)> fill;
  };
  const std::vector<Case> cases = {
      {"refill", [](EnergyFixture& f) { f.awayFor(600); }},
      {"gift", [](EnergyFixture& f) { f.transactions->gift({"test.energy_refill"}); }},
      {"reward", [](EnergyFixture& f) { f.iap->consumeItem({.itemID = "energy", .value = -3}); }},
  };
  for (const Case& c : cases) {
    EnergyFixture f;
    f.spend(1);
    ASSERT_TRUE(f.energy->refillTime());
    c.fill(f);
    EXPECT_EQ(f.balance(), 5) << c.how;
    EXPECT_FALSE(f.energy->refillTime()) << c.how;
    EXPECT_TRUE(f.savedRefillTime().is_null()) << c.how;
    // 700 seconds is longer than one period, so a refill left pending would come due within this
    // wait.
    f.t.advance(700 * 1000);
    EXPECT_EQ(f.balance(), 5) << c.how;
  }
}

// Lowering the maximum to 3 cuts the balance of 5 at once. Raising it to 8 leaves 3 standing with
// no clock, and the next spending starts one. From 2, six periods of one unit then reach 8.
TEST(EnergyExperienceTest, ALowerMaximumClampsAtOnceAndAHigherOneWaitsForAChange) {
  EnergyFixture f;
  f.configure({{"initialMax", 3}});
  EXPECT_EQ(f.energy->getMaxEnergy(), 3);
  EXPECT_EQ(f.balance(), 3);
  EXPECT_FALSE(f.energy->refillTime());

  f.configure({{"initialMax", 8}});
  EXPECT_EQ(f.balance(), 3);
  EXPECT_FALSE(f.energy->refillTime()) << "a raised maximum started the clock by itself";
  f.spend(1);
  EXPECT_EQ(f.energy->refillTime(), f.now() + 600);
  f.awayFor(6 * 600);
  EXPECT_EQ(f.balance(), 8);
}

TEST(EnergyExperienceTest, ThePeriodFallsBackToTheDefaultWhenItCannotBeUsed) {
  struct Case {
    Record seconds;
    std::int64_t period;
  };
  // A positive fraction of a second becomes 1, while zero, a negative number, text and a number
  // too large to use give the default of 600.
  const std::vector<Case> cases = {{300, 300}, {0, 600}, {-60, 600}, {0.4, 1}, {"soon", 600}, {1e300, 600}};
  for (const Case& c : cases) {
    EnergyFixture f;
    f.configure({{"accrual", {{"num", 2}, {"seconds", c.seconds}}}});
    EXPECT_EQ(f.energy->periodSeconds(), c.period) << c.seconds.dump();
    // Spending 4 leaves 1, and two periods of 2 units bring it to 1 + 4 = 5. A wrong period would
    // miss the maximum or leave it unreached.
    f.spend(4);
    f.awayFor(2 * static_cast<double>(c.period));
    EXPECT_EQ(f.balance(), 5) << c.seconds.dump() << ": two periods of 2 units";
  }
}

// Figures from the server are bounded before they are used (and before any becomes an integer): the
// maximum is at least 1 and at most the unlimited maximum, the units at least 0; each with a log line.
TEST(EnergyExperienceTest, FiguresFromTheServerAreBounded) {
  struct Case {
    Record section;
    double max;
    double units;
    double adReward;
  };
  // Figures a case leaves out keep their built-in values: maximum 5, 1 unit per period and 3 for
  // an ad.
  const std::vector<Case> cases = {
      {{{"initialMax", 1e308}}, 999, 1, 3},
      {{{"initialMax", -5}}, 1, 1, 3},
      {{{"initialMax", 0}, {"accrual", {{"num", 1e308}}}}, 1, 999, 3},
      {{{"accrual", {{"num", -1e308}}}, {"rewards", {{"ad", -1e308}}}}, 5, 0, 0},
  };
  for (const Case& c : cases) {
    EnergyFixture f;
    f.configure(c.section);
    EXPECT_EQ(f.energy->getMaxEnergy(), c.max) << c.section.dump();
    EXPECT_EQ(f.energy->unitsPerPeriod(), c.units) << c.section.dump();
    EXPECT_EQ(f.energy->adReward(), c.adReward) << c.section.dump();
    EXPECT_TRUE(f.t.log().contains("Configuration value out of range")) << c.section.dump();
    // Asking for far more than is held puts the balance below the maximum, so there is a time to
    // full to work out. The last case accrues 0 units, where dividing the missing units by the
    // units per period has no usable result, yet a time not before now is still expected.
    f.spend(f.balance() + 1e6);
    const std::optional<std::int64_t> full = f.energy->fullEnergyTime();
    ASSERT_TRUE(full.has_value()) << c.section.dump();
    EXPECT_GE(*full, f.now()) << c.section.dump();
  }
}

TEST(EnergyExperienceTest, UnlimitedEnergyHoldsAt999) {
  EnergyFixture f;
  f.spend(2);
  f.transactions->purchase({"test.energy_unlimited"});
  // The purchase is answered on later frames, so the store needs time to run before the result is
  // read.
  f.t.advance(1000);
  ASSERT_TRUE(f.energy->isEnergyUnlimited());
  EXPECT_EQ(f.energy->getMaxEnergy(), 999);
  EXPECT_EQ(f.balance(), 999);
  EXPECT_FALSE(f.energy->refillTime());
  // No frame runs between this spending and the check, so the balance must be back at 999 as part
  // of the change itself.
  f.spend(1);
  EXPECT_EQ(f.balance(), 999);
  EXPECT_FALSE(f.energy->refillTime());
  EXPECT_FALSE(f.energy->fullEnergyTime());
  // A restart keeps it, and a smaller maximum in the configuration does not touch it.
  f.t.runtime().dispatchSystem("applicationExit");
  f.start();
  f.configure({{"initialMax", 3}});
  EXPECT_EQ(f.balance(), 999);
}

// Losing the purchase must bring the maximum back to 5, cut the balance of 999 down to it and let
// the refill clock work again. From 2, three periods in 1800 seconds reach 5.
TEST(EnergyExperienceTest, ARefundedUnlimitedPurchaseRefillsAgain) {
  // Refunded in the same run, and in a later run that started with unlimited energy.
  for (const bool restarted : {false, true}) {
    EnergyFixture f;
    f.transactions->purchase({"test.energy_unlimited"});
    f.t.advance(1000);
    ASSERT_EQ(f.balance(), 999);
    if (restarted) {
      f.t.runtime().dispatchSystem("applicationExit");
      f.start();
      ASSERT_TRUE(f.energy->isEnergyUnlimited());
    }
    f.store->refund("test.energy_unlimited");
    f.t.advance(100);
    EXPECT_FALSE(f.energy->isEnergyUnlimited()) << restarted;
    EXPECT_EQ(f.balance(), 5) << restarted << ": the refund left the unlimited balance standing";
    f.spend(3);
    EXPECT_EQ(f.energy->refillTime(), f.now() + 600) << restarted;
    f.awayFor(1800);
    EXPECT_EQ(f.balance(), 5) << restarted << ": no refill after the refund";
  }
}

TEST(EnergyExperienceTest, AnUnreadableFileStartsWithoutARefillTime) {
  EnergyFixture f;
  f.spend(2);
  f.t.runtime().dispatchSystem("applicationExit");
  // The broken text is written after the exit event, so a save made on exit cannot replace it
  // before the restart reads it.
  ASSERT_TRUE(f.t.files().writeAtomic("energy.txt", "{not json"));
  f.start();
  // The balance is kept by the store layer and outlives the broken energy file. What is lost is
  // the time already waited: below the maximum with no refill time, a full period starts from now.
  EXPECT_EQ(f.balance(), 3);
  EXPECT_EQ(f.energy->refillTime(), f.now() + 600);
}

// Without the correction the refill would be a day and one period away, 86400 + 600 seconds. The
// next frame brings it back to 600.
TEST(EnergyExperienceTest, ARefillTimeFarAheadOfTheClockIsBroughtBackToOnePeriod) {
  EnergyFixture f;
  f.spend(1);
  f.t.clock().shiftEpoch(-86400);  // the device clock was set back a day
  f.t.advance(20);
  EXPECT_EQ(f.energy->secondsToNextUnit(), 600);
  f.awayFor(600);
  EXPECT_EQ(f.balance(), 5);
}

// scheduled and logged are separate because the log line is also written on devices where no
// notice is handed over, such as the simulator and Android.
struct NoticeCase {
  const char* name;
  core::DeviceInfo device;
  bool setting;
  Record notification;
  double spent;
  bool scheduled;
  bool logged;
};

TEST(EnergyExperienceTest, TheFullEnergyNoticeIsScheduledOnSuspendOnlyWhenEverythingAllowsIt) {
  const core::DeviceInfo iPhone{.isiOS = true, .isiPhone = true, .isPhone = true};
  const core::DeviceInfo simulator{.isiOS = true, .isiPhone = true, .isPhone = true, .isSimulator = true};
  const core::DeviceInfo android{.isAndroid = true, .isGoogle = true, .isPhone = true};
  const Record on = {{"on", true}, {"min", 600}, {"prompt", "full again!"}};
  // The time to full must be longer than min. Spending 1 gives exactly 600 seconds, which is not
  // enough, while spending 3 gives 1800.
  const std::vector<NoticeCase> cases = {
      {"iPhone", iPhone, true, on, 3, true, true},
      {"simulator", simulator, true, on, 3, false, true},
      {"Android", android, true, on, 3, false, true},
      {"setting off", iPhone, false, on, 3, false, false},
      {"configuration off", iPhone, true, {{"on", false}}, 3, false, false},
      {"full in exactly min seconds", iPhone, true, on, 1, false, false},
      {"full", iPhone, true, on, 0, false, false},
  };
  for (const NoticeCase& c : cases) {
    EnergyFixture f(c.device);
    f.settings.set({{"notifications", c.setting}});
    f.configure({{"notification", c.notification}});
    f.spend(c.spent);
    f.t.runtime().dispatchSystem("applicationSuspend");
    // This has to be an ASSERT, since the first pending notice is read below.
    ASSERT_EQ(f.notifications.pending().size(), c.scheduled ? 1U : 0U) << c.name;
    EXPECT_EQ(f.t.log().contains("ENERGY:\tScheduling energy notification for "), c.logged) << c.name;
    if (c.scheduled) {
      // Spent 3 of 5: the first unit at the refill time, two more periods to full.
      const platform::LocalNotification& n = f.notifications.pending()[0];
      EXPECT_EQ(n.fireEpochSeconds, static_cast<double>(*f.energy->refillTime() + 1200)) << c.name;
      // No frame runs between the spending and the suspend, so the delay is the whole 600 + 1200
      // seconds.
      EXPECT_EQ(n.delaySeconds, 1800) << c.name;
      EXPECT_EQ(n.alert, "full again!");
      EXPECT_EQ(n.sound, "pop.wav");
    }
  }
}

}  // namespace
}  // namespace zarnick::economy
