#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "puzzle/puzzleManager.hpp"
#include "puzzle/seededRandom.hpp"
#include "puzzleTestSupport.hpp"

namespace zarnick::puzzle {
namespace {

PuzzleObject generate(int size, Difficulty difficulty, RandomSource& random, PuzzleListener listener = {}) {
  PuzzleOptions options;
  options.widthPoints = size + 1;
  options.heightPoints = size + 1;
  options.difficulty = difficulty;
  options.random = &random;
  options.listener = std::move(listener);
  auto made = createPuzzle(std::move(options));
  EXPECT_TRUE(made) << made.error;
  return std::move(*made.value);
}

// Walks the solution from one of its points and checks it is one simple cycle through every edge.
bool isSingleLoop(const EdgeGrid& edges) {
  std::optional<Point> start;
  for (int x = 1; x <= edges.width(); ++x) {
    for (int y = 1; y <= edges.height(); ++y) {
      const int n = edges.count(x, y);
      if (n != 0 && n != 2) {
        return false;
      }
      if (n == 2 && !start) {
        start = Point{x, y};
      }
    }
  }
  if (!start) {
    return false;
  }
  Point at = *start;
  std::optional<Direction> came;
  int steps = 0;
  do {
    Direction next{};
    for (const Direction d : allDirections) {
      if (edges.has(at.x, at.y, d) && (!came || d != opposite(*came))) {
        next = d;
        break;
      }
    }
    at = PuzzleObject::getNeighbor(at.x, at.y, next);
    came = next;
    ++steps;
  } while (at != *start && steps <= edges.edgeCount());
  return at == *start && steps == edges.edgeCount();
}

struct Measures {
  double pointsUsed = 0;
  std::array<int, 4> quadrants{};
  int insideOut = 0;
  int outsideIn = 0;
  double insideOpen = 0;
  int corners = 0;
};

// The quality measures of the solution loop, taken independently of the generator's own code: the
// loop is shown as the player's edges for the inside test, and corners are counted point by point.
Measures measure(PuzzleObject& p) {
  p.showSolution();
  Measures m;
  const double w = p.widthPoints();
  const double h = p.heightPoints();
  const EdgeGrid& e = p.userSolution();
  for (int x = 1; x <= p.widthPoints(); ++x) {
    for (int y = 1; y <= p.heightPoints(); ++y) {
      if (!e.hasAny(x, y)) {
        continue;
      }
      m.pointsUsed += 1;
      const bool horizontal = e.has(x, y, Direction::left) || e.has(x, y, Direction::right);
      const bool vertical = e.has(x, y, Direction::up) || e.has(x, y, Direction::down);
      m.corners += static_cast<int>(horizontal && vertical);
      const int q = (x < w / 2 ? 0 : x > w / 2 ? 1 : -10) + (y < h / 2 ? 0 : y > h / 2 ? 2 : -10);
      if (q >= 0) {
        ++m.quadrants[static_cast<std::size_t>(q)];
      }
    }
  }
  int inside = 0;
  int open = 0;
  for (int x = 1; x < p.widthPoints(); ++x) {
    for (int y = 1; y < p.heightPoints(); ++y) {
      const double d = (std::abs(w / 2 - x) + std::abs(h / 2 - y)) / (w - 2);
      if (p.isCellInside(x, y)) {
        ++inside;
        m.insideOut += static_cast<int>(d > 0.5);
        open += static_cast<int>(p.countEdgesCell(x, y) == 0);
      } else {
        m.outsideIn += static_cast<int>(d < 0.5);
      }
    }
  }
  m.insideOpen = static_cast<double>(open) / inside;
  p.clearUserSolution();
  return m;
}

class GeneratedPuzzles : public ::testing::TestWithParam<std::tuple<int, Difficulty>> {};

TEST_P(GeneratedPuzzles, AreSoundAndPassTheirBand) {
  const int size = std::get<0>(GetParam());
  const Difficulty difficulty = std::get<1>(GetParam());
  const QualityBand band = qualityBand(size + 1, size + 1, difficulty);
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SeededRandom random(seed);
    std::vector<std::string> events;
    PuzzleObject p = generate(size, difficulty, random,
                              [&events](const PuzzleEvent& e) { events.push_back(testkit::describe(e)); });
    EXPECT_TRUE(events.empty()) << "generation sends no events";
    EXPECT_FALSE(p.getLastAnalysis());
    EXPECT_EQ(p.userSolution().edgeCount(), 0);
    EXPECT_EQ(p.points(), createEmptyPoints(size + 1, size + 1)) << "dead-end marks are removed";
    ASSERT_TRUE(isSingleLoop(p.solution()));

    int insideClues = 0;
    int outsideClues = 0;
    p.showSolution();
    for (int x = 1; x <= size; ++x) {
      for (int y = 1; y <= size; ++y) {
        const char code = p.cells()(x, y);
        ASSERT_TRUE(code == '-' || code == 'I' || code == 'O');
        if (code != '-') {
          EXPECT_EQ(code, p.isCellInside(x, y) ? 'I' : 'O') << "clue on the wrong side at " << x << "," << y;
        }
        if (p.countEdgesCell(x, y) == 3) {
          EXPECT_NE(code, '-') << "a cell with three loop sides is always clued";
        }
        insideClues += static_cast<int>(code == 'I');
        outsideClues += static_cast<int>(code == 'O');
      }
    }
    EXPECT_GE(insideClues, 1);
    EXPECT_GE(outsideClues, 1);
    EXPECT_GT(insideClues + outsideClues, 0.45 * size * size);
    p.clearUserSolution();

    const Measures m = measure(p);
    EXPECT_TRUE(band.pointsUsed.contains(m.pointsUsed)) << m.pointsUsed;
    for (const int q : m.quadrants) {
      EXPECT_TRUE(band.quadrantPoints.contains(q)) << q;
    }
    EXPECT_TRUE(band.insideOut.contains(m.insideOut)) << m.insideOut;
    EXPECT_TRUE(band.outsideIn.contains(m.outsideIn)) << m.outsideIn;
    EXPECT_TRUE(band.insideOpen.contains(m.insideOpen)) << m.insideOpen;
    EXPECT_TRUE(band.numTurns.contains(m.corners)) << m.corners;

    // Solving it with the answer is reported solved.
    p.showSolution();
    const Point corner = [&] {
      for (int x = 1;; ++x) {
        for (int y = 1; y <= size + 1; ++y) {
          if (p.userSolution().hasAny(x, y)) {
            return Point{x, y};
          }
        }
      }
    }();
    // The first loop point in column-major order is the top of the leftmost column: it has an edge right.
    p.createEdge(corner.x, corner.y, Direction::right);
    EXPECT_TRUE(p.getLastAnalysis()->isSolved);

    // The stored form gives back the same puzzle.
    const auto compressed = compressPuzzle(p.grids());
    ASSERT_TRUE(compressed) << compressed.error;
    EXPECT_EQ(compressed.value->solution->path.front(), 'l');
    const auto expanded = decompressPuzzle(*compressed.value, size, size);
    ASSERT_TRUE(expanded) << expanded.error;
    EXPECT_EQ(expanded.value->cells, p.cells());
    EXPECT_EQ(*expanded.value->solution, p.solution());
  }
}

INSTANTIATE_TEST_SUITE_P(EverySizeAndDifficulty, GeneratedPuzzles,
                         ::testing::Combine(::testing::Range(4, 13),
                                            ::testing::Values(Difficulty::easy, Difficulty::difficult)),
                         [](const auto& info) {
                           return std::string(toText(std::get<1>(info.param))) + "_" +
                                  std::to_string(std::get<0>(info.param));
                         });

TEST(Generator, SmallestBandsInNumbers) {
  // The 4 by 4 bands written out, so that a slip in the band table shows here too.
  struct Case {
    Difficulty difficulty;
    int minPoints;
    int minCorners;
  };
  for (const Case& c : {Case{Difficulty::easy, 8, 8}, Case{Difficulty::difficult, 10, 10}}) {
    for (std::uint32_t seed = 100; seed < 140; ++seed) {
      SeededRandom random(seed);
      PuzzleObject p = generate(4, c.difficulty, random);
      const Measures m = measure(p);
      EXPECT_GE(m.pointsUsed, c.minPoints);
      EXPECT_GE(m.corners, c.minCorners);
      for (const int q : m.quadrants) {
        EXPECT_GE(q, c.difficulty == Difficulty::easy ? 1 : 3);
      }
      if (c.difficulty == Difficulty::easy) {
        EXPECT_LE(m.outsideIn, 2);
        EXPECT_GE(m.insideOut, 4);
      } else {
        EXPECT_LE(m.insideOpen, 0.199);
        EXPECT_GE(m.insideOut, 8);
      }
    }
  }
}

TEST(Generator, LoopsOnTheBandsBoundsPass) {
  // A measure equal to a bound passes, and each bound is met by some loop on a 4 by 4 grid (about half
  // of the loops meet the difficult minima). A generator that took a bound as excluded, counted the
  // corners one short (the first step not as a turn) or asked one point more per quadrant would never
  // give such a loop.
  struct Case {
    Difficulty difficulty;
    bool corners = false;
    bool quadrant = false;
    bool insideOut = false;
    bool outsideInBound = false;
  };
  for (Case c : {Case{Difficulty::easy}, Case{Difficulty::difficult}}) {
    SCOPED_TRACE(std::string(toText(c.difficulty)));
    const QualityBand band = qualityBand(5, 5, c.difficulty);
    SeededRandom random(5);
    for (int i = 0; i < 60; ++i) {
      PuzzleObject p = generate(4, c.difficulty, random);
      const Measures m = measure(p);
      c.corners |= m.corners == band.numTurns.min;
      c.quadrant |= *std::min_element(m.quadrants.begin(), m.quadrants.end()) == band.quadrantPoints.min;
      c.insideOut |= m.insideOut == band.insideOut.min;
      // Easy caps the outside cells near the centre at 2; difficult asks for at least 1.
      c.outsideInBound |=
          m.outsideIn == (c.difficulty == Difficulty::easy ? band.outsideIn.max : band.outsideIn.min);
    }
    EXPECT_TRUE(c.corners) << "no loop with the fewest corners, " << band.numTurns.min;
    EXPECT_TRUE(c.quadrant) << "no loop with the fewest quadrant points, " << band.quadrantPoints.min;
    EXPECT_TRUE(c.insideOut) << "no loop with the fewest inside cells far out, " << band.insideOut.min;
    EXPECT_TRUE(c.outsideInBound) << "no loop on the bound of outside cells near the centre";
  }
  for (const Range& r : {Range{2, 5}, Range{0.01, 0.401}}) {
    EXPECT_TRUE(r.contains(r.min));
    EXPECT_TRUE(r.contains(r.max));
    EXPECT_FALSE(r.contains(std::nextafter(r.min, -1.0)));
    EXPECT_FALSE(r.contains(std::nextafter(r.max, 10.0)));
  }
}

TEST(Generator, SizesItCannotServeAreRefused) {
  // The generator serves 4 to 12 cells a side. Below, no loop ever passes at 1 or at 2 and 3 difficult
  // (generation used to spin for ever there); above, easy grids fail more often than not. Each is
  // refused at once, with a log line.
  struct Case {
    int width;
    int height;
    Difficulty difficulty;
  };
  const auto easy = Difficulty::easy;
  const auto hard = Difficulty::difficult;
  for (const Case& c :
       {Case{1, 1, easy}, Case{1, 1, hard}, Case{2, 2, hard}, Case{3, 3, hard}, Case{3, 3, easy},
        Case{2, 2, easy}, Case{13, 13, hard}, Case{16, 16, easy}, Case{4, 13, easy}, Case{3, 12, hard}}) {
    SCOPED_TRACE(std::to_string(c.width) + " by " + std::to_string(c.height));
    SeededRandom random(1);
    std::vector<std::string> lines;
    PuzzleOptions options;
    options.widthPoints = c.width + 1;
    options.heightPoints = c.height + 1;
    options.difficulty = c.difficulty;
    options.random = &random;
    options.log = [&lines](std::string_view line) { lines.emplace_back(line); };
    const auto made = createPuzzle(std::move(options));
    EXPECT_FALSE(made);
    EXPECT_THAT(made.error, ::testing::HasSubstr("cannot generate a puzzle of"));
    EXPECT_EQ(lines.size(), 1U);
  }
}

// Hands out the low end of every range: the walk then draws the same two-point loop for ever.
class LowestRandom final : public RandomSource {
 public:
  int uniform(int lo, int) override { return lo; }
};

// The draws of a seeded source for the loop, and 100 for every clue draw (from 1 to 100): then only
// cells with three loop sides ever get a clue, too few for the clue test.
class NoCluesRandom final : public RandomSource {
 public:
  int uniform(int lo, int hi) override { return lo == 1 && hi == 100 ? 100 : seeded_.uniform(lo, hi); }

 private:
  SeededRandom seeded_{3};
};

TEST(Generator, GivesUpWithAnErrorInsteadOfLoopingForEver) {
  struct Case {
    const char* name;
    RandomSource* random;
    const char* error;
  };
  LowestRandom lowest;
  NoCluesRandom noClues;
  for (const Case& c : {Case{"no loop passes", &lowest, "no random loop passed the quality band"},
                        Case{"no clues land", &noClues, "the clues did not cover the puzzle"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    PuzzleOptions options;
    options.widthPoints = options.heightPoints = 5;
    options.random = c.random;
    options.log = [&lines](std::string_view line) { lines.emplace_back(line); };
    const auto made = createPuzzle(std::move(options));
    EXPECT_FALSE(made);
    EXPECT_THAT(made.error, ::testing::HasSubstr(c.error));
    EXPECT_EQ(lines.size(), 1U);
  }
}

TEST(Generator, SameSeedSamePuzzles) {
  const auto run = [](std::uint32_t seed) {
    SeededRandom random(seed);
    std::vector<CompressedPuzzle> out;
    for (const int size : {4, 9, 12}) {
      out.push_back(*compressPuzzle(generate(size, Difficulty::difficult, random).grids()).value);
    }
    return out;
  };
  EXPECT_EQ(run(42), run(42));
  EXPECT_NE(run(42), run(43));
}

TEST(Generator, BandsBySizeAndDifficulty) {
  struct Row {
    int size;
    Difficulty difficulty;
    double pointsUsed;
    double quadrantPoints;
    double insideOut;
    Range outsideIn;
    Range insideOpen;
    double numTurns;
  };
  const auto easy = Difficulty::easy;
  const auto hard = Difficulty::difficult;
  const std::vector<Row> table = {
      {4, easy, 7.5, 1, 4, {-1, 2}, {-1, 0.401}, 8},
      {5, easy, 10.8, 2, 4, {0, 2}, {0.01, 0.401}, 10},
      {6, easy, 14.7, 3, 6, {1, 5}, {0.01, 0.401}, 12},
      {7, easy, 19.2, 4, 7, {1, 8}, {0.01, 0.401}, 14},
      {8, easy, 19.9, 4, 8, {2, 10}, {0.01, 0.401}, 16},
      {9, easy, 21.9, 4, 9, {2, 12}, {0.01, 0.401}, 18},
      {10, easy, 19.9, 4, 9, {2, 16}, {0.01, 0.401}, 20},
      {11, easy, 23.9, 4, 9, {2, 18}, {0.01, 0.401}, 22},
      {12, easy, 27.9, 4, 9, {2, 26}, {0.01, 0.401}, 24},
      {4, hard, 10, 3, 8, {1, 9999}, {-1, 0.199}, 10},
      {5, hard, 14.4, 2, 8, {2, 9999}, {-1, 0.199}, 12},
      {6, hard, 19.6, 5, 12, {3, 9999}, {-1, 0.199}, 14},
      {7, hard, 25.6, 5, 14, {4, 9999}, {-1, 0.199}, 16},
      {8, hard, 32.4, 7, 16, {5, 9999}, {-1, 0.199}, 18},
      {9, hard, 40, 8, 18, {6, 9999}, {-1, 0.199}, 20},
      {10, hard, 48.4, 9, 20, {7, 9999}, {-1, 0.199}, 22},
      {11, hard, 50.4, 10, 22, {8, 9999}, {-1, 0.199}, 24},
      {12, hard, 52.4, 11, 24, {9, 9999}, {-1, 0.199}, 26},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(std::string(toText(r.difficulty)) + " " + std::to_string(r.size));
    const QualityBand b = qualityBand(r.size + 1, r.size + 1, r.difficulty);
    EXPECT_EQ(b.pointsUsed.min, r.pointsUsed);
    EXPECT_EQ(b.quadrantPoints.min, r.quadrantPoints);
    EXPECT_EQ(b.insideOut.min, r.insideOut);
    EXPECT_EQ(b.outsideIn.min, r.outsideIn.min);
    EXPECT_EQ(b.outsideIn.max, r.outsideIn.max);
    EXPECT_EQ(b.insideOpen.min, r.insideOpen.min);
    EXPECT_EQ(b.insideOpen.max, r.insideOpen.max);
    EXPECT_EQ(b.numTurns.min, r.numTurns);
    for (const Range& open : {b.pointsUsed, b.quadrantPoints, b.insideOut, b.numTurns}) {
      EXPECT_EQ(open.max, 9999);
    }
  }
  // The row is that of the smaller side: 9 by 7 points are 8 by 6 cells.
  EXPECT_EQ(qualityBand(9, 7, hard).pointsUsed.min, 19.6);
  EXPECT_EQ(qualityBand(7, 9, easy).outsideIn.max, 5);
}

TEST(Generator, QuadrantsLeaveOutTheMiddleLinesOfOddSizes) {
  // N = 5: the point lines x = 3 and y = 3 of a 6 by 6 point grid are in no quadrant, so the band's
  // quadrant minimum of 2 needs points off those lines.
  const QualityBand band = qualityBand(6, 6, Difficulty::easy);
  EXPECT_EQ(band.quadrantPoints.min, 2);
  EXPECT_EQ(qualityBand(13, 13, Difficulty::difficult).pointsUsed.min, 52.4);
  const QualityBand fallback = qualityBand(15, 15, Difficulty::easy);
  EXPECT_DOUBLE_EQ(fallback.pointsUsed.min, 0.3 * 15 * 15);
  EXPECT_EQ(fallback.outsideIn.min, 9);
  EXPECT_EQ(fallback.outsideIn.max, 12);
}

// Hands out scripted values first and then, when given one, the draws of a fallback source; writes
// down every range that was asked for and the value given.
class ScriptedRandom final : public RandomSource {
 public:
  explicit ScriptedRandom(std::vector<int> script, RandomSource* fallback = nullptr)
      : script_(std::move(script)), fallback_(fallback) {}

  int uniform(int lo, int hi) override {
    ranges.emplace_back(lo, hi);
    int v = lo;
    if (next_ < script_.size()) {
      v = script_[next_++];
      EXPECT_TRUE(v >= lo && v <= hi) << "scripted " << v << " for a draw from " << lo << " to " << hi;
    } else if (fallback_ != nullptr) {
      v = fallback_->uniform(lo, hi);
    } else {
      ++overdrawn;
    }
    values.push_back(v);
    return v;
  }

  std::vector<std::pair<int, int>> ranges;
  std::vector<int> values;
  int overdrawn = 0;

 private:
  std::vector<int> script_;
  std::size_t next_ = 0;
  RandomSource* fallback_;
};

TEST(Generator, RandomWalkDrawsFromItsCandidateList) {
  struct Case {
    const char* name;
    std::vector<int> script;
    std::vector<std::pair<int, int>> ranges;  // what the walk asks for while the script lasts, and one more
  };
  const std::pair<int, int> x{1, 5};  // a 4 by 4 puzzle has 5 by 5 points
  const std::pair<int, int> four{1, 4};
  const std::pair<int, int> five{1, 5};
  const std::pair<int, int> three{1, 3};
  const std::pair<int, int> two{1, 2};
  const std::pair<int, int> one{1, 1};
  // The list is u, d, l, r, then the previous direction once more.
  const std::vector<Case> cases = {
      {// Start (1, 1); "u" and "l" leave the grid and drop out; "r" to (2, 1), the previous "r" to (3, 1);
       // "l" meets an edge and "u" the border; "d", "l", "l" and "u" back onto the start close a 2 by 1
       // loop, too small for the band, so the next draws pick a new start.
       "off the grid, onto the path and back to the start",
       {1, 1, 1, 2, 2, 5, 3, 1, 1, 3, 3, 1},
       {x, x, four, three, two, five, five, four, three, five, five, five, x, x, four}},
      {// Start (1, 1); r, r, r to (4, 1), d to (4, 2), r to (5, 2), u into the corner (5, 1), where all
       // five entries fail: a dead end. Back at (5, 2) the previous direction is forgotten, and "u"
       // now meets the dead-end mark.
       "dead end in a corner",
       {1, 1, 4, 5, 5, 2, 4, 1, 1, 1, 1, 1, 1, 1},
       {x, x, four, five, five, five, five, five, five, four, three, two, one, four, three}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeededRandom rest(5);
    ScriptedRandom random(c.script, &rest);
    PuzzleObject p = generate(4, Difficulty::easy, random);
    ASSERT_GE(random.ranges.size(), c.ranges.size());
    const std::vector<std::pair<int, int>> asked(
        random.ranges.begin(), random.ranges.begin() + static_cast<std::ptrdiff_t>(c.ranges.size()));
    EXPECT_EQ(asked, c.ranges);
  }
}

TEST(Generator, CluePassesDrawForEveryCellAndWeighTheDistance) {
  for (const int size : {4, 5, 8}) {
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
      SCOPED_TRACE("size " + std::to_string(size) + " seed " + std::to_string(seed));
      // A first run finds a loop. The walk never asks for a number from 1 to 100; the clue passes ask
      // for one per cell and pass, clued or not.
      SeededRandom seeded(seed);
      ScriptedRandom first({}, &seeded);
      PuzzleObject p = generate(size, Difficulty::easy, first);
      const auto firstClueDraw =
          std::find(first.ranges.begin(), first.ranges.end(), std::pair<int, int>{1, 100});
      ASSERT_NE(firstClueDraw, first.ranges.end());
      const auto walkDraws = static_cast<std::size_t>(firstClueDraw - first.ranges.begin());
      const std::size_t clueDraws = first.ranges.size() - walkDraws;
      EXPECT_EQ(clueDraws % static_cast<std::size_t>(size * size), 0U) << "one draw per cell and pass";
      EXPECT_TRUE(std::all_of(firstClueDraw, first.ranges.end(), [](const auto& range) {
        return range == std::pair<int, int>{1, 100};
      }));

      // The second run replays that walk and then scripts one clue pass: each cell's draw lies a clear
      // step below or above its chance, so exactly the chosen cells must get a clue.
      std::vector<int> script(first.values.begin(),
                              first.values.begin() + static_cast<std::ptrdiff_t>(walkDraws));
      p.showSolution();
      const double w = size + 1;
      static constexpr std::array<double, 5> base = {0.02, 0.2, 0.65, 1, 1};
      std::vector<char> expected;
      int clued = 0;
      bool hasInside = false;
      bool hasOutside = false;
      for (int cx = 1; cx <= size; ++cx) {
        for (int cy = 1; cy <= size; ++cy) {
          const bool in = p.isCellInside(cx, cy);
          const double d = (std::abs(w / 2 - cx) + std::abs(w / 2 - cy)) / (w - 2);
          const double weight = std::max(0.25, std::pow(in ? d : 1 - d, 0.2));
          const double chance = 1 - (1 - base[static_cast<std::size_t>(p.countEdgesCell(cx, cy))]) * weight;
          const int percent = static_cast<int>(std::floor(chance * 100));
          const bool wanted = (cx * 3 + cy) % 3 != 0 || percent >= 98;
          script.push_back(wanted ? std::max(1, percent - 1) : percent + 2);
          expected.push_back(wanted ? (in ? 'I' : 'O') : '-');
          clued += static_cast<int>(wanted);
          hasInside = hasInside || (wanted && in);
          hasOutside = hasOutside || (wanted && !in);
        }
      }
      ASSERT_TRUE(hasInside && hasOutside && clued > 0.45 * size * size) << "one pass must be enough";
      ScriptedRandom replay(script);
      const PuzzleObject q = generate(size, Difficulty::easy, replay);
      EXPECT_EQ(replay.overdrawn, 0) << "a single pass passes the clue test";
      EXPECT_EQ(q.solution(), p.solution());
      std::vector<char> got;
      for (int cx = 1; cx <= size; ++cx) {
        for (int cy = 1; cy <= size; ++cy) {
          got.push_back(q.cells()(cx, cy));
        }
      }
      EXPECT_EQ(got, expected);
    }
  }
}

TEST(SeededRandom, StaysInRangeAndCoversIt) {
  SeededRandom random(9);
  std::array<int, 5> seen{};
  for (int i = 0; i < 5000; ++i) {
    const int v = random.uniform(1, 5);
    ASSERT_GE(v, 1);
    ASSERT_LE(v, 5);
    ++seen[static_cast<std::size_t>(v - 1)];
  }
  for (const int n : seen) {
    EXPECT_GT(n, 850);
  }
  EXPECT_EQ(random.uniform(7, 7), 7);
}

}  // namespace
}  // namespace zarnick::puzzle
