/*
 * Cleans an event's parameters, filters them by the configured name rules and hands the result to
 * the platform library. The logging call and the two static helpers share one routine and differ
 * only in whether values are converted and which rules take part. The rules are read from the
 * stored parameters at every event, so a later overlay changes the filtering of the events that
 * follow. The library itself is started only by initialize, which therefore has to come before the
 * first event.
 */
#include "analytics/flurry.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarnick::analytics {

namespace {

const Record& defaults() {
  static const Record value{{"events", {{"rules", Record::array()}}}};
  return value;
}

// Exact, case-sensitive match. A missing or non-array list names nothing, so an including rule
// without a list drops every parameter and an excluding one drops none.
bool listed(const Record& names, const std::string& key) {
  if (!names.is_array()) {
    return false;
  }
  for (const Record& name : names) {
    if (name.is_string() && name.get_ref<const std::string&>() == key) {
      return true;
    }
  }
  return false;
}

}  // namespace

void Flurry::setParams(const Record& params, bool reset) {
  params_ = core::plimLib::setTable(params, reset ? defaults() : params_);
}

void Flurry::initialize(const Record& params) {
  setParams(params, true);
  const Record& id = record::get(params_, "id");
  // An `id` that is not text counts as absent; the library is then started without a key.
  library_.init(kProvider, id.is_string() ? std::optional<std::string>(id.get<std::string>()) : std::nullopt);
}

namespace {

// A value as the service takes it; nothing for values of another kind.
Record cleanValue(const Record& value) {
  if (value.is_number() || value.is_string()) {
    return value;
  }
  if (value.is_boolean()) {
    return value.get<bool>() ? "true" : "false";
  }
  return nullptr;
}

// The rules whose pattern is found in the name, in order.
std::vector<const Record*> matchingRules(std::string_view name, const Record& rules,
                                         const core::Logger* log) {
  std::vector<const Record*> matching;
  if (rules.is_array()) {
    for (const Record& rule : rules) {
      const Record& pattern = record::get(rule, "pattern");
      if (pattern.is_string() && core::plimLib::patternFind(name, pattern.get<std::string>(), 1, log)) {
        // The pointers refer into `rules`, so that record must outlive the returned list and stay
        // unchanged meanwhile.
        matching.push_back(&rule);
      }
    }
  }
  return matching;
}

// Each matching rule works on what the ones before it left, so a parameter stays only when every
// one of them keeps it.
bool keeps(const std::string& key, const std::vector<const Record*>& rules) {
  for (const Record* rule : rules) {
    // With include true and params ["Type"], "Type" is listed (true == true) and stays, while
    // "Value" (false != true) goes. With include false or missing the two swap.
    if (listed(record::get(*rule, "params"), key) != record::truthy(*rule, "include")) {
      return false;
    }
  }
  return true;
}

Record cleanAndFilter(std::string_view name, const Record& params, const Record& rules, bool clean,
                      const core::Logger* log) {
  Record out = Record::object();
  if (!params.is_object()) {
    return out;
  }
  const std::vector<const Record*> matching = matchingRules(name, rules, log);
  for (auto it = params.begin(); it != params.end(); ++it) {
    Record value = clean ? cleanValue(*it) : *it;
    // The null test follows the cleaning, so it also drops the arrays and objects that cleanValue
    // turned to null.
    if (!value.is_null() && keeps(it.key(), matching)) {
      // The source is walked in key order, so each key belongs at the end and the hint spares a
      // search.
      out.get_ref<Record::object_t&>().emplace_hint(out.get_ref<Record::object_t&>().end(), it.key(),
                                                    std::move(value));
    }
  }
  return out;
}

}  // namespace

Record Flurry::clean(const Record& params) {
  return cleanAndFilter("", params, Record::array(), true, nullptr);
}

Record Flurry::applyRules(std::string_view name, const Record& params, const Record& rules,
                          const core::Logger* log) {
  return cleanAndFilter(name, params, rules, false, log);
}

void Flurry::logEvent(std::string_view name, const Record& params) {
  Record cleaned =
      cleanAndFilter(name, params, record::get(record::get(params_, "events"), "rules"), true, &log_);
  const core::LogPrefix prefix = core::Logger::prefixOf(record::get(params_, "logPrefix"));
  if (prefix && !log_.silenced()) {
    log_.log(prefix, name);
    log_.print_r(platform::withoutSecrets(cleaned));
  }
  // Moves the record away, so the log print has to stay above.
  library_.logEvent(name, std::move(cleaned));
}

}  // namespace zarnick::analytics
