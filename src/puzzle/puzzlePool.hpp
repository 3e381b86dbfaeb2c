// The stock of generated puzzles of one difficulty, by grid size, and its file form: a JSON list indexed
// by grid size, positions 1 to 3 empty (null) and position N, for N from 4 to 12, the list of stored
// puzzles of size N, oldest first.
//
// Pool files are plain text a player can edit, so reading one keeps what is sound and reports the
// rest: a slot that is not a list, a puzzle that is not playable (checkPlayable) or not of its slot's
// size is left out, and each such problem is one line of the result.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "puzzle/puzzleFormat.hpp"

namespace zarnick::puzzle {

// Indexed by grid size; the slots below minStoredSize stay empty.
using PuzzlePool = std::array<std::vector<CompressedPuzzle>, maxStoredSize + 1>;

// Puzzles a full pool holds of each size, the same for both difficulties (925 in all).
[[nodiscard]] int poolCapacity(int size);
[[nodiscard]] int poolTotalCapacity();

struct PoolRead {
  PuzzlePool pool;
  std::vector<std::string> problems;
};
// `data` is the file's list; anything else reads as an empty pool with one problem.
[[nodiscard]] PoolRead readPool(const Record& data);
[[nodiscard]] Record poolToRecord(const PuzzlePool& pool);

}  // namespace zarnick::puzzle
