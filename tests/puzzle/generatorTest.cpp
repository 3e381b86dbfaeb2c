/*
 * Generates puzzles from fixed seeds and checks them against rules worked out here, apart from the
 * generator. Each puzzle passes through `generate`, then `isSingleLoop` confirms the shape of its
 * solution, and `measure` takes the figures that are compared with the quality band for its size
 * and difficulty. The inside tests read the player's edges, so the solution has to be shown before
 * them and cleared after them. Further tests write out some bands in numbers, check that a seed
 * repeats its puzzles, and check the range and spread of the random source.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "puzzle/puzzleManager.hpp"
#include "puzzle/seededRandom.hpp"
#include "puzzleTestSupport.hpp"

namespace zarnick::puzzle {
namespace {

// Sizes are given in cells, while the options want points, and a row of N cells has N + 1 points.
// The options keep a pointer to `random`, and its state moves on, so a second call with the same
// source makes a different puzzle.
PuzzleObject generate(int size, Difficulty difficulty, RandomSource& random, PuzzleListener listener = {}) {
  PuzzleOptions options;
  options.widthPoints = size + 1;
  options.heightPoints = size + 1;
  options.difficulty = difficulty;
  options.random = &random;
  options.listener = std::move(listener);
  auto made = createPuzzle(std::move(options));
  // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
  // that returns one.
  EXPECT_TRUE(made) << made.error;
  return std::move(*made.value);
}

// Walks the solution from one of its points and checks it is one simple cycle through every edge.
bool isSingleLoop(const EdgeGrid& edges) {
  std::optional<Point> start;
  for (int x = 1; x <= edges.width(); ++x) {
    for (int y = 1; y <= edges.height(); ++y) {
      // On a simple cycle a point has no edge or exactly two; one is a loose end, and three or
      // four are a branch.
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
      // `came` is the direction of the last step, so its opposite is the edge just walked. Leaving
      // that one out gives a single way on at a point with two edges; at the start either edge
      // will do.
      if (edges.has(at.x, at.y, d) && (!came || d != opposite(*came))) {
        next = d;
        break;
      }
    }
    at = PuzzleObject::getNeighbor(at.x, at.y, next);
    came = next;
    ++steps;
  } while (at != *start && steps <= edges.edgeCount());
  // Being back at the start is not enough. Two separate squares have 8 edges, but the walk is back
  // after 4 steps, which shows there is a second loop. The limit on steps ends the walk if it
  // never comes back.
  return at == *start && steps == edges.edgeCount();
}

// The numbers a quality band puts limits on, for one solution loop.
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
  // Replaces what the player has drawn, and the function ends by clearing it, so a caller that
  // needs the solution shown afterwards must show it again.
  p.showSolution();
  Measures m;
  // Kept as doubles so that halves are exact: with 5 points the middle is 2.5 and no point lies on
  // it.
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
      // Right adds 1 and lower adds 2, which gives 0 to 3. A point on a middle line gets -10, and
      // no other term can lift that to 0: with 6 points, x = 3 in the lower half gives -10 + 2 =
      // -8 and is left out.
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
      // Steps from the centre, scaled so that a corner cell of a square grid is 1. With 5 points
      // the corner gives (1.5 + 1.5) / 3 = 1 and a middle cell (0.5 + 0.5) / 3 = 0.33. A cell at
      // exactly 0.5, such as (1, 3) with 6 points, counts neither as far out nor as far in.
      const double d = (std::abs(w / 2 - x) + std::abs(h / 2 - y)) / (w - 2);
      if (p.isCellInside(x, y)) {
        ++inside;
        m.insideOut += static_cast<int>(d > 0.5);
        // An open cell is inside the loop and touches none of its edges.
        open += static_cast<int>(p.countEdgesCell(x, y) == 0);
      } else {
        m.outsideIn += static_cast<int>(d < 0.5);
      }
    }
  }
  // A closed loop encloses at least one cell, so `inside` is not 0 for a solution that passed
  // isSingleLoop. The cast avoids a whole-number division, which would give 0 or 1.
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
                              [&events](const PuzzleEvent& e) { events.push_back(testing::describe(e)); });
    EXPECT_TRUE(events.empty()) << "generation sends no events";
    EXPECT_FALSE(p.getLastAnalysis());
    // Has to come before the first showSolution, which fills the player's edges.
    EXPECT_EQ(p.userSolution().edgeCount(), 0);
    EXPECT_EQ(p.points(), createEmptyPoints(size + 1, size + 1)) << "dead-end marks are removed";
    // An ASSERT, because inside and outside mean nothing below unless the solution is one closed
    // loop.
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
    // More than 45 percent of the cells carry a clue: for size 4 the bound is 7.2, so at least 8
    // of the 16.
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
    // Searches column by column for the first point with an edge. The outer loop has no end
    // condition and relies on the solution being shown just before, and on its having passed
    // isSingleLoop, so that there is a point to find.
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
    // The edge just drawn was already part of the shown loop, so the drawing is unchanged. The
    // call is there for the analysis, which did not exist after generation and is read here.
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

// Range leaves out its upper end, so the sizes are 4 to 12, and with two difficulties that makes
// 18 instances.
INSTANTIATE_TEST_SUITE_P(EverySizeAndDifficulty, GeneratedPuzzles,
                         ::testing::Combine(::testing::Range(4, 13),
                                            ::testing::Values(Difficulty::easy, Difficulty::difficult)),
                         [](const auto& info) {
                           // The difficulty and the size together make each instance name unique,
                           // as googletest requires.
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
  // On a 4 by 4 grid the 12 rim cells lie farther out than 0.5 and the 4 middle cells nearer. An
  // easy loop must therefore take in at least 4 rim cells and leave out at most 2 middle ones; a
  // difficult loop needs at least 8 rim cells.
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

TEST(Generator, SameSeedSamePuzzles) {
  const auto run = [](std::uint32_t seed) {
    // One source runs through all three sizes, so the second and third puzzles also depend on how
    // many numbers the earlier ones drew. Each run starts from a fresh source, which makes equal
    // seeds comparable.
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

TEST(Generator, QuadrantsLeaveOutTheMiddleLinesOfOddSizes) {
  // N = 5: the point lines x = 3 and y = 3 of a 6 by 6 point grid are in no quadrant, so the band's
  // quadrant minimum of 2 needs points off those lines.
  const QualityBand band = qualityBand(6, 6, Difficulty::easy);
  EXPECT_EQ(band.quadrantPoints.min, 2);
  EXPECT_EQ(qualityBand(13, 13, Difficulty::difficult).pointsUsed.min, 52.4);
  // 15 points is a size of 14, beyond the 4 to 12 generated above, and gets a band by formula: 0.3
  // x 225 = 67.5 points at least.
  const QualityBand fallback = qualityBand(15, 15, Difficulty::easy);
  EXPECT_DOUBLE_EQ(fallback.pointsUsed.min, 0.3 * 15 * 15);
  EXPECT_EQ(fallback.outsideIn.min, 9);
  EXPECT_EQ(fallback.outsideIn.max, 12);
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
  // 5000 draws over five values give about 1000 each, with a usual spread of some 28, so 850 is
  // far below chance variation. The fixed seed makes the outcome the same on every run.
  for (const int n : seen) {
    EXPECT_GT(n, 850);
  }
  // Equal bounds are allowed and leave one possible value.
  EXPECT_EQ(random.uniform(7, 7), 7);
}

}  // namespace
}  // namespace zarnick::puzzle
