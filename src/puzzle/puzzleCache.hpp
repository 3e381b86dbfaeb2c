// The pools of generated puzzles that the time trial plays: one per difficulty ("easy", "difficult"),
// by grid size, each with a fixed capacity (puzzlePool.hpp), kept compressed in memory and saved in
// "puzzleCache_easy.txt" and "puzzleCache_difficult.txt" (plain, so a player may edit them). A puzzle
// handed out leaves its pool, so each is played at most once. Generating takes an unpredictable time,
// so the pools are topped up in slices bounded by a time budget: up to a few seconds while the game
// loads, one frame at a time after a round. The first launch starts from copies shipped with the game.
//
// The pool files meet outside input: a file that does not load, or whose data is not a list by grid
// size, counts as nothing loaded and the shipped copy is read instead; within a file, a slot that is
// not a list and an entry that is not a playable puzzle of its slot's size are skipped with a log line.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/plimLib.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "puzzle/puzzleFormat.hpp"
#include "puzzle/puzzleManager.hpp"
#include "puzzle/puzzlePool.hpp"

namespace zarnick::core {
class AppConfig;
class Storage;
}  // namespace zarnick::core

namespace zarnick::puzzle {

struct PuzzleCacheServices {
  core::Storage& storage;
  const core::Logger& log;
  // Measures the refill budget.
  const platform::Clock& clock;
  platform::EventBus& bus;
  // "cache" / "maxRefillTime" / "loading": the budget of initialize().
  const core::AppConfig& appConfig;
  // Draws the positions handed out and drives the generator.
  RandomSource& random;
};

struct PuzzleCacheParams {
  core::LogPrefix logPrefix;        // the pool log prefix of the build (`cacheLog`)
  double frameLength = 1.0 / 60.0;  // seconds: the default refill budget
};

struct RefillOptions {
  std::optional<Difficulty> difficulty;  // only that pool
  std::optional<int> size;               // only that size
  std::optional<double> maxTime;         // seconds; default one frame
  int maxPuzzles = 1;
};

class PuzzleCache {
 public:
  // Longest loading budget honoured, whatever the configuration says.
  static constexpr double kMaxLoadingSeconds = 10;

  PuzzleCache(PuzzleCacheServices services, PuzzleCacheParams params);

  // Loads both pools (the documents files, else the shipped copies), refills them for the loading
  // budget, saves them, and from then on saves them on suspend and exit when something changed.
  void initialize();
  [[nodiscard]] bool isInitialized() const { return initialized_; }

  // Takes the puzzle at a 1-based position of the pool (default: a random one) out of the pool and
  // returns it expanded; none when the pool is empty or the position is not in it.
  [[nodiscard]] std::optional<ExpandedPuzzle> getPuzzle(Difficulty difficulty, int size,
                                                        std::optional<int> index = std::nullopt);
  // The pool's count over the size's capacity, 0 to 1; 1 when either is missing.
  [[nodiscard]] double getCacheFillPercent(std::optional<Difficulty> difficulty = std::nullopt,
                                           std::optional<int> size = std::nullopt) const;
  [[nodiscard]] static bool isCacheFull(const PuzzlePool& pool);
  // Generates into the pools below capacity within the limits; always counts a change. Returns the
  // number of puzzles made.
  int refillCaches(const RefillOptions& options = {});
  // Counts a change, so the pools are written at the next suspend or exit.
  void saveCache() { ++changes_; }
  // Writes both files now.
  void forceSave();
  // Reloads both pools from their documents files (dropping what changed since the last write) and
  // writes them back.
  void reset();
  void printCacheInfo(Difficulty difficulty) const;
  // Empties both pools, fills them to capacity and writes them.
  void generateCaches();

  [[nodiscard]] const PuzzlePool& pool(Difficulty difficulty) const { return pools_[slot(difficulty)]; }
  [[nodiscard]] int changeCount() const { return changes_; }

  [[nodiscard]] static std::string fileName(Difficulty difficulty);

 private:
  static std::size_t slot(Difficulty difficulty) { return difficulty == Difficulty::easy ? 0 : 1; }
  void load(Difficulty difficulty, bool allowShipped);
  bool generateInto(Difficulty difficulty, int size);
  void save(Difficulty difficulty) const;
  [[nodiscard]] double loadingBudget() const;
  void onSystem(const Record& event);

  PuzzleCacheServices s_;
  PuzzleCacheParams params_;
  std::array<PuzzlePool, 2> pools_{};
  int changes_ = 0;
  bool initialized_ = false;
  platform::Subscription systemEvents_;
};

}  // namespace zarnick::puzzle
