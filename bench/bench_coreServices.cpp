// The core services' one-off costs at start-up: the device speed test (it holds the loop while it
// counts, so its length on a fast machine is the floor of the loading screen's first step) and laying
// the built-in defaults under a downloaded configuration record.
#include <benchmark/benchmark.h>

#include <string_view>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/benchmark.hpp"
#include "platform/clock.hpp"
#include "platform/log.hpp"

namespace {

using zarnick::Record;

void BM_SpeedTestLoop(benchmark::State& state) {
  const zarnick::platform::RealClock clock;
  zarnick::core::Benchmark speedTest(clock);
  for (auto _ : state) {
    speedTest.initialize();
  }
  state.counters["speedFactor"] = speedTest.getSpeedFactor().value_or(0);
}
BENCHMARK(BM_SpeedTestLoop)->Unit(benchmark::kMillisecond);

void BM_ConfigWithDefaults(benchmark::State& state) {
  const Record defaults = zarnick::core::appConfigDefaults("bench@example.org");
  // A full server record: every section, as the sample document of the app data server holds.
  Record candidate = defaults;
  candidate["version"] = "1.7.1";
  const zarnick::platform::Log silent([](std::string_view) {});
  const zarnick::core::Logger logger(silent);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        zarnick::core::AppConfig::withDefaults(candidate, defaults, logger, std::nullopt));
  }
}
BENCHMARK(BM_ConfigWithDefaults)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
