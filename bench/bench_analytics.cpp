// One application event through the whole analytics pipeline: the statistics name and its count,
// both formatters with the common parameters and the super-properties, the parameter rules,
// sampling and queueing in the batched client. A burst of events must never cost a frame; the
// target is 20 us per event (median).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "analytics/flurry.hpp"
#include "analytics/logging.hpp"
#include "analytics/mixpanel.hpp"
#include "analytics/mixpanelManager.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/stats.hpp"
#include "core/storage.hpp"
#include "platform/analyticsLibrary.hpp"
#include "platform/runtime.hpp"
#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "ui/storyboardManager.hpp"

namespace {

using namespace zarnick;

// A scene that shows nothing: the scene switch stands on it as on the quest's play scene.
struct PuzzleScene : platform::Scene {
  void create(platform::Group& /*view*/, const Record& /*params*/) override {}
};

struct Stack {
  explicit Stack(std::size_t maxQueuedEvents)
      : dir(std::filesystem::temp_directory_path() / "zarnick-bench-analytics"),
        runtime(std::make_unique<platform::ManualClock>(), platform::Log([](std::string_view) {})),
        files({dir, {dir}, dir}, runtime.log()),
        log(runtime.log()),
        storage(files, log),
        stats(runtime.bus(), runtime.clock(), storage, log),
        flurry(library, log),
        mixpanel({runtime.bus(), runtime.http(), runtime.clock(), storage, log}),
        random(5),
        manager({mixpanel, runtime.timers(), runtime.bus(), storage, random, log}),
        stage(runtime, platform::Screen{}, nullptr),
        sceneLibrary(stage),
        storyboard(sceneLibrary, runtime, nullptr),
        logging({runtime.bus(), runtime.clock(), stats, flurry, manager, log,
                 analytics::Sources{.scenes = &storyboard},
                 analytics::DeviceFacts{"iPhone", "iOS", "16.1", true, "en", "US"}}) {
    std::filesystem::create_directories(dir);
    log.setSilenced(true);
    sceneLibrary.registerScene("gameplayQuest", std::make_shared<PuzzleScene>());
    storyboard.gotoScene("gameplayQuest");
    runtime.advance(50);
    storyboard.setSceneParams(Record{{"Puzzle ID", "p_3-6-14"}, {"Puzzle Size", 6}, {"Pack", "p_3"}});
    storage.initialize({{"version", "1.7.1"}, {"salt", "pepper"}, {"secure", true}});
    core::StatsParams statsParams;
    statsParams.version = "1.7.1";
    stats.initialize(statsParams);
    const Record defaults = core::appConfigDefaults("");
    flurry.initialize(Record{{"id", "FLURRYKEY00000000001"}, {"events", defaults["flurry"]["events"]}});
    // The address is never reached: the queue is flushed only by its timer, and no frame runs.
    mixpanel.initialize(Record{{"token", "00000000000000000000000000000002"},
                               {"distinct_id", "bench"},
                               {"baseURL", "https://analytics.invalid"},
                               {"maxQueuedEvents", maxQueuedEvents}});
    const Record rules =
        Record::array({Record{{"percent", 100}, {"pattern", "Puzzle Solved"}},
                       Record{{"percent", 50}, {"pattern", "Sample.*"}, {"criteria", {"Key = Value"}}}});
    manager.initialize(Record{{"events", {{"on", true}, {"frequency", 60}, {"rules", rules}}},
                              {"profileEdits", {{"on", true}, {"frequency", 300}, {"rules", rules}}}});
    logging.initialize(Record{{"version", "1.7.1"},
                              {"versionAtInstall", "1.5.0"},
                              {"testGroup", "A"},
                              {"stats", true},
                              {"flurry", true},
                              {"mixpanel", true}});
  }
  ~Stack() { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  platform::Runtime runtime;
  platform::Files files;
  core::Logger log;
  core::Storage storage;
  core::Stats stats;
  platform::RecordingAnalyticsLibrary library;
  analytics::Flurry flurry;
  analytics::Mixpanel mixpanel;
  platform::Random random;
  analytics::MixpanelManager manager;
  platform::Stage stage;
  platform::SceneLibrary sceneLibrary;
  ui::StoryboardManager storyboard;
  analytics::Logging logging;
};

const Record& puzzleSolved() {
  static const Record event{{"name", "gameplay"},
                            {"mode", "Quest Mode"},
                            {"topic", "Puzzle"},
                            {"event", "Solved"},
                            {"params",
                             {{"Previously Solved", false},
                              {"Tries Spent on Puzzle", 2},
                              {"Touches Used on Puzzle", 14},
                              {"Hints Used on Puzzle", 0},
                              {"Zaps Used on Puzzle", 1},
                              {"Time Spent on Puzzle", 37},
                              {"Time Spent on Puzzle Range", "36-40"},
                              {"Draws Used / Solution Length", 1.25},
                              {"Stars Earned on Puzzle", 3}}}};
  return event;
}

constexpr int kOnlineEvents = 20000;

// Online: the queue is flushed long before it fills, so no event is dropped.
void BM_EventThroughThePipeline(benchmark::State& state) {
  Stack stack(kOnlineEvents + 1);
  for (auto _ : state) {
    stack.logging.logEvent(puzzleSolved());
  }
  benchmark::DoNotOptimize(stack.mixpanel.inFlight());
}
BENCHMARK(BM_EventThroughThePipeline)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kOnlineEvents)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Offline: the queue is full, so every event also drops the oldest one.
void BM_EventThroughThePipelineOffline(benchmark::State& state) {
  Stack stack(analytics::Mixpanel::kDefaultMaxQueuedEvents);
  for (auto _ : state) {
    stack.logging.logEvent(puzzleSolved());
  }
  benchmark::DoNotOptimize(stack.mixpanel.inFlight());
}
BENCHMARK(BM_EventThroughThePipelineOffline)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
