// Start-up costs of the puzzle content: decoding the catalogue's set of 1800 puzzles, and bringing both
// pools to full at start, from the shipped copies (no documents files yet) and by generation (documents
// files that hold empty pools).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include <unistd.h>

#include "benchPools.hpp"
#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/resources.hpp"
#include "platform/runtime.hpp"
#include "puzzle/appData.hpp"
#include "puzzle/platformRandomSource.hpp"
#include "puzzle/puzzleCache.hpp"

namespace {

using namespace zarnick;

void BM_LoadCatalogue(benchmark::State& state) {
  for (auto _ : state) {
    puzzle::AppData data;
    data.initialize();
    benchmark::DoNotOptimize(data.puzzles().size());
  }
}
BENCHMARK(BM_LoadCatalogue)->Unit(benchmark::kMillisecond);

// state.range(0): 0 no documents files (the shipped copies are read), 1 documents files with empty pools.
void BM_PoolsInitialize(benchmark::State& state) {
  bench::PoolsWorld w("zarnick-bench-pools");
  const Record empty = puzzle::poolToRecord({});
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto d : {puzzle::Difficulty::easy, puzzle::Difficulty::difficult}) {
      w.files.remove(puzzle::PuzzleCache::fileName(d));
      if (state.range(0) == 1) {
        w.storage.save({puzzle::PuzzleCache::fileName(d), empty, platform::Dir::Documents, false});
      }
    }
    state.ResumeTiming();
    puzzle::PuzzleCache cache(w.services(), {});
    cache.initialize();
    if (!puzzle::PuzzleCache::isCacheFull(cache.pool(puzzle::Difficulty::difficult))) {
      state.SkipWithError("the pools did not fill");
    }
  }
  state.SetLabel(state.range(0) == 0 ? "shipped copies" : "generated");
}
BENCHMARK(BM_PoolsInitialize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
