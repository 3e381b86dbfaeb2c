// The network ID table and the HTTP networks' addresses as the build settings give them.
#include "ads/adNetworkIds.hpp"

#include <gtest/gtest.h>

#include <map>

#include "ads/adServices.hpp"
#include "core/buildSettings.hpp"

namespace zarnick::ads {
namespace {

// Both sections use the same platform and network keys, so the table is their union: ChartBoost
// keeps its AppID and gains its Signature. A number such as Kiip's Count of 3 is dropped rather
// than turned into text. The thirteen texts are added only under a platform that lists NativeX;
// Android has none here, and no entry is made for it.
TEST(AdNetworkIds, TheSecretsJoinTheIdsAndNativeXGetsItsCallsToAction) {
  const Record settings = {
      {"adNetworkIds",
       {{"iPhone",
         {{"ChartBoost", {{"AppID", "cb-app"}}}, {"NativeX", {{"AppID", "nx"}}}, {"iAds", Record::object()}}},
        {"Android", {{"Kiip", {{"Key", "k"}, {"Count", 3}}}}}}},
      {"adNetworkSecrets",
       {{"iPhone", {{"ChartBoost", {{"Signature", "sig"}}}}}, {"Android", {{"Kiip", {{"Secret", "s"}}}}}}}};
  const Record table = adNetworkIdTable(settings);
  EXPECT_EQ(record::path(table, {"iPhone", "ChartBoost", "AppID"}), "cb-app");
  EXPECT_EQ(record::path(table, {"iPhone", "ChartBoost", "Signature"}), "sig");
  EXPECT_EQ(record::path(table, {"Android", "Kiip", "Secret"}), "s");
  EXPECT_FALSE(record::path(table, {"Android", "Kiip"}).contains("Count")) << "only texts are ids";
  EXPECT_TRUE(record::path(table, {"iPhone", "iAds"}).is_object())
      << "an empty entry still names the network";
  EXPECT_EQ(record::path(table, {"iPhone", "NativeX", "CallsToAction"}).size(), 13U);
  EXPECT_FALSE(record::path(table, {"Android"}).contains("NativeX"));
}

TEST(AdNetworkIds, FourCallsToActionComeThreeTimesInThirteenAndTheLastOnce) {
  // Four texts at three each make 12, and the closing one brings the total to 13, so together
  // these checks leave no room for a further text.
  std::map<std::string, int> counts;
  for (const std::string& text : nativeXCallsToAction()) {
    ++counts[text];
  }
  EXPECT_EQ(nativeXCallsToAction().size(), 13U);
  EXPECT_EQ(nativeXCallsToAction().back(), "free app of the day!");
  for (const char* text :
       {"tap here to download!", "try it for free today!", "free download!", "download it for free today!"}) {
    EXPECT_EQ(counts[text], 3) << text;
  }
}

TEST(AdNetworkIds, TheBuildsTableNamesEveryNetworkWhereItRunsAndEveryHttpNetworkHasAnAddress) {
  const Record table = adNetworkIdTable(core::buildSettings());
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    for (const std::string& name : AdServices::names()) {
      if (name == "inMobi") {
        continue;  // off on every platform
      }
      // iAds is expected to be missing on Android, and the check also fails when an entry is there
      // that should not be.
      const bool expected = name != "iAds" || std::string(platform) != "Android";
      EXPECT_EQ(record::has(record::get(table, platform), name), expected) << platform << " " << name;
    }
  }
  // The flag is held as text, not as a boolean, because the table keeps texts only; the two Apple
  // platforms carry different values.
  EXPECT_EQ(record::path(table, {"iPad", "AppLeads", "showMultiAd"}), "true");
  EXPECT_EQ(record::path(table, {"iPhone", "AppLeads", "showMultiAd"}), "false");
  EXPECT_FALSE(record::text(record::path(table, {"iPhone", "ChartBoost"}), "Signature").empty());
  const AdHosts hosts = adHostsFrom(core::buildSettings());
  for (const char* name : {"Jumptap", "Millennial", "inneractive", "tapit", "madvertise"}) {
    EXPECT_TRUE(hosts.direct.endpoints.contains(name)) << name;
  }
  EXPECT_FALSE(hosts.nativeX.empty());
  EXPECT_FALSE(hosts.direct.jumptapPublisherID.empty());
}

}  // namespace
}  // namespace zarnick::ads
