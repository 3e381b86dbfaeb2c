// Cross-device sync against a scripted user record: what is downloaded and uploaded, the callbacks,
// the waiting requests, the failure count, refused and unreadable copies, and every kind of failed
// reply.
#include <gtest/gtest.h>

#include <deque>
#include <mutex>

#include "online/syncHarness.hpp"
#include "support/httpServer.hpp"

namespace zarnick {
namespace {

using testkit::HttpServer;
using testkit::ScriptedReply;
using testkit::StarsClient;
using testkit::SyncHarness;

// One user record: GET /1/users/me answers it, PUT /1/users/User1 sets the fields given. Replies can
// be scripted to fail, one per request, in order.
struct FakeUser {
  HttpServer server;
  std::mutex mutex;
  Record fields = Record::object();
  std::deque<std::optional<ScriptedReply>> downloadReplies;  // none: the real answer
  std::deque<std::optional<ScriptedReply>> uploadReplies;    // none: the real answer
  std::vector<Record> uploads;
  int downloads = 0;

  FakeUser() {
    server.handle("/1/users/me", [this](const testkit::ReceivedRequest&) {
      std::lock_guard lock(mutex);
      ++downloads;
      if (!downloadReplies.empty()) {
        auto scripted = downloadReplies.front();
        downloadReplies.pop_front();
        if (scripted)
          return *scripted;
      }
      Record user = fields;
      user["objectId"] = "User1";
      return ScriptedReply{200, user.dump(), "application/json"};
    });
    server.handle("/1/users/User1", [this](const testkit::ReceivedRequest& req) {
      std::lock_guard lock(mutex);
      const Record body = record::decode(req.body);
      uploads.push_back(body);
      if (!uploadReplies.empty()) {
        auto scripted = uploadReplies.front();
        uploadReplies.pop_front();
        if (scripted)
          return *scripted;
      }
      for (auto it = body.begin(); it != body.end(); ++it)
        fields[it.key()] = it.value();
      return ScriptedReply{200, R"({"updatedAt":"2027-01-01T00:00:00.000Z"})", "application/json"};
    });
  }
  std::string field(const std::string& name) {
    std::lock_guard lock(mutex);
    return record::text(fields, name);
  }
};

struct Fixture {
  FakeUser user;
  SyncHarness h{user.server.url("/1")};
  StarsClient full{"progress_full", {"p1-1"}};
  StarsClient summary{"progress_summary", {"sum"}};
  StarsClient dares{"dares", {"d1"}};
  std::vector<platform::Subscription> registrations;

  Fixture() {
    h.parse.become({"r:token", "User1"});
    registrations.push_back(h.sync.registerClient(full.client()));
    registrations.push_back(h.sync.registerClient(summary.client(false)));
    registrations.push_back(h.sync.registerClient(dares.client()));
  }
};

TEST(Sync, AForcedSyncDownloadsOnceMergesEachFieldAndUploadsAllInOneRequest) {
  Fixture f;
  f.user.fields = Record{{"progress_full", StarsClient{"x", {"p2-5"}}.text()},
                         {"progress_summary", "old"},
                         {"dares", StarsClient{"x", {"d2"}}.text()}};
  EXPECT_FALSE(f.h.syncAll(true).isError);
  EXPECT_EQ(f.user.downloads, 1);
  ASSERT_EQ(f.user.uploads.size(), 1U);
  EXPECT_EQ(f.user.uploads[0].size(), 3U);
  EXPECT_EQ(f.full.stars, (std::set<std::string>{"p1-1", "p2-5"}));
  EXPECT_EQ(f.dares.stars, (std::set<std::string>{"d1", "d2"}));
  EXPECT_EQ(f.summary.reconciled, 0);  // upload only: the last device's copy wins
  EXPECT_EQ(f.user.field("progress_full"), f.full.text());
  EXPECT_EQ(f.user.field("progress_summary"), f.summary.text());
  EXPECT_EQ(f.full.completions, std::vector<bool>{true});
  ASSERT_EQ(f.h.syncEvents.size(), 2U);
  EXPECT_EQ(f.h.syncEvents[0], (Record{{"name", "sync"}, {"event", "download"}, {"isError", false}}));
  EXPECT_EQ(f.h.syncEvents[1], (Record{{"name", "sync"}, {"event", "upload"}, {"isError", false}}));

  // Synced now: the next unforced sync uploads without downloading.
  EXPECT_FALSE(f.h.syncAll().isError);
  EXPECT_EQ(f.user.downloads, 1);
  EXPECT_EQ(f.user.uploads.size(), 2U);
}

TEST(Sync, OnlyUnsyncedClientsAreDownloadedAndAMissingFieldCountsAsSynced) {
  Fixture f;
  f.h.sync.setSyncStatus({{"progress_full", true}, {"progress_summary", true}});
  EXPECT_FALSE(f.h.syncAll().isError);
  EXPECT_EQ(f.user.downloads, 1);
  EXPECT_EQ(f.full.reconciled, 0);
  EXPECT_EQ(f.dares.reconciled, 0);  // no field on the record
  EXPECT_TRUE(f.h.sync.isSynced("dares"));
  EXPECT_EQ(f.user.uploads.at(0).size(), 3U);
}

TEST(Sync, AnEndedRegistrationTakesItsClientOutAndLeavesANewerOneOfTheSameId) {
  Fixture f;
  StarsClient newer{"dares", {"d9"}};
  platform::Subscription newerRegistration = f.h.sync.registerClient(newer.client());
  f.registrations[2].reset();  // the first "dares": replaced already, so this takes nothing out
  f.registrations[1].reset();  // "progress_summary" leaves
  EXPECT_FALSE(f.h.syncAll(true).isError);
  ASSERT_EQ(f.user.uploads.size(), 1U);
  EXPECT_FALSE(f.user.uploads[0].contains("progress_summary"));
  EXPECT_EQ(f.user.field("dares"), newer.text());
  EXPECT_TRUE(f.summary.completions.empty());
  EXPECT_TRUE(f.dares.completions.empty());
}

TEST(Sync, AClientTakenOutWhileItsDownloadRunsIsLeftOutOfTheUpload) {
  Fixture f;
  f.user.fields = Record{{"dares", StarsClient{"x", {"d2"}}.text()}};
  std::optional<contracts::SyncOutcome> got;
  f.h.sync.syncAll({true, [&](const contracts::SyncOutcome& o) { got = o; }});
  f.registrations[2].reset();
  ASSERT_TRUE(f.h.rt.pumpUntil([&] { return got.has_value(); }, std::chrono::seconds(20)));
  EXPECT_FALSE(got->isError);
  ASSERT_EQ(f.user.uploads.size(), 1U);
  EXPECT_FALSE(f.user.uploads[0].contains("dares"));
  EXPECT_EQ(f.dares.reconciled, 0);
}

TEST(Sync, ARegistrationThatOutlivesTheManagerEndsQuietly) {
  platform::Subscription registration;
  StarsClient c{"dares", {}};
  {
    FakeUser user;
    SyncHarness h{user.server.url("/1")};
    registration = h.sync.registerClient(c.client());
  }
  registration.reset();  // the manager is gone: nothing to take out, nothing touched (ASan)
  EXPECT_FALSE(registration.active());
}

TEST(Sync, WithoutASessionOrANetworkEveryCallbackHearsFalseAndNothingIsSent) {
  for (bool session : {false, true}) {
    SCOPED_TRACE(session);
    FakeUser user;
    SyncHarness h(user.server.url("/1"));
    h.networkUp = !session;  // no session, or a session without a network
    // The connectivity probe answers in the background; wait for its answer.
    (void)h.networking.isNetworkAvailable(true);
    ASSERT_TRUE(h.rt.pumpUntil([&] { return h.networking.isNetworkAvailable() == h.networkUp; }));
    if (session)
      h.parse.become({"r:t", "User1"});
    StarsClient c{"dares", {}};
    const auto registration = h.sync.registerClient(c.client());
    EXPECT_TRUE(h.syncAll().isError);
    EXPECT_EQ(c.completions, std::vector<bool>{false});
    EXPECT_TRUE(h.syncEvents.empty());
    EXPECT_EQ(user.server.receivedCount(), 0U);
  }
}

TEST(Sync, AnEmptyListCallsNothingBack) {
  Fixture f;
  bool called = false;
  f.h.sync.sync({{}, true, [&](const contracts::SyncOutcome&) { called = true; }});
  f.h.rt.advance(100);
  EXPECT_FALSE(called);
  EXPECT_EQ(f.user.server.receivedCount(), 0U);
}

// Requests made while a sync runs wait their turn; one whose download fails does not hold up the
// ones behind it.
TEST(Sync, WaitingRequestsRunInOrderAndAFailedOneGoesOnToTheNext) {
  Fixture f;
  f.user.downloadReplies = {std::nullopt, ScriptedReply{200, "not json", "text/plain"}, std::nullopt};
  std::vector<std::string> order;
  const auto request = [&](const char* name) {
    return contracts::SyncRequest{{{"dares", {}}}, true, [&order, name](const contracts::SyncOutcome& o) {
                                    order.push_back(std::string(name) + (o.isError ? " failed" : " ok"));
                                  }};
  };
  f.h.sync.sync(request("first"));
  f.h.sync.sync(request("second"));
  f.h.sync.sync(request("third"));
  EXPECT_TRUE(f.h.sync.isBusy());
  ASSERT_TRUE(f.h.rt.pumpUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"first ok", "second failed", "third ok"}));
  EXPECT_EQ(f.user.downloads, 3);
  EXPECT_EQ(f.user.uploads.size(), 2U);
}

// A waiting request that fails as soon as it starts (the session went meanwhile) still lets the one
// behind it start.
TEST(Sync, AWaitingRequestThatFailsAtOnceLetsTheNextOneRun) {
  Fixture f;
  // The first sync's upload finds the session revoked: it is dropped, so the second request fails
  // at once; its client logs in again, so the third can run.
  f.user.uploadReplies = {
      ScriptedReply{400, R"({"code":209,"error":"Invalid session token"})", "application/json"}};
  std::vector<std::string> order;
  const auto request = [&](const char* name, std::function<void(bool)> entry = {}) {
    return contracts::SyncRequest{
        {{"dares", std::move(entry)}}, false, [&order, name](const contracts::SyncOutcome& o) {
          order.push_back(std::string(name) + (o.isError ? " failed" : " ok"));
        }};
  };
  f.h.sync.sync(request("first"));
  f.h.sync.sync(request("second", [&](bool) { f.h.parse.become({"r:new", "User1"}); }));
  f.h.sync.sync(request("third"));
  ASSERT_TRUE(f.h.rt.pumpUntil([&] { return order.size() == 3; }, std::chrono::seconds(3)));
  EXPECT_EQ(order, (std::vector<std::string>{"first failed", "second failed", "third ok"}));
}

TEST(Sync, AFailedDownloadCallsBackOnlyTheClientsItWasToDownload) {
  Fixture f;
  f.h.sync.setSyncStatus({{"progress_full", true}});
  f.user.downloadReplies = {ScriptedReply{500, R"({"message":"down"})", "application/json"}};
  contracts::SyncRequest r;
  std::vector<std::string> heard;
  r.clientList = {
      {"progress_full", [&](bool ok) { heard.push_back(std::string("full ") + (ok ? "1" : "0")); }},
      {"dares", [&](bool ok) { heard.push_back(std::string("dares ") + (ok ? "1" : "0")); }}};
  std::optional<contracts::SyncOutcome> outcome;
  r.onComplete = [&](const contracts::SyncOutcome& o) { outcome = o; };
  f.h.sync.sync(r);
  ASSERT_TRUE(f.h.rt.pumpUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->isError);
  EXPECT_EQ(heard, std::vector<std::string>{"dares 0"});
  EXPECT_TRUE(f.user.uploads.empty());
  EXPECT_FALSE(f.h.sync.isSynced("dares"));
}

TEST(Sync, TheErrorEventComesWithTheEleventhFailureAndTheCountStartsAgain) {
  Fixture f;
  for (int i = 0; i < 12; ++i)
    f.user.downloadReplies.push_back(ScriptedReply{200, R"({"code":1,"error":"busy"})", "application/json"});
  const auto errors = [&] {
    return std::count_if(f.h.syncEvents.begin(), f.h.syncEvents.end(),
                         [](const Record& e) { return e["event"] == "error"; });
  };
  for (int i = 1; i <= 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(f.h.syncAll().isError);
    EXPECT_EQ(errors(), i >= 11 ? 1 : 0);
    EXPECT_EQ(f.h.sync.failureCount(), i <= 10 ? i : i - 11);
  }
  // A successful download starts the count afresh.
  EXPECT_FALSE(f.h.syncAll().isError);
  EXPECT_EQ(f.h.sync.failureCount(), 0);
}

// A copy this version cannot read is never uploaded over; a copy that is no record of the client at
// all is logged and replaced, so it cannot block every later upload.
TEST(Sync, ARefusedCopyIsKeptAndAnUnreadableOneIsLoggedAndReplaced) {
  Fixture f;
  const std::string newer = R"({"version":2,"stars":["future"]})";
  f.user.fields = Record{{"progress_full", newer}, {"dares", "garbage-not-a-record"}};
  EXPECT_TRUE(f.h.syncAll(true).isError);
  EXPECT_EQ(f.user.field("progress_full"), newer);
  EXPECT_EQ(f.user.field("dares"), f.dares.text());
  EXPECT_FALSE(f.h.sync.isSynced("progress_full"));
  EXPECT_TRUE(f.h.sync.isSynced("dares"));
  EXPECT_TRUE(f.h.rt.log().contains("garbage-not-a-record"));
  EXPECT_EQ(f.full.completions, std::vector<bool>{false});
  EXPECT_EQ(f.dares.completions, std::vector<bool>{true});
  // The next sync uploads the dares again without downloading them.
  f.user.fields["dares"] = "changed elsewhere";
  f.h.syncAll();
  EXPECT_EQ(f.user.field("dares"), f.dares.text());
  EXPECT_EQ(f.user.field("progress_full"), newer);
}

TEST(Sync, EveryKindOfFailedReplyEndsTheSyncWithoutAnUpload) {
  struct Case {
    const char* name;
    std::optional<ScriptedReply> reply;  // none: nothing listens
  };
  const std::vector<Case> cases = {
      {"closed port", std::nullopt},
      {"not JSON", ScriptedReply{200, "<html>", "text/html"}},
      {"error with status 200", ScriptedReply{200, R"({"code":101,"error":"x"})", "application/json"}},
      {"JSON with status 500", ScriptedReply{500, R"({"objectId":"User1","dares":"x"})", "application/json"}},
      {"empty body", ScriptedReply{200, "", "application/json"}},
      {"not a user record", ScriptedReply{200, "[1,2]", "application/json"}},
      {"hang past the limit", ScriptedReply{200, "{}", "application/json", 1500}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUser user;
    if (c.reply)
      user.downloadReplies = {*c.reply};
    SyncHarness h(c.reply ? user.server.url("/1")
                          : "http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/1",
                  300);
    h.parse.become({"r:t", "User1"});
    StarsClient dares{"dares", {"d1"}};
    const auto registration = h.sync.registerClient(dares.client());
    EXPECT_TRUE(h.syncAll().isError);
    EXPECT_TRUE(user.uploads.empty());
    EXPECT_EQ(dares.completions, std::vector<bool>{false});
    ASSERT_EQ(h.syncEvents.size(), 1U);
    EXPECT_EQ(h.syncEvents[0]["isError"], true);
    EXPECT_FALSE(h.sync.isBusy());
  }
}

}  // namespace
}  // namespace zarnick
