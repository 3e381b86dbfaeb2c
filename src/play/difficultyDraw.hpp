// The time trial's difficulty draw: every puzzle of a round is easy or difficult, difficult with a
// probability that grows with the player's solves and best score in the mode, drops within a round
// after a weak previous round and with every difficult puzzle in a row, tuned by the configuration's
// `calibration` section. Pure arithmetic on its inputs; the scene holds the round values and draws.
#pragma once

#include <optional>
#include <string>

#include "platform/record.hpp"

namespace zarnick::play {

// One tuning pair of the `calibration` section.
struct CalibrationPair {
  double m = 0;
  double e = 0;
};

// The section as the draw reads it. A value that is 0, negative for a saturation point, or not a
// number falls back to its default, so a damaged configuration never divides by zero.
struct Calibration {
  CalibrationPair w{4, 1};      // gate: no difficult puzzle while solves are at most w.m
  CalibrationPair e{200, 0.1};  // experience: solves against e.m, raised to e.e
  CalibrationPair s{200, 0.1};  // skill: best score against s.m, raised to s.e
  CalibrationPair p{50, 0.5};   // form: the last round's score against p.m, solves raised to p.e
  CalibrationPair c{1, 0.95};   // streak: c.e raised to the difficult puzzles in a row

  [[nodiscard]] static Calibration from(const Record& section);
};

struct DrawInputs {
  int numSolves = 0;                  // the mode's solves so far
  int bestScore = 0;                  // the mode's best round score
  std::optional<int> lastRoundScore;  // none until a round of this visit has ended
  int roundSolves = 0;                // solves in the round being played
  int consecutiveDifficult = 0;       // difficult puzzles drawn in a row
};

// P = gate x experience x skill x form x streak; below 0 once the form factor is (always easy).
[[nodiscard]] double difficultProbability(const Calibration& calibration, const DrawInputs& inputs);

// "difficult" when the uniform draw in [0, 1) falls below P, else "easy".
[[nodiscard]] inline bool drawsDifficult(double probability, double uniform) {
  return uniform < probability;
}

}  // namespace zarnick::play
