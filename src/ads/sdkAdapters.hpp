// The networks that run a client package inside the app: ChartBoost (interstitials, rewarded videos
// and the more-apps wall), AdBuddiz (interstitials) and Kiip (real-world rewards). Each adapter talks
// to a small face of its package's calls and events; the desktop passes stand-in packages, tests
// scripted ones.
//
// An ad the player clicked or was rewarded for is still on screen until the player closes it, so the
// adapters report that close too: a type whose dismissal were never reported would stay "displayed"
// in the manager and refuse every later ad of its type.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "ads/adManager.hpp"

namespace zarnick::ads {

// The ChartBoost plug-in. Events: `type` "interstitial", "moreApps" or "rewardedVideo", `response`
// "cached", "failed", "willDisplay", "didDisplay", "clicked", "reward" (with `info`, the amount) or
// "closed".
class ChartBoostPackage {
 public:
  struct Event {
    std::string type;
    std::string response;
    Record info;
  };
  virtual ~ChartBoostPackage() = default;
  virtual void start(const std::string& appID, const std::string& appSignature,
                     std::function<void(const Event&)> listener) = 0;
  virtual void startSession(const std::string& appID, const std::string& appSignature) = 0;
  virtual void cache(const std::string& type) = 0;
  virtual void show(const std::string& type) = 0;
};

// The AdBuddiz plug-in. Its events come on the bus as "AdBuddizEvent" {`value` "didCacheAd",
// "didShowAd", "didClick", "didHideAd" or "didFailToShowAd"}.
class AdBuddizPackage {
 public:
  virtual ~AdBuddizPackage() = default;
  virtual void setPublisherKey(const std::string& platform, const std::string& key) = 0;
  virtual void cacheAds() = 0;
  [[nodiscard]] virtual bool isReadyToShowAd() const = 0;
  virtual void showAd() = 0;
};

// The Kiip plug-in. Moment events: `phase` "shown", "dismissed", "noPoptart" or "error" (with
// `errorDescription`).
class KiipPackage {
 public:
  struct Start {
    std::string appKey, appSecret;
    std::optional<std::string> email, gender, birthday;
    std::string alias;
  };
  struct Moment {
    std::optional<std::string> momentName;
    Record value;
    Record customBanner;
  };
  struct Event {
    std::string phase;
    std::string errorDescription;
  };
  virtual ~KiipPackage() = default;
  virtual void start(const Start& start) = 0;
  virtual void saveMoment(const Moment& moment, std::function<void(const Event&)> listener) = 0;
};

// The PlayHaven plug-in (iOS). Content events: `status` and, for a dismissal, `data` (JSON text
// with a `type`).
class PlayHavenPackage {
 public:
  virtual ~PlayHavenPackage() = default;
  virtual void start(std::function<void(const Record&)> handler, const std::string& token,
                     const std::string& secret) = 0;
  virtual void contentRequest(const std::string& placement, bool showsOverlayImmediately) = 0;
};

struct SdkAdapterServices {
  const AdManager& manager;
  platform::Timers& timers;
  platform::EventBus& bus;
  const core::Logger& log;
};

class ChartBoostAdapter : public AdNetworkAdapter {
 public:
  ChartBoostAdapter(SdkAdapterServices services, ChartBoostPackage& package);
  void init() override;
  [[nodiscard]] bool hasResume() const override { return true; }
  void resume() override;
  void loadAd(const AdapterRequest& request) override;
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string&, const AdReference&) override {}
  void unloadAd(const std::string&, const std::any&) override {}

  static constexpr double kLoadDelayMs = 100;
  static constexpr double kDismissDelayMs = 750;

 private:
  void ask(const AdapterRequest& request, bool show);
  void onEvent(const ChartBoostPackage::Event& event);
  [[nodiscard]] std::string id(const char* kind) const;

  SdkAdapterServices s_;
  ChartBoostPackage& package_;
  std::map<int, ResultCallback> callbacks_;               // by ad ID
  std::map<std::string, int, std::less<>> adIDs_;         // by ad type
  std::map<std::string, bool, std::less<>> ignoreCache_;  // by ad type
  platform::Scope scope_;
};

class AdBuddizAdapter : public AdNetworkAdapter {
 public:
  AdBuddizAdapter(SdkAdapterServices services, AdBuddizPackage& package);
  void init() override;
  void loadAd(const AdapterRequest&) override {}
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string&, const AdReference&) override {}

  static constexpr double kShowDelayMs = 100;

 private:
  SdkAdapterServices s_;
  AdBuddizPackage& package_;
  // The display being shown: its listener, ended by the ad's close or failure.
  platform::Scope display_;
  platform::Scope scope_;
};

class KiipAdapter : public AdNetworkAdapter {
 public:
  KiipAdapter(SdkAdapterServices services, KiipPackage& package);
  void init() override;
  void loadAd(const AdapterRequest&) override {}
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string&, const AdReference&) override {}

 private:
  SdkAdapterServices s_;
  KiipPackage& package_;
  std::optional<AdapterRequest> currentAd_;
  platform::Scope scope_;
};

class PlayHavenAdapter : public AdNetworkAdapter {
 public:
  PlayHavenAdapter(SdkAdapterServices services, PlayHavenPackage& package);
  void init() override;
  void loadAd(const AdapterRequest&) override {}
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string&, const AdReference&) override {}

 private:
  void onEvent(const Record& event);

  SdkAdapterServices s_;
  PlayHavenPackage& package_;
  std::optional<AdapterRequest> currentAd_;
  platform::Scope scope_;
};

}  // namespace zarnick::ads
