// The pools: loading (documents file, shipped copy, damaged files), handing puzzles out, refilling
// within a budget, saving in batches, reset; and the shipped pools themselves.
#include "puzzle/puzzleCache.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "contentFixture.hpp"
#include "puzzle/puzzleCheck.hpp"

namespace zarnick::puzzle {
namespace {

using testkit::generated;

constexpr const char* kPrefix = "CACHE:";

// A pool list with `counts[size]` generated puzzles of each size.
Record poolWith(const std::map<int, int>& counts, Difficulty difficulty = Difficulty::easy) {
  // The seed depends only on size and position, so equal arguments give equal puzzles. Tests use
  // this to rebuild a list they have saved and compare entries with it.
  PuzzlePool pool;
  for (const auto& [size, count] : counts) {
    for (int i = 0; i < count; ++i) {
      pool[static_cast<std::size_t>(size)].push_back(
          generated(size, difficulty, static_cast<std::uint32_t>(100 * size + i)));
    }
  }
  // In the record form the list for a size stands at index size - 1, so size 4 is at 3. In the
  // pool itself the index is the size.
  return poolToRecord(pool);
}

int count(const PuzzlePool& pool, int size) {
  return static_cast<int>(pool[static_cast<std::size_t>(size)].size());
}

// The members are public because the cases below hold lambdas that reach them through a
// PuzzleCacheTest reference, which protected access would not allow from inside a test's own
// derived class.
class PuzzleCacheTest : public testkit::ContentFixture {
 public:
  // Only constructs the cache, so the caller can set the budget clock before initialize() starts
  // to use it.
  PuzzleCache& make() {
    cache = std::make_unique<PuzzleCache>(
        PuzzleCacheServices{storage, logger, budgetClock, runtime.bus(), appConfig, source},
        PuzzleCacheParams{kPrefix, 1.0 / 60});
    return *cache;
  }
  // initialize() with a budget clock that has run out at its first look, so nothing is generated.
  PuzzleCache& loadOnly() {
    budgetClock.step = 1e9;
    make().initialize();
    // From here on the clock stands still, so a later refill is limited by its count alone until a
    // test sets a new step.
    budgetClock.step = 0;
    return *cache;
  }
  void saveFile(Difficulty difficulty, const Record& data) {
    ASSERT_TRUE(storage.save({PuzzleCache::fileName(difficulty), data, platform::Dir::Documents, false}));
  }
  // The game never writes its resources; the test puts its shipped copies there by hand.
  void shipFile(Difficulty difficulty, const Record& data) {
    std::ofstream out(shipped.path() / PuzzleCache::fileName(difficulty));
    // Uses the storage's own envelope, so the shipped copy has the form that a load expects.
    out << storage.envelopeText(data, false);
    ASSERT_TRUE(out.good());
  }
  // A pool is a list and not an object, so the load has to ask for that shape.
  Record savedPool(Difficulty difficulty) {
    return storage
        .load({PuzzleCache::fileName(difficulty), {}, platform::Dir::Documents, false, core::Shape::list})
        .value;
  }

  std::unique_ptr<PuzzleCache> cache;
};

TEST_F(PuzzleCacheTest, LoadingTakesTheDocumentsFileElseTheShippedCopy) {
  struct Case {
    std::string name;
    std::function<void(PuzzleCacheTest&)> prepare;
    // The puzzles expected after loading, for two sizes of the easy pool and one of the difficult
    // pool.
    int easy4, easy5, difficult4;
    std::string logLine;  // a fragment the log must hold; empty for none
  };
  const Record shippedEasy = poolWith({{4, 3}, {5, 2}});
  const Record shippedDifficult = poolWith({{4, 1}}, Difficulty::difficult);
  const std::vector<Case> cases = {
      {"first launch: the shipped copies", [](PuzzleCacheTest&) {}, 3, 2, 1, ""},
      {"the documents file wins",
       [](PuzzleCacheTest& t) {
         t.saveFile(Difficulty::easy, poolWith({{4, 1}}));
       },
       1, 0, 1, ""},
      {"a documents file that is not a list by size",
       [](PuzzleCacheTest& t) {
         // Valid JSON of the wrong shape: the sizes are keys of an object. The whole file is given
         // up and the shipped copy is used, hence 3 and 2 puzzles.
         t.saveFile(Difficulty::easy, Record{{"4", Record::array()}});
       },
       3, 2, 1, "does not hold a list by grid size"},
      {"a documents file that is not JSON",
       [](PuzzleCacheTest& t) { ASSERT_TRUE(t.files.write("puzzleCache_easy.txt", "[[{\"cells\":")); }, 3, 2,
       1, ""},
      {"a slot that is not a list is skipped",
       [](PuzzleCacheTest& t) {
         // Index 4 is the slot of size 5. Only that slot is lost; the two puzzles of size 4 still
         // load.
         Record pool = poolWith({{4, 2}});
         pool[4] = "lots";
         t.saveFile(Difficulty::easy, pool);
       },
       2, 0, 1, "puzzles of size 5 are not a list"},
      {"a puzzle in the wrong size slot is skipped",
       [](PuzzleCacheTest& t) {
         Record pool = poolWith({{4, 2}, {5, 1}});
         // A 5 by 5 puzzle has 25 cells where size 4 needs 16. It becomes the third entry of the
         // wrong slot and is skipped there, while its original stays valid in its own slot.
         pool[3].push_back(pool[4][0]);
         t.saveFile(Difficulty::easy, pool);
       },
       2, 1, 1, "puzzle 3 of size 4 is skipped: cells text has 25 characters"},
      {"a puzzle whose clue lies on the wrong side is skipped",
       [](PuzzleCacheTest& t) {
         Record pool = poolWith({{4, 2}});
         std::string cells = pool[3][1]["cells"].get<std::string>();
         // Changing one clue letter keeps the length and the set of letters intact, so only a
         // check of where clues may lie can reject the puzzle.
         const std::size_t at = cells.find('O');
         cells[at] = 'I';
         pool[3][1]["cells"] = cells;
         t.saveFile(Difficulty::easy, pool);
       },
       1, 0, 1, "puzzle 2 of size 4 is skipped: clue I"},
      {"entries that are not puzzles are skipped",
       [](PuzzleCacheTest& t) {
         Record pool = poolWith({{4, 1}});
         pool[3].push_back(17);
         pool[3].push_back({{"cells", "IIII"}});
         t.saveFile(Difficulty::easy, pool);
       },
       1, 0, 1, "puzzle 2 of size 4 is skipped: not a JSON object"},
      {"more puzzles of a size than a pool keeps: the oldest are kept",
       [](PuzzleCacheTest& t) {
         // The capacity for size 4 is 150, so 153 are written and the last three are dropped on
         // loading.
         t.saveFile(Difficulty::easy, poolWith({{4, poolCapacity(4) + 3}}));
       },
       poolCapacity(4), 0, 1,
       "153 puzzles of size 4 are more than the 150 a pool keeps; the last 3 are left out"},
      {"no file anywhere: an empty pool",
       [](PuzzleCacheTest& t) {
         ASSERT_TRUE(std::filesystem::remove(t.shipped.path() / "puzzleCache_easy.txt"));
       },
       0, 0, 1, "No easy puzzle pool loaded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both shipped files are written anew each time because a case may delete one. The documents
    // files have to go as well: every load leaves one behind, and it would win over the shipped
    // copy in the next case.
    ASSERT_NO_FATAL_FAILURE(shipFile(Difficulty::easy, shippedEasy));
    ASSERT_NO_FATAL_FAILURE(shipFile(Difficulty::difficult, shippedDifficult));
    files.remove("puzzleCache_easy.txt");
    files.remove("puzzleCache_difficult.txt");
    captured.clear();
    // A failed ASSERT in a helper or lambda only leaves that function. The wrapper makes it end
    // the test as well.
    ASSERT_NO_FATAL_FAILURE(c.prepare(*this));
    PuzzleCache& pc = loadOnly();
    EXPECT_EQ(count(pc.pool(Difficulty::easy), 4), c.easy4);
    EXPECT_EQ(count(pc.pool(Difficulty::easy), 5), c.easy5);
    EXPECT_EQ(count(pc.pool(Difficulty::difficult), 4), c.difficult4);
    if (!c.logLine.empty()) {
      EXPECT_TRUE(logged(c.logLine)) << c.logLine;
    }
    // What was loaded is written to the documents folder at once, sound entries only.
    EXPECT_EQ(readPool(savedPool(Difficulty::easy)).pool, pc.pool(Difficulty::easy));
    EXPECT_TRUE(readPool(savedPool(Difficulty::easy)).problems.empty());
    EXPECT_EQ(pc.changeCount(), 0);
  }
}

TEST_F(PuzzleCacheTest, GetPuzzleTakesTheEntryOutAndAnEmptyPoolGivesNone) {
  saveFile(Difficulty::easy, poolWith({{4, 1}, {6, 4}}));
  PuzzleCache& pc = loadOnly();
  // Index 5 holds size 6. The list is generated again from the same seeds, so it equals the one
  // saved above.
  const Record six = poolWith({{6, 4}})[5];

  // An explicit position removes exactly that entry; the later ones move up.
  const auto third = pc.getPuzzle(Difficulty::easy, 6, 3);
  ASSERT_TRUE(third.has_value());
  const auto expected = decompressPuzzle(*compressedPuzzleFromRecord(six[2]).value, 6, 6);
  EXPECT_EQ(third->cells, expected.value->cells);
  EXPECT_EQ(third->solution, expected.value->solution);
  // A reference to the live pool and not a copy, so the size check after the failed requests sees
  // whatever they did.
  const auto& left = pc.pool(Difficulty::easy)[6];
  ASSERT_EQ(left.size(), 3U);
  EXPECT_EQ(toRecord(left[2]), six[3]);
  EXPECT_TRUE(logged("Returning puzzle 3 from easy cache for size 6"));
  // Positions run from 1 to the number left, here 3, so both 4 and 0 are refused without removing
  // anything.
  EXPECT_FALSE(pc.getPuzzle(Difficulty::easy, 6, 4).has_value());  // past the end
  EXPECT_FALSE(pc.getPuzzle(Difficulty::easy, 6, 0).has_value());
  EXPECT_EQ(left.size(), 3U);

  // The last puzzle of a pool, then nothing.
  EXPECT_TRUE(pc.getPuzzle(Difficulty::easy, 4).has_value());
  EXPECT_FALSE(pc.getPuzzle(Difficulty::easy, 4).has_value());
  EXPECT_TRUE(logged("Puzzle cache is empty for difficulty easy and size 4"));
  EXPECT_FALSE(pc.getPuzzle(Difficulty::easy, 13).has_value());
  // Only the two puzzles really handed out count as changes. The requests for a bad position, an
  // empty pool or an unknown size do not.
  EXPECT_EQ(pc.changeCount(), 2);
}

TEST_F(PuzzleCacheTest, RandomPositionsComeFromTheGeneralGenerator) {
  saveFile(Difficulty::easy, poolWith({{5, 6}}));
  // The same draws as the generator hands out: a twin generator predicts them.
  platform::Random twin{7};
  PuzzleCache& pc = loadOnly();
  // Copies the state after loading, so any draws made until then do not matter and the twin's
  // starting seed is irrelevant.
  twin = random;
  for (int i = 0; i < 4; ++i) {
    // A copy, because getPuzzle() removes the entry that is looked up in it afterwards. The range
    // shrinks with the pool from 6 to 3 over the four rounds.
    const auto before = pc.pool(Difficulty::easy)[5];
    const int position = twin.range(1, static_cast<int>(before.size()));
    const auto got = pc.getPuzzle(Difficulty::easy, 5);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->cells,
              decompressPuzzle(before[static_cast<std::size_t>(position - 1)], 5, 5).value->cells);
  }
}

TEST_F(PuzzleCacheTest, FillPercent) {
  saveFile(Difficulty::difficult, poolWith({{12, 5}, {11, 7}}, Difficulty::difficult));
  PuzzleCache& pc = loadOnly();
  // Size 12 has room for 50 puzzles, so 5 are 0.1. Size 11 has room for 75, so 7 are about 0.093.
  EXPECT_DOUBLE_EQ(pc.getCacheFillPercent(Difficulty::difficult, 12), 0.1);
  EXPECT_LT(pc.getCacheFillPercent(Difficulty::difficult, 11), 0.1);
  EXPECT_DOUBLE_EQ(pc.getCacheFillPercent(Difficulty::easy, 12), 0);
  // Without a grid size the answer is 1, even for the easy pool, which is empty here.
  EXPECT_DOUBLE_EQ(pc.getCacheFillPercent(), 1);
  EXPECT_DOUBLE_EQ(pc.getCacheFillPercent(Difficulty::easy), 1);
}

TEST_F(PuzzleCacheTest, RefillMakesWhatTheLimitsAllowSmallestSizesFirst) {
  PuzzleCache& pc = loadOnly();
  struct Case {
    std::string name;
    RefillOptions options;
    double clockStep;
    int made;
    Difficulty difficulty;
    int size;
  };
  const std::vector<Case> cases = {
      {"the default: one puzzle, first pool, smallest size", {}, 0, 1, Difficulty::easy, 4},
      {"one pool and one size", {Difficulty::difficult, 7, 10, 3}, 0, 3, Difficulty::difficult, 7},
      // The clock moves 1 s per look: looks at 1 s and 2 s are inside a 3 s budget, the one at 3 s is not.
      {"the time budget", {Difficulty::easy, 9, 3, 9999}, 1000, 2, Difficulty::easy, 9},
      {"a budget spent at the first look",
       {Difficulty::easy, 10, 0.001, 9999},
       1000,
       0,
       Difficulty::easy,
       10},
  };
  // The cases work on one cache in turn, so each compares with the counts just before it and not
  // with fixed totals.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int before = count(pc.pool(c.difficulty), c.size);
    const int changes = pc.changeCount();
    budgetClock.step = c.clockStep;
    EXPECT_EQ(pc.refillCaches(c.options), c.made);
    EXPECT_EQ(count(pc.pool(c.difficulty), c.size), before + c.made);
    // The counter goes up by one for the whole refill, whether it made three puzzles or none.
    EXPECT_EQ(pc.changeCount(), changes + 1);  // a refill always counts a change
    for (const CompressedPuzzle& puzzle : pc.pool(c.difficulty)[static_cast<std::size_t>(c.size)]) {
      EXPECT_EQ(checkPlayable(puzzle, c.size), "");
    }
  }
  // The first refill fills size 4 of the easy pool before anything else.
  EXPECT_EQ(count(pc.pool(Difficulty::easy), 4), 1);
  EXPECT_EQ(count(pc.pool(Difficulty::difficult), 4), 0);
}

TEST_F(PuzzleCacheTest, SuspendAndExitWriteOnlyUnsavedChanges) {
  saveFile(Difficulty::easy, poolWith({{4, 3}}));
  PuzzleCache& pc = loadOnly();
  // Once the file is gone, only a real write can bring it back, so its absence shows that the
  // suspend had nothing to save.
  ASSERT_TRUE(files.remove("puzzleCache_easy.txt"));
  runtime.dispatchSystem("applicationSuspend");
  EXPECT_FALSE(files.exists("puzzleCache_easy.txt"));  // nothing to write

  ASSERT_TRUE(pc.getPuzzle(Difficulty::easy, 4, 1).has_value());
  runtime.dispatchSystem("applicationSuspend");
  EXPECT_EQ(count(readPool(savedPool(Difficulty::easy)).pool, 4), 2);
  EXPECT_EQ(pc.changeCount(), 0);

  ASSERT_TRUE(pc.getPuzzle(Difficulty::easy, 4, 1).has_value());
  runtime.dispatchSystem("applicationExit");
  EXPECT_EQ(count(readPool(savedPool(Difficulty::easy)).pool, 4), 1);
}

TEST_F(PuzzleCacheTest, ResetBringsBackWhatWasHandedOutSinceTheLastWrite) {
  saveFile(Difficulty::easy, poolWith({{4, 3}}));
  PuzzleCache& pc = loadOnly();
  // Two hand-outs stay below the batch size, so the file still lists all three puzzles. The reset
  // loads from it again and drops the unsaved changes.
  ASSERT_TRUE(pc.getPuzzle(Difficulty::easy, 4).has_value());
  ASSERT_TRUE(pc.getPuzzle(Difficulty::easy, 4).has_value());
  pc.reset();
  EXPECT_EQ(count(pc.pool(Difficulty::easy), 4), 3);
  EXPECT_EQ(pc.changeCount(), 0);
}

TEST_F(PuzzleCacheTest, InitializeRefillsWithinTheLoadingBudget) {
  budgetClock.step = 1000;  // the default loading budget is 3 s: two looks are inside it
  make().initialize();
  // Both puzzles go to the smallest size of the easy pool, and the budget is spent before the
  // difficult pool gets a turn. The result is saved without waiting for a suspend.
  EXPECT_EQ(count(cache->pool(Difficulty::easy), 4), 2);
  EXPECT_EQ(count(readPool(savedPool(Difficulty::easy)).pool, 4), 2);
  EXPECT_EQ(count(cache->pool(Difficulty::difficult), 4), 0);
}

TEST_F(PuzzleCacheTest, GenerateCachesFillsBothPoolsToCapacity) {
  PuzzleCache& pc = loadOnly();
  // Each pool holds 925 puzzles, so starting from nothing this makes 1850 of them and writes both
  // files.
  pc.generateCaches();
  for (const Difficulty d : {Difficulty::easy, Difficulty::difficult}) {
    EXPECT_TRUE(PuzzleCache::isCacheFull(pc.pool(d)));
    const PoolRead saved = readPool(savedPool(d));
    EXPECT_TRUE(saved.problems.empty());
    EXPECT_EQ(saved.pool, pc.pool(d));
  }
  EXPECT_EQ(pc.refillCaches({std::nullopt, std::nullopt, 100, 9999}), 0);  // full: nothing to make
}

// The copies the game ships: full, sound, and read as they are.
class ShippedPoolsTest : public testkit::ContentFixture {
 protected:
  ShippedPoolsTest() : ContentFixture({std::filesystem::path(ZARNICK_SOURCE_DIR) / "resources"}) {}
};

TEST_F(ShippedPoolsTest, TheShippedPoolsAreFullAndSound) {
  budgetClock.step = 0;  // a full pool makes nothing, however long the budget
  PuzzleCache pc({storage, logger, budgetClock, runtime.bus(), appConfig, source}, {kPrefix, 1.0 / 60});
  pc.initialize();
  // The reader logs each entry that it leaves out, so a log without this word means that every
  // shipped puzzle was accepted.
  EXPECT_FALSE(logged("skipped"));
  for (const Difficulty d : {Difficulty::easy, Difficulty::difficult}) {
    SCOPED_TRACE(std::string(toText(d)));
    EXPECT_TRUE(PuzzleCache::isCacheFull(pc.pool(d)));
    for (int size = minStoredSize; size <= maxStoredSize; ++size) {
      EXPECT_EQ(count(pc.pool(d), size), poolCapacity(size));
    }
  }
  // Two sizes of 150, five of 100, one of 75 and one of 50 add up to 925 for each pool.
  EXPECT_EQ(poolTotalCapacity(), 925);
  EXPECT_TRUE(logged("easy Cache - 4:150   5:150   6:100   7:100   8:100   9:100   10:100   11:75   12:50"));
}

TEST(PlatformRandomSource, DrawsWhatTheGeneralGeneratorDraws) {
  platform::Random a{99};
  platform::Random b{99};
  // The source draws from a while b is asked directly. With equal seeds they agree only if each
  // call takes exactly one matching draw.
  PlatformRandomSource source{a};
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(source.uniform(3, 17), b.range(3, 17));
  }
  // The same seed makes the same puzzle; the generator really draws from it.
  const auto make = [](std::uint64_t seed) {
    platform::Random random{seed};
    PlatformRandomSource s{random};
    PuzzleOptions options;
    options.widthPoints = 7;
    options.heightPoints = 7;
    // The options hold a pointer, so the source and the generator behind it must live until the
    // puzzle is finished. Both are locals of the lambda and do.
    options.random = &s;
    return *compressPuzzle(createPuzzle(std::move(options)).value->grids()).value;
  };
  EXPECT_EQ(make(5), make(5));
  // The equal pair alone would also pass if the generator ignored its source. Different seeds
  // giving different puzzles rules that out.
  EXPECT_NE(make(5), make(6));
}

}  // namespace
}  // namespace zarnick::puzzle
