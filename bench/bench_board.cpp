// The playable board on a headless game (manual clock, the built atlas and fonts, nothing on the stage
// but the board): one drag step on a 12 x 12 board whose loop is nearly drawn, a load and show of a
// 12 x 12 board from the pool, and the frame time of a 12 x 12 board while its solved animation plays,
// drawn offscreen at 640 x 1136.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/app.hpp"
#include "platform/clock.hpp"
#include "platform/sdlWindow.hpp"
#include "puzzle/puzzleDisplay.hpp"

namespace {

using namespace zarnick;
namespace fs = std::filesystem;

struct Game {
  Game() {
    dirs.documents = fs::temp_directory_path() / "zarnick-bench-board";
    fs::remove_all(dirs.documents);
    fs::create_directories(dirs.documents);
    dirs.resources = {fs::path(ZARNICK_BINARY_DIR) / "resources", fs::path(ZARNICK_SOURCE_DIR) / "resources"};
    dirs.temporary = dirs.documents;
    app::Options options;
    options.documents = dirs.documents.string();
    options.server = "http://127.0.0.1:9";
    app = std::make_unique<app::App>(options, std::make_unique<platform::ManualClock>(), dirs);
    app->startup().runAll();
    app->runtime().start();
    app->runtime().advance(1000);
    // An empty stage: the first scene (a gallery whose spinner redraws every frame) goes.
    platform::SceneLibrary& scenes = app->scenes();
    scenes.purge(scenes.currentSceneName());
    app->runtime().advance(100);
    app->boardDisplay().initialize();
  }
  // The board drawn without its art would measure something else.
  [[nodiscard]] bool hasArt() const { return app->textures().main() != nullptr; }
  // The border loop of a 12 x 12 grid as the puzzle's answer: every cell inside, corners marked.
  static puzzle::PuzzleOptions twelve() {
    puzzle::PuzzleOptions o;
    o.widthPoints = o.heightPoints = 13;
    puzzle::CellGrid cells = puzzle::createEmptyCells(12, 12);
    for (int i = 1; i <= 12; i += 3) {
      cells(i, i) = puzzle::inside;
    }
    o.cells = cells;
    puzzle::EdgeGrid solution = puzzle::createEmptySolution(13, 13);
    for (int i = 1; i <= 12; ++i) {
      solution.set(i, 1, puzzle::Direction::right, puzzle::solutionEdge);
      solution.set(i, 13, puzzle::Direction::right, puzzle::solutionEdge);
      solution.set(1, i, puzzle::Direction::down, puzzle::solutionEdge);
      solution.set(13, i, puzzle::Direction::down, puzzle::solutionEdge);
    }
    o.solution = solution;
    return o;
  }
  std::shared_ptr<puzzle::PuzzleBoard> board() {
    auto b = app->boardDisplay().newBoard({nullptr, 300, 300, {}});
    b->x = 160;
    b->y = 284;
    app->stage().sceneLayer().insert(b);
    return b;
  }
  // The player's border loop, all but the last `gap` edges of the left side.
  static void drawBorder(puzzle::PuzzleBoard& b, int gap = 0) {
    for (int i = 1; i <= 12; ++i) {
      b.flipEdge(i, 1, puzzle::Direction::right);
      b.flipEdge(13, i, puzzle::Direction::down);
      b.flipEdge(i, 13, puzzle::Direction::right);
      if (i <= 12 - gap) {
        b.flipEdge(1, i, puzzle::Direction::down);
      }
    }
  }
  platform::Point at(const puzzle::PuzzleBoard& b, int x, int y) const {
    const platform::Point p = b.pointPosition(x, y);
    return {b.x + p.x, b.y + p.y};
  }

  platform::FileDirs dirs;
  std::unique_ptr<app::App> app;
};

// The border drawn but for its last two edges; the finger steps back and forth over the gap's first
// edge, so every step draws or erases next to a long line.
void BM_BoardTouchMove(benchmark::State& state) {
  Game game;
  auto board = game.board();
  board->load(Game::twelve());
  board->show();
  game.app->runtime().advance(1000);
  Game::drawBorder(*board, 2);
  platform::Stage& stage = game.app->stage();
  const platform::Point a = game.at(*board, 1, 11);
  const platform::Point b = game.at(*board, 1, 12);
  stage.injectTouch(platform::TouchPhase::began, a.x, a.y);
  bool forth = true;
  for (auto _ : state) {
    const platform::Point p = forth ? b : a;
    stage.injectTouch(platform::TouchPhase::moved, p.x, p.y);
    forth = !forth;
  }
  // Every step drew or erased an edge.
  state.counters["changes"] = board->getStats().counters.numDraws + board->getStats().counters.numErases;
  state.counters["focus"] = board->isFocus ? 1 : 0;
}
BENCHMARK(BM_BoardTouchMove)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_BoardShow12(benchmark::State& state) {
  Game game;
  auto board = game.board();
  const puzzle::PuzzleOptions options = Game::twelve();
  for (auto _ : state) {
    board->load(options);
    board->show();
    state.PauseTiming();
    board->remove();
    game.app->stage().collectGarbage();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BoardShow12)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// One frame (tweens, timers and the offscreen draw) while the solved animation of a 12 x 12 board plays.
void BM_BoardSolvedFrame(benchmark::State& state) {
  Game game;
  if (!game.hasArt()) {
    state.SkipWithError("the built atlas is missing (build zarnick_assets)");
    return;
  }
  auto display = platform::Display::openHeadless(game.app->screen(), game.app->runtime().log());
  if (!display) {
    state.SkipWithError("no offscreen surface");
    return;
  }
  auto board = game.board();
  board->load(Game::twelve());
  board->show();
  game.app->runtime().advance(1000);
  Game::drawBorder(*board);
  int frames = 0;
  for (auto _ : state) {
    if (frames % 75 == 0) {
      state.PauseTiming();
      board->clear();  // and the celebration starts again
      Game::drawBorder(*board);
      state.ResumeTiming();
    }
    game.app->runtime().advance(platform::Runtime::kFrameMs);
    display->present(game.app->stage());
    ++frames;
  }
  state.counters["solved"] = board->isSolved() ? 1 : 0;
  state.counters["stageChildren"] = static_cast<double>(game.app->stage().sceneLayer().numChildren());
}
BENCHMARK(BM_BoardSolvedFrame)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
