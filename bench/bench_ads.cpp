// The ad manager's own cost for one request that falls through every network of its type before the
// last one fills: the checks, the candidate filter (again after each success), one weighted draw per
// network, the "ad" events and the table's bookkeeping. The networks are fakes that answer inside
// the call, so nothing but the manager is measured.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "ads/adManager.hpp"
#include "core/device.hpp"
#include "core/storage.hpp"
#include "platform/files.hpp"
#include "platform/runtime.hpp"

namespace {

using namespace zarnick;
using ads::AdStatus;

// Fails every load at once, except the network named to fill, which loads and then shows.
struct InstantNetwork : ads::AdNetworkAdapter {
  InstantNetwork(std::string name, bool fills) : name(std::move(name)), fills(fills) {}
  void init() override {}
  void loadAd(const ads::AdapterRequest& r) override {
    ads::AdResult result{.status = fills ? AdStatus::Loaded : AdStatus::Failed,
                         .adType = r.adType,
                         .serviceName = name,
                         .reason = fills ? "" : "No fill",
                         .adID = r.adID};
    r.managerCallback(result);
  }
  void displayAd(const ads::AdapterRequest& r) override {
    r.managerCallback(
        {.status = AdStatus::Displayed, .adType = r.adType, .serviceName = name, .adID = r.adID});
  }
  void closeAd(const std::string&, const ads::AdReference&) override {}
  std::string name;
  bool fills;
};

struct Stack {
  Stack()
      : dir(std::filesystem::temp_directory_path() / "zarnick-bench-ads"),
        runtime(std::make_unique<platform::ManualClock>(), platform::Log([](std::string_view) {})),
        files({dir, {dir}, dir}, runtime.log()),
        log(runtime.log()),
        storage(files, log),
        device(ads::adDeviceFor(core::deviceInfoFor(*core::findPersona("iphone-640x1136"), false))),
        registry(device.osMajorVersion) {
    std::filesystem::create_directories(dir);
    log.setSilenced(true);
    storage.initialize({{"version", "1.7.1"}, {"salt", "pepper"}, {"secure", true}});
    // Every banner network of the registry, the one that fills drawn last.
    const std::vector<std::string> banners = {"AppLeads", "Jumptap",     "Millennial", "NativeX",
                                              "RevMob",   "inneractive", "madvertise", "tapit"};
    Record weights = Record::object();
    Record ids = Record::object();
    for (const std::string& name : banners) {
      registry.setAdapter(name, std::make_shared<InstantNetwork>(name, name == "tapit"));
      weights[name] = 1;
      ids["iPhone"][name] = {{"banner", "zone"}};
    }
    storage.save({.filename = "ad_config.txt",
                  .data = Record{{"version", "1.7.1"},
                                 {"timeouts", {{"banner", 0}}},  // no timer per request piling up in the loop
                                 {"firstDisplay", Record::object()},
                                 {"showFrequency", Record::object()},
                                 {"refreshFrequency", {{"banner", 30}}},
                                 {"iPhone", {{"servicePriorities", {{"default", {{"banner", weights}}}}}}}}});
    config = std::make_unique<ads::AdConfig>(
        ads::AdConfigServices{runtime.timers(), runtime.bus(), runtime.http(), runtime.clock(), storage, log},
        ids);
    config->initialize({.url = "http://127.0.0.1:9/config/ad_config.txt", .version = "1.7.1"});
    device.hasWebViews = true;  // every banner network is a candidate
    manager = std::make_unique<ads::AdManager>(ads::AdManagerServices{
        .timers = runtime.timers(),
        .bus = runtime.bus(),
        .http = runtime.http(),
        .adConfig = *config,
        .registry = registry,
        .device = device,
        .isNetworkAvailable = [] { return true; },
        // The filling network is last by name: always drawing the first falls through them all.
        .drawUpTo = [](std::int64_t) { return std::int64_t{1}; },
        .log = log});
    manager->initialize({});
  }
  ~Stack() {
    manager.reset();
    config.reset();
    std::filesystem::remove_all(dir);
  }

  std::filesystem::path dir;
  platform::Runtime runtime;
  platform::Files files;
  core::Logger log;
  core::Storage storage;
  ads::AdDevice device;
  ads::AdServices registry;
  std::unique_ptr<ads::AdConfig> config;
  std::unique_ptr<ads::AdManager> manager;
};

void BM_AdRequestFallback(benchmark::State& state) {
  Stack stack;
  int shown = 0;
  for (auto _ : state) {
    stack.manager->displayAd({.adType = "banner", .listener = [&shown](const ads::AdResult& r) {
                                shown += r.status == AdStatus::Displayed ? 1 : 0;
                              }});
    stack.manager->closeAd("banner");
  }
  if (shown != static_cast<int>(state.iterations())) {
    state.SkipWithError("a request did not end shown on the last network");
  }
  state.counters["networksTried"] = 8;
}
BENCHMARK(BM_AdRequestFallback)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
