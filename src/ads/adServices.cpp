/*
 * Builds the fixed table of ad networks and answers lookups in it by name. The constructor turns
 * the OS version into plain per-platform flags, so later checks need no version. Entries start
 * without an adapter and stay unusable until setAdapter gives them one; offer and usableOn then
 * tell a caller whether a network fits an ad type and a platform.
 */
#include "ads/adServices.hpp"

#include <algorithm>
#include <utility>

namespace zarnick::ads {

namespace {

using M = DisplayMethod;

// Spreads one offer over its list of types, so {"banner", "rectangle"} with {true, web} becomes
// two map entries. emplace keeps the first offer if a type is listed twice.
AdNetworkEntry entry(std::string name, bool iOS, bool Android,
                     const std::vector<std::pair<std::vector<std::string>, AdTypeOffer>>& offers) {
  AdNetworkEntry e{.name = std::move(name), .iOS = iOS, .Android = Android};
  for (const auto& [types, offer] : offers) {
    for (const auto& type : types) {
      e.adTypes.emplace(type, offer);
    }
  }
  return e;
}

}  // namespace

const AdTypeOffer* AdNetworkEntry::offer(std::string_view adType) const {
  const auto it = adTypes.find(adType);
  return it == adTypes.end() ? nullptr : &it->second;
}

bool AdNetworkEntry::usableOn(bool isiOS, bool isAndroid) const {
  if (!adapter) {
    return false;
  }
  return (isiOS && iOS) || (isAndroid && Android);
}

// The one version number is tested against both iOS and Android limits, though it belongs to a
// single platform. This works because usableOn reads only the running platform's flag: on Android
// 5 ChartBoost's iOS flag is false, but its Android flag is true.
AdServices::AdServices(int osMajorVersion) {
  const MethodSet sdk{M::Sdk};
  const MethodSet web{M::WebPopup, M::WebView};
  const MethodSet imageOrWeb{M::Image, M::WebPopup, M::WebView};
  const MethodSet image{M::Image};
  entries_ = {
      entry("ChartBoost", osMajorVersion >= 6, true,
            {{{"interstitial", "virtualReward", "wall"}, {true, sdk}}}),
      entry("PlayHaven", true, false, {{{"interstitial", "wall"}, {false, sdk}}}),
      entry("Kiip", true, true, {{{"realReward"}, {false, sdk}}}),
      entry("RevMob", true, false, {{{"banner", "interstitial", "popup", "link"}, {true, sdk}}}),
      entry("iAds", true, false, {{{"banner", "interstitial"}, {false, sdk}}}),
      entry("inMobi", false, false, {{{"banner"}, {false, sdk}}}),
      entry("AppLeads", true, true, {{{"banner", "rectangle", "interstitial"}, {true, web}}}),
      entry("NativeX", true, true, {{{"banner", "rectangle"}, {true, image}}}),
      entry("Millennial", osMajorVersion >= 6, true, {{{"banner", "rectangle"}, {true, imageOrWeb}}}),
      entry("tapit", true, true, {{{"banner", "rectangle"}, {true, imageOrWeb}}, {{"popup"}, {true, sdk}}}),
      entry("Jumptap", true, true, {{{"banner", "rectangle"}, {true, imageOrWeb}}}),
      entry("madvertise", true, true, {{{"banner", "rectangle"}, {true, imageOrWeb}}}),
      entry("inneractive", true, true, {{{"banner", "rectangle"}, {true, web}}}),
      entry("AdBuddiz", true, true, {{{"interstitial"}, {false, sdk}}}),
      entry("Vungle", true, osMajorVersion >= 4, {{{"interstitial"}, {false, sdk}}}),
  };
}

bool AdServices::setAdapter(std::string_view name, std::shared_ptr<AdNetworkAdapter> adapter) {
  AdNetworkEntry* e = find(name);
  if (e == nullptr) {
    return false;
  }
  e->adapter = std::move(adapter);
  // The new adapter has not had its init call, whatever the one before it had.
  e->isInitialized = false;
  return true;
}

// The pointer leads into entries_, so adding or removing entries can leave it dangling.
AdNetworkEntry* AdServices::find(std::string_view name) {
  const auto it = std::ranges::find(entries_, name, &AdNetworkEntry::name);
  return it == entries_.end() ? nullptr : &*it;
}

const AdNetworkEntry* AdServices::find(std::string_view name) const {
  const auto it = std::ranges::find(entries_, name, &AdNetworkEntry::name);
  return it == entries_.end() ? nullptr : &*it;
}

const std::vector<std::string>& AdServices::names() {
  // Must hold the same names in the same order as the constructor's table, which is written out
  // separately.
  static const std::vector<std::string> kNames = {
      "ChartBoost", "PlayHaven", "Kiip",    "RevMob",     "iAds",        "inMobi",   "AppLeads", "NativeX",
      "Millennial", "tapit",     "Jumptap", "madvertise", "inneractive", "AdBuddiz", "Vungle"};
  return kNames;
}

}  // namespace zarnick::ads
