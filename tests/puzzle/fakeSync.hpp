// A sync service in memory: the backend's fields are a map, and a sync runs at once, downloading and
// merging the listed clients that are not synced (all of them when forced) and then uploading every
// listed client whose downloaded copy was not refused.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "contracts/sync.hpp"

namespace zarnick::puzzle::testkit {

class FakeSync final : public contracts::SyncService {
 public:
  struct Client {
    contracts::SyncClient client;
    bool synced = false;
    int registration = 0;
  };

  platform::Subscription registerClient(contracts::SyncClient client) override {
    std::string id = client.clientID;
    const int registration = ++registrations;
    clients[id] = {std::move(client), false, registration};
    return platform::Subscription([this, id, registration] {
      const auto found = clients.find(id);
      if (found != clients.end() && found->second.registration == registration) {
        clients.erase(found);
      }
    });
  }

  void setSyncStatus(const std::map<std::string, bool>& statuses) override {
    for (const auto& [id, synced] : statuses) {
      if (clients.count(id) != 0) {
        clients[id].synced = synced;
      }
    }
  }

  void sync(contracts::SyncRequest request) override {
    requests.push_back(request);
    std::vector<std::string> refused;
    for (const auto& entry : request.clientList) {
      Client& c = clients.at(entry.clientID);
      if (c.synced && !request.forceDownload) {
        continue;
      }
      downloads.push_back(entry.clientID);
      const auto field = cloud.find(c.client.field);
      if (field != cloud.end() && c.client.reconcileData &&
          c.client.reconcileData(field->second) == contracts::Reconcile::refused) {
        refused.push_back(entry.clientID);
        continue;
      }
      c.synced = true;
    }
    for (const auto& entry : request.clientList) {
      if (std::find(refused.begin(), refused.end(), entry.clientID) == refused.end()) {
        Client& c = clients.at(entry.clientID);
        cloud[c.client.field] = c.client.getData();
        uploads.push_back(entry.clientID);
      }
    }
    if (request.onComplete) {
      request.onComplete({false});
    }
  }

  std::map<std::string, Client> clients;
  int registrations = 0;
  std::map<std::string, std::string> cloud;  // backend field -> text
  std::vector<contracts::SyncRequest> requests;
  std::vector<std::string> downloads;
  std::vector<std::string> uploads;
};

}  // namespace zarnick::puzzle::testkit
