// The game's own usage record: launches, sessions and active seconds per app version, a count and
// last time for every named statistics event (per version and in the running session), and a few
// free properties. Many rules of the game are gates on these counts.
//
// A session runs from the launch, or from a return to the app more than 60 seconds after leaving it
// (a "true resume"), until the next true resume; shorter pauses belong to the session and are left
// out of its seconds. A true resume is announced to the whole game as the system event
// "applicationTrueResume", dispatched while the platform's resume event is still being handled.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/plimLib.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/record.hpp"

namespace zarnick::core {

class Storage;

using CompareVersions = std::function<std::optional<int>(const std::string&, const std::string&)>;

// Parameters of the service; an absent field keeps its current (or default) value.
struct StatsParams {
  std::optional<std::string> filename;  // default "stats.txt"
  std::optional<bool> secure;           // default false
  std::optional<std::int64_t> never;    // default 9999999999: the age that stands for "never"
  std::optional<std::string> version;   // the running app version
  CompareVersions compareVersions;      // the release order (empty: keep the current one)
  std::optional<LogPrefix> logPrefix;
};

struct ScopeStats {
  std::int64_t count = 0;
  std::int64_t numSeconds = 0;  // since the latest occurrence; `never` when there was none
};

struct EventStats {
  ScopeStats total;    // over all versions
  ScopeStats version;  // in the running version
  ScopeStats session;  // in the running session
};

struct HistoryEntry {
  std::int64_t launchTime = 0;  // epoch seconds of the first launch
  std::int64_t numLaunches = 0;
  std::int64_t numSessions = 0;
  std::int64_t numSeconds = 0;  // active seconds
};

struct HistoryStats {
  HistoryEntry total;    // all versions, with the running active stretch
  HistoryEntry version;  // the running version as saved
};

struct SessionStats {
  bool isColdStart = true;           // the session began with the app's launch
  std::int64_t numSeconds = 0;       // of this session, pauses left out
  std::int64_t numSecondsLast = 0;   // the active stretch that ended at the latest suspend or exit
  std::int64_t numSecondsBreak = 0;  // this session's start minus the latest suspend or exit
};

class Stats {
 public:
  static constexpr std::int64_t kTrueResumeSeconds = 60;

  Stats(platform::EventBus& bus, const platform::Clock& clock, Storage& storage, const Logger& log);

  void initialize(const StatsParams& params);
  void setParams(const StatsParams& params, bool reset);

  // Adds count to the name in the running version and session and stamps both with now. Not saved
  // until the next save point (start, true resume, suspend, exit).
  void logEvent(std::string_view name, std::int64_t count = 1);
  void logEvent(const char* name, std::int64_t count = 1) { logEvent(std::string_view(name), count); }
  // {name, count}; a missing or non-numeric count counts 1.
  void logEvent(const Record& event);

  [[nodiscard]] EventStats getEventStats(std::string_view name) const;
  // scope "total" (the default), "version" or "session"; any other text means "total".
  [[nodiscard]] bool eventDidOccur(std::string_view name, std::string_view scope = "total") const;
  [[nodiscard]] HistoryStats getHistoryStats() const;
  [[nodiscard]] SessionStats getSessionStats() const;

  [[nodiscard]] const Record& getProperty(std::string_view key) const;
  void setProperty(const Record& table);
  // {version: {numLaunches, numSessions, numSeconds}}: sets those counters (0 when missing), making
  // the entry with launch time now when needed. For the one-time migration of older records.
  void setHistory(const Record& table);
  // The oldest version of the history by the release order. Versions the release history lacks
  // are taken only when no known version is there.
  [[nodiscard]] std::optional<std::string> getVersionAtInstall() const { return versionAtInstall_; }

  // Writes the record now, outside the save points; false when the file could not be written.
  bool save() const;

  [[nodiscard]] std::int64_t never() const { return never_; }
  [[nodiscard]] const Record& record() const { return record_; }

 private:
  struct SessionEvent {
    std::int64_t count = 0;
    std::int64_t lastTime = 0;
  };

  [[nodiscard]] std::int64_t now() const { return clock_.epochWholeSeconds(); }
  Record& versionHistory();
  void beginSession(bool isColdStart);
  void onSystem(const Record& event);
  void onResume();
  void endStretch();
  void computeVersionAtInstall();

  platform::EventBus& bus_;
  const platform::Clock& clock_;
  Storage& storage_;
  const Logger& log_;

  std::string filename_ = "stats.txt";
  bool secure_ = false;
  std::int64_t never_ = 9999999999;
  std::string version_;
  CompareVersions compareVersions_;
  LogPrefix logPrefix_;

  Record record_ = Record::object();
  // The running session.
  std::int64_t sessionStart_ = 0;
  bool isColdStart_ = true;
  std::map<std::string, SessionEvent, std::less<>> sessionEvents_;
  std::int64_t stretchStart_ = 0;
  std::optional<std::int64_t> lastSuspend_;
  std::int64_t pausedSeconds_ = 0;
  bool suspended_ = false;
  std::optional<std::string> versionAtInstall_;
  platform::Subscription systemEvents_;
};

}  // namespace zarnick::core
