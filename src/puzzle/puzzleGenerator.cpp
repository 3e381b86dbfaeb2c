// The random generator that createPuzzle runs when it is given no puzzle: a random closed loop, drawn
// until it passes the quality band of its size and difficulty, then clues placed on it.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "puzzle/joinText.hpp"
#include "puzzle/puzzleManager.hpp"
#include "puzzle/puzzleWalk.hpp"

namespace zarnick::puzzle {

namespace {

// Any positive value marks an edge of the loop while the generator builds it.
constexpr double loopMarker = 1;

// Caps on the two open-ended loops, far beyond what any servable size needs (a loop passes its band in
// about 20 attempts on average and under 100 at worst; a pass clues every cell with a chance of at
// least 2 percent), so that a fault makes generation fail instead of hang.
constexpr int maxLoopAttempts = 10000;
constexpr int maxCluePasses = 1000;

}  // namespace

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

std::string PuzzleObject::generate(Difficulty difficulty, RandomSource& random) {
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
  int attempts = 0;
  do {
    if (++attempts > maxLoopAttempts) {
      return joinText("no random loop passed the quality band in ", maxLoopAttempts, " attempts");
    }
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
  for (int pass = 1;; ++pass) {
    if (pass > maxCluePasses) {
      return joinText("the clues did not cover the puzzle in ", maxCluePasses, " passes");
    }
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

  copyEdgesAsSolution(grids_.userSolution, grids_.solution);
  grids_.userSolution.clear();
  return {};
}

}  // namespace zarnick::puzzle
