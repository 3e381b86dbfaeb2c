// What the pool and progress tests share: a runtime on a manual clock with a captured log, documents
// and shipped-resource folders of their own, a protected storage like the game's, the remote
// configuration with its built-in defaults, and a clock for refill budgets that moves a fixed step each
// time it is read.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/runtime.hpp"
#include "puzzle/platformRandomSource.hpp"
#include "puzzle/puzzleFormat.hpp"
#include "puzzle/puzzleManager.hpp"
#include "puzzle/seededRandom.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::puzzle::testkit {

class SteppingClock final : public platform::Clock {
 public:
  [[nodiscard]] double nowMs() const override {
    const double now = now_;
    now_ += step;
    return now;
  }
  [[nodiscard]] double epochSeconds() const override { return 1798761600.0 + now_ / 1000; }

  double step = 0;

 private:
  mutable double now_ = 0;
};

inline CompressedPuzzle generated(int size, Difficulty difficulty, std::uint32_t seed) {
  SeededRandom random(seed);
  PuzzleOptions options;
  options.widthPoints = size + 1;
  options.heightPoints = size + 1;
  options.difficulty = difficulty;
  options.random = &random;
  auto puzzle = createPuzzle(std::move(options));
  return *compressPuzzle(puzzle.value->grids()).value;
}

struct ContentFixture : ::testing::Test {
  // shippedRoots: where shipped copies are looked up (default: a folder of the test's own).
  explicit ContentFixture(std::vector<std::filesystem::path> shippedRoots = {})
      : files({documents.path(), shippedRoots.empty() ? std::vector{shipped.path()} : shippedRoots,
               temporary.path()},
              runtime.log()) {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
  }

  [[nodiscard]] bool logged(std::string_view fragment) const { return captured.contains(fragment); }

  platform::CapturedLog captured;
  zarnick::testkit::TempDir documents;
  zarnick::testkit::TempDir shipped;
  zarnick::testkit::TempDir temporary;
  platform::Runtime runtime{std::make_unique<platform::ManualClock>(),
                            platform::Log([this](std::string_view line) { captured.log().write(line); })};
  platform::Files files;
  core::Logger logger{runtime.log()};
  core::Storage storage{files, logger};
  core::AppConfig appConfig{
      {runtime.timers(), runtime.bus(), runtime.http(), runtime.clock(), storage, logger},
      core::appConfigDefaults("")};
  SteppingClock budgetClock;
  platform::Random random{7};
  PlatformRandomSource source{random};
};

}  // namespace zarnick::puzzle::testkit
