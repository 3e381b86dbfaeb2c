/*
 * Checks how an event's parameters are cleaned, narrowed by rules and handed to the analytics
 * library, and what of them may reach the log. The cleaning and the rules are static functions
 * tested on plain records; the client test then follows whole events from logEvent into the
 * recording library and the captured log. The client must be initialized before it logs, as
 * earlier events are dropped. The last tests cover the library's bounded memory and the filter
 * that removes credentials.
 */
#include "analytics/flurry.hpp"

#include <gtest/gtest.h>

#include "platform/analyticsLibrary.hpp"
#include "platform/log.hpp"

namespace zarnick::analytics {
namespace {

// Lists, tables and nulls are dropped rather than converted. Booleans become the texts "true" and
// "false", while numbers keep their type.
TEST(FlurryClean, KeepsTextsAndNumbersAndSpellsOutBooleans) {
  const Record cleaned = Flurry::clean(Record{{"Text", "a"},
                                              {"Number", 1.5},
                                              {"Yes", true},
                                              {"No", false},
                                              {"List", {1, 2}},
                                              {"Table", {{"a", 1}}},
                                              {"Nothing", nullptr}});
  EXPECT_EQ(cleaned, (Record{{"Text", "a"}, {"Number", 1.5}, {"Yes", "true"}, {"No", "false"}}));
}

// A rule whose pattern is found in the event's name filters the parameters: an including rule
// keeps those it lists, an excluding rule removes them. A listed name that the event lacks, such
// as "Z", is not added.
TEST(FlurryRules, IncludeAndExcludeByPatternInOrder) {
  const Record params{{"A", 1}, {"B", 2}, {"C", 3}};
  struct Case {
    const char* what;
    const char* name;
    Record rules;
    Record kept;
  };
  // The pattern is searched for within the name, so "T" and "ap$" both match "Tap". In the row
  // with two rules, the first reduces A, B and C to A and B, and the second then removes A,
  // leaving B. A missing list counts as empty, which is why including then drops everything and
  // excluding nothing.
  const std::vector<Case> cases = {
      {"no rules", "Any", Record::array(), params},
      {"including rule",
       "Quest Puzzle Solved",
       Record::array({{{"pattern", ".*Puzzle Solved"}, {"include", true}, {"params", {"A", "C", "Z"}}}}),
       {{"A", 1}, {"C", 3}}},
      {"pattern not found", "Quest Started",
       Record::array({{{"pattern", ".*Puzzle Solved"}, {"include", true}, {"params", {"A"}}}}), params},
      {"excluding rule",
       "Tap",
       Record::array({{{"pattern", "Tap"}, {"include", false}, {"params", {"B"}}}}),
       {{"A", 1}, {"C", 3}}},
      {"including without a list drops everything", "Tap",
       Record::array({{{"pattern", "Tap"}, {"include", true}}}), Record::object()},
      {"excluding without a list drops nothing", "Tap",
       Record::array({{{"pattern", "Tap"}, {"include", false}}}), params},
      {"no pattern matches nothing", "Tap", Record::array({{{"include", true}, {"params", {"A"}}}}), params},
      {"rules work on what the last left",
       "Tap",
       Record::array({{{"pattern", "T"}, {"include", true}, {"params", {"A", "B"}}},
                      {{"pattern", "ap$"}, {"include", false}, {"params", {"A"}}}}),
       {{"B", 2}}},
      {"a malformed pattern matches nothing", "Tap",
       Record::array({{{"pattern", "[T"}, {"include", true}, {"params", {"A"}}}}), params},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Flurry::applyRules(c.name, params, c.rules), c.kept);
  }
}

TEST(FlurryClient, StartsTheLibraryAndSendsTheCleanedEvent) {
  platform::CapturedLog captured;
  core::Logger logger(captured.log());
  platform::RecordingAnalyticsLibrary library(&captured.log());
  Flurry flurry(library, logger);
  flurry.logEvent("Too Early", Record::object());
  EXPECT_TRUE(library.events().empty());

  // Builds for platforms the provider does not serve have no key; the library starts all the same.
  flurry.initialize(Record{{"logPrefix", "FLURRY:"}});
  EXPECT_TRUE(library.started());
  EXPECT_EQ(library.provider(), "flurry");
  EXPECT_FALSE(library.key());
  // The list is lost in cleaning. The token does reach the library but is left out of the log
  // line, so the two outputs differ on purpose.
  flurry.logEvent("Options Sound", Record{{"On", true}, {"List", {1}}, {"userToken", "t-9"}});
  ASSERT_EQ(library.events().size(), 1u);
  EXPECT_EQ(library.events()[0].name, "Options Sound");
  EXPECT_EQ(library.events()[0].params, (Record{{"On", "true"}, {"userToken", "t-9"}}));
  // One JSON line per event under the prefix; credentials stay out of the log.
  EXPECT_TRUE(captured.contains("FLURRY:\t{\"event\":\"Options Sound\",\"params\":{\"On\":\"true\"}}"));
  for (const std::string& line : captured.lines()) {
    EXPECT_EQ(line.find("t-9"), std::string::npos) << line;
  }

  // Initializing a second time, now with an id, replaces the missing key. The key itself must stay
  // out of the log on both calls.
  flurry.setParams(Record{{"id", "FLURRYKEY00000000001"}}, true);
  flurry.initialize(Record{{"id", "FLURRYKEY00000000001"}});
  EXPECT_EQ(library.key(), "FLURRYKEY00000000001");
  EXPECT_FALSE(captured.contains("FLURRYKEY00000000001"));
}

TEST(RecordingLibrary, KeepsOnlyTheLatestEvents) {
  // With room for 3 events, sending E0 to E4 pushes out the oldest two and leaves E2, E3 and E4 in
  // order.
  platform::RecordingAnalyticsLibrary library(nullptr, "FLURRY:", 3);
  library.init("flurry", std::nullopt);
  for (int i = 0; i < 5; ++i) {
    library.logEvent("E" + std::to_string(i), Record::object());
  }
  ASSERT_EQ(library.events().size(), 3u);
  EXPECT_EQ(library.events().front().name, "E2");
  EXPECT_EQ(library.events().back().name, "E4");
}

TEST(Secrets, NamesThatSayTheyHoldCredentials) {
  // Upper and lower case make no difference, and the word may stand inside a longer name, as in
  // "accessToken" or "$token". A mere beginning such as "tok" is not enough.
  for (const char* name : {"token", "accessToken", "apiKey", "KEY", "consumerSecret", "Password", "$token"}) {
    EXPECT_TRUE(platform::isSecretName(name)) << name;
  }
  for (const char* name : {"tok", "Puzzle ID", "distinct_id", "Time"}) {
    EXPECT_FALSE(platform::isSecretName(name)) << name;
  }
  // The filter goes down through tables and lists: "token" is removed from the inner table and
  // "key" from the record inside the list, while their neighbours stay.
  EXPECT_EQ(
      platform::withoutSecrets(Record{{"a", {{"token", 1}, {"b", Record::array({{{"key", 2}, {"c", 3}}})}}}}),
      (Record{{"a", {{"b", Record::array({{{"c", 3}}})}}}}));
}

}  // namespace
}  // namespace zarnick::analytics
