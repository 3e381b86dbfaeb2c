// The tutorial: its two puzzles decoded as they are written, the demonstration at its pace, the
// player taking over, the second puzzle, help, the completion and "play" with the events and the
// statistics properties; what is ignored when, and what leaving records.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/standInScene.hpp"
#include "puzzle/directions.hpp"
#include "puzzle/puzzleFormat.hpp"
#include "screens/tutorialScene.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::TutorialScene;
using State = TutorialScene::State;
using PointXY = puzzle::Point;

// The points a stored solution passes, from its start round to it again.
std::vector<PointXY> loopOf(const puzzle::CompressedSolution& s) {
  // The first point is the stored start, and each path letter adds one more. A closed path of 10
  // letters therefore gives 11 points, the last equal to the first, and callers that walk point
  // pairs need no special step to close the loop.
  std::vector<PointXY> points = {{s.x, s.y}};
  for (const char c : s.path) {
    const puzzle::DirectionEntry& d = puzzle::entry(*puzzle::directionFromLetter(c));
    points.push_back({points.back().x + d.x, points.back().y + d.y});
  }
  return points;
}

// The cells inside a loop: a vertical edge left of the cell's centre on its row flips inside/outside.
std::set<std::pair<int, int>> inside(const puzzle::EdgeGrid& loop) {
  // Each row is scanned from the left, starting outside. For the first puzzle's row 2 the edge
  // left of x = 2 turns `in` on, and cells 2 to 4 are collected. The closing edge at x = 5 is not
  // read, because `in` is reset at the next row.
  std::set<std::pair<int, int>> cells;
  for (int y = 1; y <= 4; ++y) {
    bool in = false;
    for (int x = 1; x <= 4; ++x) {
      in = in != loop.has(x, y, puzzle::Direction::down);
      if (in) {
        cells.insert({x, y});
      }
    }
  }
  return cells;
}

TEST(Tutorial, BothPuzzlesDecodeAsWrittenWithTheirLoops) {
  const auto& puzzles = TutorialScene::puzzles();
  ASSERT_EQ(puzzles.size(), 2U);
  // The cells each loop must enclose, written out by hand so that the test does not depend on the
  // decoder. They agree with the lengths below: a 3 by 2 block has a perimeter of 10, and the
  // second shape's 10 cells share 11 sides, so 4 * 10 - 2 * 11 = 18 edges.
  const std::vector<std::set<std::pair<int, int>>> expected = {
      {{2, 2}, {3, 2}, {4, 2}, {2, 3}, {3, 3}, {4, 3}},
      {{1, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}, {3, 4}}};
  const std::vector<int> lengths = {10, 18};
  for (std::size_t i = 0; i < puzzles.size(); ++i) {
    SCOPED_TRACE(i + 1);
    const puzzle::Result<puzzle::ExpandedPuzzle> decoded = puzzle::decompressPuzzle(puzzles[i].puzzle, 4, 4);
    ASSERT_TRUE(decoded) << decoded.error;
    ASSERT_TRUE(decoded.value->solution);
    EXPECT_EQ(decoded.value->solution->edgeCount(), lengths[i]);
    EXPECT_EQ(inside(*decoded.value->solution), expected[i]);
    // Every in-cell inside, every out-cell outside.
    for (int x = 1; x <= 4; ++x) {
      for (int y = 1; y <= 4; ++y) {
        const char clue = decoded.value->cells(x, y);
        // Cells with another clue or none say nothing about the loop's side and are passed over.
        if (clue == puzzle::inside || clue == puzzle::outside) {
          EXPECT_EQ(expected[i].count({x, y}) == 1, clue == puzzle::inside) << x << "," << y;
        }
      }
    }
  }
  // Pins one out-cell by position, because the loop above would also pass if the decoder lost such
  // marks.
  EXPECT_EQ(decompressPuzzle(puzzles[0].puzzle, 4, 4).value->cells(1, 3), puzzle::outside);
}

struct TutorialFixture {
  explicit TutorialFixture(const char* next = ui::scenes::skinSelectInitialOffer) {
    // Both destinations and the listener must be in place before gotoScene, so that no early event
    // is missed and each way out has a scene to land on.
    nextScene = registerStandIn(t.scenes(), next);
    registerStandIn(t.scenes(), ui::scenes::home);
    events = t.runtime().bus().onEach("gameplay", [this](const Record& e) {
      if (record::text(e, "mode") == "Tutorial") {
        gameplay.push_back(e);
      }
    });
    t.app().kit().storyboard.gotoScene(
        ui::scenes::tutorial,
        {.nextScene = Record{{"nextSceneName", next}, {"nextSceneParams", {{"logo", true}}}}});
    // One frame lets the scene change begin. The clock reading after it is the zero point for the
    // demonstration's times.
    t.advance(17);
    willEnterAt = t.runtime().clock().nowMs();
  }
  TutorialScene& scene() { return *dynamic_cast<TutorialScene*>(t.scenes().scene(ui::scenes::tutorial)); }
  int edges() { return scene().board()->puzzle()->userSolution().edgeCount(); }
  // Runs until the demonstration has drawn its loop and handed the board over.
  void untilPlaying() {
    // The limit of 1000 frames turns a demonstration that never ends into a failed assertion
    // instead of a hang. A failed ASSERT in a helper returns from the helper only, and the test
    // itself runs on.
    for (int i = 0; i < 1000 && scene().state() != State::playing; ++i) {
      t.advance(platform::Runtime::kFrameMs);
    }
    ASSERT_EQ(scene().state(), State::playing);
  }
  // The puzzle's loop drawn by the player, from its `from`th point on (0: the whole loop).
  void draw(int number, std::size_t from = 0) {
    // `number` counts from 1 as the scene does, while the puzzle list counts from 0. Grid points
    // are turned into content coordinates through the board, so the drag follows wherever the
    // board is laid out.
    puzzle::PuzzleBoard* board = scene().board();
    std::vector<platform::Point> points;
    const std::vector<PointXY> loop = loopOf(*TutorialScene::puzzles()[number - 1].puzzle.solution);
    for (std::size_t i = from; i < loop.size(); ++i) {
      points.push_back(board->localToContent(board->pointPosition(loop[i].x, loop[i].y)));
    }
    t.drag(points);
  }
  // Taps the middle of the object's drawn box, so an object whose origin is at a corner is hit as
  // well.
  void tap(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Bounds box = object->contentBounds();
    t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  std::vector<std::string> eventNames() {
    std::vector<std::string> out;
    for (const Record& e : gameplay) {
      out.push_back(record::text(e, "event"));
    }
    return out;
  }

  TestApp t;
  std::shared_ptr<StandInScene> nextScene;
  std::vector<Record> gameplay;
  platform::Subscription events;
  double willEnterAt = 0;
};

TEST(Tutorial, TheDemonstrationDrawsTheFirstLoopAtItsPaceThenHandsTheBoardOver) {
  TutorialFixture f;
  EXPECT_EQ(f.scene().state(), State::loading);
  f.t.advance(TutorialScene::kEnterMs + 50);
  EXPECT_TRUE(f.scene().isActive);
  EXPECT_EQ(f.scene().state(), State::help);
  EXPECT_FALSE(f.scene().board()->isActive()) << "held still until the loop is drawn";
  // Each frame, when an edge appeared.
  std::vector<double> times;
  int seen = 0;
  // Stops at the tenth edge or after 6 seconds. Only one time is kept per frame, so two edges
  // appearing in the same frame leave fewer than ten entries and fail the count below.
  while (seen < 10 && f.t.runtime().clock().nowMs() - f.willEnterAt < 6000) {
    f.t.advance(platform::Runtime::kFrameMs);
    if (f.edges() > seen) {
      seen = f.edges();
      times.push_back(f.t.runtime().clock().nowMs() - f.willEnterAt);
    }
  }
  ASSERT_EQ(times.size(), 10U);
  EXPECT_NEAR(times[0], TutorialScene::kDemoMs, 20);
  const std::string& path = TutorialScene::puzzles()[0].puzzle.solution->path;
  for (std::size_t i = 1; i < times.size(); ++i) {
    const double pause = times[i] - times[i - 1];
    // Edge i goes straight on if its letter equals the one before; otherwise the line has turned a
    // corner, which takes the longer pause.
    const bool straight = path[i] == path[i - 1];
    SCOPED_TRACE(i);
    // 116 or 167 ms, plus -33 to 33, seen on whole frames.
    EXPECT_GE(pause, (straight ? 83 : 134) - 17);
    EXPECT_LE(pause, (straight ? 149 : 200) + 17);
  }
  EXPECT_TRUE(f.scene().board()->isSolved());
  const double closed = f.t.runtime().clock().nowMs();
  f.untilPlaying();
  // Two frames of slack, since both the closing of the loop and the change of state are noticed
  // only on whole frames.
  EXPECT_NEAR(f.t.runtime().clock().nowMs() - closed, TutorialScene::kAfterDemoMs, 34);
  EXPECT_EQ(f.edges(), 0) << "cleared for the player";
  EXPECT_TRUE(f.scene().board()->isActive());
  f.t.advance(1000);
  EXPECT_TRUE(f.scene().nowYouTry()->isVisible);
}

TEST(Tutorial, PlayedThroughWithHelpOnTheSecondPuzzle) {
  TutorialFixture f;
  core::Stats& stats = f.t.app().stats();
  EXPECT_EQ(stats.getProperty("usedHelpInTutorial"), Record(false));
  f.untilPlaying();
  f.tap(f.scene().helpButton());  // replays the first puzzle's loop, then hands the board back
  f.untilPlaying();
  // Drops what the help replay reported, so the solve must be the only event in the list.
  f.gameplay.clear();
  f.draw(1);
  EXPECT_EQ(f.scene().state(), State::solved);
  ASSERT_EQ(f.eventNames(), std::vector<std::string>{"Solved"});
  const Record& solved = record::get(f.gameplay[0], "params");
  EXPECT_EQ(record::text(solved, "Puzzle ID"), "tutorial_1");
  // The opening demonstration and the help replay each ended with a cleared board, hence at least
  // two tries before the player's own loop.
  EXPECT_GE(record::number(solved, "Tries Spent on Puzzle", 0), 2)
      << "the clears after the demonstrations count";
  EXPECT_EQ(record::number(solved, "Solution Length", 0), 10);
  // The difference is checked against the event's own draw count, so the test does not fix how
  // many draws a drag costs. The -1 makes a missing value stand out.
  EXPECT_EQ(record::number(solved, "Draws Used - Solution Length", -1),
            record::number(solved, "Draws Used on Puzzle", 0) - 10);
  EXPECT_EQ(record::text(f.gameplay[0], "topic"), "Puzzle");
  f.t.advance(750 + 500 + 100);
  ASSERT_EQ(f.scene().puzzleNumber(), 2);
  EXPECT_EQ(f.scene().state(), State::playing) << "no demonstration on the second puzzle";
  EXPECT_EQ(f.scene().line(1)->text(), "nice!  here's another one");
  EXPECT_EQ(f.scene().line(2)->text(), "that's a bit harder");
  EXPECT_EQ(f.edges(), 0);

  // Help replays the second puzzle's loop, 18 edges.
  f.gameplay.clear();
  f.tap(f.scene().helpButton());
  EXPECT_EQ(f.scene().state(), State::help);
  ASSERT_EQ(f.eventNames(), std::vector<std::string>{"Help"});
  EXPECT_EQ(record::text(record::get(f.gameplay[0], "params"), "Puzzle ID"), "tutorial_2");
  EXPECT_EQ(stats.getProperty("usedHelpInTutorial"), Record(true));
  // A second tap must neither restart the replay nor send another event, so the count stays at
  // one.
  f.tap(f.scene().helpButton());  // ignored during the demonstration
  EXPECT_EQ(f.eventNames().size(), 1U);
  f.untilPlaying();
  // A replay returns to the puzzle it was asked for, not to the first.
  EXPECT_EQ(f.scene().puzzleNumber(), 2);
  f.draw(2);
  EXPECT_EQ(f.scene().state(), State::solved);
  f.tap(f.scene().helpButton());  // ignored once solved
  EXPECT_EQ(f.eventNames(), (std::vector<std::string>{"Help", "Solved"}));
  // The flag is not set at the moment of solving but within the next 760 ms, while the scene is
  // still showing the solved puzzle.
  EXPECT_FALSE(f.t.app().progress().isTutorialComplete());
  f.t.advance(760);
  EXPECT_TRUE(f.t.app().progress().isTutorialComplete()) << "before play is tapped";
  f.t.advance(300 + 500 + 900);
  EXPECT_EQ(f.scene().line(1)->text(), "great job!");
  EXPECT_EQ(f.scene().line(2)->text(), "you're ready to play");
  EXPECT_FALSE(f.scene().helpButton()->isVisible);
  ASSERT_TRUE(f.scene().playButton()->isVisible);
  EXPECT_EQ(stats.getProperty("usedHelpInTutorial"), Record(true)) << "for the rest of the visit";

  f.tap(f.scene().playButton());
  f.t.advance(1000);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::skinSelectInitialOffer));
  // The parameters given to the tutorial for its next scene must arrive there unchanged.
  EXPECT_TRUE(record::truthy(f.nextScene->entry, "logo"));
  ASSERT_EQ(f.eventNames().back(), "Completed");
  const Record& completed = record::get(f.gameplay.back(), "params");
  const double seconds = record::number(completed, "Time Spent in Tutorial", -1);
  EXPECT_GT(seconds, 10);
  // The event and the statistics properties must carry the same time, and the range must be the
  // one getRange gives for exactly those seconds.
  EXPECT_EQ(stats.getProperty("timeInTutorial"), Record(seconds));
  EXPECT_EQ(stats.getProperty("timeInTutorialRange"), record::get(completed, "Time Spent in Tutorial Range"));
  EXPECT_EQ(record::text(completed, "Time Spent in Tutorial Range"), *core::plimLib::getRange(5, seconds));
}

TEST(Tutorial, ALoopClosedDuringADemonstrationIsTheDemonstrations) {
  TutorialFixture f;
  f.untilPlaying();
  f.tap(f.scene().helpButton());
  ASSERT_EQ(f.scene().state(), State::help);
  // The tap already brings the first edge, so the loop below must leave that edge alone: flipping
  // it again would remove it.
  ASSERT_EQ(f.edges(), 1) << "the demonstration's first edge";
  // The other nine edges closed at once, before the demonstration's second (as a quick finger would).
  const std::vector<PointXY> loop = loopOf(*TutorialScene::puzzles()[0].puzzle.solution);
  // The loop has 11 points, so i runs from 1 to 9 and flips nine edges, each from one point to the
  // next.
  for (std::size_t i = 1; i + 1 < loop.size(); ++i) {
    const auto d = puzzle::PuzzleObject::getDirection(loop[i].x, loop[i].y, loop[i + 1].x, loop[i + 1].y);
    f.scene().board()->flipEdge(loop[i].x, loop[i].y, *d);
  }
  EXPECT_TRUE(f.scene().board()->isSolved());
  // Closing the loop while the demonstration runs does not count as the player's solve; the scene
  // stays in help and later clears the board.
  EXPECT_EQ(f.scene().state(), State::help);
  f.untilPlaying();
  EXPECT_EQ(f.scene().puzzleNumber(), 1) << "back to playing the same puzzle";
  EXPECT_EQ(f.edges(), 0);
}

// The back key goes home even though another next scene was named. With `solvedFirst` it is
// pressed right after the second solve, before the completion flag is due, so the flag has to be
// set after the scene was left.
TEST(Tutorial, LeavingBeforeTheLastSolveRecordsNothingAndAfterItTheFlagStillComes) {
  for (const bool solvedFirst : {false, true}) {
    SCOPED_TRACE(solvedFirst ? "left right after the last solve" : "left on the first puzzle");
    TutorialFixture f(ui::scenes::packSelectQuest);
    f.untilPlaying();
    if (solvedFirst) {
      f.draw(1);
      // Gives the first solve time to bring up the second puzzle; drawing earlier would not reach
      // it.
      f.t.advance(1400);
      f.draw(2);
      ASSERT_EQ(f.scene().state(), State::solved);
    }
    EXPECT_TRUE(f.t.key("back"));
    f.t.advance(1500);
    EXPECT_TRUE(f.t.isShowing(ui::scenes::home));
    EXPECT_EQ(f.t.app().progress().isTutorialComplete(), solvedFirst);
    // The time is recorded with the tap on play, which neither run makes.
    EXPECT_TRUE(record::isNothing(f.t.app().stats().getProperty("timeInTutorial")));
  }
}

}  // namespace
}  // namespace zarnick::testkit
