// The remote configuration: every tunable number and text of the game. It starts from the built-in
// defaults, takes the copy cached at the previous run when that copy was made for the running
// version, and downloads the server's document at start, on a repeating timer and on every resume
// event it is told to hear. The server's document holds one entry per app version: a "default" record
// and optional per-test-group sections that replace the default record's sections of the same name.
// A valid record (it names a positive number of seconds between refreshes) replaces the current one
// whole, is cached, and is announced with a "remoteConfig" event. A period below one minute reads as
// one minute. Every failed attempt is logged with its cause (the HTTP status or the transport error).
//
// Readers never meet a gap: the record they read has the built-in defaults underneath, leaf by leaf
// of the fixed sections. A key the current record leaves out or holds as null, or holds with another
// type than its default (a text where a number belongs, a list where a section belongs), reads as the
// default, and the mismatch is logged once when the record becomes current; one text where a list of
// texts belongs reads as a list of that text. Lists (rules, reminders, prices) are read as sent, never
// filled from the built-in elements: each element must fit the kinds of the built-in first element,
// and one that does not is left out with a log line. Sections without a built-in default (those only
// the server supplies) are read as the server sent them, and are absent when it sent none.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/plimLib.hpp"
#include "platform/clock.hpp"
#include "platform/eventBus.hpp"
#include "platform/http.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::core {

class Storage;

struct AppConfigServices {
  platform::Timers& timers;
  platform::EventBus& bus;
  platform::HttpClient& http;
  const platform::Clock& clock;
  Storage& storage;
  const Logger& log;
};

class AppConfig {
 public:
  // defaults: the built-in record (see appConfigDefaults()).
  AppConfig(AppConfigServices services, Record defaults);
  AppConfig(const AppConfig&) = delete;
  AppConfig& operator=(const AppConfig&) = delete;

  // Parameters: `url` (the document's address), `version` (the running app version), `testGroup`
  // ["A"], `resumeEvent` ["applicationResume"], `logPrefix` (text or false), and the request limits
  // `connectTimeoutMs` [10000], `timeoutMs` [30000], `retryDelayMs` [1000], `maxRetries` [2].
  void initialize(const Record& params);
  void setParams(const Record& params, bool reset = false);
  [[nodiscard]] const Record& params() const { return params_; }

  // One top-level value of the configuration in force, with the defaults underneath; nothing for a
  // key that neither the record nor the defaults hold. The reference is valid until the next record
  // becomes current (never during a reader's own call): read at the moment of use, do not keep it.
  [[nodiscard]] const Record& get(std::string_view section) const;
  // A value by key path ({"energy", "accrual", "seconds"}), defaults underneath.
  [[nodiscard]] const Record& at(std::initializer_list<std::string_view> path) const;
  [[nodiscard]] double number(std::initializer_list<std::string_view> path, double fallback = 0) const;
  [[nodiscard]] std::string text(std::initializer_list<std::string_view> path,
                                 std::string_view fallback = "") const;
  [[nodiscard]] bool flag(std::initializer_list<std::string_view> path, bool fallback = false) const;

  [[nodiscard]] bool isAppConfigLoaded() const { return loaded_; }
  // The current record itself, as it came from the defaults, the cache or the server.
  [[nodiscard]] const Record& getAppConfig() const { return current_; }
  // Saves an empty record over the cache, so the next start begins with the defaults.
  void resetAppConfig();
  // Starts one download (with its own retries).
  void download();

  // Seconds between refreshes at the least, whatever a record names.
  static constexpr double kMinUpdateFrequency = 60;

  [[nodiscard]] const Record& defaults() const { return defaults_; }
  [[nodiscard]] double refreshSeconds() const { return refreshSeconds_; }

  // The seconds between refreshes a record names, when they make a usable timer period.
  [[nodiscard]] static std::optional<double> updateFrequencyOf(const Record& candidate);
  // A record with the defaults underneath (see the top of this file); mismatches are logged.
  [[nodiscard]] static Record withDefaults(const Record& record, const Record& defaults, const Logger& log,
                                           const LogPrefix& prefix);
  // The record a server document gives for a version and test group; nothing when it has none.
  [[nodiscard]] static Record candidateFrom(const Record& document, const std::string& version,
                                            const std::string& testGroup);

 private:
  void attempt(int retries);
  void onResponse(int retries, const platform::HttpResponse& response);
  void validate(const std::string& body);
  void makeCurrent(Record record);
  void armRefreshTimer();
  void sendEvent(std::string_view event, bool isError);
  void saveCache(const Record& record) const;
  [[nodiscard]] std::string param(std::string_view key) const { return record::text(params_, key); }
  [[nodiscard]] LogPrefix prefix() const { return Logger::prefixOf(record::get(params_, "logPrefix")); }

  AppConfigServices s_;
  Record defaults_;
  Record params_ = Record::object();
  Record current_;
  Record resolved_ = Record::object();
  bool loaded_ = false;
  double refreshSeconds_ = 0;
  platform::TimerHandle refreshTimer_{};
  // Downloads, timers and the resume listener: nothing of them runs once the service is gone.
  platform::Scope scope_;
};

}  // namespace zarnick::core
