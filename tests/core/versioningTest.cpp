/*
 * Checks how a launch is classed by setting the version stored in version.txt against the running
 * one, and how two versions are ordered by their places in a history list. initialize takes the
 * running version and the history, picks up the stored version and writes the running one for the
 * next launch; the getters and compareVersions are asked after it. A fresh harness for each launch
 * keeps a stored version from reaching the next case.
 */
#include "core/versioning.hpp"

#include <gtest/gtest.h>

#include "core/info.hpp"
#include "serviceHarness.hpp"

namespace zarnick::core {
namespace {

std::vector<std::string> releaseHistory() {
  return makeBuildInfo({}, Record::object()).appVersionHistory;
}

// One launch of 1.7.1 with the flags it must raise. Both stay false when the versions match, and a
// stored 1.8.0 counts as an update too: the flag means a different version, not a higher one.
struct LaunchCase {
  std::string name;
  std::optional<std::string> lastRun;  // what version.txt holds; nothing: no file
  bool isNew;
  bool isUpdate;
};

TEST(Versioning, TellsTheKindOfLaunch) {
  const std::vector<LaunchCase> cases = {
      {"first launch", std::nullopt, true, false},
      {"same version again", "1.7.1", false, false},
      {"update", "1.6.2", false, true},
      {"after a newer version", "1.8.0", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ServiceHarness h;
    if (c.lastRun) {
      h.storage.save({.filename = "version.txt", .data = Record{{"lastRunVersion", *c.lastRun}}});
    }
    Versioning versioning(h.storage);
    versioning.initialize({"1.7.1", releaseHistory()});
    EXPECT_EQ(versioning.isNew(), c.isNew);
    EXPECT_EQ(versioning.isUpdate(), c.isUpdate);
    // Still the version found at the start, although initialize has by now put 1.7.1 in the file.
    EXPECT_EQ(versioning.getLastVersion(), c.lastRun);
    EXPECT_EQ(versioning.getCurrentVersion(), "1.7.1");
    // The running version is what the next launch finds.
    EXPECT_EQ(h.storage.load({.filename = "version.txt"}).value, (Record{{"lastRunVersion", "1.7.1"}}));
  }
}

TEST(Versioning, AnUnreadableFileMakesTheLaunchNew) {
  testkit::ServiceHarness h;
  // Goes past h.storage so that a file exists but does not load; the launch must then look like
  // one without a file, not like an update.
  ASSERT_TRUE(h.t.files().write("version.txt", R"({"style":3,"data":"e30=","hash":"0"})"));
  Versioning versioning(h.storage);
  versioning.initialize({"1.7.1", releaseHistory()});
  EXPECT_TRUE(versioning.isNew());
  EXPECT_FALSE(versioning.isUpdate());
}

TEST(Versioning, UpdateFromAnOlderReleaseComparesByPlaceInTheHistory) {
  testkit::ServiceHarness h;
  h.storage.save({.filename = "version.txt", .data = Record{{"lastRunVersion", "1.6.2"}}});
  Versioning versioning(h.storage);
  versioning.initialize({"1.7.1", releaseHistory()});
  EXPECT_EQ(versioning.compareVersions(*versioning.getLastVersion(), "1.6.0"), 1);
  EXPECT_EQ(versioning.compareVersions("1.5.0", "1.6.0"), -1);
}

TEST(Versioning, ComparesOnlyVersionsOfTheHistory) {
  testkit::ServiceHarness h;
  Versioning versioning(h.storage);
  // An order the digits would get wrong: the history alone decides.
  versioning.initialize({"2.0", {"1.9", "1.10", "2.0", "1.2"}});
  struct Case {
    std::string a, b;
    // Nothing when a version is not in the history, even if both strings are equal. Otherwise the
    // sign of the distance: 1.2 stands after 2.0 in the list, so the pair gives 1.
    std::optional<int> expected;
  };
  const std::vector<Case> cases = {
      {"1.9", "1.10", -1},
      {"1.10", "1.9", 1},
      {"2.0", "2.0", 0},
      {"1.2", "2.0", 1},
      {"1.7.1", "2.0", std::nullopt},
      {"2.0", "1.10.0", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(versioning.compareVersions(c.a, c.b), c.expected) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace zarnick::core
