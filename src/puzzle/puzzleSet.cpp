/*
 * Builds the fixed catalogue of packs and reads a puzzle set against it. The reader first reports
 * keys that the catalogue does not know, then goes through the packs in catalogue order, using
 * sizeOf to tell which grid size each position must have. Problems are collected and reading goes
 * on, so one pass reports them for the whole set.
 */
#include "puzzle/puzzleSet.hpp"

#include <utility>

#include "puzzle/joinText.hpp"
#include "puzzle/puzzleCheck.hpp"

namespace zarnick::puzzle {

std::optional<int> SetPack::sizeOf(int puzzleNum) const {
  if (puzzleNum < 1 || puzzleNum > numPuzzles()) {
    return std::nullopt;
  }
  // Blocks of 25 share a size. With firstSize 4, puzzle 25 gives 4 + 24 / 25 = 4 and puzzle 26
  // gives 4 + 25 / 25 = 5.
  return firstSize + (puzzleNum - 1) / puzzlesPerSize;
}

const std::vector<SetPack>& setPacks() {
  // Built once, on the first call, and never changed, so the pointers from findSetPack stay valid.
  static const std::vector<SetPack> packs = [] {
    std::vector<SetPack> out;
    for (int page = 1; page <= 2; ++page) {
      const std::string letter = page == 1 ? "p" : "t";
      for (int pageIndex = 1; pageIndex <= 8; ++pageIndex) {
        SetPack pack;
        pack.id = joinText(letter, "_", pageIndex);
        pack.page = page;
        pack.pageIndex = pageIndex;
        pack.firstSize = page == 1 ? 4 : 9;
        pack.lastSize = page == 1 ? 8 : 12;
        pack.isExtra = pageIndex > 4;
        // An extra pack is based on the one four places earlier on its page: index 6 of page 1
        // gives "p_2".
        pack.basePack = pack.isExtra ? joinText(letter, "_", pageIndex - 4) : pack.id;
        out.push_back(std::move(pack));
      }
    }
    return out;
  }();
  return packs;
}

const SetPack* findSetPack(std::string_view packID) {
  for (const SetPack& pack : setPacks()) {
    if (pack.id == packID) {
      return &pack;
    }
  }
  return nullptr;
}

PuzzleSetRead readPuzzleSet(const Record& document, bool full) {
  PuzzleSetRead out;
  if (!document.is_object()) {
    out.problems.emplace_back("the set is not a JSON object keyed by pack");
    return out;
  }
  for (const auto& [key, value] : document.items()) {
    if (!findSetPack(key)) {
      out.problems.push_back(joinText("pack ", key, " is not a pack of the catalogue"));
    }
  }
  for (const SetPack& pack : setPacks()) {
    // Creates the entry before any check, so a pack that is missing from the document still has an
    // empty list in the result.
    std::vector<CompressedPuzzle>& into = out.set[pack.id];
    const auto found = document.find(pack.id);
    if (found == document.end() || !found->is_array()) {
      out.problems.push_back(joinText("pack ", pack.id, " is missing or not a list"));
      continue;
    }
    const Record& list = *found;
    if (list.size() != static_cast<std::size_t>(pack.numPuzzles())) {
      out.problems.push_back(
          joinText("pack ", pack.id, " holds ", list.size(), " puzzles, not ", pack.numPuzzles()));
    }
    into.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      const int number = static_cast<int>(i) + 1;
      const std::optional<int> size = pack.sizeOf(number);
      // A position beyond the pack's number of puzzles has no size: it is read without the
      // playable check and without the cell count check below.
      Result<CompressedPuzzle> puzzle =
          full && size ? readStoredPuzzle(list[i], *size) : compressedPuzzleFromRecord(list[i]);
      // The light reader is not given the size, so the cell count is compared here: size 5 needs
      // 25 cells.
      if (puzzle && size &&
          puzzle.value->cells.size() != static_cast<std::size_t>(*size) * static_cast<std::size_t>(*size)) {
        puzzle = Result<CompressedPuzzle>::failure(joinText("its cells are not of size ", *size));
      }
      if (!puzzle) {
        out.problems.push_back(joinText("puzzle ", number, " of ", pack.id, ": ", puzzle.error));
        into.emplace_back();
        continue;
      }
      into.push_back(std::move(*puzzle.value));
    }
  }
  return out;
}

}  // namespace zarnick::puzzle
