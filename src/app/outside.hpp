// Everything outside the program reaches App through this one bundle: the app store, the ad packages,
// the system browser, the connectivity probe and the platform's reachability reports, the device's
// locale, and the addresses of the servers the game talks to. The desktop game passes its stand-ins
// (desktopOutside); tests pass fakes. The social-network SDK and the mailer join the bundle when the
// layers that use them land.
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
#include "platform/files.hpp"
#include "platform/net.hpp"
#include "platform/runtime.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/store.hpp"

namespace zarnick::app {

// The servers the game talks to; an empty address leaves the build setting's.
struct Addresses {
  std::string appData;           // the app data server's base URL
  std::string connectivityHost;  // where the connectivity probe connects
  int connectivityPort = 0;
  std::string backend;  // the backend's address (its REST API under "/1"); empty: the game plays offline
  std::string ads;      // one address for every HTTP ad network; empty: the build's "adHosts"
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
};

// The desktop's outside: the build's store (the sandbox in development builds, none in others:
// economy/desktopStore.hpp), the stand-in ads, a real TCP probe, no reachability reports, the locale
// the process runs in (LC_ALL, else LC_MESSAGES, else LANG) and the addresses the command line gives.
[[nodiscard]] Outside desktopOutside(const Options& options);

}  // namespace zarnick::app
