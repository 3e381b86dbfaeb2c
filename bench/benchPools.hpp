// What the puzzle pools stand on, for the benchmarks that time them: a real clock, a documents folder
// of its own (removed at the end), storage, the default configuration and a seeded random source.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <unistd.h>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/resources.hpp"
#include "platform/runtime.hpp"
#include "puzzle/platformRandomSource.hpp"
#include "puzzle/puzzleCache.hpp"

namespace zarnick::bench {

struct PoolsWorld {
  explicit PoolsWorld(const std::string& name)
      : documents(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
    logger.setSilenced(true);
    storage.initialize({{"version", "1.7.1"}, {"secure", true}});
  }
  ~PoolsWorld() { std::filesystem::remove_all(documents); }
  PoolsWorld(const PoolsWorld&) = delete;
  PoolsWorld& operator=(const PoolsWorld&) = delete;

  [[nodiscard]] puzzle::PuzzleCacheServices services() {
    return {storage, logger, runtime.clock(), runtime.bus(), config, source};
  }

  std::filesystem::path documents;
  bool made = std::filesystem::create_directories(documents);
  platform::Runtime runtime{std::make_unique<platform::RealClock>(), platform::Log([](std::string_view) {})};
  platform::Files files{{documents, platform::defaultResourceRoots(), documents}, runtime.log()};
  core::Logger logger{runtime.log()};
  core::Storage storage{files, logger};
  core::AppConfig config{{runtime.timers(), runtime.bus(), runtime.http(), runtime.clock(), storage, logger},
                         core::appConfigDefaults("")};
  platform::Random random{42};
  puzzle::PlatformRandomSource source{random};
};

}  // namespace zarnick::bench
