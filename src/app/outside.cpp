#include "app/outside.hpp"

#include "app/standInAds.hpp"

namespace zarnick::app {

Outside desktopOutside(const Options& options) {
  Outside outside;
  outside.addresses = {options.server, options.connectivityHost, options.connectivityPort};
  outside.connectivity = platform::tcpConnect;
  outside.make = [](const OutsideContext& context) {
    OutsideParts parts;
    auto sandbox = std::make_unique<platform::SandboxStore>(context.runtime, context.files,
                                                            context.info.storeSandboxKey);
    parts.sandbox = sandbox.get();
    parts.store = std::move(sandbox);
    parts.ads = std::make_unique<StandInAds>(context.runtime);
    return parts;
  };
  return outside;
}

}  // namespace zarnick::app
