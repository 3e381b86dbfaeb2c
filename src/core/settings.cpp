#include "core/settings.hpp"

#include "core/storage.hpp"

namespace zarnick::core {

namespace {
constexpr const char* kFile = "settings.txt";
constexpr const char* kDefaultsFile = "default_settings.txt";
}  // namespace

void Settings::initialize() {
  // The shipped file may be a bare record or an envelope; it is read-only data, so it is not held to
  // the integrity check of saved files.
  Record defaults =
      storage_.load({.filename = kDefaultsFile, .dir = platform::Dir::Resources, .secure = false}).value;
  if (!defaults.is_object()) {
    defaults = Record::object();
  }
  const Record saved = storage_.load({.filename = kFile}).value;
  if (!saved.is_object()) {
    settings_ = defaults;
  } else {
    settings_ = saved;
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      if (!settings_.contains(it.key())) {
        settings_[it.key()] = *it;
      }
    }
  }
  save();
}

void Settings::set(const Record& table) {
  record::setTable(settings_, table);
  save();
}

void Settings::save() const {
  storage_.save({.filename = kFile, .data = settings_});
}

}  // namespace zarnick::core
