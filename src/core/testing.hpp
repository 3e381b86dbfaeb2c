// The install's test group, drawn once and kept: "A", "B" or "C" in the proportions 45 : 45 : 10. The
// group picks the per-group overrides of the remote configuration and is reported to analytics.
#pragma once

#include <string>

#include "platform/random.hpp"

namespace zarnick::core {

class Storage;

class Testing {
 public:
  Testing(Storage& storage, platform::Random& random) : storage_(storage), random_(random) {}

  // Uses the group saved in "testing.txt"; draws and saves one when that file yields none.
  void initialize();
  [[nodiscard]] const std::string& getGroup() const { return group_; }

  // The group of a draw from 1 to 100: 1-45 "A", 46-90 "B", 91-100 "C".
  [[nodiscard]] static std::string groupForDraw(int draw);

 private:
  Storage& storage_;
  platform::Random& random_;
  std::string group_;
};

}  // namespace zarnick::core
