/*
 * Keeps one JSON record of launches, sessions, active seconds and event counts per app version,
 * and works out totals and ages from it on request. initialize() has to run first: it loads the
 * record, gives it its parts, opens a cold session and then listens to system events. Active time
 * is counted in stretches: a suspend or exit adds the open stretch to the running version's
 * seconds and saves, and a resume opens either a new stretch or, after a long break, a new
 * session. Event counts go both to the record and to a map of the running session, which is never
 * written to the file.
 */
#include "core/stats.hpp"

#include <algorithm>

#include "core/storage.hpp"

namespace zarnick::core {

namespace {

// A saved number may be any JSON number, even in a file whose hash matches (1e300, -5, 2.5): every
// counter, age and time is held in 0..kMaxCounter, a range a JSON number keeps exactly.
constexpr std::int64_t kMaxCounter = std::int64_t{1} << 53;

// Cuts toward zero inside low..kMaxCounter: with low 0, 2.5 gives 2, -5 gives 0 and 1e300 gives
// kMaxCounter. Both bounds are tested before the cast, because casting a double that does not fit
// the integer type is undefined.
std::int64_t clampCounter(double value, std::int64_t low = 0) {
  if (!(value >= static_cast<double>(low))) {  // NaN too
    return low;
  }
  if (value >= static_cast<double>(kMaxCounter)) {
    return kMaxCounter;
  }
  return static_cast<std::int64_t>(value);
}

std::int64_t clampCounter(std::int64_t value, std::int64_t low = 0) {
  return std::clamp(value, low, kMaxCounter);
}

std::int64_t whole(const Record& table, std::string_view key) {
  return clampCounter(record::number(table, key, 0));
}

// Both sides are within +-kMaxCounter, so the sum cannot overflow before it is clamped.
std::int64_t add(std::int64_t a, std::int64_t b) {
  // The inner floor is negative so that a negative b can subtract; the outer one keeps the result
  // at 0 or more. add(5, -2) is 3 and add(3, -5) is 0.
  return clampCounter(clampCounter(a, -kMaxCounter) + clampCounter(b, -kMaxCounter));
}

// A part of the saved record that is missing or of the wrong shape starts empty.
Record& part(Record& table, const std::string& key) {
  // Indexing inserts a null for a missing key, so one test covers both the missing and the
  // misshapen part. The reference points into the table: writes through it change the record
  // itself.
  Record& value = table[key];
  if (!value.is_object()) {
    value = Record::object();
  }
  return value;
}

}  // namespace

Stats::Stats(platform::EventBus& bus, const platform::Clock& clock, Storage& storage, const Logger& log)
    : bus_(bus), clock_(clock), storage_(storage), log_(log) {}

// With reset, absent fields fall back to the defaults; without it, they keep their values. The
// record in memory is not reloaded: a new filename only redirects later saves, and a new version
// receives the counts from then on.
void Stats::setParams(const StatsParams& params, bool reset) {
  if (reset) {
    filename_ = "stats.txt";
    secure_ = false;
    never_ = 9999999999;
    version_.clear();
    compareVersions_ = nullptr;
    logPrefix_.reset();
  }
  if (params.filename) {
    filename_ = *params.filename;
  }
  if (params.secure) {
    secure_ = *params.secure;
  }
  if (params.never) {
    never_ = *params.never;
  }
  if (params.version) {
    version_ = *params.version;
  }
  if (params.compareVersions) {
    compareVersions_ = params.compareVersions;
  }
  if (params.logPrefix) {
    logPrefix_ = *params.logPrefix;
  }
}

void Stats::initialize(const StatsParams& params) {
  setParams(params, true);
  // The parameters have to be set before this point: the load needs the file name and protection,
  // and every count below is filed under version_.
  const Record loaded = storage_.load({.filename = filename_, .secure = secure_}).value;
  record_ = loaded.is_object() ? loaded : Record::object();
  for (const char* key : {"history", "session", "events", "properties"}) {
    part(record_, key);
  }
  Record& history = versionHistory();
  // Each initialize() counts as one launch. For a version not seen before, versionHistory() has
  // just made the entry, so the count goes from 0 to 1.
  history["numLaunches"] = add(whole(history, "numLaunches"), 1);
  if (!history.contains("numSeconds")) {
    history["numSeconds"] = 0;
  }
  part(record_["events"], version_);
  beginSession(true);
  systemEvents_ = bus_.onEach("system", [this](const Record& event) { onSystem(event); });
  // Runs once the running version has its history entry, so on a first launch the answer is that
  // version itself.
  computeVersionAtInstall();
  save();
}

// Finds or makes the running version's entry. An existing entry keeps its launchTime, which
// therefore stays the time of the first launch.
Record& Stats::versionHistory() {
  Record& history = part(record_, "history");
  if (!history.contains(version_) || !history[version_].is_object()) {
    history[version_] = Record{{"launchTime", now()}};
  }
  return history[version_];
}

// The session and its first stretch open at the same instant, with no pauses and no session
// events. It does not save; both callers do so afterwards.
void Stats::beginSession(bool isColdStart) {
  stretchStart_ = now();
  suspended_ = false;
  pausedSeconds_ = 0;
  sessionStart_ = stretchStart_;
  isColdStart_ = isColdStart;
  sessionEvents_.clear();
  Record& history = versionHistory();
  history["numSessions"] = add(whole(history, "numSessions"), 1);
}

// Other types are ignored, among them applicationTrueResume, which onResume() dispatches on this
// same bus while this handler is still running.
void Stats::onSystem(const Record& event) {
  const std::string type = record::text(event, "type");
  if (type == "applicationResume") {
    onResume();
  } else if (type == "applicationSuspend" || (type == "applicationExit" && !suspended_)) {
    // An exit that follows a suspend has nothing more to count.
    endStretch();
  }
}

void Stats::onResume() {
  const Record& session = record::get(record_, "session");
  const Record& endTime = record::get(session, "lastSessionEndTime");
  // Without a saved end time whole() would give 0 and the gap would be the whole epoch time, hence
  // the number test. A gap of exactly 60 seconds continues the session; 61 starts a new one.
  if (endTime.is_number() && now() - whole(session, "lastSessionEndTime") > kTrueResumeSeconds) {
    // The new session is begun and saved before the dispatch, so a listener that asks for session
    // figures already gets those of the new session.
    beginSession(false);
    save();
    // Inside the resume's own dispatch: listeners that subscribed to system events after this
    // service hear the true resume before the resume itself.
    bus_.dispatch(Record{{"name", "system"}, {"type", "applicationTrueResume"}});
    return;
  }
  // A session from 40, suspended at 100 and resumed at 130, gains 30 paused seconds, so at 150 it
  // has lasted 150 - 40 - 30 = 80. A resume without a suspend adds no pause.
  if (suspended_ && lastSuspend_) {
    pausedSeconds_ += now() - *lastSuspend_;
  }
  stretchStart_ = now();
  suspended_ = false;
}

// Closes the open stretch into the version's seconds. Setting suspended_ stops getHistoryStats()
// from adding the same stretch again and onSystem() from counting an exit that follows.
void Stats::endStretch() {
  const std::int64_t t = now();
  suspended_ = true;
  lastSuspend_ = t;
  const std::int64_t stretch = t - stretchStart_;
  Record& history = versionHistory();
  history["numSeconds"] = add(whole(history, "numSeconds"), stretch);
  Record& session = part(record_, "session");
  session["lastSessionNumSeconds"] = stretch;
  session["lastSessionEndTime"] = t;
  save();
}

void Stats::logEvent(std::string_view name, std::int64_t count) {
  const std::int64_t t = now();
  Record& events = part(part(record_, "events"), version_);
  Record& entry = events[std::string(name)];
  if (!entry.is_object()) {
    entry = Record::object();
  }
  entry["count"] = add(whole(entry, "count"), count);
  entry["lastTime"] = t;
  // Finds the session entry or makes one with count 0. The same clock reading stamps both places,
  // so their ages agree.
  auto [it, added] = sessionEvents_.try_emplace(std::string(name));
  it->second.count = add(it->second.count, count);
  it->second.lastTime = t;
  log_.log(logPrefix_, name);
}

void Stats::logEvent(const Record& event) {
  const Record& name = record::get(event, "name");
  if (!name.is_string()) {
    return;
  }
  const Record& count = record::get(event, "count");
  // The negative floor lets an event lower a count; the default floor would turn -2 into 0. A
  // count of 2.7 adds 2.
  logEvent(name.get<std::string>(), count.is_number() ? clampCounter(count.get<double>(), -kMaxCounter) : 1);
}

// Counts add up over the versions, while the total age is the smallest one. 3 times 500 seconds
// ago in one version and 2 times 20 seconds ago in another give count 5 and age 20. Ages start at
// never_, so it remains where no entry is found.
EventStats Stats::getEventStats(std::string_view name) const {
  const std::int64_t t = now();
  EventStats stats;
  stats.total.numSeconds = stats.version.numSeconds = stats.session.numSeconds = never_;
  const Record& events = record::get(record_, "events");
  if (events.is_object()) {
    for (auto it = events.begin(); it != events.end(); ++it) {
      const Record& entry = record::get(*it, name);
      if (!entry.is_object()) {
        continue;
      }
      const std::int64_t count = whole(entry, "count");
      const std::int64_t age = t - whole(entry, "lastTime");
      stats.total.count = add(stats.total.count, count);
      stats.total.numSeconds = std::min(stats.total.numSeconds, age);
      if (it.key() == version_) {
        stats.version = {count, age};
      }
    }
  }
  if (const auto it = sessionEvents_.find(name); it != sessionEvents_.end()) {
    stats.session = {it->second.count, t - it->second.lastTime};
  }
  return stats;
}

// Judges by the count and not by the time stamp: an event whose count was brought back to 0 has
// not occurred.
bool Stats::eventDidOccur(std::string_view name, std::string_view scope) const {
  const EventStats stats = getEventStats(name);
  if (scope == "version") {
    return stats.version.count >= 1;
  }
  if (scope == "session") {
    return stats.session.count >= 1;
  }
  return stats.total.count >= 1;
}

HistoryStats Stats::getHistoryStats() const {
  HistoryStats stats;
  stats.total.launchTime = never_;
  const Record& history = record::get(record_, "history");
  if (history.is_object()) {
    for (auto it = history.begin(); it != history.end(); ++it) {
      const Record& entry = *it;
      const HistoryEntry e{whole(entry, "launchTime"), whole(entry, "numLaunches"),
                           whole(entry, "numSessions"), whole(entry, "numSeconds")};
      stats.total.launchTime = std::min(stats.total.launchTime, e.launchTime);
      stats.total.numLaunches = add(stats.total.numLaunches, e.numLaunches);
      stats.total.numSessions = add(stats.total.numSessions, e.numSessions);
      stats.total.numSeconds = add(stats.total.numSeconds, e.numSeconds);
      if (it.key() == version_) {
        stats.version = e;
      }
    }
  }
  // While suspended, endStretch() has already put the last stretch into the saved seconds; adding
  // it here would count it twice.
  if (!suspended_) {
    stats.total.numSeconds = add(stats.total.numSeconds, now() - stretchStart_);
  }
  return stats;
}

SessionStats Stats::getSessionStats() const {
  const Record& session = record::get(record_, "session");
  const Record& endTime = record::get(session, "lastSessionEndTime");
  SessionStats stats;
  stats.isColdStart = isColdStart_;
  stats.numSeconds = now() - sessionStart_ - pausedSeconds_;
  stats.numSecondsLast = whole(session, "lastSessionNumSeconds");
  stats.numSecondsBreak = endTime.is_number() ? sessionStart_ - whole(session, "lastSessionEndTime") : never_;
  return stats;
}

const Record& Stats::getProperty(std::string_view key) const {
  return record::get(record::get(record_, "properties"), key);
}

// Changes the record in memory only; it reaches the file with the next save point or a call of
// save().
void Stats::setProperty(const Record& table) {
  record::setTable(part(record_, "properties"), table);
}

void Stats::setHistory(const Record& table) {
  if (!table.is_object()) {
    return;
  }
  Record& history = part(record_, "history");
  for (auto it = table.begin(); it != table.end(); ++it) {
    Record& entry = history[it.key()];
    if (!entry.is_object()) {
      entry = Record{{"launchTime", now()}};
    }
    for (const char* key : {"numLaunches", "numSessions", "numSeconds"}) {
      // Replaces the counter rather than adding to it, so applying the same table twice gives the
      // same result. An existing launchTime is left alone.
      entry[key] = whole(*it, key);
    }
  }
}

void Stats::computeVersionAtInstall() {
  versionAtInstall_.reset();
  std::optional<std::string> unknown;
  const Record& history = record::get(record_, "history");
  for (auto it = history.begin(); it != history.end(); ++it) {
    const std::string& v = it.key();
    // A version counts as known when the comparison can place it against itself. With no
    // comparison set, all versions are unknown and the first one in iteration order is taken.
    const bool known = compareVersions_ && compareVersions_(v, v).has_value();
    if (!known) {
      if (!unknown) {
        unknown = v;
      }
      continue;
    }
    // Only a result of exactly -1 means older. With 2.0 and 1.5 known and 0.9 unknown, the answer
    // is 1.5.
    if (!versionAtInstall_ || compareVersions_(v, *versionAtInstall_) == -1) {
      versionAtInstall_ = v;
    }
  }
  if (!versionAtInstall_) {
    versionAtInstall_ = unknown;
  }
}

bool Stats::save() const {
  return storage_.save({.filename = filename_, .data = record_, .secure = secure_});
}

}  // namespace zarnick::core
