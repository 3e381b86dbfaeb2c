// The progress reset: the L-shaped loop on the 2 x 2 board confirms it, wrong loops do not; the
// steps after the solution at their times (indicator, pools in builds other than Release, progress,
// the upload of every client, the event, the message); the steps that run after the player has
// left; and what a later download of the backend's old copy does to the fresh record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "puzzle/puzzleCache.hpp"
#include "screens/resetProgressScene.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::ResetProgressScene;
using PointXY = puzzle::Point;

// The loop round the three in-cells, and two that are not solutions.
const std::vector<PointXY> kLShape = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {2, 2}, {1, 2}, {1, 1}};
const std::vector<PointXY> kAllFour = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3},
                                       {2, 3}, {1, 3}, {1, 2}, {1, 1}};
const std::vector<PointXY> kTopRow = {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {2, 2}, {1, 2}, {1, 1}};

struct ResetFixture {
  ResetFixture() {
    screens::ServiceHooks& hooks = t.app().screens().serviceHooks;
    hooks.activityIndicator = [this](bool on) {
      indicator.push_back({on, t.runtime().clock().nowMs() - solvedAt});
    };
    hooks.syncAll = [this] {
      syncs.push_back(t.runtime().clock().nowMs() - solvedAt);
      scoreAtSync = t.app().progress().getScore().value_or(-1);
    };
    // Progress worth resetting.
    puzzle::Progress& progress = t.app().progress();
    progress.registerSolve("p_1", 1, 3);
    progress.registerSolve("p_1", 2, 2);
    progress.setTutorialComplete();
  }
  ResetProgressScene& open() {
    EXPECT_TRUE(t.open(ui::scenes::resetProgress));
    t.advance(500);  // the board is shown at 200 ms
    return *scene();
  }
  ResetProgressScene* scene() {
    return dynamic_cast<ResetProgressScene*>(t.scenes().scene(ui::scenes::resetProgress));
  }
  void draw(const std::vector<PointXY>& loop) {
    puzzle::PuzzleBoard* board = scene()->board();
    ASSERT_NE(board, nullptr);
    std::vector<platform::Point> points;
    for (const PointXY& p : loop) {
      points.push_back(board->localToContent(board->pointPosition(p.x, p.y)));
    }
    t.drag(points);
    solvedAt = t.runtime().clock().nowMs();
  }
  bool resetCounted() { return t.app().stats().eventDidOccur("Gameplay Progress Reset"); }

  TestApp t;
  struct Switch {
    bool on;
    double atMs;
  };
  std::vector<Switch> indicator;
  std::vector<double> syncs;
  int scoreAtSync = -1;
  double solvedAt = 0;
};

TEST(ResetProgress, TheLShapedLoopResetsTheProgressAtItsTimes) {
  ResetFixture f;
  const Record coins = f.t.app().economy().coinsExperience.getCoinsStats();
  ASSERT_GT(f.t.app().progress().getScore().value_or(0), 0);
  ResetProgressScene& scene = f.open();
  f.draw(kLShape);
  ASSERT_TRUE(scene.board()->isSolved());
  f.t.advance(100);
  EXPECT_TRUE(f.indicator.empty());
  f.t.advance(100);
  ASSERT_EQ(f.indicator.size(), 1U);
  EXPECT_TRUE(f.indicator[0].on);
  EXPECT_GT(f.t.app().progress().getScore().value_or(0), 0) << "nothing reset before 1000 ms";
  f.t.advance(850);
  puzzle::Progress& progress = f.t.app().progress();
  EXPECT_EQ(progress.getScore(), 0);
  EXPECT_EQ(progress.getPuzzleStats("p_1", 1).numStars, 0);
  EXPECT_EQ(progress.getPackStats("p_1").numStars, 0);
  EXPECT_FALSE(progress.isTutorialComplete());
  EXPECT_GT(progress.record().resetMark, 0);
  ASSERT_EQ(f.syncs.size(), 1U);
  EXPECT_NEAR(f.syncs[0], ResetProgressScene::kResetMs, 17);
  EXPECT_EQ(f.scoreAtSync, 0) << "the upload carries the fresh record";
  EXPECT_TRUE(f.resetCounted());
  EXPECT_EQ(f.t.app().economy().coinsExperience.getCoinsStats(), coins) << "coins stay as they are";
  EXPECT_NE(scene.message()->text(), ResetProgressScene::kDone);
  f.t.advance(3000);
  ASSERT_EQ(f.indicator.size(), 2U);
  EXPECT_FALSE(f.indicator[1].on);
  EXPECT_NEAR(f.indicator[1].atMs, ResetProgressScene::kConfirmedMs, 17);
  EXPECT_EQ(scene.message()->text(), ResetProgressScene::kDone);
  f.t.advance(1000);
  EXPECT_TRUE(scene.message()->isVisible);
  EXPECT_NEAR(scene.message()->xScale, 1, 1e-9);
}

TEST(ResetProgress, LoopsThatAreNotTheSolutionResetNothing) {
  for (const auto* loop : {&kAllFour, &kTopRow}) {
    SCOPED_TRACE(loop == &kAllFour ? "all four cells" : "the top row only");
    ResetFixture f;
    ResetProgressScene& scene = f.open();
    f.draw(*loop);
    f.t.advance(5000);
    EXPECT_FALSE(scene.board()->isSolved());
    EXPECT_GT(f.t.app().progress().getScore().value_or(0), 0);
    EXPECT_TRUE(f.syncs.empty());
    EXPECT_TRUE(f.indicator.empty());
    EXPECT_FALSE(f.resetCounted());
    EXPECT_EQ(scene.message()->text(), ResetProgressScene::kAsk);
  }
}

TEST(ResetProgress, ThePoolsAreResetInDevelopmentBuildsOnly) {
  for (const char* buildType : {"Development", "Beta", "Release"}) {
    SCOPED_TRACE(buildType);
    ResetFixture f;
    app::App& a = f.t.app();
    // The scene as a build of that type registers it.
    a.scenes().registerScene(
        ResetProgressScene::kName,
        std::make_shared<ResetProgressScene>(
            a.ui().screenFrame(),
            screens::ResetProgressServices{a.progress(), a.puzzleCache(), a.content().boardDisplay,
                                           a.runtime().bus(), a.core().logger, a.core().info.logs.appLog,
                                           buildType, a.screens().serviceHooks}));
    puzzle::PuzzleCache& cache = a.puzzleCache();
    const std::size_t before = cache.pool(puzzle::Difficulty::easy)[5].size();
    ASSERT_GT(before, 0U);
    ASSERT_TRUE(cache.getPuzzle(puzzle::Difficulty::easy, 5, 1));  // taken, not written yet
    f.open();
    f.draw(kLShape);
    f.t.advance(1100);
    const std::size_t expected = std::string(buildType) == "Release" ? before - 1 : before;
    EXPECT_EQ(cache.pool(puzzle::Difficulty::easy)[5].size(), expected);
    EXPECT_EQ(a.progress().getScore(), 0);
  }
}

TEST(ResetProgress, TheResetRunsAfterThePlayerLeavesButTheMessageStaysAlone) {
  ResetFixture f;
  f.open();
  f.draw(kLShape);
  f.t.advance(50);
  EXPECT_TRUE(f.t.key("back"));
  f.t.advance(1500);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::settingsSelect));
  EXPECT_EQ(f.t.app().progress().getScore(), 0);
  EXPECT_EQ(f.syncs.size(), 1U);
  f.t.advance(3000);
  ASSERT_EQ(f.indicator.size(), 2U);
  EXPECT_FALSE(f.indicator[1].on) << "the indicator is turned off in every case";
  // A new visit waits again.
  ASSERT_TRUE(f.t.open(ui::scenes::resetProgress));
  EXPECT_EQ(f.scene()->message()->text(), ResetProgressScene::kAsk);
  EXPECT_FALSE(f.scene()->board()->isSolved());
}

// The backend held the old progress; a later sync downloads it again (the next start, or an upload
// that never went out for want of a network): the old copy does not come back.
TEST(ResetProgress, ALaterDownloadOfTheOldCopyMergesNothingBack) {
  ResetFixture f;
  puzzle::Progress& progress = f.t.app().progress();
  const std::string oldCopy = progress.fullPayload();
  f.open();
  f.draw(kLShape);
  f.t.advance(1100);
  ASSERT_EQ(progress.getScore(), 0);
  EXPECT_EQ(progress.reconcile(oldCopy), contracts::Reconcile::merged);
  EXPECT_EQ(progress.getScore(), 0);
  EXPECT_EQ(progress.getPuzzleStats("p_1", 1).numStars, 0);
  EXPECT_FALSE(progress.isTutorialComplete());
  // What is played after the reset merges as ever.
  progress.registerSolve("p_1", 3, 1);
  const std::string later = progress.fullPayload();
  progress.reset();
  EXPECT_EQ(progress.reconcile(later), contracts::Reconcile::merged);
  EXPECT_EQ(progress.getPuzzleStats("p_1", 3).numStars, 0) << "older than the second reset";
}

}  // namespace
}  // namespace zarnick::testkit
