// The leaderboards with their real collaborators: the backend client, the profile, statistics that
// count "Leaderboard Download <mode>" as the analytics pipeline does, and the built-in configuration
// with a test's own changes to its leaderboard section.
#pragma once

#include <memory>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/stats.hpp"
#include "core/storage.hpp"
#include "online/leaderboardManager.hpp"
#include "online/onlineHarness.hpp"
#include "online/userInfoManager.hpp"

namespace zarnick::testkit {

inline const std::vector<std::string> kTestHashWords = {
    "zk7word", "zk3",          "zk4w", "zk8words", "z2", "zk4w", "zk3", "zarnick-22-char-word-x",
    "zk7word", "zk13charword!"};

inline Record leaderboardConfig(const Record& leaderboard) {
  Record defaults = core::appConfigDefaults("x@y.invalid");
  for (auto it = leaderboard.begin(); it != leaderboard.end(); ++it)
    defaults["leaderboard"][it.key()] = it.value();
  return defaults;
}

struct LeaderboardHarness : OnlineHarness {
  core::Storage storage{rt.files(), logger};
  core::AppConfig appConfig;
  core::Stats stats{rt.bus(), rt.clock(), storage, logger};
  platform::Random random{5};
  online::UserInfoManager profile{{storage, rt.bus(), random, rt.runtime().clock(), logger}};
  std::vector<std::string> modes{"s_4", "s_5", "s_6"};
  std::unique_ptr<online::LeaderboardManager> boards;
  std::vector<Record> scoreEvents;
  platform::Subscription scoresListener = rt.bus().onEach("scores", [this](const Record& e) {
    scoreEvents.push_back(e);
    if (e["event"] == "download" && e["isError"] == false)
      stats.logEvent(std::string_view("Leaderboard Download " + e["mode"].get<std::string>()));
  });

  explicit LeaderboardHarness(const std::string& baseUrl, const Record& leaderboard = Record::object(),
                              long timeoutMs = 5000)
      : OnlineHarness(baseUrl, timeoutMs),
        appConfig({rt.timers(), rt.bus(), rt.runtime().http(), rt.clock(), storage, logger},
                  leaderboardConfig(leaderboard)) {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    stats.initialize({});
    // The built-in configuration (with the test's changes) in force; no document server is given,
    // so its one download fails at once.
    appConfig.initialize(Record{{"version", "1.7.1"}, {"maxRetries", 0}});
    rt.pumpUntil([this] { return rt.runtime().http().inFlight() == 0; });
    profile.initialize({});
    restart();
  }
  void restart() {
    boards.reset();
    boards = std::make_unique<online::LeaderboardManager>(online::LeaderboardServices{
        parse, profile, stats, appConfig, storage, rt.bus(), rt.runtime().clock(), logger});
    boards->initialize({modes, "US", "1.7.1", kTestHashWords, "SCORE:"});
  }
  // Runs one download to its end; nothing when no request was sent.
  std::optional<bool> download(const std::string& mode) {
    std::optional<bool> got;
    boards->downloadLeaderboard(mode, [&](bool ok) { got = ok; });
    if (rt.runtime().http().inFlight() == 0)
      return got;  // nothing was sent
    rt.pumpUntil([&] { return got.has_value(); }, std::chrono::milliseconds(3000));
    return got;
  }
};

}  // namespace zarnick::testkit
