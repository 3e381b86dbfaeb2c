/*
 * Drives a puzzle board inside a headless app: touches are simulated, the clock moves only when a
 * test advances it, and the board's events are collected in a list. The fixture puts one board at
 * the centre of the screen; a test usually shows a puzzle, then draws by touch or flips edges
 * directly, then compares the player's edge grid, the visible pieces, the counters and the events.
 * Time matters throughout, because feedback, readiness and the return of pieces happen some
 * milliseconds after the call that causes them. Later tests follow the pieces a board borrows from
 * the display's shared pool and check that they return however the board goes. The last one
 * renders the cells and compares pixel colours in two skins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "support/app/testApp.hpp"

namespace zarnick::puzzle {
namespace {

using platform::Point;
using PointXY = zarnick::puzzle::Point;

// A 4 x 4 puzzle whose loop runs round the 3 x 3 cells at the top left: (1, 1) and (2, 2) must be
// inside, (4, 4) and (4, 1) outside.
PuzzleOptions fourByFour() {
  // The size is given in points, not cells: four cells in a row lie between five points.
  PuzzleOptions o;
  o.widthPoints = 5;
  o.heightPoints = 5;
  CellGrid cells = createEmptyCells(4, 4);
  cells(1, 1) = inside;
  cells(2, 2) = inside;
  cells(4, 4) = outside;
  cells(4, 1) = outside;
  o.cells = cells;
  EdgeGrid solution = createEmptySolution(5, 5);
  // Each edge is set from its left or upper end, so i runs over 1 to 3 for sides that reach from
  // point 1 to point 4. Four sides of three edges make the 12 that the solution test expects as
  // the length.
  for (int i = 1; i <= 3; ++i) {
    solution.set(i, 1, Direction::right, solutionEdge);
    solution.set(i, 4, Direction::right, solutionEdge);
    solution.set(1, i, Direction::down, solutionEdge);
    solution.set(4, i, Direction::down, solutionEdge);
  }
  o.solution = solution;
  return o;
}

// The loop round the 3 x 3 cells, point by point, closed.
const std::vector<PointXY> kLoop = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 2}, {4, 3}, {4, 4},
                                    {3, 4}, {2, 4}, {1, 4}, {1, 3}, {1, 2}, {1, 1}};

// Holds one app, one display and one board for a test. The members are built in the order they are
// declared, and the display takes references from the app and the log, so those two must stay
// above it.
class BoardTest : public ::testing::Test {
 protected:
  BoardTest()
      : display(BoardServices{t.stage(), t.runtime().timers(), t.app().kit().animation, t.app().textures(),
                              t.app().skins(), nullptr, &devLog.log()}) {
    display.initialize();
    // The callback appends to events, which is how a test sees what the board reports and in which
    // order.
    board = display.newBoard(
        BoardOptions{[this](const BoardEvent& e) { events.push_back(e); }, 320, 320, NumColors{}});
    const platform::Screen& screen = t.stage().screen();
    // The board sits at the middle of the screen, so its x and y are the offset that at() adds to
    // a point's local position.
    board->x = screen.contentWidth / 2;
    board->y = screen.contentHeight / 2;
    t.stage().sceneLayer().insert(board);
  }

  // Loads and shows a puzzle, then waits 1000 ms, twice the 500 ms the board needs to turn ready.
  // A failed load returns from this helper only; the calling test runs on.
  void showPuzzle(PuzzleOptions options = fourByFour()) {
    ASSERT_TRUE(board->load(std::move(options)));
    board->show();
    t.advance(1000);
    // Whatever loading and showing sent is dropped, so counts start from zero, also for tests that
    // show a puzzle again in a loop.
    events.clear();
  }

  // Turns a grid point into the content position a touch needs. It only adds the board's offset,
  // so it holds while the board is neither scaled nor rotated.
  Point at(PointXY p) const {
    const Point local = board->pointPosition(p.x, p.y);
    return {board->x + local.x, board->y + local.y};
  }
  std::vector<Point> path(const std::vector<PointXY>& points) const {
    std::vector<Point> out;
    for (const PointXY& p : points) {
      out.push_back(at(p));
    }
    return out;
  }
  // Flips the edge between each two consecutive points without a touch, so a line can be set up
  // free of the drag rules. The points must be neighbours, or getDirection yields nothing and the
  // helper stops there.
  void drawLine(const std::vector<PointXY>& points) {
    // Writing i + 1 on the left keeps an empty list harmless: size() - 1 would wrap round on an
    // unsigned zero. A list of 17 points flips 16 edges.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      const auto d = PuzzleObject::getDirection(points[i].x, points[i].y, points[i + 1].x, points[i + 1].y);
      ASSERT_TRUE(d);
      board->flipEdge(points[i].x, points[i].y, *d);
    }
  }
  // An edge counts as drawn when the puzzle can name a direction from a to b; the optional is
  // empty otherwise.
  bool has(PointXY a, PointXY b) const {
    return board->puzzle()->getEdgeDirection(a.x, a.y, b.x, b.y).has_value();
  }
  int edges() const { return board->puzzle()->userSolution().edgeCount(); }
  // Whether every point's loop pieces show the player's edges: a straight pass, a line end, a turn.
  ::testing::AssertionResult piecesShowTheLoop() {
    // Works out from the player's grid which pieces ought to show at each point and compares them
    // with the display's slots. Four directions with three kinds of piece give the 12 pieces a
    // point borrows.
    const EdgeGrid& grid = board->puzzle()->userSolution();
    for (int x = 1; x <= board->widthPoints(); ++x) {
      for (int y = 1; y <= board->heightPoints(); ++y) {
        const PuzzleDisplay::Slot& slot = display.slot(x, y);
        for (Direction d : allDirections) {
          const auto i = static_cast<std::size_t>(index(d));
          const bool has = grid.has(x, y, d);
          // Comparing with != catches a stray piece as well as a missing one. In the middle of a
          // horizontal line the left and right straight pieces show and nothing else; at its end,
          // one butt; where it turns, the corner filed under the first of the two adjacent
          // directions.
          if (slot.edges[i]->isVisible != (has && grid.has(x, y, opposite(d))) ||
              slot.butts[i]->isVisible != (has && grid.count(x, y) == 1) ||
              slot.corners[i]->isVisible != (has && grid.has(x, y, entry(d).next))) {
            return ::testing::AssertionFailure() << "point " << x << "," << y << " towards " << letter(d);
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  // Counts what has arrived since events was last cleared.
  int count(BoardEventType type) const {
    int n = 0;
    for (const auto& e : events) {
      n += e.type == type ? 1 : 0;
    }
    return n;
  }

  // Declared first so that it exists before the display that uses its stage, timers and skins, and
  // outlives it on destruction.
  testkit::TestApp t;
  platform::CapturedLog devLog;
  PuzzleDisplay display;
  // Shared with the scene layer once inserted, so removing the board from the stage does not free
  // it while the fixture lives.
  std::shared_ptr<PuzzleBoard> board;
  std::vector<BoardEvent> events;
};

// The expected spacings all agree with (area - 10) / (cells + 0.5): four cells in 320 give 310 /
// 4.5 = 68.89, two cells in 200 give 190 / 2.5 = 76.
TEST_F(BoardTest, LayoutFollowsTheAreaAndTheGrid) {
  struct Case {
    int cells;
    double area;
    double spacing;
  };
  for (const Case c : {Case{4, 320, 68.89}, Case{5, 320, 56.36}, Case{8, 320, 36.47}, Case{12, 320, 24.8},
                       Case{2, 200, 76}}) {
    // This board has no listener and is neither inserted nor shown, so the spacing and scale must
    // be ready after load alone.
    auto b = display.newBoard({nullptr, c.area, c.area, {}});
    PuzzleOptions o;
    o.widthPoints = o.heightPoints = c.cells + 1;
    o.cells = createEmptyCells(c.cells, c.cells);
    ASSERT_TRUE(b->load(o)) << c.cells;
    EXPECT_NEAR(b->spacing(), c.spacing, 0.01) << c.cells;
    // With four cells this is 0.95 * 68.89 / 128, about 0.511. The table's spacing is rounded to
    // two decimals, which shifts the result by less than 0.00004 and stays inside the tolerance.
    EXPECT_NEAR(b->scale(), 0.95 * c.spacing / 128, 0.0001) << c.cells;
  }
}

// One drag over the 13 points of the closed loop draws 12 edges in a single touch.
TEST_F(BoardTest, DrawingTheLoopSendsSolution) {
  showPuzzle();
  t.drag(path(kLoop));
  ASSERT_EQ(count(BoardEventType::solution), 1);
  EXPECT_TRUE(board->isSolved());
  // The count asserted above guarantees a match, so the iterator can be dereferenced.
  const BoardEvent& solution = *std::find_if(
      events.begin(), events.end(), [](const BoardEvent& e) { return e.type == BoardEventType::solution; });
  EXPECT_EQ(solution.solutionLength, 12);
  EXPECT_EQ(solution.counters.numDraws, 12);
  EXPECT_EQ(solution.counters.numTouches, 1);
  EXPECT_EQ(board->getStats().solutionLength, 12);
  // The events were cleared after the showing, so this one was sent by the drag and has to come
  // before the solution.
  EXPECT_EQ(events.front().type, BoardEventType::started);
}

TEST_F(BoardTest, DragRulesDrawEraseTraceAndRepair) {
  // A case is a line set up beforehand, a drag over it, and the state expected afterwards: the
  // number of edges, the erases counted, and edges that must or must not be there.
  struct Case {
    const char* name;
    std::vector<PointXY> before;  // a line drawn first
    std::vector<PointXY> drag;
    int edgesAfter;
    int erases;
    std::vector<std::pair<PointXY, PointXY>> present;
    std::vector<std::pair<PointXY, PointXY>> absent;
  };
  // Two cases show the cutting rule. In the fifth, the line has 9 edges and is met at (2, 1), with
  // 3 on one side and 6 on the other: the 3 go and the new edge comes, leaving 7. In the last, 10
  // edges are met at (3, 1) with 6 and 4 on the sides: one edge goes and one comes, so 10 remain.
  // Edges lost this way do not count as erases.
  const std::vector<Case> cases = {
      {"back along a new line erases it", {}, {{1, 1}, {2, 1}, {3, 1}, {2, 1}, {1, 1}}, 0, 2, {}, {}},
      {"interior point onto the line's end changes nothing",
       {{1, 1}, {2, 1}, {3, 1}},
       {{2, 1}, {3, 1}},
       2,
       0,
       {{{1, 1}, {2, 1}}, {{2, 1}, {3, 1}}},
       {}},
      {"interior point onto a neighbour with two edges erases",
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}},
       {{2, 1}, {3, 1}},
       2,
       1,
       {{{1, 1}, {2, 1}}},
       {{{2, 1}, {3, 1}}}},
      {"joining a line's end and running on renews its edges",
       {{2, 1}, {3, 1}, {4, 1}},
       {{1, 1}, {2, 1}, {3, 1}, {4, 1}},
       3,
       0,
       {{{1, 1}, {2, 1}}, {{3, 1}, {4, 1}}},
       {}},
      {"drawing into a line cuts its shorter side of three",
       {{1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}, {5, 4}},
       {{2, 2}, {2, 1}},
       7,
       0,
       {{{2, 2}, {2, 1}}, {{2, 1}, {3, 1}}},
       {{{1, 1}, {2, 1}}, {{1, 2}, {1, 1}}, {{1, 3}, {1, 2}}}},
      {"both sides four or longer lose one edge at the joint",
       {{1, 5}, {1, 4}, {1, 3}, {1, 2}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {5, 2}, {5, 3}},
       {{3, 2}, {3, 1}},
       10,
       0,
       {{{3, 2}, {3, 1}}, {{1, 5}, {1, 4}}, {{5, 2}, {5, 3}}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Loading again must restart the counters: the first case ends with 2 erases and the second
    // expects 0.
    showPuzzle();
    drawLine(c.before);
    t.drag(path(c.drag));
    EXPECT_EQ(edges(), c.edgesAfter);
    EXPECT_EQ(board->getStats().counters.numErases, c.erases);
    EXPECT_TRUE(piecesShowTheLoop());
    for (const auto& [a, b] : c.present) {
      EXPECT_TRUE(has(a, b)) << a.x << "," << a.y << " " << b.x << "," << b.y;
    }
    for (const auto& [a, b] : c.absent) {
      EXPECT_FALSE(has(a, b)) << a.x << "," << a.y << " " << b.x << "," << b.y;
    }
    board->remove();
  }
}

// The drag jumps from (1, 1) to (3, 2) with no touch in between. The board fills the gap with unit
// edges, two across and one down, so three edges in all, alternating right, down, right.
TEST_F(BoardTest, AFastDragWalksAStaircase) {
  showPuzzle();
  t.drag({at({1, 1}), at({3, 2})});
  EXPECT_EQ(edges(), 3);
  EXPECT_TRUE(has({1, 1}, {2, 1}));
  EXPECT_TRUE(has({2, 1}, {2, 2}));
  EXPECT_TRUE(has({2, 2}, {3, 2}));
}

TEST_F(BoardTest, TapsFlipTheNearestEdge) {
  showPuzzle();
  const double sp = board->spacing();
  // The offsets dx and dy are in units of the spacing, so the tap lands in the same place relative
  // to the grid whatever the board's size.
  struct Case {
    PointXY point;
    double dx, dy;
    PointXY a, b;
  };
  // The first two taps lie towards a neighbour and pick that edge. The other three hit a point
  // exactly: it goes right where it can, down at the right border, and left in the bottom right
  // corner.
  for (const Case c : {Case{{2, 2}, 0.5, 0, {2, 2}, {3, 2}}, Case{{2, 2}, 0, 0.45, {2, 2}, {2, 3}},
                       Case{{3, 3}, 0, 0, {3, 3}, {4, 3}}, Case{{5, 2}, 0, 0, {5, 2}, {5, 3}},
                       Case{{5, 5}, 0, 0, {5, 5}, {4, 5}}}) {
    const Point p = at(c.point);
    // The puzzle is not reloaded between cases, so erases add up and are compared with the count
    // before. The second tap removes the edge again, which is why one edge is expected each time.
    const int erasesBefore = board->getStats().counters.numErases;
    t.tap(p.x + c.dx * sp, p.y + c.dy * sp);
    EXPECT_TRUE(has(c.a, c.b)) << c.point.x << "," << c.point.y;
    EXPECT_EQ(edges(), 1);
    t.tap(p.x + c.dx * sp, p.y + c.dy * sp);
    EXPECT_FALSE(has(c.a, c.b));
    EXPECT_EQ(board->getStats().counters.numErases, erasesBefore + 1);
  }
}

TEST_F(BoardTest, ALongPressChangesNothingAndSendsNoMistake) {
  showPuzzle();
  const Point p = at({2, 2});
  // The phases are posted one by one to let 400 ms pass between press and release at the same
  // spot.
  t.stage().postTouch(platform::TouchPhase::began, p.x, p.y);
  t.advance(400);
  t.stage().postTouch(platform::TouchPhase::ended, p.x, p.y);
  t.advance(20);
  EXPECT_EQ(edges(), 0);
  EXPECT_EQ(count(BoardEventType::mistake), 0);
}

TEST_F(BoardTest, AnInactiveBoardLetsTouchesThrough) {
  int below = 0;
  auto catcher = platform::newRect(4000, 4000);
  // The catcher is fully transparent but must still receive touches, so hit testing is asked for
  // explicitly.
  catcher->isHitTestable = true;
  catcher->alpha = 0;
  catcher->addTouchListener([&below](const platform::TouchEvent& e) {
    // Only the start of a touch is counted, so a whole drag adds one however many moves it has.
    below += e.phase == platform::TouchPhase::began ? 1 : 0;
    return true;
  });
  t.stage().sceneLayer().insert(catcher);
  t.stage().sceneLayer().insert(board);  // back on top
  showPuzzle();
  board->setActive(false);
  t.drag(path({{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(edges(), 0);
  EXPECT_GE(count(BoardEventType::ignored), 1);
  // The drag fell through to the catcher once. The same count at the end shows that the
  // reactivated board keeps its touches to itself.
  EXPECT_EQ(below, 1);
  board->setActive(true);
  t.drag(path({{1, 1}, {2, 1}}));
  EXPECT_EQ(edges(), 1);
  EXPECT_EQ(below, 1);
}

// The loop round cell (1, 1) alone leaves the "I" at (2, 2) outside: one wrong cell.
TEST_F(BoardTest, AWrongLoopPulsesItsCellsFromTheirRestingScale) {
  // The mistake is reported as soon as the loop closes, while its display follows within 800 ms;
  // the wrong cell then pulses and must end at exactly the scale it started from.
  showPuzzle();
  const std::vector<PointXY> wrong = {{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}};  // leaves (2, 2) out
  t.drag(path(wrong));
  ASSERT_EQ(count(BoardEventType::mistake), 1);
  ASSERT_EQ(board->wrongCells().size(), 1U);
  EXPECT_EQ(count(BoardEventType::mistakeDisplayed), 0);
  t.advance(800);
  EXPECT_EQ(count(BoardEventType::mistakeDisplayed), 1);
  platform::Group* cell = board->cellGroup(2, 2);
  ASSERT_NE(cell, nullptr);
  t.advance(300);  // mid-pulse
  // The cell must be visibly enlarged here, or the second showing below would not begin in the
  // middle of a pulse.
  EXPECT_GT(cell->xScale, board->scale() * 1.05);
  // A second showing that fires while the cell is enlarged starts again from its resting scale.
  // A long press ending on the same wrong loop schedules a second showing.
  t.stage().postTouch(platform::TouchPhase::began, at({3, 3}).x, at({3, 3}).y);
  t.advance(400);
  t.stage().postTouch(platform::TouchPhase::ended, at({3, 3}).x, at({3, 3}).y);
  t.advance(20);
  ASSERT_EQ(count(BoardEventType::mistake), 2);
  // Long enough for the second showing to fire and its pulses to run; the 2000 ms after that let
  // the cell settle.
  t.advance(3000 + 1250 * 2);
  EXPECT_EQ(count(BoardEventType::mistakeDisplayed), 2);
  t.advance(2000);
  // A pulse that took the enlarged scale as its base would leave the cell too large, hence the
  // tight tolerance.
  EXPECT_NEAR(cell->xScale, board->scale(), 1e-9);
}

TEST_F(BoardTest, ClearWithdrawsAPendingShowing) {
  showPuzzle();
  t.drag(path({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}));
  ASSERT_EQ(count(BoardEventType::mistake), 1);
  board->clear();
  // The showing would come within 800 ms, so after 1000 ms its absence means that clear withdrew
  // it. Clearing also starts a second try.
  t.advance(1000);
  EXPECT_EQ(count(BoardEventType::mistakeDisplayed), 0);
  EXPECT_EQ(board->getStats().counters.numTries, 2);
}

// showHint returns the number of levels to be charged. The first two calls reach new levels and
// return 1 each; after the tap, the third shows level one again, which is already paid, and
// returns 0. So two hints are counted but one is displayed.
TEST_F(BoardTest, HintsArePaidOncePerLevel) {
  showPuzzle();
  EXPECT_EQ(board->showHint(), 1);
  EXPECT_EQ(count(BoardEventType::started), 1);
  EXPECT_TRUE(piecesShowTheLoop());
  EXPECT_EQ(board->showHint(), 1);
  t.tap(at({3, 3}).x, at({3, 3}).y);
  EXPECT_EQ(board->showHint(), 0);
  BoardStats stats = board->getStats();
  EXPECT_EQ(stats.counters.numHints, 2);
  EXPECT_EQ(stats.numHintsDisplayed, 1);
  board->clear();
  EXPECT_EQ(board->showHint(), 0);
  // Enough levels show the whole loop: solved, with nothing drawn.
  for (int i = 0; i < 30 && !board->isSolved(); ++i) {
    board->showHint();
  }
  // The limit of 30 calls keeps a puzzle that does not get solved from looping for ever; the test
  // then fails here.
  ASSERT_TRUE(board->isSolved());
  // One more event may follow the solution, so the solution is either the last or the one before
  // it.
  const BoardEvent& last =
      events.back().type == BoardEventType::solution ? events.back() : events[events.size() - 2];
  EXPECT_EQ(last.counters.numDraws, 0);
  EXPECT_EQ(last.counters.numTouches, 0);
}

TEST_F(BoardTest, ZappingTheOnlyWrongCellSolves) {
  // The loop round all cells but column 4 leaves the "O" at (4, 1) right; put it inside by looping
  // round everything: then (4, 1) and (4, 4) are the wrong cells, and zapping both solves.
  showPuzzle();
  // The loop encloses all 16 cells, so the two clues that demand "outside" are the wrong ones.
  drawLine({{1, 1},
            {2, 1},
            {3, 1},
            {4, 1},
            {5, 1},
            {5, 2},
            {5, 3},
            {5, 4},
            {5, 5},
            {4, 5},
            {3, 5},
            {2, 5},
            {1, 5},
            {1, 4},
            {1, 3},
            {1, 2},
            {1, 1}});
  ASSERT_FALSE(board->isSolved());
  board->setMode("zap");
  const Point c41 = board->cellPosition(4, 1);
  const Point c44 = board->cellPosition(4, 4);
  t.tap(board->x + c41.x, board->y + c41.y);
  EXPECT_EQ(board->puzzle()->cells()(4, 1), noClue);
  // The clue at (4, 4) is still wrong, so one zap is not enough.
  EXPECT_FALSE(board->isSolved());
  // Cleared so that the front event is the one of the second zap: the changed cell is reported
  // before the solution.
  events.clear();
  t.tap(board->x + c44.x, board->y + c44.y);
  ASSERT_GE(events.size(), 2U);
  EXPECT_EQ(events.front().type, BoardEventType::cell);
  EXPECT_EQ(count(BoardEventType::solution), 1);
  EXPECT_EQ(board->getStats().counters.numZaps, 2);
  // A blank cell cannot be zapped, and a touch that leaves its cell zaps nothing.
  board->setMode("zap");
  // The first zap took this cell's clue, so the count stays at 2.
  t.drag({{board->x + c41.x, board->y + c41.y}});
  EXPECT_EQ(board->getStats().counters.numZaps, 2);
}

TEST_F(BoardTest, EditTouchesCycleTheClue) {
  showPuzzle();
  board->setMode("edit");
  const Point c = board->cellPosition(3, 3);
  // Collects the clue after each tap. Cell (3, 3) starts blank, so three taps read in, out and
  // blank again.
  std::string seen;
  for (int i = 0; i < 3; ++i) {
    t.tap(board->x + c.x, board->y + c.y);
    seen += board->puzzle()->cells()(3, 3);
  }
  EXPECT_EQ(seen, "IO-");
  EXPECT_EQ(count(BoardEventType::cell), 3);
}

TEST_F(BoardTest, TheSolvedAnimationGrowsInsAndShrinksOuts) {
  showPuzzle();
  drawLine(kLoop);
  ASSERT_TRUE(board->isSolved());
  t.advance(500);
  const double s = board->scale();
  EXPECT_NEAR(board->cellGroup(1, 1)->xScale, 2.25 * s, 0.05 * s);
  EXPECT_NEAR(board->cellGroup(4, 4)->xScale, 0.25 * s, 0.05 * s);
  // This cell carries no clue, so it keeps its size while the others grow and shrink.
  EXPECT_NEAR(board->cellGroup(3, 3)->xScale, s, 1e-9);
  // The way back eases over 750 ms from where the growing ended, springing past the resting scale;
  // it never snaps back at 500 ms.
  t.advance(100);
  double inFarthest = 0;
  double outFarthest = 0;
  // Samples each 10 ms and keeps the greatest distance from the resting scale. A cell that had
  // snapped back at 500 ms would stay at a distance of zero and fail the two checks below.
  for (int ms = 600; ms < 1250; ms += 10) {
    t.advance(10);
    inFarthest = std::max(inFarthest, std::abs(board->cellGroup(1, 1)->xScale - s));
    outFarthest = std::max(outFarthest, std::abs(board->cellGroup(4, 4)->xScale - s));
  }
  EXPECT_GT(inFarthest, 0.2 * s);
  EXPECT_GT(outFarthest, 0.1 * s) << inFarthest / s;
  // This brings the total to 1500 ms, past the 1250 ms at which the way back ends.
  t.advance(250);
  EXPECT_NEAR(board->cellGroup(1, 1)->xScale, s, 1e-6);
  EXPECT_NEAR(board->cellGroup(4, 4)->xScale, s, 1e-6);
}

TEST_F(BoardTest, PiecesAndCellGroupsGoBackAfterRemoveAndDismiss) {
  showPuzzle();
  // 25 points with 12 pieces and 16 cells with 3 make 348.
  EXPECT_EQ(board->borrowedPieces(), 25U * 12 + 16U * 3);
  board->remove();
  EXPECT_EQ(board->borrowedPieces(), 0U);
  EXPECT_EQ(board->numChildren(), 0U);  // no cell group stays behind
  showPuzzle();
  drawLine({{1, 1}, {2, 1}});
  board->dismiss(1);
  // The edges and readiness go at once with the dismiss, while the pieces return only later, which
  // the 450 ms cover.
  EXPECT_EQ(edges(), 0);
  EXPECT_FALSE(board->isReady);
  t.advance(450);
  EXPECT_EQ(board->borrowedPieces(), 0U);
  EXPECT_EQ(board->numChildren(), 0U);
}

TEST_F(BoardTest, ADismissedBoardDoesNotTurnReady) {
  ASSERT_TRUE(board->load(fourByFour()));
  board->show();
  EXPECT_FALSE(board->isReady);
  t.advance(100);
  board->dismiss(1);
  // In total 550 ms after the showing, so the moment at which it would have turned ready has
  // passed.
  t.advance(450);
  EXPECT_FALSE(board->isReady);
  // Shown again, it turns ready 500 ms later as ever.
  ASSERT_TRUE(board->load(fourByFour()));
  board->show();
  t.advance(520);
  EXPECT_TRUE(board->isReady);
}

// A 2 x 2 puzzle, smaller than the 4 x 4 one whose wrong loop leaves cell (2, 2) out.
PuzzleOptions twoByTwo() {
  // No solution is set, unlike in the larger puzzle: this one is only displayed.
  PuzzleOptions o;
  o.widthPoints = o.heightPoints = 3;
  CellGrid cells = createEmptyCells(2, 2);
  cells(1, 1) = inside;
  cells(2, 2) = outside;
  o.cells = cells;
  return o;
}

// Removed while its wrong cells are about to pulse or pulsing, the board shows a smaller puzzle: the
// old feedback must not reach it (no "mistakeDisplayed", no pulse of the new cells, no write past the
// new grid's pulse timers).
TEST_F(BoardTest, RemoveStopsTheFeedbackBeforeTheNextShowing) {
  struct Case {
    const char* name;
    double removeAfterMs;
  };
  // At 100 ms the showing is still waiting; at 900 ms it has fired and the cell is pulsing.
  for (const Case c : {Case{"pending showing", 100}, Case{"pulses running", 900}}) {
    SCOPED_TRACE(c.name);
    showPuzzle();
    t.drag(path({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}}));
    ASSERT_EQ(count(BoardEventType::mistake), 1);
    t.advance(c.removeAfterMs);
    board->remove();
    events.clear();
    ASSERT_TRUE(board->load(twoByTwo()));
    board->show();
    t.advance(1000);  // the cells have popped in
    double farthest = 0;
    // Watches all four cells for 4 seconds in steps of 50 ms, longer than the old showing and its
    // first pulses would have needed to appear.
    for (int ms = 0; ms < 4000; ms += 50) {
      t.advance(50);
      for (int x = 1; x <= 2; ++x) {
        for (int y = 1; y <= 2; ++y) {
          farthest = std::max(farthest, std::abs(board->cellGroup(x, y)->xScale - board->scale()));
        }
      }
    }
    EXPECT_EQ(count(BoardEventType::mistakeDisplayed), 0);
    EXPECT_LT(farthest, 1e-9);
    board->remove();
  }
}

// A dismiss gives the pieces back 433 ms later only when the board has not been shown again since.
TEST_F(BoardTest, AShowingSoonAfterADismissKeepsItsPieces) {
  struct Case {
    const char* name;
    bool shownBefore;
    double showAfterMs;
  };
  // 432 ms is the last whole millisecond before the pieces would go back.
  for (const Case c : {Case{"never shown, at once", false, 0}, Case{"never shown, 200 ms", false, 200},
                       Case{"never shown, 432 ms", false, 432}, Case{"shown, 200 ms", true, 200}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(board->load(fourByFour()));
    if (c.shownBefore) {
      board->show();
      t.advance(100);
    }
    board->dismiss(1);
    t.advance(c.showAfterMs);
    ASSERT_TRUE(board->load(fourByFour()));
    board->show();
    // Passes the 433 ms of the earlier dismiss in each case, so a return still pending would have
    // taken the new showing's pieces by now.
    t.advance(600);
    EXPECT_EQ(board->borrowedPieces(), 25U * 12 + 16U * 3);
    EXPECT_NE(board->cellGroup(1, 1), nullptr);
    board->remove();
  }
}

// However a board goes, its pieces go back to the pool, and the next board can borrow every one.
TEST_F(BoardTest, ABoardTakenAwayGivesItsPiecesBack) {
  // The size of the whole pool, which must be reached again after each case.
  const auto full =
      static_cast<std::size_t>(PuzzleDisplay::kSlots * PuzzleDisplay::kSlots * PuzzleDisplay::kPiecesPerSlot);
  const std::size_t fourByFourPieces = 25U * 12 + 16U * 3;
  // 169 points with 12 pieces and 144 cells with 3 make 2460.
  const std::size_t largestPieces = 13U * 13 * 12 + 12U * 12 * 3;
  enum class Way { withItsView, removedItself, droppedNeverInserted };
  struct Case {
    const char* name;
    Way way;
  };
  for (const Case c :
       {Case{"with its scene's view", Way::withItsView}, Case{"removed itself", Way::removedItself},
        Case{"dropped, never inserted", Way::droppedNeverInserted}}) {
    SCOPED_TRACE(c.name);
    auto view = t.stage().sceneLayer().insert(platform::newGroup());
    auto gone = display.newBoard({nullptr, 320, 320, {}});
    if (c.way != Way::droppedNeverInserted) {
      view->insert(gone);
    }
    ASSERT_TRUE(gone->load(fourByFour()));
    gone->show();
    t.advance(1000);
    // Borrowed pieces leave the pool's group, so its child count shows how many are out.
    ASSERT_EQ(display.poolGroup()->numChildren(), full - fourByFourPieces);
    if (c.way == Way::removedItself) {
      gone->removeSelf();
    }
    view->removeSelf();  // the view goes, and the board with it
    // Drops the test's own reference, which would otherwise keep the board alive after its view
    // has gone.
    gone.reset();
    view.reset();
    t.advance(20);  // the removed objects are freed
    EXPECT_EQ(display.poolGroup()->numChildren(), full);
    // The next board borrows the largest grid.
    auto next = display.newBoard({nullptr, 320, 320, {}});
    t.stage().sceneLayer().insert(next);
    PuzzleOptions o;
    o.widthPoints = o.heightPoints = 13;
    o.cells = createEmptyCells(12, 12);
    ASSERT_TRUE(next->load(o));
    next->show();
    EXPECT_EQ(next->borrowedPieces(), largestPieces);
    EXPECT_EQ(display.poolGroup()->numChildren(), full - largestPieces);
    // The test still holds this board, so here the removal itself has to return the pieces, not
    // the destruction.
    next->removeSelf();
    t.advance(20);
    EXPECT_EQ(display.poolGroup()->numChildren(), full);
  }
}

}  // namespace
}  // namespace zarnick::puzzle

namespace zarnick::puzzle {
namespace {

// Drawn offscreen in two schemes, the tiles of "in", "out" and blank cells differ in colour.
TEST_F(BoardTest, EachSchemeTellsInsOutsAndBlanksApart) {
  for (const char* skin : {"default", "night"}) {
    SCOPED_TRACE(skin);
    // The skin is switched before the puzzle is shown, so the tiles are made under it.
    t.app().skins().setActiveSkin(Record(skin));
    showPuzzle();
    auto tile = [&](int x, int y) {
      const Point c = board->cellPosition(x, y);
      const double off = 0.3 * board->spacing();  // beside the label
      // The pixel is read up and to the left of the centre, by 0.3 of a spacing, which stays
      // inside the cell. Reading needs screen pixels, hence the conversion from content
      // coordinates.
      const Point screen = t.stage().contentToScreen({board->x + c.x - off, board->y + c.y - off});
      return t.pixel(static_cast<int>(screen.x), static_cast<int>(screen.y));
    };
    const std::uint32_t in = tile(1, 1);
    const std::uint32_t out = tile(4, 4);
    const std::uint32_t blank = tile(3, 3);
    EXPECT_NE(in, out);
    EXPECT_NE(in, blank);
    EXPECT_NE(out, blank);
    EXPECT_EQ(tile(2, 2), in);
    board->remove();
  }
}

}  // namespace
}  // namespace zarnick::puzzle
