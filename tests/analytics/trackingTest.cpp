/*
 * Runs the move of the old tracking file into the statistics, one simulated launch at a time. Each
 * test first lays out what an earlier run left on disk, then calls start(), which builds fresh
 * services and migrates within the call. The harness h outlives each start, so a second start sees
 * the storage and files the first one left. That is how the tests tell a count that was saved from
 * one held only in memory, and a single migration from a repeated one.
 */
#include "analytics/tracking.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "core/serviceHarness.hpp"
#include "core/stats.hpp"
#include "core/versioning.hpp"

namespace zarnick::analytics {
namespace {

const std::vector<std::string> kHistory = {"1.5.0", "1.6.0", "1.7.1"};

class TrackingTest : public ::testing::Test {
 protected:
  // A start of the game: versioning, then the statistics from their file, then the migration.
  void start(const std::string& statsFile = "stats.txt") {
    versioning = std::make_unique<core::Versioning>(h.storage);
    versioning->initialize({"1.7.1", kHistory});
    // On a second start the new object is built while the old one still lives; the assignment then
    // destroys the old one before initialize reads the file.
    stats = std::make_unique<core::Stats>(h.t.bus(), h.t.clock(), h.storage, h.logger);
    core::StatsParams params;
    params.version = "1.7.1";
    params.filename = statsFile;
    stats->initialize(params);
    Tracking(h.storage, h.t.files(), *stats, *versioning, h.logger).initialize("APP:");
  }
  // The temporary service leaves its version in the shared storage, so a later start() at 1.7.1
  // finds an update from that version. Call it before start().
  void updateFrom(const std::string& version) { core::Versioning(h.storage).initialize({version, kHistory}); }
  void writeLegacy(const Record& legacy) { ASSERT_TRUE(h.t.files().write(Tracking::kFile, legacy.dump())); }
  std::int64_t count(const char* name) const { return stats->getEventStats(name).total.count; }

  testkit::ServiceHarness h;
  std::unique_ptr<core::Versioning> versioning;
  std::unique_ptr<core::Stats> stats;
};

// Mixes value types on purpose: the text "yes" must count as 1, while "three" is no number and
// must count as 0.
const Record kLegacy{{"hasUnlockedTimeMode", true},
                     {"hasQualifiedForLeaderboard", false},
                     {"hasLikedOnFacebook", "yes"},
                     {"numZapsConsumed", 7},
                     {"numHintsConsumed", 0},
                     {"numTimeExtendsConsumed", "three"},
                     {"numLaunches", 4},
                     {"numSessions", 10}};

TEST_F(TrackingTest, TheLegacyFileBecomesStatisticsAndTheHistoryOfTheLastVersion) {
  updateFrom("1.6.0");
  writeLegacy(kLegacy);
  start();
  struct Expected {
    const char* name;
    std::int64_t count;
  };
  for (const Expected e :
       {Expected{"Gameplay Time Mode Lock Unlocked", 1}, Expected{"Leaderboard Qualified", 0},
        Expected{"UI Facebook Like Button Tapped", 1}, Expected{"Gameplay Quest Mode Zap Used", 7},
        Expected{"Gameplay Quest Mode Hint Used", 0}, Expected{"Gameplay Time Mode Time Extend Used", 0},
        Expected{"UI Size Warning Popup Tapped", 0}}) {
    EXPECT_EQ(count(e.name), e.count) << e.name;
  }
  const Record& old = stats->record()["history"]["1.6.0"];
  EXPECT_EQ(old["numLaunches"], 4);
  EXPECT_EQ(old["numSessions"], 10);
  // kLegacy holds no numSeconds, so the migration itself has to supply this figure.
  EXPECT_EQ(old["numSeconds"], 1200);
  EXPECT_FALSE(h.t.files().exists(Tracking::kFile));

  // What was migrated is in the saved statistics, and the next start does nothing more.
  start();
  EXPECT_EQ(count("Gameplay Quest Mode Zap Used"), 7);
  EXPECT_EQ(count("Gameplay Time Mode Lock Unlocked"), 1);
}

TEST_F(TrackingTest, WithoutAPreviousVersionOnlyTheCountsAreTaken) {
  writeLegacy(kLegacy);
  start();
  EXPECT_EQ(count("Gameplay Quest Mode Zap Used"), 7);
  EXPECT_EQ(stats->record()["history"].size(), 1u);
}

TEST_F(TrackingTest, NoFileOrAFileThatIsNoRecordChangesNothing) {
  start();
  // A copy, not a reference: the second start replaces the object that stats points to.
  const Record before = stats->record()["events"];
  ASSERT_TRUE(h.t.files().write(Tracking::kFile, "not json"));
  start();
  EXPECT_EQ(stats->record()["events"], before);
}

TEST_F(TrackingTest, StatisticsThatCannotBeSavedKeepTheLegacyFile) {
  writeLegacy(kLegacy);
  // A refused file name: the statistics never reach the disk, as in a crash before the save.
  start("no/such/stats.txt");
  EXPECT_TRUE(h.t.files().exists(Tracking::kFile));

  start();
  // The first start's counts were lost with its unsaved statistics, so the kept file gives 7 once,
  // not 14.
  EXPECT_EQ(count("Gameplay Quest Mode Zap Used"), 7);
  EXPECT_FALSE(h.t.files().exists(Tracking::kFile));
}

TEST_F(TrackingTest, ACrashBetweenTheSaveAndTheDeleteCountsNothingTwice) {
  writeLegacy(kLegacy);
  start();
  // The file is back as if the deletion had never happened.
  writeLegacy(kLegacy);
  start();
  // The first start already saved 7. Adding the returned file again would give 14, yet the file
  // must still be deleted.
  EXPECT_EQ(count("Gameplay Quest Mode Zap Used"), 7);
  EXPECT_EQ(count("Gameplay Time Mode Lock Unlocked"), 1);
  EXPECT_FALSE(h.t.files().exists(Tracking::kFile));
}

}  // namespace
}  // namespace zarnick::analytics
