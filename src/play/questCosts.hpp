// What a quest puzzle and a time-trial round cost in energy. The configuration's "energy" costs list is
// indexed by grid size; a downloaded list may be shorter than the sizes or missing altogether, so every size
// it does not cover costs the built-in default.
#pragma once

#include "core/appConfig.hpp"

namespace zarnick::play {

inline constexpr double kDefaultQuestPlayCost = 1;

// `costs` `questPlay`[size] of "energy"; the default for a size the list does not give as a number
// of at least 0.
[[nodiscard]] double questPlayCost(const core::AppConfig& config, int size);

// A time-trial round: `costs` `timePlay` of "energy", 1 when it is not a number of at least 0.
inline constexpr double kDefaultTimePlayCost = 1;
[[nodiscard]] double timePlayCost(const core::AppConfig& config);

}  // namespace zarnick::play
