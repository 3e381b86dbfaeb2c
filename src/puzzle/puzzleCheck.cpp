/*
 * Tests a stored puzzle by rebuilding it as a live one and comparing its clues with its loop.
 * Reading a record parses it first, then runs that test, and the first problem found becomes the
 * failure text. The two counts at the end work on the compressed form directly and validate
 * nothing.
 */
#include "puzzle/puzzleCheck.hpp"

#include <algorithm>
#include <utility>

#include "puzzle/joinText.hpp"
#include "puzzle/puzzleManager.hpp"

namespace zarnick::puzzle {

std::string checkPlayable(const CompressedPuzzle& puzzle, int size) {
  if (!puzzle.solution) {
    return "it has no solution";
  }
  auto expanded = decompressPuzzle(puzzle, size, size);
  if (!expanded) {
    return expanded.error;
  }
  PuzzleOptions options;
  // Points bound the cells, so a side of 5 cells has 6 points.
  options.widthPoints = size + 1;
  options.heightPoints = size + 1;
  options.cells = std::move(expanded.value->cells);
  options.solution = std::move(expanded.value->solution);
  auto object = createPuzzle(std::move(options));
  if (!object) {
    return object.error;
  }
  PuzzleObject& p = *object.value;
  p.showSolution();
  bool anyInside = false;
  bool anyOutside = false;
  for (int x = 1; x <= size; ++x) {
    for (int y = 1; y <= size; ++y) {
      const char code = p.cells()(x, y);
      if (code == noClue) {
        continue;
      }
      const bool in = p.isCellInside(x, y);
      if ((code == inside) != in) {
        return joinText("clue ", std::string(1, code), " at (", x, ", ", y,
                        ") lies on the wrong side of its loop");
      }
      anyInside = anyInside || code == inside;
      anyOutside = anyOutside || code == outside;
    }
  }
  // A grid without clues passes the loop above untested and is turned down here.
  if (!anyInside || !anyOutside) {
    return "it needs at least one I and one O clue";
  }
  return {};
}

Result<CompressedPuzzle> readStoredPuzzle(const Record& entry, int size) {
  auto puzzle = compressedPuzzleFromRecord(entry);
  if (!puzzle) {
    return puzzle;
  }
  std::string problem = checkPlayable(*puzzle.value, size);
  if (!problem.empty()) {
    return Result<CompressedPuzzle>::failure(std::move(problem));
  }
  return puzzle;
}

int loopCorners(const CompressedSolution& solution) {
  const std::string& path = solution.path;
  int corners = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    // The first step is compared with the last, so right, right, down, left, left, up gives 4. An
    // empty path never enters the loop and gives 0.
    const char before = path[(i + path.size() - 1) % path.size()];
    corners += static_cast<int>(path[i] != before);
  }
  return corners;
}

int clueCount(const CompressedPuzzle& puzzle) {
  return static_cast<int>(std::count_if(puzzle.cells.begin(), puzzle.cells.end(),
                                        [](char c) { return c == inside || c == outside; }));
}

}  // namespace zarnick::puzzle
