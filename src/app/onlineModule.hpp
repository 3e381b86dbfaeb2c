// The online services: the player profile with its username window, the backend client with the
// session kept across runs, cross-device sync, the weekly leaderboards, and the social side: the
// social network's session and game side, Twitter, invitations, the rating prompts and the dares. The profile
// answers the analytics pipeline's profile face and sync answers progress's sync face (App's relays). With no
// backend address the game plays offline: the client is never started and nothing logs in, so sync and the
// boards fail quietly for want of a session and everything stays local.
//
// The social layers (the network's library, the Twitter authorizer) come from the outside bundle and
// are members ahead of the managers that call them; the managers go first.
#pragma once

#include <string>

#include "analytics/logging.hpp"
#include "app/coreModule.hpp"
#include "app/economyModule.hpp"
#include "app/outside.hpp"
#include "app/uiModule.hpp"
#include "online/backendLogin.hpp"
#include "online/daresExperience.hpp"
#include "online/daresManager.hpp"
#include "online/facebookExperience.hpp"
#include "online/facebookManager.hpp"
#include "online/feedbackManager.hpp"
#include "online/invites.hpp"
#include "online/leaderboardManager.hpp"
#include "online/parse.hpp"
#include "online/syncManager.hpp"
#include "online/twitterExperience.hpp"
#include "online/twitterManager.hpp"
#include "online/userInfoManager.hpp"
#include "online/usernameExperience.hpp"
#include "platform/oauth1.hpp"

namespace zarnick::app {

struct OnlineModule {
  OnlineModule(platform::Runtime& runtime, CoreModule& core, UiModule& ui, EconomyModule& economy,
               analytics::Logging& logging, const Outside& outside, OutsideParts& parts);
  OnlineModule(const OnlineModule&) = delete;
  OnlineModule& operator=(const OnlineModule&) = delete;

  // The profile (process start, before the network services).
  void startProfile();
  // The session keys of every login into the profile, and the social network's user into the
  // profile (loading, before anything logs in).
  void startSessionKeys();
  // Sync, which no resume starts by itself; its events go to the analytics pipeline; a sync that
  // gave up logs the player out of the social network (loading).
  void startSync();
  // The boards, after progress; their events go to the analytics pipeline; new dares lift the
  // time-mode lock (loading).
  void startLeaderboards();
  // The dare windows and the dare store, and new dares loaded whenever the social network reports its
  // user (loading).
  void startDares();
  // The backend client, the stored session or an anonymous login, and again on a true resume while
  // logged out; the social network's login and logout switch the backend session (loading). Nothing
  // without a backend address.
  void startBackend();
  // The social network's session (logged in silently when the player had authorized the game) and
  // its game side, and invitations; "facebook" events go to the analytics pipeline (loading).
  void startFacebook();
  // Twitter; "twitter" events go to the analytics pipeline (loading).
  void startTwitter();
  // The rating prompts, their parameters rebuilt after every valid configuration (loading).
  void startFeedback();

  // The rating prompts' tests, texts and ids as the configuration and the player's data give them now.
  [[nodiscard]] online::FeedbackParams feedbackParams() const;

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

  // The social side, on the outside's layers (which it does not own beyond these).
  SocialLayers socialLayers;
  platform::UrlOpener& urlOpener;
  platform::OAuth1 oauth;
  online::FacebookManager facebookManager;
  online::FacebookExperience facebookExperience;
  online::TwitterManager twitterManager;
  online::TwitterExperience twitterExperience;
  online::Invites invites;
  online::FeedbackManager feedbackManager;
  online::DaresManager daresManager;
  online::DaresExperience daresExperience;

 private:
  void nativeAlert(platform::AlertOptions options);

  UiModule& ui_;
  // The listeners the start-up steps leave for the whole run; ended before the services go.
  platform::Scope wiring_;
  platform::Subscription syncEvents_;
  platform::Subscription scoreEvents_;
  platform::Subscription trueResume_;
};

}  // namespace zarnick::app
