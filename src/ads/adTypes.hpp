// The words the ad layer speaks: ad types, display methods, the statuses of a request, what the
// manager hands a network adapter and what an adapter reports back. Networks are named everywhere by
// their fixed registry names ("ChartBoost", "tapit", ...).
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/display.hpp"
#include "platform/record.hpp"

namespace zarnick::ads {

// The eight ad types; any other text is refused with the status "error".
inline constexpr std::array<std::string_view, 8> kAdTypes = {
    "banner", "rectangle", "interstitial", "wall", "realReward", "virtualReward", "popup", "link"};
[[nodiscard]] bool isAdType(std::string_view adType);

// How an ad is shown: a picture the app draws, HTML in a native pop-up or in a web view among the
// display objects, or the network library's own drawing.
enum class DisplayMethod : std::uint8_t { Image, WebPopup, WebView, Sdk };
[[nodiscard]] std::string_view methodName(DisplayMethod method);
[[nodiscard]] std::optional<DisplayMethod> methodNamed(std::string_view name);

// A set of display methods.
class MethodSet {
 public:
  constexpr MethodSet() = default;
  constexpr MethodSet(std::initializer_list<DisplayMethod> methods) {
    for (DisplayMethod m : methods) {
      bits_ |= bit(m);
    }
  }
  static constexpr MethodSet all() {
    return {DisplayMethod::Image, DisplayMethod::WebPopup, DisplayMethod::WebView, DisplayMethod::Sdk};
  }
  [[nodiscard]] constexpr bool has(DisplayMethod m) const { return (bits_ & bit(m)) != 0; }
  constexpr void remove(DisplayMethod m) { bits_ &= static_cast<std::uint8_t>(~bit(m)); }
  [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
  [[nodiscard]] constexpr bool intersects(MethodSet other) const { return (bits_ & other.bits_) != 0; }
  friend constexpr bool operator==(MethodSet, MethodSet) = default;
  // "image webView" in the fixed order image, webPopup, webView, sdk.
  [[nodiscard]] std::string text() const;

 private:
  static constexpr std::uint8_t bit(DisplayMethod m) {
    return static_cast<std::uint8_t>(1U << static_cast<unsigned>(m));
  }
  std::uint8_t bits_ = 0;
};

// Where a request stands, and what a report says. Processing and Closed live only in the manager's
// table; every other status reaches listeners.
enum class AdStatus : std::uint8_t {
  Attempted,
  Aborted,
  Loaded,
  Displayed,
  Clicked,
  Dismissed,
  Rewarded,
  Failed,
  Error,
  Processing,
  Closed,
};
[[nodiscard]] std::string_view statusName(AdStatus status);

// The objects of a loaded or shown ad, kept by the manager and handed back to the adapter's closeAd.
struct AdReference {
  std::optional<DisplayMethod> method;
  // The group holding an ad the app draws (or standing for a library's banner).
  platform::DisplayHandle<platform::Group> displayGroup;
  // The network library's own ad object, opaque to everyone but its adapter.
  std::shared_ptr<void> sdk;
};

// One report about a request.
struct AdResult {
  AdStatus status = AdStatus::Failed;
  std::string adType;
  std::string serviceName;                    // empty on the manager's own results
  std::string reason;                         // on failures
  int adID = 0;                               // on every result an adapter reports
  AdReference reference;                      // on Loaded and Displayed
  std::any data;                              // on Loaded: what the network needs to show or release the ad
  Record amount;                              // on Rewarded
  std::optional<double> x, y, width, height;  // centre and size of a shown banner, when known
};

using ResultCallback = std::function<void(const AdResult&)>;

// What the manager hands an adapter's loadAd or displayAd.
struct AdapterRequest {
  int adID = 0;
  std::string adType;
  MethodSet methods;  // loadAd and a fresh displayAd
  double x = 0, y = 0;
  std::string referencePoint = "Center";
  Record custom = Record::object();
  std::any data;  // displayAd of an ad this network loaded
  ResultCallback managerCallback;
};

// One network: the operations through which the manager starts it, asks it for ads and closes
// them. An adapter reports every outcome through the request's managerCallback (possibly before
// loadAd or displayAd returns), and reports nothing for a request the manager has closed or failed
// except a late load, which the manager releases through unloadAd.
class AdNetworkAdapter {
 public:
  virtual ~AdNetworkAdapter() = default;
  virtual void init() = 0;
  // Called on every platform resume once the network is started, when hasResume().
  [[nodiscard]] virtual bool hasResume() const { return false; }
  virtual void resume() {}
  virtual void loadAd(const AdapterRequest& request) = 0;
  virtual void displayAd(const AdapterRequest& request) = 0;
  virtual void closeAd(const std::string& adType, const AdReference& reference) = 0;
  virtual void unloadAd(const std::string& /*adType*/, const std::any& /*data*/) {}
  // False once a start failed (a session that never answered): the manager starts it again when it
  // is next picked.
  [[nodiscard]] virtual bool startFailed() const { return false; }
};

}  // namespace zarnick::ads
