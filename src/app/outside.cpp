/*
 * Builds the desktop's links to what lies beyond the game. desktopOutside copies the command
 * line's addresses and the process locale at once, but hands over the store, ad and browser parts
 * and the social layers as functions to be called later, since they need App's loop and, for the
 * social ones, the game's windows.
 */
#include "app/outside.hpp"

#include <cstdlib>

#include "app/standInAds.hpp"
#include "economy/desktopStore.hpp"
#include "online/desktopSocialNetwork.hpp"
#include "online/desktopTwitterAuthorizer.hpp"
#include "platform/urlOpener.hpp"

namespace zarnick::app {

namespace {
std::string processLocale() {
  // A variable set to an empty string counts as unset: LC_ALL="" and no LC_MESSAGES with
  // LANG="de_DE.UTF-8" gives "de_DE.UTF-8". With none of the three set the result is empty.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

std::string ratingPageUrl(const std::string& appStoreId) {
  return "https://apps.apple.com/app/id" + appStoreId + "?action=write-review";
}

SocialLayers desktopSocialLayers(const SocialContext& context) {
  SocialLayers layers;
  layers.network = std::make_unique<online::DesktopSocialNetwork>(
      context.runtime.http(), context.windows, context.stage, context.colors, context.graphUrl);
  layers.twitterAuthorizer = std::make_unique<online::DesktopTwitterAuthorizer>(
      context.opener, context.windows, context.stage, context.colors);
  return layers;
}

Outside desktopOutside(const Options& options) {
  Outside outside;
  outside.locale = processLocale();
  // Filled by position, so the order has to follow the fields of Addresses; two swapped strings
  // would still compile.
  outside.addresses = {options.server,
                       options.connectivityHost,
                       options.connectivityPort,
                       options.backend,
                       options.adServer,
                       options.social,
                       ""};
  outside.connectivity = platform::tcpConnect;
  outside.make = [](const OutsideContext& context) {
    OutsideParts parts;
    economy::DesktopStore store =
        economy::makeDesktopStore(context.info, context.runtime, sandboxLedger(context.storage));
    parts.sandbox = store.sandbox;
    parts.store = std::move(store.store);
    parts.adPackages = desktopAdPackages(context.runtime);
    // std::function needs a copyable callable, hence a shared_ptr here; this opener is separate
    // from parts.urlOpener.
    parts.openUrl = [opener = std::make_shared<platform::DesktopUrlOpener>()](const std::string& url) {
      opener->open(url);
    };
    parts.urlOpener = std::make_unique<platform::DesktopUrlOpener>();
    // Bound to the opener object, not to the pointer, so moving parts out leaves the reference
    // valid.
    parts.mail = std::make_unique<platform::DesktopMailComposer>(*parts.urlOpener);
    parts.ratingScreen = std::make_unique<platform::DesktopRatingScreen>(
        *parts.urlOpener, ratingPageUrl(context.info.iOSAppStoreID));
    return parts;
  };
  outside.social = desktopSocialLayers;
  return outside;
}

}  // namespace zarnick::app
