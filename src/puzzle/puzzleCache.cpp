/*
 * Keeps a stock of ready-made puzzles for each of two difficulties, sorted by grid size, so that a
 * puzzle can be handed out without generating it on the spot. The pools start from a saved or
 * shipped file, are topped up within a time budget and are written back as one file per
 * difficulty. Handing out a puzzle removes it and counts a change, and that count decides whether
 * suspend or exit needs a save. initialize() must run first: it loads before it refills, since a
 * load replaces the whole pool. Puzzles stay compressed while stored and are expanded only when
 * handed out.
 */
#include "puzzle/puzzleCache.hpp"

#include <cmath>
#include <utility>

#include "core/appConfig.hpp"
#include "core/storage.hpp"
#include "puzzle/joinText.hpp"

namespace zarnick::puzzle {

namespace {
// The order matters in refillCaches(): easy draws on the shared time budget first, and difficult
// gets what is left.
constexpr std::array<Difficulty, 2> kDifficulties = {Difficulty::easy, Difficulty::difficult};
}

PuzzleCache::PuzzleCache(PuzzleCacheServices services, PuzzleCacheParams params)
    : s_(services), params_(std::move(params)) {}

std::string PuzzleCache::fileName(Difficulty difficulty) {
  return joinText("puzzleCache_", toText(difficulty), ".txt");
}

void PuzzleCache::initialize() {
  for (const Difficulty difficulty : kDifficulties) {
    load(difficulty, true);
    printCacheInfo(difficulty);
  }
  changes_ = 0;
  RefillOptions options;
  options.maxTime = loadingBudget();
  options.maxPuzzles = 9999;
  refillCaches(options);
  forceSave();
  // The handler holds `this`, so the cache must stay at the same address while subscribed.
  systemEvents_ = s_.bus.onEach("system", [this](const Record& event) { onSystem(event); });
  initialized_ = true;
}

// With no puzzle taken since the last forceSave(), the write is skipped.
void PuzzleCache::onSystem(const Record& event) {
  const std::string type = record::text(event, "type");
  if ((type == "applicationSuspend" || type == "applicationExit") && changes_ > 0) {
    forceSave();
  }
}

// The result is in seconds. An infinite, NaN or negative setting falls back to 3, while 0 is
// accepted and makes the refill generate nothing. Larger values are cut to kMaxLoadingSeconds,
// which bounds how long loading can take.
double PuzzleCache::loadingBudget() const {
  constexpr double kDefault = 3;
  const double configured = s_.appConfig.number({"cache", "maxRefillTime", "loading"}, kDefault);
  if (!std::isfinite(configured) || configured < 0) {
    s_.log.log(params_.logPrefix, "Ignoring a loading refill time of", configured);
    return kDefault;
  }
  return std::min(configured, kMaxLoadingSeconds);
}

// Tries the saved file first and the shipped one only if the saved one yields nothing and
// allowShipped is set. With neither, the pool becomes empty, which is a valid state that a refill
// can fill.
void PuzzleCache::load(Difficulty difficulty, bool allowShipped) {
  const std::string name = fileName(difficulty);
  const auto readFrom = [&](platform::Dir dir) -> std::optional<PoolRead> {
    const core::LoadResult loaded = s_.storage.load({name, {}, dir, false, core::Shape::list});
    if (loaded.status && loaded.status->code == core::LoadStatus::kWrongShape) {
      s_.log.log(params_.logPrefix, joinText("The pool file ", name, " does not hold a list by grid size"));
    }
    if (record::isNothing(loaded.value)) {
      return std::nullopt;
    }
    PoolRead read = readPool(loaded.value);
    // A pool keeps at most its capacity of each size, the oldest first, so what it writes back can
    // always be read again.
    for (int size = minStoredSize; size <= maxStoredSize; ++size) {
      auto& list = read.pool[static_cast<std::size_t>(size)];
      const auto capacity = static_cast<std::size_t>(poolCapacity(size));
      if (list.size() > capacity) {
        // The message must be built before the erase, because it reports the original length. With
        // a capacity of 20 and 23 puzzles read, it says that the last 3 are left out.
        read.problems.push_back(joinText(list.size(), " puzzles of size ", size, " are more than the ",
                                         capacity, " a pool keeps; the last ", list.size() - capacity,
                                         " are left out"));
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(capacity), list.end());
      }
    }
    return read;
  };
  std::optional<PoolRead> read = readFrom(platform::Dir::Documents);
  if (!read && allowShipped) {
    read = readFrom(platform::Dir::Resources);
  }
  if (!read) {
    s_.log.log(params_.logPrefix, joinText("No ", toText(difficulty), " puzzle pool loaded; starting empty"));
    pools_[slot(difficulty)] = PuzzlePool{};
    return;
  }
  for (const std::string& problem : read->problems) {
    s_.log.log(params_.logPrefix, joinText(name, ": ", problem));
  }
  pools_[slot(difficulty)] = std::move(read->pool);
}

// Takes a puzzle out of the pool for good. The index counts from 1, and without one a random
// position is drawn. A bad size, an empty list or a position out of range returns nothing and
// leaves the pool and the change count untouched.
std::optional<ExpandedPuzzle> PuzzleCache::getPuzzle(Difficulty difficulty, int size,
                                                     std::optional<int> index) {
  if (size < minStoredSize || size > maxStoredSize) {
    s_.log.log(params_.logPrefix, joinText("No puzzle pool for size ", size));
    return std::nullopt;
  }
  auto& list = pools_[slot(difficulty)][static_cast<std::size_t>(size)];
  if (list.empty()) {
    s_.log.log(params_.logPrefix,
               joinText("Puzzle cache is empty for difficulty ", toText(difficulty), " and size ", size));
    return std::nullopt;
  }
  const int count = static_cast<int>(list.size());
  const int position = index ? *index : s_.random.uniform(1, count);
  if (position < 1 || position > count) {
    s_.log.log(params_.logPrefix, joinText("No puzzle ", position, " in the ", toText(difficulty),
                                           " cache for size ", size, ", which holds ", count));
    return std::nullopt;
  }
  ++changes_;
  const auto at = list.begin() + (position - 1);
  // Moved out before the erase, which invalidates the iterator and destroys the element.
  CompressedPuzzle puzzle = std::move(*at);
  list.erase(at);
  s_.log.log(params_.logPrefix,
             joinText("Returning puzzle ", position, " from ", toText(difficulty), " cache for size ", size));
  // Every entry was checked when it entered the pool, so this expands.
  auto expanded = decompressPuzzle(puzzle, size, size);
  if (!expanded) {
    return std::nullopt;
  }
  return std::move(*expanded.value);
}

// A fraction despite the name: 3 puzzles of a capacity of 4 give 0.75. A missing argument or a
// size with no capacity counts as full, which also keeps the division away from zero.
double PuzzleCache::getCacheFillPercent(std::optional<Difficulty> difficulty, std::optional<int> size) const {
  if (!difficulty || !size || poolCapacity(*size) == 0) {
    return 1;
  }
  const auto count = static_cast<double>(pools_[slot(*difficulty)][static_cast<std::size_t>(*size)].size());
  return count / poolCapacity(*size);
}

// One size below its capacity is enough to make the whole pool not full.
bool PuzzleCache::isCacheFull(const PuzzlePool& pool) {
  for (int size = minStoredSize; size <= maxStoredSize; ++size) {
    if (static_cast<int>(pool[static_cast<std::size_t>(size)].size()) < poolCapacity(size)) {
      return false;
    }
  }
  return true;
}

// Appends at the back, which keeps each list oldest first, the order load() relies on when it
// trims. On failure the pool is unchanged and the caller must stop or move on.
bool PuzzleCache::generateInto(Difficulty difficulty, int size) {
  // Built in place as the argument: g++ 12 with the sanitizers takes a moved options record for one
  // whose stored puzzle is read uninitialised.
  auto puzzle = createPuzzle(PuzzleOptions{
      .widthPoints = size + 1, .heightPoints = size + 1, .difficulty = difficulty, .random = &s_.random});
  if (!puzzle) {
    s_.log.log(params_.logPrefix, "Could not generate a puzzle:", puzzle.error);
    return false;
  }
  auto compressed = compressPuzzle(puzzle.value->grids());
  if (!compressed) {
    s_.log.log(params_.logPrefix, "Could not store a generated puzzle:", compressed.error);
    return false;
  }
  pools_[slot(difficulty)][static_cast<std::size_t>(size)].push_back(std::move(*compressed.value));
  return true;
}

// One time budget, in seconds, and one puzzle limit span all difficulties and sizes; without
// maxTime the budget is one frame length. Returns the number of puzzles made.
int PuzzleCache::refillCaches(const RefillOptions& options) {
  const double start = s_.clock.nowMs();
  const double budgetMs = options.maxTime.value_or(params_.frameLength) * 1000;
  int made = 0;
  for (const Difficulty difficulty : kDifficulties) {
    PuzzlePool& pool = pools_[slot(difficulty)];
    if ((options.difficulty && *options.difficulty != difficulty) || isCacheFull(pool)) {
      continue;
    }
    for (int size = minStoredSize; size <= maxStoredSize; ++size) {
      if (options.size && *options.size != size) {
        continue;
      }
      const auto& list = pool[static_cast<std::size_t>(size)];
      // The clock is read only between puzzles, so one begun just in time may run past the budget.
      // `list` refers to the pool that generateInto() extends, so its size is current on each
      // pass.
      while (static_cast<int>(list.size()) < poolCapacity(size) && s_.clock.nowMs() - start < budgetMs &&
             made < options.maxPuzzles) {
        if (!generateInto(difficulty, size)) {
          // Gives up on this size only; the next size still gets its turn.
          break;
        }
        ++made;
        printCacheInfo(difficulty);
      }
    }
  }
  saveCache();
  return made;
}

void PuzzleCache::save(Difficulty difficulty) const {
  if (!s_.storage.save(
          {fileName(difficulty), poolToRecord(pools_[slot(difficulty)]), platform::Dir::Documents, false})) {
    s_.log.log(params_.logPrefix, joinText("Could not write ", fileName(difficulty)));
  }
}

void PuzzleCache::forceSave() {
  for (const Difficulty difficulty : kDifficulties) {
    save(difficulty);
  }
  changes_ = 0;
}

// Goes back to the pools as last saved, without the shipped files, so a difficulty with no saved
// file ends up empty. Nothing is refilled here.
void PuzzleCache::reset() {
  for (const Difficulty difficulty : kDifficulties) {
    load(difficulty, false);
  }
  forceSave();
}

void PuzzleCache::printCacheInfo(Difficulty difficulty) const {
  // Leaves before building the line, as refillCaches() calls this after every puzzle made.
  if (s_.log.silenced() || !params_.logPrefix) {
    return;
  }
  std::string line = joinText(toText(difficulty), " Cache - ");
  for (int size = minStoredSize; size <= maxStoredSize; ++size) {
    line += joinText(size, ":", pools_[slot(difficulty)][static_cast<std::size_t>(size)].size(), "   ");
  }
  s_.log.log(params_.logPrefix, line);
}

// Rebuilds both pools from nothing with no time limit, so it can run long.
void PuzzleCache::generateCaches() {
  for (const Difficulty difficulty : kDifficulties) {
    PuzzlePool& pool = pools_[slot(difficulty)];
    pool = PuzzlePool{};
    for (int size = minStoredSize; size <= maxStoredSize; ++size) {
      while (static_cast<int>(pool[static_cast<std::size_t>(size)].size()) < poolCapacity(size)) {
        if (!generateInto(difficulty, size)) {
          // Returning here skips the final forceSave(), so the files keep their earlier pools
          // while memory holds the partly built ones.
          return;
        }
        s_.log.log(params_.logPrefix, toText(difficulty), size, pool[static_cast<std::size_t>(size)].size());
      }
    }
  }
  forceSave();
}

}  // namespace zarnick::puzzle
