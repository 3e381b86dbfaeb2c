/*
 * Tests the operations that take edges away from a player's drawing to repair it, together with
 * the walks along a line that they depend on. A test draws lines with chosen creation times, calls
 * one operation on a point and looks at which edges are left and which events were sent. Where two
 * edges compete, clues decide first, then age, then the direction order right, down, left, up.
 * Path operations follow a line to its end or to a stop point, and a bound on the length decides
 * between erasing the whole stretch and a single edge.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "puzzle/puzzleManager.hpp"
#include "puzzleTestSupport.hpp"

namespace zarnick::puzzle {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testkit::draw;

// One stroke of the player: a letter per step from start, with the same creation time for all of
// its edges.
struct Line {
  Point start;
  const char* path;
  double atMs;  // creation time of its edges
};

struct Clue {
  int x;
  int y;
  char code;
};

class RepairTest : public testkit::PuzzleFixture {
 protected:
  // Sets the clues before drawing, so the analysis after the last edge knows both. The clock then
  // moves to 10 seconds, no earlier than the lines in these tables, and the setup events are
  // dropped so that a test sees just those of the repair.
  PuzzleObject build(const std::vector<Clue>& clues, const std::vector<Line>& lines) {
    PuzzleObject p = make(4);
    for (const Clue& c : clues) {
      p.setCell(c.x, c.y, c.code);
    }
    for (const Line& line : lines) {
      nowMs = line.atMs;
      draw(p, line.start.x, line.start.y, line.path);
    }
    nowMs = 10000;
    takeEvents();
    return p;
  }
};

TEST_F(RepairTest, SensibleEdgeDecidesWhichOfTwoEdgesGoes) {
  struct Case {
    const char* name;
    std::vector<Clue> clues;
    std::vector<Line> lines;
    Point point;
    std::optional<Direction> erased;
  };
  // Point (3, 2) with an edge to the left (cells (2, 1) above, (2, 2) below) drawn after an edge down
  // (cells (2, 2) left, (3, 2) right).
  const std::vector<Line> corner = {{{3, 2}, "d", 1000}, {{3, 2}, "l", 2000}};
  const std::vector<Case> cases = {
      {"no clues: the older goes", {}, corner, {3, 2}, Direction::down},
      {"edge between two I cells goes", {{2, 1, 'I'}, {2, 2, 'I'}}, corner, {3, 2}, Direction::left},
      {"edge between two O cells goes", {{2, 1, 'O'}, {2, 2, 'O'}}, corner, {3, 2}, Direction::left},
      {"different clues on both sides: the older goes",
       {{2, 1, 'I'}, {2, 2, 'O'}},
       corner,
       {3, 2},
       Direction::down},
      {"both edges pointless: the older goes",
       {{2, 1, 'I'}, {2, 2, 'I'}, {3, 2, 'I'}},
       corner,
       {3, 2},
       Direction::down},
      {"border edge beside an O goes",
       {{1, 1, 'O'}},
       {{{1, 2}, "r", 1000}, {{1, 2}, "u", 2000}},
       {1, 2},
       Direction::up},
      {"border edge beside an I stays",
       {{1, 1, 'I'}},
       {{{1, 2}, "r", 1000}, {{1, 2}, "u", 2000}},
       {1, 2},
       Direction::right},
      // A closed loop around cell (2, 2): the I clue at (2, 1) sits outside, across the loop's top
      // edge from the inside cell (2, 2), so that edge is the pointless one at point (2, 2).
      {"edge that puts a clue on the wrong side of a closed loop goes",
       {{2, 1, 'I'}},
       {{{2, 2}, "d", 1000}, {{2, 3}, "rul", 2000}},
       {2, 2},
       Direction::right},
      {"a single edge goes", {}, {{{2, 2}, "r", 1000}}, {2, 2}, Direction::right},
      {"a point with three edges keeps them",
       {},
       {{{1, 1}, "rr", 1000}, {{2, 1}, "d", 2000}},
       {2, 1},
       std::nullopt},
      {"a point without edges", {}, {}, {2, 2}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PuzzleObject p = build(c.clues, c.lines);
    const int before = p.countEdges(c.point.x, c.point.y);
    p.eraseSensibleEdge(c.point.x, c.point.y);
    if (c.erased) {
      EXPECT_FALSE(p.userSolution().has(c.point.x, c.point.y, *c.erased));
      EXPECT_EQ(p.countEdges(c.point.x, c.point.y), before - 1);
    } else {
      EXPECT_EQ(p.countEdges(c.point.x, c.point.y), before);
      // A refusal must also be silent: erasing an edge that is not there would leave the count
      // alone but still send events.
      EXPECT_THAT(takeEvents(), IsEmpty());
    }
  }
}

TEST(RepairWithoutAnalysis, LoopRuleIsSkippedBeforeTheFirstAnalysis) {
  // The same wrong-side loop, handed over as ready grids: no analysis has run, so only age decides.
  PuzzleOptions options;
  options.cells = createEmptyCells(4, 4);
  (*options.cells)(2, 1) = 'I';
  options.userSolution = createEmptySolution(5, 5);
  // The values stand for creation times, so the down edge at (2, 2) is the oldest of the square.
  // With an analysis at hand the right edge would go instead, as in the table above.
  options.userSolution->set(2, 2, Direction::down, 1);
  options.userSolution->set(2, 3, Direction::right, 2);
  options.userSolution->set(3, 3, Direction::up, 2);
  options.userSolution->set(3, 2, Direction::left, 2);
  auto p = createPuzzle(std::move(options));
  ASSERT_TRUE(p);
  // The whole test depends on this: ready grids start without an analysis, and a change made
  // before the repair would have run one.
  ASSERT_FALSE(p.value->getLastAnalysis());
  p.value->eraseSensibleEdge(2, 2);
  EXPECT_FALSE(p.value->userSolution().has(2, 2, Direction::down));
  EXPECT_TRUE(p.value->userSolution().has(2, 2, Direction::right));
}

TEST_F(RepairTest, EdgeByAgeComparesStrictlyAndBreaksTiesInDirectionOrder) {
  struct Case {
    const char* name;
    std::vector<Line> lines;
    int which;
    std::optional<Direction> erased;
  };
  // Point (3, 3): edges up, right and left created at the given times.
  const std::vector<Line> three = {{{3, 3}, "u", 1000}, {{3, 3}, "r", 3000}, {{3, 3}, "l", 2000}};
  // The argument 1 takes the lowest creation time, -1 the highest and 0 leaves the point alone. On
  // a tie the first direction found stays the choice, and down is looked at before up. The last
  // row has an edge as old as the clock itself, age zero, which must still be found.
  const std::vector<Case> cases = {
      {"oldest", three, 1, Direction::up},
      {"newest", three, -1, Direction::right},
      {"neither", three, 0, std::nullopt},
      {"tie goes to the earlier direction", {{{3, 3}, "u", 1000}, {{3, 3}, "d", 1000}}, 1, Direction::down},
      {"an edge created this very moment still goes", {{{3, 3}, "l", 10000}}, 1, Direction::left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PuzzleObject p = build({}, c.lines);
    const int before = p.countEdges(3, 3);
    p.eraseEdgeByAge(3, 3, c.which);
    if (c.erased) {
      EXPECT_FALSE(p.userSolution().has(3, 3, *c.erased));
      EXPECT_EQ(p.countEdges(3, 3), before - 1);
    } else {
      EXPECT_EQ(p.countEdges(3, 3), before);
    }
  }
}

TEST_F(RepairTest, HintEdgesTieAndAreOlderThanDrawnOnes) {
  PuzzleObject p = make(4, "", CompressedSolution{4, 4, "lluurrdd"});
  // Copied solution edges share the value -1, so at (4, 4) left and up tie and the direction order
  // decides.
  p.showSolution();
  p.eraseEdgeByAge(4, 4, 1);
  EXPECT_FALSE(p.userSolution().has(4, 4, Direction::left)) << "left comes before up";
  EXPECT_TRUE(p.userSolution().has(4, 4, Direction::up));
  nowMs = 0;
  // Drawn at clock time 0, this edge gets the value 0, the lowest a drawn edge has in these tests,
  // and is still newer than -1.
  p.createEdge(4, 4, Direction::right);
  p.eraseEdgeByAge(4, 4, 1);
  EXPECT_FALSE(p.userSolution().has(4, 4, Direction::up)) << "a -1 edge is older than one drawn at time 0";
}

TEST_F(RepairTest, ShortestPathIsErasedWholeOnlyWithinTheBound) {
  const double most = (5.0 + 5.0) / 3;  // the board's bound on a 4 by 4 grid
  struct Case {
    const char* name;
    Point from;
    std::string path;  // drawn one edge per second
    Point point;
    std::optional<Point> to;
    int edgesLeft;
  };
  // The bound is 10 / 3, so up to 3 edges go as a whole. From (4, 1) the left arm has 3 edges and
  // the right arm 1 + 3 = 4, so 3 of the 7 go. With the stop point (4, 1) the walk from (2, 1)
  // covers 2 edges; the shorter way to the left does not reach it and is no candidate. Round the
  // closed loop both ways take 8 steps, which is over the bound.
  const std::vector<Case> cases = {
      {"end of a 3-edge line: the whole line", {1, 1}, "rrr", {1, 1}, std::nullopt, 0},
      {"middle of a line, shorter arm 3 edges", {1, 1}, "rrrrddd", {4, 1}, std::nullopt, 4},
      {"middle of a line, both arms 4 edges: one edge", {1, 1}, "rrrrdddd", {5, 1}, std::nullopt, 7},
      {"stretch up to a stop point", {1, 1}, "rrrr", {2, 1}, Point{4, 1}, 2},
      {"closed loop of 8: both ways equal, one edge", {1, 3}, "rruulldd", {1, 3}, std::nullopt, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PuzzleObject p = make(4);
    Point at = c.from;
    for (std::size_t i = 0; i < c.path.size(); ++i) {
      // A second between edges gives them distinct ages, so the choice of a single edge does not
      // hang on a tie.
      nowMs = 1000.0 * static_cast<double>(i);
      const Direction d = *directionFromLetter(c.path[i]);
      p.createEdge(at.x, at.y, d);
      at = PuzzleObject::getNeighbor(at.x, at.y, d);
    }
    takeEvents();
    p.eraseShortestPath(c.point.x, c.point.y, c.to, most);
    EXPECT_EQ(p.userSolution().edgeCount(), c.edgesLeft);
    // Every erased edge reports itself and then the analysis after it.
    EXPECT_EQ(takeEvents().size(), 2 * (c.path.size() - static_cast<std::size_t>(c.edgesLeft)));
  }
  // Of the two 4-edge arms the older edge at the point went: the one to the left, drawn first.
  PuzzleObject p = make(4);
  nowMs = 0;
  draw(p, 1, 1, "rrrr");
  nowMs = 1000;
  draw(p, 5, 1, "dddd");
  p.eraseShortestPath(5, 1, std::nullopt, most);
  EXPECT_FALSE(p.userSolution().has(5, 1, Direction::left));
  EXPECT_TRUE(p.userSolution().has(5, 1, Direction::down));
}

TEST_F(RepairTest, ShortestPathBoundIsInclusiveAtEverySize) {
  // The board's bound is (widthPoints + heightPoints) / 3; a line of exactly that many edges still goes
  // whole (a whole number at sizes 5, 8 and 11), one edge longer loses one edge only.
  for (int n = 4; n <= 12; ++n) {
    SCOPED_TRACE("size " + std::to_string(n));
    const double most = (2.0 * (n + 1)) / 3;
    // For n = 4 the bound is 3.33 and whole is 3; for n = 5 it is exactly 4, and 4 edges must
    // still go. The longer line fits the grid as well: at n = 5 it has 5 edges on 6 points.
    const int whole = static_cast<int>(std::floor(most));
    for (const int length : {whole, whole + 1}) {
      PuzzleObject p = make(n);
      draw(p, 1, 1, std::string(static_cast<std::size_t>(length), 'r'));
      p.eraseShortestPath(1, 1, std::nullopt, most);
      EXPECT_EQ(p.userSolution().edgeCount(), length == whole ? 0 : length - 1) << "line of " << length;
    }
  }
}

TEST_F(RepairTest, ShortestPathTiesGoToTheFirstDirectionInOrder) {
  // Both ways equally long: the direction first in the order right, down, left, up wins.
  struct Case {
    const char* name;
    Point from;
    const char* path;
    Point point;
    Direction expected;
  };
  // On the square both ways lead back to the start point in 4 steps, and from the middle of a
  // two-edge line both ends are 1 step away, so the lengths cannot decide.
  for (const Case& c : {Case{"loop corner with right and down", {2, 2}, "rdlu", {2, 2}, Direction::right},
                        Case{"loop corner with left and up", {2, 2}, "rdlu", {3, 3}, Direction::left},
                        Case{"loop corner with down and left", {2, 2}, "rdlu", {3, 2}, Direction::down},
                        Case{"middle of a level line", {1, 1}, "rr", {2, 1}, Direction::right},
                        Case{"middle of an upright line", {1, 1}, "dd", {1, 2}, Direction::down}}) {
    SCOPED_TRACE(c.name);
    PuzzleObject p = make(4);
    draw(p, c.from.x, c.from.y, c.path);
    EXPECT_EQ(p.getShortestPathDirection(c.point.x, c.point.y).direction, c.expected);
  }
}

TEST_F(RepairTest, ShortestPathDirection) {
  PuzzleObject p = make(4);
  EXPECT_FALSE(p.getShortestPathDirection(2, 2).direction);
  // Without a direction the step count stays at this large number, which must not be read as the
  // length of a path.
  EXPECT_EQ(p.getShortestPathDirection(2, 2).steps, 999999);
  draw(p, 1, 1, "rrrdd");
  // From (3, 1) the left end is 2 steps away and the right end 1 + 2 = 3, so left wins. A target
  // turns this round: (4, 3) is reached by going right, and the shorter arm no longer counts.
  const ShortestPath toEnd = p.getShortestPathDirection(3, 1);
  EXPECT_EQ(toEnd.direction, Direction::left);
  EXPECT_EQ(toEnd.steps, 2);
  const ShortestPath toTarget = p.getShortestPathDirection(3, 1, Point{4, 3});
  EXPECT_EQ(toTarget.direction, Direction::right);
  EXPECT_EQ(toTarget.steps, 3);
  EXPECT_FALSE(p.getShortestPathDirection(3, 1, Point{5, 5}).direction) << "target not on the line";
  p.eraseShortestPath(3, 1, Point{5, 5});
  EXPECT_EQ(p.userSolution().edgeCount(), 5) << "no qualifying direction: nothing erased";
  // Takes the 2 edges on the left of (3, 1) and leaves the 3 on the right.
  p.eraseShortestPath(3, 1);
  EXPECT_EQ(p.userSolution().edgeCount(), 3) << "no bound: the shorter arm goes";
}

TEST_F(RepairTest, ConnectedAndInLoop) {
  PuzzleObject p = make(4);
  draw(p, 1, 1, "rrd");   // open line (1,1) .. (3,2)
  draw(p, 4, 4, "rdlu");  // closed loop around cell (4, 4)
  draw(p, 1, 4, "r");     // another line
  struct Case {
    Point point;
    bool inLoop;
  };
  for (const Case& c : {Case{{1, 1}, false}, Case{{2, 1}, false}, Case{{3, 2}, false}, Case{{2, 2}, false},
                        Case{{4, 4}, true}, Case{{5, 4}, true}, Case{{5, 5}, true}, Case{{4, 5}, true}}) {
    EXPECT_EQ(p.isInLoop(c.point.x, c.point.y), c.inLoop) << c.point.x << "," << c.point.y;
  }
  EXPECT_EQ(p.isConnected(1, 1, 3, 2), Direction::right);
  // The answer is the first step from the first point towards the second, so swapping the points
  // gives another direction: the line enters (3, 2) from above.
  EXPECT_EQ(p.isConnected(3, 2, 2, 1), Direction::up);
  EXPECT_EQ(p.isConnected(2, 1, 3, 2), Direction::right) << "from the middle, the direction that gets there";
  EXPECT_FALSE(p.isConnected(1, 1, 2, 4)) << "different lines";
  EXPECT_FALSE(p.isConnected(2, 2, 1, 1)) << "no edge at the first point";
  // On the loop right and down both arrive after 2 steps; right comes first in the order.
  EXPECT_EQ(p.isConnected(4, 4, 5, 5), Direction::right);
}

TEST_F(RepairTest, ErasePathStopsAtTheStopPointOrALineEnd) {
  PuzzleObject p = make(4);
  draw(p, 1, 1, "rrrr");
  takeEvents();
  // The walk steps on first and then erases the edge behind it, so the events name the point
  // reached and the direction back. The edge from (4, 1) to (5, 1), beyond the stop point, stays
  // for the next call.
  p.erasePath(2, 1, Direction::right, Point{4, 1});
  EXPECT_THAT(takeEvents(),
              ElementsAre("edge erased 3 1 l", "analysis open", "edge erased 4 1 l", "analysis open"));
  p.erasePath(4, 1, Direction::right);
  EXPECT_EQ(p.userSolution().edgeCount(), 1);
  p.erasePath(3, 3, Direction::down);
  // The one event pair belongs to the erasePath before it. Unlike eraseEdge, which reports an edge
  // that was not there, a path without a first edge sends nothing.
  EXPECT_THAT(takeEvents(), ElementsAre("edge erased 5 1 l", "analysis open")) << "no edge: nothing happens";
}

TEST(Interpolate, StaircaseOfUnitSteps) {
  struct Case {
    Point from;
    Point to;
    std::vector<InterpolatedPoint> points;
  };
  // Both end points are included, so a row has |dx| + |dy| + 1 points: (1, 1) to (4, 2) gives 3 +
  // 1 + 1 = 5. On an exact diagonal the level step comes first, and equal end points give a single
  // point.
  const std::vector<Case> cases = {
      {{1, 1}, {3, 2}, {{1, 1}, {2, 1}, {2, 2}, {3, 2}}},
      {{1, 1}, {2, 2}, {{1, 1}, {2, 1}, {2, 2}}},
      {{3, 3}, {1, 1}, {{3, 3}, {2, 3}, {2, 2}, {1, 2}, {1, 1}}},
      {{2, 2}, {2, 2}, {{2, 2}}},
      {{1, 4}, {1, 1}, {{1, 4}, {1, 3}, {1, 2}, {1, 1}}},
      {{1, 1}, {4, 2}, {{1, 1}, {2, 1}, {3, 1}, {3, 2}, {4, 2}}},
  };
  for (const Case& c : cases) {
    const auto points = PuzzleObject::interpolate(c.from.x, c.from.y, c.to.x, c.to.y);
    EXPECT_EQ(points, c.points) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    // Neighbouring points must differ by one step along one axis, since an edge joins just such
    // points; a diagonal jump would give 2.
    for (std::size_t i = 1; i < points.size(); ++i) {
      EXPECT_EQ(std::abs(points[i].xPoint - points[i - 1].xPoint) +
                    std::abs(points[i].yPoint - points[i - 1].yPoint),
                1);
    }
  }
}

}  // namespace
}  // namespace zarnick::puzzle
