// The base profile and the "info" reports: what they read, what they leave out (energy when it is
// unlimited), and when they go out (a second after their step, on a true resume).
#include "app/analyticsProfile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/app/testApp.hpp"

namespace zarnick::testkit {
namespace {

// Collects the "info" events sent while the given function runs. The subscription is local, so
// each call covers its own stretch of time and successive results do not overlap.
std::vector<Record> infoHeard(TestApp& t, const std::function<void()>& during) {
  std::vector<Record> heard;
  auto listening = t.runtime().bus().onEach("info", [&heard](const Record& e) { heard.push_back(e); });
  during();
  return heard;
}

TEST(AnalyticsProfile, TheBaseProfileReadsThePlayerTheDeviceAndTheStore) {
  TestApp t;
  t.app().online().userInfoManager.set(
      Record{{"name", {{"firstName", "Ann"}, {"lastName", "Lee"}}},
             {"gender", "female"},
             {"birthday", {{"year", "1985"}, {"month", "07"}, {"day", "14"}}}});
  const Record base = app::baseProfile(t.app());
  EXPECT_EQ(base["$first_name"], "Ann");
  EXPECT_EQ(base["$last_name"], "Lee");
  EXPECT_FALSE(record::has(base, "$email")) << "an absent value leaves its property out";
  EXPECT_EQ(base["UUID"], record::text(t.app().online().userInfoManager.get(), "uuid"));
  EXPECT_EQ(base["Version"], "1.7.1");
  // The version's digits without the dots: "1.7.1" gives "171".
  EXPECT_EQ(base["Version Code"], "171");
  EXPECT_EQ(base["OS"], "iOS");
  EXPECT_EQ(base["Form Factor"], "Phone");
  EXPECT_EQ(base["Language"], "en");
  EXPECT_EQ(base["Test Group"], t.app().testing().getGroup());
  // The -1 stands in for a missing balance, so the comparison fails rather than passing by
  // accident.
  EXPECT_EQ(base["Coin Balance"], t.app().iap().getItemValue("coin").value_or(-1));
  EXPECT_EQ(base["Energy Unlimited"], false);
  EXPECT_TRUE(record::has(base, "Energy Balance"));
  EXPECT_TRUE(record::has(base, "Energy Maximum"));
  EXPECT_EQ(base["Has Made IAP"], false);

  const std::vector<Record> events = app::infoEvents(base);
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[0]["type"], "User");
  EXPECT_TRUE(record::has(events[0]["params"], "Gender"));
  // Only a birthday was set, so the age has to be worked out. The test checks that it is present,
  // not its value, which changes with the date.
  EXPECT_TRUE(record::has(events[0]["params"], "Age"));
  EXPECT_EQ(events[1]["type"], "Device");
  EXPECT_EQ(events[1]["params"]["Form Factor"], "Phone");
  EXPECT_EQ(events[2]["type"], "Usage");
  EXPECT_EQ(events[2]["params"]["Energy Balance"], base["Energy Balance"]);
  EXPECT_FALSE(record::has(events[2]["params"], "Version")) << "the usage report is not the whole profile";
}

TEST(AnalyticsProfile, UnlimitedEnergyLeavesTheBalanceAndTheMaximumOut) {
  TestApp t;
  t.app().storeTransactions().gift({t.app().info().bundleID + ".energy_unlimited"});
  t.advance(100);
  // Makes sure the gift took effect; the missing properties below would otherwise prove nothing
  // about unlimited energy.
  ASSERT_TRUE(t.app().energyExperience().isEnergyUnlimited());
  const Record base = app::baseProfile(t.app());
  EXPECT_EQ(base["Energy Unlimited"], true);
  EXPECT_FALSE(record::has(base, "Energy Balance"));
  EXPECT_FALSE(record::has(base, "Energy Maximum"));
  // Index 2 is the usage report, the one that carries the energy balance when energy is limited.
  EXPECT_FALSE(record::has(app::infoEvents(base)[2]["params"], "Energy Balance"));
}

TEST(AnalyticsProfile, TheReportsGoOutASecondAfterTheirStepAndOnATrueResume) {
  // With the scheduled startup the test runs the steps itself and so knows when the one-second
  // delay begins.
  TestApp t({}, TestApp::Startup::onSchedule);
  const std::vector<Record> first = infoHeard(t, [&t] {
    // A failed ASSERT here leaves only the lambda, not the test.
    ASSERT_TRUE(t.app().startup().runThrough("analyticsProfile"));
    t.advance(900);
  });
  EXPECT_TRUE(first.empty()) << "not before a second has passed";
  // 900 + 200 = 1100 ms, which passes the one-second mark inside this window.
  const std::vector<Record> second = infoHeard(t, [&t] { t.advance(200); });
  ASSERT_EQ(second.size(), 3U);
  EXPECT_EQ(second[0]["type"], "User");
  EXPECT_EQ(second[1]["type"], "Device");
  EXPECT_EQ(second[2]["type"], "Usage");
  const std::vector<Record> resumed = infoHeard(t, [&t] {
    // No time is advanced after the dispatch, so on a resume the three reports must go out at
    // once, without the startup's delay.
    t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationTrueResume"}});
  });
  EXPECT_EQ(resumed.size(), 3U);
}

}  // namespace
}  // namespace zarnick::testkit
