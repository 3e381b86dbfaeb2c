#include "analytics/tracking.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/stats.hpp"
#include "core/storage.hpp"
#include "core/versioning.hpp"

namespace zarnick::analytics {

namespace {

constexpr std::pair<const char*, const char*> kFlags[] = {
    {"hasLikedOnFacebook", "UI Facebook Like Button Tapped"},
    {"hasUnlockedTimeMode", "Gameplay Time Mode Lock Unlocked"},
    {"hasQualifiedForLeaderboard", "Leaderboard Qualified"},
    {"hasViewedTimeModeExplanation", "UI Explain Time Mode Popup Displayed"},
    {"hasIgnoredSizeWarning", "UI Size Warning Popup Tapped"},
};

constexpr std::pair<const char*, const char*> kCounters[] = {
    {"numZapsConsumed", "Gameplay Quest Mode Zap Used"},
    {"numHintsConsumed", "Gameplay Quest Mode Hint Used"},
    {"numTimeExtendsConsumed", "Gameplay Time Mode Time Extend Used"},
};

// A counter is its value when that is a number, else 0.
std::int64_t counter(const Record& legacy, const char* key) {
  const Record& value = record::get(legacy, key);
  if (!value.is_number()) {
    return 0;
  }
  // A hand-edited file may hold anything; no count runs past a trillion.
  const double count = std::min(value.get<double>(), 1e12);
  return count >= 1 ? static_cast<std::int64_t>(count) : 0;
}

}  // namespace

void Tracking::initialize(const core::LogPrefix& logPrefix) {
  // Older versions wrote the file bare, without an envelope.
  const Record legacy = storage_.load({.filename = kFile, .secure = false}).value;
  if (!legacy.is_object()) {
    return;
  }
  if (!record::truthy(stats_.getProperty(kMigratedProperty))) {
    for (const auto& [key, name] : kFlags) {
      if (record::truthy(legacy, key)) {
        stats_.logEvent(name);
      }
    }
    for (const auto& [key, name] : kCounters) {
      if (const std::int64_t count = counter(legacy, key); count > 0) {
        stats_.logEvent(name, count);
      }
    }
    if (const auto& last = versioning_.getLastVersion()) {
      const std::int64_t sessions = counter(legacy, "numSessions");
      stats_.setHistory(Record{{*last,
                                {{"numLaunches", counter(legacy, "numLaunches")},
                                 {"numSessions", sessions},
                                 {"numSeconds", sessions * 120}}}});
    }
    stats_.setProperty(Record{{kMigratedProperty, true}});
    if (!stats_.save()) {
      // The file stays; the statistics carry the mark once they are saved at all, and then the
      // next start only deletes it.
      log_.log(logPrefix, "legacy tracking migrated but the statistics could not be saved; kept", kFile);
      return;
    }
    log_.log(logPrefix, "legacy tracking migrated");
  }
  // A twin left by an interrupted write would be read in the file's place next time.
  const std::string twin = std::string(kFile) + core::Storage::kTwinSuffix;
  if (files_.exists(twin)) {
    files_.remove(twin);
  }
  if (files_.exists(kFile) && !files_.remove(kFile)) {
    log_.log(logPrefix, "could not delete", kFile);
  }
}

}  // namespace zarnick::analytics
