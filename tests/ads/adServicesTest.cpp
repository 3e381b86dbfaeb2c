/*
 * Checks what a device may use: how a persona, an OS version and the simulator flag become an
 * AdDevice, and which networks AdServices then counts as usable. The path runs from deviceOf
 * through the registry, built for the device's major version, to usableOn, which takes the
 * platform flags. A network also needs an adapter, so the tests install one that does nothing and
 * thereby see the platform rules alone. The last test covers the lookups for ad sizes and image
 * formats.
 */
#include "ads/adServices.hpp"

#include <gtest/gtest.h>

#include <set>

#include "ads/adDevice.hpp"

namespace zarnick::ads {
namespace {

struct NullAdapter : AdNetworkAdapter {
  void init() override {}
  void loadAd(const AdapterRequest&) override {}
  void displayAd(const AdapterRequest&) override {}
  void closeAd(const std::string&, const AdReference&) override {}
};

AdDevice deviceOf(const std::string& personaName, const std::string& osVersion, bool simulator = false) {
  const core::DevicePersona* persona = core::findPersona(personaName);
  EXPECT_NE(persona, nullptr) << personaName;
  return adDeviceFor(core::deviceInfoFor(*persona, simulator), {.osVersion = osVersion});
}

// The networks a device may start: usable on its platform, with every adapter installed.
std::set<std::string> usable(const AdDevice& device) {
  // The version goes in here and the platform flags at usableOn. Since neither tells a phone from
  // a tablet, a network missing on the iPad persona is missing because of its OS version.
  AdServices registry(device.osMajorVersion);
  for (const std::string& name : AdServices::names()) {
    EXPECT_TRUE(registry.setAdapter(name, std::make_shared<NullAdapter>()));
  }
  std::set<std::string> names;
  for (const AdNetworkEntry& e : registry.entries()) {
    if (e.usableOn(device.isiOS, device.isAndroid)) {
      names.insert(e.name);
    }
  }
  return names;
}

TEST(AdDeviceTest, ThePersonaGivesThePlatformKeyAndOsVersion) {
  const struct {
    std::string persona, os, key;
    int major;
  } cases[] = {{"iphone-640x1136", "6.1.3", "iPhone", 6},
               {"ipad-768x1024", "5.1", "iPad", 5},
               {"android-phone", "4.1.2", "Android", 4},
               {"kindle-fire", "2.3", "Android", 2}};
  for (const auto& c : cases) {
    const AdDevice d = deviceOf(c.persona, c.os);
    EXPECT_EQ(d.platformKey, c.key) << c.persona;
    EXPECT_EQ(d.osMajorVersion, c.major) << c.persona;
    EXPECT_FALSE(d.hasWebViews) << "the desktop has no web view";
  }
  EXPECT_EQ(leadingWholeNumber("10.3.1"), 10);
  EXPECT_EQ(leadingWholeNumber("beta"), 0);
}

TEST(AdDeviceTest, TheAdvertisingIdentifierFollowsPlatformVersionAndSimulator) {
  const struct {
    std::string persona, os;
    bool simulator;
    bool plugin;  // the plug-in's value; else a fixed sample, or none when `none`
    bool none;
  } cases[] = {{"iphone-640x1136", "6.0", false, true, false}, {"iphone-640x1136", "5.1", false, false, true},
               {"iphone-640x1136", "5.1", true, false, false}, {"android-phone", "4.0", false, true, false},
               {"android-phone", "3.2", false, false, true},   {"android-phone", "2.3", true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.persona + " " + c.os + (c.simulator ? " simulator" : ""));
    const auto id = deviceOf(c.persona, c.os, c.simulator).getAdvertisingIdentifier();
    if (c.none) {
      EXPECT_FALSE(id.has_value());
    } else {
      ASSERT_TRUE(id.has_value());
      // deviceOf leaves the identifier option at its default, so equality with that default means
      // the plug-in's value came through; the simulator's sample must differ from it. Both have
      // the 36 characters of a hyphenated UUID.
      EXPECT_EQ(*id == AdDeviceOptions{}.advertisingIdentifier, c.plugin);
      EXPECT_EQ(id->size(), 36U);
    }
  }
  EXPECT_NE(deviceOf("iphone-640x1136", "6", true).getAdvertisingIdentifier(),
            deviceOf("android-phone", "4", true).getAdvertisingIdentifier());
}

TEST(AdServicesTest, PlatformConditionsFollowTheDevice) {
  const std::set<std::string> all(AdServices::names().begin(), AdServices::names().end());
  auto without = [&](std::set<std::string> names) {
    std::set<std::string> out = all;
    for (const auto& n : names) {
      out.erase(n);
    }
    return out;
  };
  EXPECT_EQ(usable(deviceOf("iphone-640x1136", "6.1.3")), without({"inMobi"}));
  EXPECT_EQ(usable(deviceOf("ipad-768x1024", "5.1.1")), without({"inMobi", "ChartBoost", "Millennial"}));
  EXPECT_EQ(usable(deviceOf("android-phone", "4.1.2")), without({"inMobi", "PlayHaven", "RevMob", "iAds"}));
  EXPECT_EQ(usable(deviceOf("android-tablet", "3.2")),
            without({"inMobi", "PlayHaven", "RevMob", "iAds", "Vungle"}));
}

TEST(AdServicesTest, ANetworkWithoutAnAdapterIsNeverUsable) {
  AdServices registry(6);
  EXPECT_FALSE(registry.find("tapit")->usableOn(true, false));
  // setAdapter refuses a name the registry does not list and says so with false. For a listed
  // name, the adapter's presence alone turns usableOn from false to true.
  EXPECT_FALSE(registry.setAdapter("AdMob", std::make_shared<NullAdapter>()));
  ASSERT_TRUE(registry.setAdapter("tapit", std::make_shared<NullAdapter>()));
  EXPECT_TRUE(registry.find("tapit")->usableOn(true, false));
}

TEST(AdServicesTest, OffersByTypeWithPreloadAndMethods) {
  AdServices registry(6);
  const AdTypeOffer* popup = registry.find("tapit")->offer("popup");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->methods, MethodSet{DisplayMethod::Sdk});
  EXPECT_EQ(registry.find("tapit")->offer("banner")->methods.text(), "image webPopup webView");
  EXPECT_EQ(registry.find("inneractive")->offer("rectangle")->methods.text(), "webPopup webView");
  EXPECT_FALSE(registry.find("PlayHaven")->offer("wall")->canPreload);
  EXPECT_TRUE(registry.find("ChartBoost")->offer("virtualReward")->canPreload);
  // A type the network does not offer gives a null pointer, so callers must test it before they
  // read methods or canPreload.
  EXPECT_EQ(registry.find("NativeX")->offer("interstitial"), nullptr);
}

TEST(AdDeviceTest, AdSizesAndImageFormats) {
  // 728x90 comes back halved, 728 / 2 = 364 and 90 / 2 = 45, while 300x250 keeps its size; an
  // unlisted size gives no value.
  EXPECT_EQ(getAdSize("728x90"), (AdSize{364, 45}));
  EXPECT_EQ(getAdSize("300x250"), (AdSize{300, 250}));
  EXPECT_FALSE(getAdSize("1x1").has_value());
  // The format is read from the exact, lower-case end of the address. The jpeg spelling, capitals
  // or a query after the ending all give no format.
  const std::vector<std::pair<std::string, std::optional<std::string>>> formats = {
      {"http://a/banner.png", "png"},      {"http://a/b.gif", "gif"},        {"http://a/b.jpg", "jpg"},
      {"http://a/b.jpeg", std::nullopt},   {"http://a/b.GIF", std::nullopt}, {"", std::nullopt},
      {"http://a/b.png?x=1", std::nullopt}};
  for (const auto& [url, format] : formats) {
    EXPECT_EQ(getImageFormat(url), format) << url;
  }
}

}  // namespace
}  // namespace zarnick::ads
