// The two forms of a puzzle: the expanded grids the puzzle object and the board work on, and the compact
// text form in which the catalogue, the pool files and the editor store puzzles. Stateless.
//
// Grids are addressed with the game's 1-based [x][y] coordinates (x the column, growing to the right;
// y the row, growing downwards), stored as flat column-major vectors (see columnMajor).
//
// The compressed form meets outside input (pool files are plain text a player can edit), so decoding
// checks everything and refuses a malformed puzzle with an error value instead of reading past a grid.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "puzzle/directions.hpp"

namespace zarnick::puzzle {

// A puzzle's JSON object in files; the same JSON value as the game's records.
using Record = nlohmann::json;

using LogFn = std::function<void(std::string_view)>;

// A value or the reason there is none.
template <typename T>
struct Result {
  std::optional<T> value;
  std::string error;

  [[nodiscard]] explicit operator bool() const { return value.has_value(); }
  static Result failure(std::string message) { return Result{std::nullopt, std::move(message)}; }
};

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// The one place where the game's 1-based [x][y] coordinates meet flat column-major storage: the position
// of (x, y) in a grid `height` points or cells tall. Also the position of cell (x, y) in a cells text.
[[nodiscard]] constexpr std::size_t columnMajor(int x, int y, int height) {
  return static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(height) + static_cast<std::size_t>(y - 1);
}

template <typename T>
class Grid {
 public:
  Grid() = default;
  Grid(int width, int height, const T& fill)
      : width_(width),
        height_(height),
        data_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  [[nodiscard]] bool contains(int x, int y) const { return x >= 1 && x <= width_ && y >= 1 && y <= height_; }

  T& operator()(int x, int y) { return data_[offset(x, y)]; }
  const T& operator()(int x, int y) const { return data_[offset(x, y)]; }

  void fill(const T& value) { data_.assign(data_.size(), value); }
  bool operator==(const Grid&) const = default;

 private:
  [[nodiscard]] std::size_t offset(int x, int y) const {
    assert(contains(x, y));
    return columnMajor(x, y, height_);
  }

  int width_ = 0;
  int height_ = 0;
  std::vector<T> data_;
};

// Cell codes.
inline constexpr char noClue = '-';
inline constexpr char inside = 'I';
inline constexpr char outside = 'O';
// Points-grid mark of a dead end while the generator builds a loop.
inline constexpr char deadEnd = 'X';

[[nodiscard]] constexpr bool isClue(char code) {
  return code == inside || code == outside;
}

using CellGrid = Grid<char>;
using PointsGrid = Grid<char>;

// Edge value of solution edges and of every edge copied from a solution; older than any drawn edge.
inline constexpr double solutionEdge = -1;

// Per point, the edges leaving it and their values. Edges are only ever set and cleared at both ends
// together, so the grid also keeps the number of edges without a scan.
class EdgeGrid {
 public:
  EdgeGrid() = default;
  EdgeGrid(int width, int height) : masks_(width, height, 0), values_(width, height, {}) {}

  [[nodiscard]] int width() const { return masks_.width(); }
  [[nodiscard]] int height() const { return masks_.height(); }
  [[nodiscard]] bool contains(int x, int y) const { return masks_.contains(x, y); }

  [[nodiscard]] bool has(int x, int y, Direction d) const { return (masks_(x, y) & bit(d)) != 0; }
  // The value of a present edge.
  [[nodiscard]] double value(int x, int y, Direction d) const { return values_(x, y)[index(d)]; }
  // Bit i set when the edge in direction i is present.
  [[nodiscard]] std::uint8_t mask(int x, int y) const { return masks_(x, y); }
  [[nodiscard]] int count(int x, int y) const;
  [[nodiscard]] bool hasAny(int x, int y) const { return masks_(x, y) != 0; }
  // Number of edges (not ends) in the grid.
  [[nodiscard]] int edgeCount() const { return edges_; }

  // Both ends; the neighbour must lie on the grid. Inline: the generator sets and erases in its
  // innermost loop.
  void set(int x, int y, Direction d, double value) {
    const int nx = x + entry(d).x;
    const int ny = y + entry(d).y;
    std::uint8_t& from = masks_(x, y);
    edges_ += static_cast<int>((from & bit(d)) == 0);
    from |= bit(d);
    masks_(nx, ny) |= bit(opposite(d));
    values_(x, y)[index(d)] = value;
    values_(nx, ny)[index(opposite(d))] = value;
  }
  void erase(int x, int y, Direction d) {
    std::uint8_t& from = masks_(x, y);
    edges_ -= static_cast<int>((from & bit(d)) != 0);
    from &= static_cast<std::uint8_t>(~bit(d));
    masks_(x + entry(d).x, y + entry(d).y) &= static_cast<std::uint8_t>(~bit(opposite(d)));
  }
  void clear();

  bool operator==(const EdgeGrid& other) const;

 private:
  // Masks apart from values: scans and the generator's free-point tests read one byte per point, and a
  // clear only resets the masks (a value without its bit means nothing).
  Grid<std::uint8_t> masks_;
  Grid<std::array<double, 4>> values_;
  int edges_ = 0;
};

struct PuzzleGrids {
  int widthPoints = 0;
  int heightPoints = 0;
  PointsGrid points;
  CellGrid cells;
  EdgeGrid solution;
  EdgeGrid userSolution;
};

struct CompressedSolution {
  int x = 0;
  int y = 0;
  std::string path;
  bool operator==(const CompressedSolution&) const = default;
};

struct CompressedPuzzle {
  std::string cells;
  std::optional<CompressedSolution> solution;
  bool operator==(const CompressedPuzzle&) const = default;
};

// What decompressPuzzle gives: no points grid and no player's edges; the puzzle object supplies those.
struct ExpandedPuzzle {
  CellGrid cells;
  std::optional<EdgeGrid> solution;
};

// Grid sizes (cells per side) that a stored puzzle may have.
inline constexpr int minStoredSize = 4;
inline constexpr int maxStoredSize = 12;

[[nodiscard]] PointsGrid createEmptyPoints(int w, int h);
[[nodiscard]] CellGrid createEmptyCells(int w, int h);
void clearPoints(PointsGrid& grid);
void clearCells(CellGrid& grid);
[[nodiscard]] EdgeGrid createEmptySolution(int w, int h);
void clearSolution(EdgeGrid& grid);
[[nodiscard]] PuzzleGrids createEmptyPuzzle(int widthPoints, int heightPoints);
[[nodiscard]] EdgeGrid copySolution(const EdgeGrid& grid);
// Every edge of `from` into `to` with the solution value; `to` loses what it held. Same sizes.
void copyEdgesAsSolution(const EdgeGrid& from, EdgeGrid& to);
void clearPuzzle(PuzzleGrids& grids);

// Refuses a solution grid that is not exactly one closed loop.
// The solution is taken from `grids.solution`; a grid without edges gives a puzzle without solution.
[[nodiscard]] Result<CompressedPuzzle> compressPuzzle(const PuzzleGrids& grids);

// w = h = N cells per side. Accepts a loop from any start point; refuses malformed data with an error
// and a line to `log`.
[[nodiscard]] Result<ExpandedPuzzle> decompressPuzzle(const CompressedPuzzle& data, int w, int h,
                                                      const LogFn& log = {});

// The JSON object of files: {"cells": ..., "solution": {"x": ..., "y": ..., "path": ...}}.
[[nodiscard]] Record toRecord(const CompressedPuzzle& puzzle);
// Checks only the shape and types; the contents are checked by decompressPuzzle.
[[nodiscard]] Result<CompressedPuzzle> compressedPuzzleFromRecord(const Record& record,
                                                                  const LogFn& log = {});

}  // namespace zarnick::puzzle
