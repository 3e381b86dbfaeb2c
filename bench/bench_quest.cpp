// Casual play on a headless game at 640 x 1136 (manual clock, the built atlas and fonts, every frame
// drawn offscreen): the frame time of each rank's celebration on a 12 x 12 board, one drag step on the
// pack pager, and the frame time while a banner slides in over the play scene. The frame benchmarks
// report the median and the worst frame as counters (target: a celebration's worst frame 8 ms, a
// banner's 4 ms; a drag step 1 ms), how many frames drew anything (an unchanged frame draws nothing),
// and the worst of the game's own step apart from the worst draw.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchGame.hpp"
#include "play/packSelect.hpp"
#include "play/questPlay.hpp"
#include "ui/sceneNames.hpp"

namespace {

using namespace zarnick;
using bench::frameCounters;
using bench::Game;
using bench::splitCounters;
using Clock = std::chrono::steady_clock;

// A banner network that draws a 320 x 50 strip at once where it is asked, as an image ad.
class StripNetwork : public ads::AdNetworkAdapter {
 public:
  explicit StripNetwork(platform::Stage& stage) : stage_(stage) {}
  void init() override {}
  void loadAd(const ads::AdapterRequest& request) override {
    ads::AdResult loaded{.status = ads::AdStatus::Loaded, .adType = request.adType, .serviceName = "tapit"};
    loaded.adID = request.adID;
    loaded.data = 1;
    request.managerCallback(loaded);
  }
  void displayAd(const ads::AdapterRequest& request) override {
    auto group = stage_.overlayLayer().insert(platform::newGroup());
    auto strip = group->insert(platform::newRect(320, 50));
    strip->fill = {0.16, 0.47, 0.86, 1};
    group->x = request.x;
    group->y = request.y - 25;  // its bottom centre on the point
    ads::AdResult shown{.status = ads::AdStatus::Displayed, .adType = request.adType, .serviceName = "tapit"};
    shown.adID = request.adID;
    shown.reference = {.method = ads::DisplayMethod::Image, .displayGroup = group};
    ++shown_;
    request.managerCallback(shown);
  }
  void closeAd(const std::string& /*adType*/, const ads::AdReference& reference) override {
    if (auto* group = reference.displayGroup.get()) {
      group->removeSelf();
    }
  }
  [[nodiscard]] int shown() const { return shown_; }

 private:
  platform::Stage& stage_;
  int shown_ = 0;
};

Record bannerConfig() {
  const Record weights = {{"banner", {{"tapit", 1}}}};
  Record record = {{"version", "1.7.1"},
                   {"updateFrequency", 3600},
                   {"timeouts", {{"banner", 10}}},
                   {"startTime", Record::object()},
                   {"showFrequency", Record::object()},
                   {"firstDisplay", Record::object()},
                   {"refreshFrequency", {{"banner", 600}}}};
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    record[platform] = {{"servicePriorities", {{"US", weights}, {"default", weights}}}};
  }
  return record;
}

// The first pack and number of a puzzle of the size.
std::optional<std::pair<std::string, int>> puzzleOfSize(int size) {
  for (const puzzle::PackEntry& pack : puzzle::AppData::packInfo()) {
    for (int n = 1; n <= pack.numPuzzles(); ++n) {
      if (puzzle::AppData::getPuzzleSize(pack.id, n) == size) {
        return std::pair{pack.id, n};
      }
    }
  }
  return std::nullopt;
}

// The celebration of the rank with the argument's index (1 "amateur" to 9 "champion"; "immortal" is
// text only) on a 12 x 12 board, played again and again; each iteration is one frame.
void BM_CelebrationFrame(benchmark::State& state) {
  Game game("celebration");
  if (const auto problem = game.problem()) {
    state.SkipWithError(problem->c_str());
    return;
  }
  const auto puzzle = puzzleOfSize(12);
  const puzzle::RankEntry& rank = puzzle::AppData::ranks().at(static_cast<std::size_t>(state.range(0)));
  game.app->progress().setScore(rank.minScore);
  if (!puzzle || game.app->progress().getRank() != rank.name ||
      !game.open(ui::scenes::gameplayQuest,
                 Record{{"packID", puzzle->first}, {"puzzleNum", puzzle->second}})) {
    state.SkipWithError("no 12 x 12 quest scene at the rank");
    return;
  }
  auto& scene = dynamic_cast<play::QuestPlayScene&>(*game.app->scenes().scene(ui::scenes::gameplayQuest));
  const auto choreography = play::celebrationFor(rank.name, platform::Runtime::kFrameMs);
  const int length = static_cast<int>((choreography->finaleAtMs + choreography->finaleTimeMs + 900) /
                                      platform::Runtime::kFrameMs);
  std::vector<double> frames;
  int frame = length;
  int celebrations = 0;
  for (auto _ : state) {
    if (frame == length) {
      state.PauseTiming();
      scene.board()->show();
      game.app->runtime().advance(800);
      scene.celebratePromotion([&celebrations] { ++celebrations; });
      frame = 0;
      state.ResumeTiming();
    }
    frames.push_back(game.frame());
    ++frame;
  }
  frameCounters(state, std::move(frames));
  splitCounters(state, game);
  state.counters["celebrations"] = celebrations;
  state.SetLabel(rank.name);
}
BENCHMARK(BM_CelebrationFrame)->DenseRange(1, 9)->Unit(benchmark::kMillisecond)->MinTime(2);

// One step of a drag across the pack pager (16 packs on two pages): the hit test, the scroll and the
// frame that draws it (argument 1), or without the draw (0), to tell the two costs apart.
void BM_PackSelectDrag(benchmark::State& state) {
  Game game("packDrag");
  if (const auto problem = game.problem()) {
    state.SkipWithError(problem->c_str());
    return;
  }
  if (!game.open(ui::scenes::packSelectQuest, Record::object())) {
    state.SkipWithError("no pack selection");
    return;
  }
  game.app->runtime().advance(2000);  // the rows have popped in
  platform::Stage& stage = game.app->stage();
  auto& packs = dynamic_cast<play::PackSelectScene&>(*game.app->scenes().scene(ui::scenes::packSelectQuest));
  const platform::DisplayObject* firstRow = packs.rows().empty() ? nullptr : packs.rows().front().group.get();
  if (firstRow == nullptr) {
    state.SkipWithError("no pack rows");
    return;
  }
  // Down on the first row, then past the 4 points that hand the touch to the pager.
  const platform::Bounds box = firstRow->contentBounds();
  const double y = (box.yMin + box.yMax) / 2;
  const double startX = (box.xMin + box.xMax) / 2;
  stage.injectTouch(platform::TouchPhase::began, startX, y);
  stage.injectTouch(platform::TouchPhase::moved, startX - 10, y);
  double x = startX - 10;
  double step = -6;
  play::Pager* pager = packs.pager();
  const double before = pager != nullptr ? pager->offsetX() : 0;
  double travelled = 0;
  const bool redraw = state.range(0) != 0;
  std::vector<double> frames;
  for (auto _ : state) {
    x += step;
    if (x < startX - 200 || x > startX) {
      step = -step;
    }
    const auto start = Clock::now();
    stage.injectTouch(platform::TouchPhase::moved, x, y);
    if (redraw) {
      game.display->present(stage);
    }
    frames.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    if (pager != nullptr) {
      travelled = std::max(travelled, std::abs(pager->offsetX() - before));
    }
  }
  // The pager followed the finger: a drag that moved nothing measures an idle frame.
  state.counters["dragging"] = pager != nullptr && pager->isDragging() ? 1 : 0;
  stage.injectTouch(platform::TouchPhase::ended, x, y);
  frameCounters(state, std::move(frames));
  state.SetLabel(redraw ? "hit test, scroll and the redraw" : "hit test and scroll");
  state.counters["travelled"] = travelled;
  state.counters["rows"] = static_cast<double>(packs.rows().size());
}
BENCHMARK(BM_PackSelectDrag)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MinTime(1);

// A banner sliding in (750 ms) over a 12 x 12 play scene, again and again; each iteration is one
// frame of the slide.
void BM_BannerSlideFrame(benchmark::State& state) {
  std::shared_ptr<StripNetwork> strip;
  Game game("banner", [&strip](app::App& app) {
    strip = std::make_shared<StripNetwork>(app.stage());
    app.adsLayer().registry.setAdapter("tapit", strip);
    app.startup().runThrough("storage");
    app.storage().save({.filename = "ad_config.txt", .data = bannerConfig()});
  });
  if (const auto problem = game.problem()) {
    state.SkipWithError(problem->c_str());
    return;
  }
  const auto puzzle = puzzleOfSize(12);
  if (!puzzle || !game.open(ui::scenes::gameplayQuest,
                            Record{{"packID", puzzle->first}, {"puzzleNum", puzzle->second}})) {
    state.SkipWithError("no 12 x 12 quest scene");
    return;
  }
  ads::AdExperience& policy = game.app->adsLayer().adExperience;
  const int slide = static_cast<int>(750 / platform::Runtime::kFrameMs) + 1;
  std::vector<double> frames;
  int frame = 0;
  bool asked = false;
  for (auto _ : state) {
    if (frame == slide || !asked) {
      state.PauseTiming();
      // The banner on view (the scene's own, the first time) slides out and is closed.
      policy.closeAd("banner");
      game.app->runtime().advance(500);
      policy.displayAd("banner");
      asked = true;
      frame = 0;
      state.ResumeTiming();
    }
    frames.push_back(game.frame());
    ++frame;
  }
  frameCounters(state, std::move(frames));
  splitCounters(state, game);
  state.counters["banners"] = strip->shown();
}
BENCHMARK(BM_BannerSlideFrame)->Unit(benchmark::kMillisecond)->MinTime(1);

}  // namespace

BENCHMARK_MAIN();
