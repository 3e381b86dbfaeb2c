// The services the store layer and the store transactions take, wired to a test runtime, for every
// economy fixture. The transactions' hooks default to a connected device that shows nothing; a test
// that looks at alerts, the network or the activity indicator passes its own.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "core/plimLib.hpp"
#include "core/storage.hpp"
#include "economy/desktopStore.hpp"
#include "economy/iap.hpp"
#include "economy/storeTransactions.hpp"
#include "platform/sandboxStore.hpp"
#include "platform/store.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::economy {

inline Iap::Services iapServices(zarnick::testkit::TestRuntime& t, core::Storage& storage,
                                 const core::Logger& logger, platform::Store& store,
                                 StorePlatform platform = {}) {
  return {.storage = storage,
          .bus = t.bus(),
          .http = t.runtime().http(),
          .clock = t.clock(),
          .store = store,
          .log = logger,
          .platform = std::move(platform)};
}

struct TransactionHooks {
  std::function<bool()> isNetworkAvailable = [] { return true; };
  std::function<void()> showNoNetworkAlert = [] {};
  std::function<void(const std::string& title, const std::string& text)> showAlert =
      [](const std::string&, const std::string&) {};
  std::function<void(bool on)> setActivityIndicator = [](bool) {};
};

// The ledger file of the sandbox store, kept by the storage as App keeps it.
inline platform::RecordFile sandboxLedger(const core::Storage& storage) {
  return storage.file({.filename = platform::SandboxStore::kLedgerFile, .secure = false});
}

inline StoreTransactions::Services transactionServices(zarnick::testkit::TestRuntime& t, Iap& iap,
                                                       platform::Store& store, const core::Logger& logger,
                                                       TransactionHooks hooks = {}) {
  return {.iap = iap,
          .store = store,
          .timers = t.timers(),
          .bus = t.bus(),
          .log = logger,
          .isNetworkAvailable = std::move(hooks.isNetworkAvailable),
          .showNoNetworkAlert = std::move(hooks.showNoNetworkAlert),
          .showAlert = std::move(hooks.showAlert),
          .setActivityIndicator = std::move(hooks.setActivityIndicator)};
}

}  // namespace zarnick::economy
