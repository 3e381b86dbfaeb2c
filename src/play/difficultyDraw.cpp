/*
 * Turns the calibration section and a player's solve counts and scores into the probability of a
 * difficult puzzle. Calibration::from fills each pair through pairFrom, which keeps the default
 * for whatever usable rejects, and difficultProbability multiplies five factors from the result.
 * No state is kept between calls.
 */
#include "play/difficultyDraw.hpp"

#include <algorithm>
#include <cmath>

namespace zarnick::play {

namespace {

// A usable value: a finite number other than 0.
std::optional<double> usable(const Record& pair, const char* key) {
  const Record& value = record::get(pair, key);
  if (!value.is_number()) {
    return std::nullopt;
  }
  const double v = value.get<double>();
  if (!std::isfinite(v) || v == 0) {
    return std::nullopt;
  }
  return v;
}

CalibrationPair pairFrom(const Record& section, const char* key, CalibrationPair fallback, bool positiveM) {
  const Record& pair = record::get(section, key);
  CalibrationPair out = fallback;
  if (!pair.is_object()) {
    return out;
  }
  // m and e fall back separately: a pair holding just m = 100 keeps the default exponent.
  if (auto m = usable(pair, "m"); m && (!positiveM || *m > 0)) {
    out.m = *m;
  }
  if (auto e = usable(pair, "e")) {
    out.e = *e;
  }
  return out;
}

}  // namespace

Calibration Calibration::from(const Record& section) {
  const Calibration defaults;
  Calibration c;
  // The gate's m is a count of solves and may be any number; the saturation points divide.
  c.w = pairFrom(section, "w", defaults.w, false);
  c.e = pairFrom(section, "e", defaults.e, true);
  c.s = pairFrom(section, "s", defaults.s, true);
  c.p = pairFrom(section, "p", defaults.p, true);
  c.c = pairFrom(section, "c", defaults.c, false);
  return c;
}

double difficultProbability(const Calibration& k, const DrawInputs& in) {
  const double gate = in.numSolves <= k.w.m ? 0 : 1;
  const double experience = std::pow(std::min(in.numSolves / k.e.m, 1.0), k.e.e);
  const double skill = std::pow(std::min(std::max(in.bestScore, 0) / k.s.m, 1.0), k.s.e);
  double form = 1;
  if (in.lastRoundScore) {
    // With p at {50, 0.5}, a last score of 30 leaves a shortfall of 0.4: after 4 solves form is 1
    // - 0.4 x 2 = 0.2, after 9 it is -0.2.
    form = 1 - (1 - std::min(*in.lastRoundScore / k.p.m, 1.0)) * std::pow(in.roundSolves, k.p.e);
  }
  const double streak = std::pow(k.c.e, in.consecutiveDifficult);
  return gate * experience * skill * form * streak;
}

}  // namespace zarnick::play
