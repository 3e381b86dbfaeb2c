// The catalogue: its tables, the questions it answers, the keys of the older progress layout, and the
// compiled-in set of 1800 puzzles.
#include "puzzle/appData.hpp"

#include <gtest/gtest.h>

#include <set>

#include "puzzle/puzzleCheck.hpp"

namespace zarnick::puzzle {
namespace {

// Holds one catalogue for the tests that look at stored puzzles. The tests named AppData use
// static tables and functions alone and need no initialize; they are a suite of their own because
// googletest does not let TEST and TEST_F share a suite name.
class AppDataTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the set is not read again for each test. The
  // tests share the result and must leave it unchanged.
  static void SetUpTestSuite() { data.initialize(); }
  static AppData data;
};
AppData AppDataTest::data;

TEST_F(AppDataTest, TheCompiledInSetIsTheCatalogueInItsOrderAndEveryPuzzleIsPlayable) {
  const PuzzleSetRead read = readPuzzleSet(record::decode(embeddedPuzzleSetText()), true);
  // The message after << is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(read.problems.empty()) << read.problems.front();
  std::size_t total = 0;
  for (const PackEntry& pack : AppData::packInfo()) {
    const auto& list = data.puzzles().at(pack.id);
    // An ASSERT, because with a short list the loop below would follow null pointers.
    ASSERT_EQ(static_cast<int>(list.size()), pack.numPuzzles()) << pack.id;
    total += list.size();
    for (int k = 1; k <= pack.numPuzzles(); ++k) {
      // The size by place in the blocks is the size of the stored cells.
      const int size = *AppData::getPuzzleSize(pack.id, k);
      EXPECT_EQ(data.puzzle(pack.id, k)->cells.size(), static_cast<std::size_t>(size * size))
          << pack.id << " " << k;
    }
  }
  // Eight p packs of 125 and eight t packs of 100 make 1000 + 800.
  EXPECT_EQ(total, 1800U);
  // Numbers start at 1, so 0 and 126 lie just outside a pack of 125. These and an unknown pack
  // give null, not an error.
  EXPECT_EQ(data.puzzle("p_1", 0), nullptr);
  EXPECT_EQ(data.puzzle("p_1", 126), nullptr);
  EXPECT_EQ(data.puzzle("x_1", 1), nullptr);
}

TEST_F(AppDataTest, ThreeStarsOnEveryPuzzleMakeTheMaximumScore) {
  int sum = 0;
  for (const PackEntry& pack : AppData::packInfo()) {
    for (int k = 1; k <= pack.numPuzzles(); ++k) {
      // Index 2 is the value for three stars. It is the whole score of the puzzle, not an addition
      // to the first two entries, since these values alone add up to the maximum.
      sum += AppData::puzzleSizeInfo(*AppData::getPuzzleSize(pack.id, k)).pointsPerStar[2];
    }
  }
  EXPECT_EQ(sum, AppData::scoring.maxScore);
  EXPECT_EQ(sum, 28800);
}

TEST(AppData, PuzzleSizesByPackAndNumber) {
  // Sizes come in blocks of 25: a p pack runs from 4 to 8 and a t pack from 9 to 12. Number 51 of
  // t_3 opens the third block, so its size is 9 + 2 = 11.
  const std::vector<std::tuple<std::string, int, std::optional<int>>> cases = {
      {"p_1", 1, 4},
      {"p_1", 25, 4},
      {"p_1", 26, 5},
      {"p_1", 101, 8},
      {"p_1", 125, 8},
      {"t_8", 1, 9},
      {"t_8", 100, 12},
      {"t_3", 51, 11},
      {"p_1", 126, std::nullopt},
      {"p_1", 0, std::nullopt},
      {"t_1", 101, std::nullopt},
      {"q_1", 1, std::nullopt},
  };
  for (const auto& [pack, number, size] : cases) {
    EXPECT_EQ(AppData::getPuzzleSize(pack, number), size) << pack << " " << number;
  }
}

TEST(AppData, DrawsLimits) {
  const DrawsLimitFactors standard = AppData::pack("p_2")->drawsLimitFactors;
  const DrawsLimitFactors starter = AppData::pack("p_1")->drawsLimitFactors;
  // The limits fit length times factor, rounded to a whole number, with an odd result raised to
  // the next even one. With 1.1, a length of 8 gives 8.8, then 9, then 10, while 4 gives 4.4 and
  // stays at 4. With the starter's 1.3, a length of 4 gives 5.2, then 5, then 6.
  const std::vector<std::tuple<const DrawsLimitFactors*, int, int, int>> cases = {
      {&standard, 4, 4, 4},    {&standard, 4, 8, 10}, {&standard, 6, 12, 14}, {&standard, 9, 20, 22},
      {&standard, 12, 30, 34}, {&starter, 4, 4, 6},   {&starter, 4, 8, 10},   {&starter, 4, 12, 16},
      {&starter, 4, 20, 26},   {&starter, 5, 20, 22},
  };
  for (const auto& [factors, size, length, limit] : cases) {
    EXPECT_EQ(AppData::getPuzzleDrawsLimit(*factors, size, length), limit) << size << " " << length;
  }
  // Every other pack and every time mode use the standard factors.
  for (const PackEntry& pack : AppData::packInfo()) {
    // The starter pack differs at size 4; at size 5 its length of 20 gives 22 above, as a factor
    // of 1.1 would.
    EXPECT_EQ(pack.drawsLimitFactors.at(4), pack.id == "p_1" ? 1.3 : 1.1) << pack.id;
  }
  EXPECT_EQ(AppData::timeMode("s_4")->drawsLimitFactors.at(4), 1.1);
}

TEST(AppData, RankBandsCoverEveryScoreOnce) {
  const auto& ranks = AppData::ranks();
  ASSERT_EQ(ranks.size(), 11U);
  EXPECT_EQ(ranks.front().minScore, 0);
  EXPECT_EQ(ranks.back().maxScore, 28800);
  // Together with the fixed first minimum and last maximum, this leaves no gap and no overlap:
  // each band starts one point after the band before it.
  for (std::size_t i = 1; i < ranks.size(); ++i) {
    EXPECT_EQ(ranks[i].minScore, ranks[i - 1].maxScore + 1) << ranks[i].name;
  }
  EXPECT_EQ(ranks.back().name, "immortal");
  // The top band is a single score, so one missing star anywhere keeps a player at champion.
  EXPECT_EQ(ranks.back().minScore, 28800);
  EXPECT_EQ(ranks[9].name, "champion");
  EXPECT_EQ(ranks[9].maxScore, 28799);
}

TEST(AppData, PacksPagesAndFilters) {
  EXPECT_EQ(AppData::getPacksByPageAsArray(1),
            (std::vector<std::string>{"p_1", "p_2", "p_3", "p_4", "p_5", "p_6", "p_7", "p_8"}));
  EXPECT_EQ(AppData::getPacksByPageAsArray(2),
            (std::vector<std::string>{"t_1", "t_2", "t_3", "t_4", "t_5", "t_6", "t_7", "t_8"}));
  EXPECT_TRUE(AppData::getPacksByPageAsArray(3).empty());
  EXPECT_EQ(AppData::getPacksAsArray().size(), 16U);
  // A pack must match every field of the filter, and the result keeps catalogue order. A field no
  // pack has matches nothing, as the last check of this group shows, and is not ignored.
  EXPECT_EQ(AppData::getPacksAsArray({{"isLockable", true}, {"isTablet", false}}),
            (std::vector<std::string>{"p_5", "p_6", "p_7", "p_8"}));
  EXPECT_EQ(AppData::getPacksAsArray({{"isLockable", true}, {"isTablet", true}}),
            (std::vector<std::string>{"t_5", "t_6", "t_7", "t_8"}));
  EXPECT_EQ(AppData::getPacksAsArray({{"isLockable", true}}).size(), 8U);
  EXPECT_TRUE(AppData::getPacksAsArray({{"noSuchField", 1}}).empty());

  const PackEntry& extraCrazy = *AppData::pack("t_8");
  EXPECT_EQ(extraCrazy.name, "extra crazy");
  EXPECT_EQ(extraCrazy.description, "100 puzzles with everything in two colors");
  EXPECT_EQ(extraCrazy.productSuffix, "unlock_t_8");
  // The index counts from 1 through the whole catalogue, phone packs first, so the eighth t pack
  // is 8 + 8 = 16.
  EXPECT_EQ(extraCrazy.index, 16);
  EXPECT_EQ(AppData::pack("p_6")->description, "125 puzzles with 'ins' in two colors");
  EXPECT_EQ(AppData::pack("p_2")->description, "'ins' come in two colors!");
  EXPECT_FALSE(AppData::pack("p_4")->productSuffix.has_value());
  EXPECT_EQ(AppData::pack("p_4")->numColors.any, 2);
  EXPECT_EQ(AppData::pack("p_3")->numColors.outs, 2);
  EXPECT_EQ(AppData::pack("p_3")->numColors.any, 1);
}

TEST(AppData, TimeModes) {
  EXPECT_EQ(AppData::getTimeModesByPageAsArray(1),
            (std::vector<std::string>{"s_4", "s_5", "s_6", "s_7", "s_8", "s_9", "s_10", "s_11", "s_12"}));
  EXPECT_TRUE(AppData::getTimeModesByPageAsArray(2).empty());
  for (const TimeModeEntry& mode : AppData::timeModeInfo()) {
    EXPECT_EQ(mode.style, "2 Color") << mode.id;
    // Tablet modes begin at size 9, the same border that divides the p packs from the t packs.
    EXPECT_EQ(mode.isTablet, mode.puzzleSizes.front() >= 9) << mode.id;
    EXPECT_EQ(mode.timeLimitKey, "s60");
  }
  EXPECT_EQ(AppData::timeMode("s_12")->name, "12x12");
  EXPECT_EQ(AppData::timeLimits().at("s120").seconds, 120);
  EXPECT_EQ(AppData::timeLimitDefault, "s60");
}

TEST(AppData, OlderProgressKeysMoveToTodaysPacks) {
  // An older key names a style and a size, with 100 puzzles under it. Each 25 of them go to the
  // next pack, c from pack 1 and e from pack 5, into the block of their size. For e_9 number 30,
  // (30 - 1) / 25 = 1 gives pack 5 + 1 = 6, the remainder 4 gives place 5, and size 9 is the first
  // block of a t pack: t_6 number 5.
  const std::vector<std::tuple<std::string, int, std::optional<PuzzleKey>>> cases = {
      {"c_4", 1, PuzzleKey{"p_1", 1}},
      {"c_4", 26, PuzzleKey{"p_2", 1}},
      {"c_5", 1, PuzzleKey{"p_1", 26}},
      {"e_9", 30, PuzzleKey{"t_6", 5}},
      {"c_12", 100, PuzzleKey{"t_4", 100}},
      {"e_8", 100, PuzzleKey{"p_8", 125}},
      {"c_4", 0, std::nullopt},
      {"c_4", 101, std::nullopt},
      {"c_3", 1, std::nullopt},
      {"c_13", 1, std::nullopt},
      {"c4", 1, std::nullopt},
      {"c_x", 1, std::nullopt},
  };
  for (const auto& [key, number, expected] : cases) {
    EXPECT_EQ(AppData::relocatePuzzle(key, number), expected) << key << " " << number;
  }
  EXPECT_EQ(AppData::relocateTime(4), "s_4");
}

TEST_F(AppDataTest, ACorruptedSetIsReportedAtItsFirstBadEntry) {
  const Record good = record::decode(embeddedPuzzleSetText());
  struct Case {
    std::string name;
    std::function<void(Record&)> spoil;
    std::string problem;  // a fragment of the first problem
  };
  // Record lists count from 0 and the messages from 1, so entry 30 of p_2 is reported as puzzle
  // 31. That place belongs to size 5, and the size 4 puzzle copied there does not fit it.
  const std::vector<Case> cases = {
      {"a puzzle too few", [](Record& s) { s["p_3"].erase(s["p_3"].size() - 1); }, "p_3 holds 124 puzzles"},
      {"a pack missing", [](Record& s) { s.erase("t_2"); }, "pack t_2 is missing"},
      {"an unknown pack", [](Record& s) { s["z_1"] = Record::array(); }, "z_1 is not a pack"},
      {"a clue flipped",
       [](Record& s) {
         std::string cells = s["p_1"][0]["cells"].get<std::string>();
         const std::size_t at = cells.find_first_of("IO");
         cells[at] = cells[at] == 'I' ? 'O' : 'I';
         s["p_1"][0]["cells"] = cells;
       },
       "puzzle 1 of p_1: clue"},
      {"a puzzle of the wrong size", [](Record& s) { s["p_2"][30] = s["p_2"][0]; }, "puzzle 31 of p_2"},
      {"no loop", [](Record& s) { s["t_1"][4].erase("solution"); }, "puzzle 5 of t_1: it has no solution"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case spoils its own copy, otherwise the damage of earlier cases would be reported
    // first.
    Record spoiled = good;
    c.spoil(spoiled);
    const PuzzleSetRead read = readPuzzleSet(spoiled, true);
    // An ASSERT, since front() below needs at least one problem.
    ASSERT_FALSE(read.problems.empty());
    EXPECT_NE(read.problems.front().find(c.problem), std::string::npos) << read.problems.front();
  }
}

TEST_F(AppDataTest, TheEditorsConversionsGoBothWays) {
  PuzzleSet set;
  // Puzzle 30 is put in second place, where the catalogue would have size 4, and puzzle 100 of t_1
  // in first place, where it would have 9. The widths 5 and 12 below show that expanding takes the
  // size from the puzzle itself, not from its place.
  set["p_1"] = {*data.puzzle("p_1", 1), *data.puzzle("p_1", 30)};
  set["t_1"] = {*data.puzzle("t_1", 100)};
  const ExpandedPuzzleSet expanded = AppData::decompressPuzzleData(set);
  EXPECT_EQ(expanded.at("p_1")[1].cells.width(), 5);
  EXPECT_EQ(expanded.at("t_1")[0].cells.width(), 12);
  EXPECT_EQ(AppData::compressPuzzleData(expanded), set);
}

}  // namespace
}  // namespace zarnick::puzzle
