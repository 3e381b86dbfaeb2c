#include "analytics/mixpanel.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "analytics/mixpanelServer.hpp"
#include "core/buildSettings.hpp"
#include "core/serviceHarness.hpp"
#include "platform/files.hpp"

namespace zarnick::analytics {
namespace {

using testkit::MixpanelServer;

// Given both to the client and to the server, which flags a record carrying another token; the log
// test also searches for this exact text.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef";
constexpr const char* kId = "install-7";

class MixpanelTest : public ::testing::Test {
 protected:
  // A key in `extra` replaces the default: a test passing a timeoutMs of 400 gets 400, not 3000.
  // allowPlainHttp has to be on here because the client otherwise refuses the local server's
  // address.
  Record params(const Record& extra = Record::object()) const {
    Record p{{"token", kToken},
             {"distinct_id", kId},
             {"baseURL", server.url()},
             {"allowPlainHttp", true},
             {"timeoutMs", 3000}};
    record::setTable(p, extra);
    return p;
  }
  // Each client works on the harness's own bus, clock and storage, so it finds the queue file that
  // an earlier client of the same test left behind.
  std::unique_ptr<Mixpanel> makeClient() {
    return std::make_unique<Mixpanel>(
        MixpanelServices{h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger});
  }
  // Waits for requests, not for empty queues: a batch of 50 records counts as one, and records
  // that came back after a failure do not hold it up. A failed ASSERT leaves this helper, not the
  // test that called it.
  void settle(Mixpanel& c) {
    ASSERT_TRUE(h.t.pumpUntil([&] { return c.inFlight() == 0; }));
  }
  // Comparing with an empty list, rather than asking for its size, makes a failure print the
  // violations themselves.
  void expectClean() { EXPECT_EQ(server.violations(), std::vector<std::string>{}); }

  // Members are destroyed in reverse order, so the client goes first, while the server and the
  // harness services it was given still exist. Keep the client declared last.
  testkit::ServiceHarness h;
  MixpanelServer server{kToken, kId};
  std::unique_ptr<Mixpanel> client = makeClient();
};

TEST_F(MixpanelTest, SingleEventsGoOutAsOneEncodedDataParameter) {
  client->initialize(params());
  // Values of three lengths put every padding and both base64 symbols into the text.
  const std::string symbols =
      std::string(3, '>') + std::string(3, '?') + std::string(3, '>') + std::string(3, '?');
  // The third byte of a base64 group gives its low six bits to the fourth symbol: '>' (0x3E) gives
  // 62, which is '+', and '?' (0x3F) gives 63, which is '/'. A run of three equal bytes puts one
  // in that place wherever the JSON text around it starts.
  const std::vector<std::string> values = {symbols, symbols + "~", symbols + "~~"};
  for (const std::string& value : values) {
    client->logEvent("Level Up", Record{{"Note", value}}, false);
  }
  settle(*client);
  expectClean();
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  std::string queries;
  for (const auto& r : requests) {
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/track/");
    queries += r.rawQuery;
  }
  // These are the escapes of '+', '/' and '='. They are looked for in the three queries joined
  // together, since a single query need not hold all of them.
  for (const char* escape : {"%2B", "%2F", "%3D"}) {
    EXPECT_NE(queries.find(escape), std::string::npos) << escape;
  }
  const auto events = server.acceptedEvents();
  ASSERT_EQ(events.size(), 3u);
  // Compared without regard to order, as three separate requests need not arrive in the order they
  // were made; a multiset would still show a value that came twice.
  std::multiset<std::string> sent;
  for (const Record& e : events) {
    EXPECT_EQ(e["event"], "Level Up");
    sent.insert(e["properties"]["Note"].get<std::string>());
  }
  EXPECT_EQ(sent, std::multiset<std::string>(values.begin(), values.end()));
  EXPECT_EQ(client->eventQueue().size(), 0u);
}

TEST_F(MixpanelTest, EventTimesRunFiveSecondsBehindAndStrictlyIncrease) {
  client->initialize(params(Record{{"suppress", true}}));
  const std::int64_t start = h.t.clock().epochWholeSeconds();
  // Suppressed events take their stamps all the same.
  for (int i = 0; i < 3; ++i) {
    client->logEvent("Burst", nullptr, true);
  }
  // Changes one setting on the running client; the two events logged after this are the ones found
  // in the queue below.
  client->setParams(Record{{"suppress", false}});
  client->logEvent("Burst", nullptr, true);
  // A minute on, the clock minus five seconds is far above the stamps of the burst, so the last
  // event takes exactly that value and needs no push to stay later than its predecessors.
  h.t.clock().advanceMs(60000);
  client->logEvent("Later", nullptr, true);
  const Record queue = client->eventQueue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]["properties"]["time"], start + 4);
  EXPECT_EQ(queue[1]["properties"]["time"], h.t.clock().epochWholeSeconds() - 5);
}

// A flush keeps at most two event batches and one profile request in flight; the rest follow as
// they are answered, the profile edits in the order they were made.
TEST_F(MixpanelTest, AFlushSendsItsBatchesAFewAtATime) {
  client->initialize(params());
  for (int i = 0; i < 120; ++i) {
    client->logEvent("Tick", Record{{"n", i}}, true);
    // Appends to one property are not merged, so 120 edits stay 120 records, and the list they
    // build on the server shows the order in which they were applied.
    client->editProfile("append", Record{{"L", i}}, true);
  }
  EXPECT_EQ(server.requestCount(), 0u);
  client->flushEventQueue();
  client->flushProfileEditQueue();
  // The 120 events make three batches (50, 50 and 20), of which two go out at once; with one
  // profile request that makes three.
  EXPECT_EQ(client->inFlight(), 3u);
  // Sampled at every check of the pump, so a batch started too early while others are being
  // answered would raise the maximum above three.
  std::size_t most = 0;
  ASSERT_TRUE(h.t.pumpUntil([&] {
    most = std::max(most, client->inFlight());
    return client->inFlight() == 0;
  }));
  EXPECT_EQ(most, 3u);
  expectClean();
  std::vector<std::size_t> eventSizes;
  std::vector<std::size_t> profileSizes;
  for (const auto& r : server.requests()) {
    EXPECT_EQ(r.method, "POST");
    (r.path == "/track/" ? eventSizes : profileSizes).push_back(r.records.size());
  }
  // Two event batches travel together and may arrive in either order, hence the sorting. Profile
  // requests go one after the other, so their sizes are compared as they came.
  std::sort(eventSizes.begin(), eventSizes.end());
  EXPECT_EQ(eventSizes, (std::vector<std::size_t>{20, 50, 50}));
  EXPECT_EQ(profileSizes, (std::vector<std::size_t>{50, 50, 20}));
  EXPECT_EQ(server.acceptedEvents().size(), 120u);
  Record inOrder = Record::array();
  for (int i = 0; i < 120; ++i) {
    inOrder.push_back(i);
  }
  EXPECT_EQ(server.profile()["L"], inOrder);
  EXPECT_EQ(client->eventQueue().size(), 0u);
  EXPECT_EQ(client->profileEditQueue().size(), 0u);
}

// Covers three ways a delivery can fail, each with a batch and a single event out at the same time
// and a further event queued meanwhile. All four records must end up in the order they were
// logged.
TEST_F(MixpanelTest, FailedDeliveriesComeBackInTheirPlaceAndGoOutNextTime) {
  struct Case {
    MixpanelServer::Answer answer;
    const char* what;
  };
  for (const Case c : {Case{MixpanelServer::Answer::Reject, "answer 0"},
                       Case{MixpanelServer::Answer::Drop, "connection dropped"},
                       Case{MixpanelServer::Answer::Hang, "never answers"}}) {
    SCOPED_TRACE(c.what);
    MixpanelServer local{kToken, kId};
    // This client shares its file with those of the other cases, so each case has to end with
    // everything acknowledged, or the next client would send the leftovers to its own server.
    auto c2 = makeClient();
    // The short timeout is for the server that never answers: the client has to give up within the
    // time settle() pumps.
    Record p = params(Record{{"baseURL", local.url()}, {"timeoutMs", 400}});
    c2->initialize(p);
    local.answer(c.answer);
    c2->logEvent("First", nullptr, true);
    c2->logEvent("Second", nullptr, true);
    c2->flushEventQueue();
    c2->logEvent("Single", nullptr, false);
    // Made while the batch is out: it must stay behind the records that come back.
    c2->logEvent("Third", nullptr, true);
    settle(*c2);
    std::vector<std::string> names;
    for (const Record& r : c2->eventQueue()) {
      names.push_back(r["event"].get<std::string>());
    }
    // The order matters beyond tidiness: the stamps rise in the order of logging, and the server
    // flags a request whose times do not increase. Were "Third" ahead of "First", the next batch
    // would be a violation.
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Single", "Third"}));
    local.answer(MixpanelServer::Answer::Accept);
    c2->flushEventQueue();
    settle(*c2);
    EXPECT_EQ(local.violations(), std::vector<std::string>{});
    EXPECT_EQ(local.acceptedEvents().size(), 4u);
    EXPECT_EQ(c2->eventQueue().size(), 0u);
  }
}

// The profile the service ends up with after a run of queued edits and one flush.
struct ProfileCase {
  const char* what;
  // Pairs of operation and argument, applied in this order.
  std::vector<ProfileEdit> edits;
  Record expected;
};

TEST_F(MixpanelTest, QueuedProfileEditsKeepTheirMeaningWhenMerged) {
  // The resulting profile is compared, not the shape of the queue. With A set to 1, then 5 added,
  // then A set to 2, the result is 2; folding the last set into the first would send 2 and then
  // add 5, giving 7. In the same way, folding over the unset or the delete would lose the newer
  // value.
  const std::vector<ProfileCase> cases = {
      {"later set wins", {{"set", {{"A", 1}}}, {"set", {{"A", 2}, {"B", 3}}}}, {{"A", 2}, {"B", 3}}},
      {"set never jumps over an unset of its key",
       {{"set", {{"A", 1}}}, {"unset", {{"A", true}}}, {"set", {{"A", 2}}}},
       {{"A", 2}}},
      {"set never jumps over a delete",
       {{"set", {{"A", 1}}}, {"delete", {}}, {"set", {{"B", 2}}}},
       {{"B", 2}}},
      {"set never jumps over an add of its key",
       {{"set", {{"A", 1}}}, {"add", {{"A", 5}}}, {"set", {{"A", 2}}}},
       {{"A", 2}}},
      {"an unrelated append stays",
       {{"set", {{"A", 1}}}, {"append", {{"L", "x"}}}, {"set", {{"A", 2}}}},
       {{"A", 2}, {"L", {"x"}}}},
      {"unset takes names", {{"set", {{"A", 1}, {"B", 1}}}, {"unset", {"A"}}}, {{"B", 1}}},
  };
  for (const ProfileCase& c : cases) {
    SCOPED_TRACE(c.what);
    MixpanelServer local{kToken, kId};
    auto c2 = makeClient();
    c2->initialize(params(Record{{"baseURL", local.url()}}));
    c2->editProfileBatch(c.edits, true);
    c2->flushProfileEditQueue();
    settle(*c2);
    EXPECT_EQ(local.violations(), std::vector<std::string>{});
    EXPECT_EQ(local.profile(), c.expected);
  }
}

// Shows where merging does reach past another record: the append touches L alone, so the second
// set is folded into the first. Three edits leave two records, the set with A = 2 and B = 3, then
// the append.
TEST_F(MixpanelTest, AnUnrelatedEditBetweenTwoSetsStaysSeparate) {
  client->initialize(params(Record{{"suppress", false}}));
  client->editProfile("set", Record{{"A", 1}}, true);
  client->editProfile("append", Record{{"L", "x"}}, true);
  client->editProfile("set", Record{{"A", 2}, {"B", 3}}, true);
  const Record queue = client->profileEditQueue();
  ASSERT_EQ(queue.size(), 2u);
  EXPECT_EQ(queue[0]["$set"], (Record{{"A", 2}, {"B", 3}}));
  EXPECT_TRUE(queue[1].contains("$append"));
}

TEST_F(MixpanelTest, AFailedSetComingBackNeverOverwritesNewerValues) {
  client->initialize(params());
  server.answer(MixpanelServer::Answer::Reject);
  client->editProfile("set", Record{{"A", 1}, {"C", 1}}, true);
  // Sent before the second set is made, so the two cannot simply merge in the queue; the older one
  // has to meet the newer one on its way back.
  client->flushProfileEditQueue();
  // Queued while the first set is out; the rejection arrives afterwards.
  client->editProfile("set", Record{{"A", 2}, {"B", 3}}, true);
  settle(*client);
  server.answer(MixpanelServer::Answer::Accept);
  client->flushProfileEditQueue();
  settle(*client);
  expectClean();
  // From the failed set just C = 1 may still count. A = 1 is older than the queued A = 2, and
  // letting it through last would leave A at 1.
  EXPECT_EQ(server.profile(), (Record{{"A", 2}, {"B", 3}, {"C", 1}}));
}

// The older set fails only after a newer edit of the same property was made and sent on: the newer
// value stays, whether the newer edit went in a later flush or on its own at once.
TEST_F(MixpanelTest, AnOlderSetFailingAfterANewerOneWentOutNeverOverwritesIt) {
  for (const bool single : {false, true}) {
    SCOPED_TRACE(single ? "a later single edit" : "a later flush");
    MixpanelServer local{kToken, kId};
    auto c2 = makeClient();
    c2->initialize(params(Record{{"baseURL", local.url()}, {"timeoutMs", 400}}));
    local.answer(MixpanelServer::Answer::Hang);
    c2->editProfile("set", Record{{"A", 1}, {"C", 1}}, true);
    c2->flushProfileEditQueue();
    // The server must have taken the first request before its answer is changed, or that request
    // would be accepted and nothing would fail.
    ASSERT_TRUE(h.t.pumpUntil([&] { return local.requestCount() == 1; }));
    // The first request hangs until the client gives up on it; whatever comes next is accepted.
    local.answer(MixpanelServer::Answer::Accept);
    // The last argument tells whether to queue: true leaves the edit for the flush below, false
    // sends it on its own at once.
    c2->editProfile("set", Record{{"A", 2}, {"B", 3}}, !single);
    if (!single) {
      c2->flushProfileEditQueue();
    }
    settle(*c2);
    // The settle before this waits out the 400 ms of the hanging request, so this flush carries
    // what came back from it: C = 1 has to arrive, A = 1 must not undo the 2.
    c2->flushProfileEditQueue();
    settle(*c2);
    EXPECT_EQ(local.violations(), std::vector<std::string>{});
    EXPECT_EQ(local.profile(), (Record{{"A", 2}, {"B", 3}, {"C", 1}}));
  }
}

// Answers that come after the client gave up: the records are sent again, and their insert ids let
// the service count each event once.
TEST_F(MixpanelTest, EventsAnsweredTooLateAreCountedOnce) {
  client->initialize(params(Record{{"timeoutMs", 400}}));
  server.answer(MixpanelServer::Answer::Late);
  client->logEvent("Queued", Record{{"n", 1}}, true);
  client->logEvent("Queued", Record{{"n", 2}}, true);
  client->flushEventQueue();
  client->logEvent("Single", nullptr, false);
  settle(*client);
  // The server has taken all three events, but the client saw no answer in time and holds them as
  // undelivered.
  EXPECT_EQ(client->eventQueue().size(), 3u);
  server.answer(MixpanelServer::Answer::Accept);
  client->flushEventQueue();
  settle(*client);
  expectClean();
  EXPECT_EQ(server.acceptedEvents().size(), 3u);
  // Three events sent twice make six arrivals: three counted, three recognized by their insert
  // ids. A new id on the second sending would break this, as the server also flags a time it has
  // accepted under another id.
  EXPECT_EQ(server.repeatedEvents(), 3u);
  std::set<std::string> ids;
  for (const Record& e : server.acceptedEvents()) {
    ids.insert(e["properties"]["$insert_id"].get<std::string>());
  }
  EXPECT_EQ(ids.size(), 3u);
}

// A run killed while its batches are out: they are still in the file, and the next run sends them.
TEST_F(MixpanelTest, BatchesInFlightStayInTheFileUntilAcknowledged) {
  client->initialize(params());
  server.answer(MixpanelServer::Answer::Hang);
  for (int i = 0; i < 120; ++i) {
    client->logEvent("Tick", Record{{"n", i}}, true);
  }
  client->editProfile("append", Record{{"Purchases", "coins_5000"}}, true);
  client->flushEventQueue();
  client->flushProfileEditQueue();
  // Two event batches and the profile request are out; the remaining 20 events still wait in the
  // queue, so the kill catches records in both states.
  ASSERT_TRUE(h.t.pumpUntil([&] { return server.requestCount() == 3; }));
  client.reset();  // no exit, no save: as a kill leaves it

  server.answer(MixpanelServer::Answer::Accept);
  auto next = makeClient();
  // There is no flush here: initialize() by itself sends what the file holds.
  next->initialize(params());
  settle(*next);
  expectClean();
  EXPECT_EQ(server.acceptedEvents().size(), 120u);
  EXPECT_EQ(server.profile(), (Record{{"Purchases", {"coins_5000"}}}));
  // Acknowledged, they leave the file.
  auto third = makeClient();
  third->initialize(params());
  // Since a client sends on initialize() what it finds in the file, nothing in flight here means
  // that nothing was left there.
  EXPECT_EQ(third->inFlight(), 0u);
  EXPECT_EQ(third->eventQueue().size(), 0u);
}

TEST_F(MixpanelTest, SingleProfileEditsAndUnknownOperations) {
  client->initialize(params());
  // Not an operation the client knows, so it is dropped without a request; the single request
  // counted below belongs to the set_once.
  client->editProfile("increment", Record{{"A", 1}}, false);
  client->editProfile("set_once", Record{{"Reason Created", "Sample"}}, false);
  settle(*client);
  expectClean();
  ASSERT_EQ(server.requestCount(), 1u);
  EXPECT_EQ(server.requests()[0].method, "GET");
  EXPECT_EQ(server.requests()[0].path, "/engage/");
  EXPECT_EQ(server.profile(), (Record{{"Reason Created", "Sample"}}));
}

TEST_F(MixpanelTest, SuppressDropsNewRecordsButStillSendsWhatAnEarlierRunLeft) {
  client->initialize(params());
  server.answer(MixpanelServer::Answer::Reject);
  client->logEvent("Old", nullptr, false);
  settle(*client);
  // The rejected event is back in the queue by now; the suspend reaches the client over the shared
  // bus before it is destroyed.
  h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}});
  client.reset();

  server.answer(MixpanelServer::Answer::Accept);
  auto next = makeClient();
  next->initialize(params(Record{{"suppress", true}}));
  // Events and edits have separate entry points, sent at once, queued or in a batch, and
  // suppression has to hold at each one called here.
  next->logEvent("New", nullptr, false);
  next->logEvent("New", nullptr, true);
  next->editProfile("set", Record{{"A", 1}}, false);
  next->editProfileBatch({{"set", {{"B", 1}}}}, false);
  settle(*next);
  expectClean();
  ASSERT_EQ(server.acceptedEvents().size(), 1u);
  EXPECT_EQ(server.acceptedEvents()[0]["event"], "Old");
  EXPECT_EQ(server.profile(), Record::object());
  EXPECT_EQ(next->eventQueue().size(), 0u);
}

TEST_F(MixpanelTest, QueuesSurviveARestartThroughTheirFile) {
  client->initialize(params());
  client->logEvent("Queued", Record{{"n", 1}}, true);
  client->editProfile("append", Record{{"Purchases", "coins_5000"}}, true);
  h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationExit"}});
  // An exit keeps the records for the next run and does not try to send them.
  EXPECT_EQ(server.requestCount(), 0u);
  client.reset();
  EXPECT_TRUE(h.t.files().exists(Mixpanel::kFile));

  auto next = makeClient();
  next->initialize(params());
  settle(*next);
  expectClean();
  ASSERT_EQ(server.acceptedEvents().size(), 1u);
  EXPECT_EQ(server.acceptedEvents()[0]["properties"]["n"], 1);
  EXPECT_EQ(server.profile(), (Record{{"Purchases", {"coins_5000"}}}));
}

TEST_F(MixpanelTest, AResumeFlushesBothQueues) {
  client->initialize(params());
  client->logEvent("Queued", nullptr, true);
  client->editProfile("set", Record{{"A", 1}}, true);
  // No flush is called in this test: the resume on the bus has to start both.
  h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  settle(*client);
  EXPECT_EQ(server.acceptedEvents().size(), 1u);
  EXPECT_EQ(server.profile(), (Record{{"A", 1}}));
}

TEST_F(MixpanelTest, BothQueuesDropTheirOldestOverTheirCaps) {
  client->initialize(
      params(Record{{"maxQueuedEvents", 5}, {"maxQueuedProfileEdits", 4}, {"logPrefix", "MIXPANEL:"}}));
  // Eight of each go in. With a cap of 5 the events 0 to 2 fall out and 3 to 7 stay; with a cap of
  // 4 the edits 0 to 3 fall out and 4 to 7 stay.
  for (int i = 0; i < 8; ++i) {
    client->logEvent("Offline", Record{{"n", i}}, true);
    client->editProfile("append", Record{{"L", i}}, true);
  }
  const Record events = client->eventQueue();
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0]["properties"]["n"], 3);
  EXPECT_EQ(events[4]["properties"]["n"], 7);
  const Record edits = client->profileEditQueue();
  ASSERT_EQ(edits.size(), 4u);
  EXPECT_EQ(edits[0]["$append"]["L"], 4);
  EXPECT_EQ(edits[3]["$append"]["L"], 7);
  EXPECT_TRUE(h.t.log().contains("dropping the oldest events"));
  EXPECT_TRUE(h.t.log().contains("dropping the oldest edits"));
  // Saving logs the totals dropped: 8 - 5 = 3 events and 8 - 4 = 4 edits.
  client->save();
  EXPECT_TRUE(h.t.log().contains("dropped 3 queued events"));
  EXPECT_TRUE(h.t.log().contains("dropped 4 queued profile edits"));
}

TEST_F(MixpanelTest, PlainHttpIsRefusedOutsideDevelopment) {
  client->initialize(params(Record{{"allowPlainHttp", false}, {"logPrefix", "MIXPANEL:"}}));
  EXPECT_FALSE(client->endpoint("/track/"));
  // Meant to go out at once, but without a usable address it is kept in the queue instead of being
  // lost.
  client->logEvent("Kept", nullptr, false);
  client->flushEventQueue();
  h.t.advance(100);
  EXPECT_EQ(server.requestCount(), 0u);
  EXPECT_EQ(client->eventQueue().size(), 1u);
  EXPECT_TRUE(h.t.log().contains("refused the service address"));
  // The new address counts without another initialize(). It ends in a slash and the path begins
  // with one; the joined result must have a single slash there.
  client->setParams(Record{{"baseURL", "https://analytics.example/"}});
  EXPECT_EQ(client->endpoint("/track/"), "https://analytics.example/track/");
}

TEST_F(MixpanelTest, DebugPrintsCarryNoCredentials) {
  client->initialize(params(Record{{"logPrefix", "MIXPANEL:"}}));
  client->logEvent("Secretive", Record{{"apiKey", "k-1"}, {"nested", {{"password", "p-1"}}}}, true);
  client->editProfile("set", Record{{"A", 1}}, false);
  client->flushEventQueue();
  settle(*client);
  // Proves that the event was printed at all; without it the searches below would also pass on an
  // empty log.
  EXPECT_TRUE(h.t.log().contains("Secretive"));
  for (const std::string& line : h.t.log().lines()) {
    EXPECT_EQ(line.find(kToken), std::string::npos) << line;
    EXPECT_EQ(line.find("k-1"), std::string::npos) << line;
    EXPECT_EQ(line.find("p-1"), std::string::npos) << line;
  }
}

TEST(MixpanelStartParams, FollowTheBuildAndTheDevice) {
  struct Case {
    const char* buildType;
    bool simulator;
    bool suppress;
    const char* id;
    bool plainHttp;
  };
  // Three rules cross here: a simulator gets the dummy identity whatever the build, plain HTTP is
  // allowed in Development alone, and events are suppressed on a simulator unless the build is
  // Development.
  for (const Case c :
       {Case{"Development", true, false, "dummy_1", true}, Case{"Release", true, true, "dummy_1", false},
        Case{"Beta", true, true, "dummy_1", false}, Case{"Release", false, false, "best-id", false},
        Case{"Development", false, false, "best-id", true}}) {
    SCOPED_TRACE(std::string(c.buildType) + (c.simulator ? " simulator" : " device"));
    const core::BuildInfo info =
        core::makeBuildInfo({c.buildType, "iOS", c.simulator, ""}, core::buildSettings());
    core::DeviceInfo device;
    device.isSimulator = c.simulator;
    const Record p = mixpanelStartParams(info, device, std::string("best-id"));
    EXPECT_EQ(p["suppress"], c.suppress);
    EXPECT_EQ(p["distinct_id"], c.id);
    EXPECT_EQ(p["allowPlainHttp"], c.plainHttp);
    EXPECT_EQ(p["token"], info.mixpanelToken);
    EXPECT_EQ(p["baseURL"], info.mixpanelURL);
  }
}

TEST(MixpanelStartParams, TheShippedSettingsNameAnHttpsAddress) {
  const Record settings = record::decode(
      platform::Files::readPath(std::string(ZARNICK_SOURCE_DIR) + "/config/build-settings.json")
          .value_or(""));
  const std::string url = record::text(settings, "mixpanelURL");
  // Searching backwards from position 0 can match at the very start alone, so this is a test for
  // the prefix.
  EXPECT_EQ(url.rfind("https://", 0), 0u) << url;
}

// The fixture itself must catch the faults it is there to catch.
TEST(MixpanelServerFixture, FlagsRequestsThatBreakTheProtocol) {
  testkit::TestRuntime t;
  MixpanelServer server{kToken, kId};
  // A correct engage record, so that the cases built on it break the one rule they name.
  const std::string good = core::plimLib::base64Encode(record::encode(
      Record::array({Record{{"$token", kToken}, {"$distinct_id", kId}, {"$set", {{"A", 1}}}}})));
  struct Case {
    const char* what;
    const char* method;
    std::string path;
    std::string body;
  };
  const std::vector<Case> cases = {
      {"no trailing slash", "POST", "/engage", "data=" + good},
      {"form-encoded body", "POST", "/engage/", "data=" + core::plimLib::urlEncode(good)},
      {"two parameters", "GET", "/engage/?data=" + core::plimLib::urlEncode(good) + "&x=1", ""},
      {"an event without an insert id", "POST", "/track/",
       "data=" +
           core::plimLib::base64Encode(record::encode(Record::array({Record{
               {"event", "E"}, {"properties", {{"token", kToken}, {"distinct_id", kId}, {"time", 5}}}}})))},
      {"two operations", "POST", "/engage/",
       "data=" +
           core::plimLib::base64Encode(record::encode(Record::array({Record{{"$token", kToken},
                                                                            {"$distinct_id", kId},
                                                                            {"$set", Record::object()},
                                                                            {"$add", Record::object()}}})))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Violations pile up on the one server used for all cases, so each case looks for growth; a
    // single request may add more than one.
    const std::size_t before = server.violations().size();
    bool done = false;
    platform::HttpRequest request{
        c.method, server.url() + c.path, {{"Content-Type", "application/x-www-form-urlencoded"}}, c.body};
    t.runtime().http().send(request, [&](const platform::HttpResponse& response) {
      EXPECT_EQ(response.body, "0");
      done = true;
    });
    ASSERT_TRUE(t.pumpUntil([&] { return done; }));
    EXPECT_GT(server.violations().size(), before);
  }
  // The first three cases carry a set of A to 1; an empty profile shows that records of a refused
  // request are not applied.
  EXPECT_EQ(server.profile(), Record::object());
}

}  // namespace
}  // namespace zarnick::analytics
