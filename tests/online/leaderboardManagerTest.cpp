// The weekly leaderboards against a scripted backend: uploads (best score, hash, one upload in
// flight), downloads (throttle, faults), the merged list and expiry.
#include <gtest/gtest.h>

#include "online/leaderboardHarness.hpp"
#include "support/httpServer.hpp"

namespace zarnick {
namespace {

using testkit::HttpServer;
using testkit::LeaderboardHarness;
using testkit::ScriptedReply;

// The delay holds a reply back so that a test can act while its request is still in flight, or so
// that the reply comes after the client's time limit.
ScriptedReply json(const std::string& body, int status = 200, int delayMs = 0) {
  return {status, body, "application/json", delayMs};
}

// The fixture sends this with status 201. A test that scripts another reply for the same path
// replaces it from then on.
const char* kCreated = R"({"objectId":"Score1","createdAt":"2027-01-01T00:00:00.000Z"})";

// Picks out the uploads by their path, so downloads from the same server never count, and decodes
// the bodies so that tests can compare single members.
std::vector<Record> posted(const HttpServer& server) {
  std::vector<Record> out;
  for (const auto& r : server.received()) {
    if (r.path == "/1/classes/Score")
      out.push_back(record::decode(r.body));
  }
  return out;
}

// The server is declared before the harness because members are built in that order and the
// harness needs its URL. They are destroyed in reverse, so the client goes before the server it
// talks to.
struct Fixture {
  HttpServer server;
  LeaderboardHarness h;
  explicit Fixture(const Record& leaderboard = Record::object(), long timeoutMs = 5000)
      : h(server.url("/1"), leaderboard, timeoutMs) {
    server.reply("/1/classes/Score", json(kCreated, 201));
    // Uploads and downloads both need a session. The test without one builds the harness directly
    // instead of using this fixture.
    h.parse.become({"r:t", "User1"});
  }
  // registerScore takes no callback, so the end of an upload is seen as no HTTP request being left
  // in flight.
  void settle() {
    h.rt.pumpUntil([&] { return h.rt.runtime().http().inFlight() == 0; });
  }
};

TEST(Leaderboards, TheBestScoreIsUploadedWithItsHashOnceAndMarked) {
  Fixture f;
  f.h.profile.set(Record{{"screenName", "Ada"}});
  f.h.boards->registerScore(30, "s_4");
  f.settle();
  // Moves the manual clock on by two seconds, so the second score of 30 has a later timestamp than
  // the first and wins the tie.
  f.h.rt.advance(2000);
  f.h.boards->registerScore(30, "s_4");  // equal points, later: the new best
  f.h.boards->registerScore(0, "s_5");   // never uploaded
  f.settle();
  const auto sent = posted(f.server);
  // One upload for each score of 30. The zero in s_5 adds none.
  ASSERT_EQ(sent.size(), 2U);
  const Record& s = sent[1];
  EXPECT_EQ(s["displayName"], "Ada");
  EXPECT_EQ(s["countryCode"], "US");
  EXPECT_EQ(s["points"], 30);
  EXPECT_EQ(s["mode"], "s_4");
  EXPECT_EQ(s["hashFunction"], "hash1");
  EXPECT_EQ(s["version"], "1.7.1");
  // The hash is computed again from the timestamp and uuid that were sent, with the word list the
  // harness gave the manager. It matches only if the uploaded members are the ones that were
  // hashed.
  EXPECT_EQ(s["hash"], *online::scoreHash("hash1", testkit::kTestHashWords, 30, "s_4",
                                          s["timestamp"].get<std::int64_t>(), s["uuid"].get<std::string>()));
  EXPECT_EQ(s["hash"].get<std::string>().size(), 32U);
  const Record& scores = f.h.boards->store()["s_4"]["player"]["scores"];
  EXPECT_EQ(scores[0]["uploaded"], true);
  EXPECT_EQ(scores[1]["uploaded"], true);
  EXPECT_EQ(f.h.scoreEvents.back(),
            (Record{{"name", "scores"}, {"event", "upload"}, {"mode", "s_4"}, {"isError", false}}));
  // Uploaded: a resume sends nothing more.
  f.h.rt.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  f.settle();
  EXPECT_EQ(posted(f.server).size(), 2U);
}

// While an upload waits for its reply, later passes do not send the same score again.
TEST(Leaderboards, AnUploadInFlightIsNotSentAgain) {
  Fixture f;
  // The reply takes 400 ms, so the score of 50 is still waiting when the 10 is registered and when
  // the resume event starts another pass.
  f.server.reply("/1/classes/Score", json(kCreated, 201, 400));
  f.h.boards->registerScore(50, "s_6");
  f.h.boards->registerScore(10, "s_6");
  f.h.rt.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  f.settle();
  // The 10 is not sent either, since it is not the best score of its mode.
  EXPECT_EQ(posted(f.server).size(), 1U);
  EXPECT_EQ(f.h.boards->store()["s_6"]["player"]["scores"][0]["uploaded"], true);
}

// An unknown recipe name goes out as the recipe name with no hash member at all.
TEST(Leaderboards, AnUnknownRecipeSendsNoHashMember) {
  // The fixture's record is laid over the leaderboard section of the built-in configuration, so
  // only the recipe name changes here.
  Fixture f(Record{{"hash", "hash9"}});
  f.h.boards->registerScore(12, "s_5");
  f.settle();
  const auto sent = posted(f.server);
  ASSERT_EQ(sent.size(), 1U);
  EXPECT_FALSE(sent[0].contains("hash"));
  EXPECT_EQ(sent[0]["hashFunction"], "hash9");
}

TEST(Leaderboards, AFailedUploadStaysPendingForTheNextPass) {
  Fixture f;
  // A refusal must leave the score marked as not uploaded, because that mark is what lets a later
  // pass pick it up again.
  f.server.reply("/1/classes/Score", json(R"({"code":142,"error":"Score hash is wrong"})", 400));
  f.h.boards->registerScore(40, "s_4");
  f.settle();
  EXPECT_EQ(f.h.boards->store()["s_4"]["player"]["scores"][0]["uploaded"], false);
  EXPECT_EQ(f.h.scoreEvents.back()["isError"], true);
  f.server.reply("/1/classes/Score", json(kCreated, 201));
  // No new score is registered: the resume event alone starts the pass that sends the pending one.
  f.h.rt.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  f.settle();
  EXPECT_EQ(f.h.boards->store()["s_4"]["player"]["scores"][0]["uploaded"], true);
}

TEST(Leaderboards, WithoutASessionNothingIsSent) {
  HttpServer server;
  LeaderboardHarness h(server.url("/1"));
  h.boards->registerScore(40, "s_4");
  // An empty optional means that the callback did not run and no request went out, which differs
  // from false, a download that failed.
  EXPECT_FALSE(h.download("s_4").has_value());
  // Gives work put off to a timer the chance to run before the requests are counted.
  h.rt.advance(100);
  EXPECT_EQ(server.receivedCount(), 0U);
  EXPECT_TRUE(h.rt.log().contains("Will not upload score to cloud provider because not logged in"));
}

TEST(Leaderboards, TheMergedListShowsTheOwnBestOnceAmongTheOthers) {
  Fixture f;
  f.server.reply("/1/classes/Score", json(R"({"code":1,"error":"later"})", 400));  // stays pending
  f.h.boards->registerScore(45, "s_4");
  f.settle();
  // Never downloaded: nothing at all, even with an own score.
  EXPECT_TRUE(f.h.boards->getLeaderboard("s_4").empty());

  // The uuid is made when the score is registered, so the test reads it from the store to
  // recognise the own row in the merged list.
  const std::string own = f.h.boards->store()["s_4"]["player"]["scores"][0]["uuid"].get<std::string>();
  // Row times are set relative to the manual clock, which keeps them inside the week that counts.
  const auto now = static_cast<std::int64_t>(f.h.rt.clock().epochSeconds());
  Record rows = Record::array();
  // Has the same 45 points as the own score but is 100 seconds older, so it must rank below it.
  rows.push_back({{"displayName", "B"},
                  {"countryCode", "DE"},
                  {"points", 45},
                  {"mode", "s_4"},
                  {"timestamp", now - 100},
                  {"uuid", "other-1"},
                  {"player", "x"}});
  rows.push_back({{"displayName", "C"},
                  {"countryCode", "FR"},
                  {"points", 60},
                  {"mode", "s_4"},
                  {"timestamp", now - 50},
                  {"uuid", "other-2"}});
  f.server.reply("/1/functions/getLeaderboard", json(Record{{"result", rows}}.dump()));
  EXPECT_EQ(f.h.download("s_4"), true);
  // Expected order: 60 points, then the own 45, then the older 45. The own score is merged in
  // although its upload failed.
  const Record list = f.h.boards->getLeaderboard("s_4");
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0]["uuid"], "other-2");
  EXPECT_EQ(list[1]["uuid"], own);  // equal points, later
  EXPECT_EQ(list[1]["displayName"], "Anonymous");
  EXPECT_EQ(list[2]["uuid"], "other-1");
  EXPECT_FALSE(f.h.boards->store()["s_4"]["global"]["scores"][0].contains("player"));

  // The own score came back in a later download: listed once.
  rows.push_back(
      {{"displayName", "Anonymous"}, {"points", 45}, {"mode", "s_4"}, {"timestamp", now}, {"uuid", own}});
  f.server.reply("/1/functions/getLeaderboard", json(Record{{"result", rows}}.dump()));
  // One second more than an hour, so the throttle lets the second download of this mode through.
  f.h.rt.clock().shiftEpoch(3601);
  EXPECT_EQ(f.h.download("s_4"), true);
  // The reply now has three rows, one of them with the own uuid. Adding the own best once more
  // would give four.
  EXPECT_EQ(f.h.boards->getLeaderboard("s_4").size(), 3U);
}

// A downloaded board that is empty is a success that still shows the player's own best.
TEST(Leaderboards, AnEmptyDownloadedBoardShowsTheOwnScore) {
  Fixture f;
  f.h.boards->registerScore(20, "s_5");
  f.settle();
  f.server.reply("/1/functions/getLeaderboard", json(R"({"result":[]})"));
  // A list without rows is a success, whereas a reply without a list is a failure, as the failed
  // downloads below show.
  EXPECT_EQ(f.h.download("s_5"), true);
  const Record list = f.h.boards->getLeaderboard("s_5");
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0]["points"], 20);
  EXPECT_EQ(f.h.boards->getLeaderboard("s_6").size(), 0U);  // never downloaded
}

TEST(Leaderboards, ASecondDownloadWithinTheThrottleSendsNothing) {
  Fixture f;
  f.server.reply("/1/functions/getLeaderboard", json(R"({"result":[]})"));
  EXPECT_EQ(f.h.download("s_4"), true);
  // 3599 seconds after the download the mode is still held back. The two seconds added further
  // down make 3601, and it may be sent again.
  f.h.rt.clock().shiftEpoch(3599);
  EXPECT_FALSE(f.h.download("s_4").has_value());
  // The throttle is kept for each mode, so the recent download of s_4 does not hold back s_5.
  EXPECT_EQ(f.h.download("s_5"), true);  // another mode
  f.h.rt.clock().shiftEpoch(2);
  EXPECT_EQ(f.h.download("s_4"), true);
  std::size_t runs = 0;
  for (const auto& r : f.server.received())
    runs += r.path == "/1/functions/getLeaderboard" ? 1 : 0;
  // Two downloads of s_4 and one of s_5. The throttled call never reached the server.
  EXPECT_EQ(runs, 3U);
}

TEST(Leaderboards, AFailedDownloadKeepsTheBoard) {
  struct Case {
    const char* name;
    std::optional<ScriptedReply> reply;  // none: nothing listens
  };
  const std::vector<Case> cases = {
      {"closed port", std::nullopt},
      {"not JSON", ScriptedReply{200, "<html>", "text/html"}},
      {"error with status 200", json(R"({"code":141,"error":"no mode"})")},
      {"JSON with status 500", json(R"({"result":[]})", 500)},
      {"empty body", json("")},
      {"no result list", json(R"({"result":{"rows":[]}})")},
      {"hang past the limit", json(R"({"result":[]})", 200, 1500)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpServer server;
    if (c.reply)
      server.reply("/1/functions/getLeaderboard", *c.reply);
    // The limit of 300 ms is well below the 1500 ms delay of the last case, so that reply comes
    // too late.
    LeaderboardHarness h(
        c.reply ? server.url("/1") : "http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/1",
        Record::object(), 300);
    h.parse.become({"r:t", "User1"});
    // False shows that the callback ran and reported the failure, not that the call was skipped.
    EXPECT_EQ(h.download("s_4"), false);
    EXPECT_EQ(h.scoreEvents.back(),
              (Record{{"name", "scores"}, {"event", "download"}, {"mode", "s_4"}, {"isError", true}}));
    EXPECT_TRUE(h.boards->getLeaderboard("s_4").empty());
    // The harness counts this statistic only for a download event whose isError is false.
    EXPECT_FALSE(h.stats.eventDidOccur("Leaderboard Download s_4"));
  }
}

TEST(Leaderboards, AScoreExactlyAWeekOldStillCountsAndOneSecondMoreExpires) {
  Fixture f;
  // Failing uploads keep both scores pending, so the last part can show which one is sent after
  // the expiry.
  f.server.reply("/1/classes/Score", json(R"({"code":1,"error":"later"})", 400));
  f.h.boards->registerScore(80, "s_4");
  f.settle();
  f.h.rt.clock().shiftEpoch(1);
  f.h.boards->registerScore(10, "s_4");
  f.settle();
  f.server.reply("/1/functions/getLeaderboard", json(R"({"result":[]})"));
  // getLeaderboard gives nothing for a mode that was never downloaded, so an empty board is
  // fetched first.
  ASSERT_EQ(f.h.download("s_4"), true);
  // The 80 was registered one second before the 10. Adding 604799 seconds makes it exactly 604800
  // old, which still counts.
  f.h.rt.clock().shiftEpoch(604800 - 1);
  EXPECT_EQ(f.h.boards->getLeaderboard("s_4")[0]["points"], 80);
  // The 80 is now 604801 seconds old and drops out, while the 10 has just reached 604800 and takes
  // its place.
  f.h.rt.clock().shiftEpoch(1);
  EXPECT_EQ(f.h.boards->getLeaderboard("s_4")[0]["points"], 10);
  // The next pass removes the expired score and uploads the best pending one.
  f.server.reply("/1/classes/Score", json(kCreated, 201));
  f.h.rt.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  f.settle();
  EXPECT_EQ(f.h.boards->store()["s_4"]["player"]["scores"].size(), 1U);
  EXPECT_EQ(posted(f.server).back()["points"], 10);
}

TEST(Leaderboards, TheStoreIsSavedAtSuspendAndReadAtTheNextStart) {
  Fixture f;
  f.server.reply("/1/classes/Score", json(R"({"code":1,"error":"later"})", 400));
  f.h.boards->registerScore(33, "s_6");
  f.settle();
  // The suspend event writes the store. The restart then destroys the manager before building a
  // new one on the same storage, so the 33 read below can only have come from there.
  f.h.rt.bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}});
  f.h.restart();
  EXPECT_EQ(f.h.boards->store()["s_6"]["player"]["scores"][0]["points"], 33);
}

}  // namespace
}  // namespace zarnick
