// The puzzle model's hot paths: generation (per size and difficulty, and both time-mode pools filled to
// capacity in one go) and the loop analysis that follows every single edge change on the board.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <utility>

#include "puzzle/puzzleManager.hpp"
#include "puzzle/seededRandom.hpp"

namespace {

using namespace zarnick::puzzle;

PuzzleObject generate(int size, Difficulty difficulty, RandomSource& random) {
  PuzzleOptions options;
  options.widthPoints = size + 1;
  options.heightPoints = size + 1;
  options.difficulty = difficulty;
  options.random = &random;
  return std::move(*createPuzzle(std::move(options)).value);
}

void BM_Generate(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const auto difficulty = state.range(1) == 0 ? Difficulty::easy : Difficulty::difficult;
  SeededRandom random(20240601);
  for (auto _ : state) {
    PuzzleObject puzzle = generate(size, difficulty, random);
    benchmark::DoNotOptimize(puzzle.getSolutionLength());
  }
  state.SetLabel(std::string(toText(difficulty)));
}
BENCHMARK(BM_Generate)
    ->ArgsProduct({benchmark::CreateDenseRange(4, 12, 1), {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Pool capacities for sizes 4 to 12, the same for both difficulties.
constexpr std::array<int, 9> capacities = {150, 150, 100, 100, 100, 100, 100, 75, 50};

void BM_FillBothPools(benchmark::State& state) {
  std::uint32_t seed = 1;
  for (auto _ : state) {
    SeededRandom random(seed++);
    for (const Difficulty difficulty : {Difficulty::easy, Difficulty::difficult}) {
      for (int size = 4; size <= 12; ++size) {
        for (int i = 0; i < capacities[static_cast<std::size_t>(size - 4)]; ++i) {
          PuzzleObject puzzle = generate(size, difficulty, random);
          benchmark::DoNotOptimize(puzzle.getSolutionLength());
        }
      }
    }
  }
}
BENCHMARK(BM_FillBothPools)->Unit(benchmark::kMillisecond);

// One edge of a 12 by 12 loop is erased and drawn again; each change runs one analysis, so one
// iteration is two analyses (the loop broken, then closed again with its mistakes listed).
void BM_AnalysisAfterEdge(benchmark::State& state) {
  SeededRandom random(7);
  PuzzleObject puzzle = generate(12, Difficulty::difficult, random);
  puzzle.showSolution();
  const EdgeGrid& edges = puzzle.userSolution();
  Point corner;
  for (int x = 1; x <= edges.width(); ++x) {
    for (int y = 1; y <= edges.height(); ++y) {
      if (edges.hasAny(x, y)) {
        corner = Point{x, y};
      }
    }
  }
  for (auto _ : state) {
    puzzle.eraseEdge(corner.x, corner.y, Direction::left);
    puzzle.createEdge(corner.x, corner.y, Direction::left);
    benchmark::DoNotOptimize(puzzle.getLastAnalysis()->isLoop);
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_AnalysisAfterEdge);

}  // namespace

BENCHMARK_MAIN();
