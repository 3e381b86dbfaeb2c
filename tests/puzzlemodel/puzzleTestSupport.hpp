// Helpers shared by the puzzle tests: building objects from stored text, drawing lines by their letters,
// and writing events down as short lines that read well in a failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "puzzle/puzzleManager.hpp"

namespace zarnick::puzzle::testkit {

inline std::string describe(const PuzzleEvent& e) {
  std::string line(toText(e.type));
  if (e.type == PuzzleEventType::cell) {
    line += std::string(" ") + e.value + " " + std::to_string(e.x) + " " + std::to_string(e.y);
  } else if (e.type == PuzzleEventType::edge) {
    line += " " + std::string(e.action) + " " + std::to_string(e.x) + " " + std::to_string(e.y) + " " +
            e.direction;
  } else {
    line += e.isLoop ? " loop" : " open";
    line += e.isSolved ? " solved" : "";
    if (e.length) {
      line += " length " + std::to_string(*e.length);
    }
    for (const Mistake& m : e.mistakes) {
      line += " (" + std::to_string(m.xCell) + "," + std::to_string(m.yCell) + ")";
    }
  }
  return line;
}

// An object built from stored text; `cells` defaults to an n by n puzzle without clues.
inline PuzzleObject makePuzzle(int n, std::string cells, std::optional<CompressedSolution> solution = {},
                               PuzzleListener listener = {}, MillisecondClock clock = {}) {
  PuzzleOptions options;
  options.puzzle = CompressedPuzzle{cells.empty() ? std::string(static_cast<std::size_t>(n * n), '-') : cells,
                                    std::move(solution)};
  options.widthPoints = n + 1;
  options.heightPoints = n + 1;
  options.listener = std::move(listener);
  options.clock = std::move(clock);
  auto created = createPuzzle(std::move(options));
  EXPECT_TRUE(created) << created.error;
  return std::move(*created.value);
}

// Draws a line of player's edges from (x, y), one letter per step.
inline void draw(PuzzleObject& puzzle, int x, int y, std::string_view path) {
  for (const char c : path) {
    const Direction d = *directionFromLetter(c);
    puzzle.createEdge(x, y, d);
    x += entry(d).x;
    y += entry(d).y;
  }
}

// Records what an object tells its listener, and drives its clock.
class PuzzleFixture : public ::testing::Test {
 protected:
  PuzzleObject make(int n, std::string cells = "", std::optional<CompressedSolution> solution = {}) {
    return makePuzzle(
        n, std::move(cells), std::move(solution),
        [this](const PuzzleEvent& e) { events.push_back(describe(e)); }, [this] { return nowMs; });
  }
  std::vector<std::string> takeEvents() { return std::exchange(events, {}); }

  double nowMs = 0;
  std::vector<std::string> events;
};

}  // namespace zarnick::puzzle::testkit
