/*
 * Drives a PuzzleObject through its public operations and checks its grids, the events it sends
 * and its last analysis. A change to an edge or a cell sends its own event, then runs the analysis
 * and sends that, so the newest event describes the current drawing. Copies between solution and
 * drawing skip both steps and leave the last analysis as it was. The fixture collects events as
 * text until takeEvents empties the list, so a test drops the events of its setup before it checks
 * the ones it is after. The last tests cover the grid bounds, the geometry helpers and the ways to
 * create an object.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "puzzle/puzzleManager.hpp"
#include "puzzleTestSupport.hpp"

namespace zarnick::puzzle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testkit::draw;
using testkit::makePuzzle;

class PuzzleObjectTest : public testkit::PuzzleFixture {};

TEST_F(PuzzleObjectTest, EveryChangeSendsItsEventThenTheAnalysis) {
  PuzzleObject p = make(4, "I---------------");
  EXPECT_FALSE(p.getLastAnalysis()) << "no analysis before the first change";
  p.createEdge(1, 1, Direction::right);
  // This is the edge of the line above seen from its other end, so it counts as overwritten, and
  // the event names the point and direction passed in. Erasing the missing edge at (3, 3) still
  // sends its event. A flip erases an edge that is there and creates one that is not.
  p.createEdge(2, 1, Direction::left);
  p.eraseEdge(3, 3, Direction::up);
  p.flipEdge(1, 1, Direction::right);
  p.flipEdge(1, 1, Direction::down);
  p.setCell(2, 2, 'O');
  EXPECT_THAT(takeEvents(),
              ElementsAre("edge created 1 1 r", "analysis open", "edge overwrote 2 1 l", "analysis open",
                          "edge erased 3 3 u", "analysis open", "edge erased 1 1 r", "analysis open",
                          "edge created 1 1 d", "analysis open", "cell O 2 2", "analysis open"));
  ASSERT_TRUE(p.getLastAnalysis());
  EXPECT_FALSE(p.getLastAnalysis()->isLoop);
  // Clues are held against closed loops, so an open drawing lists no mistakes although (1, 1) and
  // (2, 2) carry clues.
  EXPECT_THAT(p.getLastAnalysis()->mistakes, IsEmpty());
}

TEST_F(PuzzleObjectTest, OverwritingAnEdgeMakesItTheNewest) {
  PuzzleObject p = make(4);
  // The object asks the fixture's clock when an edge is created, so the time has to be set before
  // the call. Edges keep it in seconds: 2500 ms becomes 2.5.
  nowMs = 1000;
  p.createEdge(2, 2, Direction::right);
  nowMs = 2500;
  p.createEdge(2, 2, Direction::down);
  EXPECT_EQ(p.userSolution().value(2, 2, Direction::right), 1.0);
  EXPECT_EQ(p.userSolution().value(3, 2, Direction::left), 1.0) << "both ends carry the value";
  nowMs = 4000;
  p.createEdge(3, 2, Direction::left);
  EXPECT_EQ(p.userSolution().value(2, 2, Direction::right), 4.0);
  // The argument 1 asks for the oldest edge. At (2, 2) the right edge now has 4.0 and the down
  // edge 2.5, so down goes; had the overwrite kept the first value, 1.0, the right edge would go
  // instead.
  p.eraseEdgeByAge(2, 2, 1);
  EXPECT_FALSE(p.userSolution().has(2, 2, Direction::down)) << "the renewed edge is no longer the oldest";
  EXPECT_TRUE(p.userSolution().has(2, 2, Direction::right));
}

TEST_F(PuzzleObjectTest, SolutionCopiesSendNothingAndKeepTheLastAnalysis) {
  PuzzleObject p = make(4, "", CompressedSolution{4, 4, "lluurrdd"});
  // A first change is needed because there is no analysis to read before it. This one edge is
  // open, which lets the check after showSolution tell an old analysis from a new one: the copied
  // drawing is a closed loop.
  p.createEdge(1, 1, Direction::right);
  takeEvents();
  p.showSolution();
  EXPECT_EQ(p.userSolution().edgeCount(), 8);
  EXPECT_EQ(p.userSolution().value(2, 2, Direction::right), -1);
  EXPECT_FALSE(p.getLastAnalysis()->isLoop) << "still the analysis from before the copy";
  p.clearUserSolution();
  p.saveUserSolution();
  EXPECT_THAT(takeEvents(), IsEmpty());
  EXPECT_EQ(p.getSolutionLength(), 0) << "saving an empty drawing empties the solution";
  draw(p, 2, 2, "rdlu");
  takeEvents();
  p.saveUserSolution();
  const EdgeGrid copy = p.getSaveableUserSolutionCopy();
  EXPECT_EQ(p.getSolutionLength(), 4);
  // The edges were drawn at clock time 0, so a plain copy would hold 0 here. Saving, like the
  // saveable copy, replaces creation times with the -1 that marks solution edges, and that makes
  // the two grids equal.
  EXPECT_EQ(p.solution().value(3, 3, Direction::up), -1);
  EXPECT_EQ(copy.value(2, 2, Direction::right), -1);
  EXPECT_EQ(copy, p.solution());
  EXPECT_THAT(takeEvents(), IsEmpty());
}

// The loop around the four middle cells of a 4 by 4 puzzle, drawn by the player.
class LoopAnalysisTest : public testkit::PuzzleFixture {};

// A cell is inside when the number of downward edges at or left of its own column, in its row, is
// odd. In row 2 the loop has such edges at points (2, 2) and (4, 2): cell (1, 2) counts 0, cells
// (2, 2) and (3, 2) count 1, and cell (4, 2) counts 2.
TEST_F(LoopAnalysisTest, InsideTestCountsDownwardEdgesToTheLeft) {
  PuzzleObject p = make(4);
  draw(p, 4, 4, "lluurrdd");
  EXPECT_TRUE(p.isCellInside(2, 2)) << "one downward edge, at point (2, 2)";
  EXPECT_FALSE(p.isCellInside(1, 2)) << "none";
  EXPECT_FALSE(p.isCellInside(4, 2)) << "two";
  const CellGrid& where = *p.getLastAnalysis()->locations;
  for (int x = 1; x <= 4; ++x) {
    for (int y = 1; y <= 4; ++y) {
      const bool middle = x >= 2 && x <= 3 && y >= 2 && y <= 3;
      EXPECT_EQ(where(x, y), middle ? 'I' : 'O') << x << "," << y;
      EXPECT_EQ(p.isCellInside(x, y), middle) << x << "," << y;
    }
  }
}

TEST_F(LoopAnalysisTest, WhatCountsAsALoop) {
  struct Case {
    const char* name;
    std::vector<std::pair<Point, const char*>> lines;
    const char* analysis;
  };
  const std::vector<Case> cases = {
      {"open path", {{{1, 1}, "r"}}, "analysis open"},
      {"open path of three edges", {{{1, 1}, "rrd"}}, "analysis open"},
      {"two closed loops", {{{2, 2}, "rdlu"}, {{4, 4}, "rdlu"}}, "analysis open"},
      {"one loop, clues matching", {{{4, 4}, "lluurrdd"}}, "analysis loop solved length 8"},
      {"1 by 1 loop, two I clues outside", {{{3, 3}, "lurd"}}, "analysis loop length 4 (2,3) (3,2)"},
      {"O clue inside and I clues outside",
       {{{3, 3}, "lluurrdd"}},
       "analysis loop length 8 (1,1) (2,3) (3,2)"},
      {"loop around the whole grid", {{{5, 5}, "lllluuuurrrrdddd"}}, "analysis loop length 16 (1,1) (4,4)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clues: "O" at (1, 1) and (4, 4), "I" at (2, 2), (2, 3) and (3, 2), as in the stored example.
    PuzzleObject p = make(4, "O----II--I-----O");
    for (const auto& [start, path] : c.lines) {
      draw(p, start.x, start.y, path);
    }
    ASSERT_FALSE(events.empty());
    // An analysis follows each drawn edge; the last one sees the finished drawing.
    EXPECT_EQ(events.back(), c.analysis);
    takeEvents();
  }
}

TEST_F(LoopAnalysisTest, CluelessPuzzleIsSolvedByAnyLoopAndBlankCellsNeverCount) {
  PuzzleObject p = make(4);
  // Seven of the eight edges around cells (3, 1) to (4, 2), ending at (4, 1); the edge created
  // next closes the loop. The clue set at (4, 1) then lies inside and fits, while the one at (1,
  // 1) lies outside and is the single mistake.
  draw(p, 5, 1, "ddlluur");
  EXPECT_FALSE(p.getLastAnalysis()->isLoop);
  p.createEdge(4, 1, Direction::right);
  EXPECT_TRUE(p.getLastAnalysis()->isSolved);
  p.setCell(4, 1, 'I');
  EXPECT_TRUE(p.getLastAnalysis()->isSolved);
  p.setCell(1, 1, 'I');
  EXPECT_FALSE(p.getLastAnalysis()->isSolved);
  EXPECT_THAT(p.getLastAnalysis()->mistakes, ElementsAre(Mistake{1, 1}));
}

// Branching points (three or four edges) never come from the board's repairs, but nothing in the
// object stops them; the walks and the analysis must still end and never call such a grid a loop.
TEST_F(LoopAnalysisTest, BranchingPointsEndWalksAndAreNeverALoop) {
  struct Case {
    const char* name;
    std::vector<std::pair<Point, const char*>> lines;
    Point branch;
  };
  const std::vector<Case> cases = {
      // A loop with a tail: walking round it from the branch point would circle for ever.
      {"lollipop", {{{2, 2}, "rrddlluu"}, {{2, 2}, "l"}}, {2, 2}},
      // Two loops sharing one point: as many steps as two-edge points if counted the naive way.
      {"figure of eight", {{{3, 3}, "lluurrdd"}, {{3, 3}, "rrddlluu"}}, {3, 3}},
      // Three paths between two points.
      {"theta", {{{2, 2}, "rrdd"}, {{2, 2}, "ddrr"}, {{2, 3}, "rr"}}, {2, 3}},
      // Three paths between (3, 1) and (3, 4), the middle one of 3 edges: the walk from (5, 4) runs
      // round the outer ring in 14 steps, exactly the number of two-edge points.
      {"theta that counts like a loop", {{{3, 1}, "rrdddll"}, {{3, 1}, "lldddrr"}, {{3, 1}, "ddd"}}, {3, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PuzzleObject p = make(4);
    for (const auto& [start, path] : c.lines) {
      draw(p, start.x, start.y, path);
    }
    // Makes sure that the lines really meet at this point, since the checks after it would prove
    // little on a drawing without a branch.
    EXPECT_GE(p.countEdges(c.branch.x, c.branch.y), 3);
    EXPECT_FALSE(p.getLastAnalysis()->isLoop);
    EXPECT_FALSE(p.getLastAnalysis()->isSolved);
    // Every walking operation ends.
    for (const Direction d : allDirections) {
      (void)p.isConnected(c.branch.x, c.branch.y, 5, 5);
      (void)p.getShortestPathDirection(c.branch.x, c.branch.y);
      (void)p.isInLoop(c.branch.x, c.branch.y);
      if (p.userSolution().has(c.branch.x, c.branch.y, d)) {
        p.erasePath(c.branch.x, c.branch.y, d);
      }
    }
    EXPECT_FALSE(p.getLastAnalysis()->isSolved);
    takeEvents();
  }
}

TEST(PuzzleObjectBounds, PointsCellsAndEdgesOffTheGridAreRefused) {
  // A 4 by 4 puzzle: cells 1 to 4, points 1 to 5 a side. Each operation off the grid changes nothing,
  // sends nothing and writes one log line; a query gives its empty answer.
  std::vector<std::string> events;
  std::vector<std::string> lines;
  // The options are filled in by hand because makePuzzle has no parameter for the log.
  PuzzleOptions options;
  options.puzzle = CompressedPuzzle{std::string(16, '-'), std::nullopt};
  options.widthPoints = options.heightPoints = 5;
  options.listener = [&events](const PuzzleEvent& e) { events.push_back(testkit::describe(e)); };
  options.log = [&lines](std::string_view line) { lines.emplace_back(line); };
  PuzzleObject p = std::move(*createPuzzle(std::move(options)).value);
  // Edges and a clue beside the border give a faulty operation something to change, and the copy
  // of the grids taken below shows whether it did.
  draw(p, 4, 4, "rdlu");  // a loop around the corner cell (4, 4)
  p.setCell(4, 4, 'I');
  const PuzzleGrids before = p.grids();
  events.clear();

  struct Case {
    const char* name;
    std::function<bool(PuzzleObject&)> run;  // false when a query answered other than empty
  };
  // Wraps an operation without an answer so that it fits the table. It reports true, and the test
  // of such a row rests on the unchanged grids, the silent listener and the log line.
  const auto act = [](auto f) {
    return [f](PuzzleObject& o) {
      f(o);
      return true;
    };
  };
  // Both ends of an edge must be on the grid: (5, 1) is a point, but its right neighbour (6, 1) is
  // not, and a flip from (6, 4) is refused although it leads to (5, 4). Cells stop one short of
  // the points, so (5, 2) is a point without a cell.
  const std::vector<Case> cases = {
      {"setCell left of the grid", act([](PuzzleObject& o) { o.setCell(0, 1, 'I'); })},
      {"setCell on a point column that has no cell", act([](PuzzleObject& o) { o.setCell(5, 2, 'O'); })},
      {"setCell far below", act([](PuzzleObject& o) { o.setCell(2, 40, 'I'); })},
      {"createEdge off the right side", act([](PuzzleObject& o) { o.createEdge(5, 1, Direction::right); })},
      {"createEdge from above the grid", act([](PuzzleObject& o) { o.createEdge(1, 0, Direction::down); })},
      {"createEdge up off the top", act([](PuzzleObject& o) { o.createEdge(1, 1, Direction::up); })},
      {"eraseEdge off the bottom", act([](PuzzleObject& o) { o.eraseEdge(5, 5, Direction::down); })},
      {"flipEdge from off the grid", act([](PuzzleObject& o) { o.flipEdge(6, 4, Direction::left); })},
      {"erasePath from off the grid", act([](PuzzleObject& o) { o.erasePath(0, 4, Direction::right); })},
      {"eraseEdgeByAge off the grid", act([](PuzzleObject& o) { o.eraseEdgeByAge(6, 6, 1); })},
      {"eraseSensibleEdge off the grid", act([](PuzzleObject& o) { o.eraseSensibleEdge(-1, 4); })},
      {"eraseShortestPath off the grid", act([](PuzzleObject& o) { o.eraseShortestPath(9, 9); })},
      {"countEdges", [](PuzzleObject& o) { return o.countEdges(6, 4) == 0; }},
      {"countEdgesCell", [](PuzzleObject& o) { return o.countEdgesCell(5, 4) == 0; }},
      {"isCellInside", [](PuzzleObject& o) { return !o.isCellInside(0, 4); }},
      {"isInLoop", [](PuzzleObject& o) { return !o.isInLoop(6, 6); }},
      {"isConnected", [](PuzzleObject& o) { return !o.isConnected(0, 4, 4, 4); }},
      {"getEdgeDirection", [](PuzzleObject& o) { return !o.getEdgeDirection(6, 4, 5, 4); }},
      {"getShortestPathDirection",
       [](PuzzleObject& o) { return !o.getShortestPathDirection(6, 5).direction; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lines.clear();
    EXPECT_TRUE(c.run(p));
    EXPECT_EQ(p.grids().cells, before.cells);
    EXPECT_EQ(p.grids().userSolution, before.userSolution);
    EXPECT_THAT(events, IsEmpty());
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("off the 5 by 5 points grid"));
  }
}

TEST(PuzzleObjectGeometry, NeighboursAndDirections) {
  PuzzleObject p = makePuzzle(4, "");
  EXPECT_EQ(p.getNeighbor(1, 1, Direction::left), (Point{0, 1})) << "no bounds check";
  EXPECT_EQ(p.getNeighbor(3, 3, Direction::down), (Point{3, 4}));
  EXPECT_EQ(p.getDirection(2, 2, 2, 1), Direction::up);
  EXPECT_EQ(p.getDirection(2, 2, 3, 2), Direction::right);
  EXPECT_FALSE(p.getDirection(2, 2, 2, 2));
  EXPECT_FALSE(p.getDirection(2, 2, 3, 3));
  p.createEdge(2, 2, Direction::down);
  EXPECT_EQ(p.getEdgeDirection(2, 3, 2, 2), Direction::up);
  EXPECT_FALSE(p.getEdgeDirection(2, 2, 3, 2));
  EXPECT_EQ(p.countEdges(2, 2), 1);
  // Adds the edges (3, 3) to (3, 2) and (3, 2) to (2, 2) to the one below (2, 2). The upright edge
  // at x = 3 is the right side of cell (2, 2) and also the left side of cell (3, 2), so both count
  // it.
  draw(p, 3, 3, "ul");
  EXPECT_EQ(p.countEdgesCell(2, 2), 3) << "left, right and top sides";
  EXPECT_EQ(p.countEdgesCell(3, 2), 1);
  EXPECT_EQ(p.countEdgesCell(1, 1), 0);
}

TEST(CreatePuzzle, ReadyGridsAreTakenOverAndWrongInputsRefused) {
  PuzzleOptions ready;
  ready.cells = createEmptyCells(5, 5);
  (*ready.cells)(5, 5) = 'O';
  ready.solution = createEmptySolution(6, 6);
  // One loose edge is enough here: ready grids are taken as they are, without the closed loop that
  // a stored path must form.
  ready.solution->set(1, 1, Direction::right, -1);
  auto made = createPuzzle(std::move(ready));
  ASSERT_TRUE(made) << made.error;
  EXPECT_EQ(made.value->widthPoints(), 6) << "sizes come from the cells when not given";
  EXPECT_EQ(made.value->cells()(5, 5), 'O');
  EXPECT_EQ(made.value->getSolutionLength(), 1);
  EXPECT_EQ(made.value->userSolution().edgeCount(), 0);

  const auto withoutSolution = makePuzzle(4, "I--------------O");
  EXPECT_EQ(withoutSolution.getSolutionLength(), 0);

  struct Case {
    const char* name;
    PuzzleOptions options;
    const char* error;
  };
  std::vector<Case> cases;
  // The 16 characters would suggest 4 by 4 cells, yet a stored puzzle needs its sizes given. Ready
  // cells, as above, supply the size themselves.
  cases.push_back({"stored puzzle without sizes", {}, "widthPoints and heightPoints are required"});
  cases.back().options.puzzle = CompressedPuzzle{std::string(16, '-'), std::nullopt};
  cases.push_back({"malformed stored puzzle", {}, "does not return"});
  cases.back().options.puzzle = CompressedPuzzle{std::string(16, '-'), CompressedSolution{4, 4, "ll"}};
  cases.back().options.widthPoints = cases.back().options.heightPoints = 5;
  cases.push_back({"grids of another size", {}, "grids do not match 5 by 5 points"});
  // The 4 by 4 cells set the size to 5 by 5 points, and the drawing of 6 by 6 points then
  // contradicts it.
  cases.back().options.cells = createEmptyCells(4, 4);
  cases.back().options.userSolution = createEmptySolution(6, 6);
  cases.push_back({"generation without a random source", {}, "needs a random source"});
  // With sizes but neither a stored puzzle nor cells, the call asks for a generated puzzle.
  cases.back().options.widthPoints = cases.back().options.heightPoints = 5;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    c.options.log = [&lines](std::string_view line) { lines.emplace_back(line); };
    const auto result = createPuzzle(std::move(c.options));
    EXPECT_FALSE(result);
    EXPECT_THAT(result.error, ::testing::HasSubstr(c.error));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines[0], ::testing::HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace zarnick::puzzle
