/*
 * Turns one application event into the name, parameters and profile edits that a service receives.
 * The dispatcher at the end picks a builder by event class; the builders start from a name, add
 * the parameters that are present and give nothing when the event cannot be named. Names come
 * either from the event's own fields or from the statistics name in the context, which the caller
 * works out beforehand. The count edits read the usage statistics at that moment, so the caller
 * has to count the event first if the number is to include it. No state is kept between calls.
 */
#include "analytics/formatters.hpp"

#include <cmath>

#include "analytics/mixpanelManager.hpp"
#include "analytics/statisticsNames.hpp"
#include "core/plimLib.hpp"
#include "core/stats.hpp"

namespace zarnick::analytics {

namespace {

// A one-level copy of the event's own parameters.
Record copyParams(const Record& event) {
  const Record& params = record::get(event, "params");
  // Anything but an object gives an empty object, so callers can add keys without a check.
  return params.is_object() ? core::plimLib::simpleCopy(params) : Record::object();
}

// Keeps the rule that absent values are missing keys: a value that is nothing is never written,
// not even as null.
void put(Record& params, const std::string& key, const Record& value) {
  if (!record::isNothing(value)) {
    params[key] = value;
  }
}

Formatted named(std::string name, Record params = Record::object()) {
  Formatted out;
  out.name = std::move(name);
  out.params = std::move(params);
  return out;
}

std::int64_t countOf(const FormatContext& context) {
  // Only the gameplay branch can get here without a statistics name; its count edit then sets 0.
  return context.statisticsName ? context.stats.getEventStats(*context.statisticsName).total.count : 0;
}

// "# " + the event name, set to the total count of the event's statistics name.
void addCountEdit(Formatted& out, const FormatContext& context) {
  // For a name "Foo" counted three times this sets "# Foo" to 3. It is the absolute total and not
  // an increment, so a lost or repeated edit is put right by the next one.
  out.edits.push_back({"set", Record{{"# " + out.name, countOf(context)}}});
}

std::optional<Formatted> adEvent(const Record& event) {
  const auto status = nameText(event, "event");
  const auto type = nameText(event, "adType");
  // Both parts are needed, as the name is the two joined by a space; with either missing there is
  // no event.
  if (!status || !type) {
    return std::nullopt;
  }
  Formatted out = named(*status + " " + *type);
  put(out.params, "Ad Service", record::get(event, "adService"));
  put(out.params, "Reason", record::get(event, "reason"));
  return out;
}

std::optional<Formatted> facebookEvent(Service service, const Record& event, const FormatContext& context) {
  if (!context.statisticsName) {
    return std::nullopt;
  }
  Formatted out = named(*context.statisticsName);
  const std::string type = record::text(event, "event");
  // A type outside these three still gives an event, with its name and no parameters.
  if (type == "feed") {
    put(out.params, "Type", record::get(event, "type"));
    put(out.params, "Value", record::get(event, "value"));
  } else if (type == "dialog") {
    put(out.params, "Type", record::get(event, "type"));
    put(out.params, "Requests", record::get(event, "num"));
  } else if (type == "request") {
    put(out.params, "Type", record::get(event, "type"));
  }
  // "request" gets no count edit although it has a parameter; "post" gets the edit although it has
  // none.
  if (service == Service::Mixpanel && (type == "post" || type == "feed" || type == "dialog")) {
    addCountEdit(out, context);
  }
  return out;
}

std::optional<Formatted> iapEvent(Service service, const Record& event, const FormatContext& context) {
  // Purchases and refunds are both "transaction" events here; the separate `type` field tells them
  // apart further down.
  if (record::text(event, "event") != "transaction" || !context.statisticsName) {
    return std::nullopt;
  }
  Formatted out = named(*context.statisticsName);
  put(out.params, "Product", record::get(event, "productID"));
  put(out.params, "Value", record::get(event, "value"));
  // "Type" and "Message" describe an error. The event's own `type` is not sent as a parameter; it
  // only decides whether there are edits.
  put(out.params, "Type", record::get(event, "errorType"));
  put(out.params, "Message", record::get(event, "errorMessage"));
  const std::string type = record::text(event, "type");
  if (service == Service::Mixpanel && (type == "purchase" || type == "refund")) {
    Record transaction{{"$time", timeInMixpanelFormat(context.nowSeconds)}};
    const Record& value = record::get(event, "value");
    if (value.is_number()) {
      // The sign comes from the type alone, whatever sign the event carries: a refund of 4.99 or
      // of -4.99 gives -4.99, and a purchase gives 4.99. A value that is not a number leaves
      // "$amount" out, but the transaction is still appended.
      const double amount = std::fabs(value.get<double>());
      transaction["$amount"] = type == "refund" ? -amount : amount;
    }
    put(transaction, "Product", record::get(event, "productID"));
    out.edits.push_back({"append", Record{{"$transactions", transaction}}});
    Record purchase = Record::object();
    put(purchase, "Purchases", record::get(event, "productID"));
    out.edits.push_back({"append", purchase});
    // Set only here, so transactions are the one kind of edit marked to go out at once.
    out.now = true;
  }
  return out;
}

std::optional<Formatted> remoteConfigEvent(const Record& event) {
  const std::string source = record::text(event, "remoteConfigName");
  std::string name;
  if (source == "appConfig") {
    name = "App Config Updated";
  } else if (source == "adConfig") {
    name = "Ad Config Updated";
  } else {
    return std::nullopt;
  }
  const std::string type = record::text(event, "event");
  const bool failed = record::truthy(event, "isError");
  // An error shows only for the two steps that have a word for it: a failed download is "Failed"
  // and a failed validation "Invalid". Every other combination gives "Success".
  const char* status = failed && type == "download"   ? "Failed"
                       : failed && type == "validate" ? "Invalid"
                                                      : "Success";
  return named(name, Record{{"Status", status}});
}

std::optional<Formatted> sceneEvent(Service service, const Record& event, const FormatContext& context) {
  if (!context.statisticsName) {
    return std::nullopt;
  }
  Formatted out = named(*context.statisticsName);
  const Record& time = record::get(event, "time");
  // Only leaving a scene with a numeric time carries a duration; other scene events go out with
  // the name alone.
  if (record::text(event, "event") == "exit" && time.is_number()) {
    // Floored before the range is taken, so both values describe the same whole second: 12.9 is
    // sent as 12 and its range is that of 12.
    const double seconds = std::floor(time.get<double>());
    const bool flurry = service == Service::Flurry;
    out.params[flurry ? "Time" : "Time Spent in Scene"] = seconds;
    put(out.params, flurry ? "Time Range" : "Time Spent in Scene Range",
        Record(core::plimLib::getRange(5, seconds).value_or("")));
  }
  return out;
}

std::optional<Formatted> scoresEvent(const Record& event) {
  const std::string type = record::text(event, "event");
  if (type == "upload" || type == "download") {
    return named(type == "upload" ? "Leaderboard Upload" : "Leaderboard Download",
                 Record{{"status", record::truthy(event, "isError") ? "Failed" : "Succeeded"}});
  }
  // Passes on all of the event's `params`, whereas the "cheat" case below picks two fields from
  // the event itself.
  if (type == "qualified") {
    return named("Leaderboard Qualified", copyParams(event));
  }
  if (type == "cheat") {
    Formatted out = named("Leaderboard Cheated");
    put(out.params, "Owner", record::get(event, "owner"));
    put(out.params, "Time", record::get(event, "time"));
    return out;
  }
  return std::nullopt;
}

std::optional<Formatted> syncEvent(const Record& event) {
  const std::string type = record::text(event, "event");
  // Checked before the name is chosen, because the choice below takes everything but "download"
  // for an upload.
  if (type != "download" && type != "upload") {
    return std::nullopt;
  }
  return named(type == "download" ? "Sync Download" : "Sync Upload",
               Record{{"Status", record::truthy(event, "isError") ? "Failed" : "Succeeded"}});
}

std::optional<Formatted> twitterEvent(Service service, const Record& event, const FormatContext& context) {
  if (!context.statisticsName) {
    return std::nullopt;
  }
  Formatted out = named(*context.statisticsName);
  // Other events of this class go out with the name alone and without a count edit.
  if (record::text(event, "event") == "tweet") {
    put(out.params, "Type", record::get(event, "type"));
    put(out.params, "Value", record::get(event, "value"));
    if (service == Service::Mixpanel) {
      addCountEdit(out, context);
    }
  }
  return out;
}

}  // namespace

// The services share each branch, and `service` matters only where their output differs. A class
// that matches no branch falls through to the end and gives nothing.
std::optional<Formatted> format(Service service, std::string_view cls, const Record& event,
                                const FormatContext& context) {
  if (cls == "gameplay") {
    Formatted out = named(gameplayName(event, false), copyParams(event));
    if (service == Service::Mixpanel) {
      addCountEdit(out, context);
    }
    // Unlike the other classes this one gives an event for any input, as its name is not optional.
    return out;
  }
  if (cls == "ui") {
    const auto name = uiName(event, false);
    if (!name) {
      return std::nullopt;
    }
    return named(*name, copyParams(event));
  }
  if (cls == "scene") {
    return sceneEvent(service, event, context);
  }
  if (cls == "app" || cls == "currency") {
    if (!context.statisticsName) {
      return std::nullopt;
    }
    // The statistics name is used unchanged as the event name, so renaming a statistic renames the
    // event for both services too.
    return named(*context.statisticsName, copyParams(event));
  }
  if (cls == "ad") {
    return adEvent(event);
  }
  if (cls == "facebook") {
    return facebookEvent(service, event, context);
  }
  if (cls == "iap") {
    return iapEvent(service, event, context);
  }
  if (cls == "info") {
    // Sent to the events client only; the batched service gets nothing for this class.
    if (service != Service::Flurry) {
      return std::nullopt;
    }
    const auto type = nameText(event, "type");
    return named(type ? "Info " + *type : "Info", copyParams(event));
  }
  if (cls == "options") {
    const auto option = nameText(event, "option");
    if (!option) {
      return std::nullopt;
    }
    return named("Options " + *option, copyParams(event));
  }
  if (cls == "remoteConfig") {
    return remoteConfigEvent(event);
  }
  if (cls == "scores") {
    return scoresEvent(event);
  }
  if (cls == "sync") {
    return syncEvent(event);
  }
  if (cls == "twitter") {
    return twitterEvent(service, event, context);
  }
  // "stats" events are counted only.
  return std::nullopt;
}

}  // namespace zarnick::analytics
