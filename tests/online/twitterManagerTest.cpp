// The Twitter session and its update queue against the local OAuth provider (signatures checked by
// oauthlib); the authorization page is played by a scripted authorizer.
#include "online/twitterManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/oauthProvider.hpp"
#include "support/scriptedTwitterAuthorizer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using online::TweetRequest;
using online::TwitterManager;
using testkit::OAuthProvider;
using testkit::ScriptedAuthorizer;

// Runs the Twitter manager over HTTP against a local OAuth provider, with the authorization page
// and the connectivity probe played by the test. The fixture's tweet hands an update to the
// manager and pumps the loop until it is answered or the page opens; in the second case it gives
// the page's handler the provider's PIN and waits again. state() reads back what the provider
// received, so callbacks can be compared with what was really posted. make() builds another
// manager over the same storage, which is how a new run of the game is imitated.
struct Outcome {
  // Empty until one of the two callbacks has run, so a tweet still waiting can be told from a
  // failed one.
  std::optional<bool> succeeded;
  Record answer;
};

struct Twitter : ::testing::Test {
  OAuthProvider provider;
  testkit::TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  bool networkUp = true;
  core::Networking networking{rt.timers(), logger, nullptr,
                              [this](const std::string&, int, int) { return networkUp; }};
  platform::OAuth1 oauth{rt.runtime().http(), rt.clock()};
  platform::Random random{7};
  ScriptedAuthorizer authorizer;
  std::vector<platform::AlertOptions> alerts;
  std::vector<Record> events;
  platform::Subscription listener =
      rt.bus().onEach("twitter", [this](const Record& e) { events.push_back(e); });
  // Held by pointer so that a test can put another manager in its place, and declared last so that
  // it is destroyed before the services it was given.
  std::unique_ptr<TwitterManager> twitter;

  void SetUp() override {
    ASSERT_TRUE(provider.running()) << "the local provider did not start";
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "test-salt"}, {"secure", true}});
    networking.initialize({});
    ASSERT_TRUE(rt.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    twitter = make();
  }

  online::TwitterParams params() const {
    online::TwitterParams p;
    p.consumerKey = OAuthProvider::kConsumerKey;
    p.consumerSecret = OAuthProvider::kConsumerSecret;
    p.logPrefix = "TWITTER:";
    p.apiBase = provider.url("");
    // Set for every test, but sent to the provider only when the authorizer works without a PIN;
    // with one, the provider receives "oob" instead.
    p.callbackAddress = "https://zarnick.example/twitter/callback";
    return p;
  }

  // Without parameters the manager gets params(). It is initialized before it is returned, so in
  // "twitter = make()" the new manager has read the saved session before the old one is destroyed.
  std::unique_ptr<TwitterManager> make(std::optional<online::TwitterParams> p = std::nullopt) {
    auto made = std::make_unique<TwitterManager>(
        online::TwitterServices{oauth,
                                storage,
                                networking,
                                rt.bus(),
                                random,
                                logger,
                                authorizer,
                                [this](platform::AlertOptions a) { alerts.push_back(std::move(a)); },
                                {}});
    made->initialize(p.value_or(params()));
    return made;
  }

  // Sends one tweet; when the authorization page opens, the player copies its PIN.
  Outcome tweet(const std::string& message, bool mayInterrupt = true) {
    Outcome out;
    twitter->tweet({message, mayInterrupt,
                    [&](const Record& a) {
                      out.succeeded = true;
                      out.answer = a;
                    },
                    [&] { out.succeeded = false; }});
    // Two ends are possible: with a session held, or on a refusal, the answer comes with no page;
    // a login that is needed stops at the open page and waits for the player.
    settle([&] { return out.succeeded.has_value() || authorizer.isOpen; });
    if (!out.succeeded && authorizer.isOpen) {
      // The PIN belongs to one request token, so it is asked for with the token of the page now
      // open.
      authorizer.handlers.onPin(provider.verifierFor(authorizer.requestToken()));
      settle([&] { return out.succeeded.has_value(); });
    }
    return out;
  }

  // The extra 50 ms let anything that follows the awaited moment happen too, so a surplus callback
  // or event shows up in the checks. A timeout is reported as a failure but does not stop the
  // test.
  void settle(const std::function<bool()>& done) {
    EXPECT_TRUE(rt.pumpUntil(done));
    rt.advance(50);
  }

  Record state() const { return record::decode(provider.stateText()); }
};

TEST_F(Twitter, AFirstTweetLogsInWithThePinThenPostsAndTheSessionOutlivesTheRun) {
  const Outcome first = tweet("Solved the 8x8 pack!");
  ASSERT_EQ(first.succeeded, true);
  EXPECT_EQ(first.answer["text"], "Solved the 8x8 pack!");
  ASSERT_EQ(authorizer.opened.size(), 1U);
  EXPECT_TRUE(authorizer.opened[0].starts_with(provider.url("/oauth/authorize?oauth_token=")));
  EXPECT_EQ(twitter->screenName(), "loop_fan");
  EXPECT_EQ(twitter->userId(), "4242");
  // The manager announces the login alone; a posted tweet adds no event of its own here.
  EXPECT_EQ(events, (std::vector<Record>{{{"name", "twitter"}, {"event", "login"}}}));

  // The saved session is enciphered and readable by the user alone.
  const auto file = rt.documents() / TwitterManager::kFileName;
  ASSERT_TRUE(std::filesystem::exists(file));
  // The mask keeps just the nine read, write and execute bits, so this asks for exactly 0600: any
  // right for group or others fails it.
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // A new run reads the session and posts without a login.
  twitter = make();
  // True before the loop is pumped again: the saved session is read during initialize, not later.
  EXPECT_TRUE(twitter->isLoggedIn());
  const Outcome second = tweet("And the 10x10 one.");
  EXPECT_EQ(second.succeeded, true);
  // Still the one page from the first run, which shows that the second tweet used the saved
  // session.
  EXPECT_EQ(authorizer.opened.size(), 1U);
  const Record s = state();
  EXPECT_EQ(s["statuses"], Record::array({"Solved the 8x8 pack!", "And the 10x10 one."}));
  EXPECT_EQ(s["callbacks"], Record::array({"oob"}));
  EXPECT_EQ(s["refused"], 0);

  // Neither the access token, its secret nor the verifier is in the log or in the saved file.
  std::ifstream saved(file);
  const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  ASSERT_EQ(s["grants"].size(), 1U);
  for (const std::string secret : {s["grants"][0][0], s["grants"][0][1], s["verifiers"][0]}) {
    EXPECT_EQ(text.find(secret), std::string::npos);
    // The log belongs to the runtime, which both managers share, so this searches the lines of
    // both runs.
    for (const auto& line : rt.log().lines())
      EXPECT_EQ(line.find(secret), std::string::npos) << line;
  }
}

struct FailedUpdate {
  const char* name;
  long status;
  std::string body;
  std::string contentType;
  bool logsOut;
};

TEST_F(Twitter, AFailedUpdateEndsTheAuthorizationOnlyForTheCodesThatSaySo) {
  ASSERT_EQ(tweet("first").succeeded, true);
  // The error code decides, not the failure itself: 187 and 999 keep the session, 89 and 32 end
  // it. Status 200 is no success by itself, since a page that is not JSON and an answer naming no
  // status both fail. In the fifth case 34 stands before 89, so the whole list of errors has to be
  // searched, not only its first entry.
  const std::vector<FailedUpdate> cases = {
      {"duplicate status", 403, R"({"errors":[{"code":187,"message":"Status is a duplicate."}]})",
       "application/json", false},
      {"unknown code", 403, R"({"errors":[{"code":999,"message":"?"}]})", "application/json", false},
      {"an HTML error page", 200, "<html><body>Over capacity</body></html>", "text/html", false},
      {"JSON naming no status", 200, R"({"ok":true})", "application/json", false},
      {"errors among others", 401, R"({"errors":[{"code":34},{"code":89}]})", "application/json", true},
      {"could not authenticate", 401, R"({"errors":[{"code":32}]})", "application/json", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A case that ended the session leaves the next one without any: here the sixth logs in again
    // after the fifth.
    if (!twitter->isLoggedIn()) {
      ASSERT_EQ(tweet("log in again").succeeded, true);
    }
    // Done after the possible new login, whose own event would otherwise be counted below.
    events.clear();
    // Scripted only now, because the reply is used up by the next update, which must be the case's
    // own tweet and not the one that logs in.
    provider.scriptNextUpdate(c.status, c.body, c.contentType);
    const Outcome out = tweet(std::string("case ") + c.name, false);
    EXPECT_EQ(out.succeeded, false);
    EXPECT_EQ(twitter->isLoggedIn(), !c.logsOut);
    EXPECT_EQ(events.size(), c.logsOut ? 1U : 0U);
    if (c.logsOut) {
      EXPECT_EQ(events[0]["event"], "logout");
      // A further manager reads the storage afresh, so this checks the saved file and not just the
      // memory of the manager that logged out.
      EXPECT_FALSE(make()->isLoggedIn()) << "the cleared session was not saved";
    }
  }
}

TEST_F(Twitter, NoAnswerFailsWithoutLoggingOut) {
  ASSERT_EQ(tweet("first").succeeded, true);
  auto p = params();
  p.apiBase = "http://127.0.0.1:9";  // discard port: refused
  // The session comes from the storage and is kept although the new manager talks to another
  // address.
  twitter = make(p);
  ASSERT_TRUE(twitter->isLoggedIn());
  // A refused connection brings no reply and so no error code, which is why the session survives.
  EXPECT_EQ(tweet("lost", false).succeeded, false);
  EXPECT_TRUE(twitter->isLoggedIn());
}

TEST_F(Twitter, TheSecondTweetIsSentOnlyAfterTheFirstWasReported) {
  // With a session in place neither of the next two tweets stops at an authorization page.
  ASSERT_EQ(tweet("log in").succeeded, true);
  std::vector<std::string> order;
  std::size_t postedWhenFirstReported = 0;
  twitter->tweet({"one", false,
                  [&](const Record&) {
                    order.emplace_back("one");
                    // Read from the provider inside the callback: had "two" gone out before this
                    // report, the count could already be 3.
                    postedWhenFirstReported = state()["statuses"].size();
                  },
                  [&] { order.emplace_back("one failed"); }});
  twitter->tweet({"two", false, [&](const Record&) { order.emplace_back("two"); },
                  [&] { order.emplace_back("two failed"); }});
  // The first tweet is being sent and no longer counts as queued; only "two" waits.
  EXPECT_EQ(twitter->queued(), 1U);
  settle([&] { return order.size() == 2; });
  EXPECT_EQ(order, (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(postedWhenFirstReported, 2U);  // "log in" and "one"
}

TEST_F(Twitter, AnAbandonedLoginFailsTheTweetThatStartedIt) {
  std::optional<bool> got;
  twitter->tweet({"never", true, [&](const Record&) { got = true; }, [&] { got = false; }});
  settle([&] { return authorizer.isOpen; });
  authorizer.handlers.onCancel();
  // Checked without pumping the loop: onCancel calls the tweet's failure callback before it
  // returns.
  EXPECT_EQ(got, false);
  EXPECT_FALSE(authorizer.isOpen);
  EXPECT_FALSE(twitter->isLoggedIn());
  EXPECT_TRUE(state()["statuses"].empty());
}

TEST_F(Twitter, ASecondLoginAnswersTheFirstWithAFailure) {
  std::vector<std::string> heard;
  twitter->login({[&] { heard.emplace_back("first ok"); }, [&] { heard.emplace_back("first failed"); }});
  settle([&] { return authorizer.isOpen; });
  twitter->login({[&] { heard.emplace_back("second ok"); }, [&] { heard.emplace_back("second failed"); }});
  // The first login is answered within the second call to login, before the loop runs again.
  EXPECT_EQ(heard, std::vector<std::string>{"first failed"});
  // isOpen cannot tell the second page from the first, so the wait is for a second address. Only
  // then does requestToken() give the token whose PIN fits the second login.
  settle([&] { return authorizer.opened.size() == 2; });
  authorizer.handlers.onPin(provider.verifierFor(authorizer.requestToken()));
  settle([&] { return heard.size() == 2; });
  EXPECT_EQ(heard.back(), "second ok");
}

TEST_F(Twitter, WithoutPublicActionsOrOnTheSimulatorNothingIsSent) {
  // Each round leaves one reason to refuse: first public actions are off and it is no simulator,
  // then public actions are on but it is one.
  for (const bool simulator : {false, true}) {
    auto p = params();
    p.isSimulator = simulator;
    p.allowPublicActions = simulator;
    twitter = make(p);
    alerts.clear();
    EXPECT_EQ(tweet("blocked").succeeded, false);
    ASSERT_EQ(alerts.size(), 1U);
    EXPECT_EQ(alerts[0].title, "Oops");
    EXPECT_EQ(alerts[0].message, "This feature is currently disabled.");
    // With mayInterrupt false the tweet fails just the same but shows no alert, so the count stays
    // at 1.
    EXPECT_EQ(tweet("blocked quietly", false).succeeded, false);
    EXPECT_EQ(alerts.size(), 1U);
  }
  networkUp = false;
  // Back to the ordinary parameters, so that the missing network is the only thing left that can
  // stop the tweet.
  twitter = make();
  ASSERT_TRUE(rt.pumpUntil([&] { return !networking.isNetworkAvailable(true); }));
  EXPECT_EQ(tweet("offline").succeeded, false);
  EXPECT_TRUE(authorizer.opened.empty());
  EXPECT_EQ(state()["verified"], 0);
}

struct CallbackCase {
  const char* name;
  std::string address;          // "TOKEN" and "VERIFIER" are filled in
  std::optional<bool> outcome;  // none: ignored, the page stays
};

TEST_F(Twitter, TheWebViewsCallbackIsMatchedExactlyAndCarriesTheHeldToken) {
  // Without a PIN the manager gives the provider its callback address and watches the page's
  // navigation for it, instead of waiting for typed digits.
  authorizer.pin = false;
  // Scheme and host match in any case, but host and path must match whole: a longer host or path
  // is just another page and leaves the login running. Once the address matches, the login ends
  // either way: it succeeds with the held token and a verifier, and fails with a different token
  // or with "denied".
  const std::vector<CallbackCase> cases = {
      {"another page", "https://api.example/login?oauth_token=TOKEN", std::nullopt},
      {"a look-alike host",
       "https://zarnick.example.evil.test/twitter/callback?oauth_token=TOKEN&oauth_verifier=VERIFIER",
       std::nullopt},
      {"a longer path",
       "https://zarnick.example/twitter/callback/x?oauth_token=TOKEN&oauth_verifier=VERIFIER", std::nullopt},
      {"another token", "https://zarnick.example/twitter/callback?oauth_token=forged&oauth_verifier=VERIFIER",
       false},
      {"denied", "https://zarnick.example/twitter/callback?denied=TOKEN", false},
      {"the callback, scheme and host in capitals",
       "HTTPS://Zarnick.Example/twitter/callback?oauth_token=TOKEN&oauth_verifier=VERIFIER", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a session, so isLoggedIn() below speaks for this case alone,
    // wherever it stands in the table.
    twitter->logout();
    std::optional<bool> heard;
    twitter->login({[&] { heard = true; }, [&] { heard = false; }});
    settle([&] { return authorizer.isOpen; });
    const std::string token = authorizer.requestToken();
    std::string address = c.address;
    // Token and verifier are new for each login, so they are filled in only now. The verifier is
    // percent-encoded because it travels in a query. The search minds capitals: in
    // "oauth_token=TOKEN" only the last word is replaced, and the "forged" address has no TOKEN to
    // fill.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"TOKEN", token},
          {"VERIFIER", platform::OAuth1::percentEncode(provider.verifierFor(token))}}) {
      for (auto at = address.find(from); at != std::string::npos; at = address.find(from))
        address.replace(at, from.size(), to);
    }
    authorizer.handlers.onNavigate(address);
    if (c.outcome) {
      // The failures need no further reply, but a success first has to exchange the verifier for
      // an access token at the provider.
      settle([&] { return heard.has_value(); });
      EXPECT_EQ(heard, c.outcome);
      EXPECT_EQ(twitter->isLoggedIn(), *c.outcome);
    } else {
      // Here running into the time limit is the wanted result: for 400 ms neither callback may be
      // heard.
      EXPECT_FALSE(rt.pumpUntil([&] { return heard.has_value(); }, std::chrono::milliseconds(400)));
      EXPECT_TRUE(authorizer.isOpen);
      // Ends the ignored login before the next round. Otherwise its page would still count as open
      // there, and its callbacks would refer to a "heard" that no longer exists.
      authorizer.handlers.onCancel();
    }
  }
  // The address arrives at the provider as configured, in place of the "oob" of a PIN login.
  EXPECT_EQ(state()["callbacks"][0], "https://zarnick.example/twitter/callback");
}

}  // namespace
}  // namespace zarnick
