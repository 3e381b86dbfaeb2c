/*
 * Builds the whole BuildInfo in one pass from a build target and the settings record. The build
 * type is settled first, because the app identifier, the service keys and the log switch all
 * follow from it. Later fields are then assembled from earlier ones, such as page addresses from
 * the site and data server addresses, so the order of assignments matters.
 */
#include "core/info.hpp"

namespace zarnick::core {

namespace {

#ifndef ZARNICK_GAME_BUILD_TYPE
// Used only when the build passes no type of its own, so a plain compile gives a development
// build.
#define ZARNICK_GAME_BUILD_TYPE "Development"
#endif

// Being constexpr, the same test serves the compile-time check below and the run-time check in
// makeBuildInfo, so a new type has to be added in this one place.
constexpr bool knownBuildType(std::string_view type) {
  return type == "Release" || type == "Development" || type == "Beta";
}
// A wrong type in the build stops the compile here, whereas a wrong type in a BuildTarget is
// replaced at run time.
static_assert(knownBuildType(ZARNICK_GAME_BUILD_TYPE),
              "ZARNICK_BUILD_TYPE must be Release, Development or Beta");

std::string setting(const Record& settings, std::string_view key) {
  return record::text(settings, key);
}

// One switch sets every prefix, so the areas log all together or not at all.
LogPrefixes prefixes(bool on) {
  auto p = [on](const char* text) { return on ? LogPrefix(text) : std::nullopt; };
  LogPrefixes logs;
  logs.errorLog = p("ERROR:");
  logs.eventLog = p("EVENT:");
  logs.flurryLog = p("FLURRY:");
  logs.mixpanelLog = p("MIXPANEL:");
  logs.statsLog = p("STATS:");
  logs.appLog = p("APP:");
  logs.iapLog = p("IAP:");
  logs.adConfigLog = p("AD CONFIG:");
  logs.appConfigLog = p("APP CONFIG:");
  logs.adExperienceLog = p("AD EXPERIENCE:");
  logs.adManagerLog = p("AD MANAGER:");
  logs.facebookLog = p("FACEBOOK:");
  logs.twitterLog = p("TWITTER:");
  logs.syncLog = p("SYNC:");
  logs.scoreLog = p("SCORE:");
  logs.cacheLog = p("CACHE:");
  logs.parseLog = p("PARSE:");
  logs.networkLog = p("NETWORK:");
  logs.storageLog = p("STORAGE:");
  return logs;
}

}  // namespace

std::string_view compiledBuildType() {
  return ZARNICK_GAME_BUILD_TYPE;
}

BuildInfo makeBuildInfo(const BuildTarget& target, const Record& settings) {
  // Everything below uses this checked type rather than target.buildType, so "beta" in lower case
  // gets the release identifiers and keys as well as silent logs.
  const std::string type = knownBuildType(target.buildType) ? target.buildType : "Release";
  const bool release = type == "Release";

  BuildInfo info;
  info.buildType = type;
  info.appName = "zarnick";
  info.appID = type == "Development" ? "zarnickdev" : type == "Beta" ? "zarnickbeta" : "zarnick";
  info.appVersionHistory = {"1.0.0", "1.1.0", "1.1.1", "1.2.0", "1.2.1", "1.3.0", "1.3.1",
                            "1.4.0", "1.4.1", "1.4.2", "1.4.3", "1.4.4", "1.5.0", "1.6.0",
                            "1.6.1", "1.6.2", "1.6.3", "1.7.0", "1.7.1"};
  // The version is whatever stands last in the list, now "1.7.1"; a new release is appended at the
  // end, and the list must never be empty.
  info.appVersion = info.appVersionHistory.back();

  // Looks up flurryID by platform and then by build type, for example flurryID, iOS, Beta.
  // Anything but a string there leaves flurryID absent instead of making it an empty text.
  if (const Record& id = record::path(settings, {"flurryID", target.platform, type}); id.is_string()) {
    info.flurryID = id.get<std::string>();
  }
  // Development runs on the simulator report to a project of their own, so desk testing never mixes
  // with what testers on devices send.
  const std::string tokenKey = type == "Development" && target.isSimulator ? "DevelopmentSimulator" : type;
  // The simulator key applies to development builds alone: a beta build on the simulator still
  // looks up "Beta".
  info.mixpanelToken = record::text(record::get(settings, "mixpanelToken"), tokenKey);
  info.mixpanelURL = setting(settings, "mixpanelURL");
  info.storeSandboxKey = setting(settings, "storeSandboxKey");
  info.giftWords.first = record::text(record::get(settings, "giftWords"), "first");
  info.giftWords.second = record::text(record::get(settings, "giftWords"), "second");
  // Development and beta builds share one backend application.
  const Record& parse = record::path(settings, {"parse", release ? "Release" : "Development"});
  // The braces fill ParseCredentials in declaration order, appId before apiKey; swapping those two
  // fields would compile and silently exchange the values.
  info.parse = {record::text(parse, "appId"), record::text(parse, "apiKey")};

  info.iOSAppStoreID = setting(settings, "iOSAppStoreID");
  // The application identifier keeps the builds apart: with the prefix "a.b", a development build
  // becomes "a.b.zarnickdev" and a release "a.b.zarnick".
  info.bundleID = setting(settings, "bundlePrefix") + "." + info.appID;
  info.emailAddress = setting(settings, "emailAddress");
  info.websiteURL = setting(settings, "websiteURL");
  // The app data server normally lives under the web site; the settings file names it on its own so
  // that a development build can point at a local server.
  info.appDataURL = !target.appDataURL.empty()            ? target.appDataURL
                    : record::has(settings, "appDataURL") ? setting(settings, "appDataURL")
                                                          : info.websiteURL + "/app";
  info.creditsURL = info.websiteURL + "/resources/credits.html";
  info.websiteDescription =
      "Draw one closed loop so that every cell marked in lies inside it and every cell marked out lies "
      "outside it.";
  info.smartURL = setting(settings, "smartURL");
  info.smartURLFull = "http://" + info.smartURL;
  info.facebookAppID = setting(settings, "facebookAppID");
  info.facebookPageID = setting(settings, "facebookPageID");
  info.facebookURL = setting(settings, "facebookURL");
  // This and the like page hang off appDataURL, so it must be set before them, and a server
  // address given in the target moves both. The credits page stays with the web site.
  info.facebookRedirectURL = info.appDataURL + "/redirect/facebook.html";
  info.facebookLikeURL = info.appDataURL + "/pages/facebookLike.html";
  info.facebookPostCaption = "are you 'in' or are you 'out'?";
  info.twitterURL = setting(settings, "twitterURL");
  info.socialGraphURL = setting(settings, "socialGraphURL");
  const Record& twitter = record::get(settings, "twitter");
  // The consumer secret is read from a top-level setting, not from the twitter record like its
  // three neighbours. The values follow the struct's field order.
  info.twitter = {record::text(twitter, "consumerKey"), setting(settings, "twitterConsumerSecret"),
                  record::text(twitter, "apiURL"), record::text(twitter, "callbackURL")};

  const Record& probe = record::get(settings, "connectivityProbe");
  info.connectivityHost = record::text(probe, "host");
  info.connectivityPort = static_cast<int>(record::number(probe, "port", 80));

  info.showLog = !release;
  info.security = true;
  info.logs = prefixes(info.showLog);
  return info;
}

}  // namespace zarnick::core
