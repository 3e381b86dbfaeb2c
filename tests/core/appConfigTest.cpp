/*
 * Runs the app configuration service against a scripted local HTTP server and checks what it takes
 * over, caches and reports. A document is downloaded, validated for the running version, combined
 * with the test group's sections and saved. Readers then get its values with the built-in defaults
 * filling the gaps. The fixture counts "remoteConfig" events to know when a download is over: a
 * successful one sends "download" and "validate", a failed one only "download". Most tests
 * therefore wait for two events per download before they look at the results. The last tests pin
 * the built-in defaults themselves.
 */
#include "core/appConfig.hpp"

#include <gtest/gtest.h>

#include "core/appConfigDefaults.hpp"
#include "serviceHarness.hpp"
#include "support/gzip.hpp"
#include "support/httpServer.hpp"

namespace zarnick::core {
namespace {

// Also the sample document's path below the resources/server directory, so the last fixture test
// can build its file name from it.
constexpr const char* kPath = "/config/app_config.txt";

// A complete record for the running version, as the server would hold it.
Record serverRecord(double updateFrequency = 600) {
  // The values differ from the built-in ones on purpose of telling them apart: 300 coins against
  // 200, and a hint price of 90 against 100. It has no zap price, so reading that must give the
  // built-in 50.
  return Record{{"version", "1.7.1"},
                {"updateFrequency", updateFrequency},
                {"coins", {{"initial", 300}, {"packsOffered", {500, 2500}}}},
                {"boosts", {{"hint", {{"price", 90}}}}}};
}

// The top level is keyed by app version. Below it, `entry` holds a "default" record and, if
// wanted, one section per test group.
Record document(const Record& entry, const std::string& version = "1.7.1") {
  return Record{{version, entry}};
}

class AppConfigTest : public ::testing::Test {
 protected:
  // Listening starts before any configuration exists, so the events of the first download are
  // caught too.
  AppConfigTest() { h.record("remoteConfig", events); }

  // An empty `url` means the fixture's own server. The timeouts are short so that a server which
  // does not answer costs little real time. The caller owns the result and can destroy it in
  // mid-test to imitate a restart.
  std::unique_ptr<AppConfig> start(const std::string& group = "A", const std::string& url = "") {
    auto config = std::make_unique<AppConfig>(
        AppConfigServices{h.t.timers(), h.t.bus(), h.t.runtime().http(), h.t.clock(), h.storage, h.logger},
        appConfigDefaults("feedback@example.org"));
    config->initialize({{"url", url.empty() ? server.url(kPath) : url},
                        {"version", "1.7.1"},
                        {"testGroup", group},
                        {"resumeEvent", "applicationTrueResume"},
                        {"logPrefix", "APP CONFIG:"},
                        {"connectTimeoutMs", 500},
                        {"timeoutMs", 300}});
    return config;
  }
  void serve(const Record& doc) { server.reply(kPath, {200, record::encode(doc)}); }
  // Runs the loop (manual time included, for the retry delays) until n events were sent.
  void waitForEvents(std::size_t n) {
    // The count is of all events since the list was last cleared, not of new ones, so a second
    // download is awaited with 4 and a third with 6.
    ASSERT_TRUE(h.t.pumpUntil([&] { return events.events.size() >= n; }))
        << "events: " << events.events.size();
  }
  // Reduces each event to its name and error flag for comparison with a list, and checks on the
  // way that it belongs to this service.
  std::vector<std::pair<std::string, bool>> sent() const {
    std::vector<std::pair<std::string, bool>> out;
    for (const auto& e : events.events) {
      EXPECT_EQ(record::text(e, "remoteConfigName"), "appConfig");
      out.emplace_back(record::text(e, "event"), record::boolean(e, "isError"));
    }
    return out;
  }
  // Reads the saved file itself rather than asking the service, so it shows what a later start
  // would find.
  Record cache() { return h.storage.load({.filename = "app_config.txt"}).value; }

  testkit::ServiceHarness h;
  testkit::HttpServer server;
  testkit::ServiceHarness::Recorder events;
};

using Events = std::vector<std::pair<std::string, bool>>;

TEST_F(AppConfigTest, AValidDocumentBecomesCurrentIsCachedAndUsedAtTheNextStart) {
  // Group B has only a coins section, so its coins must come from there and its boosts from the
  // default record.
  Record entry{{"default", serverRecord(600)}, {"B", {{"coins", {{"initial", 900}}}}}};
  serve(document(entry));
  auto config = start("B");
  waitForEvents(2);
  EXPECT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));
  // The group's section replaces the default record's whole...
  EXPECT_EQ(config->getAppConfig()["coins"], (Record{{"initial", 900}}));
  EXPECT_EQ(config->getAppConfig()["boosts"], serverRecord()["boosts"]);
  // ...and readers find what the server left out in the built-in defaults.
  EXPECT_EQ(config->number({"coins", "initial"}), 900);
  EXPECT_EQ(config->at({"coins", "packsOffered"}), (Record{1000, 5000, 25000}));
  EXPECT_EQ(config->number({"boosts", "hint", "price"}), 90);
  // Neither the default record nor group B gives a zap price.
  EXPECT_EQ(config->number({"boosts", "zap", "price"}), 50);
  EXPECT_EQ(config->refreshSeconds(), 600);
  EXPECT_EQ(cache(), config->getAppConfig());
  EXPECT_TRUE(server.received().front().query.find_first_not_of("0123456789") == std::string::npos);

  // The next start reads the cache before any download answers.
  server.reply(kPath, {500, "down"});
  // The first service is destroyed before the second starts, so the two never share the storage
  // and the bus.
  config.reset();
  auto next = start("B");
  EXPECT_EQ(next->getAppConfig(), cache());
  EXPECT_EQ(next->number({"coins", "initial"}), 900);
  EXPECT_TRUE(h.t.log().contains("Last known app configuration file matches the current app version"));
}

// One way for a download to go wrong, with the events, the number of requests and the log text it
// must lead to. `script` sets up the server and is null for the refused port, where no server is
// asked.
struct FailureCase {
  std::string name;
  std::function<void(testkit::HttpServer&)> script;
  bool refused;  // the address is a closed port
  Events events;
  std::size_t requests;
  std::string logged;  // the last line of the attempt, with its cause
};

// A valid record whose coins section holds a list nested `depth` levels deep.
std::string deepDocument(int depth) {
  // Drops the record's closing brace to append a "deep" key. The three braces at the end then
  // close the record, the version's entry and the document. With depth 2 the tail reads
  // "deep":[[]]}}}.
  const std::string record = record::encode(serverRecord());
  const std::string head = R"({"1.7.1":{"default":)" + record.substr(0, record.size() - 1) + R"(,"deep":)";
  return head + std::string(static_cast<std::size_t>(depth), '[') +
         std::string(static_cast<std::size_t>(depth), ']') + "}}}";
}

TEST_F(AppConfigTest, AFailedOrInvalidDownloadKeepsThePreviousConfiguration) {
  // The returned function keeps copies of the arguments, because it runs later, when the case's
  // turn comes and the temporaries are gone.
  const auto reply = [](int status, const std::string& body, int delayMs = 0) {
    return [=](testkit::HttpServer& s) { s.reply(kPath, {status, body, "text/plain", delayMs}); };
  };
  const auto replyWith = [](const testkit::ScriptedReply& r) {
    return [=](testkit::HttpServer& s) { s.reply(kPath, r); };
  };
  const std::string invalid = "Downloaded app configuration table does not appear to be valid\t";
  const std::string failed =
      "Unable to download a new app configuration table from the server; out of retries\t";
  // The limit is 4 * 1024 * 1024 bytes. One case streams 300 MiB in chunks, the other sends a
  // small gzip body that unpacks to 64 MiB; both must end in the same message, so the limit also
  // holds for the unpacked size.
  const std::string tooLarge = failed + "response body larger than the limit of 4194304 bytes";
  // Takes a Record and not a number, so that a text can be put in as well. Everything else stays
  // valid, which makes the frequency the only reason for refusal.
  auto withFrequency = [](const Record& value) {
    Record r = serverRecord();
    r["updateFrequency"] = value;
    return record::encode(document(Record{{"default", r}}));
  };
  Record noFrequency = serverRecord();
  noFrequency.erase("updateFrequency");
  // A document that arrives but is not acceptable counts as a good download and a failed
  // validation, and is not asked for again. A download that fails outright is tried three times
  // and reports a single error at the end.
  const Events invalidEvents = {{"download", false}, {"validate", true}};
  const std::vector<FailureCase> cases = {
      {"another version", reply(200, record::encode(document(Record{{"default", serverRecord()}}, "1.7.0"))),
       false, invalidEvents, 1, invalid + "no default record for version 1.7.1"},
      {"not JSON", reply(200, "<html>oops</html>"), false, invalidEvents, 1,
       invalid + "the document is not JSON"},
      {"nested too deep", reply(200, deepDocument(20000)), false, invalidEvents, 1,
       invalid + "the document is nested deeper than 64 levels"},
      {"no default record", reply(200, record::encode(document(Record{{"A", serverRecord()}}))), false,
       invalidEvents, 1, invalid + "no default record for version 1.7.1"},
      {"default is a list", reply(200, record::encode(document(Record{{"default", {1, 2}}}))), false,
       invalidEvents, 1, invalid + "no default record"},
      {"updateFrequency 0", reply(200, withFrequency(0)), false, invalidEvents, 1,
       invalid + "no positive number of seconds in updateFrequency"},
      {"negative updateFrequency", reply(200, withFrequency(-600)), false, invalidEvents, 1,
       invalid + "no positive number"},
      {"updateFrequency as text", reply(200, withFrequency("600")), false, invalidEvents, 1,
       invalid + "no positive number"},
      {"no updateFrequency", reply(200, record::encode(document(Record{{"default", noFrequency}}))), false,
       invalidEvents, 1, invalid + "no positive number"},
      {"server error", reply(500, "boom"), false, {{"download", true}}, 3, failed + "HTTP status 500"},
      {"refused port", nullptr, true, {{"download", true}}, 0, failed + "Failed to connect"},
      {"never answers",
       reply(200, record::encode(document(Record{{"default", serverRecord()}})), 5000),
       false,
       {{"download", true}},
       3,
       failed + "Operation timed out"},
      {"300 MB body",
       replyWith({.status = 200,
                  .contentType = testkit::kRaw,
                  .streamedBytes = std::uint64_t{300} << 20U,
                  .chunked = true}),
       false,
       {{"download", true}},
       3,
       tooLarge},
      {"gzip bomb",
       replyWith({.status = 200,
                  .body = testkit::gzipOf(std::string(1, '\0'), std::size_t{64} << 20U),
                  .headers = {{"Content-Encoding", "gzip"}}}),
       false,
       {{"download", true}},
       3,
       tooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case starts its request count at zero, while the storage and the log
    // are shared and have to be set up anew below.
    testkit::HttpServer local;
    // The previous run left a valid configuration of this version in the cache.
    Record previous = serverRecord(1200);
    // 777 is neither the served 300 nor the built-in 200, so reading it proves that the cached
    // record is still in force.
    previous["coins"]["initial"] = 777;
    ASSERT_TRUE(h.storage.save({.filename = "app_config.txt", .data = previous}));
    // Must come before start(), or events left from the case before would satisfy the wait at
    // once.
    events.events.clear();
    h.t.log().clear();
    if (c.script) {
      c.script(local);
    }
    const std::string url =
        c.refused ? "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort()) + kPath
                  : local.url(kPath);
    auto config = start("A", url);
    // Waits for one event or two, depending on where the case fails.
    waitForEvents(c.events.size());
    // Time for a surplus retry or event to show up before the counts are compared.
    h.t.advance(3000);  // nothing more comes
    EXPECT_EQ(sent(), c.events);
    EXPECT_EQ(local.receivedCount(), c.requests);
    // Both the running configuration and the file must be untouched; a bad document must not spoil
    // the next start either.
    EXPECT_EQ(config->getAppConfig(), previous);
    EXPECT_EQ(cache(), previous);
    EXPECT_EQ(config->refreshSeconds(), 1200);
    EXPECT_EQ(config->number({"coins", "initial"}), 777);
    // The cached record has no energy section, so the defaults are still consulted beneath a
    // configuration taken from the cache.
    EXPECT_EQ(config->number({"energy", "accrual", "seconds"}), 600);  // from the defaults underneath
    EXPECT_TRUE(h.t.log().contains(c.logged)) << c.logged << "\n" << h.t.log().lines().back();
  }
}

TEST_F(AppConfigTest, FirstStartWithoutNetworkRunsOnTheDefaults) {
  auto config = start("A", "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort()) + kPath);
  // Checked before any event is awaited: initialize() alone must leave a usable configuration and
  // have saved it.
  EXPECT_TRUE(config->isAppConfigLoaded());
  Record expected = appConfigDefaults("feedback@example.org");
  // The defaults are stamped with the running version before they are saved, which lets the next
  // start accept them as a cache of its own version.
  expected["version"] = "1.7.1";
  EXPECT_EQ(config->getAppConfig(), expected);
  EXPECT_EQ(cache(), expected);
  EXPECT_EQ(config->refreshSeconds(), 3600);
  waitForEvents(1);
  EXPECT_EQ(sent(), (Events{{"download", true}}));
  EXPECT_TRUE(h.t.log().contains("out of retries"));
}

TEST_F(AppConfigTest, ACacheOfAnotherVersionIsReplacedByTheDefaults) {
  // The null entry stands for a cache without a version key, which has to be treated like one of
  // another version.
  for (const Record& version : {Record("1.7.0"), Record()}) {
    SCOPED_TRACE(record::toText(version));
    Record old = serverRecord();
    old.erase("version");
    if (!version.is_null()) {
      old["version"] = version;
    }
    ASSERT_TRUE(h.storage.save({.filename = "app_config.txt", .data = old}));
    // Keeps a download from supplying values, so what is read below comes from the start itself.
    server.reply(kPath, {500, ""});
    auto config = start();
    EXPECT_EQ(config->getAppConfig()["version"], "1.7.1");
    // The old cache held 300 coins; 200 shows that nothing of it was carried over.
    EXPECT_EQ(config->number({"coins", "initial"}), 200);
    EXPECT_EQ(cache(), config->getAppConfig());
    EXPECT_TRUE(h.t.log().contains("Last known app configuration file is an older version.  Using defaults"));
  }
}

TEST_F(AppConfigTest, ADocumentWithoutASectionLeavesItsReadersTheDefaults) {
  Record entry = serverRecord();
  // Sends a single leaf of a section that has many, to show that defaults are filled in key by key
  // at each depth and not section by section.
  entry["mixpanel"] = {{"events", {{"on", true}}}};
  serve(document(Record{{"default", entry}}));
  auto config = start();
  waitForEvents(2);
  ASSERT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));
  // getAppConfig() returns the record as the server sent it, without flurry. Only the reading
  // calls get(), at() and number() put the defaults underneath.
  EXPECT_FALSE(config->getAppConfig().contains("flurry"));
  const Record defaults = appConfigDefaults("feedback@example.org");
  EXPECT_EQ(config->get("flurry"), defaults["flurry"]);
  EXPECT_EQ(config->at({"mixpanel", "events", "on"}), true);
  EXPECT_EQ(config->at({"mixpanel", "events", "rules"}), defaults["mixpanel"]["events"]["rules"]);
  EXPECT_EQ(config->get("mixpanel")["profileEdits"], defaults["mixpanel"]["profileEdits"]);
}

TEST_F(AppConfigTest, WrongTypesAndNullsReadAsTheDefault) {
  // Each entry breaks one rule of reading: a list or a text in place of a section, a list in place
  // of a number, or a null. The zap price is right and must survive beside its bad neighbours.
  Record entry = serverRecord();
  entry["energy"] = {1, 2, 3};  // a list where a section belongs
  entry["boosts"] = {
      {"hint", {{"price", {1, 2}}}}, {"zap", {{"price", 45}}}, {"clear", {{"price", nullptr}}}};
  entry["cache"] = "none";
  entry["leaderboard"] = nullptr;
  entry["announcement"] = {{"id", 3}};  // no default: read as sent
  serve(document(Record{{"default", entry}}));
  auto config = start();
  waitForEvents(2);
  // Such mistakes do not make the document invalid. They are dealt with when the value is read.
  ASSERT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));

  struct Read {
    std::string what;
    Record actual;
    Record expected;
  };
  // A bad value costs only itself: the hint price falls back to 100 while zap keeps the sent 45.
  // If a whole section has the wrong type, each value below it falls back, as with the 600 seconds
  // of energy.
  const std::vector<Read> reads = {
      {"energy.accrual.seconds", config->at({"energy", "accrual", "seconds"}), 600},
      {"boosts.hint.price", config->at({"boosts", "hint", "price"}), 100},
      {"boosts.zap.price", config->at({"boosts", "zap", "price"}), 45},
      {"boosts.clear.price", config->at({"boosts", "clear", "price"}), 50},
      {"cache.maxRefillTime.loading", config->at({"cache", "maxRefillTime", "loading"}), 3},
      {"leaderboard.hash", config->at({"leaderboard", "hash"}), "hash1"},
      {"announcement.id", config->at({"announcement", "id"}), 3},
  };
  for (const auto& r : reads) {
    EXPECT_EQ(r.actual, r.expected) << r.what;
  }
  // When the section itself is wrong, the log names the section and not the value that was asked
  // for.
  for (const char* key : {"configuration.energy is a list where a section belongs",
                          "configuration.boosts.hint.price is a list where a number belongs",
                          "configuration.cache is a text where a section belongs"}) {
    EXPECT_TRUE(h.t.log().contains(key)) << key;
  }
}

// Lists are read as the server sent them; no element is filled in from the built-in one.
TEST_F(AppConfigTest, ListElementsAreTakenAsSentAndCheckedOneByOne) {
  Record entry = serverRecord();
  // The first three rules can be used once tidied, the last three cannot. A single text becomes a
  // list of one, and unsuitable elements or nulls inside a rule are dropped without losing the
  // rule.
  const Record flurryRules = {
      {{"pattern", "Sample"}},                                              // no params, no include
      {{"pattern", "Puzzle"}, {"include", true}, {"params", "Puzzle ID"}},  // one text for the list
      {{"pattern", "Hint"}, {"params", {"a", 3, nullptr, "b"}}, {"include", nullptr}},
      {{"pattern", 5}, {"include", true}},  // a bad rule
      "not a rule",
      nullptr};
  entry["flurry"] = {{"events", {{"rules", flurryRules}}}};
  // The third rule is lost because its percent is a text; the first two stay, with the single
  // criterion wrapped in a list.
  entry["mixpanel"] = {
      {"events",
       {{"on", true},
        {"rules",
         {{{"percent", 10}, {"pattern", "A.*"}},                                    // no criteria
          {{"percent", 20}, {"pattern", "B.*"}, {"criteria", "Puzzle Size >= 5"}},  // one criterion
          {{"percent", "all"}, {"pattern", "C.*"}}}}}}};
  // A missing key is acceptable but one of the wrong type is not: the third entry stays without
  // "on", while the second and fourth are dropped. The unknown key "extra" is passed through.
  entry["notifications"] = {{{"on", true}, {"time", 3600}, {"prompt", "come back"}, {"extra", 1}},
                            {{"on", "yes"}, {"time", 60}},
                            {{"time", 7200}},
                            {{"on", true}, {"time", "soon"}}};
  entry["coins"] = {{"packsOffered", {100, "x", 300}}};
  entry["ads"] = {{"interstitials", {{"scenes", "home"}}}};
  serve(document(Record{{"default", entry}}));
  auto config = start();
  waitForEvents(2);
  ASSERT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));

  // A rule keeps only the keys it was sent with. No "include" is borrowed from the built-in rule
  // in the same place, which would change what the rule means.
  EXPECT_EQ(config->at({"flurry", "events", "rules"}),
            (Record{{{"pattern", "Sample"}},
                    {{"pattern", "Puzzle"}, {"include", true}, {"params", {"Puzzle ID"}}},
                    {{"pattern", "Hint"}, {"params", {"a", "b"}}}}));
  EXPECT_EQ(config->at({"mixpanel", "events", "rules"}),
            (Record{{{"percent", 10}, {"pattern", "A.*"}},
                    {{"percent", 20}, {"pattern", "B.*"}, {"criteria", {"Puzzle Size >= 5"}}}}));
  EXPECT_EQ(config->at({"mixpanel", "profileEdits", "rules"}),
            appConfigDefaults("")["mixpanel"]["profileEdits"]["rules"]);  // the section's other leaves stand
  EXPECT_EQ(
      config->get("notifications"),
      (Record{{{"on", true}, {"time", 3600}, {"prompt", "come back"}, {"extra", 1}}, {{"time", 7200}}}));
  // Dropping "x" closes the gap, so 300 moves up to second place.
  EXPECT_EQ(config->at({"coins", "packsOffered"}), (Record{100, 300}));
  EXPECT_EQ(config->at({"coins", "initial"}), 200);
  EXPECT_EQ(config->at({"ads", "interstitials", "scenes"}), (Record{"home"}));
  // Positions in the log count from 1. The rule with pattern 5 is the fourth and appears as
  // rules[4]; the 3 among the third rule's params appears as params[2].
  for (const char* line : {"configuration.flurry.events.rules[3].params[2] is left out: Configuration value "
                           "configuration.flurry.events.rules[3].params[2] is a number where a text belongs",
                           "configuration.flurry.events.rules[4] is left out: Configuration value "
                           "configuration.flurry.events.rules[4].pattern is a number where a text belongs",
                           "configuration.flurry.events.rules[5] is left out",
                           "configuration.flurry.events.rules[6] is left out",
                           "configuration.mixpanel.events.rules[3].percent is a text where a number belongs",
                           "configuration.notifications[2].on is a text where true or false belongs",
                           "configuration.notifications[4].time is a text where a number belongs",
                           "configuration.coins.packsOffered[2] is left out"}) {
    EXPECT_TRUE(h.t.log().contains(line)) << line;
  }
}

TEST_F(AppConfigTest, AnUpdateFrequencyBelowAMinuteReadsAsAMinute) {
  // 0.001 is positive and so passes validation; it is raised to the 60 second floor when read.
  serve(document(Record{{"default", serverRecord(0.001)}}));
  auto config = start();
  waitForEvents(2);
  ASSERT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));
  EXPECT_EQ(config->refreshSeconds(), 60);
  EXPECT_EQ(config->number({"updateFrequency"}), 60);
  EXPECT_TRUE(h.t.log().contains("Configured updateFrequency 0.001 is below the floor; using 60 seconds"));
  // At 0.001 seconds each of these frames would have started a download; the count must still be
  // one.
  h.t.advance(10 * 1000);  // 600 frames
  EXPECT_EQ(server.receivedCount(), 1u);
  // Together with the 10 seconds above this makes 60, the moment the second download is due. Its
  // two events bring the total to four.
  h.t.advance(50 * 1000);
  waitForEvents(4);
  EXPECT_EQ(server.receivedCount(), 2u);
}

TEST_F(AppConfigTest, GroupOverridesReplaceWholeSections) {
  // Group B replaces the coins, group C the boosts, and A's entry is not a section and must be
  // ignored.
  Record entry{{"default", serverRecord()},
               {"B", {{"coins", {{"initial", 50}}}}},
               {"C", {{"boosts", {{"zap", {{"price", 10}}}}}}},
               {"A", "not a section"}};
  // For C the hint price is 100 and not 90: its boosts section replaces the default record's
  // whole, and what it lacks comes from the built-in values. For B the boosts are untouched, so 90
  // stays.
  for (const auto& [group, coins, hintPrice, zapPrice] :
       std::vector<std::tuple<std::string, double, double, double>>{
           {"A", 300, 90, 50}, {"B", 50, 90, 50}, {"C", 300, 100, 10}}) {
    SCOPED_TRACE(group);
    // A separate harness per group, because a shared cache would let one group's result pass into
    // the next.
    testkit::ServiceHarness fresh;
    serve(document(entry));
    // Built by hand because start() is tied to the fixture's harness. The settings given below are
    // also fewer, leaving out the timeouts and the resume event.
    auto config = std::make_unique<AppConfig>(
        AppConfigServices{fresh.t.timers(), fresh.t.bus(), fresh.t.runtime().http(), fresh.t.clock(),
                          fresh.storage, fresh.logger},
        appConfigDefaults(""));
    // Waits for a successful validation instead of a number of events, since the fixture's
    // recorder listens to another bus.
    bool validated = false;
    auto listener = fresh.t.bus().onEach("remoteConfig", [&](const Record& e) {
      validated = validated || (record::text(e, "event") == "validate" && !record::boolean(e, "isError"));
    });
    config->initialize({{"url", server.url(kPath)}, {"version", "1.7.1"}, {"testGroup", group}});
    ASSERT_TRUE(fresh.t.pumpUntil([&] { return validated; }));
    EXPECT_EQ(config->number({"coins", "initial"}), coins);
    EXPECT_EQ(config->number({"boosts", "hint", "price"}), hintPrice);  // C's boosts lack the hint price
    EXPECT_EQ(config->number({"boosts", "zap", "price"}), zapPrice);
  }
}

TEST_F(AppConfigTest, DownloadsOnTheTimerAndOnTheTrueResumeOnly) {
  serve(document(Record{{"default", serverRecord(600)}}));
  auto config = start();
  waitForEvents(2);
  EXPECT_EQ(server.receivedCount(), 1u);

  // Only the event named as "resumeEvent" in start() may trigger a download; the ordinary resume
  // must pass unnoticed.
  h.t.runtime().dispatchSystem("applicationResume");
  h.t.advance(100);
  EXPECT_EQ(server.receivedCount(), 1u);
  h.t.runtime().dispatchSystem("applicationTrueResume");
  waitForEvents(4);
  EXPECT_EQ(server.receivedCount(), 2u);

  // One full refresh period of 600 seconds after the download on resume brings the third, by the
  // timer.
  h.t.advance(600 * 1000);
  waitForEvents(6);
  EXPECT_EQ(server.receivedCount(), 3u);
}

TEST_F(AppConfigTest, ASecondInitializeStartsOverAndAGoneServiceHearsNothingMore) {
  serve(document(Record{{"default", serverRecord(600)}}));
  auto config = start();
  waitForEvents(2);
  // Starting over has to replace the first timer and resume listener. If the old listener
  // remained, the resume below would cause two downloads and the count would be four.
  config->initialize({{"url", server.url(kPath)},
                      {"version", "1.7.1"},
                      {"resumeEvent", "applicationTrueResume"},
                      {"logPrefix", false}});
  waitForEvents(4);
  h.t.runtime().dispatchSystem("applicationTrueResume");
  waitForEvents(6);
  h.t.advance(1000);
  EXPECT_EQ(server.receivedCount(), 3U) << "one download per initialize and one per resume";

  // Gone with a download on its way and its timer armed: no callback may reach it.
  server.reply(kPath,
               {200, record::encode(document(Record{{"default", serverRecord(600)}})), "text/plain", 200});
  // The reply is held back for 200 ms, so the service is destroyed while the request is still
  // open.
  config->download();
  config.reset();
  // The condition is never met, so this simply runs the loop for 400 ms, long enough for the late
  // reply to arrive with nobody left to take it.
  h.t.pumpUntil([] { return false; }, std::chrono::milliseconds(400));
  // Passes the 600 seconds after which the destroyed service's timer would have fired.
  h.t.advance(700 * 1000);
  EXPECT_EQ(events.events.size(), 6U);
  // Silence is not enough: the timer itself must have been cancelled.
  EXPECT_EQ(h.t.timers().pendingCount(), 0U);
}

TEST_F(AppConfigTest, AnInvalidDocumentLeavesTheRefreshPeriodAlone) {
  Record zero = serverRecord();
  zero["updateFrequency"] = 0;
  serve(document(Record{{"default", zero}}));
  auto config = start();
  waitForEvents(2);
  // The built-in hour stays in force; the 0 from the refused document is not taken over even for
  // the timer.
  EXPECT_EQ(config->refreshSeconds(), 3600);
  const std::size_t before = server.receivedCount();
  h.t.advance(10 * 1000);  // a zero period would have downloaded every frame
  EXPECT_EQ(server.receivedCount(), before);
}

TEST_F(AppConfigTest, ResetSavesAnEmptyCache) {
  serve(document(Record{{"default", serverRecord()}}));
  auto config = start();
  waitForEvents(2);
  config->resetAppConfig();
  // The file then holds an empty object. It has no version, so the next start would treat it as a
  // cache of another version and use the defaults.
  EXPECT_EQ(cache(), Record::object());
  EXPECT_EQ(config->number({"coins", "initial"}), 300);  // the running game keeps its record
}

TEST_F(AppConfigTest, TheSampleServerDocumentIsValid) {
  const auto sample =
      platform::Files::readPath(std::string(ZARNICK_SOURCE_DIR) + "/resources/server" + kPath);
  ASSERT_TRUE(sample.has_value());
  // Serves the document kept in the source tree as it stands, so a mistake made while editing it
  // shows up here.
  server.reply(kPath, {200, *sample});
  auto config = start("C");
  waitForEvents(2);
  EXPECT_EQ(sent(), (Events{{"download", false}, {"validate", false}}));
  EXPECT_TRUE(h.t.log().contains("Downloaded app configuration is valid"));
  EXPECT_FALSE(h.t.log().contains("belongs; using the built-in default"));  // every kind as in the defaults
  // 80 is not the built-in price, so the value must have come from the document.
  EXPECT_EQ(config->number({"boosts", "hint", "price"}), 80);
}

// Lists with a single element are easily built as a plain value or an object by nested braces.
// These comparisons hold the shape as well as the content.
TEST(AppConfigDefaults, ListsAreLists) {
  const Record defaults = appConfigDefaults("x@example.org");
  EXPECT_EQ(record::path(defaults, {"ads", "interstitials", "scenes"}), (Record{"interstitialScene"}));
  for (const char* kind : {"events", "profileEdits"}) {
    EXPECT_EQ(record::path(defaults, {"mixpanel", kind, "rules"})[0]["criteria"], (Record{"Key = Value"}))
        << kind;
  }
  // Twelve costs of 1 each.
  EXPECT_EQ(record::path(defaults, {"energy", "costs", "questPlay"}), Record(std::vector<int>(12, 1)));
  EXPECT_EQ(record::path(defaults, {"feedback", "email", "address"}), "x@example.org");
  // The defaults must pass the same check of the frequency as a downloaded record, because they
  // are what the refresh timer runs on at a first start.
  EXPECT_TRUE(AppConfig::updateFrequencyOf(defaults).has_value());
}

// The value at a dotted key path ("boosts.hint.nudge.uses"); a number in the path indexes a list.
const Record& valueAt(const Record& table, const std::string& dotted) {
  // Moves from level to level by pointer without copying. The result points into `table`, so the
  // table has to outlive it, or to the shared nothing value if a key is missing.
  const Record* at = &table;
  std::size_t start = 0;
  while (start <= dotted.size()) {
    // find() returns npos when no dot is left, and min() turns that into the end of the text, so
    // the last key needs no extra code. For "iap.gift" the pieces are 0 to 3 and 4 to 8; start
    // then becomes 9 and the loop ends.
    const std::size_t end = std::min(dotted.find('.', start), dotted.size());
    const std::string key = dotted.substr(start, end - start);
    // Digits are an index only when the current value is a list, so "notifications.0" is its first
    // element. In an object the same digits would be looked up as an ordinary key.
    if (at->is_array() && !key.empty() && key.find_first_not_of("0123456789") == std::string::npos) {
      const std::size_t index = std::stoul(key);
      // An index past the end gives nothing instead of reaching outside the list.
      at = index < at->size() ? &(*at)[index] : &record::nothing();
    } else {
      at = &record::get(*at, key);
    }
    start = end + 1;
  }
  return *at;
}

TEST(AppConfigDefaults, ShippedValues) {
  const Record defaults = appConfigDefaults("x@example.org");
  const std::string comeBack = "We haven't seen you in a while.  Come on back and solve some puzzles!";
  // Where a whole section is given, it is compared whole, so an added or missing key fails too.
  // Single leaves are listed where a section holds more than is pinned here.
  const std::vector<std::pair<std::string, Record>> cases = {
      {"updateFrequency", 3600},
      {"showLikeButton", 25},
      {"pointsToUnlockTimeMode", 200},
      {"syncFailCount", 10},
      {"feedback.location", "gameplay"},
      {"feedback.initial.test",
       {{"numSessions", 2},
        {"totalTime", 900},
        {"sessionTime", 160},
        {"totalSolves", 33},
        {"sessionSolves", 10}}},
      {"feedback.version.test",
       {{"numSessions", 2},
        {"totalTime", 900},
        {"sessionTime", 160},
        {"totalSolves", 33},
        {"sessionSolves", 10}}},
      {"feedback.initial.popup.gate.message", "Are you enjoying zarnick?"},
      {"feedback.version.popup.gate.message", "Are you enjoying this version of zarnick?"},
      {"feedback.initial.popup.rate.message",
       "Would you mind taking a moment to rate the game on <store>?  Either way, thanks for playing!"},
      {"feedback.version.popup.rate.message",
       "Would you mind taking a moment to rate this version on <store>?  Either way, thanks for playing!"},
      {"feedback.reminder.test", {{"timeSince", 86400}, {"sessionSolves", 10}}},
      {"feedback.reminder.popup.rate.prompt", "Thanks for Playing!"},
      {"feedback.email.yes", "Send Email"},
      {"feedback.email.no", "Skip"},
      {"feedback.email.subject", "Feedback on zarnick"},
      {"feedback.email.body", ""},
      {"flurry.events.rules.0.pattern", ".*Puzzle Solved"},
      {"flurry.events.rules.0.include", true},
      {"flurry.events.rules.0.params.9", "Stars Earned on Puzzle"},
      {"mixpanel.events.on", false},
      {"mixpanel.events.frequency", 0},
      {"mixpanel.profileEdits.frequency", 300},
      {"mixpanel.profileEdits.rules.0.percent", 100},
      {"mixpanel.profileEdits.rules.0.pattern", "Sample.*"},
      {"mixpanel.profileEdits.rules.0.all", false},
      {"notifications.0", {{"on", false}, {"time", 259200}, {"prompt", comeBack}}},
      {"notifications.1", {{"on", false}, {"time", 864000}, {"prompt", comeBack}}},
      {"invites.maxPerFriend", 2},
      {"invites.title", "Invite your friends to play"},
      {"coins.initial", 200},
      {"coins.rewards",
       {{"invite", 0}, {"dare", 0}, {"beat", 0}, {"post", 0}, {"tweet", 0}, {"progress", 50}}},
      {"energy.initial", 5},
      {"energy.initialMax", 5},
      {"energy.numFreeRefills", 1},
      {"energy.notification", {{"on", false}, {"min", 600}, {"prompt", "Your energy is now full!"}}},
      {"energy.costs.timePlay", 1},
      {"energy.rewards.ad", 3},
      {"energy.accrual", {{"num", 1}, {"seconds", 600}}},
      {"boosts.hint.price", 100},
      {"boosts.hint.maxPuzzlesPerTimeTrialRound", 5},
      {"boosts.hint.nudge", {{"on", false}, {"uses", 5}, {"solves", 15}, {"session", 1}, {"total", 3}}},
      {"boosts.zap.price", 50},
      {"boosts.zap.maxPuzzlesPerTimeTrialRound", 5},
      {"boosts.zap.nudge", {{"on", false}, {"uses", 5}, {"solves", 15}, {"session", 1}, {"total", 3}}},
      {"boosts.clear.price", 50},
      {"boosts.clear.nudge",
       {{"on", false},
        {"uses", 2},
        {"solves", 15},
        {"session", 1},
        {"total", 3},
        {"touches", 5},
        {"drawFactor", 1.5}}},
      {"boosts.timeExtend", {{"price", 300}, {"seconds", 10}, {"maxPerTimeTrialRound", 1}}},
      {"cache.maxRefillTime", {{"loading", 3}, {"playing", 0.3}}},
      {"leaderboard",
       {{"expirationTime", 604800},
        {"expirationText", "this week"},
        {"qualificationScore", 0},
        {"downloadThrottle", 3600},
        {"hash", "hash1"}}},
      {"iap.timeout", 30},
      {"dares.expirationTime", 1209600},
      {"calibration.w", {{"m", 4}, {"e", 1}}},
      {"calibration.e", {{"m", 200}, {"e", 0.1}}},
      {"calibration.s", {{"m", 200}, {"e", 0.1}}},
      {"calibration.p", {{"m", 50}, {"e", 0.5}}},
      {"calibration.c", {{"m", 1}, {"e", 0.95}}},
      {"ads.purchaseDisablesAds", true},
      {"ui.onboarding", {{"canSkipSkinsImmediately", true}, {"canTapSameSkin", true}}},
      {"ui.puzzleSolvedWindow", {{"tapToFinish", true}, {"fasterButtons", 3}}},
      {"ui.energyWindow.reason.button", {{"title", "get more energy"}, {"delayCloseButton", false}}},
      {"ui.energyWindow.reason.other",
       {{"title", "you have no energy"}, {"delayCloseButton", true}, {"delay", 4000}}},
      {"ui.energyWindow.ad.name", "get +<reward><icon> free!"},
      {"ui.energyWindow.ad.pulse", true},
  };
  for (const auto& [key, expected] : cases) {
    // The key and the value found are printed, because the table has many rows and the line number
    // would be the same for each.
    EXPECT_TRUE(record::equal(valueAt(defaults, key), expected))
        << key << ": " << record::encode(valueAt(defaults, key));
  }
  // Only the server supplies these.
  for (const char* key : {"announcement", "giveaway", "iapPromotion", "iap.gift"}) {
    // A default under one of these keys would be filled in wherever the server sends none, and
    // readers could no longer tell that nothing was announced or offered.
    EXPECT_TRUE(record::isNothing(valueAt(defaults, key))) << key;
  }
}

}  // namespace
}  // namespace zarnick::core
