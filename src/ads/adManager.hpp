// The ad manager serves every ad of the game from a pool of networks. A request for an ad of one type
// (to preload it or to show it) takes the networks the ad configuration weights for this platform and
// country, keeps those that can serve it, draws one by weight, hands the request to its adapter,
// falls back to another when that one fails, and bounds the whole request by one time-out. Every step
// reaches the request's listener and the bus as an "ad" event; nothing is ever thrown.
//
// The ad table keeps one record per request, keyed by a running ad ID, and per type the latest
// request, which governs the next: refused while it is being fetched, and, unless `replace`, while
// it is loaded or shown.
//
// Results that come after their request was closed or failed, or from a network the request has
// moved past, change nothing: a late load is released through the network's unloadAd, every other
// late report is logged and dropped. A network that fails while its ad is shown has that ad closed
// before the next network is tried.
//
// It has no rules of its own on when ads may show or where they sit: those are the ad policy's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "ads/adConfig.hpp"
#include "ads/adDevice.hpp"
#include "ads/adServices.hpp"
#include "ads/adTypes.hpp"
#include "core/plimLib.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/geometry.hpp"
#include "platform/http.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::ads {

// Learns the web browser's user agent. A device without web views needs none: the manager uses the
// fixed one of its platform at once.
class UserAgentSource {
 public:
  virtual ~UserAgentSource() = default;
  // Calls onComplete once, later, with the user agent.
  virtual void discover(std::function<void(std::string)> onComplete) = 0;
};

struct AdManagerServices {
  platform::Timers& timers;
  platform::EventBus& bus;
  platform::HttpClient& http;
  AdConfig& adConfig;
  AdServices& registry;
  const AdDevice& device;
  std::function<bool()> isNetworkAvailable;
  // A whole number from 1 to n, each equally likely (n >= 1): the weighted draw's random source.
  std::function<std::int64_t(std::int64_t n)> drawUpTo;
  const core::Logger& log;
  UserAgentSource* userAgentSource = nullptr;
};

struct AdManagerParams {
  std::string bundleID;
  core::LogPrefix logPrefix;
  bool test = false;
  std::string ipAddressScriptUrl;
  std::function<bool()> isSoundOn;
  std::string font;
  // When set, every ad object an adapter draws goes into it.
  platform::DisplayHandle<platform::Group> group;
  // Where a preloaded ad is shown when the request names no point (the visible area's top left).
  platform::Point upperLeft;
};

// The player's data for the networks. Never written to the log except gender and age.
struct Demographics {
  std::optional<std::string> gender;  // "male" or "female"
  std::optional<double> age;
  std::optional<std::string> birthday;
  std::optional<std::string> email;
};

struct AdRequest {
  std::string adType;
  std::optional<double> x, y;  // 0, 0 for a fresh request; the top left for a preloaded ad
  std::string referencePoint = "Center";
  std::optional<MethodSet> methods;  // all four by default
  Record custom = Record::object();
  ResultCallback listener;
  bool replace = false;
};

enum class AdAction : std::uint8_t { Load, Display };

// One request of the ad table.
struct AdIdRecord {
  std::string adType;
  AdStatus status = AdStatus::Processing;
  ResultCallback listener;
  std::map<std::string, std::int64_t, std::less<>> potentialServices;
  std::string serviceName;
  bool hasTimer = false;
  AdReference reference;
  std::any data;
  // The request itself, for fallbacks and for showing what was loaded.
  AdAction action = AdAction::Display;
  MethodSet methods;
  double x = 0, y = 0;
  std::string referencePoint = "Center";
  Record custom = Record::object();
};

class AdManager {
 public:
  explicit AdManager(AdManagerServices services);
  AdManager(const AdManager&) = delete;
  AdManager& operator=(const AdManager&) = delete;

  // Takes the parameters, learns the user agent, starts the networks and fetches the IP address.
  // Starting is idempotent: a network is started once, its resume hook registered once.
  void initialize(AdManagerParams params);
  [[nodiscard]] const AdManagerParams& params() const { return params_; }
  [[nodiscard]] bool isInitialized() const { return initialized_; }

  void setDemographics(const Demographics& demographics);
  [[nodiscard]] const Demographics& demographics() const { return demographics_; }

  void loadAd(AdRequest request);
  void displayAd(AdRequest request);
  void closeAd(std::string_view adType);
  void dismissAd(std::string_view adType);

  [[nodiscard]] bool isAdLoadedByType(std::string_view adType) const;
  [[nodiscard]] bool isAdDisplayedByType(std::string_view adType) const;
  [[nodiscard]] bool canDisplayAdByType(std::string_view adType) const;

  // For adapters.
  [[nodiscard]] bool isAdClosedOrFailed(int adID) const;
  [[nodiscard]] bool isAdDisplayed(int adID) const;
  [[nodiscard]] const AdIdRecord* getAdIdRecord(int adID) const;
  [[nodiscard]] const AdDevice& device() const { return s_.device; }
  [[nodiscard]] const AdConfig& adConfig() const { return s_.adConfig; }
  [[nodiscard]] const std::optional<std::string>& userAgent() const { return userAgent_; }
  [[nodiscard]] const std::optional<std::string>& ipAddress() const { return ipAddress_; }

  // The candidates for a type: network -> weight (see the file comment).
  [[nodiscard]] std::map<std::string, std::int64_t, std::less<>> getPotentialServices(
      std::string_view adType, std::optional<MethodSet> methods, std::optional<AdAction> action) const;

  static constexpr double kFailedRecordLifetimeMs = 300000;

 private:
  void startUp();
  void startNetworks();
  void fetchIpAddress();
  void runRequest(AdAction action, AdRequest request);
  void attemptNextService(int adID);
  void armTimeout(int adID);
  void failAdRequest(int adID, const std::string& reason);
  void handleResult(int adID, const AdResult& result);
  void handlePreloadedResult(int adID, const std::string& loadedBy, const AdResult& result);
  // A report that no longer counts: logged, and a late load released.
  [[nodiscard]] bool isLate(int adID, const AdResult& result) const;
  void releaseLate(const AdResult& result);
  void logResult(const AdResult& result) const;
  void sendEvent(std::string_view event, std::string_view adType, std::string_view service,
                 std::string_view reason) const;
  [[nodiscard]] AdIdRecord* record(int adID);
  [[nodiscard]] const AdIdRecord* latest(std::string_view adType) const;
  [[nodiscard]] AdNetworkAdapter* adapterOf(std::string_view serviceName) const;
  [[nodiscard]] ResultCallback callbackFor(int adID);
  template <typename... Args>
  void log(const Args&... args) const {
    s_.log.log(params_.logPrefix, args...);
  }

  AdManagerServices s_;
  AdManagerParams params_;
  Demographics demographics_;
  std::map<int, AdIdRecord> ids_;
  std::map<std::string, int, std::less<>> latestIDs_;
  int nextAdID_ = 1;
  bool initializeCalled_ = false;
  bool discovering_ = false;
  bool initialized_ = false;
  std::optional<std::string> userAgent_;
  std::optional<std::string> ipAddress_;
  std::set<std::string, std::less<>> resumeHooked_;
  platform::Scope ipScope_;
  // Timers, the resume listener and adapter callbacks: none runs once the manager is gone.
  platform::Scope scope_;
};

}  // namespace zarnick::ads
