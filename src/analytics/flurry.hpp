// The events analytics client: sends the pipeline's events through the platform's analytics library.
// Before sending it cleans the parameters to what the service takes (texts and numbers; booleans as
// "true"/"false") and applies the parameter rules of the remote configuration, which keep or drop
// parameters by event name.
#pragma once

#include <string_view>

#include "core/plimLib.hpp"
#include "platform/analyticsLibrary.hpp"
#include "platform/record.hpp"

namespace zarnick::analytics {

class Flurry {
 public:
  static constexpr const char* kProvider = "flurry";

  Flurry(platform::AnalyticsLibrary& library, const core::Logger& log) : library_(library), log_(log) {}

  // Parameters: `id` (the build's API key; may be absent), `logPrefix` (text or false) and `events`
  // {`rules`: a list of {pattern, include, params}}. Starts the library with the key.
  void initialize(const Record& params);
  // The parameter overlay: over the defaults (reset) or over the current parameters.
  void setParams(const Record& params, bool reset = false);
  [[nodiscard]] const Record& params() const { return params_; }

  // Cleans, filters and hands one event to the library.
  void logEvent(std::string_view name, const Record& params);

  // Only text keys with number or text values stay; booleans become "true" or "false".
  [[nodiscard]] static Record clean(const Record& params);
  // Each rule whose pattern is found in the name: an including rule keeps only its listed
  // parameters, an excluding one drops them. Rules apply in order, each to what the last left.
  [[nodiscard]] static Record applyRules(std::string_view name, const Record& params, const Record& rules,
                                         const core::Logger* log = nullptr);

 private:
  platform::AnalyticsLibrary& library_;
  const core::Logger& log_;
  Record params_ = Record::object();
};

}  // namespace zarnick::analytics
