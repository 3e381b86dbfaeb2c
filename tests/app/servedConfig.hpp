// A remote configuration served to the running game by the local HTTP fixture: the record becomes
// the "default" record of the running version's entry, and frames run until the game has validated
// it (real network round trips, at most ten seconds).
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"

namespace zarnick::testkit {

inline bool serveConfig(TestApp& t, HttpServer& server, Record record) {
  record["updateFrequency"] = 3600;
  const Record document = {{t.app().info().appVersion, {{"default", record}}}};
  server.reply("/config/app_config.txt", {200, record::encode(document)});
  auto valid = std::make_shared<bool>(false);
  platform::Subscription heard = t.runtime().bus().on("remoteConfig", [valid](const Record& event) {
    if (record::text(event, "remoteConfigName") == "appConfig" &&
        record::text(event, "event") == "validate" && !record::truthy(event, "isError")) {
      *valid = true;
    }
    return false;
  });
  t.app().appConfig().setParams({{"url", server.url("/config/app_config.txt")}});
  t.app().appConfig().download();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!*valid && std::chrono::steady_clock::now() < limit) {
    t.advance(platform::Runtime::kFrameMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return *valid;
}

}  // namespace zarnick::testkit
