// The layout of the catalogue's set of designed puzzles: sixteen packs on two pages, 25 puzzles of each
// grid size of the page in ascending sizes (sizes 4 to 8 on page 1, 9 to 12 on page 2), and the set's
// JSON form, an object keyed by pack id whose values list the pack's stored puzzles. The four packs of
// a page after its first four are the "extra" packs, each with a base pack of the same style.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "puzzle/puzzleFormat.hpp"

namespace zarnick::puzzle {

inline constexpr int puzzlesPerSize = 25;

struct SetPack {
  std::string id;  // "p_1" ... "p_8", "t_1" ... "t_8"
  int page = 0;
  int pageIndex = 0;
  int firstSize = 0;
  int lastSize = 0;
  bool isExtra = false;
  std::string basePack;  // for an extra pack, the pack of the same style; else its own id

  [[nodiscard]] int numPuzzles() const { return puzzlesPerSize * (lastSize - firstSize + 1); }
  // The grid size of a 1-based puzzle number; none outside the pack.
  [[nodiscard]] std::optional<int> sizeOf(int puzzleNum) const;
};

// The sixteen packs in their overall order.
[[nodiscard]] const std::vector<SetPack>& setPacks();
[[nodiscard]] const SetPack* findSetPack(std::string_view packID);

// Pack id to the pack's stored puzzles.
using PuzzleSet = std::map<std::string, std::vector<CompressedPuzzle>>;

// Reads a set in its JSON form. Every pack must be there with its number of puzzles, each of its
// block's size; what is not is reported (and a puzzle that does not read is kept as an empty one, so
// numbers keep their places). With `full`, every puzzle must also be playable (checkPlayable).
struct PuzzleSetRead {
  PuzzleSet set;
  std::vector<std::string> problems;  // in set order; empty when the set is sound
};
[[nodiscard]] PuzzleSetRead readPuzzleSet(const Record& document, bool full);

}  // namespace zarnick::puzzle
