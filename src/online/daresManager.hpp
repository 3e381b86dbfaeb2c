// The dare store: every dare the player sent (issued) or got (received), in "dares.txt". Dares come in
// from the request dialog that dares friends, from the player's app requests on the social network
// and from the copy cross-device sync keeps; an intake never adds a second live dare for one friend,
// direction, type and subject, and a higher score replaces a lower one. A round's score marks the dares
// it beats; old dares are dropped at start. "daresChange" follows every change, "daresNew" every
// intake. Received dares are saved before their requests are deleted on the social network, so a kill
// between the two cannot lose them.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "contracts/sync.hpp"
#include "core/appConfig.hpp"
#include "core/service.hpp"
#include "core/storage.hpp"
#include "online/facebookExperience.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"

namespace zarnick::online {

using DareRef = std::shared_ptr<Record>;

struct DareMergeResults {
  std::vector<Record> allDaresIssued, newDaresIssued, allDaresReceived, newBeatenDaresReceived,
      newUnbeatenDaresReceived;
  [[nodiscard]] Record toRecord() const;
};

struct DaresServices {
  const core::Storage& storage;
  platform::EventBus& events;
  const platform::Clock& clock;
  const core::AppConfig& appConfig;
  FacebookExperience& facebook;
  contracts::SyncService* sync = nullptr;
  std::function<void(int)> setBadge;  // the app icon's badge (one platform has it); optional
  const core::Logger& log;
};

struct DaresParams {
  std::vector<std::string> subjects;
  core::LogPrefix logPrefix;
  std::string version;   // in the sync payload
  std::string deviceID;  // in the sync payload
  bool isIOS = false;
};

struct DareRequest {
  std::string type, subject;
  Record info;
};

class DaresManager : public core::Service<DaresServices, DaresParams> {
 public:
  using Service::Service;

  static constexpr const char* kFileName = "dares.txt";
  static constexpr int kChangesPerSave = 25;

  [[nodiscard]] std::vector<DareRef> getMatchingDares(const Record& filter) const;
  void markDares(const std::vector<DareRef>& dares, const Record& changes);
  void testDaresAsBeaten(const DareRequest& test);
  void loadNewDares();
  void processDialogResponse(const DareRequest& request, const Record& dialogResult,
                             const std::function<void(const DareMergeResults&)>& onResults = {});
  void forceSave();
  // The batch taken in as the dialog, the app requests or sync would.
  DareMergeResults merge(std::vector<Record> batch, const std::string& source,
                         const std::function<void(const DareMergeResults&)>& onResults = {});

  [[nodiscard]] std::size_t size() const { return dares_.size(); }
  [[nodiscard]] std::string syncPayload() const;
  [[nodiscard]] int openReceived() const;

 private:
  void start() override;
  void noteChange();
  void expire();
  void setBadge() const;
  void takeApprequests(const std::string& response);
  [[nodiscard]] std::int64_t now() const;
  [[nodiscard]] std::optional<std::size_t> findFirst(const std::function<bool(const Record&)>& fits) const;

  std::vector<DareRef> dares_;
  int changes_ = 0;
  // The app requests taken in this run, their deletions sent or queued: a load answered before a
  // deletion went through lists them again, and they are passed over.
  std::set<std::string> takenIn_;
  platform::Subscription syncRegistration_;
  platform::Scope& scope() override { return scope_; }
  platform::Scope scope_;  // last member
};

}  // namespace zarnick::online
