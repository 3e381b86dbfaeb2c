/*
 * Edits and queries a loop drawn on a grid of points, with clue cells between the points, and
 * builds puzzle objects. An edit first checks its coordinates, then changes the player's edges or
 * a cell, tells the listener and ends in analyse. The compound erasures all come down to
 * eraseEdge, so removing a path sends an event and runs an analysis for each edge on it.
 * createPuzzle takes its grids from a stored puzzle, from the caller or from the generator, and
 * attaches the listener last.
 */
#include "puzzle/puzzleManager.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "puzzle/joinText.hpp"
#include "puzzle/puzzleWalk.hpp"

namespace zarnick::puzzle {

namespace {

constexpr std::string_view created = "created";
constexpr std::string_view overwrote = "overwrote";
constexpr std::string_view erased = "erased";

}  // namespace

// The match is exact and case-sensitive, so "Easy" or an empty text gives nullopt. The accepted
// words are those that toText writes, so the two must change together.
std::optional<Difficulty> difficultyFromText(std::string_view text) {
  if (text == "easy") {
    return Difficulty::easy;
  }
  if (text == "difficult") {
    return Difficulty::difficult;
  }
  return std::nullopt;
}

std::string_view toText(Difficulty difficulty) {
  return difficulty == Difficulty::easy ? "easy" : "difficult";
}

std::string_view toText(PuzzleEventType type) {
  switch (type) {
    case PuzzleEventType::cell:
      return "cell";
    case PuzzleEventType::edge:
      return "edge";
    case PuzzleEventType::analysis:
      break;
  }
  return "analysis";
}

// ---------------------------------------------------------------------------------------------------
// The grid's bounds

void PuzzleObject::refuseOffGrid(std::string_view operation, std::string_view what, int x, int y) const {
  // Without a log a refusal is silent. The message gives the size in points even for a cell: on 8
  // by 8 points, point (8, 1) exists but cell (8, 1) is refused, as there are only 7 cells a side.
  if (log_) {
    log_(joinText("Refused ", operation, ": ", what, " (", x, ", ", y, ") is off the ", grids_.widthPoints,
                  " by ", grids_.heightPoints, " points grid"));
  }
}

bool PuzzleObject::pointOnGrid(std::string_view operation, int x, int y) const {
  if (grids_.userSolution.contains(x, y)) {
    return true;
  }
  refuseOffGrid(operation, "point", x, y);
  return false;
}

bool PuzzleObject::cellOnGrid(std::string_view operation, int x, int y) const {
  if (grids_.cells.contains(x, y)) {
    return true;
  }
  refuseOffGrid(operation, "cell", x, y);
  return false;
}

// Both ends must be on the grid. On a grid 8 points wide, point (8, 3) passes the first check, but
// its edge to the right would end at (9, 3) and is refused. The log then names the near end and
// the direction's letter.
bool PuzzleObject::edgeOnGrid(std::string_view operation, int x, int y, Direction direction) const {
  if (!pointOnGrid(operation, x, y)) {
    return false;
  }
  const Point to = getNeighbor(x, y, direction);
  if (grids_.userSolution.contains(to.x, to.y)) {
    return true;
  }
  refuseOffGrid(operation, joinText("the far end of the edge ", std::string(1, letter(direction)), " at"), x,
                y);
  return false;
}

// ---------------------------------------------------------------------------------------------------
// Walks and queries
PuzzleObject::WalkEnd PuzzleObject::walk(Point start, Direction direction, Point stop) const {
  return walk(start, direction, stop, [](Point, Direction) {});
}

// Each direction has one bit in the mask, so the number of trailing zeros is the lowest direction
// present: a mask of binary 0110 gives direction 1. Zero has to be caught first, since its count
// of 8 is no direction. The point is not checked here, so callers must pass one on the grid.
std::optional<Direction> PuzzleObject::firstEdge(int x, int y) const {
  const std::uint8_t mask = grids_.userSolution.mask(x, y);
  if (mask == 0) {
    return std::nullopt;
  }
  return static_cast<Direction>(std::countr_zero(mask));
}

int PuzzleObject::countEdges(int x, int y) const {
  return pointOnGrid("countEdges", x, y) ? grids_.userSolution.count(x, y) : 0;
}

int PuzzleObject::countEdgesCell(int x, int y) const {
  if (!cellOnGrid("countEdgesCell", x, y)) {
    return 0;
  }
  // Cell (x, y) lies between points (x, y) and (x + 1, y + 1). Two edges from each of these
  // opposite corners cover the four sides once. The cell check above also guarantees that the
  // second corner is on the grid.
  const EdgeGrid& e = grids_.userSolution;
  return static_cast<int>(e.has(x, y, Direction::right)) + static_cast<int>(e.has(x, y, Direction::down)) +
         static_cast<int>(e.has(x + 1, y + 1, Direction::up)) +
         static_cast<int>(e.has(x + 1, y + 1, Direction::left));
}

// The result may lie off the grid; edgeOnGrid depends on getting such a point back to test it.
Point PuzzleObject::getNeighbor(int x, int y, Direction direction) {
  return Point{x + entry(direction).x, y + entry(direction).y};
}

std::optional<Direction> PuzzleObject::getDirection(int x1, int y1, int x2, int y2) {
  for (const Direction d : allDirections) {
    if (x1 + entry(d).x == x2 && y1 + entry(d).y == y2) {
      return d;
    }
  }
  return std::nullopt;
}

std::optional<Direction> PuzzleObject::getEdgeDirection(int x1, int y1, int x2, int y2) const {
  if (!pointOnGrid("getEdgeDirection", x1, y1)) {
    return std::nullopt;
  }
  const auto d = getDirection(x1, y1, x2, y2);
  if (d && grids_.userSolution.has(x1, y1, *d)) {
    return d;
  }
  return std::nullopt;
}

bool PuzzleObject::isCellInside(int x, int y) const {
  if (!cellOnGrid("isCellInside", x, y)) {
    return false;
  }
  // A ray from the cell's centre to the left crosses the downward edges of row y at or left of x.
  bool odd = false;
  // With downward edges at x = 2 and x = 5 in this row, cells 2 to 4 have crossed one edge and are
  // inside, while cell 1 has crossed none and cell 5 two. The parity means inside only when the
  // edges form closed loops; with an open path it is just a parity.
  for (int i = 1; i <= x; ++i) {
    odd ^= grids_.userSolution.has(i, y, Direction::down);
  }
  return odd;
}

std::optional<Direction> PuzzleObject::isConnected(int x1, int y1, int x2, int y2) const {
  if (!pointOnGrid("isConnected", x1, y1)) {
    return std::nullopt;
  }
  const Point target{x2, y2};
  // If the target can be reached both ways round, the earlier direction in allDirections is
  // returned, not the shorter one; getShortestPathDirection compares lengths.
  for (const Direction d : allDirections) {
    if (grids_.userSolution.has(x1, y1, d) && walk(Point{x1, y1}, d, target).end == target) {
      return d;
    }
  }
  return std::nullopt;
}

bool PuzzleObject::isInLoop(int x, int y) const {
  // Exactly two edges are required, so a loose end or a branching point is never in a loop. The
  // count also guarantees that firstEdge has a value to dereference below.
  if (!pointOnGrid("isInLoop", x, y) || grids_.userSolution.count(x, y) != 2) {
    return false;
  }
  const Point start{x, y};
  const WalkEnd end = walk(start, *firstEdge(x, y), start);
  return end.steps > 0 && end.end == start;
}

ShortestPath PuzzleObject::getShortestPathDirection(int x, int y, std::optional<Point> to) const {
  const Point start{x, y};
  ShortestPath best;
  if (!pointOnGrid("getShortestPathDirection", x, y)) {
    return best;
  }
  for (const Direction d : allDirections) {
    if (!grids_.userSolution.has(x, y, d)) {
      continue;
    }
    // Without a target the walk stops on returning to the start or wherever the path ends; with
    // one, only walks that reach it compete. The strict comparison gives ties to the earlier
    // direction, as on a closed loop, where both ways round are equally long. No qualifying walk
    // leaves the direction empty.
    const WalkEnd end = walk(start, d, to.value_or(start));
    if ((!to || end.end == *to) && end.steps < best.steps) {
      best = ShortestPath{d, end.steps};
    }
  }
  return best;
}

std::vector<InterpolatedPoint> PuzzleObject::interpolate(int x1, int y1, int x2, int y2) {
  const int dx = x2 - x1;
  const int dy = y2 - y1;
  // One step per unit of horizontal and vertical distance, so neither coordinate moves by more
  // than 1 at a time. From (1, 1) to (3, 2), n is 3 and the points are (1, 1), (2, 1), (2, 2), (3,
  // 2). Equal ends give n = 0, which skips the loop and its division and returns the single point.
  const int n = std::abs(dx) + std::abs(dy);
  std::vector<InterpolatedPoint> points{{x1, y1}};
  for (int i = 1; i <= n; ++i) {
    // (d * i) / n, not d * (i / n): the rounding of the two differs, and with it the staircase.
    const int nx = static_cast<int>(std::floor(x1 + static_cast<double>(dx * i) / n + 0.5));
    const int ny = static_cast<int>(std::floor(y1 + static_cast<double>(dy * i) / n + 0.5));
    const InterpolatedPoint last = points.back();
    const bool xDiffers = nx != last.xPoint;
    const bool yDiffers = ny != last.yPoint;
    // A diagonal jump is split, horizontal part first, so that neighbouring points always share an
    // edge: (1, 1) to (2, 2) rounds both coordinates up at i = 1 and gets (2, 1) in between. A
    // step that changes neither coordinate adds nothing, so no point repeats in succession.
    if (xDiffers && yDiffers) {
      points.push_back({nx, last.yPoint});
    }
    if (xDiffers || yDiffers) {
      points.push_back({nx, ny});
    }
  }
  return points;
}

// ---------------------------------------------------------------------------------------------------
// Editing

void PuzzleObject::setCell(int x, int y, char code) {
  if (!cellOnGrid("setCell", x, y)) {
    return;
  }
  grids_.cells(x, y) = code;
  if (listener_) {
    PuzzleEvent event;
    event.type = PuzzleEventType::cell;
    event.x = x;
    event.y = y;
    event.value = code;
    listener_(event);
  }
  analyse();
}

// The edge is described from the end the caller named, so the same edge may be reported from
// either of its points.
void PuzzleObject::sendEdge(std::string_view action, int x, int y, Direction direction) {
  if (listener_) {
    PuzzleEvent event;
    event.type = PuzzleEventType::edge;
    event.action = action;
    event.x = x;
    event.y = y;
    event.direction = letter(direction);
    listener_(event);
  }
}

void PuzzleObject::createEdge(int x, int y, Direction direction) {
  if (!edgeOnGrid("createEdge", x, y, direction)) {
    return;
  }
  // Read before the set, after which the edge would always be present. Overwriting renews the
  // stored time, so the edge counts as the youngest for eraseEdgeByAge.
  const bool present = grids_.userSolution.has(x, y, direction);
  grids_.userSolution.set(x, y, direction, nowSeconds());
  sendEdge(present ? overwrote : created, x, y, direction);
  analyse();
}

void PuzzleObject::eraseEdge(int x, int y, Direction direction) {
  if (!edgeOnGrid("eraseEdge", x, y, direction)) {
    return;
  }
  grids_.userSolution.erase(x, y, direction);
  sendEdge(erased, x, y, direction);
  analyse();
}

void PuzzleObject::flipEdge(int x, int y, Direction direction) {
  // Checked here so that a refusal is logged once, under the name of the operation the caller
  // used.
  if (!edgeOnGrid("flipEdge", x, y, direction)) {
    return;
  }
  if (grids_.userSolution.has(x, y, direction)) {
    eraseEdge(x, y, direction);
  } else {
    createEdge(x, y, direction);
  }
}

void PuzzleObject::erasePath(int x, int y, Direction direction, std::optional<Point> stop) {
  if (!pointOnGrid("erasePath", x, y)) {
    return;
  }
  const Point start{x, y};
  // Each step hands over the point just reached and the direction back, which together name the
  // edge just walked. With no stop given, the start is the stop, so a closed loop is erased once
  // round.
  walk(start, direction, stop.value_or(start),
       [this](Point at, Direction back) { eraseEdge(at.x, at.y, back); });
}

// A value of 1 erases the oldest edge at the point, -1 the youngest, and other values do nothing.
// With edges set at 10 and 14 seconds and the clock at 20, the ages are 10 and 6, so 1 takes the
// first and -1 the second.
void PuzzleObject::eraseEdgeByAge(int x, int y, int which) {
  if (!pointOnGrid("eraseEdgeByAge", x, y) || (which != -1 && which != 1)) {
    return;
  }
  const double now = nowSeconds();
  std::optional<Direction> chosen;
  double chosenAge = 0;
  for (const Direction d : allDirections) {
    if (!grids_.userSolution.has(x, y, d)) {
      continue;
    }
    // Strict comparisons: ties go to the earlier direction.
    const double age = now - grids_.userSolution.value(x, y, d);
    if (!chosen || (which == 1 ? age > chosenAge : age < chosenAge)) {
      chosen = d;
      chosenAge = age;
    }
  }
  if (chosen) {
    eraseEdge(x, y, *chosen);
  }
}

bool PuzzleObject::isSensible(int x, int y, Direction direction) const {
  const Point to = getNeighbor(x, y, direction);
  Point first;
  Point second;
  // Finds the cells on both sides of the edge. The smaller coordinate makes the result the same
  // from either end: the edge up from point (3, 2) lies between cells (2, 1) and (3, 1), and the
  // edge left from it between cells (2, 1) and (2, 2).
  if (isVertical(direction)) {
    const int m = std::min(y, to.y);
    first = Point{x - 1, m};
    second = Point{x, m};
  } else {
    const int m = std::min(x, to.x);
    first = Point{m, y - 1};
    second = Point{m, y};
  }
  const CellGrid& cells = grids_.cells;
  const bool hasFirst = cells.contains(first.x, first.y);
  const bool hasSecond = cells.contains(second.x, second.y);
  if (!hasFirst || !hasSecond) {
    // A border edge: pointless beside a cell that must stay outside.
    const Point only = hasFirst ? first : second;
    return cells(only.x, only.y) != outside;
  }
  const char a = cells(first.x, first.y);
  const char b = cells(second.x, second.y);
  // An edge of the loop separates inside from outside, so it cannot run between two equal clues.
  if (a == b && isClue(a)) {
    return false;
  }
  if (lastAnalysis_ && lastAnalysis_->isLoop) {
    // The loop runs along this edge, so the two cells are on opposite sides; a clue that equals the
    // other cell's side is on the wrong side of it.
    const CellGrid& where = *lastAnalysis_->locations;
    if ((isClue(a) && a == where(second.x, second.y)) || (isClue(b) && b == where(first.x, first.y))) {
      return false;
    }
  }
  return true;
}

// Removes the edge that is not sensible, despite the name. A lone edge goes regardless; of two,
// the one that fails isSensible goes, or the older if both pass or both fail. With no edges, or
// with three or four, nothing happens.
void PuzzleObject::eraseSensibleEdge(int x, int y) {
  if (!pointOnGrid("eraseSensibleEdge", x, y)) {
    return;
  }
  std::array<Direction, 4> edges{};
  std::array<bool, 4> sensible{};
  int n = 0;
  for (const Direction d : allDirections) {
    if (grids_.userSolution.has(x, y, d)) {
      edges[n] = d;
      sensible[n] = isSensible(x, y, d);
      ++n;
    }
  }
  if (n == 1) {
    eraseEdge(x, y, edges[0]);
  } else if (n == 2) {
    if (sensible[0] != sensible[1]) {
      eraseEdge(x, y, sensible[0] ? edges[1] : edges[0]);
    } else {
      eraseEdgeByAge(x, y, 1);
    }
  }
}

void PuzzleObject::eraseShortestPath(int x, int y, std::optional<Point> to, std::optional<double> maxSteps) {
  if (!pointOnGrid("eraseShortestPath", x, y)) {
    return;
  }
  const ShortestPath path = getShortestPathDirection(x, y, to);
  if (!path.direction) {
    return;
  }
  // The limit is inclusive: with maxSteps 5 a path of 5 steps is erased whole, while one of 6
  // loses at most a single edge at this point. Without a limit the whole path goes.
  if (!maxSteps || path.steps <= *maxSteps) {
    erasePath(x, y, *path.direction, to);
  } else {
    eraseSensibleEdge(x, y);
  }
}

// ---------------------------------------------------------------------------------------------------
// Solution copies and hints

void PuzzleObject::clearUserSolution() {
  // Neither this nor the copying in showSolution sends an event or runs an analysis; a caller that
  // needs one runs it, as showHint does at its end.
  grids_.userSolution.clear();
}

void PuzzleObject::saveUserSolution() {
  copyEdgesAsSolution(grids_.userSolution, grids_.solution);
}

void PuzzleObject::showSolution() {
  copyEdgesAsSolution(grids_.solution, grids_.userSolution);
}

EdgeGrid PuzzleObject::getSaveableUserSolutionCopy() const {
  EdgeGrid copy = createEmptySolution(grids_.widthPoints, grids_.heightPoints);
  copyEdgesAsSolution(grids_.userSolution, copy);
  return copy;
}

void PuzzleObject::showHint(int level) {
  clearUserSolution();
  showSolution();
  const EdgeGrid& edges = grids_.userSolution;
  const int w = grids_.widthPoints;
  const int h = grids_.heightPoints;
  // Counts points that have an edge, which on a closed loop equals the number of edges.
  int length = 0;
  for (int x = 1; x <= w; ++x) {
    for (int y = 1; y <= h; ++y) {
      length += static_cast<int>(edges.hasAny(x, y));
    }
  }
  // The scan order, and so the corner the hint arc ends at, turns with the loop's length.
  const int remainder = length % 8;
  // The last point found wins, so a downward scan of x ends in the leftmost column and an upward
  // one in the rightmost. A closed loop has even length: remainder 2 picks the leftmost column's
  // bottom point, 4 its top point, 6 the rightmost column's top point and 0 its bottom point.
  const bool xDown = remainder == 2 || remainder == 4;
  const bool yDown = remainder == 4 || remainder == 6;
  std::optional<Point> start;
  for (int i = 1; i <= w; ++i) {
    const int x = xDown ? w + 1 - i : i;
    for (int j = 1; j <= h; ++j) {
      const int y = yDown ? h + 1 - j : j;
      if (edges.hasAny(x, y)) {
        start = Point{x, y};
      }
    }
  }
  if (start) {
    // The start is a corner of the loop; the walk leaves it by its horizontal edge.
    const Direction away =
        edges.has(start->x, start->y, Direction::left) ? Direction::left : Direction::right;
    // Despite its name this bounds the steps erased, so a higher level leaves more of the loop.
    // For 20 edges, level 0 erases 19 and leaves 1, level 1 has the bound 12, erases 11 and leaves
    // 9, and level 2 has the bound 7.2, erases 7 and leaves 13. What remains is the end of the
    // walk, an arc that closes on the start.
    const double shown = length * std::pow(0.6, level);
    int k = 0;
    walk(*start, away, *start, [&](Point at, Direction back) {
      ++k;
      if (k < shown) {
        eraseEdge(at.x, at.y, back);
      }
    });
  }
  // Needed even though eraseEdge analyses too: at a high level no edge is erased, and the copied
  // solution would go unanalysed.
  analyse();
}

// ---------------------------------------------------------------------------------------------------

Result<PuzzleObject> createPuzzle(PuzzleOptions options) {
  using R = Result<PuzzleObject>;
  const auto refuse = [&](std::string message) {
    if (options.log) {
      options.log(joinText("Cannot create puzzle: ", message));
    }
    return R::failure(std::move(message));
  };
  // A positive size given by the caller wins; otherwise it follows from the cells, which are one
  // fewer than the points on each side. A stored puzzle without cells therefore needs both sizes
  // stated.
  const int w =
      options.widthPoints > 0 ? options.widthPoints : (options.cells ? options.cells->width() + 1 : 0);
  const int h =
      options.heightPoints > 0 ? options.heightPoints : (options.cells ? options.cells->height() + 1 : 0);
  if (w < 2 || h < 2) {
    return refuse("widthPoints and heightPoints are required");
  }
  // A stored puzzle takes precedence over cells, which then serve only to fill in a size. Points
  // or solutions passed with neither do not prevent generation and are not used.
  const bool generating = !options.puzzle && !options.cells;
  if (generating) {
    if (options.random == nullptr) {
      return refuse("generating a puzzle needs a random source");
    }
    // The bands are made for these sizes. Outside them generation is a lottery: no loop ever passes at
    // 1 cell a side or at 2 and 3 difficult, and easy grids of 2 or of 14 and more fail some or all
    // of the time even within the attempt cap.
    const auto served = [](int cells) { return cells >= minStoredSize && cells <= maxStoredSize; };
    if (!served(w - 1) || !served(h - 1)) {
      return refuse(joinText("cannot generate a puzzle of ", w - 1, " by ", h - 1, " cells (each side ",
                             minStoredSize, " to ", maxStoredSize, ")"));
    }
  }

  std::optional<ExpandedPuzzle> stored;
  if (options.puzzle) {
    // Before any grid is made: the stored form refuses sizes it does not hold.
    auto expanded = decompressPuzzle(*options.puzzle, w - 1, h - 1, options.log);
    // The decoder was handed the log itself, so its error is returned as it stands, without the
    // prefix that refuse logs.
    if (!expanded) {
      return R::failure(std::move(expanded.error));
    }
    stored = std::move(expanded.value);
  }
  PuzzleGrids grids = createEmptyPuzzle(w, h);
  if (stored) {
    grids.cells = std::move(stored->cells);
    if (stored->solution) {
      grids.solution = std::move(*stored->solution);
    }
  } else if (options.cells) {
    const auto fits = [](const auto& grid, int gw, int gh) {
      return grid.width() == gw && grid.height() == gh;
    };
    // The grids must agree because the methods above use a cell's coordinates to index points and
    // edges, up to x + 1 and y + 1.
    if (!fits(*options.cells, w - 1, h - 1) || (options.points && !fits(*options.points, w, h)) ||
        (options.solution && !fits(*options.solution, w, h)) ||
        (options.userSolution && !fits(*options.userSolution, w, h))) {
      return refuse(joinText("grids do not match ", w, " by ", h, " points"));
    }
    grids.cells = std::move(*options.cells);
    if (options.points) {
      grids.points = std::move(*options.points);
    }
    if (options.solution) {
      grids.solution = std::move(*options.solution);
    }
    if (options.userSolution) {
      grids.userSolution = std::move(*options.userSolution);
    }
  }

  // The log is passed on without a move, unlike the clock, because refuse still uses it if
  // generation fails.
  PuzzleObject puzzle(std::move(grids), std::move(options.clock), options.log);
  if (generating) {
    // An empty string means success; other text is the reason for the failure.
    std::string failure = puzzle.generate(options.difficulty, *options.random);
    if (!failure.empty()) {
      return refuse(std::move(failure));
    }
  }
  // Attached only now, so generation sends no events.
  puzzle.listener_ = std::move(options.listener);
  return R{std::move(puzzle), {}};
}

}  // namespace zarnick::puzzle
