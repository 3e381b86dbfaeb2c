// Two installs of one social account on the local backend: the whole game, each on a documents folder
// of its own, logs in to the social network (the graph stand-in beside the backend) from home's sync
// button; progress solved on one comes down on the other. The backend checks every social token with
// the graph, so a token it did not issue logs nobody in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "screens/homeSync.hpp"
#include "server/backendHarness.hpp"
#include "support/app/testApp.hpp"
#include "support/testRuntime.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

std::string graphUrl() {
  const char* state = std::getenv("ZARNICK_BACKEND_STATE");
  if (state == nullptr)
    return {};
  std::string url = readWhole(std::string(state) + "/graph-url");
  while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
    url.pop_back();
  return url;
}

bool frameUntil(TestApp& t, const std::function<bool()>& done, int seconds = 20) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    t.advance(platform::Runtime::kFrameMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

template <class T>
void collect(const platform::Group& group, std::vector<const T*>& found) {
  for (const auto& child : group.children()) {
    if (const auto* wanted = dynamic_cast<const T*>(child.get()))
      found.push_back(wanted);
    if (const auto* inner = dynamic_cast<const platform::Group*>(child.get()))
      collect(*inner, found);
  }
}

bool says(TestApp& t, const std::string& text) {
  std::vector<const platform::Text*> texts;
  collect(t.stage().overlayLayer(), texts);
  return std::any_of(texts.begin(), texts.end(), [&](const platform::Text* shown) {
    return shown->text().find(text) != std::string::npos;
  });
}

app::Options gameOptions() {
  app::Options o;
  o.backend = backendUrls().at(0).substr(0, backendUrls().at(0).size() - std::string("/1").size());
  o.social = graphUrl();
  return o;
}

// One install: the game online, home's sync run to its end.
struct Install {
  Install() : t(gameOptions()) {
    t.setOnline(true);
    EXPECT_TRUE(frameUntil(t, [this] { return t.app().online().parse.isLoggedIn(); }))
        << "the anonymous login at start-up";
  }
  // Taps "sync" at home (the explanation seen before) and waits for the flow's end.
  void sync() {
    t.app().stats().logEvent("UI Explain Sync Popup Tapped");
    ASSERT_TRUE(t.open(ui::scenes::home));
    t.advance(1500);
    screens::HomeSync& flow = *t.app().screens().homeSync;
    flow.start();
    ASSERT_TRUE(frameUntil(t, [&flow] { return !flow.running(); }));
    t.advance(100);
  }
  TestApp t;
};

TEST(TwoInstalls, ProgressSolvedOnOneComesDownOnTheOtherAfterHomesSync) {
  ASSERT_FALSE(graphUrl().empty()) << "the fixture starts the graph stand-in";
  std::string firstUser;
  {
    Install a;
    puzzle::Progress& progress = a.t.app().progress();
    ASSERT_FALSE(progress.isSolved("p_1", 7));
    progress.registerSolve("p_1", 7, 3);
    progress.registerSolve("p_1", 8, 2);
    a.sync();
    EXPECT_TRUE(says(a.t, screens::HomeSync::kSynced));
    EXPECT_EQ(record::text(a.t.app().online().userInfoManager.get(), "facebookID"), "1001");
    EXPECT_TRUE(a.t.app().online().backendLogin.onSocialSession());
    firstUser = a.t.app().online().parse.getCurrentUser().userObjectId.value_or("");
    ASSERT_FALSE(firstUser.empty());
  }
  {
    Install b;
    const std::string anonymous = b.t.app().online().parse.getCurrentUser().userObjectId.value_or("");
    EXPECT_NE(anonymous, firstUser) << "a new install starts on a backend user of its own";
    ASSERT_FALSE(b.t.app().progress().isSolved("p_1", 7));
    b.sync();
    EXPECT_TRUE(says(b.t, screens::HomeSync::kSynced));
    EXPECT_EQ(b.t.app().online().parse.getCurrentUser().userObjectId.value_or(""), firstUser)
        << "one social account, one backend user";
    EXPECT_TRUE(b.t.app().progress().isSolved("p_1", 7));
    EXPECT_TRUE(b.t.app().progress().isSolved("p_1", 8));
    EXPECT_FALSE(b.t.app().progress().isSolved("p_1", 9));
  }
}

TEST(TwoInstalls, ARevokedSessionOfTheSocialUserIsRenewedOnThatUser) {
  ASSERT_FALSE(graphUrl().empty()) << "the fixture starts the graph stand-in";
  Install a;
  a.sync();
  ASSERT_TRUE(a.t.app().online().backendLogin.onSocialSession());
  online::Parse& parse = a.t.app().online().parse;
  const std::string socialUser = parse.getCurrentUser().userObjectId.value_or("");
  const std::string revoked = parse.getCurrentUser().sessionToken.value_or("");

  // The backend forgets the session (as when it expires); the next sync meets the refusal.
  platform::HttpRequest logout;
  logout.method = "POST";
  logout.url = backendUrls().at(0) + "/logout";
  logout.headers = {{"X-Parse-Application-Id", record::text(serverConfig(), "appId")},
                    {"X-Parse-REST-API-Key", record::text(serverConfig(), "restAPIKey")},
                    {"X-Parse-Session-Token", revoked}};
  std::optional<platform::HttpResponse> out;
  a.t.runtime().http().send(logout, [&out](const platform::HttpResponse& r) { out = r; });
  ASSERT_TRUE(frameUntil(a.t, [&out] { return out.has_value(); }));
  ASSERT_EQ(out->status, 200) << out->body;

  a.t.app().progress().registerSolve("p_1", 3, 1);
  a.sync();
  EXPECT_TRUE(says(a.t, screens::HomeSync::kSynced));
  EXPECT_EQ(parse.getCurrentUser().userObjectId.value_or(""), socialUser)
      << "the player stays on the social account's backend user";
  EXPECT_NE(parse.getCurrentUser().sessionToken.value_or(""), revoked);
  EXPECT_TRUE(a.t.app().online().backendLogin.onSocialSession());
  EXPECT_EQ(record::text(a.t.app().online().userInfoManager.get(), online::BackendLogin::kSocialAccountKey),
            "1001");
}

TEST(TwoInstalls, TheBackendTakesNoSocialTokenTheGraphDidNotIssue) {
  TestRuntime t;
  const Record& config = serverConfig();
  struct Case {
    std::string name;
    Record authData;
  };
  const std::vector<Case> cases = {
      {"a made-up token", Record{{"id", "1001"}, {"access_token", "forged"}}},
      {"no token", Record{{"id", "1001"}}},
  };
  for (const Case& c : cases) {
    platform::HttpRequest request;
    request.method = "POST";
    request.url = backendUrls().at(0) + "/users";
    request.headers = {{"X-Parse-Application-Id", record::text(config, "appId")},
                       {"X-Parse-REST-API-Key", record::text(config, "restAPIKey")},
                       {"Content-Type", "application/json"}};
    request.body = Record{{"authData", {{"facebook", c.authData}}}}.dump();
    std::optional<platform::HttpResponse> response;
    t.runtime().http().send(request, [&response](const platform::HttpResponse& r) { response = r; });
    ASSERT_TRUE(t.pumpUntil([&response] { return response.has_value(); })) << c.name;
    EXPECT_GE(response->status, 400) << c.name << ": " << response->body;
    EXPECT_EQ(response->body.find("sessionToken"), std::string::npos) << c.name;
  }
}

}  // namespace
}  // namespace zarnick::testkit
