/*
 * Works out energy prices, preferring the configuration and falling back when an entry is missing,
 * not a number, not finite or negative. A quest price is looked for in the configuration's list,
 * then in the built-in list, then in a constant; a time-trial price goes straight from the
 * configuration to its constant.
 */
#include "play/questCosts.hpp"

#include <cmath>
#include <cstddef>
#include <optional>

#include "core/appConfigDefaults.hpp"

namespace zarnick::play {

namespace {

// Sizes count from 1, so size 4 reads list[3]. The size < 1 test comes before the cast, which
// would turn a negative size into a huge index.
std::optional<double> costAt(const Record& list, int size) {
  if (size < 1 || !list.is_array() || static_cast<std::size_t>(size) > list.size()) {
    return std::nullopt;
  }
  const Record& entry = list[static_cast<std::size_t>(size) - 1];
  if (!entry.is_number() || !std::isfinite(entry.get<double>()) || entry.get<double>() < 0) {
    return std::nullopt;
  }
  return entry.get<double>();
}

// The built-in list, read once.
const Record& defaultCosts() {
  static const Record list = record::path(core::appConfigDefaults(""), {"energy", "costs", "questPlay"});
  return list;
}

}  // namespace

double questPlayCost(const core::AppConfig& config, int size) {
  if (auto cost = costAt(config.at({"energy", "costs", "questPlay"}), size)) {
    return *cost;
  }
  return costAt(defaultCosts(), size).value_or(kDefaultQuestPlayCost);
}

double timePlayCost(const core::AppConfig& config) {
  const Record& entry = config.at({"energy", "costs", "timePlay"});
  if (!entry.is_number() || !std::isfinite(entry.get<double>()) || entry.get<double>() < 0) {
    return kDefaultTimePlayCost;
  }
  return entry.get<double>();
}

}  // namespace zarnick::play
