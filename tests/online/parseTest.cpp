// The backend client against a scripted local server: what each operation sends, how each kind of
// reply and failure comes back, the session rules (logins, become, a refused session replaced by a
// new login) and the ids that may reach a URL path.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "online/onlineHarness.hpp"
#include "online/parse.hpp"
#include "support/httpServer.hpp"

namespace zarnick {
namespace {

using online::BackendResult;
using online::BackendSession;
using testkit::HttpServer;
using testkit::OnlineHarness;
using testkit::ScriptedReply;

// Replies with another content type or a delay are built directly in the tests that need them.
ScriptedReply json(const std::string& body, int status = 200) {
  return {status, body, "application/json"};
}

// A login is adopted only if the reply has both a session token and a usable objectId. The
// username is passed on in the login event.
const char* kLoginReply = R"({"objectId":"User1","username":"u1","sessionToken":"r:token1"})";

// The server comes first because the harness is built from its URL. No session is held at the
// start, so each test that needs one calls become itself.
struct Backend {
  HttpServer server;
  OnlineHarness h{server.url("/1")};
};

TEST(ParseRequests, EachOperationSendsItsMethodPathQueryAndHeaders) {
  Backend b;
  for (const auto* path : {"/1/classes/Score", "/1/classes/Score/Obj1", "/1/users/User1", "/1/users/me",
                           "/1/functions/getLeaderboard"}) {
    b.server.reply(path, json(R"({"ok":true})"));
  }
  // Supplies the token expected in every request below, and the user id that the calls on the
  // current user put into their path.
  b.h.parse.become({"r:held", "User1"});

  // One operation and the exact request it must produce. The texts are compared as they are, so
  // the order and the escaping of query parameters matter too.
  struct Case {
    std::function<void(online::BackendCallback)> call;
    std::string method, path, query, body;
  };
  // Fills in every member, to show that the object id outweighs them all: the request has the id
  // in its path and an empty query.
  online::ReadObjectQuery byId{"Obj1", {"points"}, Record{{"mode", "s_4"}}, {"-points"}, 1, 2};
  // Without an object id the members become query parameters. The unset ones are left out, which
  // leaves keys, limit and where, in that order. The filter is sent as JSON text with even its
  // underscore escaped, so s_4 appears as s%5F4.
  online::ReadObjectQuery listed{std::nullopt, {"points", "mode"}, Record{{"mode", "s_4"}},
                                 {},           std::nullopt,       5};
  const std::vector<Case> cases = {
      {[&](auto cb) {
         b.h.parse.createObject("Score", Record{{"points", 3}}, cb);
       },
       "POST", "/1/classes/Score", "", R"({"points":3})"},
      // With an object id no query goes out, even with keys and a filter.
      {[&](auto cb) { b.h.parse.readObject("Score", byId, cb); }, "GET", "/1/classes/Score/Obj1", "", ""},
      // An empty order list is left out.
      {[&](auto cb) { b.h.parse.readObject("Score", listed, cb); }, "GET", "/1/classes/Score",
       "keys=points%2Cmode&limit=5&where=%7B%22mode%22%3A%22s%5F4%22%7D", ""},
      {[&](auto cb) {
         b.h.parse.updateObject("Score", "Obj1", Record{{"a", 1}}, cb);
       },
       "PUT", "/1/classes/Score/Obj1", "", R"({"a":1})"},
      {[&](auto cb) { b.h.parse.deleteObject("Score", "Obj1", cb); }, "DELETE", "/1/classes/Score/Obj1", "",
       ""},
      {[&](auto cb) {
         b.h.parse.readUser("User1", {"a", "b"}, cb);
       },
       "GET", "/1/users/User1", "keys=a%2Cb", ""},
      {[&](auto cb) { b.h.parse.readCurrentUser(cb); }, "GET", "/1/users/me", "", ""},
      {[&](auto cb) {
         // The caller gives no user id. It comes from the held session, whereas reading the
         // current user goes to the path ending in me.
         b.h.parse.updateCurrentUser(Record{{"dares", "x"}}, cb);
       },
       "PUT", "/1/users/User1", "", R"({"dares":"x"})"},
      {[&](auto cb) { b.h.parse.deleteCurrentUser(cb); }, "DELETE", "/1/users/User1", "", ""},
      {[&](auto cb) { b.h.parse.unlinkAuthData("facebook", cb); }, "PUT", "/1/users/User1", "",
       R"({"authData":{"facebook":null}})"},
      {[&](auto cb) {
         b.h.parse.run("getLeaderboard", Record{{"mode", "s_4"}}, cb);
       },
       "POST", "/1/functions/getLeaderboard", "", R"({"mode":"s_4"})"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& c = cases[i];
    // Comparing the count before and after shows that one call sends exactly one request, and that
    // the last one received belongs to this case.
    const auto before = b.server.receivedCount();
    const BackendResult r = b.h.await(c.call);
    EXPECT_FALSE(r.isError) << r.error;
    ASSERT_EQ(b.server.receivedCount(), before + 1);
    const auto got = b.server.received().back();
    EXPECT_EQ(got.method, c.method);
    EXPECT_EQ(got.path, c.path);
    EXPECT_EQ(got.query, c.query);
    EXPECT_EQ(got.body, c.body);
    EXPECT_EQ(got.headers.at("X-Parse-Application-Id"), testkit::kTestAppId);
    EXPECT_EQ(got.headers.at("X-Parse-REST-API-Key"), testkit::kTestApiKey);
    EXPECT_EQ(got.headers.at("Content-Type"), "application/json");
    EXPECT_EQ(got.headers.at("X-Parse-Session-Token"), "r:held");
  }
}

TEST(ParseRequests, WithoutASessionNoSessionHeaderGoesOutAndSessionCallsAnswerAtOnce) {
  Backend b;
  b.server.reply("/1/users/me", json("{}"));
  EXPECT_FALSE(b.h.parse.isLoggedIn());
  // Reading the current user needs no stored user id for its path, so it is sent even without a
  // session, only without the session header.
  b.h.await([&](auto cb) { b.h.parse.readCurrentUser(cb); });
  ASSERT_EQ(b.server.receivedCount(), 1U);
  EXPECT_EQ(b.server.received()[0].headers.count("X-Parse-Session-Token"), 0U);

  // These four operations put the current user's id into their path. Without a session there is
  // none, so they are refused before anything is sent.
  for (int op = 0; op < 4; ++op) {
    std::optional<BackendResult> got;
    const auto cb = [&](const BackendResult& r) { got = r; };
    switch (op) {
      case 0:
        b.h.parse.updateCurrentUser(Record{{"a", 1}}, cb);
        break;
      case 1:
        b.h.parse.deleteCurrentUser(cb);
        break;
      case 2:
        b.h.parse.linkAuthData("facebook", Record{{"id", "1"}}, cb);
        break;
      default:
        b.h.parse.unlinkAuthData("facebook", cb);
        break;
    }
    // Nothing has run the loop since the call, so the callback must have been called from within
    // it.
    ASSERT_TRUE(got) << op;  // before the call returns
    EXPECT_TRUE(got->isError);
    EXPECT_EQ(got->code, online::kInvalidUse);
    EXPECT_EQ(got->error, "Invalid use of module");
  }
  // Lets any request that was queued by mistake go out. The count stays at the one from
  // readCurrentUser.
  b.h.rt.advance(100);
  EXPECT_EQ(b.server.receivedCount(), 1U);
}

// Every way a reply can fail, each answering one error the caller can tell apart.
TEST(ParseReplies, FaultsEachGiveOneError) {
  struct Case {
    const char* name;
    std::optional<ScriptedReply> reply;  // none: the port refuses connections
    bool isError;
    // Zero in a failing case means that the code is not checked, only the error text.
    int code;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"closed port", std::nullopt, true, 0, "Network error"},
      {"not JSON", ScriptedReply{200, "<html>down</html>", "text/html"}, true, 0, "Response not valid JSON"},
      {"empty body", ScriptedReply{200, "", "application/json"}, true, 0, "Response not valid JSON"},
      {"error with status 200", json(R"({"code":141,"error":"bad mode"})"), true, 141, "bad mode"},
      {"JSON with status 500", json(R"({"message":"crashed"})", 500), true, 500, "HTTP status 500"},
      {"error with status 400", json(R"({"code":142,"error":"Score hash is wrong"})", 400), true, 142,
       "Score hash is wrong"},
      {"hang past the limit", ScriptedReply{200, "{}", "application/json", 1500}, true, 0, "Network error"},
      {"success", json(R"({"result":[]})"), false, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    const std::string base =
        c.reply ? server.url("/1") : "http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/1";
    if (c.reply)
      server.reply("/1/functions/getLeaderboard", *c.reply);
    // The limit of 300 ms runs out long before the 1500 ms delay of the hanging reply, which then
    // counts as a network error.
    OnlineHarness h(base, 300);
    const auto started = std::chrono::steady_clock::now();
    const BackendResult r = h.await([&](auto cb) { h.parse.run("getLeaderboard", Record::object(), cb); });
    // Measured in real time, since the manual clock does not show how long the network took. Three
    // seconds is also far below the 20 after which await gives up by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(r.isError, c.isError);
    EXPECT_EQ(r.error, c.error);
    if (c.isError && c.code != 0) {
      EXPECT_EQ(r.code, c.code);
    }
    if (!c.isError) {
      // A success hands on the body as the text that was received, not as a decoded record.
      EXPECT_EQ(r.data, R"({"result":[]})");
    }
    // One line says what failed.
    const auto& lines = h.rt.log().lines();
    // Counts the lines with any of the three wordings, so a failure logged under two of them would
    // be noticed. A success must log none.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) {
                              return l.find("Parse request network error") != std::string::npos ||
                                     l.find("Parse request not valid JSON") != std::string::npos ||
                                     l.find("Parse request error") != std::string::npos;
                            }),
              c.isError ? 1 : 0);
  }
}

TEST(ParseSession, LoginAdoptsTheReplysSessionAndAnnouncesItBeforeTheCallback) {
  Backend b;
  b.server.reply("/1/users", json(kLoginReply, 201));
  // The old session is there to show that a login neither sends its token nor keeps it afterwards.
  b.h.parse.become({"r:old", "Old1"});
  // become announces itself with an event of its own, which would otherwise be counted with the
  // login.
  b.h.parseEvents.clear();
  std::size_t eventsAtCallback = 0;
  const BackendResult r = b.h.await([&](auto cb) {
    // The callback is wrapped so that the number of events is noted at the moment it runs. One
    // event by then proves that listeners hear of the new session before the caller does.
    b.h.parse.loginWithAuthData({"anonymous", Record{{"id", "secret"}}, [&, cb](const BackendResult& res) {
                                   eventsAtCallback = b.h.parseEvents.size();
                                   cb(res);
                                 }});
  });
  EXPECT_FALSE(r.isError);
  ASSERT_EQ(b.server.receivedCount(), 1U);
  const auto sent = b.server.received()[0];
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.body, R"({"authData":{"anonymous":{"id":"secret"}}})");
  EXPECT_EQ(sent.headers.count("X-Parse-Session-Token"), 0U);  // never on a login
  EXPECT_EQ(eventsAtCallback, 1U);
  ASSERT_EQ(b.h.parseEvents.size(), 1U);
  EXPECT_EQ(b.h.parseEvents[0]["event"], "login");
  EXPECT_EQ(b.h.parseEvents[0]["service"], "anonymous");
  EXPECT_EQ(b.h.parseEvents[0]["username"], "u1");
  EXPECT_EQ(b.h.parseEvents[0]["userObjectId"], "User1");
  EXPECT_EQ(b.h.parseEvents[0]["sessionToken"], "r:token1");
  EXPECT_EQ(b.h.parse.getCurrentUser().sessionToken, "r:token1");
  EXPECT_EQ(b.h.parse.getCurrentUser().userObjectId, "User1");
  // The token, both keys and the login secret have all been in use by now, and none of them may
  // show up in any log line.
  for (const auto& line : b.h.rt.log().lines()) {
    EXPECT_EQ(line.find("token1"), std::string::npos) << line;
    EXPECT_EQ(line.find(testkit::kTestApiKey), std::string::npos) << line;
    EXPECT_EQ(line.find(testkit::kTestAppId), std::string::npos) << line;
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
  }
}

TEST(ParseSession, ALoginWithoutCallbackStillAdoptsTheSession) {
  Backend b;
  b.server.reply("/1/users", json(kLoginReply));
  b.h.parse.loginWithAuthData({"anonymous", Record{{"id", "s"}}, {}});
  // With no callback to wait for, the held session itself is the sign that the login is done.
  EXPECT_TRUE(b.h.rt.pumpUntil([&] { return b.h.parse.isLoggedIn(); }));
  EXPECT_EQ(b.h.parseEvents.size(), 1U);
}

// A reply that names no full session, or a user id that may not go into a path, is an error that
// keeps the session held before.
TEST(ParseSession, ALoginReplyWithoutAUsableSessionKeepsTheOldOne) {
  // In turn: no token, no user id, an id that would lead to another path, and JSON that is not an
  // object.
  for (const auto* reply : {R"({"objectId":"User2","username":"u2"})", R"({"sessionToken":"r:t2"})",
                            R"({"objectId":"../classes/Score","sessionToken":"r:t2"})", R"([1,2])"}) {
    SCOPED_TRACE(reply);
    Backend b;
    b.server.reply("/1/users", json(reply));
    b.h.parse.become({"r:old", "Old1"});
    b.h.parseEvents.clear();
    const BackendResult r = b.h.await([&](auto cb) {
      b.h.parse.loginWithAuthData({"anonymous", Record{{"id", "s"}}, cb});
    });
    EXPECT_TRUE(r.isError);
    EXPECT_EQ(b.h.parse.getCurrentUser().sessionToken, "r:old");
    EXPECT_EQ(b.h.parse.getCurrentUser().userObjectId, "Old1");
    // Neither a login nor a dropped session is announced, because the old session stays in force.
    EXPECT_TRUE(b.h.parseEvents.empty());
  }
}

TEST(ParseSession, BecomeNeedsBothValuesAndAPlainId) {
  Backend b;
  // Three refused calls: no user id, no token, and an id with a slash. Each leaves the client
  // logged out and raises no event.
  b.h.parse.become({"r:a", std::nullopt});
  b.h.parse.become({std::nullopt, "User1"});
  b.h.parse.become({"r:a", "User/1"});
  EXPECT_FALSE(b.h.parse.isLoggedIn());
  EXPECT_TRUE(b.h.parseEvents.empty());
  b.h.parse.become({"r:a", "User1"});
  EXPECT_TRUE(b.h.parse.isLoggedIn());
  ASSERT_EQ(b.h.parseEvents.size(), 1U);
  EXPECT_EQ(b.h.parseEvents[0]["event"], "became");
  EXPECT_TRUE(b.h.rt.log().contains("Parse became user\tUser1"));
  // The user id may be logged, the token may not.
  EXPECT_FALSE(b.h.rt.log().contains("r:a"));
}

TEST(ParseIds, IdsThatAreNotPlainNeverReachAPath) {
  Backend b;
  // With a session held, a refusal below can only be due to the id.
  b.h.parse.become({"r:a", "User1"});
  // Covers climbing out of the path, a space, an empty id, an escaped slash, an added query and a
  // plain slash.
  for (const auto* id : {"../users/User1", "a b", "", "x%2F", "Obj1?where=1", "ab/cd"}) {
    SCOPED_TRACE(id);
    std::optional<BackendResult> got;
    b.h.parse.updateObject("Score", id, Record{{"a", 1}}, [&](const BackendResult& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, online::kRefusedId);
    // Cleared so that the next check cannot pass on the answer of the call before.
    got.reset();
    b.h.parse.readUser(id, {}, [&](const BackendResult& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, online::kRefusedId);
    got.reset();
    // The function name also becomes part of the path, so it is held to the same rule as the
    // object and user ids.
    b.h.parse.run(id, Record::object(), [&](const BackendResult& r) { got = r; });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->code, online::kRefusedId);
  }
  // The refusals came back at once. This makes sure that no request follows them later.
  b.h.rt.advance(100);
  EXPECT_EQ(b.server.receivedCount(), 0U);
}

// The backend refuses the held session: it is dropped (with an event, so its stored keys go), a new
// login by auth data replaces it, and the refused request goes out once more with the new session.
TEST(ParseSession, ARefusedSessionIsReplacedByANewLoginAndTheRequestSentAgain) {
  Backend b;
  // Only the token from the new login is accepted, so a request repeated with the old one would be
  // refused again.
  b.server.handle("/1/users/me", [](const testkit::ReceivedRequest& req) {
    if (req.headers.at("X-Parse-Session-Token") != "r:token1")
      return json(R"({"code":209,"error":"Invalid session token"})", 400);
    return json(R"({"objectId":"User1","progress_full":"x"})");
  });
  b.server.reply("/1/users", json(kLoginReply));
  int renewals = 0;
  // Called when a session is refused, to supply the login that replaces it. The count shows how
  // often the client asked.
  b.h.parse.setRenewal([&] {
    ++renewals;
    return std::optional<online::AuthDataLogin>({"anonymous", Record{{"id", "secret"}}, {}});
  });
  b.h.parse.become({"r:revoked", "User1"});
  b.h.parseEvents.clear();

  // Two requests refused together share one new login.
  std::optional<BackendResult> first;
  std::optional<BackendResult> second;
  b.h.parse.readCurrentUser([&](const BackendResult& r) { first = r; });
  // Sent before the loop runs, so both requests carry the revoked token and both are refused.
  b.h.parse.readCurrentUser([&](const BackendResult& r) { second = r; });
  ASSERT_TRUE(b.h.rt.pumpUntil([&] { return first && second; }));
  EXPECT_FALSE(first->isError) << first->error;
  EXPECT_FALSE(second->isError) << second->error;
  EXPECT_EQ(first->data, R"({"objectId":"User1","progress_full":"x"})");
  // The second refusal does not ask for another login but shares the first one, and both callers
  // still get their data.
  EXPECT_EQ(renewals, 1);
  ASSERT_GE(b.h.parseEvents.size(), 2U);
  // The drop is announced before the new login. The other way round, a listener that clears stored
  // keys on this event would remove the new ones.
  EXPECT_EQ(b.h.parseEvents[0]["event"], "invalidSession");
  EXPECT_EQ(b.h.parseEvents[0]["userObjectId"], "User1");
  EXPECT_FALSE(b.h.parseEvents[0].contains("sessionToken"));
  EXPECT_EQ(b.h.parseEvents[1]["event"], "login");
  EXPECT_EQ(b.h.parse.getCurrentUser().sessionToken, "r:token1");
  std::size_t logins = 0;
  for (const auto& req : b.server.received())
    logins += req.path == "/1/users" ? 1 : 0;
  EXPECT_EQ(logins, 1U);
}

TEST(ParseSession, ARefusedSessionWithoutRenewalIsDroppedAndTheRefusalPassedOn) {
  Backend b;
  b.server.reply("/1/users/me", json(R"({"code":209,"error":"Invalid session token"})", 400));
  b.server.reply("/1/users", json(R"({"code":101,"error":"down"})", 400));
  // The first round has no renewal at all, the second has one whose login the server refuses. Both
  // must end the same way for the caller.
  for (bool withRenewal : {false, true}) {
    SCOPED_TRACE(withRenewal);
    if (withRenewal) {
      // The new login fails too: the caller hears the refusal, once.
      b.h.parse.setRenewal([] {
        return std::optional<online::AuthDataLogin>({"anonymous", Record{{"id", "s"}}, {}});
      });
    }
    // Needed in each round, since the refusal in the round before dropped the session.
    b.h.parse.become({"r:revoked", "User1"});
    int calls = 0;
    std::optional<BackendResult> got;
    b.h.parse.readCurrentUser([&](const BackendResult& r) {
      ++calls;
      got = r;
    });
    ASSERT_TRUE(b.h.rt.pumpUntil([&] { return got.has_value(); }));
    // Runs on after the first answer, so that a second call of the callback would still be
    // counted.
    b.h.rt.advance(100);
    EXPECT_EQ(calls, 1);
    // The caller gets the refusal of its own request, code 209, and not the 101 of the failed
    // login.
    EXPECT_EQ(got->code, online::kInvalidSessionToken);
    EXPECT_FALSE(b.h.parse.isLoggedIn());
  }
}

}  // namespace
}  // namespace zarnick
