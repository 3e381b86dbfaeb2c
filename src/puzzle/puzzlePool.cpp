/*
 * Turns a pool into its JSON list and back, and tells how many puzzles of each size a full pool
 * holds. Reading goes slot by slot and then puzzle by puzzle, so a bad entry costs only itself and
 * adds a line to the problems. Writing fills the positions that reading expects, so the two must
 * change together.
 */
#include "puzzle/puzzlePool.hpp"

#include <utility>

#include "puzzle/joinText.hpp"
#include "puzzle/puzzleCheck.hpp"

namespace zarnick::puzzle {

int poolCapacity(int size) {
  // One entry per size from minStoredSize up: size 11 takes index 7 and gives 75. A wider size
  // range needs more entries here.
  static constexpr std::array<int, 9> capacities = {150, 150, 100, 100, 100, 100, 100, 75, 50};
  if (size < minStoredSize || size > maxStoredSize) {
    return 0;
  }
  return capacities[static_cast<std::size_t>(size - minStoredSize)];
}

int poolTotalCapacity() {
  int total = 0;
  for (int size = minStoredSize; size <= maxStoredSize; ++size) {
    total += poolCapacity(size);
  }
  return total;
}

PoolRead readPool(const Record& data) {
  PoolRead out;
  if (!data.is_array()) {
    out.problems.emplace_back("the pool is not a list by grid size");
    return out;
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    const int size = static_cast<int>(i) + 1;  // position N holds size N
    const Record& slot = data[i];
    if (size < minStoredSize || size > maxStoredSize) {
      if (!slot.is_null()) {
        out.problems.push_back(
            joinText("position ", size, " is not a grid size of the pools and is skipped"));
      }
      continue;
    }
    if (!slot.is_array()) {
      // A null slot counts as empty without a problem, and so does a position past the end of a
      // short list.
      if (!slot.is_null()) {
        out.problems.push_back(joinText("the puzzles of size ", size, " are not a list and are skipped"));
      }
      continue;
    }
    std::vector<CompressedPuzzle>& into = out.pool[static_cast<std::size_t>(size)];
    into.reserve(slot.size());
    for (std::size_t k = 0; k < slot.size(); ++k) {
      auto puzzle = readStoredPuzzle(slot[k], size);
      if (!puzzle) {
        out.problems.push_back(joinText("puzzle ", k + 1, " of size ", size, " is skipped: ", puzzle.error));
        continue;
      }
      into.push_back(std::move(*puzzle.value));
    }
  }
  return out;
}

Record poolToRecord(const PuzzlePool& pool) {
  Record out = Record::array();
  for (int size = 1; size <= maxStoredSize; ++size) {
    if (size < minStoredSize) {
      // The nulls keep position N equal to size N; without them each later list would be read as a
      // smaller size.
      out.push_back(nullptr);
      continue;
    }
    Record list = Record::array();
    for (const CompressedPuzzle& puzzle : pool[static_cast<std::size_t>(size)]) {
      list.push_back(toRecord(puzzle));
    }
    out.push_back(std::move(list));
  }
  return out;
}

}  // namespace zarnick::puzzle
