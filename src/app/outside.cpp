#include "app/outside.hpp"

#include <cstdlib>

#include "app/standInAds.hpp"
#include "economy/desktopStore.hpp"
#include "platform/urlOpener.hpp"

namespace zarnick::app {

namespace {
std::string processLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

}  // namespace

Outside desktopOutside(const Options& options) {
  Outside outside;
  outside.locale = processLocale();
  outside.addresses = {options.server, options.connectivityHost, options.connectivityPort, options.backend,
                       options.adServer};
  outside.connectivity = platform::tcpConnect;
  outside.make = [](const OutsideContext& context) {
    OutsideParts parts;
    economy::DesktopStore store =
        economy::makeDesktopStore(context.info, context.runtime, sandboxLedger(context.storage));
    parts.sandbox = store.sandbox;
    parts.store = std::move(store.store);
    parts.adPackages = desktopAdPackages(context.runtime);
    parts.openUrl = [opener = std::make_shared<platform::DesktopUrlOpener>()](const std::string& url) {
      opener->open(url);
    };
    return parts;
  };
  return outside;
}

}  // namespace zarnick::app
