/*
 * Turns an event record and its class into one line of text, or into nothing when no name applies.
 * statisticsName picks the builder by class; the builder reads the event's fields, maps known
 * values to fixed words and joins the parts. No state is kept between calls. The wording works as
 * a contract: other code asks the statistics for these exact texts, such as "IAP Purchase", so a
 * word changed here must be changed there too.
 */
#include "analytics/statisticsNames.hpp"

#include <cctype>
#include <initializer_list>
#include <utility>

namespace zarnick::analytics {

namespace {

using Words = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Gives the second text of the first pair whose first text equals the field exactly, case
// included. A field that is not text, or a text outside the table, gives nothing, and the callers
// then give no name. The list only refers to the caller's temporary array, so it must be used
// within the call and never kept.
std::optional<std::string> wordFor(const Record& event, std::string_view key, Words words) {
  const Record& value = record::get(event, key);
  if (!value.is_string()) {
    return std::nullopt;
  }
  const auto& text = value.get_ref<const std::string&>();
  for (const auto& [from, to] : words) {
    if (text == from) {
      return std::string(to);
    }
  }
  return std::nullopt;
}

std::optional<std::string> appName(const Record& event) {
  if (record::text(event, "event") == "installed") {
    return "App Installed";
  }
  return std::nullopt;
}

std::optional<std::string> currencyName(const Record& event) {
  const auto currency = nameText(event, "currency");
  const auto word = wordFor(
      event, "event",
      {{"depleted", "Depleted"}, {"earned", "Earned"}, {"consumed", "Consumed"}, {"gifted", "Gifted"}});
  // Both parts are required: currency "coin" with event "earned" gives "Currency coin Earned",
  // while an unlisted event or a missing currency gives no name rather than half of one.
  if (!currency || !word) {
    return std::nullopt;
  }
  return "Currency " + *currency + " " + *word;
}

// "post", "feed", "dialog" and "tweet": attempted, then failed or succeeded.
std::optional<std::string> phasedName(const Record& event, const std::string& stem) {
  const std::string phase = record::text(event, "phase");
  if (phase == "attempted") {
    return stem + " Attempted";
  }
  if (phase == "completed") {
    // The error flag counts only in the completed phase: the stem "Tweet" becomes "Tweet Failed"
    // when isError is truthy and "Tweet Succeeded" otherwise.
    return stem + (record::truthy(event, "isError") ? " Failed" : " Succeeded");
  }
  return std::nullopt;
}

std::optional<std::string> facebookName(const Record& event) {
  const std::string type = record::text(event, "event");
  if (type == "login") {
    return "Facebook Login";
  }
  if (type == "logout") {
    return "Facebook Logout";
  }
  if (type == "post") {
    return phasedName(event, "Facebook Post");
  }
  if (type == "feed") {
    return phasedName(event, "Facebook Feed");
  }
  if (type == "dialog") {
    return phasedName(event, "Facebook Dialog");
  }
  if (type == "userInfo") {
    return "Facebook User Info Received";
  }
  if (type == "request") {
    return "Facebook Request Sent";
  }
  if (type == "conversion") {
    return "Facebook Invite Conversion";
  }
  return std::nullopt;
}

std::optional<std::string> iapName(const Record& event) {
  if (record::text(event, "event") != "transaction") {
    return std::nullopt;
  }
  // The event field only says that this is a transaction; the word comes from the type field. Type
  // "purchase" gives "IAP Purchase", while a restore or a gift gets a name of its own and so stays
  // apart from purchases.
  const auto word = wordFor(event, "type",
                            {{"attempt", "Attempted"},
                             {"purchase", "Purchase"},
                             {"redownload", "Redownload"},
                             {"restore", "Restore"},
                             {"refund", "Refund"},
                             {"gift", "Gift"},
                             {"cancel", "Cancelled"},
                             {"fail", "Failed"}});
  if (!word) {
    return std::nullopt;
  }
  return "IAP " + *word;
}

std::optional<std::string> sceneName(const Record& event) {
  const auto scene = nameText(event, "sceneName");
  if (!scene) {
    return std::nullopt;
  }
  const std::string type = record::text(event, "event");
  if (type == "enter") {
    return "Scene Entered " + *scene;
  }
  if (type == "exit") {
    return "Scene Exited " + *scene;
  }
  return std::nullopt;
}

std::optional<std::string> scoresName(const Record& event) {
  const std::string type = record::text(event, "event");
  if (type == "qualified") {
    return "Leaderboard Qualified";
  }
  // A failed transfer gets no name, so it is not mistaken for a finished one. An upload with mode
  // "quest" and no error gives "Leaderboard Upload quest".
  if ((type == "upload" || type == "download") && !record::truthy(event, "isError")) {
    const auto mode = nameText(event, "mode");
    if (!mode) {
      return std::nullopt;
    }
    return (type == "upload" ? "Leaderboard Upload " : "Leaderboard Download ") + *mode;
  }
  return std::nullopt;
}

std::optional<std::string> twitterName(const Record& event) {
  const std::string type = record::text(event, "event");
  if (type == "login") {
    return "Twitter Login";
  }
  if (type == "logout") {
    return "Twitter Logout";
  }
  if (type == "tweet") {
    return phasedName(event, "Tweet");
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> nameText(const Record& event, std::string_view key) {
  const Record& value = record::get(event, key);
  if (value.is_string()) {
    return value.get<std::string>();
  }
  // Numbers go through the shared number formatter so that a numeric field can be part of a name.
  // Booleans, lists and records fall through to nothing.
  if (value.is_number()) {
    return record::numberToText(value.get<double>());
  }
  return std::nullopt;
}

// Missing parts are skipped without leaving a blank, so a name always results, at the least
// "Gameplay". Mode "Quest Mode", topic "Zap" and event "Used" give "Gameplay Quest Mode Zap Used".
std::string gameplayName(const Record& event, bool withDetails) {
  std::string name = "Gameplay";
  for (const std::string_view key : {"mode", "topic", "event", "details"}) {
    // Leaving the loop here drops nothing else because details is the last key; a key added after
    // it would be lost whenever details are not wanted.
    if (key == "details" && !withDetails) {
      break;
    }
    if (const auto part = nameText(event, key)) {
      name += ' ';
      name += *part;
    }
  }
  return name;
}

std::optional<std::string> uiName(const Record& event, bool withDetails) {
  const std::string type = record::text(event, "event");
  const auto element = nameText(event, "element");
  const Record& kind = record::get(event, "type");
  // Here type holds the event field, while kind is the field called type. The kind must be text; a
  // number is refused, although the element may be one.
  if (type == "close" || !element || !kind.is_string()) {
    return std::nullopt;
  }
  std::string name = "UI " + *element;
  std::string word = kind.get<std::string>();
  // The kind "other" adds no word. Otherwise its first letter is raised: element "More Games",
  // type "button" and event "tap" give "UI More Games Button Tapped". An event other than display
  // or tap still gets a name, without a closing verb.
  if (word != "other") {
    if (!word.empty()) {
      // The cast to unsigned char is needed because toupper is undefined for negative values,
      // which a plain char can hold for bytes outside ASCII.
      word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    }
    name += ' ';
    name += word;
  }
  if (type == "display") {
    name += " Displayed";
  } else if (type == "tap") {
    name += " Tapped";
  }
  if (withDetails) {
    if (const auto details = nameText(event, "details")) {
      name += ' ';
      name += *details;
    }
  }
  return name;
}

std::optional<std::string> statisticsName(std::string_view cls, const Record& event) {
  if (cls == "gameplay") {
    return gameplayName(event, true);
  }
  if (cls == "ui") {
    return uiName(event, true);
  }
  if (cls == "scene") {
    return sceneName(event);
  }
  // This class brings its own finished name: the event field is used whole, with no prefix or word
  // table.
  if (cls == "stats") {
    return nameText(event, "event");
  }
  if (cls == "app") {
    return appName(event);
  }
  if (cls == "currency") {
    return currencyName(event);
  }
  if (cls == "facebook") {
    return facebookName(event);
  }
  if (cls == "iap") {
    return iapName(event);
  }
  if (cls == "scores") {
    return scoresName(event);
  }
  if (cls == "twitter") {
    return twitterName(event);
  }
  // "ad", "info", "options", "remoteConfig" and "sync" are sent to the analytics services only.
  return std::nullopt;
}

}  // namespace zarnick::analytics
