// The store the desktop game sells through. Development builds get the sandbox store, stocked with
// the catalogue the store layer registered; every other build has no store on the desktop: it cannot
// make payments, so every purchase and restore ends in the store layer's own alert and nothing is
// credited.
#pragma once

#include <memory>
#include <string>

#include "core/info.hpp"
#include "economy/iap.hpp"
#include "platform/recordFile.hpp"
#include "platform/runtime.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/store.hpp"

namespace zarnick::economy {

// A store that sells nothing: it cannot make payments and never reports.
class UnavailableStore : public platform::Store {
 public:
  void init(const std::string& /*storeName*/, Listener /*listener*/) override {}
  [[nodiscard]] bool canMakePurchases() const override { return false; }
  void loadProducts(const std::vector<std::string>& /*productIds*/, ProductsCallback /*done*/) override {}
  void purchase(const std::string& /*productId*/) override {}
  void restore() override {}
  void finishTransaction(const platform::StoreTransaction& /*transaction*/) override {}
  void consumePurchase(const std::string& /*productId*/) override {}
  [[nodiscard]] bool verify(const platform::StoreTransaction& /*transaction*/) const override {
    return false;
  }
};

struct DesktopStore {
  std::unique_ptr<platform::Store> store;
  platform::SandboxStore* sandbox = nullptr;  // the same store, in development builds only
};

// The build's store: the sandbox (its ledger in `ledger`, signed with the build's sandbox key) for a
// development build, an UnavailableStore for any other.
[[nodiscard]] DesktopStore makeDesktopStore(const core::BuildInfo& info, platform::Runtime& runtime,
                                            platform::RecordFile ledger);

// Gives the sandbox every product the store layer registered, at its shown price, as its catalogue.
void stockSandbox(platform::SandboxStore& store, const Iap& iap);

}  // namespace zarnick::economy
