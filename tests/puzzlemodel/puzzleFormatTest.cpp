/*
 * Checks the stored text form of a puzzle in both directions: decompressPuzzle turns cell letters
 * and a path into grids, compressPuzzle turns grids back into text, and a record layer carries
 * that text as JSON. Valid data runs from expand through gridsOf to compressPuzzle, so the result
 * can be compared with what went in. Bad data must come back as an error naming the cause, and the
 * reading functions must also write one log line. Sizes count cells or points, and a side has one
 * point more than it has cells.
 */
#include "puzzle/puzzleFormat.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zarnick::puzzle {
namespace {

using ::testing::HasSubstr;

// The worked example: the loop around the four middle cells of a 4 by 4 puzzle.
const CompressedPuzzle middleLoop{"O----II--I-----O", CompressedSolution{4, 4, "lluurrdd"}};

ExpandedPuzzle expand(const CompressedPuzzle& data, int n) {
  auto result = decompressPuzzle(data, n, n);
  EXPECT_TRUE(result) << result.error;
  return std::move(*result.value);
}

// Builds the full set of grids that compressPuzzle takes. The size is given in points, hence n +
// 1, and without a stored solution the solution grid stays empty.
PuzzleGrids gridsOf(const ExpandedPuzzle& expanded) {
  const int n = expanded.cells.width();
  PuzzleGrids grids = createEmptyPuzzle(n + 1, n + 1);
  grids.cells = expanded.cells;
  if (expanded.solution) {
    grids.solution = *expanded.solution;
  }
  return grids;
}

TEST(PuzzleFormat, WorkedExampleExpandsColumnByColumn) {
  const ExpandedPuzzle p = expand(middleLoop, 4);
  EXPECT_EQ(p.cells(1, 1), 'O');
  EXPECT_EQ(p.cells(4, 4), 'O');
  EXPECT_EQ(p.cells(2, 2), 'I');
  EXPECT_EQ(p.cells(2, 3), 'I');
  EXPECT_EQ(p.cells(3, 2), 'I');
  EXPECT_EQ(p.cells(3, 3), '-');
  EXPECT_EQ(p.cells(1, 2), '-');
  ASSERT_TRUE(p.solution);
  // The path runs (4, 4), (2, 4), (2, 2), (4, 2) and back, two steps a side. An edge is stored at
  // both of its points but counted once, so the total is 8 and not 16.
  EXPECT_EQ(p.solution->edgeCount(), 8);
  // Both ends of every edge, all with the solution value.
  EXPECT_TRUE(p.solution->has(4, 4, Direction::left));
  EXPECT_TRUE(p.solution->has(3, 4, Direction::right));
  EXPECT_EQ(p.solution->value(3, 4, Direction::right), -1);
  EXPECT_TRUE(p.solution->has(2, 2, Direction::down));
  EXPECT_FALSE(p.solution->has(1, 1, Direction::right));
}

// A grid keeps edges but not where the path began, so compressPuzzle has to choose the start
// itself. In these rows it is the loop's bottom right corner with the first step to the left. The
// middle loop, started at (2, 2) or at (2, 4), is therefore stored as the same text from (4, 4).
TEST(PuzzleFormat, CompressionGivesTheCanonicalForm) {
  struct Case {
    const char* name;
    CompressedPuzzle input;  // a loop written from any start
    CompressedSolution canonical;
  };
  const std::vector<Case> cases = {
      {"worked example", middleLoop, {4, 4, "lluurrdd"}},
      {"same loop from its top left",
       {"O----II--I-----O", CompressedSolution{2, 2, "rrddlluu"}},
       {4, 4, "lluurrdd"}},
      {"same loop run the other way",
       {"O----II--I-----O", CompressedSolution{2, 4, "uurrddll"}},
       {4, 4, "lluurrdd"}},
      {"1 by 1 loop", {"----------------", CompressedSolution{2, 3, "urdl"}}, {3, 3, "lurd"}},
      {"L shape touching the right border",
       {"----------------", CompressedSolution{1, 3, "rruurrddddlllluu"}},
       {5, 5, "lllluurruurrdddd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto compressed = compressPuzzle(gridsOf(expand(c.input, 4)));
    ASSERT_TRUE(compressed) << compressed.error;
    EXPECT_EQ(compressed.value->cells, c.input.cells);
    EXPECT_EQ(compressed.value->solution, c.canonical);
  }
}

TEST(PuzzleFormat, CompressThenExpandIsTheIdentity) {
  const PuzzleGrids grids = gridsOf(expand({"O----II--I-----O", CompressedSolution{2, 4, "uurrddll"}}, 4));
  const auto compressed = compressPuzzle(grids);
  ASSERT_TRUE(compressed);
  const ExpandedPuzzle again = expand(*compressed.value, 4);
  EXPECT_EQ(again.cells, grids.cells);
  ASSERT_TRUE(again.solution);
  EXPECT_EQ(*again.solution, grids.solution);
}

// An empty solution grid means that there is no solution, and is not refused as a loop that fails
// to close.
TEST(PuzzleFormat, PuzzleWithoutSolutionHasCellsOnly) {
  const ExpandedPuzzle p = expand({"I--------------O", std::nullopt}, 4);
  EXPECT_FALSE(p.solution);
  const auto compressed = compressPuzzle(gridsOf(p));
  ASSERT_TRUE(compressed);
  EXPECT_EQ(compressed.value->cells, "I--------------O");
  EXPECT_FALSE(compressed.value->solution);
}

TEST(PuzzleFormat, CellPositionsInANineByNine) {
  // With 9 cells a column, index 9 opens the second column, cell (2, 1). Reading row by row would
  // put it on (1, 2), which is why that cell is checked too.
  std::string cells(81, '-');
  cells[9] = 'I';   // character 10
  cells[80] = 'O';  // character 81
  const ExpandedPuzzle p = expand({cells, std::nullopt}, 9);
  EXPECT_EQ(p.cells(2, 1), 'I');
  EXPECT_EQ(p.cells(9, 9), 'O');
  EXPECT_EQ(p.cells(1, 2), '-');
}

TEST(PuzzleFormat, CompressionRefusesWhatIsNotOneClosedLoop) {
  struct Case {
    const char* name;
    std::vector<std::pair<Point, Direction>> edges;
  };
  // The two loops give each of their points two edges, so counting edges at points cannot tell
  // them from one loop. The last row is a closed square with a tail from (2, 1) to (3, 1).
  const std::vector<Case> cases = {
      {"open path", {{{1, 1}, Direction::right}, {{2, 1}, Direction::right}}},
      {"two loops",
       {{{1, 1}, Direction::right},
        {{2, 1}, Direction::down},
        {{2, 2}, Direction::left},
        {{1, 2}, Direction::up},
        {{4, 4}, Direction::right},
        {{5, 4}, Direction::down},
        {{5, 5}, Direction::left},
        {{4, 5}, Direction::up}}},
      {"point with three edges",
       {{{1, 1}, Direction::right},
        {{2, 1}, Direction::down},
        {{2, 2}, Direction::left},
        {{1, 2}, Direction::up},
        {{2, 1}, Direction::right}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PuzzleGrids grids = createEmptyPuzzle(5, 5);
    for (const auto& [p, d] : c.edges) {
      grids.solution.set(p.x, p.y, d, -1);
    }
    const auto compressed = compressPuzzle(grids);
    EXPECT_FALSE(compressed);
    EXPECT_THAT(compressed.error, HasSubstr("not a single closed loop"));
  }
}

TEST(PuzzleFormat, MalformedPuzzlesAreRefusedWithAnErrorAndALogLine) {
  struct Case {
    const char* name;
    CompressedPuzzle data;
    int size;
    const char* error;
  };
  const std::string sixteen(16, '-');
  // Positions in the messages count from 1: the small i at index 9 is reported as position 10. The
  // rows with 9 and 169 characters pass the matching sizes 3 and 13, so it is the range that
  // refuses them. The figure of eight walks (3, 4), (3, 3), (3, 2), (2, 2), (2, 3) and meets (3,
  // 3) again before it is back at its start.
  const std::vector<Case> cases = {
      {"cells length not a square", {std::string(15, '-'), std::nullopt}, 4, "15 characters"},
      {"square below the smallest size", {std::string(9, '-'), std::nullopt}, 3, "not a square of 4 to 12"},
      {"square above the largest size", {std::string(169, '-'), std::nullopt}, 13, "not a square of 4 to 12"},
      {"cells length not the file's size", {sixteen, std::nullopt}, 5, "expected 25"},
      {"cell letter outside -IO", {"O----II--i-----O", std::nullopt}, 4, "position 10"},
      {"path letter outside lrud", {sixteen, CompressedSolution{4, 4, "llUurrdd"}}, 4, "position 3"},
      {"step off the grid", {sixteen, CompressedSolution{5, 5, "rdlu"}}, 4, "off the grid at position 1"},
      {"path that does not close", {sixteen, CompressedSolution{4, 4, "lluurrd"}}, 4, "does not return"},
      {"empty path", {sixteen, CompressedSolution{4, 4, ""}}, 4, "does not return"},
      {"path back along its own edge", {sixteen, CompressedSolution{4, 4, "lr"}}, 4, "crosses itself"},
      {"figure of eight", {sixteen, CompressedSolution{3, 4, "uuldrrdl"}}, 4, "crosses itself at (3, 3)"},
      {"start left of the grid", {sixteen, CompressedSolution{0, 3, "rdlu"}}, 4, "start (0, 3) is off"},
      {"start below the grid", {sixteen, CompressedSolution{3, 6, "lurd"}}, 4, "start (3, 6) is off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> lines;
    const auto result = decompressPuzzle(c.data, c.size, c.size,
                                         [&lines](std::string_view line) { lines.emplace_back(line); });
    EXPECT_FALSE(result);
    EXPECT_THAT(result.error, HasSubstr(c.error));
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_THAT(lines[0], HasSubstr("Refused puzzle: "));
    EXPECT_THAT(lines[0], HasSubstr(c.error));
  }
}

// The path ends at its first return to the start, here after 8 letters. A wrong letter before that
// point is refused.
TEST(PuzzleFormat, LettersAfterTheReturnToTheStartAreNotRead) {
  const ExpandedPuzzle p = expand({std::string(16, '-'), CompressedSolution{4, 4, "lluurrddq?"}}, 4);
  ASSERT_TRUE(p.solution);
  EXPECT_EQ(p.solution->edgeCount(), 8);
}

TEST(PuzzleFormat, RecordsRoundTripAndBadShapesAreRefused) {
  const Record stored = toRecord(middleLoop);
  EXPECT_EQ(stored.dump(), R"({"cells":"O----II--I-----O","solution":{"path":"lluurrdd","x":4,"y":4}})");
  const auto back = compressedPuzzleFromRecord(stored);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back.value, middleLoop);
  // Reading a record checks its shape and not the puzzle: one cell character and an empty path
  // pass here, though decompressPuzzle refuses both. 4.0 has no fraction and counts as a whole
  // number.
  const auto whole =
      compressedPuzzleFromRecord(Record::parse(R"({"cells":"-","solution":{"x":4.0,"y":2,"path":""}})"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole.value->solution->x, 4);
  EXPECT_TRUE(compressedPuzzleFromRecord(Record::parse(R"({"cells":"-","solution":null})")));

  struct Case {
    const char* json;
    const char* error;
  };
  // These texts are valid JSON, so the refusal comes from the shape check. 1e300 and
  // 18446744073709551615 have no fraction but do not fit an int, and must be refused rather than
  // converted to some other value.
  for (const Case& c :
       {Case{"[1,2]", "not a JSON object"}, Case{R"({"cells":16})", "cells is missing"},
        Case{R"({"solution":{}})", "cells is missing"},
        Case{R"({"cells":"-","solution":"lurd"})", "solution is not a JSON object"},
        Case{R"({"cells":"-","solution":{"x":4.5,"y":4,"path":"l"}})", "not whole numbers"},
        Case{R"({"cells":"-","solution":{"x":1e300,"y":4,"path":"l"}})", "not whole numbers"},
        Case{R"({"cells":"-","solution":{"x":18446744073709551615,"y":4,"path":"l"}})", "not whole numbers"},
        Case{R"({"cells":"-","solution":{"x":4,"y":4,"path":7}})", "path is missing"}}) {
    SCOPED_TRACE(c.json);
    int lines = 0;
    const auto result =
        compressedPuzzleFromRecord(Record::parse(c.json), [&lines](std::string_view) { ++lines; });
    EXPECT_FALSE(result);
    EXPECT_THAT(result.error, HasSubstr(c.error));
    EXPECT_EQ(lines, 1);
  }
}

TEST(PuzzleFormat, EmptyGridsAndClears) {
  PuzzleGrids grids = createEmptyPuzzle(6, 5);
  EXPECT_EQ(grids.points.width(), 6);
  EXPECT_EQ(grids.points.height(), 5);
  EXPECT_EQ(grids.cells.width(), 5);
  EXPECT_EQ(grids.cells.height(), 4);
  grids.points(6, 5) = 'X';
  grids.cells(5, 4) = 'I';
  grids.solution.set(1, 1, Direction::right, -1);
  // The upward edge at (6, 5) is also the downward edge at (6, 4). The checks below look from that
  // other end, because a clear has to remove both stored halves.
  grids.userSolution.set(6, 5, Direction::up, 2.5);
  const EdgeGrid copy = copySolution(grids.userSolution);
  clearPuzzle(grids);
  EXPECT_EQ(grids.points, createEmptyPoints(6, 5));
  EXPECT_EQ(grids.cells, createEmptyCells(5, 4));
  EXPECT_EQ(grids.solution.edgeCount(), 0);
  EXPECT_FALSE(grids.userSolution.hasAny(6, 4));
  EXPECT_TRUE(copy.has(6, 4, Direction::down)) << "a copy is independent of its source";
  EXPECT_EQ(copy.value(6, 4, Direction::down), 2.5);
}

}  // namespace
}  // namespace zarnick::puzzle
