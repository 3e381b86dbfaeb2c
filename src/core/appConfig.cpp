#include "core/appConfig.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/storage.hpp"

namespace zarnick::core {

namespace {

constexpr const char* kCacheFile = "app_config.txt";

const char* kindOf(const Record& value) {
  if (value.is_object()) {
    return "a section";
  }
  if (value.is_array()) {
    return "a list";
  }
  if (value.is_number()) {
    return "a number";
  }
  if (value.is_string()) {
    return "a text";
  }
  if (value.is_boolean()) {
    return "true or false";
  }
  return "nothing";
}

bool sameKind(const Record& a, const Record& b) {
  return (a.is_object() && b.is_object()) || (a.is_array() && b.is_array()) ||
         (a.is_number() && b.is_number()) || (a.is_string() && b.is_string()) ||
         (a.is_boolean() && b.is_boolean());
}

std::string mismatch(const std::string& where, const Record& value, const Record& model) {
  return "Configuration value " + where + " is " + kindOf(value) + " where " + kindOf(model) + " belongs";
}

// Where a list of texts belongs, one text reads as a list of that text (the server's documents write
// a single criterion or scene name that way).
bool isTextForTextList(const Record& value, const Record& model) {
  return value.is_string() && model.is_array() && !model.empty() && model[0].is_string();
}

Record checkList(const Record& list, const Record& model, const std::string& where, const Logger& log,
                 const LogPrefix& prefix);

// A list element is taken as sent, never filled in: it must have the kind of the built-in list's
// first element; in a section, each key the model knows must have the model's kind (a nested list is
// checked in turn, element by element) while keys the model does not know are kept and keys left out
// stay out. Nothing when the element does not fit; `why` says where.
std::optional<Record> checkElement(const Record& value, const Record& model, const std::string& where,
                                   const Logger& log, const LogPrefix& prefix, std::string& why) {
  if (isTextForTextList(value, model)) {
    return Record::array({value});
  }
  if (record::isNothing(value) || !sameKind(value, model)) {
    why = mismatch(where, value, model);
    return std::nullopt;
  }
  if (model.is_array()) {
    return checkList(value, model, where, log, prefix);
  }
  if (!model.is_object()) {
    return value;
  }
  Record result = value;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (record::isNothing(*it)) {
      result.erase(it.key());  // a null key is an absent key
    }
  }
  for (auto it = model.begin(); it != model.end(); ++it) {
    const Record& field = record::get(value, it.key());
    if (record::isNothing(field)) {
      continue;
    }
    auto checked = checkElement(field, *it, where + "." + it.key(), log, prefix, why);
    if (!checked) {
      return std::nullopt;
    }
    result[it.key()] = std::move(*checked);
  }
  return result;
}

// A list as sent, element by element; an element that does not fit is left out with a log line.
Record checkList(const Record& list, const Record& model, const std::string& where, const Logger& log,
                 const LogPrefix& prefix) {
  if (model.empty()) {
    return list;
  }
  Record result = Record::array();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string at = where + "[" + std::to_string(i + 1) + "]";
    std::string why;
    if (auto element = checkElement(list[i], model[0], at, log, prefix, why)) {
      result.push_back(std::move(*element));
    } else {
      std::string line = "Configuration list element ";
      line.append(at).append(" is left out: ").append(why);
      log.log(prefix, line);
    }
  }
  return result;
}

// The value with the default underneath. Fixed sections are resolved key by key, down to their leaves
// (keys without a default are kept as sent); a list is taken as sent and checked element by element
// (see checkElement); any other value must have the default's kind. A null value is an absent one.
Record resolve(const Record& value, const Record& fallback, const std::string& where, const Logger& log,
               const LogPrefix& prefix) {
  if (record::isNothing(fallback)) {
    return value;
  }
  if (record::isNothing(value)) {
    return fallback;
  }
  if (isTextForTextList(value, fallback)) {
    return Record::array({value});
  }
  if (!sameKind(value, fallback)) {
    log.log(prefix, mismatch(where, value, fallback) + "; using the built-in default");
    return fallback;
  }
  if (fallback.is_array()) {
    return checkList(value, fallback, where, log, prefix);
  }
  if (!fallback.is_object()) {
    return value;
  }
  Record result = Record::object();
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!record::isNothing(*it) && !fallback.contains(it.key())) {
      result[it.key()] = *it;
    }
  }
  for (auto it = fallback.begin(); it != fallback.end(); ++it) {
    result[it.key()] = resolve(record::get(value, it.key()), *it, where + "." + it.key(), log, prefix);
  }
  return result;
}

}  // namespace

AppConfig::AppConfig(AppConfigServices services, Record defaults)
    : s_(services), defaults_(defaults.is_object() ? std::move(defaults) : Record::object()) {}

void AppConfig::setParams(const Record& params, bool reset) {
  static const Record kDefaults = {{"testGroup", "A"},          {"resumeEvent", "applicationResume"},
                                   {"connectTimeoutMs", 10000}, {"timeoutMs", 30000},
                                   {"retryDelayMs", 1000},      {"maxRetries", 2}};
  params_ = record::overlaid(reset ? kDefaults : params_, params);
}

void AppConfig::initialize(const Record& params) {
  // A second initialize starts over: the first one's listener, timer and downloads end.
  scope_.reset();
  setParams(params, true);
  const std::string version = param("version");
  defaults_["version"] = version;

  const auto cached = s_.storage.load({.filename = kCacheFile});
  const Record& cache = cached.value;
  if (cache.is_object()) {
    s_.log.log(prefix(), "Loaded last known app configuration from file");
    // A cache is only ever written with a valid record; one that is not (an older game's cache) is
    // treated like a cache for another version.
    if (record::text(cache, "version") == version && updateFrequencyOf(cache)) {
      s_.log.log(prefix(), "Last known app configuration file matches the current app version");
      makeCurrent(cache);
    } else {
      s_.log.log(prefix(), "Last known app configuration file is an older version.  Using defaults");
      makeCurrent(defaults_);
    }
  } else {
    s_.log.log(prefix(), "Unable to load last known app configuration from file.  Using defaults");
    makeCurrent(defaults_);
  }
  armRefreshTimer();

  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    if (record::text(event, "type") == param("resumeEvent")) {
      download();
    }
  });
  download();
  saveCache(current_);
}

const Record& AppConfig::get(std::string_view section) const {
  return record::get(resolved_, section);
}

const Record& AppConfig::at(std::initializer_list<std::string_view> path) const {
  return record::path(resolved_, path);
}

double AppConfig::number(std::initializer_list<std::string_view> path, double fallback) const {
  const Record& value = at(path);
  return value.is_number() ? value.get<double>() : fallback;
}

std::string AppConfig::text(std::initializer_list<std::string_view> path, std::string_view fallback) const {
  const Record& value = at(path);
  return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

bool AppConfig::flag(std::initializer_list<std::string_view> path, bool fallback) const {
  const Record& value = at(path);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

void AppConfig::resetAppConfig() {
  saveCache(Record::object());
}

Record AppConfig::withDefaults(const Record& record, const Record& defaults, const Logger& log,
                               const LogPrefix& prefix) {
  return resolve(record, defaults, "configuration", log, prefix);
}

std::optional<double> AppConfig::updateFrequencyOf(const Record& candidate) {
  // The refresh timer repeats at this period: zero, a negative number or anything that is not a
  // number would make it fire every frame, a download storm against the server. (A positive period
  // below kMinUpdateFrequency is valid and reads as that floor.)
  const Record& value = record::get(candidate, "updateFrequency");
  if (!value.is_number()) {
    return std::nullopt;
  }
  const double seconds = value.get<double>();
  if (!std::isfinite(seconds) || seconds <= 0) {
    return std::nullopt;
  }
  return seconds;
}

Record AppConfig::candidateFrom(const Record& document, const std::string& version,
                                const std::string& testGroup) {
  const Record& entry = record::get(document, version);
  const Record& base = record::get(entry, "default");
  if (!base.is_object()) {
    return nullptr;
  }
  Record candidate = base;
  const Record& group = record::get(entry, testGroup);
  if (group.is_object()) {
    record::setTable(candidate, group);
  }
  return candidate;
}

void AppConfig::download() {
  s_.log.log(prefix(), "Attempting to update to the latest app configuration on the server");
  attempt(0);
}

void AppConfig::attempt(int retries) {
  platform::HttpRequest request;
  // The time in the query keeps caches on the way from answering with an old copy.
  request.url = param("url") + "?" + std::to_string(s_.clock.epochWholeSeconds());
  request.connectTimeoutMs = static_cast<long>(record::number(params_, "connectTimeoutMs", 10000));
  request.timeoutMs = static_cast<long>(record::number(params_, "timeoutMs", 30000));
  scope_.send(s_.http, std::move(request),
              [this, retries](const platform::HttpResponse& response) { onResponse(retries, response); });
}

void AppConfig::onResponse(int retries, const platform::HttpResponse& response) {
  if (response.isError || response.status != 200) {
    // The cause goes on the same line, so a log shows why every attempt failed.
    const std::string cause =
        response.isError ? response.errorMessage : "HTTP status " + std::to_string(response.status);
    if (retries < static_cast<int>(record::number(params_, "maxRetries", 2))) {
      s_.log.log(prefix(), "Unable to download a new app configuration table from the server; will retry",
                 cause);
      scope_.after(s_.timers, record::number(params_, "retryDelayMs", 1000),
                   [this, retries] { attempt(retries + 1); });
      return;
    }
    s_.log.log(prefix(), "Unable to download a new app configuration table from the server; out of retries",
               cause);
    sendEvent("download", true);
    return;
  }
  s_.log.log(prefix(), "Downloaded a new app configuration table from the server");
  sendEvent("download", false);
  validate(response.body);
}

void AppConfig::validate(const std::string& body) {
  const record::Decoded document = record::decodeChecked(body);
  const std::string version = param("version");
  Record candidate = candidateFrom(document.value, version, param("testGroup"));
  std::string why;
  if (!document.error.empty()) {
    why = "the document is " + document.error;
  } else if (!candidate.is_object()) {
    why = "no default record for version " + version;
  } else if (!updateFrequencyOf(candidate)) {
    why = "no positive number of seconds in updateFrequency";
  }
  if (!why.empty()) {
    s_.log.log(prefix(), "Downloaded app configuration table does not appear to be valid", why);
    sendEvent("validate", true);
    return;
  }
  makeCurrent(std::move(candidate));
  saveCache(current_);
  armRefreshTimer();
  s_.log.log(prefix(), "Downloaded app configuration is valid");
  sendEvent("validate", false);
}

void AppConfig::makeCurrent(Record record) {
  current_ = std::move(record);
  resolved_ = withDefaults(current_, defaults_, s_.log, prefix());
  // A tiny period would download every frame or so, a storm against the server: it reads as the floor.
  const double seconds =
      updateFrequencyOf(resolved_).value_or(record::number(defaults_, "updateFrequency", 3600));
  if (seconds < kMinUpdateFrequency) {
    s_.log.log(prefix(), "Configured updateFrequency " + record::numberToText(seconds) +
                             " is below the floor; using " + record::numberToText(kMinUpdateFrequency) +
                             " seconds");
  }
  resolved_["updateFrequency"] = std::max(seconds, kMinUpdateFrequency);
  loaded_ = true;
}

void AppConfig::armRefreshTimer() {
  s_.timers.cancel(refreshTimer_);
  refreshSeconds_ = record::number(resolved_, "updateFrequency", kMinUpdateFrequency);
  refreshTimer_ = scope_.every(s_.timers, 1000 * refreshSeconds_, platform::Timers::kForever,
                               [this](const platform::TimerEvent&) { download(); });
  s_.log.log(prefix(),
             "Setting updates to occur every " + record::numberToText(refreshSeconds_) + " seconds");
}

void AppConfig::sendEvent(std::string_view event, bool isError) {
  s_.bus.dispatch(Record{
      {"name", "remoteConfig"}, {"remoteConfigName", "appConfig"}, {"event", event}, {"isError", isError}});
}

void AppConfig::saveCache(const Record& record) const {
  s_.storage.save({.filename = kCacheFile, .data = record});
}

}  // namespace zarnick::core
