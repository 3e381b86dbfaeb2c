/*
 * Runs a table of event classes and records through the naming function and compares each result
 * with the expected name, or with no name at all. A class picks the rule, and the rule picks the
 * keys of the record it reads, so the same event word can give different names under different
 * classes. A final count guards the table against losing a class.
 */
#include "analytics/statisticsNames.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace zarnick::analytics {
namespace {

// One row: the class, the record passed with it and the name it must give.
struct NameCase {
  const char* cls;
  Record event;
  // Empty when the event has no name, which is a normal result and not an error.
  std::optional<std::string> name;
};

// The rows show what a missing key does. Without isError a completed post, feed or tweet counts as
// succeeded, and a leaderboard upload still gets its name; with isError true the first two kinds
// that have such a row turn to "Failed", while a leaderboard download loses its name.
TEST(StatisticsNames, EveryClassFollowsItsRule) {
  const auto none = std::nullopt;
  // Gameplay names join the mode, topic, event and details that are present, down to the bare word
  // "Gameplay" for an empty record. A ui name needs both an element and a type, though the type
  // "other" adds no word: a tap on Logo gives "UI Logo Tapped". Unknown words, such as a currency
  // event "stolen", give no name. The last five classes have none for the records listed here.
  const std::vector<NameCase> cases = {
      {"app", {{"event", "installed"}}, "App Installed"},
      {"app", {{"event", "launched"}}, none},
      {"currency", {{"currency", "Coins"}, {"event", "depleted"}}, "Currency Coins Depleted"},
      {"currency", {{"currency", "Energy"}, {"event", "gifted"}}, "Currency Energy Gifted"},
      {"currency", {{"currency", "Coins"}, {"event", "stolen"}}, none},
      {"currency", {{"event", "earned"}}, none},
      {"facebook", {{"event", "login"}}, "Facebook Login"},
      {"facebook", {{"event", "logout"}}, "Facebook Logout"},
      {"facebook", {{"event", "post"}, {"phase", "attempted"}}, "Facebook Post Attempted"},
      {"facebook", {{"event", "post"}, {"phase", "completed"}, {"isError", true}}, "Facebook Post Failed"},
      {"facebook",
       {{"event", "post"}, {"phase", "completed"}, {"isError", false}},
       "Facebook Post Succeeded"},
      {"facebook", {{"event", "post"}}, none},
      {"facebook", {{"event", "feed"}, {"phase", "completed"}}, "Facebook Feed Succeeded"},
      {"facebook", {{"event", "dialog"}, {"phase", "attempted"}}, "Facebook Dialog Attempted"},
      {"facebook", {{"event", "userInfo"}}, "Facebook User Info Received"},
      {"facebook", {{"event", "request"}}, "Facebook Request Sent"},
      {"facebook", {{"event", "conversion"}}, "Facebook Invite Conversion"},
      {"facebook", {{"event", "poke"}}, none},
      {"gameplay", Record::object(), "Gameplay"},
      {"gameplay", {{"topic", "Progress"}, {"event", "Reset"}}, "Gameplay Progress Reset"},
      {"gameplay",
       {{"mode", "Time Mode"}, {"topic", "Lock"}, {"event", "Unlocked"}},
       "Gameplay Time Mode Lock Unlocked"},
      {"gameplay",
       {{"mode", "Quest Mode"}, {"topic", "Pack"}, {"event", "Progressed"}, {"details", "p_1 5"}},
       "Gameplay Quest Mode Pack Progressed p_1 5"},
      {"iap", {{"event", "transaction"}, {"type", "purchase"}}, "IAP Purchase"},
      {"iap", {{"event", "transaction"}, {"type", "cancel"}}, "IAP Cancelled"},
      {"iap", {{"event", "transaction"}, {"type", "attempt"}}, "IAP Attempted"},
      {"iap", {{"event", "transaction"}, {"type", "refund"}}, "IAP Refund"},
      {"iap", {{"event", "transaction"}, {"type", "fail"}}, "IAP Failed"},
      {"iap", {{"event", "transaction"}, {"type", "swap"}}, none},
      {"iap", {{"event", "itemChange"}, {"type", "purchase"}}, none},
      {"scene", {{"event", "enter"}, {"sceneName", "home"}}, "Scene Entered home"},
      {"scene",
       {{"event", "exit"}, {"sceneName", "skinSelectInitialOffer"}},
       "Scene Exited skinSelectInitialOffer"},
      {"scene", {{"event", "exit"}}, none},
      {"scores", {{"event", "qualified"}}, "Leaderboard Qualified"},
      {"scores", {{"event", "download"}, {"mode", "s_6"}, {"isError", false}}, "Leaderboard Download s_6"},
      {"scores", {{"event", "upload"}, {"mode", "s_4"}}, "Leaderboard Upload s_4"},
      {"scores", {{"event", "download"}, {"mode", "s_6"}, {"isError", true}}, none},
      {"scores", {{"event", "upload"}, {"isError", false}}, none},
      {"stats", {{"event", "Facebook Post p_1 5"}}, "Facebook Post p_1 5"},
      {"stats", Record::object(), none},
      {"twitter", {{"event", "login"}}, "Twitter Login"},
      {"twitter", {{"event", "logout"}}, "Twitter Logout"},
      {"twitter", {{"event", "tweet"}, {"phase", "attempted"}}, "Tweet Attempted"},
      {"twitter", {{"event", "tweet"}, {"phase", "completed"}, {"isError", true}}, "Tweet Failed"},
      {"twitter", {{"event", "tweet"}, {"phase", "completed"}}, "Tweet Succeeded"},
      {"twitter", {{"event", "follow"}}, none},
      {"ui",
       {{"event", "tap"}, {"type", "popup"}, {"element", "Size Warning"}},
       "UI Size Warning Popup Tapped"},
      {"ui",
       {{"event", "display"}, {"type", "alert"}, {"element", "Hint Nudge"}},
       "UI Hint Nudge Alert Displayed"},
      {"ui", {{"event", "tap"}, {"type", "other"}, {"element", "Logo"}}, "UI Logo Tapped"},
      {"ui",
       {{"event", "display"}, {"type", "popup"}, {"element", "Gift"}, {"details", "g7"}},
       "UI Gift Popup Displayed g7"},
      {"ui", {{"event", "scroll"}, {"type", "button"}, {"element", "More Games"}}, "UI More Games Button"},
      {"ui", {{"event", "close"}, {"type", "popup"}, {"element", "Gift"}}, none},
      {"ui", {{"event", "tap"}, {"element", "Gift"}}, none},
      {"ui", {{"event", "tap"}, {"type", "popup"}}, none},
      {"ad", {{"event", "adDisplayed"}, {"adType", "banner"}}, none},
      {"info", {{"type", "User"}}, none},
      {"options", {{"option", "Sound"}}, none},
      {"remoteConfig", {{"remoteConfigName", "appConfig"}, {"event", "download"}}, none},
      {"sync", {{"event", "upload"}}, none},
  };
  std::set<std::string> classes;
  for (const NameCase& c : cases) {
    // The class alone would not identify a failing row, since many rows share one, so the record
    // is printed with it.
    SCOPED_TRACE(std::string(c.cls) + " " + c.event.dump());
    // Both sides are optionals: an expected absence matches an absent name and nothing else, so an
    // empty string would fail the row.
    EXPECT_EQ(statisticsName(c.cls, c.event), c.name);
    classes.insert(c.cls);
  }
  // Counts the distinct classes in the table, not those the function knows. Adding rows for a new
  // class means raising this number; removing the last row of a class makes it fail.
  EXPECT_EQ(classes.size(), 15u);
}

}  // namespace
}  // namespace zarnick::analytics
