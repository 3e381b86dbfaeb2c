/*
 * Merges the registered clients' data with the player's backend user record in two steps: a
 * download that reconciles the clients not yet synced, then one update that uploads the data of
 * the listed ones. A request enters through sync(), is kept in running_ while busy_ is true, and
 * passes download(), reconcile() and upload(), or goes straight to upload(). finish() ends it and
 * takes the next from waiting_. Clients may be unregistered while a reply is awaited, so ids are
 * looked up again in each step.
 */
#include "online/syncManager.hpp"

#include <algorithm>
#include <utility>

namespace zarnick::online {

namespace {

constexpr std::size_t kLoggedCopyBytes = 4096;

bool contains(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

void callEntry(const contracts::SyncListEntry& entry, bool ok) {
  if (entry.onComplete)
    entry.onComplete(ok);
}

}  // namespace

void SyncManager::start() {
  busy_ = false;
  waiting_.clear();
  scope_.onEach(s_.events, "system", [this](const Record& event) {
    // Clearing the marks first makes syncAll() download every client again; without that, clients
    // already merged would only upload.
    if (params_.resumeEvent != "disabled" && record::text(event, "type") == params_.resumeEvent) {
      for (auto& [id, client] : clients_)
        client.isSynced = false;
      syncAll();
    }
  });
}

// Registering an id again replaces its client, which starts unsynced. The number tells the
// registrations apart: if "a" is registered as 1 and then as 2, ending the first subscription
// finds 2, not 1, and leaves the newer client in place.
platform::Subscription SyncManager::registerClient(contracts::SyncClient client) {
  std::string id = client.clientID;
  const std::uint64_t registration = ++registrations_;
  clients_[id] = Client{std::move(client), false, registration};
  return platform::Subscription(
      [this, live = std::weak_ptr<char>(registrationsLive_), id = std::move(id), registration] {
        if (live.expired())
          return;
        const auto found = clients_.find(id);
        if (found != clients_.end() && found->second.registration == registration)
          clients_.erase(found);
      });
}

void SyncManager::setSyncStatus(const std::map<std::string, bool>& statuses) {
  for (const auto& [id, synced] : statuses) {
    if (auto it = clients_.find(id); it != clients_.end())
      it->second.isSynced = synced;
  }
}

bool SyncManager::isSynced(const std::string& clientID) const {
  const Client* c = find(clientID);
  return c != nullptr && c->isSynced;
}

const SyncManager::Client* SyncManager::find(const std::string& clientID) const {
  const auto it = clients_.find(clientID);
  return it == clients_.end() ? nullptr : &it->second;
}

void SyncManager::syncAll(SyncAllOptions options) {
  contracts::SyncRequest request;
  request.forceDownload = options.forceDownload;
  request.onComplete = std::move(options.onComplete);
  for (const auto& [id, client] : clients_)
    request.clientList.push_back({id, client.client.onComplete});
  sync(std::move(request));
}

void SyncManager::sync(contracts::SyncRequest request) {
  // Entries of clients that are not registered take no part.
  std::erase_if(request.clientList, [this](const contracts::SyncListEntry& e) {
    if (find(e.clientID) != nullptr)
      return false;
    s_.log.log(params_.logPrefix, "No sync client registered as", e.clientID);
    callEntry(e, false);
    return true;
  });
  if (request.clientList.empty())
    return;
  if (!s_.parse.isLoggedIn() || !s_.networking.isNetworkAvailable()) {
    for (const auto& entry : request.clientList)
      callEntry(entry, false);
    // The flag given here means failure, the reverse of the one the entries get: they hear false
    // and the request hears true.
    if (request.onComplete)
      request.onComplete({true});
    return;
  }
  if (busy_) {
    s_.log.log(params_.logPrefix,
               "Requested sync will be delayed until current sync in progress has completed");
    waiting_.push_back(std::move(request));
    return;
  }
  busy_ = true;
  s_.log.log(params_.logPrefix, "Initiating process to upload data to the cloud service");
  running_ = Running{std::move(request), {}, {}};
  for (const auto& entry : running_.request.clientList) {
    if (running_.request.forceDownload || !find(entry.clientID)->isSynced)
      running_.downloads.push_back(entry.clientID);
  }
  if (running_.downloads.empty()) {
    upload();
  } else {
    download();
  }
}

void SyncManager::download() {
  s_.log.log(params_.logPrefix, "Downloading data");
  s_.parse.readCurrentUser(scope_.guard([this](const BackendResult& result) {
    // A reply that decodes to anything but an object counts as a failed download even when the
    // request itself succeeded.
    const Record user = result.isError ? Record() : record::decode(result.data);
    if (result.isError || !user.is_object()) {
      s_.log.log(params_.logPrefix, "Download of sync data from the cloud service failed", result.code,
                 result.error);
      dispatch("download", true);
      countFailure();
      for (const auto& entry : running_.request.clientList) {
        if (contains(running_.downloads, entry.clientID))
          callEntry(entry, false);
      }
      finish(false);
      return;
    }
    dispatch("download", false);
    reconcile(result.data);
    failures_ = 0;
    s_.log.log(params_.logPrefix, "Local copy of client data is now synced");
    upload();
  }));
}

void SyncManager::reconcile(const std::string& reply) {
  const Record user = record::decode(reply);
  for (const auto& id : running_.downloads) {
    const auto found = clients_.find(id);
    if (found == clients_.end())  // taken out while the download ran
      continue;
    Client& c = found->second;
    const Record& value = record::get(user, c.client.field);
    // A client with nothing in the cloud yet, or without reconcileData, has nothing to merge and
    // is marked synced at once; the upload then fills its field.
    if (!record::isNothing(value) && c.client.reconcileData) {
      const std::string text = value.is_string() ? value.get<std::string>() : record::encode(value);
      switch (c.client.reconcileData(text)) {
        case contracts::Reconcile::merged:
          break;
        case contracts::Reconcile::refused:
          s_.log.log(params_.logPrefix, "The cloud copy of", id,
                     "is left as it is: this version cannot read it");
          // The continue skips the line that sets isSynced, so a refused copy is downloaded again
          // at the next sync.
          running_.refused.push_back(id);
          continue;
        case contracts::Reconcile::unreadable:
          s_.log.log(params_.logPrefix, "The cloud copy of", id,
                     "is no record of it and is replaced; it was:", text.substr(0, kLoggedCopyBytes));
          break;
      }
    }
    // Set before the upload has run: if that fails, the next unforced sync skips the download for
    // this client and just uploads again.
    c.isSynced = true;
  }
}

void SyncManager::upload() {
  s_.log.log(params_.logPrefix, "Sending sync data to the cloud service");
  Record data = Record::object();
  for (const auto& entry : running_.request.clientList) {
    const Client* c = find(entry.clientID);
    if (c == nullptr || contains(running_.refused, entry.clientID))
      continue;
    data[c->client.field] = c->client.getData ? c->client.getData() : std::string();
  }
  if (data.empty()) {
    for (const auto& entry : running_.request.clientList)
      callEntry(entry, false);
    finish(false);
    return;
  }
  s_.parse.updateCurrentUser(data, scope_.guard([this](const BackendResult& result) {
    const bool ok = !result.isError;
    if (ok) {
      s_.log.log(params_.logPrefix, "Upload of sync data to the cloud service succeeded");
    } else {
      s_.log.log(params_.logPrefix, "Upload of sync data to the cloud service failed", result.code,
                 result.error);
    }
    dispatch("upload", !ok);
    if (!ok)
      countFailure();
    // A refused client hears false although the update succeeded, as its data was left out; one
    // refusal also makes the whole request fail.
    for (const auto& entry : running_.request.clientList)
      callEntry(entry, ok && !contains(running_.refused, entry.clientID));
    finish(ok && running_.refused.empty());
  }));
}

void SyncManager::finish(bool success) {
  // The callback is taken out before running_ is cleared, and busy_ drops before it is called, so
  // it may start a new sync itself. The loop then finds busy_ true and leaves the waiting requests
  // to that sync's own finish().
  auto done = std::move(running_.request.onComplete);
  running_ = {};
  busy_ = false;
  if (done)
    done({!success});
  // Every finished request starts the next one; one that fails at once goes on to the one behind it.
  while (!busy_ && !waiting_.empty()) {
    contracts::SyncRequest next = std::move(waiting_.front());
    waiting_.pop_front();
    sync(std::move(next));
  }
}

// The count grows up to the limit, and the failure after that sends "error" and starts again from
// zero. With the default of 10, ten failures raise failures_ to 10 and the eleventh sends the
// event. A successful download resets the count; a successful upload does not.
void SyncManager::countFailure() {
  const Record& limit = s_.appConfig.get("syncFailCount");
  const int max = limit.is_number() ? static_cast<int>(limit.get<double>()) : 10;
  if (failures_ >= max) {
    failures_ = 0;
    dispatch("error");
  } else {
    ++failures_;
  }
}

void SyncManager::dispatch(const char* what, std::optional<bool> isError) {
  Record event{{"name", "sync"}, {"event", what}};
  if (isError)
    event["isError"] = *isError;
  s_.events.dispatch(event);
}

}  // namespace zarnick::online
