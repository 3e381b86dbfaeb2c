// The backend client against the real Parse Server on PostgreSQL: anonymous logins, a session revoked
// by the master key and replaced, the score check, the access rules seen with the shipped keys, the
// operations the game does not call, and two server processes serving one player.
#include <gtest/gtest.h>

#include <string>

#include "core/buildSettings.hpp"
#include "online/onlineHarness.hpp"
#include "platform/digest.hpp"
#include "server/backendHarness.hpp"

namespace zarnick {
namespace {

using online::BackendResult;
using testkit::backendUrls;
using testkit::OnlineHarness;
using testkit::serverConfig;

// Sixteen random bytes written as hex. A secret stands for one player, so a new one for each
// Player keeps tests, and repeated runs on the same database, from meeting each other's users.
std::string freshSecret() {
  return platform::toHex(platform::secureRandomBytes(16));
}

// A player on one server process, 0 unless told otherwise. Constructing it does not log in. With
// fewer addresses than the index needs, at() throws std::out_of_range and the test fails there.
struct Player {
  explicit Player(std::size_t server = 0) : h(backendUrls().at(server)) {}
  OnlineHarness h;
  std::string secret = freshSecret();

  // Logs in with the secret as the anonymous id. A test that wants an existing player overwrites
  // the secret before this call.
  BackendResult login() {
    return h.await([&](auto cb) { h.parse.loginWithAuthData({"anonymous", Record{{"id", secret}}, cb}); });
  }
  std::string userId() const { return h.parse.getCurrentUser().userObjectId.value_or(""); }
  std::string token() const { return h.parse.getCurrentUser().sessionToken.value_or(""); }
};

// A request with the master key, as only the test tooling makes them.
Record asMaster(OnlineHarness& h, const std::string& method, const std::string& path,
                const std::string& body = "") {
  // Goes to process 0 whatever server the harness uses. The HTTP status is dropped: an error
  // answer comes back as its decoded body, and no answer at all as an empty Record, so callers
  // check the fields they need.
  platform::HttpRequest req;
  req.method = method;
  req.url = backendUrls().at(0) + path;
  req.headers = {{"X-Parse-Application-Id", record::text(serverConfig(), "appId")},
                 {"X-Parse-Master-Key", record::text(serverConfig(), "masterKey")},
                 {"Content-Type", "application/json"}};
  req.body = body;
  std::optional<platform::HttpResponse> got;
  h.rt.runtime().http().send(req, [&](const platform::HttpResponse& r) { got = r; });
  h.rt.pumpUntil([&] { return got.has_value(); });
  return got ? record::decode(got->body) : Record();
}

// A score the server accepts. The hash covers points, mode, timestamp and uuid, so changing one of
// these afterwards makes it stale, while displayName, countryCode and version are outside it.
Record scoreObject(long long points, const std::string& mode, long long timestamp, const std::string& uuid) {
  return Record{{"displayName", "Tester"},
                {"countryCode", "US"},
                {"points", points},
                {"mode", mode},
                {"timestamp", timestamp},
                {"hash", testkit::serverScoreHash(points, mode, timestamp, uuid)},
                {"hashFunction", "hash1"},
                {"version", "1.7.1"},
                {"uuid", uuid}};
}

TEST(Backend, IsRunningWithTwoProcesses) {
  ASSERT_EQ(backendUrls().size(), 2U) << "ZARNICK_BACKEND_STATE must name a started backend";
}

TEST(Backend, TheGamesDevelopmentKeysAreTheServersKeys) {
  const Record settings = record::decode(testkit::readWhole(ZARNICK_BUILD_SETTINGS_FILE));
  EXPECT_EQ(record::text(record::path(settings, {"parse", "Development"}), "appId"),
            record::text(serverConfig(), "appId"));
  EXPECT_EQ(record::text(record::path(settings, {"parse", "Development"}), "apiKey"),
            record::text(serverConfig(), "restAPIKey"));
  // The master key is nowhere in the game's settings.
  EXPECT_EQ(testkit::readWhole(ZARNICK_BUILD_SETTINGS_FILE).find(record::text(serverConfig(), "masterKey")),
            std::string::npos);
}

TEST(Backend, AnonymousLoginGivesOneUserPerSecret) {
  Player p;
  const BackendResult first = p.login();
  ASSERT_FALSE(first.isError) << first.error;
  const std::string user = p.userId();
  EXPECT_TRUE(online::Parse::isPlainId(user));
  EXPECT_FALSE(p.token().empty());
  // The same secret is the same player; its own record is readable with the session.
  Player again;
  // Replaces the random secret before the login; otherwise this would be a second user.
  again.secret = p.secret;
  ASSERT_FALSE(again.login().isError);
  EXPECT_EQ(again.userId(), user);
  const BackendResult me = again.h.await([&](auto cb) { again.h.parse.readCurrentUser(cb); });
  ASSERT_FALSE(me.isError) << me.error;
  EXPECT_EQ(record::text(record::decode(me.data), "objectId"), user);
}

TEST(Backend, ASessionRevokedByTheMasterKeyIsReplacedByANewLogin) {
  Player p;
  ASSERT_FALSE(p.login().isError);
  const std::string user = p.userId();
  const std::string revoked = p.token();
  // Gives the client the login to use when its session turns out to be invalid. It carries the
  // same secret, which is why the user id stays the same while the token changes.
  p.h.parse.setRenewal([&] {
    return std::optional<online::AuthDataLogin>({"anonymous", Record{{"id", p.secret}}, {}});
  });

  // Deleting a session needs its objectId, but the client knows only the token, so the session is
  // looked up by token first. The query is JSON inside a URL and has to be encoded.
  const Record sessions =
      asMaster(p.h, "GET",
               "/classes/_Session?where=" +
                   core::plimLib::urlEncode(record::encode(Record{{"sessionToken", revoked}})));
  ASSERT_EQ(sessions["results"].size(), 1U);
  const std::string sessionId = sessions["results"][0]["objectId"].get<std::string>();
  asMaster(p.h, "DELETE", "/classes/_Session/" + sessionId);

  // Drops the events of the first login, so that index 0 and 1 below are the first two events of
  // this update.
  p.h.parseEvents.clear();
  const BackendResult update = p.h.await([&](auto cb) {
    p.h.parse.updateCurrentUser(Record{{"progress_summary", "{}"}}, cb);
  });
  EXPECT_FALSE(update.isError) << update.code << " " << update.error;
  EXPECT_EQ(p.userId(), user);
  EXPECT_NE(p.token(), revoked);
  ASSERT_GE(p.h.parseEvents.size(), 2U);
  EXPECT_EQ(p.h.parseEvents[0]["event"], "invalidSession");
  EXPECT_EQ(p.h.parseEvents[1]["event"], "login");
}

TEST(Backend, AScoreWithAWrongOrMissingHashIsRefused) {
  Player p;
  ASSERT_FALSE(p.login().isError);
  const long long now = static_cast<long long>(std::time(nullptr));
  Record wrong = scoreObject(40, "s_5", now, "score-uuid-1");
  wrong["points"] = 4000;  // the hash was made for 40
  Record missing = scoreObject(40, "s_5", now, "score-uuid-2");
  missing.erase("hash");
  // The hash here is still right for hash1 and only the recipe's name differs, so the refusal must
  // come from the name.
  Record otherRecipe = scoreObject(40, "s_5", now, "score-uuid-3");
  otherRecipe["hashFunction"] = "hash9";
  for (const Record& score : {wrong, missing, otherRecipe}) {
    const BackendResult r = p.h.await([&](auto cb) { p.h.parse.createObject("Score", score, cb); });
    EXPECT_TRUE(r.isError) << score.dump();
    // 142 is Parse's code for failed validation. Checking it tells a refused score from a request
    // that failed for some other reason.
    EXPECT_EQ(r.code, 142) << r.error;
  }
  // The same score with its hash untouched is accepted, which shows that the three refusals come
  // from the changed fields.
  const BackendResult ok = p.h.await(
      [&](auto cb) { p.h.parse.createObject("Score", scoreObject(40, "s_5", now, "score-uuid-4"), cb); });
  EXPECT_FALSE(ok.isError) << ok.error;
  // Without a session no score is taken.
  OnlineHarness anonymous(backendUrls().at(0));
  const BackendResult noSession = anonymous.await([&](auto cb) {
    anonymous.parse.createObject("Score", scoreObject(40, "s_5", now, "score-uuid-5"), cb);
  });
  EXPECT_TRUE(noSession.isError);
}

TEST(Backend, AnotherPlayersScoreAndRecordAreNeitherReadableNorWritable) {
  Player owner;
  Player other;
  ASSERT_FALSE(owner.login().isError);
  ASSERT_FALSE(other.login().isError);
  const long long now = static_cast<long long>(std::time(nullptr));
  const BackendResult made = owner.h.await(
      [&](auto cb) { owner.h.parse.createObject("Score", scoreObject(25, "s_6", now, "own-1"), cb); });
  ASSERT_FALSE(made.isError) << made.error;
  const std::string scoreId = record::text(record::decode(made.data), "objectId");
  ASSERT_TRUE(online::Parse::isPlainId(scoreId));
  ASSERT_FALSE(owner.h
                   .await([&](auto cb) {
                     owner.h.parse.updateCurrentUser(Record{{"progress_full", R"({"secret":"stars"})"}}, cb);
                   })
                   .isError);

  auto& p = other.h.parse;
  // Everything here runs in the session of the other player, who is logged in, so a refusal is not
  // due to a missing login. The list covers writing, reading by id, listing, and creating a class
  // the server does not have.
  const std::vector<std::pair<const char*, std::function<void(online::BackendCallback)>>> attempts = {
      {"update score",
       [&](auto cb) {
         p.updateObject("Score", scoreId, Record{{"points", 9999}}, cb);
       }},
      {"delete score", [&](auto cb) { p.deleteObject("Score", scoreId, cb); }},
      {"read score",
       [&](auto cb) {
         p.readObject("Score", {scoreId, {}, {}, {}, {}, {}}, cb);
       }},
      {"list scores", [&](auto cb) { p.readObject("Score", {}, cb); }},
      {"read user", [&](auto cb) { p.readUser(owner.userId(), {}, cb); }},
      {"list users", [&](auto cb) { p.readObject("_User", {}, cb); }},
      {"new class",
       [&](auto cb) {
         p.createObject("Cheat", Record{{"a", 1}}, cb);
       }},
  };
  for (const auto& [name, attempt] : attempts) {
    const BackendResult r = other.h.await(attempt);
    EXPECT_TRUE(r.isError) << name << ": " << r.data;
  }
  // Not even the owner changes a score once it is posted.
  EXPECT_TRUE(owner.h
                  .await([&](auto cb) {
                    owner.h.parse.updateObject("Score", scoreId, Record{{"points", 99}}, cb);
                  })
                  .isError);
  // Read with the master key, since the shipped keys may not read scores. 25 shows that neither
  // 9999 nor 99 got through. scoreObject sends no "player", so the server filled in the owner.
  const Record stored = asMaster(owner.h, "GET", "/classes/Score/" + scoreId);
  EXPECT_EQ(stored["points"], 25);
  EXPECT_EQ(stored["player"], owner.userId());
}

TEST(Backend, TheLeaderboardIsEachPlayersWeekBestHighestFirst) {
  const std::string mode = "t" + freshSecret().substr(0, 10);  // a board of this test's own
  const long long now = static_cast<long long>(std::time(nullptr));
  Player a;
  Player b;
  Player c;
  for (Player* p : {&a, &b, &c})
    ASSERT_FALSE(p->login().isError);
  struct Posted {
    Player* player;
    long long points;
    long long age;
  };
  // Player, points and age in seconds. a's 30 gives way to a's 50, and c's 70 is 8 days old, so c
  // counts with 10. That leaves b's 50 (age 10), a's 50 (age 50) and c's 10, in this order.
  const std::vector<Posted> posted = {
      {&a, 30, 100}, {&a, 50, 50}, {&b, 50, 10}, {&c, 70, 8 * 86400}, {&c, 10, 5}};
  int n = 0;
  for (const auto& s : posted) {
    const BackendResult r = s.player->h.await([&](auto cb) {
      s.player->h.parse.createObject("Score",
                                     scoreObject(s.points, mode, now - s.age, "u" + std::to_string(n++)), cb);
    });
    ASSERT_FALSE(r.isError) << r.error;
  }
  const BackendResult board = a.h.await([&](auto cb) {
    a.h.parse.run("getLeaderboard", Record{{"mode", mode}, {"timestamp", now}}, cb);
  });
  ASSERT_FALSE(board.isError) << board.error;
  // Parse wraps what a cloud function returns in "result".
  const Record rows = record::get(record::decode(board.data), "result");
  ASSERT_EQ(rows.size(), 3U) << rows.dump();
  // Equal points: the later score first. c's 70 is older than a week.
  EXPECT_EQ(rows[0]["points"], 50);
  EXPECT_EQ(rows[0]["timestamp"], now - 10);
  EXPECT_EQ(rows[1]["points"], 50);
  EXPECT_EQ(rows[1]["timestamp"], now - 50);
  EXPECT_EQ(rows[2]["points"], 10);
  for (const auto& row : rows) {
    EXPECT_FALSE(row.contains("player"));
    EXPECT_TRUE(row.contains("uuid"));
  }
}

TEST(Backend, TwoServerProcessesServeTheSamePlayer) {
  Player p(0);
  ASSERT_FALSE(p.login().isError);
  OnlineHarness second(backendUrls().at(1));
  // Takes over the user and session of p without a login. The write then goes through process 1
  // and the read through process 0, so both must accept the same session and see the same stored
  // data.
  second.parse.become(p.h.parse.getCurrentUser());
  ASSERT_FALSE(second.await([&](auto cb) {
                       second.parse.updateCurrentUser(Record{{"dares", "[1]"}}, cb);
                     })
                   .isError);
  const BackendResult me = p.h.await([&](auto cb) { p.h.parse.readCurrentUser(cb); });
  ASSERT_FALSE(me.isError);
  EXPECT_EQ(record::text(record::decode(me.data), "dares"), "[1]");
}

// The operations the game itself does not call.
TEST(Backend, TheInterfaceOnlyOperationsWork) {
  Player p;
  ASSERT_FALSE(p.login().isError);
  const std::string user = p.userId();
  const BackendResult own = p.h.await([&](auto cb) { p.h.parse.readUser(user, {"username"}, cb); });
  ASSERT_FALSE(own.isError) << own.error;
  EXPECT_EQ(record::text(record::decode(own.data), "objectId"), user);

  const std::string newSecret = freshSecret();
  const BackendResult linked = p.h.await([&](auto cb) {
    p.h.parse.linkAuthData("anonymous", Record{{"id", newSecret}}, cb);
  });
  EXPECT_FALSE(linked.isError) << linked.error;
  EXPECT_EQ(p.userId(), user);
  // A new client that knows only the linked secret must reach the same user, which proves that the
  // link was stored on the server.
  Player byNewSecret;
  byNewSecret.secret = newSecret;
  ASSERT_FALSE(byNewSecret.login().isError);
  EXPECT_EQ(byNewSecret.userId(), user);

  const BackendResult unlinked = p.h.await([&](auto cb) { p.h.parse.unlinkAuthData("anonymous", cb); });
  EXPECT_FALSE(unlinked.isError) << unlinked.error;

  const BackendResult deleted = p.h.await([&](auto cb) { p.h.parse.deleteCurrentUser(cb); });
  EXPECT_FALSE(deleted.isError) << deleted.error;
  // The user's own session cannot be relied on after the delete, so the master key looks. 101 is
  // Parse's code for an object that was not found.
  const Record gone = asMaster(p.h, "GET", "/users/" + user);
  EXPECT_EQ(record::number(gone, "code"), 101);
}

}  // namespace
}  // namespace zarnick
