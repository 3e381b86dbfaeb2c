// Pool files and puzzle sets are plain JSON a player can edit. Any text must either be refused with an
// error or decode to a puzzle that compresses back to an equivalent one, never read outside a grid.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "puzzle/puzzleFormat.hpp"

namespace {

using namespace zarnick::puzzle;

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void decodeAtSize(const CompressedPuzzle& data, int n) {
  int lines = 0;
  const auto expanded = decompressPuzzle(data, n, n, [&lines](std::string_view) { ++lines; });
  if (!expanded) {
    check(!expanded.error.empty() && lines == 1);
    return;
  }
  check(lines == 0);
  PuzzleGrids grids = createEmptyPuzzle(n + 1, n + 1);
  grids.cells = expanded.value->cells;
  if (expanded.value->solution) {
    grids.solution = *expanded.value->solution;
  }
  // Whatever start point the text used, the canonical form expands to the same grids.
  const auto compressed = compressPuzzle(grids);
  check(compressed.value.has_value());
  const auto again = decompressPuzzle(*compressed.value, n, n);
  check(again.value.has_value() && again.value->cells == grids.cells &&
        again.value->solution.has_value() == expanded.value->solution.has_value());
  if (again.value->solution) {
    check(*again.value->solution == grids.solution);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto puzzle = compressedPuzzleFromRecord(Record::parse(text.begin(), text.end(), nullptr, false));
  if (!puzzle) {
    check(!puzzle.error.empty());
    return 0;
  }
  const auto side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(puzzle.value->cells.size()))));
  decodeAtSize(*puzzle.value, side);
  // The size comes from the file's layout, not from the text; a mismatch must be refused, not read.
  decodeAtSize(*puzzle.value, 6);
  return 0;
}
