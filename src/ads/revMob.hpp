// RevMob, the network reached through its own client package (iOS): banners, full-screen ads,
// pop-ups and ad links. Each load or display makes a package ad object and installs the one handler
// that hears every package event from then on, so events always belong to the latest load or display.
// Events of a request that was closed or failed change nothing; a banner or full-screen ad that
// arrives or shows for one is taken down again.
//
// The adapter hides a full-screen ad the player clicked, and then reports its dismissal too: the ad
// is gone, and a type left "displayed" would refuse every later ad of its type.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/adManager.hpp"
#include "platform/stage.hpp"

namespace zarnick::ads {

// The network's client package. Ad objects report through the listener they were made with: `type`
// "adReceived", "adNotReceived", "adDisplayed", "adClicked", "adClosed" or another.
class RevMobPackage {
 public:
  struct Event {
    std::string type;
  };
  using Listener = std::function<void(const Event&)>;
  class Ad {
   public:
    virtual ~Ad() = default;
    virtual void load() {}
    virtual void move(double /*x*/, double /*y*/) {}
    virtual void show() = 0;
    virtual void open() {}
    virtual void hide() = 0;
    virtual void release() = 0;
  };
  struct Banner {
    double x = 0, y = 0, width = 320, height = 50;
    bool autoshow = false;
  };

  virtual ~RevMobPackage() = default;
  // The app IDs by the package's platform names ("iPhone OS", "Android").
  virtual void startSession(const Record& appIDs) = 0;
  virtual std::shared_ptr<Ad> createBanner(const Banner& banner, Listener listener) = 0;
  virtual std::shared_ptr<Ad> createFullscreen(bool autoshow, Listener listener) = 0;
  // Pop-ups and ad links load as they are made.
  virtual std::shared_ptr<Ad> createPopup(Listener listener) = 0;
  virtual std::shared_ptr<Ad> createAdLink(Listener listener) = 0;
};

struct RevMobServices {
  const AdManager& manager;
  platform::Stage& stage;
  const core::Logger& log;
};

class RevMobAdapter : public AdNetworkAdapter {
 public:
  RevMobAdapter(RevMobServices services, RevMobPackage& package) : s_(services), package_(package) {}

  static constexpr const char* kName = "RevMob";
  static constexpr double kBannerWidth = 320;
  static constexpr double kBannerHeight = 50;

  void init() override;
  void loadAd(const AdapterRequest& request) override;
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string& adType, const AdReference& reference) override;
  void unloadAd(const std::string& adType, const std::any& data) override;

 private:
  struct Shown {
    AdapterRequest request;
    std::shared_ptr<RevMobPackage::Ad> ad;
    bool display = false;
    double x = 0, y = 0;  // the centre, on a display
  };
  void onEvent(const Shown& current, const RevMobPackage::Event& event);
  [[nodiscard]] std::shared_ptr<RevMobPackage::Ad> make(const std::string& adType);
  void report(const AdapterRequest& request, AdStatus status, const std::string& reason = "") const;

  RevMobServices s_;
  RevMobPackage& package_;
  // The handler of every package event: the latest load's or display's.
  std::function<void(const RevMobPackage::Event&)> handler_;
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::ads
