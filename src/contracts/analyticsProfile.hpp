// The player's profile as the analytics pipeline reads it. The profile lives above the pipeline (the
// online layer), so the pipeline reads it through this face; it answers "nothing" by default, so a
// formatter that runs before the profile exists simply leaves its properties out.
#pragma once

#include "platform/record.hpp"

namespace zarnick::contracts {

// A record with `gender` ("Male" or "Female"), `age` (whole years) and more; nothing before the
// profile is loaded.
class ProfileSource {
 public:
  virtual ~ProfileSource() = default;
  [[nodiscard]] virtual Record get() const { return nullptr; }
};

}  // namespace zarnick::contracts
