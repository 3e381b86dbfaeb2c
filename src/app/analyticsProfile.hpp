// What the analytics services are told about the player and the device: the base profile (one "set"
// edit of the analytics profile) and the three "info" events (User, Device, Usage), read from the
// profile, the device, the statistics, progress and the store layer at the moment they are made.
#pragma once

#include <vector>

#include "platform/record.hpp"

namespace zarnick::app {

class App;

// The base profile's properties; an absent value leaves its property out.
[[nodiscard]] Record baseProfile(App& app);
// The "info" events made of a base profile, in the order they go out: User, Device, Usage.
[[nodiscard]] std::vector<Record> infoEvents(const Record& base);

}  // namespace zarnick::app
