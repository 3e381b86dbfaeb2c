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
  defaults_ = std::move(defaults);
  const Record saved = storage_.load({.filename = kFile}).value;
  settings_ = Record::object();
  set(saved.is_object() ? saved : Record::object());
}

void Settings::set(const Record& table) {
  record::setTable(settings_, table);
  // A null choice is no choice: the default applies (and a key without one goes).
  for (auto it = settings_.begin(); it != settings_.end();) {
    if (record::isNothing(*it)) {
      it = settings_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = defaults_.begin(); it != defaults_.end(); ++it) {
    if (!settings_.contains(it.key())) {
      settings_[it.key()] = *it;
    }
  }
  save();
}

void Settings::save() const {
  storage_.save({.filename = kFile, .data = settings_});
}

}  // namespace zarnick::core
