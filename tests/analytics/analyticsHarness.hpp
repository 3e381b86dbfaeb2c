// The whole analytics stack on a manual clock: statistics, the events client on the recording
// library, the batched client against the strict local server, the sampling layer and the pipeline,
// with hand-set stand-ins for the services the pipeline reads.
#pragma once

#include <optional>
#include <string>

#include "analytics/flurry.hpp"
#include "analytics/logging.hpp"
#include "analytics/mixpanel.hpp"
#include "analytics/mixpanelManager.hpp"
#include "analytics/mixpanelServer.hpp"
#include "contracts/analyticsSources.hpp"
#include "core/serviceHarness.hpp"
#include "core/stats.hpp"
#include "platform/analyticsLibrary.hpp"
#include "platform/random.hpp"

namespace zarnick::testkit {

struct FakeProfile : contracts::ProfileSource {
  Record profile;
  Record get() const override { return profile; }
};
struct FakeScenes : contracts::SceneSource {
  std::optional<std::string> name;
  Record params;
  std::optional<std::string> currentSceneName() const override { return name; }
  Record sceneParams() const override { return params; }
};
struct FakeProgress : contracts::ProgressSource {
  std::optional<std::int64_t> score, solved;
  std::optional<std::string> rank;
  std::optional<std::int64_t> getScore() const override { return score; }
  std::optional<std::string> getRank() const override { return rank; }
  std::optional<std::int64_t> getNumSolved() const override { return solved; }
};
struct FakeStore : contracts::StoreSource {
  std::optional<double> revenue, coins, energy;
  std::optional<double> getTotalRevenue() const override { return revenue; }
  std::optional<double> getItemValue(std::string_view item) const override {
    return item == "coin" ? coins : item == "energy" ? energy : std::nullopt;
  }
};
struct FakeCoins : contracts::CoinsSource {
  std::optional<contracts::CoinsStats> stats;
  std::optional<contracts::CoinsStats> getCoinsStats() const override { return stats; }
};
struct FakeEnergy : contracts::EnergySource {
  std::optional<bool> unlimited;
  std::optional<double> max;
  std::optional<bool> isEnergyUnlimited() const override { return unlimited; }
  std::optional<double> getMaxEnergy() const override { return max; }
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
    logging.initialize(Record{{"version", "1.7.1"},
                              {"versionAtInstall", "1.5.0"},
                              {"testGroup", "B"},
                              {"stats", true},
                              {"flurry", true},
                              {"mixpanel", true}});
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
  FakeScenes scenes;
  FakeProgress progress;
  FakeStore store;
  FakeCoins coins;
  FakeEnergy energy;
  analytics::Logging logging{
      {h.t.bus(), h.t.clock(), stats, flurry, manager, h.logger,
       contracts::AnalyticsSources{&profile, &scenes, &progress, &store, &coins, &energy},
       analytics::DeviceFacts{"iPhone", "iOS", "16.1", true, "en", "US"}}};
};

}  // namespace zarnick::testkit
