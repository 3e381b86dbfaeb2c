#include "analytics/flurry.hpp"

#include <optional>
#include <string>

namespace zarnick::analytics {

namespace {

const Record& defaults() {
  static const Record value{{"events", {{"rules", Record::array()}}}};
  return value;
}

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
  library_.init(kProvider, id.is_string() ? std::optional<std::string>(id.get<std::string>()) : std::nullopt);
}

Record Flurry::clean(const Record& params) {
  Record out = Record::object();
  if (!params.is_object()) {
    return out;
  }
  for (auto it = params.begin(); it != params.end(); ++it) {
    if (it->is_number() || it->is_string()) {
      out[it.key()] = *it;
    } else if (it->is_boolean()) {
      out[it.key()] = it->get<bool>() ? "true" : "false";
    }
  }
  return out;
}

Record Flurry::applyRules(std::string_view name, Record params, const Record& rules,
                          const core::Logger* log) {
  if (!rules.is_array()) {
    return params;
  }
  for (const Record& rule : rules) {
    const Record& pattern = record::get(rule, "pattern");
    if (!pattern.is_string() || !core::plimLib::patternFind(name, pattern.get<std::string>(), 1, log)) {
      continue;
    }
    const bool include = record::truthy(rule, "include");
    const Record& names = record::get(rule, "params");
    for (auto it = params.begin(); it != params.end();) {
      if (listed(names, it.key()) != include) {
        it = params.erase(it);
      } else {
        ++it;
      }
    }
  }
  return params;
}

void Flurry::logEvent(std::string_view name, const Record& params) {
  Record cleaned = applyRules(name, clean(params), record::path(params_, {"events", "rules"}), &log_);
  const core::LogPrefix prefix = core::Logger::prefixOf(record::get(params_, "logPrefix"));
  if (prefix && !log_.silenced()) {
    log_.log(prefix, name);
    log_.print_r(platform::withoutSecrets(cleaned));
  }
  library_.logEvent(name, cleaned);
}

}  // namespace zarnick::analytics
