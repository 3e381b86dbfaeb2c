/*
 * Passes game events and profile edits on to the Mixpanel client when the configured rules admit
 * them. Start-up restores the saved state and then lays the configuration over the defaults, which
 * starts the timers. One event is tested twice, against the event rules and against the profile
 * rules, so it can create the profile without being sent itself. The frequency of each part both
 * drives its timer and chooses between queue and immediate sending, so the two agree after every
 * parameter change.
 */
#include "analytics/mixpanelManager.hpp"

#include <cmath>
#include <ctime>
#include <utility>

#include "analytics/mixpanel.hpp"
#include "core/storage.hpp"

namespace zarnick::analytics {

namespace {

const Record& defaults() {
  static const Record value{{"events", {{"on", false}, {"rules", Record::array()}}},
                            {"profileEdits", {{"on", false}, {"rules", Record::array()}}}};
  return value;
}

// A missing, non-numeric or out-of-range level makes start-up draw a new one; the limits are those
// of levelForDraw for draws 1 and 100000.
bool validLevel(const Record& level) {
  return level.is_number() && level.get<double>() >= 0.001 && level.get<double>() <= 100;
}

}  // namespace

std::string timeInMixpanelFormat(double epochSeconds) {
  return core::plimLib::localTimeText(epochSeconds, "%Y-%m-%dT%H:%M:%S");
}

std::string dateInMixpanelFormat(double epochSeconds) {
  return core::plimLib::localTimeText(epochSeconds, "%Y-%m-%d");
}

void MixpanelManager::initialize(const Record& section) {
  const Record saved = s_.storage.load({.filename = kFile}).value;
  hasCreatedProfile_ = record::truthy(saved, "hasCreatedProfile");
  const Record& level = record::get(saved, "reportingLevel");
  if (validLevel(level)) {
    reportingLevel_ = level.get<double>();
  } else {
    // A draw of 12345 becomes level 12.345. It is saved right away, after hasCreatedProfile_ was
    // loaded, so this write keeps the profile flag found in the file.
    reportingLevel_ = levelForDraw(s_.random.range(1, 100000));
    save();
  }
  systemEvents_ = s_.bus.onEach("system", [this](const Record& event) {
    const std::string type = record::text(event, "type");
    if (type == "applicationSuspend" || type == "applicationExit") {
      save();
    }
  });
  // Needed because setParams leaves the parameters alone when the section is no record; both parts
  // then stay off.
  params_ = defaults();
  setParams(section, true);
}

void MixpanelManager::setParams(const Record& section, bool reset) {
  if (section.is_object()) {
    params_ = core::plimLib::setTable(section, reset ? defaults() : params_);
  }
  restartTimers();
}

// Zero stands for no timer and no queueing; a missing, non-numeric, negative or non-finite value
// reads as zero too.
double MixpanelManager::frequency(std::string_view part) const {
  const Record& value = record::get(record::get(params_, part), "frequency");
  if (!value.is_number()) {
    return 0;
  }
  const double seconds = value.get<double>();
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

void MixpanelManager::restartTimers() {
  // Ends the old timers first, or each parameter change would add another pair. A frequency of 30
  // becomes an interval of 30000 ms.
  flushTimers_.reset();
  if (const double seconds = frequency("events"); seconds > 0) {
    flushTimers_.every(s_.timers, seconds * 1000, platform::Timers::kForever,
                       [this](const platform::TimerEvent&) { s_.mixpanel.flushEventQueue(); });
  }
  if (const double seconds = frequency("profileEdits"); seconds > 0) {
    flushTimers_.every(s_.timers, seconds * 1000, platform::Timers::kForever,
                       [this](const platform::TimerEvent&) { s_.mixpanel.flushProfileEditQueue(); });
  }
}

bool MixpanelManager::passesRules(std::string_view name, const Record& params, const Record& rules,
                                  double level, const core::Logger* log) {
  if (!rules.is_array()) {
    return false;
  }
  for (const Record& rule : rules) {
    const Record& percent = record::get(rule, "percent");
    // At level 12.345 a rule with percent 10 is passed over and one with percent 20 goes on to its
    // pattern. A percent that is given but is no number rules the rule out.
    if (!record::isNothing(percent) && !(percent.is_number() && percent.get<double>() >= level)) {
      continue;
    }
    const Record& pattern = record::get(rule, "pattern");
    if (!pattern.is_string() || !core::plimLib::patternFind(name, pattern.get<std::string>(), 1, log)) {
      continue;
    }
    const Record& criteria = record::get(rule, "criteria");
    if (record::isNothing(criteria) ||
        core::plimLib::testTable(params, criteria, record::truthy(rule, "all"), log)) {
      return true;
    }
  }
  return false;
}

void MixpanelManager::logEvent(std::string_view name, Record params, bool now) {
  const Record& events = record::get(params_, "events");
  const Record& profile = record::get(params_, "profileEdits");
  // Both rule tests read the params before the event takes them.
  const bool send = record::truthy(events, "on") &&
                    passesRules(name, params, record::get(events, "rules"), reportingLevel_, &s_.log);
  const bool create = !hasCreatedProfile_ && record::truthy(profile, "on") &&
                      passesRules(name, params, record::get(profile, "rules"), reportingLevel_, &s_.log);
  if (send) {
    s_.mixpanel.logEvent(name, std::move(params), queueing("events", now));
  }
  if (create) {
    // Set before the edit and the callback, so edits made inside onCreate_ get through and an
    // event logged there can't create the profile again.
    hasCreatedProfile_ = true;
    save();
    // The reason goes out at once, past the queue.
    s_.mixpanel.editProfile("set_once", Record{{"Reason Created", std::string(name)}}, false);
    if (onCreate_) {
      onCreate_();
    }
  }
}

void MixpanelManager::editProfile(std::string_view op, const Record& params, bool now) {
  if (hasCreatedProfile_) {
    s_.mixpanel.editProfile(op, params, queueing("profileEdits", now));
  }
}

void MixpanelManager::editProfileBatch(const std::vector<ProfileEdit>& edits, bool now) {
  if (hasCreatedProfile_) {
    // Here the result means keepQueued: with a frequency set and now false the edits wait for the
    // timer, otherwise the client flushes once all are queued.
    s_.mixpanel.editProfileBatch(edits, queueing("profileEdits", now));
  }
}

void MixpanelManager::save() const {
  s_.storage.save(
      {.filename = kFile,
       .data = Record{{"hasCreatedProfile", hasCreatedProfile_}, {"reportingLevel", reportingLevel_}}});
}

}  // namespace zarnick::analytics
