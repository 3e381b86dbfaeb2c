// The whole analytics stack on a manual clock: statistics, the events client on the recording
// library, the batched client against the strict local server, the sampling layer and the pipeline,
// with hand-set stand-ins for the services the pipeline reads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "analytics/flurry.hpp"
#include "analytics/logging.hpp"
#include "analytics/mixpanel.hpp"
#include "analytics/mixpanelManager.hpp"
#include "analytics/mixpanelServer.hpp"
#include "contracts/analyticsProfile.hpp"
#include "core/serviceHarness.hpp"
#include "core/stats.hpp"
#include "platform/analyticsLibrary.hpp"
#include "platform/random.hpp"
#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::testkit {

struct FakeProfile : contracts::ProfileSource {
  Record profile;
  Record get() const override { return profile; }
};
// A scene that shows nothing, for the scene switch to stand on.
struct PlainScene : platform::Scene {
  void create(platform::Group& /*view*/, const Record& /*params*/) override {}
};

inline constexpr const char* kHarnessToken = "0123456789abcdef0123456789abcdef";
inline constexpr const char* kHarnessId = "install-7";

// Sampling that sends every event (queued, flushed by hand) and creates the profile at the first.
inline Record sendEverything() {
  const Record rule = Record::array({Record{{"pattern", "."}}});
  return Record{{"events", {{"on", true}, {"frequency", 60}, {"rules", rule}}},
                {"profileEdits", {{"on", true}, {"frequency", 300}, {"rules", rule}}}};
}

struct AnalyticsHarness {
  explicit AnalyticsHarness(Record flurryEvents = Record::object(), Record sampling = sendEverything()) {
    core::StatsParams statsParams;
    statsParams.version = "1.7.1";
    stats.initialize(statsParams);
    flurry.initialize(Record{{"id", "FLURRYKEY00000000001"}, {"events", flurryEvents}});
    mixpanel.initialize(Record{{"token", kHarnessToken},
                               {"distinct_id", kHarnessId},
                               {"baseURL", server.url()},
                               {"allowPlainHttp", true}});
    manager.initialize(sampling);
    logging.initialize(loggingParams());
  }

  static Record loggingParams() {
    return Record{{"version", "1.7.1"}, {"versionAtInstall", "1.5.0"},
                  {"testGroup", "B"},   {"stats", true},
                  {"flurry", true},     {"mixpanel", true}};
  }
  // A pipeline like `logging`, over the clients of the harness, reading the sources given.
  std::unique_ptr<analytics::Logging> pipelineOver(analytics::Sources sources) {
    auto pipeline = std::make_unique<analytics::Logging>(
        analytics::LoggingServices{h.t.bus(), h.t.clock(), stats, flurry, manager, h.logger, sources,
                                   analytics::DeviceFacts{"iPhone", "iOS", "16.1", true, "en", "US"}});
    pipeline->initialize(loggingParams());
    return pipeline;
  }

  void send(Record event) { logging.logEvent(event); }
  // The latest event as the batched client holds it, and as the events client got it.
  Record lastMixpanelProperties() const {
    const Record queue = mixpanel.eventQueue();
    return queue.empty() ? Record() : queue.back()["properties"];
  }
  const platform::AnalyticsLibraryEvent& lastFlurry() const { return library.events().back(); }
  void settle() {
    t().pumpUntil([this] { return mixpanel.inFlight() == 0; });
  }
  TestRuntime& t() { return h.t; }

  ServiceHarness h;
  MixpanelServer server{kHarnessToken, kHarnessId};
  core::Stats stats{h.t.bus(), h.t.clock(), h.storage, h.logger};
  platform::RecordingAnalyticsLibrary library;
  analytics::Flurry flurry{library, h.logger};
  analytics::Mixpanel mixpanel{{h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger}};
  platform::Random random{7};
  analytics::MixpanelManager manager{{mixpanel, h.t.timers(), h.t.bus(), h.storage, random, h.logger}};
  FakeProfile profile;
  // The real scene switch; the progress, store, coins and energy are left out (absent) unless a test
  // builds a pipeline of its own over real ones.
  platform::Stage stage{h.t.runtime(), platform::Screen{}, nullptr};
  platform::SceneLibrary sceneLibrary{stage};
  ui::StoryboardManager storyboard{sceneLibrary, h.t.runtime(), nullptr};
  analytics::Logging logging{{h.t.bus(), h.t.clock(), stats, flurry, manager, h.logger,
                              analytics::Sources{.profile = &profile, .scenes = &storyboard},
                              analytics::DeviceFacts{"iPhone", "iOS", "16.1", true, "en", "US"}}};

  // Switches to a plain scene of that name and gives it the analytics parameters.
  void showScene(const std::string& name, const Record& params) {
    if (sceneLibrary.scene(name) == nullptr) {
      sceneLibrary.registerScene(name, std::make_shared<PlainScene>());
    }
    storyboard.gotoScene(name);
    h.t.advance(50);
    storyboard.setSceneParams(params);
  }
};

}  // namespace zarnick::testkit
