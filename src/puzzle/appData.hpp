// The game's fixed content: grid sizes and what each is worth, the sixteen quest packs, the nine time
// modes, the time limits, the player ranks with their score bands, the scoring limits and the set of
// 1800 designed puzzles. Read only: nothing here changes while the game runs.
//
// The puzzle set (its layout in puzzleSet.hpp) is compiled into the program from resources/puzzles.json,
// made by puzzlegen, and decoded once, by the first initialize(), which checks its shape and sizes; the
// full check of every puzzle is the tool's and the tests'.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/record.hpp"
#include "puzzle/puzzleFormat.hpp"
#include "puzzle/puzzleSet.hpp"

namespace zarnick::puzzle {

inline constexpr std::array<int, 9> puzzleSizes = {4, 5, 6, 7, 8, 9, 10, 11, 12};

// Indexed by stars: element 0 is one star, element 2 three.
struct SizeInfoEntry {
  std::array<int, 3> pointsPerStar;
  std::array<int, 3> coinsPerStar;
  std::array<int, 3> secondsPerStar;
};

// Grid size to the factor that turns a solution length into a draws limit.
using DrawsLimitFactors = std::map<int, double>;

struct NumColors {
  int ins = 1;
  int outs = 1;
  int any = 1;
};

struct PackEntry {
  std::string id;
  int index = 0;
  int page = 0;
  int pageIndex = 0;
  std::string name;
  std::string description;
  std::string style;
  bool isLockable = false;
  std::optional<std::string> productSuffix;
  bool isTablet = false;
  std::map<int, int> numPuzzlesBySize;
  NumColors numColors;
  DrawsLimitFactors drawsLimitFactors;

  // Every puzzle of the pack, all sizes.
  [[nodiscard]] int numPuzzles() const;
  // The fields as a record, for filters.
  [[nodiscard]] Record toRecord() const;
};

struct TimeModeEntry {
  std::string id;
  int index = 0;
  int page = 0;
  int pageIndex = 0;
  std::string name;
  std::string description;
  std::string style;
  bool isTablet = false;
  std::string timeLimitKey;
  std::vector<int> puzzleSizes;
  NumColors numColors;
  DrawsLimitFactors drawsLimitFactors;
};

struct TimeLimitEntry {
  int seconds = 0;
  std::string text;
};

struct RankEntry {
  std::string name;
  int minScore = 0;
  int maxScore = 0;
  int coinBonus = 0;
};

struct Scoring {
  int maxStars = 3;
  int maxScore = 28800;
};

struct PuzzleKey {
  std::string packID;
  int puzzleNum = 0;
  bool operator==(const PuzzleKey&) const = default;
};

// Pack id to the pack's puzzles expanded (the editor's form).
using ExpandedPuzzleSet = std::map<std::string, std::vector<ExpandedPuzzle>>;

class AppData {
 public:
  // Decodes the compiled-in puzzle set; later calls change nothing.
  void initialize(const LogFn& log = {});
  [[nodiscard]] bool isInitialized() const { return initialized_; }

  [[nodiscard]] static const SizeInfoEntry& puzzleSizeInfo(int size);
  // Packs in their overall order ("p_1" ... "p_8", "t_1" ... "t_8").
  [[nodiscard]] static const std::vector<PackEntry>& packInfo();
  [[nodiscard]] static const PackEntry* pack(std::string_view packID);
  // Time modes in their order ("s_4" ... "s_12").
  [[nodiscard]] static const std::vector<TimeModeEntry>& timeModeInfo();
  [[nodiscard]] static const TimeModeEntry* timeMode(std::string_view timeModeID);
  [[nodiscard]] static const std::map<std::string, TimeLimitEntry>& timeLimits();
  static constexpr std::string_view timeLimitDefault = "s60";
  // Lowest band first.
  [[nodiscard]] static const std::vector<RankEntry>& ranks();
  static constexpr Scoring scoring{};

  // The set as decoded by initialize(); empty before.
  [[nodiscard]] const PuzzleSet& puzzles() const { return puzzles_; }
  // The stored puzzle; none for a pack or number outside the set.
  [[nodiscard]] const CompressedPuzzle* puzzle(std::string_view packID, int puzzleNum) const;

  // The grid size of a pack's puzzle by its place in the pack's blocks of sizes; none for a pack or
  // number outside the catalogue.
  [[nodiscard]] static std::optional<int> getPuzzleSize(std::string_view packID, int puzzleNum);
  // The even number nearest to solutionLength times the size's factor plus 0.5, halves upwards.
  [[nodiscard]] static int getPuzzleDrawsLimit(const DrawsLimitFactors& factors, int size,
                                               int solutionLength);
  // The ids of the packs whose fields equal every field of the filter (all without one), in order.
  [[nodiscard]] static std::vector<std::string> getPacksAsArray(const Record& filter = Record());
  // Position k - 1 holds the pack at pageIndex k; empty for a page without packs.
  [[nodiscard]] static std::vector<std::string> getPacksByPageAsArray(int page);
  [[nodiscard]] static std::vector<std::string> getTimeModesByPageAsArray(int page);
  // An older progress key (a two-character prefix and a grid size, such as "c_4" or "e_9", with the
  // puzzles of that size numbered 1 to 100) to today's pack and number; none for a key or number
  // that layout never had.
  [[nodiscard]] static std::optional<PuzzleKey> relocatePuzzle(std::string_view oldPackID, int oldNum);
  // An older time-mode key (a grid size) to today's time mode: 4 gives "s_4".
  [[nodiscard]] static std::string relocateTime(int oldKey);

  // The editor's conversions of a whole set; a puzzle that does not convert is left out, with a log line.
  [[nodiscard]] static PuzzleSet compressPuzzleData(const ExpandedPuzzleSet& set, const LogFn& log = {});
  [[nodiscard]] static ExpandedPuzzleSet decompressPuzzleData(const PuzzleSet& set, const LogFn& log = {});

 private:
  PuzzleSet puzzles_;
  bool initialized_ = false;
};

// The set's JSON text as compiled in.
[[nodiscard]] std::string_view embeddedPuzzleSetText();

}  // namespace zarnick::puzzle
