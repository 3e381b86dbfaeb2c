// The rule matcher and the saved-file envelope: what one remote-configuration rule test and one
// protected save/load of a typical record cost.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "core/plimLib.hpp"
#include "core/storage.hpp"

namespace {

using namespace zarnick;
using namespace zarnick::core;

void BM_RuleMatch(benchmark::State& state) {
  const std::string name = "Gameplay Quest Pack 3 Puzzle Solved";
  for (auto _ : state) {
    // Both matches run in one iteration, so the reported time is for the pair; DoNotOptimize keeps
    // the compiler from dropping calls whose results go unused.
    benchmark::DoNotOptimize(plimLib::patternMatches(name, ".*Puzzle Solved"));
    benchmark::DoNotOptimize(plimLib::patternMatches(name, "^Gameplay (%a+) Pack (%d+)"));
  }
}
BENCHMARK(BM_RuleMatch);

void BM_CriteriaTable(benchmark::State& state) {
  const Record record = {{"Puzzle Size", 6}, {"Mode", "Quest Mode"}, {"Name", "Puzzle Solved"}};
  // The record meets each of these: 6 >= 5, the mode is equal, and the name starts with "Puzzle".
  const Record criteria = {"Puzzle Size >= 5", "Mode = Quest Mode", "Name ~ ^Puzzle"};
  for (auto _ : state)
    benchmark::DoNotOptimize(plimLib::testTable(record, criteria, true));
}
BENCHMARK(BM_CriteriaTable);

void BM_ProtectedSaveLoad(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / "zarnick-bench-storage";
  std::filesystem::create_directories(dir);
  // The sink discards its text, so printing log lines adds nothing to the measured time.
  platform::Log sink([](std::string_view) {});
  const platform::Files files({dir, {dir}, dir}, sink);
  const Logger log(sink);
  Storage storage(files, log);
  storage.initialize({{"version", "1.7.1"}, {"salt", "pepper"}, {"secure", true}});
  Record progress = Record::object();
  // Built before the timed loop: 16 packs of 25 puzzles give 400 entries, with stars cycling
  // through 0 to 3 (puzzle 6 gets 6 % 4 = 2). String keys make each level an object, not an array.
  for (int pack = 1; pack <= 16; ++pack) {
    for (int puzzle = 1; puzzle <= 25; ++puzzle) {
      progress["p_" + std::to_string(pack)][std::to_string(puzzle)] = {{"stars", puzzle % 4}, {"lines", 40}};
    }
  }
  for (auto _ : state) {
    // The save comes first because the load reads the same file name; the reported time covers
    // both.
    storage.save({"progress.txt", progress});
    benchmark::DoNotOptimize(storage.load({"progress.txt"}));
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProtectedSaveLoad)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
