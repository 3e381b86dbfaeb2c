// The sampling layer in front of the batched analytics client. Rules from the remote configuration
// decide which events are sent at all (by the install's reporting level, a name pattern and criteria
// on the event's parameters) and which event creates the player's analytics profile; profile edits
// before that are dropped. It also decides whether records go out at once or wait in the client's
// queues, and runs the timers that flush them.
//
// The reporting level is drawn once per install (0.001 to 100.000) and kept in "mixpanelManager.txt"
// with whether the profile exists: a rule with percent p admits the installs whose level is at most
// p, always the same ones.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analytics/formatters.hpp"
#include "core/plimLib.hpp"
#include "platform/callbackSlot.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/random.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::core {
class Storage;
}

namespace zarnick::analytics {

class Mixpanel;

struct MixpanelManagerServices {
  Mixpanel& mixpanel;
  platform::Timers& timers;
  platform::EventBus& bus;
  core::Storage& storage;
  platform::Random& random;
  const core::Logger& log;
};

class MixpanelManager {
 public:
  static constexpr const char* kFile = "mixpanelManager.txt";

  explicit MixpanelManager(MixpanelManagerServices services) : s_(services) {}
  MixpanelManager(const MixpanelManager&) = delete;
  MixpanelManager& operator=(const MixpanelManager&) = delete;

  // The configuration's "mixpanel" section: `events` and `profileEdits`, each {on, frequency (seconds
  // between flushes; 0 sends at once), rules}. Loads or draws the saved state and starts the timers.
  void initialize(const Record& section);
  // Lays the section over the defaults (reset) or the current parameters, then restarts both flush
  // timers. Anything but a record leaves the parameters as they are.
  void setParams(const Record& section, bool reset = false);
  [[nodiscard]] const Record& params() const { return params_; }
  // Called once, right after the profile has been created, while the subscription lasts.
  [[nodiscard]] platform::Subscription setOnCreate(std::function<void()> onCreate) {
    return onCreate_.install(std::move(onCreate));
  }

  // params: the event's complete parameters. now: send at once even when the queue is in use.
  void logEvent(std::string_view name, Record params, bool now = false);
  // Dropped until the profile exists.
  void editProfile(std::string_view op, const Record& params, bool now = false);
  void editProfileBatch(const std::vector<ProfileEdit>& edits, bool now = false);

  [[nodiscard]] double getReportingLevel() const { return reportingLevel_; }
  [[nodiscard]] bool hasCreatedProfile() const { return hasCreatedProfile_; }

  // True at the first rule that passes: its percent (when given) is at least the level, its pattern
  // is found in the name and its criteria (when given) hold for the params. No rule, no pass.
  [[nodiscard]] static bool passesRules(std::string_view name, const Record& params, const Record& rules,
                                        double level, const core::Logger* log = nullptr);
  // The level of a draw from 1 to 100000.
  [[nodiscard]] static double levelForDraw(int draw) { return draw / 1000.0; }

 private:
  [[nodiscard]] double frequency(std::string_view part) const;
  [[nodiscard]] bool queueing(std::string_view part, bool now) const { return frequency(part) > 0 && !now; }
  void restartTimers();
  void save() const;

  MixpanelManagerServices s_;
  Record params_ = Record::object();
  platform::CallbackSlot<void()> onCreate_;
  bool hasCreatedProfile_ = false;
  double reportingLevel_ = 100;
  platform::Subscription systemEvents_;
  // The two flush timers, ended when they restart and when the manager goes. Last member.
  platform::Scope flushTimers_;
};

// Local date and time, "%Y-%m-%dT%H:%M:%S", and local date, "%Y-%m-%d", of an epoch time.
[[nodiscard]] std::string timeInMixpanelFormat(double epochSeconds);
[[nodiscard]] std::string dateInMixpanelFormat(double epochSeconds);

}  // namespace zarnick::analytics
