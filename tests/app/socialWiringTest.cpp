// The social side as the start-up wiring connects it: the social network's user into the profile, the
// backend session moved by the social login and logout (a stored session adopted only for its own
// account), the sync that gave up logging the player out, dares lifting the time-mode lock, the
// social managers started by their steps, and the rating prompts' parameters from the configuration.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "online/backendLogin.hpp"
#include "screens/homeSync.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "support/httpServer.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

bool says(TestApp& t, const std::string& text) {
  return showsText(t.stage().overlayLayer(), text);
}

// Frames while real network answers come in, until done() holds or ten seconds pass.
bool frameUntil(TestApp& t, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    t.advance(platform::Runtime::kFrameMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

std::string userJson(const std::string& id) {
  return R"({"id":")" + id +
         R"(","first_name":"Ann","last_name":"Lee","gender":"female","email":"ann@example.invalid",)"
         R"("birthday":"07/14/1985"})";
}

// A backend that logs in every auth-data login: the anonymous one as "Anon1", the social account N
// as "FbN"; what it was sent is kept.
struct Backend {
  Backend() {
    // The user record the sync reads and writes: whatever was last written.
    server.handle("/1/users/me", [this](const ReceivedRequest&) {
      return ScriptedReply{200, userRecord.dump(), "application/json"};
    });
    for (const char* id : {"/1/users/Fb111", "/1/users/Anon1"}) {
      server.handle(id, [this](const ReceivedRequest& request) {
        const Record update = Record::parse(request.body, nullptr, false);
        if (update.is_object()) {
          userRecord.update(update);
        }
        ++updates;
        return ScriptedReply{200, R"({"updatedAt":"2026-01-01T00:00:00.000Z"})", "application/json"};
      });
    }
    server.handle("/1/users", [this](const ReceivedRequest& request) {
      const Record body = Record::parse(request.body, nullptr, false);
      const Record& auth = record::get(body, "authData");
      if (record::has(auth, "facebook")) {
        socialLogins.push_back(record::get(auth, "facebook"));
        const std::string id = record::text(record::get(auth, "facebook"), "id");
        return ScriptedReply{201, R"({"objectId":"Fb)" + id + R"(","sessionToken":"r:fb)" + id + R"("})",
                             "application/json"};
      }
      return ScriptedReply{201, R"({"objectId":"Anon1","sessionToken":"r:anon"})", "application/json"};
    });
  }
  HttpServer server;
  std::vector<Record> socialLogins;
  Record userRecord{{"objectId", "Fb111"}};
  int updates = 0;
};

struct BackendApp {
  BackendApp() : t(options()) {
    t.setOnline(true);
    EXPECT_TRUE(frameUntil(t, [this] { return parse().isLoggedIn(); })) << "the anonymous login at start-up";
  }
  app::Options options() {
    app::Options o;
    o.backend = backend.server.url();
    return o;
  }
  online::Parse& parse() { return t.app().online().parse; }
  [[nodiscard]] std::string currentUser() { return parse().getCurrentUser().userObjectId.value_or(""); }
  // The player logs in to the social network and the network reports account `id`.
  void socialLogin(const std::string& id) {
    t.app().online().facebookExperience.login({std::vector<std::string>{"public_profile"}, {}, {}});
    t.advance(100);
    ScriptedNetwork& network = *t.social();
    network.answerLastLogin(ScriptedNetwork::opened());
    t.advance(100);
    ASSERT_EQ(network.requests.back().path, "me/");
    network.answerLastRequest({false, userJson(id)});
    t.advance(100);
    // The reported user brings a load of new dares: none.
    ASSERT_EQ(network.requests.back().path, "me/apprequests");
    network.answerLastRequest({false, R"({"data":[]})"});
    t.advance(100);
  }

  Backend backend;
  std::vector<Record>& socialLogins = backend.socialLogins;
  TestApp t;
};

TEST(SocialWiring, TheSocialUserFillsTheProfileAndMovesTheBackendSession) {
  BackendApp b;
  ASSERT_EQ(b.currentUser(), "Anon1");
  online::BackendLogin& login = b.t.app().online().backendLogin;
  EXPECT_FALSE(login.onSocialSession());

  b.socialLogin("111");
  const Record profile = b.t.app().online().userInfoManager.get();
  EXPECT_EQ(record::text(profile, "firstName"), "Ann");
  EXPECT_EQ(record::text(profile, "lastName"), "Lee");
  EXPECT_EQ(record::text(profile, "birthday"), "07/14/1985");
  EXPECT_EQ(record::text(profile, "facebookID"), "111");
  ASSERT_TRUE(frameUntil(b.t, [&] { return b.currentUser() == "Fb111"; }));
  ASSERT_EQ(b.socialLogins.size(), 1U);
  EXPECT_EQ(b.socialLogins[0], (Record{{"id", "111"},
                                       {"access_token", ScriptedNetwork::opened().token},
                                       {"expiration_date", "2033-05-18T03:33:20Z"}}));
  EXPECT_TRUE(login.onSocialSession());
  EXPECT_EQ(b.t.app().stats().getEventStats("Facebook Login").total.count, 1)
      << "facebook events reach analytics";

  // Logging out goes back to the install's own backend user.
  b.t.app().online().facebookExperience.logout();
  EXPECT_EQ(b.currentUser(), "Anon1");
  EXPECT_FALSE(login.onSocialSession());

  // The same account again: its stored session is adopted, no new login.
  b.socialLogin("111");
  EXPECT_EQ(b.currentUser(), "Fb111");
  EXPECT_EQ(b.socialLogins.size(), 1U);

  // Another account on this install never gets the first one's session.
  b.t.app().online().facebookExperience.logout();
  b.socialLogin("222");
  EXPECT_NE(b.currentUser(), "Fb111");
  ASSERT_TRUE(frameUntil(b.t, [&] { return b.currentUser() == "Fb222"; }));
  ASSERT_EQ(b.socialLogins.size(), 2U);
  EXPECT_EQ(record::text(b.socialLogins[1], "id"), "222");
}

TEST(SocialWiring, ASyncThatGaveUpLogsThePlayerOutOfTheSocialNetwork) {
  BackendApp b;
  b.socialLogin("111");
  ASSERT_TRUE(frameUntil(b.t, [&] { return b.currentUser() == "Fb111"; }));
  online::FacebookManager& facebook = b.t.app().online().facebookManager;
  ASSERT_TRUE(facebook.isAuthorized());

  b.t.runtime().bus().dispatch(Record{{"name", "sync"}, {"event", "error"}});
  b.t.advance(100);
  EXPECT_FALSE(facebook.isLoggedIn());
  EXPECT_FALSE(facebook.isAuthorized()) << "the next sync needs a fresh login";
  EXPECT_TRUE(says(b.t, "We noticed an issue with Facebook and had to log you out."));
  EXPECT_EQ(b.currentUser(), "Anon1");
}

TEST(SocialWiring, HomesSyncLogsInToTheSocialNetworkAndSyncsOnItsBackendUser) {
  BackendApp b;
  TestApp& t = b.t;
  t.app().stats().logEvent("UI Explain Sync Popup Tapped");  // the explanation was seen before
  ASSERT_TRUE(t.open(ui::scenes::home));
  t.advance(1500);
  t.app().screens().homeSync->start();
  t.advance(100);
  ScriptedNetwork& network = *t.social();
  ASSERT_EQ(network.logins.size(), 1U) << "the sync asks for the social login first";
  EXPECT_EQ(network.logins[0].permissions, std::vector<std::string>{"public_profile"});
  network.answerLastLogin(ScriptedNetwork::opened());
  t.advance(100);
  network.answerLastRequest({false, userJson("111")});
  ASSERT_TRUE(frameUntil(t, [&] { return b.backend.updates > 0 && !t.app().screens().homeSync->running(); }));
  t.advance(100);
  EXPECT_EQ(b.currentUser(), "Fb111");
  EXPECT_TRUE(says(t, screens::HomeSync::kSynced));
  EXPECT_FALSE(says(t, "oops, something went wrong"));
}

TEST(SocialWiring, HomeCountsOpenDaresInvitesFriendsAndOpensTheFanPage) {
  TestApp t;
  t.setOnline(true);
  const screens::HomeHooks& home = t.app().screens().homeHooks;
  ASSERT_TRUE(home.numUnbeatenDares && home.inviteFriends && home.openFanPage);
  EXPECT_EQ(home.numUnbeatenDares(), 0);
  Record dare{{"direction", "received"},
              {"type", "timeTrialScore"},
              {"subject", "s_4"},
              {"info", {{"mode", "s_4"}, {"score", 8}}},
              {"party", {{"id", "5"}, {"name", "Bo"}}}};
  for (const char* flag :
       {"hasDareBeenDisplayed", "hasBeenBeaten", "hasBeatBeenDisplayed", "hasDareBeenDeleted"}) {
    dare[flag] = false;
  }
  t.app().online().daresManager.merge({dare}, "apprequest");
  EXPECT_EQ(home.numUnbeatenDares(), 1);

  home.inviteFriends();
  t.advance(100);
  ASSERT_EQ(t.social()->logins.size(), 1U) << "the dialog needs the social login first";
  t.social()->answerLastLogin(ScriptedNetwork::opened());
  t.advance(100);
  ASSERT_EQ(t.social()->dialogParams.size(), 1U) << "the invitation goes through the request dialog";
  EXPECT_EQ(t.social()->dialogParams[0].first, "apprequests");

  home.openFanPage();
  ASSERT_FALSE(t.openedUrls().empty());
  EXPECT_EQ(t.openedUrls().back(), t.app().info().facebookRedirectURL);
}

TEST(SocialWiring, NewDaresLiftTheTimeModeLockOnce) {
  TestApp t;
  const auto unlocks = [&t] {
    return t.app().stats().getEventStats("Gameplay Time Mode Lock Unlocked").total.count;
  };
  ASSERT_EQ(unlocks(), 0);
  online::DaresManager& dares = t.app().online().daresManager;
  const Record dare{{"direction", "received"},
                    {"type", "timeTrialScore"},
                    {"subject", "s_4"},
                    {"info", {{"mode", "s_4"}, {"score", 8}}},
                    {"party", {{"id", "5"}, {"name", "Bo"}}}};
  dares.merge({dare}, "apprequest");
  EXPECT_EQ(unlocks(), 1);
  dares.merge({dare}, "sync");
  EXPECT_EQ(unlocks(), 1) << "once unlocked, a later intake dispatches nothing";
}

TEST(SocialWiring, AnAuthorizedPlayerIsLoggedInSilentlyAtTheSocialStep) {
  TestApp t({}, TestApp::Startup::onSchedule);
  t.setOnline(true);
  ASSERT_TRUE(t.app().startup().runThrough("store"));
  // What an earlier run left: the player had authorized the game.
  ASSERT_TRUE(
      t.app().storage().save({.filename = online::FacebookManager::kFileName,
                              .data = Record{{"authorized", true}, {"permissions", {{"public_profile", 1}}}},
                              .secure = true,
                              .ownerOnly = true}));
  ScriptedNetwork& network = *t.social();
  ASSERT_TRUE(network.logins.empty());
  ASSERT_TRUE(t.app().startup().runThrough("facebook"));
  ASSERT_EQ(network.logins.size(), 1U);
  EXPECT_EQ(network.logins[0].permissions, std::vector<std::string>{"public_profile"});
  EXPECT_EQ(network.installs, 1);

  // The network could not be reached: the authorization stays for the next start.
  network.answerLastLogin({.isError = true, .isNetworkError = true});
  EXPECT_TRUE(t.app().online().facebookManager.isAuthorized());
}

TEST(SocialWiring, TheRatingPromptsReadTheStoreNameAndTheIdsOfThisInstall) {
  struct Case {
    std::string device;
    std::string store;
    bool instruction;
  };
  for (const Case& c :
       {Case{"iphone-640x1136", "the App Store", true}, Case{"android-phone", "Google Play", false}}) {
    app::Options options;
    options.device = c.device;
    TestApp t(options);
    const online::FeedbackParams params = t.app().online().feedbackParams();
    EXPECT_NE(params.popups.initial.rate.message.find(c.store), std::string::npos) << c.device;
    EXPECT_EQ(params.popups.initial.rate.message.find("<store>"), std::string::npos) << c.device;
    EXPECT_EQ(params.popups.instruction.has_value(), c.instruction) << c.device;
    EXPECT_EQ(params.ids.uuid, record::text(t.app().online().userInfoManager.get(), "uuid")) << c.device;
    EXPECT_FALSE(params.ids.objectId.has_value()) << "no backend session: " << c.device;
    // A first session of a new install: no prompt is due yet.
    EXPECT_FALSE(params.tests.initial()) << c.device;
    EXPECT_FALSE(params.tests.reminder()) << c.device;
    EXPECT_FALSE(t.app().online().feedbackManager.shouldRequestFeedback()) << c.device;
    EXPECT_TRUE(std::filesystem::exists(t.documents() / online::FeedbackManager::kFileName)) << c.device;
  }
}

}  // namespace
}  // namespace zarnick::testkit
