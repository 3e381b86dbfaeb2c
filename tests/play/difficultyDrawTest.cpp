// The time trial's difficulty draw against worked figures, and the calibration section read with
// its fallbacks.
#include "play/difficultyDraw.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zarnick::play {
namespace {

TEST(DifficultyDraw, WorkedFiguresWithTheDefaults) {
  // An empty section leaves every figure at its default, which the expected values below are built
  // on.
  const Calibration k = Calibration::from(Record::object());
  struct Case {
    std::string what;
    DrawInputs in;
    double p;
  };
  // 100 solves and a best of 100 are each half of the 200 at which they saturate, so both factors
  // are 0.5 to the power 0.1, about 0.933, and their product is about 0.871.
  const double first = std::pow(0.5, 0.1) * std::pow(0.5, 0.1);
  // After a 20-point round the form is 1 - 0.6 x sqrt(k), with k puzzles already played in this
  // round: 1 for the first, 0.4 for the second and about 0.151 for the third. The gate case goes
  // from 0 at 4 solves straight to a product at 5.
  const std::vector<Case> cases = {
      {"first puzzle of a visit, 100 solves, best 100", {100, 100, std::nullopt, 0, 0}, first},
      {"first puzzle of a round after a 20-point round", {100, 100, 20, 0, 0}, first},
      {"second puzzle after a 20-point round", {100, 100, 20, 1, 0}, first * 0.4},
      {"third puzzle after a 20-point round", {100, 100, 20, 2, 0}, first * (1 - 0.6 * std::sqrt(2.0))},
      {"a previous round at 50 points keeps the form at 1", {100, 100, 50, 7, 0}, first},
      {"twenty difficult in a row", {100, 100, std::nullopt, 0, 20}, first * std::pow(0.95, 20)},
      {"4 solves: the gate is shut", {4, 100, std::nullopt, 0, 0}, 0},
      {"5 solves: the gate opens",
       {5, 100, std::nullopt, 0, 0},
       std::pow(5.0 / 200, 0.1) * std::pow(0.5, 0.1)},
      {"a best of 0 gives no skill", {100, 0, std::nullopt, 0, 0}, 0},
      {"saturated at 200 solves and 200 points", {400, 900, std::nullopt, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(difficultProbability(k, c.in), c.p, 1e-9) << c.what;
  }
  // Checks the expected values themselves against rounded figures, so a slip in the expressions
  // above cannot pass unnoticed.
  EXPECT_NEAR(first, 0.871, 0.0005);
  EXPECT_NEAR(std::pow(0.95, 20), 0.358, 0.0005);
}

TEST(DifficultyDraw, AFormBelowZeroAlwaysDrawsEasy) {
  const Calibration k = Calibration::from(Record::object());
  // Three puzzles in, the form is 1 - 0.6 x 1.732 = -0.039, which makes p about -0.034. The
  // probability is not clamped at 0, so callers have to accept a negative one.
  const double p = difficultProbability(k, {100, 100, 20, 3, 0});
  EXPECT_LT(p, 0) << "1 - 0.6 x sqrt(3) is below 0";
  EXPECT_FALSE(drawsDifficult(p, 0.0));
  EXPECT_TRUE(drawsDifficult(0.5, 0.49));
  // The comparison is strict: a draw equal to p is easy. That is also why p = 0 can never draw
  // difficult, even at 0.0.
  EXPECT_FALSE(drawsDifficult(0.5, 0.5));
}

TEST(DifficultyDraw, TheSectionIsReadAndBadValuesFallBackToTheDefaults) {
  const Record section = record::decode(R"({
    "w": {"m": 0, "e": 1},
    "e": {"m": 0, "e": 0.1},
    "s": {"m": "lots", "e": 0.1},
    "p": {"m": 100, "e": "x"},
    "c": {"m": 1, "e": 0.5}
  })");
  const Calibration k = Calibration::from(section);
  EXPECT_EQ(k.w.m, 4) << "0 falls back";
  EXPECT_EQ(k.e.m, 200) << "0 would divide by zero: the default";
  EXPECT_EQ(k.s.m, 200) << "not a number: the default";
  EXPECT_EQ(k.p.m, 100) << "a good value is taken";
  // Values fall back one by one: "x" gives way to the default 0.5 while the 100 beside it is kept.
  EXPECT_EQ(k.p.e, 0.5);
  EXPECT_EQ(k.c.e, 0.5);
  const double p = difficultProbability(k, {100, 100, std::nullopt, 0, 2});
  EXPECT_TRUE(std::isfinite(p));
  // Two difficult puzzles in a row at the configured 0.5 give 0.5 x 0.5 = 0.25.
  EXPECT_NEAR(p, std::pow(0.5, 0.1) * std::pow(0.5, 0.1) * 0.25, 1e-9);

  const Record negative = record::decode(R"({"e": {"m": -5, "e": 0.1}, "w": {"m": 10, "e": 1}})");
  EXPECT_EQ(Calibration::from(negative).e.m, 200) << "a negative saturation point is no point";
  EXPECT_EQ(Calibration::from(negative).w.m, 10);
  // A section that is a list and not an object reads as if it were empty.
  EXPECT_EQ(Calibration::from(record::decode("[1,2]")).s.m, 200);
}

}  // namespace
}  // namespace zarnick::play
