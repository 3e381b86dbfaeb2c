// The online services: the player profile with its username window, the backend client with the
// session kept across runs, cross-device sync and the weekly leaderboards. The profile answers the analytics
// pipeline's profile face and sync answers progress's sync face (App's relays). With no backend address the
// game plays offline: the client is never started and nothing logs in, so sync and the boards fail
// quietly for want of a session and everything stays local.
#pragma once

#include <string>

#include "analytics/logging.hpp"
#include "app/coreModule.hpp"
#include "app/uiModule.hpp"
#include "online/backendLogin.hpp"
#include "online/leaderboardManager.hpp"
#include "online/parse.hpp"
#include "online/syncManager.hpp"
#include "online/userInfoManager.hpp"
#include "online/usernameExperience.hpp"

namespace zarnick::app {

struct OnlineModule {
  OnlineModule(platform::Runtime& runtime, CoreModule& core, UiModule& ui, analytics::Logging& logging);
  OnlineModule(const OnlineModule&) = delete;
  OnlineModule& operator=(const OnlineModule&) = delete;

  // The profile (process start, before the network services).
  void startProfile();
  // The session keys of every login into the profile (loading, before anything logs in).
  void startSessionKeys();
  // Sync, which no resume starts by itself; its events go to the analytics pipeline (loading).
  void startSync();
  // The boards, after progress; their events go to the analytics pipeline (loading).
  void startLeaderboards();
  // The backend client, the stored session or an anonymous login, and again on a true resume while
  // logged out (loading). Nothing without a backend address.
  void startBackend();

  [[nodiscard]] bool hasBackend() const { return !core.addresses.backend.empty(); }

  platform::Runtime& runtime;
  CoreModule& core;
  analytics::Logging& logging;
  online::UserInfoManager userInfoManager;
  online::Parse parse;
  online::BackendLogin backendLogin;
  online::SyncManager syncManager;
  online::LeaderboardManager leaderboardManager;
  online::UsernameExperience usernameExperience;

 private:
  platform::Subscription syncEvents_;
  platform::Subscription scoreEvents_;
  platform::Subscription trueResume_;
};

}  // namespace zarnick::app
