// The event pipeline: the one entry point of analytics. Every application event of the analytics
// classes becomes, in this order and within the one call,
//   1. a statistics name counted in the usage record (the gates of many game rules read it back),
//   2. an event for the events analytics client, with the test group, the scene and the scene's
//      analytics parameters added,
//   3. an event for the sampling layer of the batched client, with the super-properties added, and
//      for some classes the profile edits that go with it.
// Step 1 completes before 2 and 3 run, so every count they read already includes the event. Each
// output is produced only while its switch is on; the sender never hears of failures.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "analytics/sources.hpp"
#include "core/plimLib.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/record.hpp"

namespace zarnick::core {
class Stats;
}

namespace zarnick::analytics {

class Flurry;
class MixpanelManager;

// The device as the super-properties describe it; absent fields are left out.
struct DeviceFacts {
  std::optional<std::string> model;
  std::optional<std::string> os;  // "iOS" or "Android"
  std::optional<std::string> osVersion;
  bool isPhone = true;
  std::optional<std::string> language;
  std::optional<std::string> country;
};

struct LoggingServices {
  platform::EventBus& bus;
  const platform::Clock& clock;
  core::Stats& stats;
  Flurry& flurry;
  MixpanelManager& mixpanelManager;
  const core::Logger& log;
  Sources sources;
  DeviceFacts device;
};

class Logging {
 public:
  explicit Logging(LoggingServices services) : s_(std::move(services)) {}

  // Parameters: `version`, `versionAtInstall`, `logPrefix` (text or false), `testGroup` ["A"] and
  // the switches `stats`, `flurry`, `mixpanel` [off]. Also listens to "log" events, whose `class`
  // field names the class, as a second way in.
  void initialize(const Record& params);
  void setParams(const Record& params, bool reset = false);
  [[nodiscard]] const Record& params() const { return params_; }

  // Runs the pipeline on the event (its `name` is the class); the record is never changed.
  void logEvent(const Record& event);

  // The super-properties laid over an event's parameters.
  [[nodiscard]] Record withSuperProperties(Record params) const;
  // The common parameters of the events client laid over an event's parameters.
  [[nodiscard]] Record withCommonParams(Record params) const;

 private:
  // cls: the event class; event: the record as sent.
  void run(const std::string& cls, const Record& event);

  LoggingServices s_;
  Record params_ = Record::object();
  platform::Subscription logEvents_;
};

}  // namespace zarnick::analytics
