// The sync service with its real collaborators (backend client, networking with a probe that says
// yes, the built-in configuration), and a client that keeps a set of solved stars and merges a
// downloaded copy by union: enough to see merges, refusals and two installs converging.
#pragma once

#include <set>
#include <sstream>
#include <string>

#include "contracts/sync.hpp"
#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "core/networking.hpp"
#include "core/storage.hpp"
#include "online/onlineHarness.hpp"
#include "online/syncManager.hpp"

namespace zarnick::testkit {

struct StarsClient {
  std::string id;
  std::set<std::string> stars;
  int reconciled = 0;
  std::vector<bool> completions;

  std::string text() const {
    Record list = Record::array();
    for (const auto& s : stars)
      list.push_back(s);
    return record::encode(Record{{"version", 1}, {"stars", list}});
  }
  contracts::Reconcile merge(const std::string& copy) {
    ++reconciled;
    const Record r = record::decode(copy);
    if (!r.is_object() || !r["stars"].is_array())
      return contracts::Reconcile::unreadable;
    if (record::number(r, "version") > 1)
      return contracts::Reconcile::refused;
    for (const auto& s : r["stars"])
      stars.insert(s.get<std::string>());
    return contracts::Reconcile::merged;
  }
  contracts::SyncClient client(bool withReconcile = true) {
    contracts::SyncClient c{
        id, id, [this] { return text(); }, {}, [this](bool ok) { completions.push_back(ok); }};
    if (withReconcile)
      c.reconcileData = [this](const std::string& copy) { return merge(copy); };
    return c;
  }
};

struct SyncHarness : OnlineHarness {
  bool networkUp = true;
  core::Storage storage{rt.files(), logger};
  core::AppConfig appConfig{{rt.timers(), rt.bus(), rt.runtime().http(), rt.clock(), storage, logger},
                            core::appConfigDefaults("x@y.invalid")};
  core::Networking networking{rt.timers(), logger, nullptr,
                              [this](const std::string&, int, int) { return networkUp; }};
  online::SyncManager sync{{parse, networking, appConfig, rt.bus(), logger}};
  std::vector<Record> syncEvents;
  platform::Subscription syncListener =
      rt.bus().onEach("sync", [this](const Record& e) { syncEvents.push_back(e); });

  explicit SyncHarness(const std::string& baseUrl, long timeoutMs = 5000)
      : OnlineHarness(baseUrl, timeoutMs) {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    networking.initialize({});
    // The built-in configuration (with the test's changes) in force; no document server is given,
    // so its one download fails at once.
    appConfig.initialize(Record{{"version", "1.7.1"}, {"maxRetries", 0}});
    rt.pumpUntil([this] { return rt.runtime().http().inFlight() == 0; });
    // The connectivity probe answers off the loop: a sync before its first answer would find no
    // network whatever networkUp says.
    rt.pumpUntil([this] { return networking.isNetworkAvailable() == networkUp; });
    sync.initialize({"disabled", "SYNC:"});
  }

  // Runs one syncAll to its end.
  contracts::SyncOutcome syncAll(bool force = false) {
    std::optional<contracts::SyncOutcome> got;
    sync.syncAll({force, [&](const contracts::SyncOutcome& o) { got = o; }});
    rt.pumpUntil([&] { return got.has_value(); }, std::chrono::seconds(20));
    return got.value_or(contracts::SyncOutcome{true});
  }
};

}  // namespace zarnick::testkit
