// The analysis of the player's edges after every change: one closed loop or not, which cells it
// encloses, which clues are on the wrong side.
#include <cstdint>

#include "puzzle/puzzleManager.hpp"
#include "puzzle/puzzleWalk.hpp"

namespace zarnick::puzzle {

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
    event.type = PuzzleEventType::analysis;
    event.isSolved = a.isSolved;
    event.isLoop = a.isLoop;
    event.mistakes = a.mistakes;
    event.length = a.length;
    listener_(event);
  }
}

}  // namespace zarnick::puzzle
