// The player's settings (colour scheme, sound effects, reminders) over the defaults shipped in the
// resources. Every key of the shipped defaults is a setting; a saved choice always wins over its
// default, false included. A choice of null (saved or set) is no choice: the default applies.
#pragma once

#include <string_view>

#include "platform/record.hpp"

namespace zarnick::core {

class Storage;

class Settings {
 public:
  explicit Settings(Storage& storage) : storage_(storage) {}

  // Merges the shipped defaults under the saved settings and saves the result.
  void initialize();
  // The value of one setting; nothing for a name that is not a setting.
  [[nodiscard]] const Record& get(std::string_view key) const { return record::get(settings_, key); }
  // Copies every key of the table into the settings and saves them at once; a null value puts the
  // setting back to its default.
  void set(const Record& table);
  [[nodiscard]] const Record& all() const { return settings_; }

 private:
  void save() const;

  Storage& storage_;
  Record defaults_ = Record::object();
  Record settings_ = Record::object();
};

}  // namespace zarnick::core
