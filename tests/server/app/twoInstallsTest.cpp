// Two installs of one social account on the local backend: the whole game, each on a documents folder
// of its own, logs in to the social network (the graph stand-in beside the backend) from home's sync
// button; progress solved on one comes down on the other. The backend checks every social token with
// the graph, so a token it did not issue logs nobody in.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "server/app/gameInstall.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::testkit {
namespace {

// The first install is destroyed before the second is built, so the two never run together and the
// solves have to travel through the backend.
TEST(TwoInstalls, ProgressSolvedOnOneComesDownOnTheOtherAfterHomesSync) {
  ASSERT_FALSE(graphUrl().empty()) << "the fixture starts the graph stand-in";
  std::string firstUser;
  {
    Install a;
    puzzle::Progress& progress = a.t.app().progress();
    ASSERT_FALSE(progress.isSolved("p_1", 7));
    // These solves are made before the social login, while the install is still on its anonymous
    // backend user, so the sync has to carry earlier progress over to the social account's user.
    progress.registerSolve("p_1", 7, 3);
    progress.registerSolve("p_1", 8, 2);
    a.sync();
    EXPECT_TRUE(says(a.t, screens::HomeSync::kSynced));
    // An install built without an argument uses the graph's bare address, which plays account
    // 1001.
    EXPECT_EQ(record::text(a.t.app().online().userInfoManager.get(), "facebookID"), "1001");
    EXPECT_TRUE(a.t.app().online().backendLogin.onSocialSession());
    firstUser = a.t.app().online().parse.getCurrentUser().userObjectId.value_or("");
    // A missing ID reads as an empty string here, and without this stop two missing IDs would
    // compare equal in the second half.
    ASSERT_FALSE(firstUser.empty());
  }
  {
    Install b;
    // Read before the sync, because the sync moves the install to the social account's user.
    const std::string anonymous = b.t.app().online().parse.getCurrentUser().userObjectId.value_or("");
    EXPECT_NE(anonymous, firstUser) << "a new install starts on a backend user of its own";
    // Unsolved before the sync, so a solve found after it came down with the sync.
    ASSERT_FALSE(b.t.app().progress().isSolved("p_1", 7));
    b.sync();
    EXPECT_TRUE(says(b.t, screens::HomeSync::kSynced));
    EXPECT_EQ(b.t.app().online().parse.getCurrentUser().userObjectId.value_or(""), firstUser)
        << "one social account, one backend user";
    EXPECT_TRUE(b.t.app().progress().isSolved("p_1", 7));
    EXPECT_TRUE(b.t.app().progress().isSolved("p_1", 8));
    // Puzzle 9 was solved on neither install; it shows that the sync does not mark the whole pack
    // as solved.
    EXPECT_FALSE(b.t.app().progress().isSolved("p_1", 9));
  }
}

// The session is ended behind the game's back, so the game still holds a token the backend
// refuses. The sync must then end with a new token on the same user.
TEST(TwoInstalls, ARevokedSessionOfTheSocialUserIsRenewedOnThatUser) {
  ASSERT_FALSE(graphUrl().empty()) << "the fixture starts the graph stand-in";
  Install a;
  a.sync();
  ASSERT_TRUE(a.t.app().online().backendLogin.onSocialSession());
  online::Parse& parse = a.t.app().online().parse;
  // Both strings are copies taken before the logout, to compare with what the same Parse object
  // reports after the sync.
  const std::string socialUser = parse.getCurrentUser().userObjectId.value_or("");
  const std::string revoked = parse.getCurrentUser().sessionToken.value_or("");

  // The backend forgets the session (as when it expires); the next sync meets the refusal.
  platform::HttpRequest logout;
  logout.method = "POST";
  // The backend address already ends in "/1", the part gameOptions cuts off, so this gives
  // ".../1/logout".
  logout.url = backendUrls().at(0) + "/logout";
  logout.headers = {{"X-Parse-Application-Id", record::text(serverConfig(), "appId")},
                    {"X-Parse-REST-API-Key", record::text(serverConfig(), "restAPIKey")},
                    {"X-Parse-Session-Token", revoked}};
  std::optional<platform::HttpResponse> out;
  // Sent through the runtime's HTTP rather than the game's Parse object. The callback writes to a
  // local, so the wait below must see the answer before the test goes on.
  a.t.runtime().http().send(logout, [&out](const platform::HttpResponse& r) { out = r; });
  ASSERT_TRUE(frameUntil(a.t, [&out] { return out.has_value(); }));
  // If the logout failed, the old session would still be valid and the sync would have nothing to
  // renew.
  ASSERT_EQ(out->status, 200) << out->body;

  a.t.app().progress().registerSolve("p_1", 3, 1);
  a.sync();
  EXPECT_TRUE(says(a.t, screens::HomeSync::kSynced));
  EXPECT_EQ(parse.getCurrentUser().userObjectId.value_or(""), socialUser)
      << "the player stays on the social account's backend user";
  // A changed token together with the unchanged user ID means a new session was opened for the
  // same user.
  EXPECT_NE(parse.getCurrentUser().sessionToken.value_or(""), revoked);
  EXPECT_TRUE(a.t.app().online().backendLogin.onSocialSession());
  EXPECT_EQ(record::text(a.t.app().online().userInfoManager.get(), online::BackendLogin::kSocialAccountKey),
            "1001");
}

// Talks to the backend directly on a bare runtime, without the game, so the refusals checked are
// the backend's own.
TEST(TwoInstalls, TheBackendTakesNoSocialTokenTheGraphDidNotIssue) {
  TestRuntime t;
  const Record& config = serverConfig();
  // A real token of the second account, offered for the first.
  std::optional<platform::HttpResponse> session;
  t.runtime().http().send({.url = graphUrl() + "/as/1002/oauth/access_token?client_id=100000000000001"},
                          [&session](const platform::HttpResponse& r) { session = r; });
  ASSERT_TRUE(t.pumpUntil([&session] { return session.has_value(); }));
  const std::string bensToken = record::text(record::decode(session->body), "access_token");
  // With an empty token the last case would no longer offer a token the graph really issued.
  ASSERT_FALSE(bensToken.empty());
  struct Case {
    std::string name;
    Record authData;
  };
  const std::vector<Case> cases = {
      {"a made-up token", Record{{"id", "1001"}, {"access_token", "forged"}}},
      {"no token", Record{{"id", "1001"}}},
      {"another account's token", Record{{"id", "1001"}, {"access_token", bensToken}}},
  };
  // Each case claims account 1001 and differs in its token alone. The response is declared inside
  // the loop, so a wait cannot end on the previous case's answer.
  for (const Case& c : cases) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = backendUrls().at(0) + "/users";
    request.headers = {{"X-Parse-Application-Id", record::text(config, "appId")},
                       {"X-Parse-REST-API-Key", record::text(config, "restAPIKey")},
                       {"Content-Type", "application/json"}};
    // The body nests as {"authData":{"facebook":{"id":"1001", ...}}}, the form in which Parse
    // signs up or logs in a user by a social account.
    request.body = Record{{"authData", {{"facebook", c.authData}}}}.dump();
    std::optional<platform::HttpResponse> response;
    t.runtime().http().send(request, [&response](const platform::HttpResponse& r) { response = r; });
    ASSERT_TRUE(t.pumpUntil([&response] { return response.has_value(); })) << c.name;
    // Any error status counts as a refusal; the body is checked as well, so that no session is
    // handed out along with the error.
    EXPECT_GE(response->status, 400) << c.name << ": " << response->body;
    EXPECT_EQ(response->body.find("sessionToken"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace zarnick::testkit
