// The checks a stored puzzle passes before the game plays it: the catalogue's set, the pool files and
// the tool that makes both use the same ones. Pool files are plain text a player can edit, so nothing
// is taken on trust: a puzzle must decode for its grid size, carry its loop, have every clue on the
// clue's side of that loop, and hold at least one "I" and one "O" clue.
#pragma once

#include <string>

#include "puzzle/puzzleFormat.hpp"

namespace zarnick::puzzle {

// Empty when the puzzle is playable on an N by N grid, else what is wrong with it.
[[nodiscard]] std::string checkPlayable(const CompressedPuzzle& puzzle, int size);

// A stored puzzle read from its JSON object and checked with checkPlayable.
[[nodiscard]] Result<CompressedPuzzle> readStoredPuzzle(const Record& entry, int size);

// The corners of a stored loop: the steps of its path that turn (the path is read as a cycle).
[[nodiscard]] int loopCorners(const CompressedSolution& solution);
// The cells that carry a clue.
[[nodiscard]] int clueCount(const CompressedPuzzle& puzzle);

}  // namespace zarnick::puzzle
