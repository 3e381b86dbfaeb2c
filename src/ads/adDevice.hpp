// The device as the ad networks see it: the platform key that picks the ID table's and the weights'
// part, the operating system's major version that some networks require, the locale's country, the
// advertising identifier with its tracking flag, the browser's user agent and the ad sizes.
//
// The desktop plays a device persona (core/device.hpp); its OS version, country and advertising
// identifier are stand-ins set on the command line or by tests. The desktop has no web view, so it
// says so here and the manager never asks a network for an HTML ad.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/device.hpp"

namespace zarnick::ads {

// What a persona does not say of itself.
struct AdDeviceOptions {
  std::optional<std::string> osVersion;  // default: "6.1.3" on iOS, "4.1.2" on Android
  std::string country = "US";            // the locale's two letters
  std::string advertisingIdentifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";  // the plug-in's value
  bool trackingEnabled = true;
  std::string deviceIdentifier = "358240051111110";  // as the platform reports it (Android's)
  bool hasWebViews = false;
};

struct AdDevice {
  std::string platformKey;  // "iPad" on an iPad, "iPhone" on every other iOS device, "Android"
  bool isiOS = false;
  bool isAndroid = false;
  bool isSimulator = false;
  std::string osVersion;
  int osMajorVersion = 0;  // the leading whole number of osVersion
  std::string country;
  std::string pluginIdentifier;  // what the advertising-identifier plug-in reports
  bool trackingEnabled = true;
  std::string deviceIdentifier;
  bool hasWebViews = false;

  // The advertising identifier at this moment: a fixed sample on the simulator, the plug-in's value
  // from iOS 6 and Android 4, none before them or elsewhere.
  [[nodiscard]] std::optional<std::string> getAdvertisingIdentifier() const;
  // The fixed user agent of a device without web views (and of the simulator).
  [[nodiscard]] std::string fixedUserAgent() const;
};

[[nodiscard]] AdDevice adDeviceFor(const core::DeviceInfo& info, const AdDeviceOptions& options = {});
[[nodiscard]] int leadingWholeNumber(std::string_view version);

// The size of an ad size key in content units; the tablet leaderboard "728x90" is laid out at half
// its pixel size. Nothing for a key the table does not hold.
struct AdSize {
  double width = 0, height = 0;
  friend bool operator==(const AdSize&, const AdSize&) = default;
};
[[nodiscard]] std::optional<AdSize> getAdSize(std::string_view key);

// "gif", "png" or "jpg" when the address ends in exactly those letters; nothing otherwise.
[[nodiscard]] std::optional<std::string> getImageFormat(std::string_view url);

}  // namespace zarnick::ads
