/*
 * Keeps analytics events in a bounded in-memory queue and, when a log was given, echoes each one
 * there as JSON. init has to come first, because logEvent drops whatever arrives before it. The
 * log line passes through withoutSecrets, which walks the record and asks isSecretName about each
 * field, while the queue keeps the parameters as they came.
 */
#include "platform/analyticsLibrary.hpp"

#include <algorithm>
#include <cctype>
#include <utility>

namespace zarnick::platform {

RecordingAnalyticsLibrary::RecordingAnalyticsLibrary(const Log* log, std::string prefix, std::size_t keep)
    : log_(log), prefix_(std::move(prefix)), keep_(std::max<std::size_t>(keep, 1)) {}

void RecordingAnalyticsLibrary::init(std::string_view provider, const std::optional<std::string>& key) {
  started_ = true;
  provider_ = std::string(provider);
  key_ = key;
  if (log_) {
    // The key itself is never written out.
    log_->write(prefix_ + "\tstarted provider " + provider_ + (key ? " with a key" : " without a key"));
  }
}

void RecordingAnalyticsLibrary::logEvent(std::string_view name, Record params) {
  if (!started_) {
    if (log_) {
      log_->write(prefix_ + "\tnot started; dropped " + std::string(name));
    }
    return;
  }
  // Evicting before the append keeps the size at or below keep_, which the constructor holds to at
  // least 1.
  if (events_.size() >= keep_) {
    events_.pop_front();
  }
  if (log_) {
    log_->write(prefix_ + "\t" +
                record::encode(Record{{"event", std::string(name)}, {"params", withoutSecrets(params)}}));
  }
  // The move comes last because the log line above still reads params. Parameters that are not an
  // object are stored as an empty one.
  events_.push_back({std::string(name), params.is_object() ? std::move(params) : Record::object()});
}

// This is a substring match, so "apiKey" counts, and so does "monkeyCount", which contains "key".
bool isSecretName(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const std::string_view word : {"token", "key", "secret", "password"}) {
    if (lower.find(word) != std::string::npos) {
      return true;
    }
  }
  return false;
}

Record withoutSecrets(const Record& value) {
  if (value.is_object()) {
    Record out = Record::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      // A secret name drops its whole subtree, not just a text value.
      if (!isSecretName(it.key())) {
        out[it.key()] = withoutSecrets(*it);
      }
    }
    return out;
  }
  if (value.is_array()) {
    Record out = Record::array();
    for (const Record& element : value) {
      out.push_back(withoutSecrets(element));
    }
    return out;
  }
  return value;
}

}  // namespace zarnick::platform
