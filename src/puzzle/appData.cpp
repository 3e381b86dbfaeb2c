/*
 * Builds the fixed catalogue of sizes, packs, time modes, time limits and ranks as function-local
 * tables, made on the first call and shared by reference afterwards. Pack entries combine
 * setPacks() with a table of four styles, and the lookups by id, page or filter walk the finished
 * lists. These static functions need no AppData object, whereas puzzle() reads puzzles_, which
 * stays empty until initialize() has run. The other functions compute draws limits, turn older
 * progress keys into today's and convert whole puzzle sets between compressed and expanded form.
 */
#include "puzzle/appData.hpp"

#include "core/plimLib.hpp"

#include <cmath>
#include <utility>

#include "puzzle/joinText.hpp"

namespace zarnick::puzzle {

namespace {

DrawsLimitFactors standardFactors() {
  DrawsLimitFactors factors;
  for (const int size : puzzleSizes) {
    factors[size] = 1.1;
  }
  return factors;
}

// Differs from the standard factors at size 4 only. A solution of length 10 gets a limit of 14
// there (13.5 to the nearest even number) instead of 12 (from 11.5).
DrawsLimitFactors starterFactors() {
  DrawsLimitFactors factors = standardFactors();
  factors[4] = 1.3;
  return factors;
}

std::vector<PackEntry> makePacks() {
  struct Style {
    const char* name;
    const char* description;
    const char* extraDescription;  // after the puzzle count
    const char* style;
    NumColors colors;
  };
  static const std::array<Style, 4> styles = {{
      {"classic",
       "'ins' and 'outs' each come in one color.",
       " puzzles with 'ins' and 'outs' in one color",
       "2 Color",
       {1, 1, 1}},
      {"tricky", "'ins' come in two colors!", " puzzles with 'ins' in two colors", "3 Color", {2, 1, 1}},
      {"challenge",
       "'ins' and 'outs' both come in two colors!",
       " puzzles with 'ins' and 'outs' in two colors",
       "4 Color",
       {2, 2, 1}},
      {"crazy",
       "even the blanks come in two colors!",
       " puzzles with everything in two colors",
       "5 Color",
       {2, 2, 2}},
  }};
  std::vector<PackEntry> packs;
  for (const SetPack& set : setPacks()) {
    // The four styles repeat along a page: pageIndex 1 and 5 both give element 0, pageIndex 4 and
    // 8 element 3. The order of the table therefore decides which pack gets which style.
    const Style& style = styles[static_cast<std::size_t>((set.pageIndex - 1) % 4)];
    PackEntry pack;
    pack.id = set.id;
    // Numbers the packs across pages, counting eight to a page: page 2 with pageIndex 3 gives 11.
    pack.index = (set.page - 1) * 8 + set.pageIndex;
    pack.page = set.page;
    pack.pageIndex = set.pageIndex;
    pack.name = set.isExtra ? joinText("extra ", style.name) : std::string(style.name);
    // The extra descriptions begin with a space because the puzzle count is put directly in front
    // of them.
    pack.description =
        set.isExtra ? joinText(set.numPuzzles(), style.extraDescription) : std::string(style.description);
    pack.style = style.style;
    pack.isLockable = set.isExtra;
    if (set.isExtra) {
      pack.productSuffix = joinText("unlock_", pack.id);
    }
    pack.isTablet = set.page == 2;
    // Both ends of the size range are included, so a pack from 4 to 8 has five entries.
    for (int size = set.firstSize; size <= set.lastSize; ++size) {
      pack.numPuzzlesBySize[size] = puzzlesPerSize;
    }
    pack.numColors = style.colors;
    pack.drawsLimitFactors = pack.id == "p_1" ? starterFactors() : standardFactors();
    packs.push_back(std::move(pack));
  }
  return packs;
}

std::vector<TimeModeEntry> makeTimeModes() {
  std::vector<TimeModeEntry> modes;
  for (const int size : puzzleSizes) {
    TimeModeEntry mode;
    mode.id = joinText("s_", size);
    // Sizes start at 4 and positions at 1, so size 4 becomes 1 and size 12 becomes 9.
    mode.index = size - 3;
    mode.page = 1;
    mode.pageIndex = size - 3;
    mode.name = joinText(size, "x", size);
    mode.style = "2 Color";
    mode.isTablet = size >= 9;
    mode.timeLimitKey = "s60";
    mode.puzzleSizes = {size};
    mode.drawsLimitFactors = standardFactors();
    modes.push_back(std::move(mode));
  }
  return modes;
}

// The ids of one page's entries, each at its pageIndex.
template <typename Entry>
std::vector<std::string> idsOfPage(const std::vector<Entry>& entries, int page) {
  std::vector<std::string> ids;
  for (const Entry& e : entries) {
    if (e.page == page) {
      // Growing on demand lets entries arrive in any order; a position that no entry fills stays
      // an empty string. A pageIndex must be at least 1, since 1 is subtracted from it to get the
      // element.
      if (ids.size() < static_cast<std::size_t>(e.pageIndex)) {
        ids.resize(static_cast<std::size_t>(e.pageIndex));
      }
      ids[static_cast<std::size_t>(e.pageIndex - 1)] = e.id;
    }
  }
  return ids;
}

}  // namespace

int PackEntry::numPuzzles() const {
  int total = 0;
  for (const auto& [size, count] : numPuzzlesBySize) {
    total += count;
  }
  return total;
}

// Sizes become string keys, as record keys are text. The id and the draws limit factors are not
// copied, so a filter naming either one matches no pack.
Record PackEntry::toRecord() const {
  Record bySize = Record::object();
  for (const auto& [size, count] : numPuzzlesBySize) {
    bySize[std::to_string(size)] = count;
  }
  Record out{{"index", index},
             {"page", page},
             {"pageIndex", pageIndex},
             {"name", name},
             {"description", description},
             {"style", style},
             {"isLockable", isLockable},
             {"isTablet", isTablet},
             {"numPuzzlesBySize", bySize},
             {"numColors", {{"ins", numColors.ins}, {"outs", numColors.outs}, {"any", numColors.any}}}};
  // The key is left out, not stored as null, when there is no suffix; a filter on productSuffix
  // can then match only packs that have one.
  if (productSuffix) {
    out["productSuffix"] = *productSuffix;
  }
  return out;
}

// Row 0 belongs to size 4, so size 9 reads row 5. A size outside 4 to 12 gets a shared entry of
// zeros, which means the caller always receives a valid reference.
const SizeInfoEntry& AppData::puzzleSizeInfo(int size) {
  static const std::array<SizeInfoEntry, 9> table = {{
      {{2, 4, 8}, {1, 2, 4}, {2, 2, 2}},
      {{2, 5, 10}, {1, 3, 5}, {3, 3, 3}},
      {{3, 6, 12}, {2, 3, 6}, {4, 4, 4}},
      {{3, 7, 14}, {2, 4, 7}, {5, 5, 5}},
      {{4, 8, 16}, {2, 4, 8}, {6, 6, 6}},
      {{4, 9, 18}, {2, 5, 9}, {8, 8, 8}},
      {{5, 10, 20}, {3, 5, 10}, {10, 10, 10}},
      {{5, 11, 22}, {3, 6, 11}, {12, 12, 12}},
      {{6, 12, 24}, {3, 6, 12}, {15, 15, 15}},
  }};
  static const SizeInfoEntry none{};
  if (size < puzzleSizes.front() || size > puzzleSizes.back()) {
    return none;
  }
  return table[static_cast<std::size_t>(size - puzzleSizes.front())];
}

const std::vector<PackEntry>& AppData::packInfo() {
  static const std::vector<PackEntry> packs = makePacks();
  return packs;
}

// The pointer refers into the static list and stays valid while the program runs; an unknown id
// gives nullptr.
const PackEntry* AppData::pack(std::string_view packID) {
  for (const PackEntry& p : packInfo()) {
    if (p.id == packID) {
      return &p;
    }
  }
  return nullptr;
}

const std::vector<TimeModeEntry>& AppData::timeModeInfo() {
  static const std::vector<TimeModeEntry> modes = makeTimeModes();
  return modes;
}

const TimeModeEntry* AppData::timeMode(std::string_view timeModeID) {
  for (const TimeModeEntry& m : timeModeInfo()) {
    if (m.id == timeModeID) {
      return &m;
    }
  }
  return nullptr;
}

const std::map<std::string, TimeLimitEntry>& AppData::timeLimits() {
  static const std::map<std::string, TimeLimitEntry> limits = {{"s60", {60, "one minute"}},
                                                               {"s120", {120, "two minutes"}}};
  return limits;
}

const std::vector<RankEntry>& AppData::ranks() {
  // Each band starts one point above the end of the band before it, so no score falls between two.
  // The last band holds the single score 28800, which equals scoring.maxScore; change the two
  // together.
  static const std::vector<RankEntry> table = {
      {"beginner", 0, 99, 0},          {"amateur", 100, 299, 50},       {"pro", 300, 649, 75},
      {"expert", 650, 1299, 100},      {"wizard", 1300, 2199, 150},     {"guru", 2200, 3699, 200},
      {"master", 3700, 5799, 250},     {"hero", 5800, 8999, 300},       {"genius", 9000, 14399, 350},
      {"champion", 14400, 28799, 400}, {"immortal", 28800, 28800, 500},
  };
  return table;
}

void AppData::initialize(const LogFn& log) {
  if (initialized_) {
    return;
  }
  // Set before decoding, so a second call returns at once even if the first one was cut short by
  // an exception.
  initialized_ = true;
  PuzzleSetRead read = readPuzzleSet(record::decode(embeddedPuzzleSetText()), false);
  // Problems are only reported; whatever set the read produced is taken over below.
  if (log) {
    for (const std::string& problem : read.problems) {
      log("Puzzle set: " + problem);
    }
  }
  puzzles_ = std::move(read.set);
}

const CompressedPuzzle* AppData::puzzle(std::string_view packID, int puzzleNum) const {
  const auto found = puzzles_.find(std::string(packID));
  // The test for a missing pack must come first, because the size is read through the iterator.
  // Numbers run from 1 to the length of the list.
  if (found == puzzles_.end() || puzzleNum < 1 || puzzleNum > static_cast<int>(found->second.size())) {
    return nullptr;
  }
  return &found->second[static_cast<std::size_t>(puzzleNum - 1)];
}

// Works from the catalogue and not from the decoded set, so it can answer before initialize().
std::optional<int> AppData::getPuzzleSize(std::string_view packID, int puzzleNum) {
  const SetPack* p = findSetPack(packID);
  return p ? p->sizeOf(puzzleNum) : std::nullopt;
}

int AppData::getPuzzleDrawsLimit(const DrawsLimitFactors& factors, int size, int solutionLength) {
  const auto found = factors.find(size);
  // A size without an entry falls back to the standard factor. With 1.1, a solution of length 5
  // gives 5.5 + 0.5 = 6 and so a limit of 6.
  const double factor = found == factors.end() ? 1.1 : found->second;
  return static_cast<int>(core::plimLib::roundToNearest(solutionLength * factor + 0.5, 2));
}

std::vector<std::string> AppData::getPacksAsArray(const Record& filter) {
  std::vector<std::string> ids;
  for (const PackEntry& p : packInfo()) {
    bool matches = true;
    // A filter that is not an object, like the default one, leaves every pack matching, as does an
    // empty object.
    if (filter.is_object()) {
      const Record fields = p.toRecord();
      for (const auto& [key, value] : filter.items()) {
        // The contains test guards the lookup, so a key the record lacks makes the pack fail.
        // Nested values such as numColors have to be equal as a whole.
        matches = matches && fields.contains(key) && fields[key] == value;
      }
    }
    if (matches) {
      ids.push_back(p.id);
    }
  }
  return ids;
}

std::vector<std::string> AppData::getPacksByPageAsArray(int page) {
  return idsOfPage(packInfo(), page);
}

std::vector<std::string> AppData::getTimeModesByPageAsArray(int page) {
  return idsOfPage(timeModeInfo(), page);
}

std::optional<PuzzleKey> AppData::relocatePuzzle(std::string_view oldPackID, int oldNum) {
  if (oldPackID.size() < 3 || oldPackID[1] != '_' || oldNum < 1 || oldNum > 100) {
    return std::nullopt;
  }
  int n = 0;
  for (const char c : oldPackID.substr(2)) {
    // Testing n before the multiplication keeps a long run of digits from overflowing the int.
    if (c < '0' || c > '9' || n > 100) {
      return std::nullopt;
    }
    n = n * 10 + (c - '0');
  }
  if (n < puzzleSizes.front() || n > puzzleSizes.back()) {
    return std::nullopt;
  }
  // Sizes 4 to 8 go to the "p" packs and 9 to 12 to the "t" packs; base is the first size of the
  // group.
  const int base = n <= 8 ? 4 : 9;
  const bool extra = oldPackID.substr(0, 2) == "e_";
  // The 100 old numbers of a size are spread over four packs, 25 to each, and the "e_" prefix
  // selects packs 5 to 8. For "e_10" and 60 this is 59 / 25 + 1 + 4 = 7.
  const int packNumber = (oldNum - 1) / 25 + 1 + (extra ? 4 : 0);
  // Inside the pack, each size below n takes up 25 places: "e_10" and 60 give 10 + 25 * 1 = 35,
  // hence "t_7" number 35. The 25 must agree with puzzlesPerSize.
  const int puzzleNum = (oldNum - 1) % 25 + 1 + 25 * (n - base);
  return PuzzleKey{joinText(std::string(1, base == 4 ? 'p' : 't'), "_", packNumber), puzzleNum};
}

std::string AppData::relocateTime(int oldKey) {
  return joinText("s_", oldKey);
}

PuzzleSet AppData::compressPuzzleData(const ExpandedPuzzleSet& set, const LogFn& log) {
  PuzzleSet out;
  for (const auto& [packID, list] : set) {
    // Creating the list before the loop keeps a pack in the result even when none of its puzzles
    // converts.
    std::vector<CompressedPuzzle>& into = out[packID];
    for (const ExpandedPuzzle& puzzle : list) {
      PuzzleGrids grids = createEmptyPuzzle(puzzle.cells.width() + 1, puzzle.cells.height() + 1);
      grids.cells = puzzle.cells;
      if (puzzle.solution) {
        grids.solution = *puzzle.solution;
      }
      auto compressed = compressPuzzle(grids);
      if (compressed) {
        // A puzzle's number is its place in this list, so leaving one out moves the later ones
        // down by one.
        into.push_back(std::move(*compressed.value));
      } else if (log) {
        log(joinText("Left out a puzzle of ", packID, ": ", compressed.error));
      }
    }
  }
  return out;
}

ExpandedPuzzleSet AppData::decompressPuzzleData(const PuzzleSet& set, const LogFn& log) {
  ExpandedPuzzleSet out;
  for (const auto& [packID, list] : set) {
    std::vector<ExpandedPuzzle>& into = out[packID];
    for (const CompressedPuzzle& puzzle : list) {
      // The grid is taken to be square, with the side recovered from the cell count: 81 cells give
      // 9. Rounding keeps a root slightly below a whole number from being cut to the next lower
      // size.
      const int size = static_cast<int>(std::lround(std::sqrt(static_cast<double>(puzzle.cells.size()))));
      auto expanded = decompressPuzzle(puzzle, size, size, log);
      if (expanded) {
        into.push_back(std::move(*expanded.value));
      }
    }
  }
  return out;
}

}  // namespace zarnick::puzzle
