// Competitive play on a headless game at 640 x 1136 (manual clock, the built atlas and fonts, every
// frame drawn offscreen), and the pool refill that holds the loop before a replay.
//
// BM_TimeTrialFrame: one frame of a running round of 12 x 12 (target 4 ms). Argument 0: the round in
// play, the clock ticking, the time bar's fill following it and the board at rest; argument 1: the
// frames from a solve until the next board is in play (the fill's bounce tween, the board dismissed and
// the next one popping in). Counters: the median and the worst frame, the frames that drew, and the
// game's own step apart from the software renderer's draw (median and worst of each).
//
// BM_RoundRefill: the blocking refill before a replay for one grid size (the argument), from empty
// pools of that size, on the real clock with the replay's bound of 3 s: its time, the puzzles made and
// how full each pool of the size ends.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "benchGame.hpp"
#include "benchPools.hpp"
#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"
#include "platform/random.hpp"
#include "platform/resources.hpp"
#include "platform/runtime.hpp"
#include "play/timePlay.hpp"
#include "puzzle/platformRandomSource.hpp"
#include "puzzle/puzzleCache.hpp"
#include "ui/sceneNames.hpp"

namespace {

using namespace zarnick;
using bench::BenchClock;
using bench::Game;
using PlayState = play::TimePlayScene::PlayState;

double median(std::vector<double> values) {
  if (values.empty()) {
    return 0;
  }
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Round {
  Game& game;
  play::TimePlayScene& scene;

  void advance(double ms) { game.app->runtime().advance(ms); }
  // Frames until the state is reached, at most `ms` of them.
  bool until(PlayState wanted, double ms) {
    for (double t = 0; t < ms; t += platform::Runtime::kFrameMs) {
      if (scene.playState() == wanted) {
        return true;
      }
      advance(platform::Runtime::kFrameMs);
    }
    return scene.playState() == wanted;
  }
  // Through the countdown until the board is in play and its cells have popped in.
  bool inPlay() {
    if (!until(PlayState::playing, 10000)) {
      return false;
    }
    advance(1000);
    return scene.playState() == PlayState::playing;
  }
  // The clock runs out, the results come, and the replay starts the next round.
  bool nextRound() {
    advance(scene.timeLeft() * 1000 + 2 * platform::Runtime::kFrameMs);
    if (!until(PlayState::ended, 10000)) {
      return false;
    }
    scene.startRound();
    return inPlay();
  }
  // The board's loop drawn in one touch: the solve.
  void solve() {
    puzzle::PuzzleBoard* board = scene.board();
    const auto& stored = scene.storedPuzzle();
    if (board == nullptr || !stored || !stored->solution) {
      return;
    }
    platform::Stage& stage = game.app->stage();
    int x = stored->solution->x, y = stored->solution->y;
    auto at = [&] { return board->localToContent(board->pointPosition(x, y)); };
    stage.injectTouch(platform::TouchPhase::began, at().x, at().y);
    for (const char step : stored->solution->path) {
      x += step == 'r' ? 1 : step == 'l' ? -1 : 0;
      y += step == 'd' ? 1 : step == 'u' ? -1 : 0;
      stage.injectTouch(platform::TouchPhase::moved, at().x, at().y);
    }
    stage.injectTouch(platform::TouchPhase::ended, at().x, at().y);
  }
};

void BM_TimeTrialFrame(benchmark::State& state) {
  Game game("timeTrial");
  if (const auto problem = game.problem()) {
    state.SkipWithError(problem->c_str());
    return;
  }
  // The one-time explanation and username windows were seen before.
  game.app->stats().logEvent("UI Explain Time Mode Popup Displayed");
  game.app->stats().logEvent("UI Change Username Popup Displayed");
  if (!game.open(ui::scenes::gameplayTime, Record{{"timeModeID", "s_12"}, {"showDares", false}})) {
    state.SkipWithError("no time-trial scene");
    return;
  }
  Round round{game, dynamic_cast<play::TimePlayScene&>(*game.app->scenes().scene(ui::scenes::gameplayTime))};
  if (round.scene.size() != 12 || !round.inPlay()) {
    state.SkipWithError("no 12 x 12 round in play");
    return;
  }
  const bool afterSolves = state.range(0) != 0;
  // After a solve: the bonus lands at 500 ms, the next board shows at 1250 ms and has popped in by
  // about 1900 ms.
  const int solveFrames = static_cast<int>(2000 / platform::Runtime::kFrameMs);
  std::vector<double> frames;
  int sinceSolve = solveFrames;
  int solves = 0, rounds = 1;
  for (auto _ : state) {
    const bool roundEnding = round.scene.timeLeft() < 3;
    if (roundEnding || (afterSolves && sinceSolve >= solveFrames)) {
      state.PauseTiming();
      if (roundEnding) {
        if (!round.nextRound()) {
          state.SkipWithError("the next round did not start");
          break;
        }
        ++rounds;
      }
      if (afterSolves) {
        const int before = round.scene.roundSolves();
        if (round.until(PlayState::playing, 3000)) {
          round.solve();
        }
        if (round.scene.roundSolves() != before + 1) {
          state.SkipWithError("no solve: the board was not in play or the loop was not its solution");
          break;
        }
        ++solves;
        sinceSolve = 0;
      }
      state.ResumeTiming();
    }
    frames.push_back(game.frame());
    ++sinceSolve;
  }
  bench::frameCounters(state, std::move(frames));
  bench::splitCounters(state, game);
  state.counters["step_median_ms"] = median(game.stepMs);
  state.counters["draw_median_ms"] = median(game.drawMs);
  state.counters["solves"] = solves;
  state.counters["rounds"] = rounds;
  state.SetLabel(afterSolves ? "from a solve to the next board in play" : "the round in play");
}
BENCHMARK(BM_TimeTrialFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

// The pools on their own, on the real clock: what the desktop game's refill is bounded by.
void BM_RoundRefill(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  bench::PoolsWorld w("zarnick-bench-refill");
  // Started from the shipped copies (no documents files yet), which are full.
  puzzle::PuzzleCache cache(w.services(), {});
  cache.initialize();
  const double bound = play::TimePlayScene::kRefillSeconds;
  int made = 0;
  double easy = 0, difficult = 0, longest = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto d : {puzzle::Difficulty::easy, puzzle::Difficulty::difficult}) {
      while (cache.getPuzzle(d, size)) {
      }
    }
    state.ResumeTiming();
    const auto start = BenchClock::now();
    made += cache.refillCaches({.size = size, .maxTime = bound, .maxPuzzles = 9999});
    longest = std::max(longest, std::chrono::duration<double>(BenchClock::now() - start).count());
    easy = cache.getCacheFillPercent(puzzle::Difficulty::easy, size);
    difficult = cache.getCacheFillPercent(puzzle::Difficulty::difficult, size);
  }
  state.counters["made"] = benchmark::Counter(made, benchmark::Counter::kAvgIterations);
  state.counters["longest_s"] = longest;
  state.counters["easy_fill"] = easy;
  state.counters["difficult_fill"] = difficult;
  state.counters["capacity"] = puzzle::poolCapacity(size);
}
BENCHMARK(BM_RoundRefill)->DenseRange(4, 12, 4)->Unit(benchmark::kMillisecond)->MinTime(0.5);

}  // namespace

BENCHMARK_MAIN();
