// Cross-device sync: named pieces of the player's data kept in fields of the player's backend user
// record. Each owner registers a client (see contracts/sync.hpp); a sync downloads the fields of the
// listed clients not merged yet in this run (all of them when forced), lets each client merge, then
// uploads the data of every listed client in one update. One sync runs at a time; later requests wait
// in order, and each finished request (whatever its outcome) starts the next, so no request waits for
// a sync that may never come.
//
// A downloaded copy a client refuses (a newer layout than this version reads) is never uploaded over;
// a copy that is no record of that client at all is written to the log and replaced by the upload.
//
// Events of class "sync": {download, isError} and {upload, isError} after each reply, and {error}
// when failures since the last successful download (or the last error event) pass `syncFailCount`.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "contracts/sync.hpp"
#include "core/appConfig.hpp"
#include "core/networking.hpp"
#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "online/parse.hpp"
#include "platform/eventBus.hpp"

namespace zarnick::online {

struct SyncServices {
  Parse& parse;
  core::Networking& networking;
  const core::AppConfig& appConfig;
  platform::EventBus& events;
  const core::Logger& log;
};

struct SyncParams {
  // The platform system event that makes every client unsynced and syncs all; "disabled" for none.
  std::string resumeEvent = "applicationResume";
  core::LogPrefix logPrefix;
};

struct SyncAllOptions {
  bool forceDownload = false;
  std::function<void(const contracts::SyncOutcome&)> onComplete;
};

class SyncManager : public core::Service<SyncServices, SyncParams>, public contracts::SyncService {
 public:
  using Service::Service;

  [[nodiscard]] platform::Subscription registerClient(contracts::SyncClient client) override;
  void setSyncStatus(const std::map<std::string, bool>& statuses) override;
  void sync(contracts::SyncRequest request) override;
  // Every registered client, each with its own registered onComplete.
  void syncAll(SyncAllOptions options = {});

  [[nodiscard]] bool isBusy() const { return busy_; }
  [[nodiscard]] bool isSynced(const std::string& clientID) const;
  [[nodiscard]] int failureCount() const { return failures_; }

 private:
  struct Client {
    contracts::SyncClient client;
    bool isSynced = false;
    std::uint64_t registration = 0;
  };
  struct Running {
    contracts::SyncRequest request;
    std::vector<std::string> downloads;  // client ids
    std::vector<std::string> refused;    // copies the upload must leave alone
  };

  void start() override;
  void download();
  void reconcile(const std::string& reply);
  void upload();
  void finish(bool success);
  void countFailure();
  void dispatch(const char* what, std::optional<bool> isError = std::nullopt);
  [[nodiscard]] const Client* find(const std::string& clientID) const;

  std::map<std::string, Client> clients_;
  bool busy_ = false;
  Running running_;
  std::deque<contracts::SyncRequest> waiting_;
  int failures_ = 0;
  std::uint64_t registrations_ = 0;
  // Held by the registrations' subscriptions, which may outlive the manager and then take nothing out.
  std::shared_ptr<char> registrationsLive_ = std::make_shared<char>();
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
