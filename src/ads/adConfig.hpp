// The ad configuration: which networks serve which ad types on which platform and in which country,
// with what weight, how long a request may take, and the thresholds and periods of the ad policy.
// Unlike the app configuration it has no built-in defaults: until a record is loaded, from the cache
// file or from the app data server, the ad manager refuses every request ("No config") and the
// policy shows nothing. So the ad mix changes with a new document, never with a new build.
//
// The server's document holds one record per app version; the running version's record is taken
// whole when it has `firstDisplay`, `timeouts`, `showFrequency` and `refreshFrequency`. It is cached in
// "ad_config.txt" and refreshed every `updateFrequency` seconds (600 while none is loaded, or when
// the record gives no positive number; never more often than once a minute), and on every resume
// event it is told to hear. A failed or invalid download keeps the record in force.
//
// The network weights are cleaned once, when a record becomes current: a weight that is not a whole
// number of 0 or more is dropped with a log line, so the ad manager's draw only ever meets good ones.
//
// Besides the record, it holds the network ID table built into the app (platform key -> network ->
// ID kind -> value), the identifiers each network's requests need.
#pragma once

#include <string>
#include <string_view>

#include "core/plimLib.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/http.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::core {
class Storage;
}

namespace zarnick::ads {

struct AdConfigServices {
  platform::Timers& timers;
  platform::EventBus& bus;
  platform::HttpClient& http;
  const platform::Clock& clock;
  core::Storage& storage;
  const core::Logger& log;
};

struct AdConfigParams {
  std::string url;      // the document: the app data server's address and "/config/ad_config.txt"
  std::string version;  // the running app version: picks the record, and the cache must match it
  std::string resumeEvent = "applicationResume";  // a system event type that downloads again
  core::LogPrefix logPrefix;
  long connectTimeoutMs = 10000;
  long timeoutMs = 30000;
  double retryDelayMs = 1000;
  int maxRetries = 2;
};

// What the weights of one request are asked for.
struct PriorityQuery {
  std::string platform;  // "iPhone", "iPad" or "Android"
  std::string country;   // the locale's two letters; empty when unknown
  bool isSimulator = false;
};

class AdConfig {
 public:
  // adNetworkIds: platform key -> network -> ID kind -> value, secrets already deciphered.
  AdConfig(AdConfigServices services, Record adNetworkIds);
  AdConfig(const AdConfig&) = delete;
  AdConfig& operator=(const AdConfig&) = delete;

  // Takes the parameters, loads the cache, arms the refresh timer and downloads. A second call starts
  // over (the first one's timer, listener and downloads end).
  void initialize(AdConfigParams params);
  [[nodiscard]] const AdConfigParams& params() const { return params_; }

  [[nodiscard]] bool isAdConfigLoaded() const { return loaded_; }
  // A top-level value of the record; nothing while none is loaded.
  [[nodiscard]] const Record& get(std::string_view key) const;
  [[nodiscard]] const Record& getAdTimeouts() const { return get("timeouts"); }
  [[nodiscard]] const Record& getAdStartTime() const { return get("startTime"); }
  [[nodiscard]] const Record& getAdShowFrequency() const { return get("showFrequency"); }
  [[nodiscard]] const Record& getAdRefreshFrequency() const { return get("refreshFrequency"); }
  [[nodiscard]] const Record& getAdFirstDisplay() const { return get("firstDisplay"); }
  [[nodiscard]] const Record& getAdParams() const { return get("params"); }
  // Ad type -> network -> weight for the platform and country: the simulator's are always "US", a
  // country with its own list replaces "default" whole. Nothing while no record is loaded, without a
  // platform, or when the platform has no weights.
  [[nodiscard]] const Record& getAdServicePriorities(const PriorityQuery& query) const;

  // The ID table: a value (nothing when absent), and whether a network has an entry on a platform.
  [[nodiscard]] const Record& getID(std::string_view platform, std::string_view serviceName,
                                    std::string_view idType) const;
  [[nodiscard]] bool isSupported(std::string_view platform, std::string_view serviceName) const;

  // Saves the cache with no record; the record in memory stays.
  void resetAdConfig() const;
  // One download, with its own retries.
  void download();

  // The refresh period in seconds now in force.
  [[nodiscard]] double refreshSeconds() const { return refreshSeconds_; }
  static constexpr double kDefaultUpdateFrequency = 600;
  static constexpr double kMinUpdateFrequency = 60;

  // Whether a record has what every reader needs.
  [[nodiscard]] static bool isValidRecord(const Record& record);
  // The period a record asks for: 600 s when it gives no positive number, 60 s at the least.
  [[nodiscard]] static double updateFrequencyOf(const Record& record);

 private:
  void attempt(int retries);
  void onResponse(int retries, const platform::HttpResponse& response);
  void validate(const std::string& body);
  void makeCurrent(Record record);
  void armRefreshTimer();
  void sendEvent(std::string_view event, bool isError);

  AdConfigServices s_;
  Record ids_;
  AdConfigParams params_;
  Record current_;
  bool loaded_ = false;
  double refreshSeconds_ = kDefaultUpdateFrequency;
  platform::TimerHandle refreshTimer_{};
  // Downloads, retries, the refresh timer and the resume listener: nothing runs once it has ended.
  platform::Scope scope_;
};

}  // namespace zarnick::ads
