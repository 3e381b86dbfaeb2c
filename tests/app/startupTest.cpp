// The start-up table: App's constructors touch no file, the steps run in the game's start-up order,
// each once, and a step that throws is reported while the later steps still run.
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::app {
namespace {

namespace fs = std::filesystem;

// The caller keeps `dir` alive for as long as the App built from these options, since the
// documents path points into it. The loopback server address keeps requests to that server on this
// machine.
Options optionsIn(const testkit::TempDir& dir) {
  Options options;
  options.documents = dir.path().string();
  options.server = "http://127.0.0.1:9";
  return options;
}

// The walk is recursive and lists folders as well as files, so even an empty subfolder counts as
// something written. The iterator promises no order: sort the result before comparing it with a
// longer list.
std::vector<std::string> filesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  return names;
}

TEST(Startup, BuildingTheAppWritesNothingUntilTheTableRuns) {
  testkit::TempDir documents;
  App app(optionsIn(documents), std::make_unique<platform::ManualClock>());
  EXPECT_EQ(filesIn(documents.path()), std::vector<std::string>{});
  EXPECT_EQ(app.startup().ranCount(), 0U);

  // The same folder is looked at again after the steps, which shows that the empty listing above
  // came from the constructors writing nothing and not from watching the wrong place.
  app.startup().runAll();
  EXPECT_TRUE(app.startup().finished());
  EXPECT_FALSE(filesIn(documents.path()).empty());
}

TEST(Startup, TheStepsComeInTheGamesOrderTheLoadingOnesLast) {
  testkit::TempDir documents;
  App app(optionsIn(documents), std::make_unique<platform::ManualClock>());
  const std::vector<std::string> loading = {
      "appData",     "analyticsProfile", "userInfoListeners", "adExperience", "puzzleCache",
      "syncManager", "progress",         "leaderboards",      "dares",        "parse",
      "store",       "facebook",         "twitter",           "feedback",     "puzzleDisplay",
      "sounds"};
  EXPECT_EQ(app.startup().names(StartupPhase::loading), loading);
  std::vector<std::string> expected = {"errorHandler",  "backKey",   "storage",    "versioning",
                                       "stats",         "userInfo",  "networking", "testing",
                                       "appConfig",     "adConfig",  "analytics",  "settings",
                                       "notifications", "adManager", "lifecycle"};
  // The whole table is the 15 process-start names followed by the 16 loading ones, 31 in all. The
  // comparison is exact, so a step added, renamed or moved has to be changed here too.
  expected.insert(expected.end(), loading.begin(), loading.end());
  EXPECT_EQ(app.startup().names(), expected);
}

TEST(Startup, RunningThroughAStepRunsTheEarlierOnesFirstAndEachOnce) {
  platform::CapturedLog log;
  platform::Guard guard(log.log());
  StartupTable table(guard);
  std::vector<std::string> ran;
  for (const char* name : {"a", "b", "c", "d"}) {
    // `name` is captured by value because the loop variable is gone by the time the steps run,
    // while `ran` is shared by reference.
    table.add(name, StartupPhase::processStart, [&ran, name] { ran.emplace_back(name); });
  }
  EXPECT_TRUE(table.runThrough("b"));
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(table.hasRun("b"));
  EXPECT_FALSE(table.hasRun("c"));
  // False covers two cases, a step that has already run and a name the table does not know.
  // Neither call runs anything: `runNext` then takes c, `runAll` takes d, and the final list holds
  // each name once.
  EXPECT_FALSE(table.runThrough("a")) << "a step already run is not run again";
  EXPECT_FALSE(table.runThrough("nonesuch"));
  EXPECT_TRUE(table.runNext());
  table.runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_FALSE(table.runNext());
}

TEST(Startup, TheProcessStartStopsAtTheFirstLoadingStep) {
  platform::CapturedLog log;
  platform::Guard guard(log.log());
  StartupTable table(guard);
  std::vector<std::string> ran;
  table.add("a", StartupPhase::processStart, [&ran] { ran.emplace_back("a"); });
  table.add("b", StartupPhase::processStart, [&ran] { ran.emplace_back("b"); });
  table.add("c", StartupPhase::loading, [&ran] { ran.emplace_back("c"); });
  table.runProcessStart();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
  // The next step waiting is c, of the loading phase, so a repeated call finds nothing to do and a
  // and b are not run again.
  table.runProcessStart();
  EXPECT_EQ(ran.size(), 2U);
  table.runAll();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(Startup, AStepThatThrowsIsReportedAndTheNextStepsStillRun) {
  platform::CapturedLog log;
  platform::Guard guard(log.log());
  StartupTable table(guard);
  bool later = false;
  table.add("fails", StartupPhase::processStart, [] { throw std::runtime_error("step fault"); });
  table.add("later", StartupPhase::loading, [&later] { later = true; });
  table.runAll();
  EXPECT_TRUE(later);
  EXPECT_EQ(guard.reportCount(), 1);
  // The step that threw counts as run, otherwise the table could never finish.
  EXPECT_TRUE(table.finished());
}

}  // namespace
}  // namespace zarnick::app
