// The model of one puzzle being played: clue cells, the answer loop and the player's edges; edge editing,
// walks along the player's lines, repairs, hints and solution copies; and, after every change, the
// analysis of the player's edges (one closed loop? which cells does it enclose? which clues are wrong?).
// createPuzzle also runs the random generator when it is given no puzzle.
//
// Pure: the millisecond clock (the creation time of drawn edges) and the random source (the generator)
// are injected, and nothing here touches a window, a file or a global.
//
// Invariants the operations rely on:
//   - every edge is present at both of its end points with the same value (EdgeGrid keeps this);
//   - a walk never takes more steps than the grid has edges, so a point with three or four edges cannot
//     make it run forever, and the analysis never reports a grid with such a point as a loop.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/directions.hpp"
#include "puzzle/puzzleFormat.hpp"

namespace zarnick::puzzle {

enum class Difficulty { easy, difficult };

// "easy" or "difficult"; none for any other text.
[[nodiscard]] std::optional<Difficulty> difficultyFromText(std::string_view text);
[[nodiscard]] std::string_view toText(Difficulty difficulty);

// The general random source of the game, as the generator needs it.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // A whole number drawn uniformly from lo to hi, both included.
  virtual int uniform(int lo, int hi) = 0;
};

struct Mistake {
  int xCell = 0;
  int yCell = 0;
  bool operator==(const Mistake&) const = default;
};

struct LoopAnalysis {
  bool isLoop = false;
  bool isSolved = false;
  std::vector<Mistake> mistakes;      // column-major; empty when there is no loop
  std::optional<CellGrid> locations;  // "I" or "O" per cell; only for a loop
  std::optional<int> length;          // edges of the loop; only for a loop
};

enum class PuzzleEventType { cell, edge, analysis };

// "cell", "edge" or "analysis".
[[nodiscard]] std::string_view toText(PuzzleEventType type);

struct PuzzleEvent {
  PuzzleEventType type = PuzzleEventType::analysis;
  std::string_view action;  // edge: "created", "overwrote" or "erased"
  int x = 0;                // cell and edge: as the caller passed them
  int y = 0;
  char direction = 0;  // edge: the letter the caller passed
  char value = 0;      // cell: the new code
  // analysis
  bool isSolved = false;
  bool isLoop = false;
  std::vector<Mistake> mistakes;
  std::optional<int> length;
};

using PuzzleListener = std::function<void(const PuzzleEvent&)>;
// Milliseconds since the app started.
using MillisecondClock = std::function<double()>;

struct PuzzleOptions {
  // A stored puzzle; needs widthPoints and heightPoints.
  std::optional<CompressedPuzzle> puzzle;
  int widthPoints = 0;
  int heightPoints = 0;
  // Ready grids, taken over when there is no `puzzle`.
  std::optional<CellGrid> cells;
  std::optional<PointsGrid> points;
  std::optional<EdgeGrid> solution;
  std::optional<EdgeGrid> userSolution;
  // Generation, when there is neither `puzzle` nor `cells`.
  Difficulty difficulty = Difficulty::difficult;
  RandomSource* random = nullptr;

  PuzzleListener listener;
  // Without a clock every drawn edge is created at time 0.
  MillisecondClock clock;
  LogFn log;
};

struct InterpolatedPoint {
  int xPoint = 0;
  int yPoint = 0;
  bool operator==(const InterpolatedPoint&) const = default;
};

struct ShortestPath {
  std::optional<Direction> direction;
  int steps = 999999;
};

// Bounds of one quality measure of a generated loop: passes when min <= value <= max.
struct Range {
  double min = -1;
  double max = 9999;
  [[nodiscard]] bool contains(double value) const { return min <= value && value <= max; }
};

struct QualityBand {
  Range pointsUsed;
  Range quadrantPoints;
  Range insideOut;
  Range outsideIn;
  Range insideOpen;
  Range numTurns;
};

// The band a generated loop must pass, by the smaller side and the difficulty.
[[nodiscard]] QualityBand qualityBand(int widthPoints, int heightPoints, Difficulty difficulty);

class PuzzleObject {
 public:
  [[nodiscard]] int widthPoints() const { return grids_.widthPoints; }
  [[nodiscard]] int heightPoints() const { return grids_.heightPoints; }
  [[nodiscard]] const PointsGrid& points() const { return grids_.points; }
  [[nodiscard]] const CellGrid& cells() const { return grids_.cells; }
  [[nodiscard]] const EdgeGrid& solution() const { return grids_.solution; }
  [[nodiscard]] const EdgeGrid& userSolution() const { return grids_.userSolution; }
  [[nodiscard]] const PuzzleGrids& grids() const { return grids_; }

  // A point, cell or edge off the grid is refused in every build, so a slip in a caller's mapping
  // can never write outside a grid: the operation changes nothing and sends no event (a query gives
  // its empty answer: 0, false or none) and writes a line to the log.
  void setCell(int x, int y, char code);
  [[nodiscard]] int countEdges(int x, int y) const;
  [[nodiscard]] int countEdgesCell(int x, int y) const;
  [[nodiscard]] static Point getNeighbor(int x, int y, Direction direction);
  [[nodiscard]] static std::optional<Direction> getDirection(int x1, int y1, int x2, int y2);
  [[nodiscard]] std::optional<Direction> getEdgeDirection(int x1, int y1, int x2, int y2) const;
  void createEdge(int x, int y, Direction direction);
  void eraseEdge(int x, int y, Direction direction);
  void flipEdge(int x, int y, Direction direction);
  void erasePath(int x, int y, Direction direction, std::optional<Point> stop = std::nullopt);
  // which = -1: the newest edge of the point; 1: the oldest; anything else: nothing.
  void eraseEdgeByAge(int x, int y, int which);
  void eraseSensibleEdge(int x, int y);
  [[nodiscard]] ShortestPath getShortestPathDirection(int x, int y,
                                                      std::optional<Point> to = std::nullopt) const;
  void eraseShortestPath(int x, int y, std::optional<Point> to = std::nullopt,
                         std::optional<double> maxSteps = std::nullopt);
  [[nodiscard]] std::optional<Direction> isConnected(int x1, int y1, int x2, int y2) const;
  [[nodiscard]] bool isInLoop(int x, int y) const;
  [[nodiscard]] bool isCellInside(int x, int y) const;
  [[nodiscard]] static std::vector<InterpolatedPoint> interpolate(int x1, int y1, int x2, int y2);
  // No event and no analysis: the last analysis keeps describing the edges from before.
  void clearUserSolution();
  void saveUserSolution();
  [[nodiscard]] int getSolutionLength() const { return grids_.solution.edgeCount(); }
  void showSolution();
  [[nodiscard]] EdgeGrid getSaveableUserSolutionCopy() const;
  void showHint(int level);
  // None before the first change.
  [[nodiscard]] const std::optional<LoopAnalysis>& getLastAnalysis() const { return lastAnalysis_; }

 private:
  friend Result<PuzzleObject> createPuzzle(PuzzleOptions options);

  struct WalkEnd {
    Point end;
    int steps = 0;
  };

  PuzzleObject(PuzzleGrids grids, MillisecondClock clock, LogFn log)
      : grids_(std::move(grids)), clock_(std::move(clock)), log_(std::move(log)) {}

  // True when the point (the cell, the edge with both its ends) lies on the grid; otherwise logs the
  // refused operation.
  [[nodiscard]] bool pointOnGrid(std::string_view operation, int x, int y) const;
  [[nodiscard]] bool cellOnGrid(std::string_view operation, int x, int y) const;
  [[nodiscard]] bool edgeOnGrid(std::string_view operation, int x, int y, Direction direction) const;
  void refuseOffGrid(std::string_view operation, std::string_view what, int x, int y) const;

  template <typename OnStep>
  WalkEnd walk(Point start, Direction direction, Point stop, OnStep&& onStep) const;
  WalkEnd walk(Point start, Direction direction, Point stop) const;
  [[nodiscard]] std::optional<Direction> firstEdge(int x, int y) const;
  [[nodiscard]] bool isSensible(int x, int y, Direction direction) const;
  [[nodiscard]] double nowSeconds() const { return clock_ ? clock_() / 1000.0 : 0.0; }
  void sendEdge(std::string_view action, int x, int y, Direction direction);
  void analyse();

  // The generator; the reason when it gave up (see maxLoopAttempts), else empty.
  [[nodiscard]] std::string generate(Difficulty difficulty, RandomSource& random);
  void buildRandomLoop(RandomSource& random, std::vector<Point>& path, std::vector<std::uint8_t>& state);
  [[nodiscard]] bool passesQuality(const QualityBand& band, const std::vector<double>& distance) const;
  [[nodiscard]] double cellDistance(int x, int y) const;
  void fillInsideFlags(std::vector<std::uint8_t>& flags) const;

  PuzzleGrids grids_;
  MillisecondClock clock_;
  LogFn log_;
  PuzzleListener listener_;
  std::optional<LoopAnalysis> lastAnalysis_;
};

// A new puzzle object from stored data, from ready grids, or newly generated. Refuses malformed stored
// data, grids of the wrong size, generation without a random source and generation of a size the
// generator does not serve (each side 4 to 12 cells), with an error and a log line. Generation is
// bounded: a generator that finds no loop or no clues within its caps gives an error, never a hang.
[[nodiscard]] Result<PuzzleObject> createPuzzle(PuzzleOptions options);

}  // namespace zarnick::puzzle
