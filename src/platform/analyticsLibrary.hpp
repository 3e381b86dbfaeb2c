// The platform's analytics library: one provider at a time, started with the provider's name and the
// build's API key, then fire-and-forget events made of a name and a flat record of texts and numbers.
// Its queueing and delivery are the library's own business; nothing is ever reported back.
//
// The desktop has no such library, so RecordingAnalyticsLibrary stands in for it: it keeps the latest
// events for tests and, when given a log, writes each one as a JSON line under its prefix.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "platform/log.hpp"
#include "platform/record.hpp"

namespace zarnick::platform {

class AnalyticsLibrary {
 public:
  virtual ~AnalyticsLibrary() = default;
  // A missing key is allowed: builds for platforms the provider does not serve have none.
  virtual void init(std::string_view provider, const std::optional<std::string>& key) = 0;
  virtual void logEvent(std::string_view name, Record params) = 0;
};

struct AnalyticsLibraryEvent {
  std::string name;
  Record params;
};

class RecordingAnalyticsLibrary final : public AnalyticsLibrary {
 public:
  static constexpr std::size_t kDefaultKeep = 1000;

  // log: where each event is written as a JSON line (development builds); nullptr writes nothing.
  explicit RecordingAnalyticsLibrary(const Log* log = nullptr,
                                     std::string prefix = "FLURRY:", std::size_t keep = kDefaultKeep);

  void init(std::string_view provider, const std::optional<std::string>& key) override;
  // Events before init are dropped, as a library that was never started would.
  void logEvent(std::string_view name, Record params) override;

  [[nodiscard]] bool started() const { return started_; }
  [[nodiscard]] const std::string& provider() const { return provider_; }
  [[nodiscard]] const std::optional<std::string>& key() const { return key_; }
  // The latest events, oldest first; at most `keep` of them.
  [[nodiscard]] const std::deque<AnalyticsLibraryEvent>& events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  const Log* log_;
  std::string prefix_;
  std::size_t keep_;
  bool started_ = false;
  std::string provider_;
  std::optional<std::string> key_;
  std::deque<AnalyticsLibraryEvent> events_;
};

// Whether a field name says it holds a credential: it contains "token", "key", "secret" or
// "password", in any letter case.
[[nodiscard]] bool isSecretName(std::string_view name);
// The value with every field of a secret name removed, at any depth; for debug prints.
[[nodiscard]] Record withoutSecrets(const Record& value);

}  // namespace zarnick::platform
