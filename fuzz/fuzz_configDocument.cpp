// A whole configuration document as the app data server would send it, through the service's own
// download, validation, cache and readers: a real HTTP round trip on 127.0.0.1 serves the bytes. Whatever
// the document, the download ends (a validation or download event arrives), every built-in key reads
// with its built-in kind, and the next start reads from the cache the record taken for this version, or
// else the defaults.
#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "fuzzSupport.hpp"
#include "platform/eventBus.hpp"
#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/record.hpp"
#include "platform/runtime.hpp"

namespace {

using zarnick::Record;
using zarnick::core::AppConfig;

using zarnick::fuzzing::check;
using zarnick::fuzzing::checkCovers;

// The server: answers every request for /config with the current input.
class Server {
 public:
  Server() {
    server_.Get("/config", [this](const httplib::Request&, httplib::Response& response) {
      const std::lock_guard lock(mutex_);
      response.set_content(body_, "application/json");
    });
    // One request per connection, so stopping never waits on an idle keep-alive connection.
    server_.set_keep_alive_max_count(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    check(port_ > 0);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 2000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    check(server_.is_running());
  }
  ~Server() {
    server_.stop();
    thread_.join();
  }
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  void serve(std::string_view body) {
    const std::lock_guard lock(mutex_);
    body_.assign(body);
  }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/config"; }

 private:
  httplib::Server server_;
  std::mutex mutex_;
  std::string body_;
  int port_ = 0;
  std::thread thread_;
};

struct World {
  World() {
    zarnick::platform::FileDirs dirs;
    dirs.documents = scratch.path();
    dirs.temporary = scratch.path();
    files = std::make_unique<zarnick::platform::Files>(dirs, runtime.log());
    storage = std::make_unique<zarnick::core::Storage>(*files, logger);
    storage->initialize(Record{{"version", "1.7.1"}, {"salt", "fuzz-salt"}, {"secure", true}});
  }

  zarnick::core::AppConfigServices services() {
    return {runtime.timers(), runtime.bus(), runtime.http(), runtime.clock(), *storage, logger};
  }

  Server server;
  zarnick::fuzzing::ScratchFolder scratch{"config"};
  zarnick::platform::Runtime runtime{std::make_unique<zarnick::platform::ManualClock>(),
                                     zarnick::platform::Log([](std::string_view) {})};
  zarnick::core::Logger logger{runtime.log()};
  std::unique_ptr<zarnick::platform::Files> files;
  std::unique_ptr<zarnick::core::Storage> storage;
  Record defaults = zarnick::core::appConfigDefaults("fuzz@example.org");
};

// Starts a service on `url` and runs frames until its download has ended; false when it took the
// document. A download that never ends is a finding: it aborts after a few seconds of real time.
bool start(World& world, AppConfig& config, const std::string& url, const char* group) {
  bool ended = false;
  bool failed = true;
  const zarnick::platform::Subscription events =
      world.runtime.bus().onEach("remoteConfig", [&](const Record& event) {
        const std::string what = zarnick::record::text(event, "event");
        if (what == "validate" || (what == "download" && zarnick::record::truthy(event, "isError"))) {
          ended = true;
          failed = zarnick::record::truthy(event, "isError");
        }
      });
  config.initialize(Record{{"url", url},
                           {"version", "1.7.1"},
                           {"testGroup", group},
                           {"logPrefix", "CONFIG:"},
                           {"maxRetries", 0},
                           {"connectTimeoutMs", 2000},
                           {"timeoutMs", 5000}});
  // The event sets `ended` from inside the frames.
  for (int frame = 0; frame < 10000; ++frame) {
    world.runtime.http().wait(1);
    world.runtime.advance(zarnick::platform::Runtime::kFrameMs);
    if (ended) {
      return !failed;
    }
  }
  std::abort();
}

void checkReaders(const AppConfig& config, const Record& defaults) {
  for (auto it = defaults.begin(); it != defaults.end(); ++it) {
    checkCovers(config.get(it.key()), *it);
  }
  static_cast<void>(config.number({"updateFrequency"}));
  static_cast<void>(config.text({"feedback", "location"}));
  static_cast<void>(config.flag({"interstitials", "enabled"}));
  static_cast<void>(config.at({"analytics", "mixpanel", "rules"}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  static const std::string refused = "http://127.0.0.1:1/config";
  const char* group = size % 3 == 0 ? "A" : (size % 3 == 1 ? "B" : "C");
  world.server.serve(std::string_view(reinterpret_cast<const char*>(data), size));
  check(world.storage->save({.filename = "app_config.txt", .data = Record::object()}));

  AppConfig first(world.services(), world.defaults);
  const bool took = start(world, first, world.server.url(), group);
  checkReaders(first, world.defaults);

  // The next start reads the cache (its own download is refused): the record taken when it was made
  // for this version, else the defaults that the first start saved.
  AppConfig next(world.services(), world.defaults);
  check(!start(world, next, refused, group));
  checkReaders(next, world.defaults);
  if (took && zarnick::record::text(first.getAppConfig(), "version") == "1.7.1") {
    check(zarnick::record::equal(next.getAppConfig(), first.getAppConfig()));
  } else {
    check(zarnick::record::equal(next.getAppConfig(), next.defaults()));
  }
  return 0;
}
