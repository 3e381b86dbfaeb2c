/*
 * Tests the manager that decides which analytics events are sent and when an install gets a
 * profile. The fixture wires a real client to a local server, so events and profile edits are
 * checked as the server accepted them. The usual path is makeManager, initialize with a
 * configuration, log events or edit the profile, settle, then compare the server's state. Flush
 * periods are tested by advancing the harness's time. The harness's storage outlives a manager, so
 * a second manager on it behaves like a restart of the same install.
 */
#include "analytics/mixpanelManager.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "analytics/mixpanel.hpp"
#include "analytics/mixpanelServer.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/serviceHarness.hpp"

namespace zarnick::analytics {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kId = "install-7";

// The frequency is a flush period in seconds: the timer test sees a period of 60 flush after 59
// but before 60.5 seconds. With 0 records go out at once.
Record part(bool on, double frequency, Record rules) {
  return Record{{"on", on}, {"frequency", frequency}, {"rules", std::move(rules)}};
}
// Even a single rule has to be a list, because rules are tried one after another.
Record rule(Record fields) {
  return Record::array({std::move(fields)});
}

class ManagerTest : public ::testing::Test {
 protected:
  // Replacing random destroys the generator handed to the previous manager, so that manager must
  // be gone before this is called again.
  std::unique_ptr<MixpanelManager> makeManager(std::uint64_t seed) {
    random = std::make_unique<platform::Random>(seed);
    return std::make_unique<MixpanelManager>(
        MixpanelManagerServices{client, h.t.timers(), h.t.bus(), h.storage, *random, h.logger});
  }
  // The server's constructor has already bound its port, so url() is valid here. Token and id must
  // equal the ones given to the server, or its checks refuse the records.
  void SetUp() override {
    client.initialize(
        Record{{"token", kToken}, {"distinct_id", kId}, {"baseURL", server.url()}, {"allowPlainHttp", true}});
  }
  // Waits only for requests in flight. Records still queued behind a flush period do not hold it
  // up, so a test can settle and then assert that they were not sent.
  void settle() {
    ASSERT_TRUE(h.t.pumpUntil([&] { return client.inFlight() == 0; }));
  }
  // Names come in the order of acceptance; refused requests and repeated deliveries do not appear.
  std::vector<std::string> sentEvents() const {
    std::vector<std::string> names;
    for (const Record& e : server.acceptedEvents()) {
      names.push_back(e["event"].get<std::string>());
    }
    return names;
  }

  // Members are built top down and destroyed bottom up. The client is made from parts of h, so h
  // has to stay above it.
  testkit::ServiceHarness h;
  testkit::MixpanelServer server{kToken, kId};
  Mixpanel client{{h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger}};
  std::unique_ptr<platform::Random> random;
};

TEST_F(ManagerTest, TheReportingLevelIsDrawnOncePerInstallAndKept) {
  auto first = makeManager(11);
  first->initialize(Record::object());
  const double level = first->getReportingLevel();
  EXPECT_GE(level, 0.001);
  EXPECT_LE(level, 100.0);
  // A level has at most three decimals, so rounding to thousandths gives it back: 7.5 becomes 7500
  // and then 7.5 again.
  EXPECT_DOUBLE_EQ(std::round(level * 1000) / 1000, level);
  first.reset();
  // Other seeds would be expected to draw other levels, so an equal level shows that it was read
  // from storage.
  for (const std::uint64_t seed : {12u, 13u}) {
    auto again = makeManager(seed);
    again->initialize(Record::object());
    EXPECT_EQ(again->getReportingLevel(), level);
  }
  // A level that is not a number from the range is drawn again.
  h.storage.save({.filename = MixpanelManager::kFile, .data = Record{{"reportingLevel", "50"}}});
  auto redrawn = makeManager(11);
  redrawn->initialize(Record::object());
  EXPECT_EQ(redrawn->getReportingLevel(), level);  // same seed, same draw
  // A draw counts thousandths: 1 gives 0.001 and 100000 gives 100.0, the two ends of the range.
  EXPECT_EQ(MixpanelManager::levelForDraw(1), 0.001);
  EXPECT_EQ(MixpanelManager::levelForDraw(100000), 100.0);
}

// A rule holds when the level is not above its percent, its pattern is found in the event name and
// its criteria are met. A missing percent lets every level through, but a missing pattern lets
// nothing through.
TEST(SamplingRules, PassAtTheFirstRuleThatHolds) {
  struct Case {
    const char* what;
    Record rules;
    double level;
    bool passes;
  };
  const Record params{{"Key", "Value"}, {"Stars", 3}};
  // With percent 10, levels 7.5 and 10 pass and 10.001 does not. Stars is 3, so "Stars > 3" fails
  // while "Key = Value" holds: the pair passes with all false and fails with all true. In the row
  // with two rules, Started is not in the name, and the second rule passes because 20 is within
  // 50.
  const std::vector<Case> cases = {
      {"percent above the level", rule({{"percent", 10}, {"pattern", "Solved"}}), 7.5, true},
      {"percent below the level", rule({{"percent", 10}, {"pattern", "Solved"}}), 10.001, false},
      {"percent equal to the level", rule({{"percent", 10}, {"pattern", "Solved"}}), 10, true},
      {"percent 100", rule({{"percent", 100}, {"pattern", "Solved"}}), 100, true},
      {"percent 0", rule({{"percent", 0}, {"pattern", "Solved"}}), 0.001, false},
      {"no percent", rule({{"pattern", "Solved"}}), 100, true},
      {"pattern not found", rule({{"pattern", "^Solved"}}), 1, false},
      {"no pattern", rule({{"percent", 100}}), 1, false},
      {"criteria hold", rule({{"pattern", "."}, {"criteria", {"Stars >= 3"}}}), 1, true},
      {"criteria fail", rule({{"pattern", "."}, {"criteria", {"Stars > 3"}}}), 1, false},
      {"any criterion", rule({{"pattern", "."}, {"all", false}, {"criteria", {"Stars > 3", "Key = Value"}}}),
       1, true},
      {"every criterion", rule({{"pattern", "."}, {"all", true}, {"criteria", {"Stars > 3", "Key = Value"}}}),
       1, false},
      {"malformed criterion", rule({{"pattern", "."}, {"criteria", {"Stars"}}}), 1, false},
      {"a later rule passes",
       Record::array({{{"pattern", "Started"}}, {{"percent", 50}, {"pattern", "Solved"}}}), 20, true},
      {"no rules", Record::array(), 1, false},
      {"the built-in default rule", core::appConfigDefaults("")["mixpanel"]["events"]["rules"], 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MixpanelManager::passesRules("Gameplay Quest Mode Puzzle Solved", params, c.rules, c.level),
              c.passes);
  }
  // Level 100 is the hardest to pass, as it needs a percent of at least 100 or none.
  EXPECT_TRUE(MixpanelManager::passesRules("Sample Event", Record{{"Key", "Value"}},
                                           core::appConfigDefaults("")["mixpanel"]["events"]["rules"], 100));
}

TEST_F(ManagerTest, NothingReachesTheProfileBeforeItIsCreated) {
  auto manager = makeManager(3);
  int created = 0;
  const platform::Subscription onCreate = manager->setOnCreate([&] { ++created; });
  // "UI Tap" matches only the event rules and the Solved names only the profile rules, which keeps
  // sending and creating apart.
  manager->initialize(Record{{"events", part(true, 0, rule({{"pattern", "Tap"}}))},
                             {"profileEdits", part(true, 0, rule({{"pattern", "Solved"}}))}});
  // Without a profile both edits are dropped, not queued: no Early value turns up even after the
  // creation.
  manager->editProfile("set", Record{{"Early", 1}});
  manager->editProfileBatch({{"set", {{"Early", 2}}}}, true);
  manager->logEvent("UI Tap", Record::object());
  settle();
  EXPECT_FALSE(manager->hasCreatedProfile());
  EXPECT_EQ(server.profile(), Record::object());
  EXPECT_EQ(sentEvents(), std::vector<std::string>{"UI Tap"});

  // The first event through the profile rules creates it; it is not sent unless the event rules
  // pass too, and a later one creates nothing.
  manager->logEvent("Puzzle Solved", Record::object());
  manager->logEvent("Pack Solved", Record::object());
  // No settle is needed after the creating event; the manager takes edits from that moment on.
  manager->editProfile("set", Record{{"Later", 1}});
  settle();
  EXPECT_TRUE(manager->hasCreatedProfile());
  EXPECT_EQ(created, 1);
  EXPECT_EQ(server.profile(), (Record{{"Reason Created", "Puzzle Solved"}, {"Later", 1}}));
  EXPECT_EQ(sentEvents(), std::vector<std::string>{"UI Tap"});
  EXPECT_EQ(server.violations(), std::vector<std::string>{});

  // Kept for the install; the switch only governs the creation.
  manager.reset();
  auto next = makeManager(3);
  next->initialize(Record{{"profileEdits", part(false, 0, Record::array())}});
  EXPECT_TRUE(next->hasCreatedProfile());
  next->editProfile("set", Record{{"Next", 1}});
  settle();
  EXPECT_EQ(server.profile()["Next"], 1);
}

// The events switch stops only the sending. Profile rules are still tried, and the matching
// event's name becomes the reason.
TEST_F(ManagerTest, WithEventsOffTheProfileIsStillCreated) {
  auto manager = makeManager(3);
  manager->initialize(Record{{"events", part(false, 0, rule({{"pattern", "."}}))},
                             {"profileEdits", part(true, 0, rule({{"pattern", "."}}))}});
  manager->logEvent("Anything", Record::object());
  settle();
  EXPECT_TRUE(sentEvents().empty());
  EXPECT_EQ(server.profile(), (Record{{"Reason Created", "Anything"}}));
}

TEST_F(ManagerTest, FlushTimersRestartOnEverySetParams) {
  auto manager = makeManager(3);
  manager->initialize(Record{{"events", part(true, 60, rule({{"pattern", "."}}))},
                             {"profileEdits", part(true, 300, rule({{"pattern", "."}}))}});
  manager->logEvent("Queued", Record::object());
  // The third argument lets this event skip the period, while Queued stays behind.
  manager->logEvent("Urgent", Record::object(), true);
  settle();
  EXPECT_EQ(sentEvents(), std::vector<std::string>{"Urgent"});
  manager->editProfile("set", Record{{"A", 1}});
  // 59 seconds fall short of the period and 1.5 more make 60.5, so Queued goes out in between. The
  // edit, due at 300, still waits.
  h.t.advance(59000);
  settle();
  EXPECT_EQ(sentEvents().size(), 1u);
  h.t.advance(1500);
  settle();
  EXPECT_EQ(sentEvents(), (std::vector<std::string>{"Urgent", "Queued"}));
  EXPECT_FALSE(server.profile().contains("A"));

  // A new configuration without flush periods: no timers, everything goes out at once.
  manager->setParams(Record{{"events", part(true, 0, rule({{"pattern", "."}}))},
                            {"profileEdits", part(true, 0, rule({{"pattern", "."}}))}});
  manager->editProfile("set", Record{{"B", 1}});
  manager->logEvent("Now", Record::object());
  settle();
  EXPECT_EQ(server.profile()["B"], 1);
  EXPECT_EQ(sentEvents().back(), "Now");
  // The edit that went at once took the one queued under the old period with it, never past it.
  EXPECT_EQ(server.profile()["A"], 1);
  EXPECT_EQ(client.profileEditQueue().size(), 0u);

  // Restarting the periods brings the timer back.
  manager->setParams(Record{{"profileEdits", part(true, 300, rule({{"pattern", "."}}))}});
  manager->editProfile("set", Record{{"C", 1}});
  // 299 seconds stay under the period of 300, and the next 2 pass it.
  h.t.advance(299000);
  settle();
  EXPECT_FALSE(server.profile().contains("C"));
  h.t.advance(2000);
  settle();
  EXPECT_EQ(server.profile()["C"], 1);

  // A gone manager leaves no flush timer and no listener behind.
  manager.reset();
  EXPECT_EQ(h.t.timers().pendingCount(), 0u);
  // This event stays queued through a suspend and 400 seconds, longer than either period, because
  // no manager is left to flush it.
  client.logEvent("After", Record::object(), true);
  h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}});
  h.t.advance(400000);
  EXPECT_EQ(client.eventQueue().size(), 1u);
}

}  // namespace
}  // namespace zarnick::analytics
