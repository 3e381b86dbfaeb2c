// The build configuration: what kind of build this is and everything that follows from it (service
// identifiers, logging switches and prefixes), the app's name, version and release history, and the
// addresses of the app's outside services. Values that differ between makers and builds come from the
// build settings file; the rules that derive the rest live here, once.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/plimLib.hpp"
#include "platform/record.hpp"

namespace zarnick::core {

// Each prefix is a text when its area logs, nothing when it is silent (every prefix of a release build).
// `storageLog` ("STORAGE:") is the saved files' own: failed saves, unreadable and damaged files.

struct LogPrefixes {
  LogPrefix errorLog, eventLog, flurryLog, mixpanelLog, statsLog, appLog, iapLog, adConfigLog, appConfigLog,
      adExperienceLog, adManagerLog, facebookLog, twitterLog, syncLog, scoreLog, cacheLog, parseLog,
      networkLog, storageLog;
};

struct ParseCredentials {
  std::string appId;
  std::string apiKey;
};

// What the build configuration depends on besides the settings file.
struct BuildTarget {
  std::string buildType = "Development";  // "Release", "Development" or "Beta"
  std::string platform = "iOS";           // "iOS" or "Android"; identifiers per platform follow it
  bool isSimulator = true;
  std::string appDataURL;  // empty: the build setting; `--server` puts another address here
};

struct BuildInfo {
  std::string buildType;
  std::string appID;  // "zarnick", "zarnickdev" or "zarnickbeta"
  std::string appName;
  std::string appVersion;
  std::vector<std::string> appVersionHistory;  // release order; the running version is the last

  std::optional<std::string> flurryID;  // only for the platforms the events service knows
  std::string mixpanelToken;
  std::string mixpanelURL;      // the batched analytics service's address
  std::string storeSandboxKey;  // signs and checks the desktop store's receipts
  // The two words of a gift's device-match digest, shared with whoever issues gift configurations.
  struct {
    std::string first;
    std::string second;
  } giftWords;
  ParseCredentials parse;
  std::string iOSAppStoreID;
  std::string bundleID;
  std::string emailAddress;
  std::string websiteURL;
  std::string appDataURL;
  std::string creditsURL;
  std::string websiteDescription;
  std::string smartURL;
  std::string smartURLFull;
  std::string facebookAppID;
  std::string facebookPageID;
  std::string facebookURL;
  std::string facebookRedirectURL;
  std::string facebookLikeURL;
  std::string facebookPostCaption;
  std::string twitterURL;
  // The social network's session and graph service (the desktop's social layer speaks HTTP to it).
  std::string socialGraphURL;
  // Twitter: the OAuth consumer (the secret is kept enciphered in the build), the API's address and
  // the web view's callback address (nothing is ever loaded from it).
  struct {
    std::string consumerKey;
    std::string consumerSecret;
    std::string apiURL;
    std::string callbackURL;
  } twitter;

  // The public web host the connectivity probe connects to.
  std::string connectivityHost;
  int connectivityPort = 80;

  bool showLog = false;
  bool security = true;
  LogPrefixes logs;

  int fps = 60;
  double frameLength = 1.0 / 60.0;  // seconds
  double frameLengthMillis = 1000.0 / 60.0;
};

// The build type this binary was compiled as (the CMake option ZARNICK_BUILD_TYPE).
[[nodiscard]] std::string_view compiledBuildType();

// The build configuration for a target from a settings record (see config/build-settings.json).
// An unknown build type is treated as "Release": a mistyped type never turns logging on.
[[nodiscard]] BuildInfo makeBuildInfo(const BuildTarget& target, const Record& settings);

}  // namespace zarnick::core
