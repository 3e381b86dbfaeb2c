// The one-time migration of the older versions' own flags and counters ("tracking.txt", a bare JSON
// record) into the usage statistics, so the rules that now test statistics names see what the player
// already did, and the previous version's launches and sessions enter the usage history.
//
// The statistics are saved before the legacy file is deleted, and the migration is marked in them:
// a crash before the save leaves the file to be migrated again, a crash after it leaves a file that
// the next start only deletes. Nothing is ever counted twice or lost.
#pragma once

#include "core/plimLib.hpp"
#include "platform/files.hpp"

namespace zarnick::core {
class Stats;
class Storage;
class Versioning;
}  // namespace zarnick::core

namespace zarnick::analytics {

class Tracking {
 public:
  static constexpr const char* kFile = "tracking.txt";
  // The statistics property that says the legacy file has been taken in.
  static constexpr const char* kMigratedProperty = "legacyTrackingMigrated";

  Tracking(core::Storage& storage, const platform::Files& files, core::Stats& stats,
           const core::Versioning& versioning, const core::Logger& log)
      : storage_(storage), files_(files), stats_(stats), versioning_(versioning), log_(log) {}

  // Migrates the legacy file when there is one; call right after the statistics are initialised.
  void initialize(const core::LogPrefix& logPrefix = std::nullopt);

 private:
  core::Storage& storage_;
  const platform::Files& files_;
  core::Stats& stats_;
  const core::Versioning& versioning_;
  const core::Logger& log_;
};

}  // namespace zarnick::analytics
