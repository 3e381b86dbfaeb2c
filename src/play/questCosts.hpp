// What a quest puzzle costs in energy. The configuration's "energy" costs list is indexed by grid size;
// a downloaded list may be shorter than the sizes or missing altogether, so every size it does not
// cover costs the built-in default.
#pragma once

#include "core/appConfig.hpp"

namespace zarnick::play {

inline constexpr double kDefaultQuestPlayCost = 1;

// `costs` `questPlay`[size] of "energy"; the default for a size the list does not give as a number
// of at least 0.
[[nodiscard]] double questPlayCost(const core::AppConfig& config, int size);

}  // namespace zarnick::play
