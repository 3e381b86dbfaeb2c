// Everything outside the program reaches App through this one bundle: the app store, the ad packages,
// the system browser, the connectivity probe and the platform's reachability reports, the device's
// locale, and the addresses of the servers the game talks to. The desktop game passes its stand-ins
// (desktopOutside); tests pass fakes. The social network's library and the Twitter authorizer draw
// their windows in the game, so they are made once the presentation layer exists (Outside::social).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ads/adLibraryAdapters.hpp"
#include "ads/revMob.hpp"
#include "ads/sdkAdapters.hpp"
#include "app/options.hpp"
#include "contracts/ads.hpp"
#include "core/info.hpp"
#include "core/networking.hpp"
#include "core/storage.hpp"
#include "online/twitterManager.hpp"
#include "platform/files.hpp"
#include "platform/mailComposer.hpp"
#include "platform/net.hpp"
#include "platform/runtime.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/socialNetwork.hpp"
#include "platform/store.hpp"
#include "platform/urlOpener.hpp"
#include "ui/colors.hpp"
#include "ui/windows.hpp"

namespace zarnick::app {

// The servers the game talks to; an empty address leaves the build setting's.
struct Addresses {
  std::string appData;           // the app data server's base URL
  std::string connectivityHost;  // where the connectivity probe connects
  int connectivityPort = 0;
  std::string backend;  // the backend's address (its REST API under "/1"); empty: the game plays offline
  std::string ads;      // one address for every HTTP ad network; empty: the build's "adHosts"
  std::string social;   // the social network's session and graph service; empty: the build's
  std::string twitter;  // Twitter's API; empty: the build's
};

// What the outside parts are built on: App's loop, files and storage, and the build's settings.
struct OutsideContext {
  platform::Runtime& runtime;
  const platform::Files& files;
  const core::Storage& storage;
  const core::BuildInfo& info;
};

// The sandbox store's ledger, kept by the storage (its twin file and its handling of damaged files).
[[nodiscard]] inline platform::RecordFile sandboxLedger(const core::Storage& storage) {
  return storage.file({.filename = platform::SandboxStore::kLedgerFile, .secure = false});
}

// The client packages of the ad networks that run inside the app; a network whose package is absent
// is not installed (never started or picked).
struct AdPackages {
  std::unique_ptr<ads::ChartBoostPackage> chartBoost;
  std::unique_ptr<ads::AdBuddizPackage> adBuddiz;
  std::unique_ptr<ads::KiipPackage> kiip;
  std::unique_ptr<ads::PlayHavenPackage> playHaven;
  std::unique_ptr<ads::RevMobPackage> revMob;
  // The platform's own ad library (iAds, Vungle).
  std::unique_ptr<ads::AdLibrary> library;
};

// The outside parts that live on the game's loop; App owns them for its whole life.
struct OutsideParts {
  std::unique_ptr<platform::Store> store;
  // The store when it is the desktop's sandbox: development builds then ask for the outcome of an
  // unscripted purchase in a window. nullptr otherwise.
  platform::SandboxStore* sandbox = nullptr;
  // An ad service standing in for the whole ads layer (tests script one); nullptr on the desktop,
  // where the ads layer answers the screens and the energy offer.
  std::unique_ptr<contracts::AdService> ads;
  // The ad networks' packages, for the ads layer.
  AdPackages adPackages;
  // Opens an address in the system browser (ads hand it only http and https addresses).
  std::function<void(const std::string&)> openUrl;
  // Opens pages and mail outside the game (the fan page, the rating page, the Twitter authorization
  // page, the feedback mail).
  std::unique_ptr<platform::UrlOpener> urlOpener;
  // The mail program and the store's rating page; both may be built on urlOpener, which outlives them.
  std::unique_ptr<platform::MailComposer> mail;
  std::unique_ptr<platform::RatingScreen> ratingScreen;
};

// What the social layers are built on: App's loop, the windows they draw their dialogs in, the
// opener of outside pages and the graph service's address.
struct SocialContext {
  platform::Runtime& runtime;
  ui::Windows& windows;
  platform::Stage& stage;
  const ui::Colors& colors;
  platform::UrlOpener& opener;
  std::string graphUrl;
};

// The social network's library and the way the player authorizes the game at Twitter. The online
// module owns them, ahead of the managers that call them.
struct SocialLayers {
  std::unique_ptr<platform::SocialNetwork> network;
  std::unique_ptr<online::TwitterAuthorizer> twitterAuthorizer;
};

struct Outside {
  Addresses addresses;
  // The connection attempt of the connectivity probe (the networking service runs it off the loop).
  core::Networking::Probe connectivity;
  // The platform's reachability reports, where it has them (nullptr on the desktop).
  platform::Reachability* reachability = nullptr;
  // The device's locale as a POSIX locale name ("en_US.UTF-8"): its language and country.
  std::string locale;
  // The parts that live on the game's loop, made once App's loop exists.
  std::function<OutsideParts(const OutsideContext&)> make;
  // The social layers, made by the online module once the windows exist.
  std::function<SocialLayers(const SocialContext&)> social;
};

// The desktop's outside: the build's store (the sandbox in development builds, none in others:
// economy/desktopStore.hpp), the stand-in ads, a real TCP probe, no reachability reports, the locale
// the process runs in (LC_ALL, else LC_MESSAGES, else LANG), the addresses the command line gives,
// the URL opener (xdg-open) with the mail and rating page on it, the social network over HTTP with
// its dialogs as game windows, and Twitter's authorization page in the browser with the PIN typed in
// a game window.
[[nodiscard]] Outside desktopOutside(const Options& options);
// The desktop's social layers: the network over HTTP to the graph address with its dialogs as game
// windows, and Twitter's page in the browser with the PIN typed in a game window.
[[nodiscard]] SocialLayers desktopSocialLayers(const SocialContext& context);
// The store's page where the player writes a review of the game, by its App Store id.
[[nodiscard]] std::string ratingPageUrl(const std::string& appStoreId);

}  // namespace zarnick::app
