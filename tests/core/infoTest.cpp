/*
 * Feeds makeBuildInfo the facts of a run (build type, platform, simulator flag, server override)
 * together with one settings record, and checks the BuildInfo that comes back. A table covers the
 * values that vary with those facts, and separate tests pin the log prefixes, the derived
 * addresses, the version and the handling of an unknown build type. The settings record is shared
 * and const, so a test that needs other settings changes a copy. Each test builds its own
 * BuildInfo, so the tests can run in any order.
 */
#include "core/info.hpp"

#include <gtest/gtest.h>

#include "platform/log.hpp"

namespace zarnick::core {
namespace {

// The gaps here matter to the cases below: "parse" has no Beta entry, and only "mixpanelToken" has
// a simulator variant. The site and data addresses differ, so a derived address shows which of
// them it was built from.
const Record kSettings = Record::parse(R"({
  "bundlePrefix": "org.example",
  "websiteURL": "http://web.example",
  "appDataURL": "http://data.example",
  "smartURL": "get.example/z",
  "emailAddress": "hi@example.org",
  "flurryID": {"iOS": {"Release": "IOSREL", "Development": "IOSDEV", "Beta": "IOSBETA"},
               "Android": {"Release": "ANDREL", "Development": "ANDDEV", "Beta": "ANDBETA"}},
  "mixpanelToken": {"Release": "rel", "Development": "dev", "DevelopmentSimulator": "devsim", "Beta": "beta"},
  "parse": {"Release": {"appId": "relId", "apiKey": "relKey"}, "Development": {"appId": "devId", "apiKey": "devKey"}},
  "connectivityProbe": {"host": "probe.example", "port": 8080}
})");

// The first three fields are inputs and the rest are expected results. Rows are filled by
// position, so reordering the fields changes what every row means.
struct BuildCase {
  std::string buildType;
  std::string platform;
  bool isSimulator;
  std::string appID;
  bool showLog;
  std::string flurryID;
  std::string mixpanelToken;
  std::string parseAppId;
};

TEST(BuildInfo, FollowsTheBuildTypeAndPlatform) {
  // The simulator flag changes the token only for Development: that row expects "devsim", while
  // Beta on a simulator still expects "beta". Beta takes the Development "parse" entry, having
  // none of its own.
  const std::vector<BuildCase> cases = {
      {"Release", "iOS", false, "zarnick", false, "IOSREL", "rel", "relId"},
      {"Release", "Android", true, "zarnick", false, "ANDREL", "rel", "relId"},
      {"Development", "iOS", true, "zarnickdev", true, "IOSDEV", "devsim", "devId"},
      {"Development", "Android", false, "zarnickdev", true, "ANDDEV", "dev", "devId"},
      {"Beta", "iOS", true, "zarnickbeta", true, "IOSBETA", "beta", "devId"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buildType + " " + c.platform + (c.isSimulator ? " simulator" : " device"));
    const BuildInfo info = makeBuildInfo({c.buildType, c.platform, c.isSimulator, ""}, kSettings);
    EXPECT_EQ(info.buildType, c.buildType);
    EXPECT_EQ(info.appID, c.appID);
    EXPECT_EQ(info.bundleID, "org.example." + c.appID);
    EXPECT_EQ(info.showLog, c.showLog);
    EXPECT_TRUE(info.security);
    // value_or turns a missing identifier into a readable mismatch instead of reading an empty
    // optional.
    EXPECT_EQ(info.flurryID.value_or("none"), c.flurryID);
    EXPECT_EQ(info.mixpanelToken, c.mixpanelToken);
    EXPECT_EQ(info.parse.appId, c.parseAppId);
    EXPECT_EQ(info.logs.statsLog, c.showLog ? LogPrefix("STATS:") : std::nullopt);
    EXPECT_EQ(info.logs.adManagerLog, c.showLog ? LogPrefix("AD MANAGER:") : std::nullopt);
    EXPECT_EQ(info.logs.storageLog, c.showLog ? LogPrefix("STORAGE:") : std::nullopt);
  }
}

TEST(BuildInfo, ReleaseBuildsLogNothing) {
  const BuildInfo info = makeBuildInfo({"Release", "iOS", false, ""}, kSettings);
  const LogPrefixes& p = info.logs;
  for (const LogPrefix* prefix :
       {&p.errorLog, &p.eventLog, &p.flurryLog, &p.mixpanelLog, &p.statsLog, &p.appLog, &p.iapLog,
        &p.adConfigLog, &p.appConfigLog, &p.adExperienceLog, &p.adManagerLog, &p.facebookLog, &p.twitterLog,
        &p.syncLog, &p.scoreLog, &p.cacheLog, &p.parseLog, &p.networkLog, &p.storageLog}) {
    EXPECT_FALSE(prefix->has_value());
  }
  platform::CapturedLog captured;
  const Logger logger(captured.log());
  // An empty prefix is what silences a message, so this follows the rule through to the log
  // itself.
  logger.log(p.appLog, "Application started");
  EXPECT_TRUE(captured.lines().empty());
}

TEST(BuildInfo, AddressesDeriveFromTheSettings) {
  const BuildInfo info = makeBuildInfo({"Development", "iOS", true, ""}, kSettings);
  EXPECT_EQ(info.appDataURL, "http://data.example");
  EXPECT_EQ(info.creditsURL, "http://web.example/resources/credits.html");
  EXPECT_EQ(info.facebookRedirectURL, "http://data.example/redirect/facebook.html");
  EXPECT_EQ(info.facebookLikeURL, "http://data.example/pages/facebookLike.html");
  EXPECT_EQ(info.smartURLFull, "http://get.example/z");
  EXPECT_EQ(info.connectivityHost, "probe.example");
  EXPECT_EQ(info.connectivityPort, 8080);

  // --server replaces the app data server; a settings file without one uses the web site's "/app".
  EXPECT_EQ(makeBuildInfo({"Development", "iOS", true, "http://127.0.0.1:9"}, kSettings).facebookLikeURL,
            "http://127.0.0.1:9/pages/facebookLike.html");
  Record withoutDataServer = kSettings;
  withoutDataServer.erase("appDataURL");
  EXPECT_EQ(makeBuildInfo({"Release", "iOS", false, ""}, withoutDataServer).appDataURL,
            "http://web.example/app");
}

TEST(BuildInfo, VersionIsTheLastOfTheReleaseHistory) {
  const BuildInfo info = makeBuildInfo({}, kSettings);
  // A new release changes this count and the version expected below, so both need updating
  // together.
  ASSERT_EQ(info.appVersionHistory.size(), 19u);
  EXPECT_EQ(info.appVersionHistory.front(), "1.0.0");
  EXPECT_EQ(info.appVersion, "1.7.1");
  EXPECT_EQ(info.appVersion, info.appVersionHistory.back());
}

TEST(BuildInfo, AnUnknownBuildTypeIsTreatedAsRelease) {
  // The simulator flag is set to show that it does not turn logging on by itself.
  const BuildInfo info = makeBuildInfo({"Debug", "iOS", true, ""}, kSettings);
  EXPECT_EQ(info.buildType, "Release");
  EXPECT_FALSE(info.showLog);
}

}  // namespace
}  // namespace zarnick::core
