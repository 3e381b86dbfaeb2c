// Cross-device sync as the services below the online layer see it. An owner of data registers a
// client: a backend field, a function that gives the client's data as a JSON text, and optionally one
// that merges a downloaded copy of that field into the owner's own state. A sync downloads the fields
// of the listed clients that have not been merged yet in this run (all of them when forced), lets each
// client merge, then uploads the data of every listed client. A registration lasts while the owner
// holds the subscription it returns, so a client never outlives the owner its functions call. The
// real service belongs to the online layer; App hands it over, tests use a fake.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/eventBus.hpp"

namespace zarnick::contracts {

// What a client made of a downloaded copy.
enum class Reconcile {
  // The copy is part of the local data now (or held nothing to keep): the field may be overwritten.
  merged,
  // The copy could not be read, so it was left out: the sync must not upload over it in this request,
  // and the client stays not synced (a copy of a newer layout than this version reads).
  refused,
  // The copy is no record of this client at all (damaged, or another kind of data): the sync writes it
  // to the log and the upload replaces it; the client counts as synced.
  unreadable,
};

struct SyncClient {
  std::string clientID;
  std::string field;  // the backend user-record field
  std::function<std::string()> getData;
  // Optional: given the field's downloaded text. A client without it is upload only.
  std::function<Reconcile(const std::string&)> reconcileData;
  std::function<void(bool)> onComplete;  // optional
};

struct SyncListEntry {
  std::string clientID;
  std::function<void(bool)> onComplete;  // optional
};

struct SyncOutcome {
  bool isError = false;
};

struct SyncRequest {
  std::vector<SyncListEntry> clientList;
  bool forceDownload = false;
  std::function<void(const SyncOutcome&)> onComplete;  // optional
};

class SyncService {
 public:
  virtual ~SyncService() = default;
  // Stores the client under its id, replacing an earlier one of that id, not yet synced. Ending the
  // subscription takes this registration out (a later one of the same id stays).
  [[nodiscard]] virtual platform::Subscription registerClient(SyncClient client) = 0;
  // Sets the synced flag of each named client: a synced client is uploaded without a download first.
  virtual void setSyncStatus(const std::map<std::string, bool>& statuses) = 0;
  virtual void sync(SyncRequest request) = 0;
};

}  // namespace zarnick::contracts
