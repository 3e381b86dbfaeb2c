#include "puzzle/puzzleManager.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

#include "puzzle/joinText.hpp"

namespace zarnick::puzzle {

namespace {

constexpr std::string_view cellEvent = "cell";
constexpr std::string_view edgeEvent = "edge";
constexpr std::string_view analysisEvent = "analysis";
constexpr std::string_view created = "created";
constexpr std::string_view overwrote = "overwrote";
constexpr std::string_view erased = "erased";

// Any positive value marks an edge of the loop while the generator builds it.
constexpr double loopMarker = 1;

bool isClue(char code) {
  return code == inside || code == outside;
}

}  // namespace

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

// ---------------------------------------------------------------------------------------------------
// Walks and queries

template <typename OnStep>
PuzzleObject::WalkEnd PuzzleObject::walk(Point start, Direction direction, Point stop,
                                         OnStep&& onStep) const {
  const EdgeGrid& edges = grids_.userSolution;
  if (!edges.has(start.x, start.y, direction)) {
    return {start, 0};
  }
  // No walk along simple lines takes more steps than there are edges; the cap only matters on a grid
  // with a point of three or four edges, where the walk could otherwise circle for ever.
  const int cap = edges.edgeCount();
  Point at = start;
  Direction d = direction;
  int steps = 0;
  for (;;) {
    ++steps;
    at = Point{at.x + entry(d).x, at.y + entry(d).y};
    const Direction back = opposite(d);
    // The onward edge is chosen before the callback runs, so the callback may erase the edge just walked.
    const std::uint8_t onward = edges.mask(at.x, at.y) & static_cast<std::uint8_t>(~bit(back));
    if (onward != 0) {
      d = static_cast<Direction>(std::countr_zero(onward));
    }
    onStep(at, back);
    if (at == stop || at == start || onward == 0 || steps >= cap) {
      return {at, steps};
    }
  }
}

PuzzleObject::WalkEnd PuzzleObject::walk(Point start, Direction direction, Point stop) const {
  return walk(start, direction, stop, [](Point, Direction) {});
}

std::optional<Direction> PuzzleObject::firstEdge(int x, int y) const {
  const std::uint8_t mask = grids_.userSolution.mask(x, y);
  if (mask == 0) {
    return std::nullopt;
  }
  return static_cast<Direction>(std::countr_zero(mask));
}

int PuzzleObject::countEdgesCell(int x, int y) const {
  const EdgeGrid& e = grids_.userSolution;
  return static_cast<int>(e.has(x, y, Direction::right)) + static_cast<int>(e.has(x, y, Direction::down)) +
         static_cast<int>(e.has(x + 1, y + 1, Direction::up)) +
         static_cast<int>(e.has(x + 1, y + 1, Direction::left));
}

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
  const auto d = getDirection(x1, y1, x2, y2);
  if (d && grids_.userSolution.has(x1, y1, *d)) {
    return d;
  }
  return std::nullopt;
}

bool PuzzleObject::isCellInside(int x, int y) const {
  // A ray from the cell's centre to the left crosses the downward edges of row y at or left of x.
  bool odd = false;
  for (int i = 1; i <= x; ++i) {
    odd ^= grids_.userSolution.has(i, y, Direction::down);
  }
  return odd;
}

std::optional<Direction> PuzzleObject::isConnected(int x1, int y1, int x2, int y2) const {
  const Point target{x2, y2};
  for (const Direction d : allDirections) {
    if (grids_.userSolution.has(x1, y1, d) && walk(Point{x1, y1}, d, target).end == target) {
      return d;
    }
  }
  return std::nullopt;
}

bool PuzzleObject::isInLoop(int x, int y) const {
  if (countEdges(x, y) != 2) {
    return false;
  }
  const Point start{x, y};
  const WalkEnd end = walk(start, *firstEdge(x, y), start);
  return end.steps > 0 && end.end == start;
}

ShortestPath PuzzleObject::getShortestPathDirection(int x, int y, std::optional<Point> to) const {
  const Point start{x, y};
  ShortestPath best;
  for (const Direction d : allDirections) {
    if (!grids_.userSolution.has(x, y, d)) {
      continue;
    }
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
  const int n = std::abs(dx) + std::abs(dy);
  std::vector<InterpolatedPoint> points{{x1, y1}};
  for (int i = 1; i <= n; ++i) {
    // (d * i) / n, not d * (i / n): the rounding of the two differs, and with it the staircase.
    const int nx = static_cast<int>(std::floor(x1 + static_cast<double>(dx * i) / n + 0.5));
    const int ny = static_cast<int>(std::floor(y1 + static_cast<double>(dy * i) / n + 0.5));
    const InterpolatedPoint last = points.back();
    const bool xDiffers = nx != last.xPoint;
    const bool yDiffers = ny != last.yPoint;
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
  grids_.cells(x, y) = code;
  if (listener_) {
    PuzzleEvent event;
    event.type = cellEvent;
    event.x = x;
    event.y = y;
    event.value = code;
    listener_(event);
  }
  analyse();
}

void PuzzleObject::sendEdge(std::string_view action, int x, int y, Direction direction) {
  if (listener_) {
    PuzzleEvent event;
    event.type = edgeEvent;
    event.action = action;
    event.x = x;
    event.y = y;
    event.direction = letter(direction);
    listener_(event);
  }
}

void PuzzleObject::createEdge(int x, int y, Direction direction) {
  const bool present = grids_.userSolution.has(x, y, direction);
  grids_.userSolution.set(x, y, direction, nowSeconds());
  sendEdge(present ? overwrote : created, x, y, direction);
  analyse();
}

void PuzzleObject::eraseEdge(int x, int y, Direction direction) {
  grids_.userSolution.erase(x, y, direction);
  sendEdge(erased, x, y, direction);
  analyse();
}

void PuzzleObject::flipEdge(int x, int y, Direction direction) {
  if (grids_.userSolution.has(x, y, direction)) {
    eraseEdge(x, y, direction);
  } else {
    createEdge(x, y, direction);
  }
}

void PuzzleObject::erasePath(int x, int y, Direction direction, std::optional<Point> stop) {
  const Point start{x, y};
  walk(start, direction, stop.value_or(start),
       [this](Point at, Direction back) { eraseEdge(at.x, at.y, back); });
}

void PuzzleObject::eraseEdgeByAge(int x, int y, int which) {
  if (which != -1 && which != 1) {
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

void PuzzleObject::eraseSensibleEdge(int x, int y) {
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
  const ShortestPath path = getShortestPathDirection(x, y, to);
  if (!path.direction) {
    return;
  }
  if (!maxSteps || path.steps <= *maxSteps) {
    erasePath(x, y, *path.direction, to);
  } else {
    eraseSensibleEdge(x, y);
  }
}

// ---------------------------------------------------------------------------------------------------
// Solution copies and hints

namespace {

// Copies every edge of `from` into `to` with the solution value; `to` loses what it held.
void copyAsSolution(const EdgeGrid& from, EdgeGrid& to) {
  to.clear();
  for (int x = 1; x <= from.width(); ++x) {
    for (int y = 1; y <= from.height(); ++y) {
      // Each edge once, from its left or upper end.
      if (from.has(x, y, Direction::right)) {
        to.set(x, y, Direction::right, solutionEdge);
      }
      if (from.has(x, y, Direction::down)) {
        to.set(x, y, Direction::down, solutionEdge);
      }
    }
  }
}

}  // namespace

void PuzzleObject::clearUserSolution() {
  grids_.userSolution.clear();
}

void PuzzleObject::saveUserSolution() {
  copyAsSolution(grids_.userSolution, grids_.solution);
}

void PuzzleObject::showSolution() {
  copyAsSolution(grids_.solution, grids_.userSolution);
}

EdgeGrid PuzzleObject::getSaveableUserSolutionCopy() const {
  EdgeGrid copy = createEmptySolution(grids_.widthPoints, grids_.heightPoints);
  copyAsSolution(grids_.userSolution, copy);
  return copy;
}

void PuzzleObject::showHint(int level) {
  clearUserSolution();
  showSolution();
  const EdgeGrid& edges = grids_.userSolution;
  const int w = grids_.widthPoints;
  const int h = grids_.heightPoints;
  int length = 0;
  for (int x = 1; x <= w; ++x) {
    for (int y = 1; y <= h; ++y) {
      length += static_cast<int>(edges.hasAny(x, y));
    }
  }
  // The scan order, and so the corner the hint arc ends at, turns with the loop's length.
  const int remainder = length % 8;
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
    const double shown = length * std::pow(0.6, level);
    int k = 0;
    walk(*start, away, *start, [&](Point at, Direction back) {
      ++k;
      if (k < shown) {
        eraseEdge(at.x, at.y, back);
      }
    });
  }
  analyse();
}

// ---------------------------------------------------------------------------------------------------
// Analysis

void PuzzleObject::analyse() {
  if (!lastAnalysis_) {
    lastAnalysis_.emplace();
  }
  LoopAnalysis& a = *lastAnalysis_;
  a.isLoop = false;
  a.isSolved = false;
  a.mistakes.clear();
  a.length.reset();

  const EdgeGrid& edges = grids_.userSolution;
  const int w = grids_.widthPoints;
  const int h = grids_.heightPoints;
  int twoEdgePoints = 0;
  Point last;
  bool open = false;
  for (int x = 1; x <= w && !open; ++x) {
    for (int y = 1; y <= h; ++y) {
      const int n = edges.count(x, y);
      // One edge: an open line. Three or four: not a single simple loop, whatever the walk would find.
      if (n == 1 || n > 2) {
        open = true;
        break;
      }
      if (n == 2) {
        ++twoEdgePoints;
        last = Point{x, y};
      }
    }
  }
  if (!open && twoEdgePoints > 0) {
    const int steps = walk(last, *firstEdge(last.x, last.y), last).steps;
    // Fewer steps than two-edge points: several loops.
    if (steps == twoEdgePoints) {
      a.isLoop = true;
      a.length = steps;
    }
  }

  if (a.isLoop) {
    const CellGrid& cells = grids_.cells;
    const int n = cells.width();
    const int m = cells.height();
    if (!a.locations || a.locations->width() != n || a.locations->height() != m) {
      a.locations = createEmptyCells(n, m);
    }
    CellGrid& where = *a.locations;
    // Row by row, the running parity of downward edges is the inside test of every cell of the row.
    for (int y = 1; y <= m; ++y) {
      bool odd = false;
      for (int x = 1; x <= n; ++x) {
        odd ^= edges.has(x, y, Direction::down);
        where(x, y) = odd ? inside : outside;
      }
    }
    for (int x = 1; x <= n; ++x) {
      for (int y = 1; y <= m; ++y) {
        const char code = cells(x, y);
        if (isClue(code) && code != where(x, y)) {
          a.mistakes.push_back(Mistake{x, y});
        }
      }
    }
    a.isSolved = a.mistakes.empty();
  } else {
    a.locations.reset();
  }

  if (listener_) {
    PuzzleEvent event;
    event.type = analysisEvent;
    event.isSolved = a.isSolved;
    event.isLoop = a.isLoop;
    event.mistakes = a.mistakes;
    event.length = a.length;
    listener_(event);
  }
}

// ---------------------------------------------------------------------------------------------------
// Generator

QualityBand qualityBand(int widthPoints, int heightPoints, Difficulty difficulty) {
  struct Row {
    double pointsUsed;
    double quadrantPoints;
    double insideOut;
    double outsideInMin;
    double outsideInMax;
    double insideOpenMin;
    double insideOpenMax;
    double numTurns;
  };
  static constexpr std::array<Row, 9> easy = {{
      {7.5, 1, 4, -1, 2, -1, 0.401, 8},
      {10.8, 2, 4, 0, 2, 0.01, 0.401, 10},
      {14.7, 3, 6, 1, 5, 0.01, 0.401, 12},
      {19.2, 4, 7, 1, 8, 0.01, 0.401, 14},
      {19.9, 4, 8, 2, 10, 0.01, 0.401, 16},
      {21.9, 4, 9, 2, 12, 0.01, 0.401, 18},
      {19.9, 4, 9, 2, 16, 0.01, 0.401, 20},
      {23.9, 4, 9, 2, 18, 0.01, 0.401, 22},
      {27.9, 4, 9, 2, 26, 0.01, 0.401, 24},
  }};
  static constexpr std::array<Row, 9> difficult = {{
      {10, 3, 8, 1, 9999, -1, 0.199, 10},
      {14.4, 2, 8, 2, 9999, -1, 0.199, 12},
      {19.6, 5, 12, 3, 9999, -1, 0.199, 14},
      {25.6, 5, 14, 4, 9999, -1, 0.199, 16},
      {32.4, 7, 16, 5, 9999, -1, 0.199, 18},
      {40, 8, 18, 6, 9999, -1, 0.199, 20},
      {48.4, 9, 20, 7, 9999, -1, 0.199, 22},
      {50.4, 10, 22, 8, 9999, -1, 0.199, 24},
      {52.4, 11, 24, 9, 9999, -1, 0.199, 26},
  }};
  const int n = std::min(widthPoints - 1, heightPoints - 1);
  const double w = widthPoints;
  const double h = heightPoints;
  if (n < minStoredSize || n > maxStoredSize) {
    if (difficulty == Difficulty::easy) {
      return QualityBand{
          {0.3 * w * h, 9999}, {(w + h) / 2 - 4, 9999}, {(w - 1 + h - 1) / 2, 9999}, {w - 6, w - 3},
          {-1, 0.401},         {2 * w - 2, 9999}};
    }
    return QualityBand{{0.4 * w * h, 9999},   {(w + h) / 2 - 2, 9999},
                       {w - 1 + h - 1, 9999}, {w - 4, 9999},
                       {-1, 0.199},           {2 * w, 9999}};
  }
  const Row& r =
      (difficulty == Difficulty::easy ? easy : difficult)[static_cast<std::size_t>(n - minStoredSize)];
  return QualityBand{{r.pointsUsed, 9999},
                     {r.quadrantPoints, 9999},
                     {r.insideOut, 9999},
                     {r.outsideInMin, r.outsideInMax},
                     {r.insideOpenMin, r.insideOpenMax},
                     {r.numTurns, 9999}};
}

double PuzzleObject::cellDistance(int x, int y) const {
  const double w = grids_.widthPoints;
  const double h = grids_.heightPoints;
  return (std::abs(w / 2 - x) + std::abs(h / 2 - y)) / (std::max(w, h) - 2);
}

void PuzzleObject::fillInsideFlags(std::vector<std::uint8_t>& flags) const {
  // Same parity rule as isCellInside, one running count per row; flags are column-major like the grids.
  const int n = grids_.cells.width();
  const int m = grids_.cells.height();
  flags.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(m), 0);
  for (int y = 1; y <= m; ++y) {
    bool odd = false;
    for (int x = 1; x <= n; ++x) {
      odd ^= grids_.userSolution.has(x, y, Direction::down);
      flags[columnMajor(x, y, m)] = odd ? 1 : 0;
    }
  }
}

void PuzzleObject::buildRandomLoop(RandomSource& random, std::vector<Point>& path,
                                   std::vector<std::uint8_t>& state) {
  const int w = grids_.widthPoints;
  const int h = grids_.heightPoints;
  clearPuzzle(grids_);
  EdgeGrid& edges = grids_.userSolution;
  PointsGrid& points = grids_.points;

  // Mirrors, one byte per point with a border of blocked points around the grid, what the acceptance
  // test reads from the edge grid and the dead-end marks: a point is free when it is on the grid, has
  // no edge and is not a dead end. Kept in step with every edge set or erased below.
  enum : std::uint8_t { freePoint, usedPoint, blockedPoint };
  const auto stride = static_cast<std::size_t>(h) + 2;
  state.assign((static_cast<std::size_t>(w) + 2) * stride, blockedPoint);
  for (std::size_t x = 1; x <= static_cast<std::size_t>(w); ++x) {
    std::fill_n(state.begin() + static_cast<std::ptrdiff_t>(x * stride + 1), h, freePoint);
  }
  // Points (0, y) to (w + 1, y) and (x, 0) to (x, h + 1) are the border.
  const auto cell = [&](Point p) -> std::uint8_t& {
    return state[static_cast<std::size_t>(p.x) * stride + static_cast<std::size_t>(p.y)];
  };

  const Point start{random.uniform(1, w), random.uniform(1, h)};
  path.assign(1, start);
  Point at = start;
  std::optional<Direction> previous;
  do {
    // The previous direction stands in the list twice, so the walk tends to run straight on.
    std::array<Direction, 5> candidates = {Direction::up, Direction::down, Direction::left, Direction::right};
    int count = 4;
    if (previous) {
      candidates[count++] = *previous;
    }
    bool moved = false;
    while (count > 0) {
      const int i = random.uniform(1, count) - 1;
      const Direction d = candidates[static_cast<std::size_t>(i)];
      const Point to = getNeighbor(at.x, at.y, d);
      if (cell(to) == freePoint || (to == start && path.size() >= 2)) {
        edges.set(at.x, at.y, d, loopMarker);
        cell(at) = usedPoint;
        cell(to) = usedPoint;
        path.push_back(to);
        at = to;
        previous = d;
        moved = true;
        break;
      }
      std::copy(candidates.begin() + i + 1, candidates.begin() + count, candidates.begin() + i);
      --count;
    }
    if (!moved) {
      // A dead end. Never the start: the start always keeps an edgeless neighbour that is no dead end.
      points(at.x, at.y) = deadEnd;
      cell(at) = blockedPoint;
      const Point before = path[path.size() - 2];
      edges.erase(before.x, before.y, *getDirection(before.x, before.y, at.x, at.y));
      cell(before) = edges.hasAny(before.x, before.y) ? usedPoint : freePoint;
      path.pop_back();
      at = before;
      previous.reset();
    }
  } while (at != start);
}

bool PuzzleObject::passesQuality(const QualityBand& band, const std::vector<double>& distance) const {
  const EdgeGrid& edges = grids_.userSolution;
  const int w = grids_.widthPoints;
  const int h = grids_.heightPoints;
  const double halfW = w / 2.0;
  const double halfH = h / 2.0;
  int pointsUsed = 0;
  std::array<int, 4> quadrants{};
  Point last;
  for (int x = 1; x <= w; ++x) {
    for (int y = 1; y <= h; ++y) {
      if (!edges.hasAny(x, y)) {
        continue;
      }
      ++pointsUsed;
      last = Point{x, y};
      // Points on a middle line (odd N) belong to no quadrant.
      if (y < halfH) {
        quadrants[0] += static_cast<int>(x < halfW);
        quadrants[1] += static_cast<int>(x > halfW);
      } else if (y > halfH) {
        quadrants[2] += static_cast<int>(x < halfW);
        quadrants[3] += static_cast<int>(x > halfW);
      }
    }
  }
  if (!band.pointsUsed.contains(pointsUsed)) {
    return false;
  }
  for (const int q : quadrants) {
    if (!band.quadrantPoints.contains(q)) {
      return false;
    }
  }

  int insideCells = 0;
  int insideOut = 0;
  int outsideIn = 0;
  int insideOpen = 0;
  const int n = grids_.cells.width();
  const int m = grids_.cells.height();
  for (int y = 1; y <= m; ++y) {
    bool odd = false;
    for (int x = 1; x <= n; ++x) {
      odd ^= edges.has(x, y, Direction::down);
      const double d = distance[columnMajor(x, y, m)];
      if (odd) {
        ++insideCells;
        insideOut += static_cast<int>(d > 0.5);
        insideOpen += static_cast<int>(countEdgesCell(x, y) == 0);
      } else {
        outsideIn += static_cast<int>(d < 0.5);
      }
    }
  }
  if (!band.insideOut.contains(insideOut) || !band.outsideIn.contains(outsideIn) ||
      !band.insideOpen.contains(static_cast<double>(insideOpen) / insideCells)) {
    return false;
  }

  // The remembered point is a corner, so counting the first step as a turn counts every corner once.
  int turns = 0;
  std::optional<Direction> before;
  walk(last, *firstEdge(last.x, last.y), last, [&](Point, Direction back) {
    const Direction taken = opposite(back);
    turns += static_cast<int>(taken != before);
    before = taken;
  });
  return band.numTurns.contains(turns);
}

void PuzzleObject::generate(Difficulty difficulty, RandomSource& random) {
  const QualityBand band = qualityBand(grids_.widthPoints, grids_.heightPoints, difficulty);
  const int n = grids_.cells.width();
  const int m = grids_.cells.height();
  // Each cell's distance from the centre depends on the grid alone; taken once, not per attempt.
  std::vector<double> distance(static_cast<std::size_t>(n) * static_cast<std::size_t>(m));
  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= m; ++y) {
      distance[columnMajor(x, y, m)] = cellDistance(x, y);
    }
  }
  std::vector<Point> path;
  std::vector<std::uint8_t> state;
  do {
    buildRandomLoop(random, path, state);
  } while (!passesQuality(band, distance));
  clearPoints(grids_.points);
  clearCells(grids_.cells);

  // The loop no longer changes, so each cell's chance of a clue is the same in every pass.
  std::vector<std::uint8_t> insideFlags;
  fillInsideFlags(insideFlags);
  std::vector<double> chance(insideFlags.size());
  static constexpr std::array<double, 5> base = {0.02, 0.2, 0.65, 1, 1};
  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= m; ++y) {
      const std::size_t i = columnMajor(x, y, m);
      const double d = distance[i];
      const double weight = std::max(0.25, std::pow(insideFlags[i] != 0 ? d : 1 - d, 0.2));
      chance[i] = 1 - (1 - base[static_cast<std::size_t>(countEdgesCell(x, y))]) * weight;
    }
  }
  int insideClues = 0;
  int outsideClues = 0;
  for (;;) {
    for (int x = 1; x <= n; ++x) {
      for (int y = 1; y <= m; ++y) {
        const std::size_t i = columnMajor(x, y, m);
        const int r = random.uniform(1, 100);
        if (chance[i] >= r / 100.0 && grids_.cells(x, y) == noClue) {
          const bool in = insideFlags[i] != 0;
          grids_.cells(x, y) = in ? inside : outside;
          ++(in ? insideClues : outsideClues);
        }
      }
    }
    if (insideClues >= 1 && outsideClues >= 1 && insideClues + outsideClues > 0.45 * n * m) {
      break;
    }
  }

  copyAsSolution(grids_.userSolution, grids_.solution);
  grids_.userSolution.clear();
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
  const int w =
      options.widthPoints > 0 ? options.widthPoints : (options.cells ? options.cells->width() + 1 : 0);
  const int h =
      options.heightPoints > 0 ? options.heightPoints : (options.cells ? options.cells->height() + 1 : 0);
  if (w < 2 || h < 2) {
    return refuse("widthPoints and heightPoints are required");
  }
  PuzzleGrids grids = createEmptyPuzzle(w, h);

  if (options.puzzle) {
    auto expanded = decompressPuzzle(*options.puzzle, w - 1, h - 1, options.log);
    if (!expanded) {
      return R::failure(std::move(expanded.error));
    }
    grids.cells = std::move(expanded.value->cells);
    if (expanded.value->solution) {
      grids.solution = std::move(*expanded.value->solution);
    }
  } else if (options.cells) {
    const auto fits = [](const auto& grid, int gw, int gh) {
      return grid.width() == gw && grid.height() == gh;
    };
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

  PuzzleObject puzzle(std::move(grids), std::move(options.clock));
  if (!options.puzzle && !options.cells) {
    if (options.random == nullptr) {
      return refuse("generating a puzzle needs a random source");
    }
    puzzle.generate(options.difficulty, *options.random);
  }
  // Attached only now, so generation sends no events.
  puzzle.listener_ = std::move(options.listener);
  return R{std::move(puzzle), {}};
}

}  // namespace zarnick::puzzle
