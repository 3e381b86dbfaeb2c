// A manager over fake adapters: each fake keeps the requests it was given, so a test answers them
// when it likes (or at once, through a script), and writes every call into one shared journal so
// tests can check what happened in which order.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adHarness.hpp"
#include "ads/adManager.hpp"
#include "support/httpServer.hpp"

namespace zarnick::ads::testing {

// Plays a network with no behaviour of its own: it answers only when a test calls report, directly
// or from onRequest. The journal belongs to the fixture and is shared by its fakes, which is what
// makes the order between networks visible.
struct FakeAdapter : AdNetworkAdapter {
  FakeAdapter(std::string name, std::vector<std::string>& journal)
      : name(std::move(name)), journal(journal) {}

  void init() override {
    ++inits;
    journal.push_back(name + " init");
  }
  [[nodiscard]] bool hasResume() const override { return withResume; }
  void resume() override { ++resumes; }
  void loadAd(const AdapterRequest& request) override {
    journal.push_back(name + " loadAd " + request.adType);
    requests.push_back(request);
    // Runs after the request is stored, so a script may call report at once and find this request
    // as the latest. That is how an answer inside the call is played.
    if (onRequest) {
      onRequest(*this, request);
    }
  }
  void displayAd(const AdapterRequest& request) override {
    // The " loaded" ending marks a request carrying a preloaded creative, which tells the second
    // step of a preload from a network asked to show directly.
    journal.push_back(name + " displayAd " + request.adType + (request.data.has_value() ? " loaded" : ""));
    requests.push_back(request);
    if (onRequest) {
      onRequest(*this, request);
    }
  }
  void closeAd(const std::string& adType, const AdReference& reference) override {
    journal.push_back(name + " closeAd " + adType + (reference.sdk ? " with its ad" : ""));
  }
  void unloadAd(const std::string& adType, const std::any& data) override {
    journal.push_back(name + " unloadAd " + adType + (data.has_value() ? " with its data" : ""));
  }

  // Reports on the latest request (or the one given).
  void report(AdStatus status, const std::string& reason = "", const AdapterRequest* request = nullptr) {
    // Without a request given, at least one must be stored. Passing a kept copy lets a test answer
    // for a request that has since been closed or replaced, as the result carries that request's
    // adID.
    const AdapterRequest& r = request != nullptr ? *request : requests.back();
    AdResult result{
        .status = status, .adType = r.adType, .serviceName = name, .reason = reason, .adID = r.adID};
    if (status == AdStatus::Loaded) {
      // Stored as a std::string and not a literal, because a test reads it back with any_cast to
      // that type. Holding a value is also what adds " loaded" or " with its data" to later
      // journal lines.
      result.data = std::string(name + " creative");
      result.reference.method = DisplayMethod::Sdk;
    }
    if (status == AdStatus::Displayed && image) {
      result.reference.method = DisplayMethod::Image;
      result.reference.displayGroup = image;
    } else if (status == AdStatus::Displayed) {
      result.reference.method = DisplayMethod::Sdk;
      // The pointer takes the place of the network's own ad object. It only has to be non-null, so
      // that closeAd can show that it was handed back.
      result.reference.sdk = std::make_shared<int>(r.adID);
    }
    r.managerCallback(result);
  }

  std::string name;
  std::vector<std::string>& journal;
  std::vector<AdapterRequest> requests;
  std::function<void(FakeAdapter&, const AdapterRequest&)> onRequest;
  int inits = 0;
  int resumes = 0;
  bool withResume = false;
  // When set, shown ads are this group, drawn by the app ("image").
  std::shared_ptr<platform::Group> image;
};

// The user agent learned later, when the test says so.
struct LaterUserAgent : UserAgentSource {
  void discover(std::function<void(std::string)> onComplete) override {
    ++discoveries;
    // Start-up stays unfinished until the test calls pending. A second discovery would overwrite
    // the callback, so the count is kept as well.
    pending = std::move(onComplete);
  }
  int discoveries = 0;
  std::function<void(std::string)> pending;
};

// A valid ad configuration with the same weights on every platform.
inline Record configWith(const Record& weights, const Record& timeouts = Record{{"banner", 0}}) {
  // The same weights go under all three platform keys, so the persona does not change them. The
  // version matches the one given to AdConfig, and the default banner time-out of 0 means that
  // none runs unless a test passes its own.
  return Record{{"version", "1.7.1"},
                {"updateFrequency", 3600},
                {"timeouts", timeouts},
                {"startTime", Record::object()},
                {"showFrequency", Record::object()},
                {"firstDisplay", Record::object()},
                {"refreshFrequency", {{"banner", 30}}},
                {"iPhone", {{"servicePriorities", {{"default", weights}}}}},
                {"iPad", {{"servicePriorities", {{"default", weights}}}}},
                {"Android", {{"servicePriorities", {{"default", weights}}}}}};
}

class AdManagerFixture {
 public:
  // The persona must be a known one, as the lookup is dereferenced directly. device is declared
  // before registry because the registry is built from its OS version.
  explicit AdManagerFixture(const std::string& persona = "iphone-640x1136", AdDeviceOptions options = {})
      : device(adDeviceFor(core::deviceInfoFor(*core::findPersona(persona), false), options)),
        registry(device.osMajorVersion) {
    h.record("ad", events);
    for (const std::string& name : AdServices::names()) {
      auto fake = std::make_shared<FakeAdapter>(name, journal);
      fakes[name] = fake;
      registry.setAdapter(name, fake);
      ids["iPhone"][name] = {{"AppID", name + "-app"}};
      ids["iPad"][name] = {{"AppID", name + "-app"}};
      ids["Android"][name] = {{"AppID", name + "-app"}};
    }
    // Leaves inMobi with no ID on iPhone, so tests have one network that is not started or picked
    // however high its weight.
    ids["iPhone"].erase("inMobi");
  }

  // Loads the configuration (from the cache; the server address refuses) and makes the manager.
  void start(const Record& config, bool initialize = true, UserAgentSource* userAgent = nullptr) {
    // A null configuration leaves the storage as it is: a new fixture then has none, but one
    // started earlier still has the last one saved.
    if (!config.is_null()) {
      h.storage.save({.filename = "ad_config.txt", .data = config});
    }
    adConfig = std::make_unique<AdConfig>(
        AdConfigServices{h.t.timers(), h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger},
        ids);
    adConfig->initialize({.url = "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort()),
                          .version = "1.7.1",
                          .logPrefix = "AD CONFIG:"});
    manager = std::make_unique<AdManager>(AdManagerServices{.timers = h.t.timers(),
                                                            .bus = h.t.bus(),
                                                            .http = h.t.runtime().http(),
                                                            .adConfig = *adConfig,
                                                            .registry = registry,
                                                            .device = device,
                                                            .isNetworkAvailable = [this] { return online; },
                                                            .drawUpTo =
                                                                [this](std::int64_t n) {
                                                                  // Each draw's upper bound is noted, and the answers
                                                                  // come from draws in order. With none scripted the
                                                                  // answer is 1, the first candidate by name, so tests
                                                                  // are repeatable: weights of 3 for Jumptap and 1 for
                                                                  // tapit ask for a draw up to 4, and 1 gives Jumptap.
                                                                  drawn.push_back(n);
                                                                  if (draws.empty()) {
                                                                    return std::int64_t{1};
                                                                  }
                                                                  const std::int64_t r = draws.front();
                                                                  draws.pop_front();
                                                                  return r;
                                                                },
                                                            .log = h.logger,
                                                            .userAgentSource = userAgent});
    if (initialize) {
      manager->initialize(params());
      journal.clear();  // the networks' starts; tests look at what requests do
    }
  }
  AdManagerParams params() {
    return {.bundleID = "org.example.zarnick",
            .logPrefix = "AD MANAGER:",
            .ipAddressScriptUrl = ipScript,
            .font = "vadovezad",
            .upperLeft = {-10, 5}};
  }

  // A request whose results go into `heard`.
  AdRequest request(const std::string& adType, std::vector<AdResult>& into) {
    // The vector is captured by reference, so it must outlive every report on the request.
    return AdRequest{.adType = adType, .listener = [&into](const AdResult& r) { into.push_back(r); }};
  }
  static std::vector<std::string> statuses(const std::vector<AdResult>& results) {
    std::vector<std::string> out;
    for (const AdResult& r : results) {
      out.push_back(std::string(statusName(r.status)) + (r.reason.empty() ? "" : " " + r.reason));
    }
    return out;
  }
  // The "ad" events as "event adType service reason".
  [[nodiscard]] std::vector<std::string> adEvents() const {
    std::vector<std::string> out;
    for (const Record& e : events.events) {
      std::string line = record::text(e, "event") + " " + record::text(e, "adType");
      // An event has no adService when no network could be picked, so "adFailed banner No fill" is
      // the request's failure and "adFailed banner Jumptap No fill" one network's.
      if (e.contains("adService")) {
        line += " " + record::text(e, "adService");
      }
      if (e.contains("reason")) {
        line += " " + record::text(e, "reason");
      }
      out.push_back(line);
    }
    return out;
  }
  FakeAdapter& fake(const std::string& name) { return *fakes.at(name); }

  AdHarness h;
  AdHarness::Recorder events;
  AdDevice device;
  AdServices registry;
  Record ids = Record::object();
  std::map<std::string, std::shared_ptr<FakeAdapter>> fakes;
  std::vector<std::string> journal;
  std::unique_ptr<AdConfig> adConfig;
  std::unique_ptr<AdManager> manager;
  // Read afresh whenever the manager asks, so a test may go offline between two requests.
  bool online = true;
  std::deque<std::int64_t> draws;
  std::vector<std::int64_t> drawn;
  std::string ipScript;
};

}  // namespace zarnick::ads::testing
