/*
 * Chooses the desktop build's store by build type and fills the sandbox with products and their
 * localized prices.
 */
#include "economy/desktopStore.hpp"

#include <map>
#include <utility>

namespace zarnick::economy {

DesktopStore makeDesktopStore(const core::BuildInfo& info, platform::Runtime& runtime,
                              platform::RecordFile ledger) {
  DesktopStore result;
  if (info.buildType == "Development") {
    auto sandbox = std::make_unique<platform::SandboxStore>(runtime, std::move(ledger), info.storeSandboxKey);
    // The plain pointer is taken before the move empties the unique_ptr; result.store owns the
    // object, so the pointer is valid only as long as that store lives.
    result.sandbox = sandbox.get();
    result.store = std::move(sandbox);
  } else {
    result.store = std::make_unique<UnavailableStore>();
  }
  return result;
}

void stockSandbox(platform::SandboxStore& store, const Iap& iap) {
  std::map<std::string, std::string> catalogue;
  for (const std::string& id : iap.productIDs())
    catalogue[id] = iap.getLocalizedPrice(id);
  store.setCatalogue(std::move(catalogue));
}

}  // namespace zarnick::economy
