/*
 * Converts puzzles between expanded grids, compact text and JSON records, and creates, compares
 * and clears the grids. On the way out, compressPuzzle walks the solution loop into a start point
 * and direction letters, and toRecord wraps the result. On the way in, compressedPuzzleFromRecord
 * checks shape and types, then decompressPuzzle checks size, cell codes and path steps while it
 * fills new grids. Both ways rely on the same column-major order of cells, and a refusal travels
 * back as a Result with its message.
 */
#include "puzzle/puzzleFormat.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "puzzle/joinText.hpp"

namespace zarnick::puzzle {

int EdgeGrid::count(int x, int y) const {
  return std::popcount(masks_(x, y));
}

void EdgeGrid::clear() {
  masks_.fill(0);
  edges_ = 0;
}

// Values are compared just where an edge is present, because clear() and erase() leave old values
// behind that would make equal grids look different. The edge count settles many unequal pairs
// without a scan.
bool EdgeGrid::operator==(const EdgeGrid& other) const {
  if (width() != other.width() || height() != other.height() || edges_ != other.edges_) {
    return false;
  }
  for (int x = 1; x <= width(); ++x) {
    for (int y = 1; y <= height(); ++y) {
      if (mask(x, y) != other.mask(x, y)) {
        return false;
      }
      for (const Direction d : allDirections) {
        if (has(x, y, d) && value(x, y, d) != other.value(x, y, d)) {
          return false;
        }
      }
    }
  }
  return true;
}

PointsGrid createEmptyPoints(int w, int h) {
  return PointsGrid(w, h, noClue);
}
CellGrid createEmptyCells(int w, int h) {
  return CellGrid(w, h, noClue);
}
void clearPoints(PointsGrid& grid) {
  grid.fill(noClue);
}
void clearCells(CellGrid& grid) {
  grid.fill(noClue);
}
EdgeGrid createEmptySolution(int w, int h) {
  return EdgeGrid(w, h);
}
void clearSolution(EdgeGrid& grid) {
  grid.clear();
}

// Cells lie between points, so their grid is one smaller each way: 5 by 5 points hold 4 by 4
// cells.
PuzzleGrids createEmptyPuzzle(int widthPoints, int heightPoints) {
  return PuzzleGrids{widthPoints,
                     heightPoints,
                     createEmptyPoints(widthPoints, heightPoints),
                     createEmptyCells(widthPoints - 1, heightPoints - 1),
                     createEmptySolution(widthPoints, heightPoints),
                     createEmptySolution(widthPoints, heightPoints)};
}

EdgeGrid copySolution(const EdgeGrid& grid) {
  return grid;
}

void clearPuzzle(PuzzleGrids& grids) {
  clearPoints(grids.points);
  clearCells(grids.cells);
  clearSolution(grids.solution);
  clearSolution(grids.userSolution);
}

Result<CompressedPuzzle> compressPuzzle(const PuzzleGrids& grids) {
  using R = Result<CompressedPuzzle>;
  CompressedPuzzle out;
  const CellGrid& cells = grids.cells;
  out.cells.reserve(static_cast<std::size_t>(cells.width()) * static_cast<std::size_t>(cells.height()));
  // x outside and y inside gives the order of columnMajor, by which decompressPuzzle finds each
  // cell again.
  for (int x = 1; x <= cells.width(); ++x) {
    for (int y = 1; y <= cells.height(); ++y) {
      out.cells.push_back(cells(x, y));
    }
  }

  const EdgeGrid& solution = grids.solution;
  std::optional<Point> start;
  for (int x = 1; x <= solution.width(); ++x) {
    for (int y = 1; y <= solution.height(); ++y) {
      // With 0 or 2 edges at each point the edges can form nothing but closed loops; whether there
      // is exactly one is settled by the walk below.
      const int n = solution.count(x, y);
      if (n != 0 && n != 2) {
        return R::failure(
            joinText("solution is not a single closed loop: point (", x, ", ", y, ") has ", n, " edges"));
      }
      if (n != 0) {
        start = Point{x, y};
      }
    }
  }
  if (!start) {
    return R{std::move(out), {}};
  }

  // The last point in column-major order is the loop's lowest point of its rightmost column, so its two
  // edges go left and up, and the canonical path leaves it to the left.
  CompressedSolution path{start->x, start->y, {}};
  path.path.reserve(static_cast<std::size_t>(solution.edgeCount()));
  Point at = *start;
  Direction d = Direction::left;
  // Follows the loop by taking, at each point, the edge that is not the way back. A single square
  // with corners (1, 1) and (2, 2) starts at (2, 2) and gives the path "lurd". The length test
  // bounds the walk.
  do {
    path.path.push_back(letter(d));
    at = Point{at.x + entry(d).x, at.y + entry(d).y};
    const Direction back = opposite(d);
    for (const Direction next : allDirections) {
      if (next != back && solution.has(at.x, at.y, next)) {
        d = next;
        break;
      }
    }
  } while (at != *start && static_cast<int>(path.path.size()) < solution.edgeCount());
  // Catches several loops: two separate squares have 8 edges, but the walk is back at its start
  // after 4.
  if (at != *start || static_cast<int>(path.path.size()) != solution.edgeCount()) {
    return R::failure(joinText("solution is not a single closed loop: it has ", solution.edgeCount(),
                               " edges and the loop through (", start->x, ", ", start->y, ") has ",
                               path.path.size()));
  }
  out.solution = std::move(path);
  return R{std::move(out), {}};
}

namespace {

bool isCellCode(char c) {
  return c == noClue || c == inside || c == outside;
}

template <typename T>
Result<T> refuse(const LogFn& log, std::string message) {
  // The log is optional, and calling an empty std::function would throw.
  if (log) {
    log(joinText("Refused puzzle: ", message));
  }
  return Result<T>::failure(std::move(message));
}

std::string at(int x, int y) {
  return joinText("(", x, ", ", y, ")");
}

}  // namespace

Result<ExpandedPuzzle> decompressPuzzle(const CompressedPuzzle& data, int w, int h, const LogFn& log) {
  using T = ExpandedPuzzle;
  if (w != h || w < minStoredSize || w > maxStoredSize) {
    return refuse<T>(log, joinText("grid size ", w, " by ", h, " is not a square of ", minStoredSize, " to ",
                                   maxStoredSize));
  }
  const int n = w;
  // This length keeps each position computed below inside the text, so it has to be checked before
  // the loop.
  if (data.cells.size() != static_cast<std::size_t>(n) * static_cast<std::size_t>(n)) {
    return refuse<T>(log, joinText("cells text has ", data.cells.size(), " characters, expected ", n * n,
                                   " for size ", n));
  }
  ExpandedPuzzle out{createEmptyCells(n, n), std::nullopt};
  for (int x = 1; x <= n; ++x) {
    for (int y = 1; y <= n; ++y) {
      const std::size_t position = columnMajor(x, y, n);
      const char code = data.cells[position];
      if (!isCellCode(code)) {
        return refuse<T>(
            log, joinText("cells text has a character other than -, I and O at position ", position + 1));
      }
      out.cells(x, y) = code;
    }
  }
  if (!data.solution) {
    return Result<T>{std::move(out), {}};
  }

  const CompressedSolution& s = *data.solution;
  // n cells a side need n + 1 points a side.
  EdgeGrid solution = createEmptySolution(n + 1, n + 1);
  // Comes before the start is used as an index into visited, since the stored numbers may be
  // anything.
  if (!solution.contains(s.x, s.y)) {
    return refuse<T>(log, joinText("solution start ", at(s.x, s.y), " is off the grid"));
  }
  // A loop visits each point once, so a step onto a visited point other than the start, or back along
  // an edge already laid, makes the path something other than a loop.
  Grid<char> visited(n + 1, n + 1, 0);
  visited(s.x, s.y) = 1;
  Point p{s.x, s.y};
  bool closed = false;
  // Stops at the first return to the start. An empty path does not enter the loop, so it stays
  // unclosed and is refused.
  for (std::size_t i = 0; i < s.path.size() && !closed; ++i) {
    const auto d = directionFromLetter(s.path[i]);
    if (!d) {
      return refuse<T>(log,
                       joinText("solution path has a letter other than l, r, u and d at position ", i + 1));
    }
    const Point q{p.x + entry(*d).x, p.y + entry(*d).y};
    if (!solution.contains(q.x, q.y)) {
      return refuse<T>(log, joinText("solution path steps off the grid at position ", i + 1));
    }
    closed = q.x == s.x && q.y == s.y;
    // The edge test is needed besides the visited one: in the path "lr" the second step does
    // return to the start, but over the edge just laid. Both tests run before set(), which would
    // hide that.
    if (solution.has(p.x, p.y, *d) || (visited(q.x, q.y) != 0 && !closed)) {
      return refuse<T>(log, joinText("solution path crosses itself at ", at(q.x, q.y)));
    }
    solution.set(p.x, p.y, *d, solutionEdge);
    visited(q.x, q.y) = 1;
    p = q;
  }
  // Letters after the return to the start are not read.
  if (!closed) {
    return refuse<T>(log, joinText("solution path does not return to its start ", at(s.x, s.y)));
  }
  out.solution = std::move(solution);
  return Result<T>{std::move(out), {}};
}

void copyEdgesAsSolution(const EdgeGrid& from, EdgeGrid& to) {
  // `from` and `to` must be different grids, as this would empty the source before it is read.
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

// Without a solution the key is left out, which compressedPuzzleFromRecord reads back as a puzzle
// without one.
Record toRecord(const CompressedPuzzle& puzzle) {
  Record out = {{"cells", puzzle.cells}};
  if (puzzle.solution) {
    out["solution"] = {{"x", puzzle.solution->x}, {"y", puzzle.solution->y}, {"path", puzzle.solution->path}};
  }
  return out;
}

namespace {

// The member under key of an object, or null when it is absent or `table` is no object.
const Record& member(const Record& table, std::string_view key) {
  // A default JSON value is null. It is static because the function returns a reference, which
  // must outlive the call.
  static const Record absent;
  if (!table.is_object()) {
    return absent;
  }
  const auto it = table.find(key);
  return it == table.end() ? absent : *it;
}

// A whole number that fits an int; the text form may hold anything.
std::optional<int> wholeNumber(const Record& value) {
  if (value.is_number_integer()) {
    // Unsigned numbers are tested in their own type: one above the int64 range could turn negative
    // in the signed branch and pass as a small number.
    if (value.is_number_unsigned()) {
      const auto v = value.get<std::uint64_t>();
      return v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                 ? std::optional<int>(static_cast<int>(v))
                 : std::nullopt;
    }
    const auto v = value.get<std::int64_t>();
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
      return std::nullopt;
    }
    return static_cast<int>(v);
  }
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // Accepts 3.0 and refuses 3.5. The range is tested before the cast, because converting a
    // double that does not fit an int is undefined.
    if (std::isfinite(v) && v == std::floor(v) && v >= std::numeric_limits<int>::min() &&
        v <= std::numeric_limits<int>::max()) {
      return static_cast<int>(v);
    }
  }
  return std::nullopt;
}

}  // namespace

Result<CompressedPuzzle> compressedPuzzleFromRecord(const Record& record, const LogFn& log) {
  using T = CompressedPuzzle;
  if (!record.is_object()) {
    return refuse<T>(log, "not a JSON object");
  }
  const Record& cells = member(record, "cells");
  if (!cells.is_string()) {
    return refuse<T>(log, "cells is missing or not a text");
  }
  CompressedPuzzle out{cells.get<std::string>(), std::nullopt};
  const Record& solution = member(record, "solution");
  // A missing key and an explicit null both mean a puzzle without solution; another value that is
  // no object is refused below.
  if (solution.is_null() || solution.is_discarded()) {
    return Result<T>{std::move(out), {}};
  }
  if (!solution.is_object()) {
    return refuse<T>(log, "solution is not a JSON object");
  }
  const auto x = wholeNumber(member(solution, "x"));
  const auto y = wholeNumber(member(solution, "y"));
  const Record& path = member(solution, "path");
  if (!x || !y) {
    return refuse<T>(log, "solution x and y are missing or not whole numbers");
  }
  if (!path.is_string()) {
    return refuse<T>(log, "solution path is missing or not a text");
  }
  out.solution = CompressedSolution{*x, *y, path.get<std::string>()};
  return Result<T>{std::move(out), {}};
}

}  // namespace zarnick::puzzle
