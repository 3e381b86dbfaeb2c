// The social-network session against a scripted library: the saved session, the silent login, the
// request queue and its error-code policy, permissions, and the dialogs.
#include "online/facebookManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scriptedSocialNetwork.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using online::FacebookManager;
using platform::SocialDialogResult;
using platform::SocialRequestResult;
using platform::SocialSessionResult;
using testkit::ScriptedNetwork;

// Drives a FacebookManager against a scripted network that records logins, requests and dialogs
// and leaves the test to answer them, by index or as the last one. SetUp brings up storage and
// networking before make() builds and initializes a manager; logIn() then opens a session and
// answers the profile fetch that follows. Bus events and alerts land in vectors that the tests
// compare. Storage outlives the managers, so calling make() again within a test acts as the next
// app start and works from what the previous manager saved.
struct Facebook : ::testing::Test {
  testkit::TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  // The probe below reads this through the fixture, so a test can switch the network off or on
  // after networking was built.
  bool networkUp = true;
  core::Networking networking{rt.timers(), logger, nullptr,
                              [this](const std::string&, int, int) { return networkUp; }};
  platform::Random random{3};
  ScriptedNetwork network;
  std::vector<platform::AlertOptions> alerts;
  std::vector<Record> events;
  platform::Subscription listening =
      rt.bus().onEach("facebook", [this](const Record& e) { events.push_back(e); });
  // Declared last so that it is destroyed first, while the services handed to it still exist. In
  // `facebook = make()` the new manager is initialized before the old one is destroyed, so both
  // exist for a moment on the same storage and bus.
  std::unique_ptr<FacebookManager> facebook;

  void SetUp() override {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}, {"secure", true}});
    networking.initialize({});
    ASSERT_TRUE(rt.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    facebook = make();
  }
  online::FacebookParams params() const {
    online::FacebookParams p;
    p.facebookAppID = "100000000000001";
    p.allowPublicActions = true;
    p.logPrefix = "FACEBOOK:";
    return p;
  }
  // Initializing is part of making: with an authorization on file, the silent login is already
  // waiting in network.logins when this returns.
  std::unique_ptr<FacebookManager> make(std::optional<online::FacebookParams> p = std::nullopt) {
    auto made = std::make_unique<FacebookManager>(
        online::FacebookServices{network, storage, networking, rt.bus(), random, logger,
                                 [this](platform::AlertOptions a) { alerts.push_back(std::move(a)); }});
    made->initialize(p.value_or(params()));
    return made;
  }
  // A login with public_profile, answered as opened, and the profile fetch answered.
  void logIn() {
    facebook->login({std::vector<std::string>{"public_profile"}, {}, {}});
    network.answerLastLogin(ScriptedNetwork::opened());
    // A failed ASSERT leaves only this helper, not the test that called it; it keeps
    // answerLastRequest from running with no request recorded.
    ASSERT_FALSE(network.requests.empty());
    network.answerLastRequest({false, R"({"id":"77","first_name":"Ada","last_name":"L"})"});
  }
  std::vector<std::string> eventNames() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      out.push_back(e["event"]);
    return out;
  }
  Record saved() {
    return storage.load({.filename = FacebookManager::kFileName, .secure = true, .ownerOnly = true}).value;
  }
};

TEST_F(Facebook, AFirstStartSavesAnEmptySessionAndStartsNoLogin) {
  // Compares the whole record, so an extra field in the saved session fails here too. No
  // permissions is an empty object, not a missing field.
  EXPECT_EQ(saved(), (Record{{"authorized", false}, {"permissions", Record::object()}}));
  EXPECT_TRUE(network.logins.empty());
  EXPECT_EQ(network.installs, 1);
}

TEST_F(Facebook, ALoginKeepsTheTokenEncipheredInAnOwnerOnlyFileAndFetchesTheProfile) {
  logIn();
  EXPECT_EQ(eventNames(), (std::vector<std::string>{"login", "userInfo"}));
  EXPECT_EQ(events[1]["facebookID"], "77");
  EXPECT_EQ(events[1]["firstName"], "Ada");
  EXPECT_EQ(network.requests[0].path, "me/");
  EXPECT_EQ(facebook->getAccessTokenInfo().token, "EAAB-secret-token");
  EXPECT_EQ(facebook->permissions(), std::set<std::string>{"public_profile"});

  const auto file = rt.documents() / FacebookManager::kFileName;
  // The mask drops bits outside owner, group and others, so exactly owner read and write must
  // remain.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Reads the raw bytes instead of going through storage, which would hand back the deciphered
  // record.
  std::ifstream in(file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("EAAB-secret-token"), std::string::npos);
  // The token must not leak through the log or the bus either, whichever line or event might carry
  // it.
  for (const auto& line : rt.log().lines())
    EXPECT_EQ(line.find("EAAB-secret-token"), std::string::npos) << line;
  for (const auto& e : events)
    EXPECT_EQ(e.dump().find("EAAB-secret-token"), std::string::npos);
}

TEST_F(Facebook, TheSilentLoginOfAnOfflineStartKeepsTheAuthorization) {
  logIn();
  events.clear();
  // Offline: the silent login fails, and the account is still known at the next start.
  networkUp = false;
  // Flipping the flag is not enough: the timers have to run until networking reports the loss, so
  // that the new manager starts offline.
  ASSERT_TRUE(rt.pumpUntil([&] { return !networking.isNetworkAvailable(true); }));
  facebook = make();
  // Index 0 is the login made by logIn(); index 1 is the silent one started by make(), asking for
  // the permissions saved with the session.
  ASSERT_EQ(network.logins.size(), 2U);
  EXPECT_EQ(network.logins[1].permissions, std::vector<std::string>{"public_profile"});
  // isNetworkError is what spares the authorization; the answer further down has isError alone and
  // ends it.
  network.answerLogin(1, {.isError = true, .isNetworkError = true});
  EXPECT_TRUE(facebook->isAuthorized());
  EXPECT_FALSE(facebook->isLoggedIn());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(saved()["authorized"], true);

  // Online, a refused silent login ends the authorization.
  networkUp = true;
  ASSERT_TRUE(rt.pumpUntil([&] { return networking.isNetworkAvailable(true); }));
  facebook = make();
  network.answerLastLogin({.isError = true});
  EXPECT_FALSE(facebook->isAuthorized());
  EXPECT_EQ(eventNames(), std::vector<std::string>{"logout"});
  EXPECT_EQ(saved()["authorized"], false);
}

// One failed answer and its effect. isError is the library's own error flag; when it is false, the
// failure shows only in the error record inside the response. refreshesNext means the permissions
// are fetched again before the queue goes on.
struct PolicyCase {
  const char* name;
  bool isError;
  std::string response;
  bool logsOut;
  bool refreshesNext;
};

TEST_F(Facebook, AFailedRequestChangesTheSessionAsItsErrorCodeSays) {
  const std::vector<PolicyCase> cases = {
      {"permission code 10", false, R"({"error":{"code":10}})", false, true},
      {"permission code 250", false, R"({"error":{"code":250}})", false, true},
      {"transient code 4", false, R"({"error":{"code":4}})", false, false},
      {"session code 190", false, R"({"error":{"code":190}})", true, false},
      {"unlisted code", false, R"({"error":{"code":803}})", true, false},
      {"error record without a code", false, R"({"error":{}})", true, false},
      {"library error, no record", true, "com.facebook.sdk error 11", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The authorization survives even the cases that log out, so without this the next make()
    // would begin with a silent login instead of a clean first start.
    std::filesystem::remove(rt.documents() / FacebookManager::kFileName);
    network = ScriptedNetwork{};
    facebook = make();
    logIn();
    events.clear();
    // Drops the profile fetch left by logIn(), so that index 0 is the request under test.
    network.requests.clear();
    std::vector<std::string> heard;
    facebook->request({.path = "me/apprequests",
                       .requestSucceeded = [&](const std::string&) { heard.emplace_back("ok"); },
                       .requestFailed = [&] { heard.emplace_back("failed"); }});
    // A second request, queued behind the first, shows whether the refresh overtakes it. The size
    // check that follows also proves that only one request is sent at a time.
    if (c.refreshesNext)
      facebook->request({.path = "me/feed"});
    ASSERT_EQ(network.requests.size(), 1U);
    network.answerRequest(0, {c.isError, c.response});
    EXPECT_EQ(heard, std::vector<std::string>{"failed"});
    EXPECT_EQ(eventNames(), c.logsOut ? std::vector<std::string>{"logout"} : std::vector<std::string>{});
    EXPECT_EQ(facebook->isLoggedIn(), !c.logsOut);
    EXPECT_TRUE(facebook->isAuthorized()) << "the authorization stays for the next start";
    if (c.refreshesNext) {
      ASSERT_EQ(network.requests.size(), 2U);
      EXPECT_EQ(network.requests[1].path, "me/permissions") << "the refresh goes ahead of the queued post";
      // The set contains "installed", so the authorization stays and the queued post is sent next.
      network.answerRequest(1, {false, R"({"data":[{"installed":1,"public_profile":1}]})"});
      ASSERT_EQ(network.requests.size(), 3U);
      EXPECT_EQ(network.requests[2].path, "me/feed");
    }
  }
}

// A DELETE that fails reports the failure to its caller and leaves the session alone, even for
// code 190 and a bare library error, which log out in the policy test above.
TEST_F(Facebook, AFailedDeleteOfAReceivedRequestNeverEndsTheSession) {
  struct Case {
    const char* name;
    bool isError;
    const char* response;
  };
  for (const Case& c : {Case{"a request already gone", false, R"({"error":{"code":100}})"},
                        Case{"session code 190", false, R"({"error":{"code":190}})"},
                        Case{"library error, no record", true, "connection reset"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(rt.documents() / FacebookManager::kFileName);
    network = ScriptedNetwork{};
    facebook = make();
    logIn();
    events.clear();
    network.requests.clear();
    bool failed = false;
    facebook->request(
        {.path = "/5000_1002", .httpMethod = "DELETE", .requestFailed = [&] { failed = true; }});
    // Waits behind the delete; it is sent only once the delete's failure has been handled.
    facebook->request({.path = "me/apprequests"});
    ASSERT_EQ(network.requests.size(), 1U);
    network.answerRequest(0, {c.isError, c.response});
    EXPECT_TRUE(failed);
    EXPECT_TRUE(events.empty()) << "no logout";
    EXPECT_TRUE(facebook->isLoggedIn());
    ASSERT_EQ(network.requests.size(), 2U) << "the queue goes on";
    EXPECT_EQ(network.requests[1].path, "me/apprequests");
  }
}

// The session holds public_profile only, and the request needs publish_actions. Because
// interruption is allowed, the manager logs out, logs in for the missing permission and then sends
// the request that was held back.
TEST_F(Facebook, AMissingPermissionLogsOutAndAsksForItAlone) {
  logIn();
  events.clear();
  bool performed = false;
  facebook->request({.path = "me/feed",
                     .httpMethod = "POST",
                     .permissions = {"publish_actions"},
                     .isInterruptionAllowed = true,
                     .requestSucceeded = [&](const std::string&) { performed = true; }});
  EXPECT_EQ(eventNames(), std::vector<std::string>{"logout"});
  ASSERT_EQ(network.logins.size(), 2U);
  EXPECT_EQ(network.logins[1].permissions, std::vector<std::string>{"publish_actions"});
  network.answerLogin(1, ScriptedNetwork::opened());
  // The new login adds to the known permissions: public_profile is kept though the second login
  // did not ask for it.
  EXPECT_EQ(facebook->permissions(), (std::set<std::string>{"public_profile", "publish_actions"}));
  ASSERT_FALSE(network.requests.empty());
  // Takes the last entry because the list still holds the profile fetch from logIn().
  EXPECT_EQ(network.requests.back().path, "me/feed");
  network.answerLastRequest({false, R"({"id":"1_2"})"});
  EXPECT_TRUE(performed);
}

// isInterruptionAllowed is left at its default here, so no login may be started for these
// requests. Both failures arrive without pumping timers or answering anything.
TEST_F(Facebook, ARequestThatMayNotInterruptFailsAtOnceWhenNotAuthorized) {
  std::vector<std::string> heard;
  facebook->request({.path = "me/", .requestFailed = [&] { heard.emplace_back("first"); }});
  facebook->request({.path = "me/apprequests", .requestFailed = [&] { heard.emplace_back("second"); }});
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(network.logins.empty());
  EXPECT_TRUE(alerts.empty());
}

TEST_F(Facebook, ASecondLoginOrDialogAnswersTheFirstWithAFailure) {
  std::vector<std::string> heard;
  facebook->login(
      {std::vector<std::string>{"public_profile"}, {}, [&] { heard.emplace_back("login 1 failed"); }});
  facebook->login(
      {std::vector<std::string>{"public_profile"}, {}, [&] { heard.emplace_back("login 2 failed"); }});
  EXPECT_EQ(heard, std::vector<std::string>{"login 1 failed"});
  network.answerLogin(0, ScriptedNetwork::opened());  // a stale answer is not taken for the second
  EXPECT_EQ(heard.size(), 1U);
  network.answerLogin(1, ScriptedNetwork::opened());
  // Answers the profile fetch that the accepted login started.
  network.answerLastRequest({false, "{}"});

  heard.clear();
  facebook->showDialog({.action = "feed", .dialogFailed = [&] { heard.emplace_back("dialog 1 failed"); }});
  facebook->showDialog(
      {.action = "feed", .dialogSucceeded = [&](const std::string& r) { heard.push_back("dialog 2 " + r); }});
  EXPECT_EQ(heard, std::vector<std::string>{"dialog 1 failed"});
  // The first dialog keeps index 0 although it has already been failed, so the second one is
  // answered at index 1.
  network.answerDialog(1, {true, false, std::string("fbconnect://success?post_id=1_2")});
  EXPECT_EQ(heard.back(), "dialog 2 fbconnect://success?post_id=1_2");
}

TEST_F(Facebook, ADialogErrorLogsOutUnlessItIs4201AndOnTheSimulatorOnlyTheAlertShows) {
  logIn();
  // Both addresses begin like a success; the error_code in the query is what makes them failures.
  // Code 4201 keeps the session, 190 ends it.
  for (const auto& [response, logsOut] : std::vector<std::pair<std::string, bool>>{
           {"fbconnect://success?error_code=4201&error_msg=User+canceled", false},
           {"fbconnect://success?error_code=190", true}}) {
    SCOPED_TRACE(response);
    // Lets each case start logged in, whatever the case before it did to the session.
    if (!facebook->isLoggedIn())
      logIn();
    events.clear();
    bool failed = false;
    facebook->showDialog({.action = "apprequests", .dialogFailed = [&] { failed = true; }});
    network.answerDialog(network.dialogs.size() - 1, {true, false, response});
    EXPECT_TRUE(failed);
    EXPECT_EQ(facebook->isLoggedIn(), !logsOut);
  }
  auto simulator = params();
  simulator.isSimulator = true;
  facebook = make(simulator);
  bool failed = false;
  // Dialogs from the loop are still recorded, so the check is that the count does not grow.
  const std::size_t dialogsBefore = network.dialogs.size();
  facebook->showDialog({.action = "feed", .dialogFailed = [&] { failed = true; }});
  EXPECT_TRUE(failed);
  ASSERT_EQ(alerts.size(), 1U);
  EXPECT_EQ(alerts[0].message, "This feature is currently disabled.");
  EXPECT_EQ(network.dialogs.size(), dialogsBefore);
}

// Code 200 triggers a permission refresh, as 10 and 250 do. The refreshed set lacks "installed",
// so isAuthorized turns false while the open session goes on.
TEST_F(Facebook, ARefreshedSetWithoutInstalledEndsTheAuthorizationButNotTheSession) {
  logIn();
  facebook->request({.path = "me/apprequests"});
  network.answerLastRequest({false, R"({"error":{"code":200}})"});
  ASSERT_EQ(network.requests.back().path, "me/permissions");
  network.answerLastRequest({false, R"({"data":[{"public_profile":1}]})"});
  EXPECT_FALSE(facebook->isAuthorized());
  EXPECT_TRUE(facebook->isLoggedIn());
  EXPECT_EQ(facebook->permissions(), std::set<std::string>{"public_profile"});
  // A fresh manager on the same storage shows that the loss was saved, not just held in memory.
  EXPECT_EQ(make()->isAuthorized(), false);
}

}  // namespace
}  // namespace zarnick
