/*
 * Keeps one ad configuration record in force and replaces it whenever a newer valid one arrives.
 * At start the cached record is used if its version matches; a download then follows at once, on
 * each refresh period and on each resume event. A response passes from attempt to onResponse to
 * validate, and only a record that passes there becomes current, is cached and sets the timer
 * again. Both the cache and the server path go through makeCurrent, so the getters read cleaned
 * weights. Nothing is served from the record until initialize has run and a record is loaded.
 */
#include "ads/adConfig.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "core/storage.hpp"

namespace zarnick::ads {

namespace {

constexpr const char* kCacheFile = "ad_config.txt";
constexpr const char* kRemoteConfigName = "adConfig";
constexpr double kMaxWeight = 2147483647;

// 0 and 3.0 pass; 2.5, -1 and the text "3" do not.
bool isWholeWeight(const Record& value) {
  if (!value.is_number()) {
    return false;
  }
  const double weight = value.get<double>();
  // The draw adds weights up: each must fit a 32-bit count so the sum of many cannot overflow.
  return std::isfinite(weight) && weight >= 0 && weight <= kMaxWeight && std::floor(weight) == weight;
}

// Drops every weight that is not a whole number of 0 or more, so the draw never meets one.
void cleanWeights(Record& record, const core::Logger& log, const core::LogPrefix& prefix) {
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    Record* priorities = nullptr;
    // Each key is tested before it is indexed, because [] on a JSON object that is not const would
    // add a missing key as null and so alter the record.
    if (record.contains(platform) && record[platform].is_object() &&
        record[platform].contains("servicePriorities") && record[platform]["servicePriorities"].is_object()) {
      priorities = &record[platform]["servicePriorities"];
    }
    if (priorities == nullptr) {
      continue;
    }
    for (auto country = priorities->begin(); country != priorities->end(); ++country) {
      if (!country->is_object()) {
        continue;
      }
      for (auto type = country->begin(); type != country->end(); ++type) {
        if (!type->is_object()) {
          continue;
        }
        // The names are gathered first and erased after the loop, since erasing an entry while
        // iterating would invalidate the iterator in use.
        std::vector<std::string> dropped;
        for (auto weight = type->begin(); weight != type->end(); ++weight) {
          if (!isWholeWeight(*weight)) {
            dropped.push_back(weight.key());
          }
        }
        for (const std::string& network : dropped) {
          log.log(prefix,
                  "Weight of " + network + " for " + type.key() + " in " + country.key() + " on " + platform +
                      " is not a whole number of 0 or more; dropped",
                  record::toText((*type)[network]));
          type->erase(network);
        }
      }
    }
  }
}

}  // namespace

// Anything other than an object becomes an empty table, so later lookups simply find nothing.
AdConfig::AdConfig(AdConfigServices services, Record adNetworkIds)
    : s_(services), ids_(adNetworkIds.is_object() ? std::move(adNetworkIds) : Record::object()) {}

// Only the presence of the four values is checked, not their types, so readers still have to check
// what they get.
bool AdConfig::isValidRecord(const Record& record) {
  if (!record.is_object()) {
    return false;
  }
  return std::ranges::all_of(
      std::vector<const char*>{"firstDisplay", "timeouts", "showFrequency", "refreshFrequency"},
      [&](const char* key) { return !record::isNothing(record::get(record, key)); });
}

// For example 900 stays 900, 30 is raised to 60, and -5 or the text "900" gives 600.
double AdConfig::updateFrequencyOf(const Record& record) {
  const Record& value = record::get(record, "updateFrequency");
  if (!value.is_number()) {
    return kDefaultUpdateFrequency;
  }
  const double seconds = value.get<double>();
  // Zero, a negative number or a tiny one would make the repeating timer download every frame or so.
  if (!std::isfinite(seconds) || seconds <= 0) {
    return kDefaultUpdateFrequency;
  }
  return std::max(seconds, kMinUpdateFrequency);
}

void AdConfig::initialize(AdConfigParams params) {
  // Ending the scope first stops the earlier timer, listener and requests before the parameters
  // they read are replaced.
  scope_.reset();
  params_ = std::move(params);
  loaded_ = false;
  current_ = nullptr;
  refreshTimer_ = {};

  const Record cached = s_.storage.load({.filename = kCacheFile}).value;
  if (record::isNothing(cached)) {
    s_.log.log(params_.logPrefix, "Unable to load last known ad configuration from file");
  } else {
    s_.log.log(params_.logPrefix, "Loaded last known ad configuration from file");
    // This reads the record's own version field, while validate picks a record by its key in the
    // document. A record therefore needs both to be usable again after a restart.
    if (!cached.is_object() || record::text(cached, "version") != params_.version) {
      s_.log.log(
          params_.logPrefix,
          "Last known ad configuration file is an older version.  Deleting it and waiting for server update");
      resetAdConfig();
    } else {
      makeCurrent(cached);
    }
  }
  // Armed even with no record loaded, at the default period, so updates go on if the first
  // download fails.
  armRefreshTimer();
  scope_.onEach(s_.bus, "system", [this](const Record& event) {
    if (record::text(event, "type") == params_.resumeEvent) {
      download();
    }
  });
  download();
}

// The reference may point into current_, which the next valid download replaces. Copy a value that
// must outlast that.
const Record& AdConfig::get(std::string_view key) const {
  static const Record kNothing;
  return loaded_ ? record::get(current_, key) : kNothing;
}

const Record& AdConfig::getAdServicePriorities(const PriorityQuery& query) const {
  static const Record kNothing;
  if (!loaded_ || query.platform.empty()) {
    return kNothing;
  }
  const Record& priorities = record::path(current_, {query.platform, "servicePriorities"});
  // The simulator never falls back to "default": without a "US" list it gets nothing.
  if (query.isSimulator) {
    return record::get(priorities, "US");
  }
  if (!query.country.empty()) {
    // The lists are not merged: an ad type missing from the country's own list is not filled in
    // from "default".
    const Record& country = record::get(priorities, query.country);
    if (!record::isNothing(country)) {
      return country;
    }
  }
  return record::get(priorities, "default");
}

// Reads only the built-in table, so it works before initialize and does not change with downloads.
const Record& AdConfig::getID(std::string_view platform, std::string_view serviceName,
                              std::string_view idType) const {
  return record::path(ids_, {platform, serviceName, idType});
}

bool AdConfig::isSupported(std::string_view platform, std::string_view serviceName) const {
  return record::get(record::get(ids_, platform), serviceName).is_object();
}

void AdConfig::resetAdConfig() const {
  s_.storage.save({.filename = kCacheFile, .data = nullptr});
}

void AdConfig::download() {
  s_.log.log(params_.logPrefix, "Attempting to update to the latest ad configuration on the server");
  attempt(0);
}

// The retry count travels through the callbacks instead of a field, so overlapping downloads
// cannot use up each other's retries. The URL must carry no query of its own, since "?" is added
// here.
void AdConfig::attempt(int retries) {
  platform::HttpRequest request;
  // The time in the query keeps caches on the way from answering with an old copy.
  request.url = params_.url + "?" + std::to_string(s_.clock.epochWholeSeconds());
  request.connectTimeoutMs = params_.connectTimeoutMs;
  request.timeoutMs = params_.timeoutMs;
  scope_.send(s_.http, std::move(request),
              [this, retries](const platform::HttpResponse& response) { onResponse(retries, response); });
}

// With maxRetries at 2, attempts 0 and 1 each schedule another and attempt 2 gives up: three
// requests in all. Listeners hear of a failure once, after the last attempt. Any status other than
// 200 counts as a failure.
void AdConfig::onResponse(int retries, const platform::HttpResponse& response) {
  if (response.isError || response.status != 200) {
    const std::string cause =
        response.isError ? response.errorMessage : "HTTP status " + std::to_string(response.status);
    if (retries < params_.maxRetries) {
      s_.log.log(params_.logPrefix,
                 "Unable to download a new ad configuration table from the server; will retry", cause);
      scope_.after(s_.timers, params_.retryDelayMs, [this, retries] { attempt(retries + 1); });
      return;
    }
    s_.log.log(params_.logPrefix,
               "Unable to download a new ad configuration table from the server; out of retries", cause);
    sendEvent("download", true);
    return;
  }
  s_.log.log(params_.logPrefix, "Downloaded a new ad configuration table from the server");
  // Sent before the body is looked at, so a listener to this event still reads the previous
  // record; "validate" tells when the new one is in force.
  sendEvent("download", false);
  validate(response.body);
}

// Returning early on an invalid candidate leaves the current record, the cache file and the
// running timer untouched.
void AdConfig::validate(const std::string& body) {
  const Record document = record::decode(body);
  const Record& candidate = record::get(document, params_.version);
  if (!isValidRecord(candidate)) {
    s_.log.log(params_.logPrefix, "Downloaded ad configuration table does not appear to be valid");
    sendEvent("validate", true);
    return;
  }
  s_.log.log(params_.logPrefix, "Downloaded ad configuration table is valid");
  // Current before it is announced, so a listener reads the new record.
  makeCurrent(candidate);
  // Saves current_ rather than the candidate, so the cache holds the cleaned weights.
  s_.storage.save({.filename = kCacheFile, .data = current_});
  // Must follow makeCurrent, because the period is read from current_. It also restarts the wait
  // from now.
  armRefreshTimer();
  sendEvent("validate", false);
}

void AdConfig::makeCurrent(Record record) {
  cleanWeights(record, s_.log, params_.logPrefix);
  current_ = std::move(record);
  loaded_ = true;
}

void AdConfig::armRefreshTimer() {
  // Without this cancel, each valid download would leave one more repeating timer running.
  s_.timers.cancel(refreshTimer_);
  refreshSeconds_ = loaded_ ? updateFrequencyOf(current_) : kDefaultUpdateFrequency;
  // The timer takes milliseconds: 600 seconds become 600000.
  refreshTimer_ = scope_.every(s_.timers, 1000 * refreshSeconds_, platform::Timers::kForever,
                               [this](const platform::TimerEvent&) { download(); });
  s_.log.log(params_.logPrefix,
             "Setting updates to occur every " + record::numberToText(refreshSeconds_) + " seconds");
}

void AdConfig::sendEvent(std::string_view event, bool isError) {
  s_.bus.dispatch(Record{{"name", "remoteConfig"},
                         {"remoteConfigName", kRemoteConfigName},
                         {"event", event},
                         {"isError", isError}});
}

}  // namespace zarnick::ads
