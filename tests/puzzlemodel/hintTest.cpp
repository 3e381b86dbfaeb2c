#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "puzzle/puzzleManager.hpp"
#include "puzzleTestSupport.hpp"

namespace zarnick::puzzle {
namespace {

using testkit::draw;

// The stored form of an a by b rectangle of cells whose top left corner is point (1, 1).
CompressedSolution rectangle(int a, int b) {
  const auto run = [](int n, char c) { return std::string(static_cast<std::size_t>(n), c); };
  return CompressedSolution{a + 1, b + 1, run(a, 'l') + run(b, 'u') + run(a, 'r') + run(b, 'd')};
}

// The remaining edges of a hint are one unbroken open arc (or the whole loop).
int lineEnds(const EdgeGrid& edges) {
  int ends = 0;
  for (int x = 1; x <= edges.width(); ++x) {
    for (int y = 1; y <= edges.height(); ++y) {
      EXPECT_LE(edges.count(x, y), 2);
      ends += static_cast<int>(edges.count(x, y) == 1);
    }
  }
  return ends;
}

class HintTest : public testkit::PuzzleFixture {};

TEST_F(HintTest, EdgesShownByLevel) {
  struct Row {
    int a;  // rectangle sides, L = 2 (a + b)
    int b;
    std::array<int, 8> shown;
  };
  const std::vector<Row> table = {
      {3, 3, {5, 8, 10, 11, 12, 12, 12, 12}},
      {5, 5, {9, 13, 16, 18, 19, 20, 20, 20}},
      {9, 9, {15, 24, 29, 32, 34, 35, 35, 36}},
      {12, 12, {20, 31, 38, 42, 45, 46, 47, 48}},
  };
  for (const Row& row : table) {
    const int length = 2 * (row.a + row.b);
    for (int level = 1; level <= 8; ++level) {
      SCOPED_TRACE("L " + std::to_string(length) + " level " + std::to_string(level));
      PuzzleObject p = make(12, "", rectangle(row.a, row.b));
      draw(p, 6, 6, "rr");  // the player's own edges go first
      takeEvents();
      p.showHint(level);
      const int shown = row.shown[static_cast<std::size_t>(level - 1)];
      EXPECT_EQ(p.userSolution().edgeCount(), shown);
      const bool whole = shown == length;
      EXPECT_EQ(lineEnds(p.userSolution()), whole ? 0 : 2);
      // One erase and its analysis per hidden edge, then the closing analysis.
      const auto sent = takeEvents();
      ASSERT_EQ(sent.size(), 2 * static_cast<std::size_t>(length - shown) + 1);
      EXPECT_EQ(sent.back(),
                whole ? "analysis loop solved length " + std::to_string(length) : "analysis open");
      EXPECT_EQ(p.getLastAnalysis()->isSolved, whole);
    }
  }
}

TEST_F(HintTest, ArcEndsAtTheCornerChosenByTheLengthModuloEight) {
  struct Case {
    int a;
    int b;
    Point corner;  // where the arc ends, keeping its vertical edge
    Direction kept;
  };
  const std::vector<Case> cases = {
      {4, 4, {5, 5}, Direction::up},    // L 16, mod 0: lowest point of the rightmost column
      {2, 3, {1, 4}, Direction::up},    // L 10, mod 2: lowest point of the leftmost column
      {3, 3, {1, 1}, Direction::down},  // L 12, mod 4: highest point of the leftmost column
      {3, 4, {4, 1}, Direction::down},  // L 14, mod 6: highest point of the rightmost column
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(2 * (c.a + c.b));
    PuzzleObject p = make(6, "", rectangle(c.a, c.b));
    p.showHint(1);
    EXPECT_EQ(p.countEdges(c.corner.x, c.corner.y), 1);
    EXPECT_TRUE(p.userSolution().has(c.corner.x, c.corner.y, c.kept));
    EXPECT_EQ(p.userSolution().value(c.corner.x, c.corner.y, c.kept), -1);
  }
}

TEST_F(HintTest, WithoutSolutionOnlyClearsAndAnalyses) {
  PuzzleObject p = make(4);
  draw(p, 1, 1, "rd");
  takeEvents();
  p.showHint(1);
  EXPECT_EQ(p.userSolution().edgeCount(), 0);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{"analysis open"});
}

}  // namespace
}  // namespace zarnick::puzzle
