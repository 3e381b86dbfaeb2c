// One saved record as a lower layer sees it: load it (nothing when there is none or it could not be
// used) and save it (false when the write failed). App backs it with the game's storage, so the file
// gets the storage's twin and its handling of damaged files; tests may back it with a plain map.
#pragma once

#include <functional>
#include <optional>

#include "platform/record.hpp"

namespace zarnick::platform {

struct RecordFile {
  std::function<std::optional<Record>()> load;
  std::function<bool(const Record&)> save;
};

}  // namespace zarnick::platform
