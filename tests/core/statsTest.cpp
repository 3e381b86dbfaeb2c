/*
 * Drives the play statistics through launches, suspends, resumes and exits on a clock the tests
 * advance by hand, and checks both the live figures and what reaches stats.txt. Launches within
 * one test share a harness, so a later service picks up the record an earlier one saved. A launch
 * and a true resume write the file at once, while logged events, properties and history edits wait
 * in memory for a save point such as a suspend. The order of system events and waits therefore
 * decides the expected numbers.
 */
#include "core/stats.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "core/info.hpp"
#include "core/versioning.hpp"
#include "serviceHarness.hpp"

namespace zarnick::core {
namespace {

// Stands in where there is no moment to count from: the age of an event never logged, and the
// break before a first launch.
constexpr std::int64_t kNever = 9999999999;

// The compare callback given to each Stats reaches into versioning, so a Stats must be destroyed
// before the fixture, as locals of a test body are. The harness is declared before versioning
// because versioning is built from its storage.
class StatsTest : public ::testing::Test {
 protected:
  StatsTest() { versioning.initialize({"1.7.1", makeBuildInfo({}, Record::object()).appVersionHistory}); }

  // A launch of the given version on this install.
  std::unique_ptr<Stats> launch(const std::string& version = "1.7.1") {
    // Works on the shared storage and clears nothing, so a second call acts as the next launch on
    // the same install. A test that wants a first launch again has to remove stats.txt beforehand.
    auto stats = std::make_unique<Stats>(h.t.bus(), h.t.clock(), h.storage, h.logger);
    StatsParams params;
    params.version = version;
    params.secure = true;
    params.logPrefix = LogPrefix("STATS:");
    params.compareVersions = [this](const std::string& a, const std::string& b) {
      return versioning.compareVersions(a, b);
    };
    stats->initialize(params);
    return stats;
  }
  void wait(double seconds) { h.t.advance(seconds * 1000); }
  void system(const char* type) { h.t.runtime().dispatchSystem(type); }
  Record saved() { return h.storage.load({.filename = "stats.txt"}).value; }

  testkit::ServiceHarness h;
  Versioning versioning{h.storage};
};

TEST_F(StatsTest, FirstLaunch) {
  auto stats = launch();
  const HistoryStats history = stats->getHistoryStats();
  EXPECT_EQ(history.total.numLaunches, 1);
  EXPECT_EQ(history.total.numSessions, 1);
  EXPECT_EQ(history.version.numLaunches, 1);
  EXPECT_EQ(history.total.launchTime, h.t.clock().epochWholeSeconds());
  const SessionStats session = stats->getSessionStats();
  EXPECT_TRUE(session.isColdStart);
  EXPECT_EQ(session.numSecondsBreak, kNever);
  EXPECT_EQ(session.numSecondsLast, 0);
  // Saved at once: a crash right after the start still counts the launch.
  EXPECT_EQ(record::path(saved(), {"history", "1.7.1", "numLaunches"}), 1);
}

struct ResumeCase {
  double awaySeconds;
  bool trueResume;
};

TEST_F(StatsTest, AReturnAfterMoreThanSixtySecondsIsANewSession) {
  for (const ResumeCase c : {ResumeCase{30, false}, ResumeCase{60, false}, ResumeCase{61, true}}) {
    SCOPED_TRACE(c.awaySeconds);
    // Without this the sessions and events saved by the previous case would carry over, and the
    // counts of 1 and 2 below would not hold.
    h.t.files().remove("stats.txt");
    auto stats = launch();
    std::vector<std::string> heard;
    // Subscribed after the service: hears the true resume inside the resume's own dispatch.
    auto listener = h.t.bus().onEach(
        "system", [&](const Record& event) { heard.push_back(record::text(event, "type")); });
    stats->logEvent("Puzzle Solved");
    // Play for 100 seconds, stay away, then play 10 more. An absence of exactly 60 seconds still
    // continues the session; 61 starts a new one.
    wait(100);
    system("applicationSuspend");
    wait(c.awaySeconds);
    system("applicationResume");
    wait(10);

    const std::vector<std::string> expected =
        c.trueResume
            ? std::vector<std::string>{"applicationSuspend", "applicationTrueResume", "applicationResume"}
            : std::vector<std::string>{"applicationSuspend", "applicationResume"};
    EXPECT_EQ(heard, expected);
    const SessionStats session = stats->getSessionStats();
    EXPECT_EQ(session.isColdStart, !c.trueResume);
    EXPECT_EQ(stats->getHistoryStats().total.numSessions, c.trueResume ? 2 : 1);
    // No save point follows the resume, so a stored 2 shows that the resume itself wrote the new
    // session.
    EXPECT_EQ(record::path(saved(), {"history", "1.7.1", "numSessions"}), c.trueResume ? 2 : 1);
    // A continued session leaves the pause out of its seconds; a new one starts at the resume.
    EXPECT_EQ(session.numSeconds, c.trueResume ? 10 : 110);
    EXPECT_EQ(session.numSecondsLast, 100);
    // The expected break equals the session's start minus the last recorded end. After 61 seconds
    // away that is 161 - 100 = 61; a continued session still starts at 0 while the suspend
    // recorded an end at 100, which gives -100.
    EXPECT_EQ(session.numSecondsBreak, c.trueResume ? static_cast<std::int64_t>(c.awaySeconds) : -100);
    // A new session begins with empty event counts, while the version keeps the one logged before
    // the pause.
    EXPECT_EQ(stats->getEventStats("Puzzle Solved").session.count, c.trueResume ? 0 : 1);
    EXPECT_EQ(stats->getEventStats("Puzzle Solved").version.count, 1);
  }
}

TEST_F(StatsTest, ANameNeverLoggedHasNoCountAndNoAge) {
  auto stats = launch();
  const EventStats e = stats->getEventStats("Hint Used");
  for (const ScopeStats* scope : {&e.total, &e.version, &e.session}) {
    EXPECT_EQ(scope->count, 0);
    EXPECT_EQ(scope->numSeconds, kNever);
  }
  for (const char* scope : {"total", "version", "session"}) {
    EXPECT_FALSE(stats->eventDidOccur("Hint Used", scope)) << scope;
  }
}

TEST_F(StatsTest, LogEventCountsInTheVersionAndTheSession) {
  auto stats = launch();
  stats->logEvent(Record{{"name", "Puzzle Solved"}, {"count", 3}});
  stats->logEvent(Record{{"name", "Puzzle Solved"}, {"count", "many"}});  // counts 1
  wait(10);
  // The first call adds 3 and the second, whose count is not a number, adds 1, which makes 4. The
  // age runs from the latest occurrence, 10 seconds ago.
  const EventStats e = stats->getEventStats("Puzzle Solved");
  EXPECT_EQ(e.version.count, 4);
  EXPECT_EQ(e.session.count, 4);
  EXPECT_EQ(e.total.count, 4);
  EXPECT_EQ(e.version.numSeconds, 10);
  EXPECT_EQ(e.session.numSeconds, 10);
  EXPECT_TRUE(stats->eventDidOccur("Puzzle Solved", "session"));
  EXPECT_TRUE(h.t.log().contains("STATS:\tPuzzle Solved"));
  // Counted in memory only until the next save point.
  EXPECT_TRUE(record::isNothing(record::path(saved(), {"events", "1.7.1", "Puzzle Solved"})));
  system("applicationSuspend");
  EXPECT_EQ(record::path(saved(), {"events", "1.7.1", "Puzzle Solved", "count"}), 4);
}

TEST_F(StatsTest, TotalsSpanVersions) {
  {
    auto old = launch("1.7.0");
    old->logEvent("Puzzle Solved");
    // Exits before any time has passed, so 1.7.0 leaves one launch and one event in the file but 0
    // seconds.
    system("applicationExit");
  }
  wait(500);
  auto stats = launch("1.7.1");
  wait(20);
  stats->logEvent("Puzzle Solved");
  wait(5);
  const EventStats e = stats->getEventStats("Puzzle Solved");
  EXPECT_EQ(e.total.count, 2);
  EXPECT_EQ(e.version.count, 1);
  EXPECT_EQ(e.total.numSeconds, 5);  // the newer occurrence
  const HistoryStats history = stats->getHistoryStats();
  EXPECT_EQ(history.total.numLaunches, 2);
  EXPECT_EQ(history.version.numLaunches, 1);
  // 20 + 5 seconds have run since this launch, and 1.7.0 contributed none.
  EXPECT_EQ(history.total.numSeconds, 25);  // the running stretch counts in the total only
  EXPECT_EQ(history.version.numSeconds, 0);
}

TEST_F(StatsTest, VersionAtInstallIsTheOldestByReleaseOrder) {
  struct Case {
    std::vector<std::string> launches;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"1.7.1"}, "1.7.1"},
      {{"1.7.1", "1.6.2"}, "1.6.2"},  // a downgrade: the older release wins
      {{"1.6.2", "1.7.1"}, "1.6.2"},
      {{"1.10.0", "1.7.1"}, "1.7.1"},  // a version outside the history loses to a known one
      {{"1.10.0"}, "1.10.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.launches.back());
    h.t.files().remove("stats.txt");
    std::unique_ptr<Stats> stats;
    for (const auto& version : c.launches) {
      // The old service must be gone before the next one starts. Assigning alone would run launch
      // first and destroy the old one afterwards, leaving two alive on one bus for a moment.
      stats.reset();
      stats = launch(version);
    }
    // The last service was started with the last version alone, so an older answer has to come
    // from the history saved by the launches before it.
    EXPECT_EQ(stats->getVersionAtInstall(), c.expected);
  }
}

TEST_F(StatsTest, ExitCountsTheStretchOnlyWhenNotSuspended) {
  auto stats = launch();
  wait(40);
  system("applicationExit");
  EXPECT_EQ(record::path(saved(), {"history", "1.7.1", "numSeconds"}), 40);

  // Starts the second half from an empty record, so the 40 seconds above do not add to its 30.
  h.t.files().remove("stats.txt");
  stats = launch();
  wait(30);
  system("applicationSuspend");
  // The suspend has already counted 30 seconds. The exit must neither add these 20, giving 50, nor
  // count the 30 a second time.
  wait(20);
  system("applicationExit");
  EXPECT_EQ(record::path(saved(), {"history", "1.7.1", "numSeconds"}), 30);
  EXPECT_EQ(record::path(saved(), {"session", "lastSessionNumSeconds"}), 30);
}

TEST_F(StatsTest, ANewLaunchMeasuresTheBreakFromTheLastExit) {
  {
    auto first = launch();
    wait(50);
    system("applicationExit");
  }
  // The exit closed a session of 50 seconds, and the break is measured from that exit, not from
  // the first launch, which would give 3650.
  wait(3600);
  auto stats = launch();
  const SessionStats session = stats->getSessionStats();
  EXPECT_TRUE(session.isColdStart);
  EXPECT_EQ(session.numSecondsLast, 50);
  EXPECT_EQ(session.numSecondsBreak, 3600);
  EXPECT_EQ(stats->getHistoryStats().total.numLaunches, 2);
}

TEST_F(StatsTest, ATamperedFileStartsAnEmptyRecord) {
  {
    auto first = launch();
    first->logEvent("Gameplay Time Mode Lock Unlocked");
    first->setProperty({{"skinsSeen", {"default"}}});
    system("applicationExit");
  }
  // Swaps the hash and leaves the data as saved, so the mismatch alone has to discard the event,
  // the property and the first launch. The launch count below is then 1, not 2.
  Record envelope = record::decode(*h.t.files().read("stats.txt"));
  envelope["hash"] = "0123456789abcdef0123456789abcdef";
  ASSERT_TRUE(h.t.files().write("stats.txt", record::encode(envelope)));
  auto stats = launch();
  EXPECT_FALSE(stats->eventDidOccur("Gameplay Time Mode Lock Unlocked"));
  EXPECT_TRUE(record::isNothing(stats->getProperty("skinsSeen")));
  EXPECT_EQ(stats->getHistoryStats().total.numLaunches, 1);
}

TEST_F(StatsTest, OutOfRangeNumbersInAValidFileAreClamped) {
  // 2 to the power of 53, the bound up to which a double holds every whole number exactly.
  constexpr std::int64_t kMax = std::int64_t{1} << 53;
  struct Case {
    const char* what;
    Record stored;
    std::int64_t launches;  // after this launch counts itself
    std::int64_t count;     // of the event, before and after one more
  };
  // Stored numbers are brought into 0 to kMax and lose their fraction before use. So -5 reads as 0
  // and this launch makes 1, 2.5 reads as 2 and makes 3, and a value already at kMax stays there
  // instead of growing by one.
  const std::vector<Case> cases = {
      {"huge", 1e300, kMax, kMax},
      {"negative", -5, 1, 0},
      {"fraction", 2.5, 3, 2},
      {"largest signed", std::numeric_limits<std::int64_t>::max(), kMax, kMax},
      {"largest unsigned", std::numeric_limits<std::uint64_t>::max(), kMax, kMax},
      {"below the lowest signed", -1e300, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Record record = {
        {"history",
         {{"1.7.1",
           {{"launchTime", c.stored},
            {"numLaunches", c.stored},
            {"numSessions", c.stored},
            {"numSeconds", c.stored}}}}},
        {"session", {{"lastSessionNumSeconds", c.stored}, {"lastSessionEndTime", c.stored}}},
        {"events", {{"1.7.1", {{"Puzzle Solved", {{"count", c.stored}, {"lastTime", c.stored}}}}}}},
        {"properties", Record::object()}};
    // Saving through the storage gives the file a valid hash, so the load accepts it and the
    // clamping is left to the statistics.
    ASSERT_TRUE(h.storage.save({.filename = "stats.txt", .data = record}));
    auto stats = launch();
    const HistoryStats history = stats->getHistoryStats();
    EXPECT_EQ(history.total.numLaunches, c.launches);
    EXPECT_EQ(history.version.numLaunches, c.launches);
    EXPECT_GE(history.total.numSeconds, 0);
    EXPECT_LE(history.total.numSeconds, kMax);
    EXPECT_GE(history.total.launchTime, 0);
    EXPECT_LE(history.total.launchTime, kMax);
    const SessionStats session = stats->getSessionStats();
    EXPECT_GE(session.numSecondsLast, 0);
    EXPECT_LE(session.numSecondsLast, kMax);
    EXPECT_EQ(stats->getEventStats("Puzzle Solved").total.count, c.count);
    // The added count is clamped as well, and the sum stops at kMax: the session reaches it from
    // 0, the total from whatever the file held.
    stats->logEvent(Record{{"name", "Puzzle Solved"}, {"count", 1e300}});
    EXPECT_EQ(stats->getEventStats("Puzzle Solved").total.count, kMax);
    EXPECT_EQ(stats->getEventStats("Puzzle Solved").session.count, kMax);
    system("applicationSuspend");
    EXPECT_EQ(record::path(saved(), {"events", "1.7.1", "Puzzle Solved", "count"}), kMax);
    h.t.files().remove("stats.txt");
  }
}

TEST_F(StatsTest, PropertiesAndHistoryAreSavedAtTheNextSavePoint) {
  auto stats = launch();
  stats->setProperty({{"timeInTutorial", 42}, {"usedHelpInTutorial", true}});
  // Adds a version that never launched here and names just two of its fields.
  stats->setHistory({{"1.5.0", {{"numLaunches", 7}, {"numSeconds", 900}}}});
  EXPECT_EQ(stats->getProperty("timeInTutorial"), 42);
  EXPECT_TRUE(record::isNothing(record::path(saved(), {"properties", "timeInTutorial"})));
  system("applicationSuspend");
  EXPECT_EQ(record::path(saved(), {"properties", "usedHelpInTutorial"}), true);
  // The fields left out are filled in: numSessions with 0 and launchTime with the clock's current
  // second, which does not move during this test.
  EXPECT_EQ(record::path(saved(), {"history", "1.5.0"}),
            (Record{{"launchTime", h.t.clock().epochWholeSeconds()},
                    {"numLaunches", 7},
                    {"numSessions", 0},
                    {"numSeconds", 900}}));
  // 7 launches given for 1.5.0 and the 1 of this launch.
  EXPECT_EQ(stats->getHistoryStats().total.numLaunches, 8);
}

}  // namespace
}  // namespace zarnick::core
