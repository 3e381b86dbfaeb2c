// The dare store: the one-live-dare rule of every intake, beats, expiry, saving, and the app requests
// taken in (and saved before they are deleted), with the dare types' own rules.
#include "online/daresManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/appConfigDefaults.hpp"
#include "online/dareMethods.hpp"
#include "scriptedSocialNetwork.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using online::DaresManager;
using online::newDare;
using testkit::ScriptedNetwork;

// The subject also serves as the mode inside info, so one argument sets both. The last argument is
// the same second that SetUp puts on the clock, so a dare counts as just issued unless a test
// overrides its issuedOn.
Record dare(const char* direction, const char* friendId, const char* subject, int score) {
  return newDare(direction, "timeTrialScore", subject, Record{{"mode", subject}, {"score", score}},
                 Record{{"id", friendId}, {"name", std::string("friend ") + friendId}}, 1'800'000'000);
}
// Takes the record by value, so the caller's copy is untouched. Keys are replaced whole at the top
// level: a changed "info" must bring its mode and score again, because nothing is merged inside
// it.
Record with(Record d, const Record& changes) {
  for (auto it = changes.begin(); it != changes.end(); ++it)
    d[it.key()] = it.value();
  return d;
}
// Keeps the order of the list, so the comparisons below check the order of the results as well as
// their content.
std::vector<int> scores(const std::vector<Record>& list) {
  std::vector<int> out;
  for (const auto& d : list)
    out.push_back(d["info"]["score"].get<int>());
  return out;
}

// Members are declared in the order they depend on each other, since many take references to
// earlier ones; the reverse order of destruction then ends the users before what they use. The
// social network is scripted: a login or request stays open until the test answers it.
struct Dares : ::testing::Test {
  testkit::TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  // The probe reports every host as reachable, which is what lets SetUp wait for the network to
  // come up.
  core::Networking networking{rt.timers(), logger, nullptr,
                              [](const std::string&, int, int) { return true; }};
  platform::Random random{9};
  ScriptedNetwork network;
  core::Stats stats{rt.bus(), rt.clock(), storage, logger};
  struct NoOpener : platform::UrlOpener {
    bool open(const std::string&) override { return true; }
  } opener;
  online::FacebookManager facebook{{network, storage, networking, rt.bus(), random, logger, {}}};
  online::FacebookExperience experience{{facebook, networking, stats, rt.bus(), rt.timers(), opener, {}, {}}};
  core::AppConfig appConfig{{rt.timers(), rt.bus(), rt.runtime().http(), rt.clock(), storage, logger},
                            core::appConfigDefaults("x@y.invalid")};
  std::vector<int> badges;
  std::unique_ptr<DaresManager> dares;
  // Counts the store's change events, so a test can tell one event for a whole batch from one per
  // dare, and a real change from a mark that altered nothing.
  int changeEvents = 0;
  platform::Subscription changes = rt.bus().onEach("daresChange", [this](const Record&) { ++changeEvents; });

  // The clock is set before anything reads it, and storage is initialized before the services that
  // save through it. The store comes last because it is handed the app config and the experience
  // ready for use.
  void SetUp() override {
    setEpoch(1'800'000'000);
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}, {"secure", true}});
    networking.initialize({});
    ASSERT_TRUE(rt.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    appConfig.initialize(Record{{"version", "1.7.1"}, {"maxRetries", 0}});
    // Waits until no HTTP request is in flight, so that an answer to the config load cannot arrive
    // in the middle of a test.
    rt.pumpUntil([this] { return rt.runtime().http().inFlight() == 0; });
    online::FacebookParams p;
    p.facebookAppID = "1";
    p.allowPublicActions = true;
    facebook.initialize(p);
    experience.initialize({});
    dares = make();
  }
  // The wall clock at a whole second (and half a second past it, so flooring finds that second).
  void setEpoch(double seconds) { rt.clock().shiftEpoch(seconds + 0.5 - rt.clock().epochSeconds()); }
  // Builds a store over the fixture's lasting services. Calling it again plays a restart: the new
  // store shares storage and clock with the old one, but knows only the dares that were saved.
  // Both report to the same badges list, so the last entry belongs to the latest report.
  std::unique_ptr<DaresManager> make() {
    auto made = std::make_unique<DaresManager>(
        online::DaresServices{storage, rt.bus(), rt.clock(), appConfig, experience, nullptr,
                              [this](int n) { badges.push_back(n); }, logger});
    // These three subjects are the known ones; the tests use s_12 and s_99 as subjects outside the
    // list.
    made->initialize({{"s_4", "s_5", "s_6"}, "DARES:", "1.7.1", "device-1", true});
    return made;
  }
  // The empty filter matches every dare. The records are copied out, so a result stays as it was
  // when the store changes later, unlike the pointers that getMatchingDares returns.
  std::vector<Record> stored() const {
    std::vector<Record> out;
    for (const auto& d : dares->getMatchingDares(Record::object()))
      out.push_back(*d);
    return out;
  }
};

TEST_F(Dares, AnIntakeKeepsOneLiveDarePerFriendAndSubjectAndTheHigherScore) {
  // The starting point for the cases: 40 points, already shown to the player. The flag makes it
  // visible later whether this record was kept or replaced.
  dares->merge({with(dare("received", "1234", "s_6", 40), {{"hasDareBeenDisplayed", true}})}, "sync");
  struct Case {
    int incoming;
    std::vector<int> newUnbeaten;
    int storedScore;
    bool displayed;
  };
  // The cases build on one another through the store. 30 and 40 do not exceed the stored 40, so
  // that record stays with its displayed flag. 55 does, so it replaces the record and arrives as
  // not yet displayed, which lets the player see it as new.
  for (const Case& c : {Case{30, {}, 40, true}, Case{40, {}, 40, true}, Case{55, {55}, 55, false}}) {
    SCOPED_TRACE(c.incoming);
    const auto results = dares->merge({dare("received", "1234", "s_6", c.incoming)}, "apprequest");
    // The list of all received dares holds the incoming one even when it loses to the stored dare;
    // the list of new unbeaten ones holds it only when it was stored.
    EXPECT_EQ(scores(results.allDaresReceived), std::vector<int>{c.incoming});
    EXPECT_EQ(scores(results.newUnbeatenDaresReceived), c.newUnbeaten);
    ASSERT_EQ(stored().size(), 1U);
    EXPECT_EQ(stored()[0]["info"]["score"], c.storedScore);
    EXPECT_EQ(stored()[0]["hasDareBeenDisplayed"], c.displayed);
  }
  // One batch: a later record competes with an earlier one; equivalent records count once.
  const auto upward =
      dares->merge({dare("received", "9", "s_4", 8), dare("received", "9", "s_4", 28)}, "apprequest");
  // 8 is the first dare of friend 9 on this subject and 28 then exceeds it, so each was new at its
  // turn, although only 28 is left in the store.
  EXPECT_EQ(scores(upward.newUnbeatenDaresReceived), (std::vector<int>{8, 28}));
  const auto downward = dares->merge(
      {dare("received", "8", "s_4", 28), dare("received", "8", "s_4", 8), dare("received", "8", "s_4", 28)},
      "apprequest");
  // The second 28 is equivalent to the first and is dropped from the batch. 8 stays in the list of
  // all, but is lower than the 28 before it and so is not new.
  EXPECT_EQ(scores(downward.allDaresReceived), (std::vector<int>{28, 8}));
  EXPECT_EQ(scores(downward.newUnbeatenDaresReceived), std::vector<int>{28});
  // One dare each is left for friends 9 and 8. The s_6 dare from the start of the test has another
  // subject and is filtered out.
  EXPECT_EQ(dares->getMatchingDares({{"subject", "s_4"}}).size(), 2U);
}

TEST_F(Dares, AFriendsHigherDareBeatsThePlayersOwnAndARoundBeatsEveryLowerDare) {
  // The player's own dare of 40 points to friend 1234. The friend answers with 40, which is not
  // higher, so the player's dare must still be unbeaten.
  dares->merge({dare("issued", "1234", "s_6", 40)}, "apprequest");
  dares->merge({dare("received", "1234", "s_6", 40)}, "apprequest");
  EXPECT_EQ(dares->getMatchingDares({{"direction", "issued"}, {"hasBeenBeaten", false}}).size(), 1U);
  // Moves the clock 100 seconds past the time of issue, so that a beatenOn taken from the clock
  // cannot be mistaken for the issue time.
  setEpoch(1'800'000'100);
  // 41 exceeds 40, so taking in the friend's dare also marks the player's dare to the same friend
  // on the same subject as beaten.
  dares->merge({dare("received", "1234", "s_6", 41)}, "apprequest");
  const auto mine = dares->getMatchingDares({{"direction", "issued"}});
  ASSERT_EQ(mine.size(), 1U);
  EXPECT_EQ((*mine[0])["hasBeenBeaten"], true);
  EXPECT_EQ((*mine[0])["beatenOn"], 1'800'000'100);
  EXPECT_EQ((*mine[0])["party"]["name"], "friend 1234");

  // The round's beat test: every 49-point dare on s_5, whatever its state, and no other.
  dares->merge(
      {dare("issued", "1", "s_5", 49), dare("received", "2", "s_5", 50), dare("received", "3", "s_5", 51),
       with(dare("received", "4", "s_5", 49), {{"hasBeenBeaten", true}, {"beatenOn", 5}})},
      "sync");
  // Deleting a dare is a flag set on its record through markDares, the same call that sets the
  // other state flags.
  dares->markDares(dares->getMatchingDares({{"party", Record{{"id", "2"}, {"name", "friend 2"}}}}),
                   {{"hasDareBeenDeleted", true}});
  setEpoch(1'800'000'200);
  // Remembered because the merges and the mark above may have raised events of their own; only the
  // difference counts.
  const int before = changeEvents;
  // The round scored 50, so dares are beaten strictly below that: 49 is, while 50 and 51 are not.
  dares->testDaresAsBeaten({"timeTrialScore", "s_5", Record{{"mode", "s_5"}, {"score", 50}}});
  // Two dares are marked by this round, those of friends 1 and 4, yet a single event covers both.
  EXPECT_EQ(changeEvents, before + 1);
  for (const auto& d : dares->getMatchingDares({{"subject", "s_5"}})) {
    const bool lower = (*d)["info"]["score"] == 49;
    EXPECT_EQ((*d)["hasBeenBeaten"], lower) << d->dump();
    // The dare of friend 4 was already beaten with beatenOn 5. It is expected to carry the time of
    // this round too, so a repeated beat renews the time.
    if (lower) {
      EXPECT_EQ((*d)["beatenOn"], 1'800'000'200);
    }
  }
  // No longer live: a later, lower dare to that friend is stored as new.
  const auto again = dares->merge({dare("issued", "1", "s_5", 10)}, "apprequest");
  // 10 is lower than the beaten 49 to the same friend. A beaten dare no longer competes, so the
  // lower one still counts as newly issued.
  EXPECT_EQ(scores(again.newDaresIssued), std::vector<int>{10});
}

TEST_F(Dares, AtStartOldDaresAndUnknownSubjectsGo) {
  // The age limit in seconds, 14 × 86,400. Friend 1's dare is exactly that old and stays; friend
  // 2's is one second older and goes. An issuedOn of 0 (friend 3) or a beatenOn of 0 (friend 5)
  // does not count as old. Friend 4's dare was issued just now, but was beaten, shown as beaten
  // and is over the limit by beatenOn, so it goes. Friend 6's goes for its unknown subject.
  const std::int64_t t = 1209600;
  dares->merge(
      {with(dare("issued", "1", "s_4", 1), {{"issuedOn", 1'800'000'000 - t}}),
       with(dare("issued", "2", "s_4", 1), {{"issuedOn", 1'800'000'000 - t - 1}}),
       with(dare("received", "3", "s_4", 1), {{"issuedOn", 0}}),
       with(dare("received", "4", "s_4", 1),
            {{"hasBeenBeaten", true}, {"hasBeatBeenDisplayed", true}, {"beatenOn", 1'800'000'000 - t - 1}}),
       with(dare("received", "5", "s_4", 1), {{"hasBeenBeaten", true}, {"beatenOn", 0}}),
       dare("received", "6", "s_12", 1)},
      "sync");
  // Writes the file at once. The store otherwise waits for its twenty-fifth change, and the next
  // store would not find these dares on disk.
  dares->forceSave();
  setEpoch(1'800'000'000);  // the next start, at the very second the ages are counted from
  dares = make();
  std::vector<std::string> left;
  for (const auto& d : stored())
    left.push_back(d["party"]["id"]);
  EXPECT_EQ(left, (std::vector<std::string>{"1", "3", "5"}));
  // Of the three left, friend 1's was issued by the player and friend 5's is beaten, so friend 3's
  // alone is counted.
  EXPECT_EQ(badges.back(), 1) << "received, neither beaten nor deleted";
}

TEST_F(Dares, TheFileIsWrittenEveryTwentyFifthChangeAndAnUnchangedMarkIsNone) {
  dares->merge({dare("received", "1", "s_4", 1)}, "sync");  // change 1
  // Taken once and reused for each mark below: the result refers to the stored dare, so the marks
  // reach the store through it.
  const auto ref = dares->getMatchingDares(Record::object());
  // Each pass writes a different n, which makes every mark a real change. These 23 marks and the
  // merge make 24 changes, one short of a write.
  for (int i = 2; i <= 24; ++i)
    dares->markDares(ref, {{"info", Record{{"mode", "s_4"}, {"score", 1}, {"n", i}}}});
  // Reads from storage rather than from the store: the dare exists in memory, but the saved list
  // is still empty.
  EXPECT_EQ(storage.load({.filename = DaresManager::kFileName, .secure = true, .shape = core::Shape::list})
                .value.size(),
            0U);
  dares->markDares(ref, {{"hasDareBeenDisplayed", true}});  // change 25
  EXPECT_EQ(storage.load({.filename = DaresManager::kFileName, .secure = true, .shape = core::Shape::list})
                .value.size(),
            1U);
  // The flag already has this value, so marking it again must raise no event.
  const int events = changeEvents;
  dares->markDares(ref, {{"hasDareBeenDisplayed", true}});
  EXPECT_EQ(changeEvents, events);
}

TEST_F(Dares, LoadedRequestsBecomeDaresSavedBeforeEveryRequestIsDeleted) {
  // Requests need a session, so the test logs in, lets the library open it, and answers the
  // profile request that follows the login.
  facebook.login({std::vector<std::string>{"public_profile"}, {}, {}});
  network.answerLastLogin(ScriptedNetwork::opened());
  network.answerLastRequest({false, "{}"});
  std::vector<std::size_t> savedAtDelete;
  // Runs when a request goes out and, at each DELETE, notes how many dares the file holds at that
  // moment. A request deleted before its dare was saved would show up as 0, a dare that would be
  // lost if the game stopped there.
  network.onRequest = [&](const std::string&, const std::string& method) {
    if (method == "DELETE")
      savedAtDelete.push_back(
          storage.load({.filename = DaresManager::kFileName, .secure = true, .shape = core::Shape::list})
              .value.size());
  };
  // The payload travels as a string of JSON inside the request's own JSON, hence the dump.
  const auto request = [](const char* id, const Record& data) {
    return Record{{"id", id}, {"from", Record{{"id", "77"}, {"name", "Ada"}}}, {"data", data.dump()}};
  };
  const Record dareData{{"requestType", "dare"},
                        {"type", "timeTrialScore"},
                        {"subject", "s_4"},
                        {"info", Record{{"mode", "s_4"}, {"score", 8}, {"extra", 1}}}};
  // Only r1 can become a dare. r2 is an invite, r3 names an unknown subject, r4 has a score that
  // is not a whole number, and r5 has a type that is not taken in here.
  Record list =
      Record::array({request("r1", dareData), request("r2", Record{{"requestType", "invite"}}),
                     request("r3", with(dareData, {{"subject", "s_99"}})),
                     request("r4", with(dareData, {{"info", Record{{"mode", "s_4"}, {"score", 3.5}}}})),
                     request("r5", with(dareData, {{"type", "promotion"}}))});
  std::vector<Record> intakes;
  platform::Subscription news = rt.bus().onEach("daresNew", [&](const Record& e) { intakes.push_back(e); });
  dares->loadNewDares();
  network.answerLastRequest({false, Record{{"data", list}}.dump()});
  // Deletions go out one at a time: answer each.
  for (int i = 0; i < 5 && network.requests.back().method == "DELETE"; ++i)
    network.answerLastRequest({false, "true"});
  // The whole answer is one intake, so there is one event however many requests it listed.
  ASSERT_EQ(intakes.size(), 1U);
  EXPECT_EQ(intakes[0]["source"], "apprequest");
  EXPECT_EQ(intakes[0]["results"]["newUnbeatenDaresReceived"].size(), 1U);
  const auto got = stored();
  ASSERT_EQ(got.size(), 1U);
  // The sender recorded on the request becomes the dare's party; the payload itself names no
  // friend.
  EXPECT_EQ(got[0]["party"], (Record{{"id", "77"}, {"name", "Ada"}}));
  EXPECT_EQ(got[0]["info"]["extra"], 1) << "a newer version's key stays";
  EXPECT_EQ(savedAtDelete.size(), 5U) << "every loaded request is deleted";
  // Guards the index on the next line, since the check above lets the test go on after a failure.
  ASSERT_FALSE(savedAtDelete.empty());
  EXPECT_EQ(savedAtDelete[0], 1U) << "the dare was not on disk when its request went";
}

// Two loads in flight (the profile's and the size selection's): the second answer still lists the
// request whose deletion waits behind it in the queue. It is taken in once, shown as new once and
// deleted once.
TEST_F(Dares, ARequestListedAgainBeforeItsDeletionWentIsTakenInOnce) {
  facebook.login({std::vector<std::string>{"public_profile"}, {}, {}});
  network.answerLastLogin(ScriptedNetwork::opened());
  network.answerLastRequest({false, "{}"});
  const Record dareData{{"requestType", "dare"},
                        {"type", "timeTrialScore"},
                        {"subject", "s_4"},
                        {"info", Record{{"mode", "s_4"}, {"score", 8}}}};
  const Record list = Record::array({Record{
      {"id", "5000_77"}, {"from", Record{{"id", "1001"}, {"name", "Ann"}}}, {"data", dareData.dump()}}});
  std::vector<Record> intakes;
  platform::Subscription news = rt.bus().onEach("daresNew", [&](const Record& e) { intakes.push_back(e); });
  dares->loadNewDares();
  dares->loadNewDares();
  // The second load waits in the queue while the first is unanswered, so the last request sent is
  // still the first load.
  const std::size_t first = network.requests.size() - 1;
  // Taking in this answer queues the deletion behind the second load, which is why the second load
  // goes out next and still lists the same request.
  network.answerRequest(first, {false, Record{{"data", list}}.dump()});
  ASSERT_EQ(network.requests.size(), first + 2) << "the second load goes before the deletion";
  EXPECT_EQ(network.requests.back().path, "me/apprequests");
  network.answerLastRequest({false, Record{{"data", list}}.dump()});
  std::vector<std::string> deleted;
  // The size is read again on each pass because an answer can send the next queued request, which
  // this loop must answer as well.
  for (std::size_t i = first + 2; i < network.requests.size(); ++i) {  // one at a time: answer each
    deleted.push_back(network.requests[i].method + " " + network.requests[i].path);
    network.answerRequest(i, {false, "true"});
  }
  EXPECT_EQ(deleted, std::vector<std::string>{"DELETE /5000_77"});
  // The second answer held nothing but a known request, so it raised no event of its own.
  ASSERT_EQ(intakes.size(), 1U);
  EXPECT_EQ(intakes[0]["results"]["newUnbeatenDaresReceived"].size(), 1U);
  EXPECT_EQ(stored().size(), 1U);
}

TEST(DareMethods, TheDialogTheEquivalenceAndTheOrderOfTimeTrialDares) {
  // The callback turns a subject id into the name players see: s_4 becomes the "4x4" of the
  // message, while the data keeps the id.
  const auto params =
      online::dareDialogParams("timeTrialScore", "s_4", Record{{"mode", "s_4"}, {"score", 8}},
                               [](const std::string& id) { return id == "s_4" ? "4x4" : "?"; });
  ASSERT_TRUE(params.has_value());
  EXPECT_EQ(params->title, "Dare Your Friends");
  EXPECT_EQ(params->message, "I just scored 8 points on 4x4 puzzles.  I dare you to beat me!");
  EXPECT_EQ(params->data, (Record{{"requestType", "dare"},
                                  {"type", "timeTrialScore"},
                                  {"subject", "s_4"},
                                  {"info", Record{{"score", 8}, {"mode", "s_4"}}}}));
  // A type without a dialog gives no value, and that is decided without the name callback, which
  // is empty here.
  EXPECT_FALSE(online::dareDialogParams("promotion", "s_4", Record::object(), {}).has_value());
  // Direction and party differ and the dares are still equivalent: type, subject and score are
  // what these two share.
  EXPECT_TRUE(online::areDaresEquivalent(dare("issued", "1", "s_4", 5), dare("received", "2", "s_4", 5)));
  // Scores on different subjects have no order, so 50 against 5 gives no result rather than
  // "higher".
  EXPECT_EQ(online::compareDares(dare("issued", "1", "s_4", 50), dare("issued", "1", "s_5", 5)),
            std::nullopt);
  EXPECT_EQ(online::compareDares(dare("issued", "1", "s_4", 4), dare("issued", "1", "s_4", 5)), -1);
}

}  // namespace
}  // namespace zarnick
