/*
 * Sends events through the analytics pipeline and checks what each output makes of them: the local
 * statistics, the Flurry library, and Mixpanel's event queue and user profile. An event is counted
 * first, then formatted separately for each service, with properties drawn from the player's
 * profile, scene, progress and store. Flurry events and queued Mixpanel events can be read
 * straight after sending, but queued data reaches the local server only after a flush, and
 * settle() must wait for the requests to finish. Time stands still until a test advances the
 * manual clock.
 */
#include "analytics/logging.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "analytics/analyticsHarness.hpp"
#include "core/appConfigDefaults.hpp"
#include "economy/desktopStore.hpp"
#include "economy/iap.hpp"
#include "puzzle/progress.hpp"

namespace zarnick::analytics {
namespace {

using testkit::AnalyticsHarness;

// The keys come in the record's own iteration order, so an expected list has to be written in that
// order too.
Record keysOf(const Record& table) {
  Record keys = Record::array();
  for (auto it = table.begin(); it != table.end(); ++it) {
    keys.push_back(it.key());
  }
  return keys;
}

TEST(Pipeline, CountsBeforeTheFormattersReadTheCount) {
  AnalyticsHarness a;
  const Record event{{"name", "gameplay"},
                     {"mode", "Quest Mode"},
                     {"topic", "Pack"},
                     {"event", "Progressed"},
                     {"details", "p_1 5"}};
  a.send(event);
  // The statistics count under the full name, details included, so "p_1 5" is counted apart from
  // other packs' progress.
  EXPECT_EQ(a.stats.getEventStats("Gameplay Quest Mode Pack Progressed p_1 5").total.count, 1);
  a.send(event);
  // Both services get the name without the details; the profile count includes this very event.
  EXPECT_EQ(a.lastFlurry().name, "Gameplay Quest Mode Pack Progressed");
  EXPECT_EQ(a.mixpanel.eventQueue().back()["event"], "Gameplay Quest Mode Pack Progressed");
  // Profile edits wait in a queue under the harness's sampling, so they are sent by hand. The
  // count must be 2: had the second event been formatted before it was counted, the profile would
  // show 1.
  a.mixpanel.flushProfileEditQueue();
  a.settle();
  EXPECT_EQ(a.server.profile()["# Gameplay Quest Mode Pack Progressed"], 2);
  // The sender's record is left as it was.
  EXPECT_EQ(event["name"], "gameplay");
}

TEST(Pipeline, SwitchesDecideWhichOutputsAreProduced) {
  AnalyticsHarness a;
  // Changes this one switch and leaves the others as they were, so both services still get the
  // event below.
  a.logging.setParams(Record{{"stats", false}});
  a.send(Record{{"name", "ui"}, {"event", "tap"}, {"type", "popup"}, {"element", "Size Warning"}});
  EXPECT_FALSE(a.stats.eventDidOccur("UI Size Warning Popup Tapped"));
  EXPECT_EQ(a.lastFlurry().name, "UI Size Warning Popup Tapped");
  EXPECT_EQ(a.mixpanel.eventQueue().back()["event"], "UI Size Warning Popup Tapped");

  a.logging.setParams(Record{{"stats", true}, {"flurry", false}, {"mixpanel", false}});
  // The events sent above are still held, so the check is that the sizes do not grow, not that
  // they are zero.
  const std::size_t flurryBefore = a.library.events().size();
  const std::size_t mixpanelBefore = a.mixpanel.eventQueue().size();
  a.send(Record{{"name", "ui"}, {"event", "tap"}, {"type", "popup"}, {"element", "Size Warning"}});
  EXPECT_TRUE(a.stats.eventDidOccur("UI Size Warning Popup Tapped"));
  EXPECT_EQ(a.library.events().size(), flurryBefore);
  EXPECT_EQ(a.mixpanel.eventQueue().size(), mixpanelBefore);
}

// A harness is built for each row, so an event of one row cannot satisfy or spoil the check of
// another.
TEST(Pipeline, WhichServicesEachClassReaches) {
  struct Case {
    Record event;
    const char* flurry;    // nullptr: no event
    const char* mixpanel;  // nullptr: no event
    const char* counted;   // nullptr: nothing counted
  };
  // Small differences decide whether anything is sent. An ad event without an adType gives
  // nothing, and closing a popup gives nothing although tapping one does. A remote configuration
  // validated without an error is reported as "Updated".
  const std::vector<Case> cases = {
      {{{"name", "info"}, {"type", "Device"}}, "Info Device", nullptr, nullptr},
      {{{"name", "stats"}, {"event", "Puzzle Solved"}}, nullptr, nullptr, "Puzzle Solved"},
      {{{"name", "ad"}, {"event", "adDisplayed"}, {"adType", "interstitial"}, {"adService", "Vungle"}},
       "adDisplayed interstitial",
       "adDisplayed interstitial",
       nullptr},
      {{{"name", "ad"}, {"event", "adDisplayed"}}, nullptr, nullptr, nullptr},
      {{{"name", "scores"}, {"event", "download"}, {"mode", "s_6"}, {"isError", true}},
       "Leaderboard Download",
       "Leaderboard Download",
       nullptr},
      {{{"name", "remoteConfig"},
        {"remoteConfigName", "adConfig"},
        {"event", "validate"},
        {"isError", false}},
       "Ad Config Updated",
       "Ad Config Updated",
       nullptr},
      {{{"name", "options"}, {"option", "Sound"}}, "Options Sound", "Options Sound", nullptr},
      {{{"name", "sync"}, {"event", "error"}}, nullptr, nullptr, nullptr},
      {{{"name", "ui"}, {"event", "close"}, {"type", "popup"}, {"element", "Gift"}},
       nullptr,
       nullptr,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event.dump());
    AnalyticsHarness a;
    // The queue is measured before sending, so the check does not depend on its being empty after
    // set-up.
    const std::size_t queued = a.mixpanel.eventQueue().size();
    a.send(c.event);
    if (c.flurry) {
      ASSERT_FALSE(a.library.events().empty());
      EXPECT_EQ(a.lastFlurry().name, c.flurry);
    } else {
      EXPECT_TRUE(a.library.events().empty());
    }
    if (c.mixpanel) {
      ASSERT_EQ(a.mixpanel.eventQueue().size(), queued + 1);
      EXPECT_EQ(a.mixpanel.eventQueue().back()["event"], c.mixpanel);
    } else {
      EXPECT_EQ(a.mixpanel.eventQueue().size(), queued);
    }
    if (c.counted) {
      EXPECT_TRUE(a.stats.eventDidOccur(c.counted));
    }
  }
}

TEST(Pipeline, ParameterRulesLeaveExactlyTheTenPuzzleParameters) {
  // Uses the rules from the app's default configuration, so a change to those defaults that alters
  // the set of parameters fails here.
  AnalyticsHarness a(core::appConfigDefaults("")["flurry"]["events"]);
  // The scene has to be set before the event: "Puzzle ID" and "Puzzle Size" are not among the
  // event's own parameters and come from here.
  a.showScene("gameplayQuest", Record{{"Puzzle ID", "p_1-5-12"}, {"Puzzle Size", 5}, {"Pack", "p_1"}});
  a.send(Record{{"name", "gameplay"},
                {"mode", "Quest Mode"},
                {"topic", "Puzzle"},
                {"event", "Solved"},
                {"params",
                 {{"Previously Solved", true},
                  {"Tries Spent on Puzzle", 2},
                  {"Touches Used on Puzzle", 14},
                  {"Hints Used on Puzzle", 0},
                  {"Zaps Used on Puzzle", 1},
                  {"Time Spent on Puzzle", 37},
                  {"Time Spent on Puzzle Range", "36-40"},
                  {"Draws Used / Solution Length", 1.25},
                  {"Stars Earned on Puzzle", 3},
                  {"Board", {{"nested", true}}}}}});
  const Record& sent = a.lastFlurry().params;
  EXPECT_EQ(a.lastFlurry().name, "Gameplay Quest Mode Puzzle Solved");
  // Of the event's ten parameters eight remain: "Board" is a table and is cleaned away, and the
  // exact time gives way to its range. The two puzzle values of the scene make ten again, while
  // the rules remove the group, the scene name and the pack.
  EXPECT_EQ(keysOf(sent),
            Record::array({"Draws Used / Solution Length", "Hints Used on Puzzle", "Previously Solved",
                           "Puzzle ID", "Puzzle Size", "Stars Earned on Puzzle", "Time Spent on Puzzle Range",
                           "Touches Used on Puzzle", "Tries Spent on Puzzle", "Zaps Used on Puzzle"}));
  EXPECT_EQ(sent["Previously Solved"], "true");
  // Another event keeps the common parameters.
  a.send(Record{{"name", "options"}, {"option", "Sound"}, {"params", {{"On", false}}}});
  // The solved-puzzle rules do not match this event, so the test group, the scene's name and all
  // of the scene's parameters go along.
  EXPECT_EQ(a.lastFlurry().params, (Record{{"On", "false"},
                                           {"Group", "B"},
                                           {"Scene", "gameplayQuest"},
                                           {"Puzzle ID", "p_1-5-12"},
                                           {"Puzzle Size", 5},
                                           {"Pack", "p_1"}}));
}

TEST(Pipeline, SuperPropertiesInTheirOrder) {
  AnalyticsHarness a;
  // The age is cut to whole years, so 31.6 is sent as 31.
  a.profile.profile = Record{{"gender", "Female"}, {"age", 31.6}};
  // A scene parameter replaces the scene name but not the properties set after it.
  a.showScene("home", Record{{"Scene", "home (page 2)"}, {"# Sessions", -1}});
  // The real progress and store layer (the coins and energy the game reads are tested with the whole
  // game, tests/app).
  puzzle::Progress progress{{a.h.storage, a.h.logger, a.t().bus()},
                            {"1.7.1", [] { return "id"; }, std::nullopt}};
  progress.initialize();
  economy::UnavailableStore sandbox;
  // The two items are registered with default values that serve as opening balances: 400 coins,
  // less the 50 consumed below, give the 350 expected. Energy is not touched and stays at 4.
  economy::Iap iap{{.storage = a.h.storage,
                    .bus = a.t().bus(),
                    .http = a.t().runtime().http(),
                    .clock = a.t().clock(),
                    .store = sandbox,
                    .log = a.h.logger,
                    .platform = {}},
                   [](economy::Iap& store) {
                     store.registerItem({.itemID = "coin", .defaultValue = 400});
                     store.registerItem({.itemID = "energy", .defaultValue = 4});
                   }};
  iap.initialize({});
  iap.consumeItem({.itemID = "coin", .value = 50, .reason = "consume"});
  // Adds to the revenue without a purchase taking place, which is why "Total Revenue" is 2.99
  // while "Has Made IAP" stays false.
  iap.addRevenue(2.99);
  // A second pipeline over the same clients, reading the progress and the store as well. Its
  // events land in the harness's Mixpanel queue, so the usual helper reads them back.
  const auto pipeline =
      a.pipelineOver({.profile = &a.profile, .scenes = &a.storyboard, .progress = &progress, .store = &iap});
  // The list of skins is reported by its length, 2, and the tutorial time as it stands.
  a.stats.setProperty(Record{{"skinsSeen", {"default", "ocean"}}, {"timeInTutorial", 95}});
  // Three days and 150 seconds are 259350 seconds, or 4322.5 minutes, so 4322 whole minutes and 3
  // whole days are expected. Installation and session both begin with the harness, so their
  // minutes agree.
  a.t().clock().advanceMs(3 * 86400 * 1000.0 + 150000);
  pipeline->logEvent(Record{
      {"name", "options"}, {"option", "Colors"}, {"params", {{"Gender", "Other"}, {"Skin", "ocean"}}}});
  const Record p = a.lastMixpanelProperties();
  // Two values show the order in which properties are set. The profile's gender wins over the
  // "Other" sent with the event, and the real session count of 1 replaces the -1 given by the
  // scene. The version codes are the version texts without their dots.
  const Record expected{
      {"Gender", "Female"},
      {"Age", 31},
      {"Model", "iPhone"},
      {"OS", "iOS"},
      {"OS Version", "16.1"},
      {"Form Factor", "Phone"},
      {"Language", "en"},
      {"Country", "US"},
      {"Version", "1.7.1"},
      {"Version Code", "171"},
      {"Version at Install", "1.5.0"},
      {"Version Code at Install", "150"},
      {"Test Group", "B"},
      {"Scene", "home (page 2)"},
      {"# Sessions", 1},
      {"# Skins Seen", 2},
      {"Total Minutes", 4322},
      {"Time Spent in Tutorial", 95},
      {"Session Minutes", 4322},
      {"Installation Date", dateInMixpanelFormat(a.t().clock().epochSeconds() - 3 * 86400 - 150)},
      {"Days Since Install", 3},
      {"Has Made IAP", false},
      {"Total Revenue", 2.99},
      {"Quest Mode Score", 0},
      {"Quest Mode Rank", *progress.getRank()},
      {"# Puzzles Solved", 0},
      {"Coin Balance", 350},
      {"Energy Balance", 4},
      {"Reporting Level", a.manager.getReportingLevel()}};
  // Compares the listed properties one by one, so others may be present, and a failure names the
  // property at fault.
  for (auto it = expected.begin(); it != expected.end(); ++it) {
    EXPECT_TRUE(record::equal(p[it.key()], *it)) << it.key() << ": " << p[it.key()] << " != " << *it;
  }
  EXPECT_EQ(p["Skin"], "ocean");
  // Left out of this pipeline: the coin totals and energy's state.
  for (const char* absent : {"Time Spent in Tutorial Range", "Used Help in Tutorial", "Coins Purchased",
                             "Energy Unlimited", "Energy Maximum"}) {
    EXPECT_FALSE(p.contains(absent)) << absent;
  }
}

// Unlimited energy hiding the balance and the maximum is tested with the whole game (tests/app).
TEST(Pipeline, ServicesLeftOutGiveAbsentProperties) {
  AnalyticsHarness a;
  // The event brings a gender of its own, yet the property must be absent: an empty profile
  // removes it instead of letting the event's value through.
  a.send(Record{{"name", "options"}, {"option", "Sound"}, {"params", {{"Gender", "Male"}}}});
  const Record p = a.lastMixpanelProperties();
  for (const char* absent :
       {"Gender", "Age", "Total Revenue", "Quest Mode Score", "Coin Balance", "Coins Earned",
        "Energy Balance", "Energy Unlimited", "Energy Maximum", "# Skins Seen", "Scene"}) {
    EXPECT_FALSE(p.contains(absent)) << absent;
  }
}

// The time is cut from 7.8 to 7 before its range, "6-10", is chosen. Flurry gets it as "Time",
// Mixpanel under the longer name "Time Spent in Scene".
TEST(Pipeline, SceneExitsCarryTheirTimeInBothServices) {
  AnalyticsHarness a;
  a.send(Record{{"name", "scene"}, {"event", "exit"}, {"sceneName", "home"}, {"time", 7.8}});
  EXPECT_EQ(a.lastFlurry().params["Time"], 7);
  EXPECT_EQ(a.lastFlurry().params["Time Range"], "6-10");
  const Record p = a.lastMixpanelProperties();
  EXPECT_EQ(p["Time Spent in Scene"], 7);
  EXPECT_EQ(p["Time Spent in Scene Range"], "6-10");
  // An enter event with a time of its own shows that the event's kind decides: the time is left
  // out even though it is there.
  a.send(Record{{"name", "scene"}, {"event", "enter"}, {"sceneName", "about"}, {"time", 3}});
  EXPECT_FALSE(a.lastFlurry().params.contains("Time"));
  EXPECT_FALSE(a.lastMixpanelProperties().contains("Time Spent in Scene"));
}

// Fixes the time zone so that the expected local times hold on any machine. In the POSIX form of
// TZ the sign is reversed, so "IST-5:30" lies five and a half hours ahead of UTC.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    // Copied into a string before TZ is changed, because the pointer from getenv may no longer
    // hold the old value afterwards.
    saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
  }
  // The zone belongs to the whole process, so it is put back for later tests. If TZ was not set
  // before, it is removed rather than set to an empty text, which can mean something else.
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_F(LocalTime, PurchasesAndRefundsAppendTheirTransactionsAtOnce) {
  AnalyticsHarness a;
  // 2027-01-01 00:00:00 UTC on the manual clock is 05:30 in this zone.
  a.send(Record{{"name", "iap"},
                {"event", "transaction"},
                {"type", "purchase"},
                {"productID", "coins_5000"},
                {"value", 4.99}});
  // No queue is flushed by hand here, unlike for ordinary profile edits, which shows that a
  // transaction goes out by itself.
  a.settle();
  // 90 seconds on, the refund's local time is 05:31:30 against the purchase's 05:30:00.
  a.t().clock().advanceMs(90000);
  a.send(Record{{"name", "iap"},
                {"event", "transaction"},
                {"type", "refund"},
                {"productID", "coins_5000"},
                {"value", 4.99}});
  // An item change is no transaction even with the type "purchase": it must add nothing to the
  // profile or to the events checked below.
  a.send(Record{{"name", "iap"}, {"event", "itemChange"}, {"type", "purchase"}});
  a.settle();
  EXPECT_EQ(a.server.violations(), std::vector<std::string>{});
  const Record profile = a.server.profile();
  // A refund is appended as a transaction of its own with a negative amount, so the two sum to
  // zero and the purchase stays on record.
  EXPECT_EQ(profile["$transactions"],
            Record::array(
                {Record{{"$amount", 4.99}, {"$time", "2027-01-01T05:30:00"}, {"Product", "coins_5000"}},
                 Record{{"$amount", -4.99}, {"$time", "2027-01-01T05:31:30"}, {"Product", "coins_5000"}}}));
  EXPECT_EQ(profile["Purchases"], Record::array({"coins_5000", "coins_5000"}));
  EXPECT_EQ(profile["Reason Created"], "IAP Purchase");
  // Unlike the profile's transactions, the events themselves wait in their queue until it is
  // flushed.
  a.mixpanel.flushEventQueue();
  a.settle();
  std::vector<std::string> events;
  for (const Record& e : a.server.acceptedEvents()) {
    events.push_back(e["event"].get<std::string>());
  }
  EXPECT_EQ(events, (std::vector<std::string>{"IAP Purchase", "IAP Refund"}));
  // An hour before midnight UTC is still the last day of 2026 there, but 04:30 on 1 January in
  // this zone, so the date must be taken from local time.
  EXPECT_EQ(dateInMixpanelFormat(1798761600 - 3600), "2027-01-01");
}

TEST(Pipeline, TheDebugPrintCarriesNoCredentials) {
  AnalyticsHarness a;
  a.logging.setParams(Record{{"logPrefix", "EVENT:"}});
  // Secrets stand both at the top level and inside the session table, so the filter has to go into
  // nested tables. The user's name beside them must survive, which shows that the table is printed
  // and not dropped whole.
  a.send(Record{{"name", "facebook"},
                {"event", "login"},
                {"token", "tok-123"},
                {"expiration", 5},
                {"session", {{"accessToken", "acc-456"}, {"apiKey", "key-789"}, {"user", "kim"}}},
                {"password", "pw-000"},
                {"clientSecret", "sec-111"}});
  EXPECT_TRUE(a.t().log().contains("EVENT:\tfacebook"));
  EXPECT_TRUE(a.t().log().contains("kim"));
  for (const std::string& line : a.t().log().lines()) {
    for (const char* secret : {"tok-123", "acc-456", "key-789", "pw-000", "sec-111"}) {
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
  EXPECT_TRUE(a.stats.eventDidOccur("Facebook Login"));
}

TEST(Pipeline, LogEventsAreASecondWayIn) {
  AnalyticsHarness a;
  // The bus event's own name is taken up by "log", so "class" carries what would be the name in a
  // direct logEvent call, here "stats".
  a.t().bus().dispatch(Record{{"name", "log"}, {"class", "stats"}, {"event", "Hint Used"}});
  EXPECT_TRUE(a.stats.eventDidOccur("Hint Used"));
}

}  // namespace
}  // namespace zarnick::analytics
