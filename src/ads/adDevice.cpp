/*
 * Turns the app's device information and options into the device description that ad requests use,
 * and answers small lookups on ad sizes and image types. adDeviceFor fills the fields once, and
 * the identifier and user agent are then worked out from them on demand. The major version taken
 * from the version text decides whether a real device gives an identifier.
 */
#include "ads/adDevice.hpp"

#include <array>
#include <cctype>
#include <utility>

namespace zarnick::ads {

namespace {

constexpr const char* kSampleIdentifierIOS = "1E2DFA89-496A-47FD-9941-DF1FC4E6484A";
constexpr const char* kSampleIdentifierAndroid = "38400000-8CF0-11BD-B23E-10B96E40000D";

}  // namespace

// "6.1.3" gives 6; empty text or "v4" gives 0. Reading stops once n passes 100000, so a long run
// of digits cannot overflow: "1234567890" gives 123456.
int leadingWholeNumber(std::string_view version) {
  int n = 0;
  for (char c : version) {
    if (std::isdigit(static_cast<unsigned char>(c)) == 0 || n > 100000) {
      break;
    }
    n = n * 10 + (c - '0');
  }
  return n;
}

AdDevice adDeviceFor(const core::DeviceInfo& info, const AdDeviceOptions& options) {
  AdDevice device;
  device.isiOS = info.isiOS;
  device.isAndroid = info.isAndroid;
  device.isSimulator = info.isSimulator;
  // iPad is tested first because the iOS test alone would name it "iPhone". A device that is
  // neither counts as "Android" here.
  device.platformKey = info.isiPad ? "iPad" : info.isiOS ? "iPhone" : "Android";
  // Both fallback versions give major numbers, 6 and 4, that just meet the minimums in
  // getAdvertisingIdentifier.
  device.osVersion = options.osVersion.value_or(info.isiOS ? "6.1.3" : "4.1.2");
  device.osMajorVersion = leadingWholeNumber(device.osVersion);
  device.country = options.country;
  device.pluginIdentifier = options.advertisingIdentifier;
  device.trackingEnabled = options.trackingEnabled;
  device.deviceIdentifier = options.deviceIdentifier;
  device.hasWebViews = options.hasWebViews;
  return device;
}

std::optional<std::string> AdDevice::getAdvertisingIdentifier() const {
  if (isiOS) {
    // The simulator test comes before the version test, so a simulator gets the sample identifier
    // whatever its version.
    if (isSimulator) {
      return kSampleIdentifierIOS;
    }
    return osMajorVersion >= 6 ? std::optional<std::string>(pluginIdentifier) : std::nullopt;
  }
  if (isAndroid) {
    if (isSimulator) {
      return kSampleIdentifierAndroid;
    }
    return osMajorVersion >= 4 ? std::optional<std::string>(pluginIdentifier) : std::nullopt;
  }
  return std::nullopt;
}

// The text depends only on the kind of device; osVersion plays no part.
std::string AdDevice::fixedUserAgent() const {
  if (platformKey == "iPad") {
    return "Mozilla/5.0 (iPad; U; CPU iPhone OS 4_2 like Mac OS X; en) AppleWebKit/533.17.9 (KHTML, like "
           "Gecko) "
           "Version/5.0.2 Mobile/8F190 Safari/6533.18.5";
  }
  if (isiOS) {
    return "Mozilla/5.0 (iPhone; U; CPU iPhone OS 4_2 like Mac OS X; en) AppleWebKit/533.17.9 (KHTML, like "
           "Gecko) Version/5.0.2 Mobile/8F190 Safari/6533.18.5";
  }
  return "Mozilla/5.0 (Linux; U; Android 2.2; en-us; Nexus One Build/FRF91) AppleWebKit/533.1 (KHTML, like "
         "Gecko) Version/4.0 Mobile Safari/533.1";
}

std::optional<AdSize> getAdSize(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, AdSize>, 7> kSizes = {{
      {"320x48", {320, 48}},
      {"320x50", {320, 50}},
      {"320x53", {320, 53}},
      {"300x50", {300, 50}},
      {"728x90", {364, 45}},
      {"300x250", {300, 250}},
      {"341x42", {341, 42}},
  }};
  for (const auto& [name, size] : kSizes) {
    if (name == key) {
      return size;
    }
  }
  return std::nullopt;
}

std::optional<std::string> getImageFormat(std::string_view url) {
  // Without this check size() - 3 would wrap around on a shorter text.
  if (url.size() < 3) {
    return std::nullopt;
  }
  const std::string_view tail = url.substr(url.size() - 3);
  // Compares the last three characters exactly: "a.png" gives "png", but "a.PNG", "a.jpeg" and
  // "a.png?x=1" give nothing.
  if (tail == "gif" || tail == "png" || tail == "jpg") {
    return std::string(tail);
  }
  return std::nullopt;
}

}  // namespace zarnick::ads
