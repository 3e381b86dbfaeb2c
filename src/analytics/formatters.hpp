// The analytics formatters: for each event class, the name and parameters of the event the two
// analytics services receive, and for some classes the profile edits the batched service gets with
// it. Both services share one formatter per class; where they differ, the service is passed in.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record.hpp"

namespace zarnick::core {
class Stats;
}

namespace zarnick::analytics {

enum class Service { Flurry, Mixpanel };

// One profile edit: op is "set", "set_once", "add", "append", "union", "unset" or "delete".
struct ProfileEdit {
  std::string op;
  Record params = Record::object();
};

struct Formatted {
  std::string name;
  Record params = Record::object();  // flat; absent values are missing keys
  std::vector<ProfileEdit> edits;    // batched service only
  bool now = false;                  // the edits go out at once
};

struct FormatContext {
  const core::Stats& stats;                   // counts for the count properties of the profile edits
  std::optional<std::string> statisticsName;  // the event's own statistics name, already counted
  double nowSeconds = 0;                      // epoch seconds, for the time of a transaction
};

// Nothing when the class has no formatter for the service or the event lacks what its name needs.
[[nodiscard]] std::optional<Formatted> format(Service service, std::string_view cls, const Record& event,
                                              const FormatContext& context);

}  // namespace zarnick::analytics
