// The online services on a manual clock with a captured log, pointed at a backend address: a local
// scripted server in the fault tests, the real Parse Server in tests/server/.
#pragma once

#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "online/parse.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::testkit {

inline constexpr const char* kTestAppId = "devDevelopAppId2000000000000000000000002";
inline constexpr const char* kTestApiKey = "devDevelopApiKey200000000000000000000002";

struct OnlineHarness {
  TestRuntime rt;
  core::Logger logger{rt.log().log()};
  online::Parse parse{{rt.runtime().http(), rt.bus(), logger}};
  std::vector<Record> parseEvents;
  platform::Subscription parseListener =
      rt.bus().onEach("parse", [this](const Record& e) { parseEvents.push_back(e); });

  explicit OnlineHarness(const std::string& baseUrl, long timeoutMs = 5000) {
    online::ParseParams params;
    params.baseUrl = baseUrl;
    params.appId = kTestAppId;
    params.apiKey = kTestApiKey;
    params.logPrefix = "PARSE:";
    params.connectTimeoutMs = 2000;
    params.timeoutMs = timeoutMs;
    parse.initialize(params);
  }

  // Runs the loop until the callback of one call has run.
  online::BackendResult await(const std::function<void(online::BackendCallback)>& call) {
    std::optional<online::BackendResult> got;
    call([&](const online::BackendResult& r) { got = r; });
    rt.pumpUntil([&] { return got.has_value(); }, std::chrono::seconds(20));
    return got.value_or(online::BackendResult{true, -1, "no answer", {}});
  }
};

}  // namespace zarnick::testkit
