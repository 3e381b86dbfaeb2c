/*
 * Checks that the player's choices and the shipped defaults merge into one record, and that
 * settings.txt holds the same record afterwards. Each test builds its own harness, puts a file in
 * storage first where the case needs one, then calls initialize, which reads the file, fills in
 * the defaults and writes the result back. The assertions compare both the service and a separate
 * load, so a merge kept in memory alone would fail.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include "serviceHarness.hpp"

namespace zarnick::core {
namespace {

// The shipped defaults (resources/default_settings.txt) hold "skin", "sounds" and "notifications".
const Record kShipped = {{"skin", "default"}, {"sounds", true}, {"notifications", true}};

struct StartCase {
  std::string name;
  // No value means that settings.txt does not exist before the start.
  std::optional<Record> saved;
  Record expected;
};

TEST(Settings, StartMergesTheDefaultsUnderTheSavedChoices) {
  const std::vector<StartCase> cases = {
      {"first launch", std::nullopt, kShipped},
      {"saved false is kept",
       Record{{"sounds", false}},
       {{"skin", "default"}, {"sounds", false}, {"notifications", true}}},
      {"every key saved",
       Record{{"skin", "night"}, {"sounds", false}, {"notifications", false}},
       {{"skin", "night"}, {"sounds", false}, {"notifications", false}}},
      {"keys that are no longer defaults stay",
       Record{{"legacy", 1}},
       {{"skin", "default"}, {"sounds", true}, {"notifications", true}, {"legacy", 1}}},
      {"null reads as absent",
       Record{{"sounds", nullptr}, {"skin", "night"}, {"legacy", nullptr}},
       {{"skin", "night"}, {"sounds", true}, {"notifications", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::ServiceHarness h;
    if (c.saved) {
      h.storage.save({.filename = "settings.txt", .data = *c.saved});
    }
    Settings settings(h.storage);
    settings.initialize();
    EXPECT_EQ(settings.all(), c.expected);
    EXPECT_EQ(h.storage.load({.filename = "settings.txt"}).value, c.expected);
  }
}

TEST(Settings, ATamperedFileGivesTheDefaults) {
  testkit::ServiceHarness h;
  h.storage.save({.filename = "settings.txt", .data = Record{{"sounds", false}}});
  // The payload stays intact and still asks for sounds off, so the wrong hash alone must make the
  // load refuse it. Were the hash ignored, sounds would read false here instead of the default
  // true.
  Record envelope = record::decode(*h.t.files().read("settings.txt"));
  envelope["hash"] = "ffffffffffffffffffffffffffffffff";
  ASSERT_TRUE(h.t.files().write("settings.txt", record::encode(envelope)));
  Settings settings(h.storage);
  settings.initialize();
  EXPECT_EQ(settings.all(), kShipped);
  EXPECT_EQ(h.storage.load({.filename = "settings.txt"}).value, kShipped);
}

TEST(Settings, SetChangesOnlyTheGivenKeysAndSavesAtOnce) {
  testkit::ServiceHarness h;
  Settings settings(h.storage);
  settings.initialize();
  settings.set({{"notifications", false}});
  EXPECT_EQ(settings.get("notifications"), false);
  EXPECT_EQ(settings.get("sounds"), true);
  EXPECT_EQ(h.storage.load({.filename = "settings.txt"}).value,
            (Record{{"skin", "default"}, {"sounds", true}, {"notifications", false}}));
  EXPECT_TRUE(record::isNothing(settings.get("volume")));

  // Null takes a choice back: notifications returns from false to its default true, and volume,
  // which has no default, stays out of the record instead of being stored as null.
  settings.set({{"notifications", nullptr}, {"volume", nullptr}});
  EXPECT_EQ(settings.get("notifications"), true);
  EXPECT_EQ(settings.all(), kShipped);
  EXPECT_EQ(h.storage.load({.filename = "settings.txt"}).value, kShipped);
}

}  // namespace
}  // namespace zarnick::core
