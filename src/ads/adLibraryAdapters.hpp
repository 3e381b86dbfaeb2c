// The networks reached through the platform's own ad library, which serves one provider at a time:
// iAds (banners and interstitials on iOS) and Vungle (video interstitials). Each display makes its
// provider current, hides what the library shows and asks for the ad unit 100 ms later. The library's
// events come back through one router shared by the adapters: the latest display of any of them
// hears every later event. For an iAd interstitial, whose library reports neither clicks nor
// dismissals, two nearly invisible buttons over the screen learn of them.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/adManager.hpp"
#include "core/config.hpp"
#include "platform/stage.hpp"

namespace zarnick::ads {

// The platform's ad library. Events: `isError`, and for Vungle `type` "adStart" or "adEnd".
class AdLibrary {
 public:
  virtual ~AdLibrary() = default;
  virtual void start(const std::string& provider, const std::string& id,
                     std::function<void(const Record&)> listener) = 0;
  virtual void setCurrentProvider(const std::string& provider) = 0;
  virtual void show(const std::string& unit, const Record& options) = 0;
  virtual void hide() = 0;
};

// The one handler of the library's events, replaced by every display.
class AdLibraryRouter {
 public:
  void install(std::function<void(const Record&)> handler) { handler_ = std::move(handler); }
  void deliver(const Record& event) const {
    if (handler_) {
      const auto handler = handler_;  // a handler may install the next one
      handler(event);
    }
  }

 private:
  std::function<void(const Record&)> handler_;
};

struct AdLibraryServices {
  const AdManager& manager;
  AdLibrary& library;
  AdLibraryRouter& router;
  platform::Timers& timers;
  platform::Stage& stage;
  const core::ScreenGeometry& geometry;
  const core::Logger& log;
};

class IAdsAdapter : public AdNetworkAdapter {
 public:
  explicit IAdsAdapter(AdLibraryServices services) : s_(services) {}
  void init() override;
  void loadAd(const AdapterRequest&) override {}
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string& adType, const AdReference& reference) override;

  static constexpr double kShowDelayMs = 100;
  static constexpr double kDismissButtonDelayMs = 1500;

 private:
  struct Shown {
    AdapterRequest request;
    double x = 0, y = 0, width = 0, height = 0;
  };
  void process(const Shown& shown, const Record& event);
  void layButtons(const Shown& shown);
  void removeButtons();

  AdLibraryServices s_;
  platform::DisplayHandle<platform::Group> buttons_;
  platform::Scope scope_;
};

class VungleAdapter : public AdNetworkAdapter {
 public:
  explicit VungleAdapter(AdLibraryServices services) : s_(services) {}
  void init() override;
  void loadAd(const AdapterRequest&) override {}
  void displayAd(const AdapterRequest& request) override;
  void closeAd(const std::string&, const AdReference&) override {}

 private:
  AdLibraryServices s_;
  platform::Scope scope_;
};

}  // namespace zarnick::ads
