// The walk along the player's edges that the analysis, the path operations and the generator share.
// Private to the puzzle object's own files: included by its .cpp files only.
#pragma once

#include <bit>
#include <cstdint>

#include "puzzle/puzzleManager.hpp"

namespace zarnick::puzzle {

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

}  // namespace zarnick::puzzle
