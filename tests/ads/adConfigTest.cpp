/*
 * Runs AdConfig against a local HTTP server and checks how it downloads, validates, caches and
 * refreshes the configuration, and what its look-ups answer. A test scripts a reply for kPath,
 * then calls start, which sends the first request, and pumps until the expected number of
 * remoteConfig events has come in. Only then does it read the getters, the log and the stored
 * file. The storage belongs to the harness and not to the config, so a second start in the same
 * test finds what the first one left, or what the test saved itself.
 */
#include "ads/adConfig.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "adHarness.hpp"
#include "support/httpServer.hpp"

namespace zarnick::ads {
namespace {

constexpr const char* kPath = "/config/ad_config.txt";

// A null updateFrequency leaves the key out, which is how Record() stands for a missing value;
// anything else, even a string or a negative number, goes in unchanged. The US list is the one a
// simulator gets, and the FR list has no banner on purpose.
Record validRecord(const Record& updateFrequency = 3600) {
  Record r{{"version", "1.7.1"},
           {"timeouts", {{"banner", 5}}},
           {"startTime", {{"banner", 0}}},
           {"showFrequency", {{"banner", 0}}},
           {"firstDisplay", {{"banner", 3}}},
           {"refreshFrequency", {{"banner", 30}}},
           {"iPhone",
            {{"servicePriorities",
              {{"default", {{"banner", {{"Jumptap", 3}, {"tapit", 1}}}}},
               {"US", {{"banner", {{"Millennial", 1}}}}},
               {"FR", {{"rectangle", {{"madvertise", 2}}}}}}}}}};
  if (!updateFrequency.is_null()) {
    r["updateFrequency"] = updateFrequency;
  }
  return r;
}

// The served text maps a version to its record. With "1.7.0" only the outer key changes: the
// record inside still says 1.7.1, so a test can offer a document without an entry for the running
// version.
std::string document(const Record& record, const std::string& version = "1.7.1") {
  return record::encode(Record{{version, record}});
}

class AdConfigTest : public ::testing::Test {
 protected:
  // Recording starts before a config exists, so events sent during initialize are not lost.
  AdConfigTest() { h.record("remoteConfig", events); }

  // An empty url means the fixture's server. Tests that loop over replies pass the address of a
  // server of their own, declared before the config so that it outlives it. The short timeouts
  // bound how long a failing connection can hold up a test.
  std::unique_ptr<AdConfig> start(const std::string& url = "", Record ids = Record::object()) {
    auto config = std::make_unique<AdConfig>(
        AdConfigServices{h.t.timers(), h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger},
        std::move(ids));
    config->initialize({.url = url.empty() ? server.url(kPath) : url,
                        .version = "1.7.1",
                        .resumeEvent = "applicationTrueResume",
                        .logPrefix = "AD CONFIG:",
                        .connectTimeoutMs = 500,
                        .timeoutMs = 400});
    return config;
  }
  // The count covers all events since the list was last cleared, not new ones: a valid download
  // sends two, so a second one in the same test waits for 4. A failed ASSERT here leaves only this
  // helper, and the calling test goes on.
  void waitForEvents(std::size_t n) {
    ASSERT_TRUE(h.t.pumpUntil([&] { return events.events.size() >= n; })) << events.events.size();
  }
  using Events = std::vector<std::pair<std::string, bool>>;
  // Reduces each event to its name and error flag, in order of arrival, so that a test can compare
  // the whole sequence at once.
  [[nodiscard]] Events sent() const {
    Events out;
    for (const Record& e : events.events) {
      EXPECT_EQ(record::text(e, "remoteConfigName"), "adConfig");
      out.emplace_back(record::text(e, "event"), record::boolean(e, "isError"));
    }
    return out;
  }
  // Reads the stored file itself, whatever the config holds in memory.
  Record cache() { return h.storage.load({.filename = "ad_config.txt"}).value; }

  testing::AdHarness h;
  testkit::HttpServer server;
  testing::AdHarness::Recorder events;
};

TEST_F(AdConfigTest, NothingIsLoadedBeforeTheFirstValidRecord) {
  server.reply(kPath, {500, "down"});
  auto config = start();
  EXPECT_FALSE(config->isAdConfigLoaded());
  EXPECT_TRUE(record::isNothing(config->getAdTimeouts()));
  EXPECT_TRUE(record::isNothing(config->getAdServicePriorities({.platform = "iPhone"})));
  // With no record loaded the period is 600 s, the same value an unusable updateFrequency gives.
  EXPECT_EQ(config->refreshSeconds(), 600);
  waitForEvents(1);
  // Three requests end in a single failed download event: the retries send none of their own, and
  // no validate event follows because there is nothing to validate.
  EXPECT_EQ(sent(), (Events{{"download", true}}));
  EXPECT_EQ(server.receivedCount(), 3U);  // the first attempt and two retries
  EXPECT_EQ(h.logged("Unable to download a new ad configuration table from the server; will retry"), 2U);
  EXPECT_EQ(h.logged("out of retries"), 1U);
  EXPECT_FALSE(config->isAdConfigLoaded());
}

TEST_F(AdConfigTest, AValidRecordBecomesCurrentIsCachedAndReadAtTheNextStart) {
  server.reply(kPath, {200, document(validRecord())});
  auto config = start();
  waitForEvents(2);
  EXPECT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));
  ASSERT_TRUE(config->isAdConfigLoaded());
  EXPECT_EQ(config->getAdTimeouts(), (Record{{"banner", 5}}));
  EXPECT_EQ(config->getAdRefreshFrequency(), (Record{{"banner", 30}}));
  // What is stored is the record of the running version, without the outer version key of the
  // served document.
  EXPECT_EQ(cache(), validRecord());
  // The address carries the time, so no cache on the way answers.
  EXPECT_EQ(server.received().front().query, std::to_string(h.t.clock().epochWholeSeconds()));

  // From here the server fails, so whatever the next config knows can only come from the stored
  // file.
  server.reply(kPath, {500, "down"});
  config.reset();
  events.events.clear();
  auto next = start();
  EXPECT_TRUE(next->isAdConfigLoaded());  // from the cache, before any answer
  EXPECT_EQ(next->getAdFirstDisplay(), (Record{{"banner", 3}}));
  EXPECT_EQ(next->refreshSeconds(), 3600);
}

TEST_F(AdConfigTest, AFailedOrInvalidDownloadKeepsTheRecordInForce) {
  Record noShowFrequency = validRecord();
  noShowFrequency.erase("showFrequency");
  // All of these replies have status 200, so the download counts as a success and the fault shows
  // in the validate event alone.
  const std::vector<std::pair<std::string, testkit::ScriptedReply>> cases = {
      {"another version's record", {200, document(validRecord(), "1.7.0")}},
      {"no showFrequency", {200, document(noShowFrequency)}},
      {"not JSON", {200, "<html>no</html>"}},
      {"empty", {200, ""}},
      {"a list for the version", {200, R"({"1.7.1": [1, 2]})"}},
  };
  for (const auto& [name, reply] : cases) {
    SCOPED_TRACE(name);
    // The stored record differs from the served one in two values, firstDisplay 7 against 3 and
    // period 1200 against 3600, so the checks below can tell which of them is in force.
    Record previous = validRecord(1200);
    previous["firstDisplay"]["banner"] = 7;
    ASSERT_TRUE(h.storage.save({.filename = "ad_config.txt", .data = previous}));
    events.events.clear();
    testkit::HttpServer local;
    local.reply(kPath, reply);
    auto config = start(local.url(kPath));
    waitForEvents(2);
    EXPECT_EQ(sent(), (Events{{"download", false}, {"validate", true}}));
    EXPECT_EQ(config->getAdFirstDisplay(), (Record{{"banner", 7}}));
    EXPECT_EQ(cache(), previous);
    EXPECT_EQ(config->refreshSeconds(), 1200);
    EXPECT_TRUE(h.t.log().contains("Downloaded ad configuration table does not appear to be valid"));
  }
}

TEST_F(AdConfigTest, ACacheOfAnotherVersionIsEmptiedAndTheServerAwaited) {
  // Record() is null, so the second round stores a record with no version at all; it must be
  // refused like one of another version.
  for (const Record& version : {Record("1.7.0"), Record()}) {
    SCOPED_TRACE(record::toText(version));
    Record old = validRecord();
    old.erase("version");
    if (!version.is_null()) {
      old["version"] = version;
    }
    ASSERT_TRUE(h.storage.save({.filename = "ad_config.txt", .data = old}));
    server.reply(kPath, {500, ""});
    h.t.log().clear();
    auto config = start();
    // Nothing is pumped between start and these checks: the stored file is judged and emptied
    // within initialize, before the server has answered.
    EXPECT_FALSE(config->isAdConfigLoaded());
    EXPECT_TRUE(record::isNothing(cache()));
    EXPECT_TRUE(h.t.log().contains(
        "Last known ad configuration file is an older version.  Deleting it and waiting for server update"));
  }
}

// The refresh period: a missing, zero or negative updateFrequency would otherwise leave the timer
// without a period (a download every frame); a tiny one reads as the one-minute floor.
TEST_F(AdConfigTest, TheRefreshPeriodFollowsTheRecordWithinItsBounds) {
  // Missing, zero, negative and text values all give 600, so "90" is not read as 90. A positive
  // number below the floor is raised, 5 to 60, while 60.5 is kept with its fraction.
  const std::vector<std::pair<Record, double>> cases = {
      {3600, 3600}, {Record(), 600}, {0, 600}, {-30, 600}, {"90", 600}, {5, 60}, {60.5, 60.5}};
  for (const auto& [frequency, period] : cases) {
    SCOPED_TRACE(record::toText(frequency));
    events.events.clear();
    testkit::HttpServer local;
    local.reply(kPath, {200, document(validRecord(frequency))});
    auto config = start(local.url(kPath));
    waitForEvents(2);
    ASSERT_TRUE(config->isAdConfigLoaded());
    EXPECT_EQ(config->refreshSeconds(), period);
    // The timer itself: no download before the period is over, one when it is.
    h.t.log().clear();
    // For a period of 60 s this step ends at about 59883 ms and the next one at 60083 ms, so the
    // due moment falls inside the second step. The log was cleared first, so only attempts made by
    // the timer are counted.
    h.t.advance(period * 1000 - 100 - 1000.0 / 60);
    EXPECT_EQ(h.logged("Attempting to update"), 0U);
    h.t.advance(200);
    EXPECT_EQ(h.logged("Attempting to update"), 1U);
  }
}

TEST_F(AdConfigTest, TheRetryPeriodIs600SecondsUntilARecordIsLoaded) {
  server.reply(kPath, {500, ""});
  auto config = start();
  waitForEvents(1);
  h.t.log().clear();
  // Stops 5 s short of the 600 s, then goes on to 600.1 s.
  h.t.advance(600 * 1000 - 5000);
  EXPECT_EQ(h.logged("Attempting to update"), 0U);
  h.t.advance(5100);
  EXPECT_EQ(h.logged("Attempting to update"), 1U);
}

TEST_F(AdConfigTest, TheResumeEventItIsGivenDownloadsAgain) {
  server.reply(kPath, {200, document(validRecord())});
  auto config = start();
  waitForEvents(2);
  // The plain resume is not the event named in initialize, so it must not cause a request. After
  // the second event four events in all are awaited, a download and a validate for each of the two
  // requests.
  h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  EXPECT_EQ(server.receivedCount(), 1U);
  h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationTrueResume"}});
  waitForEvents(4);
  EXPECT_EQ(server.receivedCount(), 2U);
}

TEST_F(AdConfigTest, WeightsFollowThePlatformAndCountry) {
  server.reply(kPath, {200, document(validRecord())});
  auto config = start();
  waitForEvents(2);
  const auto weights = [&](const PriorityQuery& query) { return config->getAdServicePriorities(query); };
  const Record defaults{{"banner", {{"Jumptap", 3}, {"tapit", 1}}}};
  EXPECT_EQ(weights({.platform = "iPhone", .country = "DE"}), defaults);
  EXPECT_EQ(weights({.platform = "iPhone"}), defaults);
  // A country's list replaces the default one whole: no banners in France.
  EXPECT_EQ(weights({.platform = "iPhone", .country = "FR"}), (Record{{"rectangle", {{"madvertise", 2}}}}));
  // A simulator gets the US list even when another country is given: the query says FR and the
  // answer is Millennial 1.
  EXPECT_EQ(weights({.platform = "iPhone", .country = "FR", .isSimulator = true}),
            (Record{{"banner", {{"Millennial", 1}}}}));
  // An unknown or empty platform gives nothing at all; there is no fallback to another platform,
  // and a country does not help.
  EXPECT_TRUE(record::isNothing(weights({.platform = "Android"})));
  EXPECT_TRUE(record::isNothing(weights({.platform = "", .country = "US"})));
}

TEST_F(AdConfigTest, WeightsThatAreNotWholeNumbersOfZeroOrMoreAreDropped) {
  Record r = validRecord();
  // Zero is a valid weight and stays, as does 2.0, which is whole although written as a fraction.
  // The values 1.5, -1, the text "2" and null are dropped one by one, without rejecting the
  // record.
  r["iPhone"]["servicePriorities"]["default"]["banner"] = {
      {"Jumptap", 3},       {"tapit", 0},          {"madvertise", 1.5}, {"Millennial", -1},
      {"inneractive", "2"}, {"AppLeads", nullptr}, {"NativeX", 2.0}};
  server.reply(kPath, {200, document(r)});
  auto config = start();
  waitForEvents(2);
  EXPECT_EQ(config->getAdServicePriorities({.platform = "iPhone"})["banner"],
            (Record{{"Jumptap", 3}, {"tapit", 0}, {"NativeX", 2.0}}));
  for (const char* network : {"madvertise", "Millennial", "inneractive", "AppLeads"}) {
    EXPECT_EQ(h.logged(std::string("Weight of ") + network + " for banner in default on iPhone"), 1U)
        << network;
  }
  // The cached record is cleaned alike when it is read at the next start.
  ASSERT_TRUE(h.storage.save({.filename = "ad_config.txt", .data = r}));
  // The file was just overwritten with the raw record and the server fails, so the three weights
  // left of seven prove that the cleaning also happens on reading.
  server.reply(kPath, {500, ""});
  auto next = start();
  EXPECT_EQ(next->getAdServicePriorities({.platform = "iPhone"})["banner"].size(), 3U);
}

TEST_F(AdConfigTest, TheIdTableAnswersByPlatformNetworkAndKind) {
  const Record ids{
      {"iPhone", {{"tapit", {{"banner", "z1"}, {"rectangle", "z2"}}}, {"iAds", Record::object()}}},
      {"Android", {{"tapit", {{"banner", "z3"}}}}}};
  // The id table is handed to the constructor and needs no download, so the test neither waits for
  // the server nor minds that it fails.
  server.reply(kPath, {500, ""});
  auto config = start("", ids);
  EXPECT_EQ(config->getID("iPhone", "tapit", "rectangle"), "z2");
  EXPECT_EQ(config->getID("Android", "tapit", "banner"), "z3");
  EXPECT_TRUE(record::isNothing(config->getID("iPad", "tapit", "banner")));
  EXPECT_TRUE(config->isSupported("iPhone", "iAds"));  // an empty entry still makes it supported
  EXPECT_FALSE(config->isSupported("Android", "iAds"));
  EXPECT_FALSE(config->isSupported("iPhone", "inMobi"));
}

TEST_F(AdConfigTest, TheSampleDocumentIsValidForTheAppVersion) {
  // If the file cannot be opened the text stays empty, and an empty document fails validation, so
  // a wrong path fails this test instead of passing unseen.
  std::ifstream in(std::string(ZARNICK_SOURCE_DIR) + "/resources/server/config/ad_config.txt");
  std::stringstream text;
  text << in.rdbuf();
  server.reply(kPath, {200, text.str()});
  auto config = start();
  waitForEvents(2);
  EXPECT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));
  // Each dropped weight leaves such a line, so the sample must not contain a single unusable one.
  EXPECT_FALSE(h.t.log().contains("Weight of"));
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    EXPECT_TRUE(config->getAdServicePriorities({.platform = platform})["banner"].is_object()) << platform;
  }
}

}  // namespace
}  // namespace zarnick::ads
