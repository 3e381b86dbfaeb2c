// The weekly leaderboards of competitive play, one board per time mode. It keeps the player's own
// round scores of the last week and the last board downloaded for each mode ("leaderboard.txt"),
// uploads the player's best unexpired score of each mode as a "Score" object with its integrity hash,
// downloads a board through the cloud function "getLeaderboard" at most once per throttle and mode,
// and gives the time-trial results a merged, sorted list with the player's own best among the rest.
//
// An upload in flight is not sent again by later passes; a score whose hash recipe is unknown goes
// without a hash member (the backend's column is text); an empty board that was downloaded still
// shows the player's own best, while a board never downloaded shows nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/appConfig.hpp"
#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "core/stats.hpp"
#include "core/storage.hpp"
#include "online/parse.hpp"
#include "online/userInfoManager.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"

namespace zarnick::online {

struct LeaderboardServices {
  Parse& parse;
  const UserInfoManager& profile;
  const core::Stats& stats;
  const core::AppConfig& appConfig;
  const core::Storage& storage;
  platform::EventBus& events;
  const platform::Clock& clock;
  const core::Logger& log;
};

struct LeaderboardParams {
  std::vector<std::string> modes;  // the catalogue's time modes, "s_4" to "s_12"
  std::string countryCode = "US";  // the device locale's country ("US" on the simulator)
  std::string appVersion;
  // The ten fixed words of the hash recipes, shared with the leaderboard service.
  std::vector<std::string> hashWords;
  core::LogPrefix logPrefix;
};

// The MD5 hex of a score by the named recipe ("hash1" to "hash4"); nothing for another name or
// fewer than ten words.
[[nodiscard]] std::optional<std::string> scoreHash(std::string_view recipe,
                                                   const std::vector<std::string>& words, std::int64_t points,
                                                   const std::string& mode, std::int64_t timestamp,
                                                   const std::string& uuid);

// The ten words from the build settings ("scoreHashWords", "word1" to "word10").
[[nodiscard]] std::vector<std::string> scoreHashWords(const Record& buildSettings);

class LeaderboardManager : public core::Service<LeaderboardServices, LeaderboardParams> {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "leaderboard.txt";
  static constexpr int kSaveEvery = 25;

  void forceSave();
  void registerScore(std::int64_t points, const std::string& mode);
  // onComplete (optional) hears the outcome, only when a request was sent.
  void downloadLeaderboard(const std::string& mode, std::function<void(bool)> onComplete = {});
  // The merged list, best first: a new list each time.
  [[nodiscard]] Record getLeaderboard(const std::string& mode);

  [[nodiscard]] const Record& store() const { return store_; }

 private:
  void start() override;
  void expiryPass();
  void uploadPass();
  void upload(const std::string& mode, std::size_t index);
  // The position of the mode's best unexpired score; nothing when every score has expired.
  [[nodiscard]] std::optional<std::size_t> best(const std::string& mode) const;
  [[nodiscard]] bool expired(const Record& score) const;
  [[nodiscard]] std::string displayName() const;
  [[nodiscard]] std::int64_t now() const;
  void countChange();
  Record& modeRecord(const std::string& mode);

  Record store_ = Record::object();
  int changes_ = 0;
  std::set<std::string> inFlight_;  // uuids of scores being uploaded
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
