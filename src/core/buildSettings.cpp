#include "core/buildSettings.hpp"

namespace zarnick::core {

const Record& buildSettings() {
  static const Record settings = [] {
    Record parsed = record::decode(buildSettingsText());
    return parsed.is_object() ? parsed : Record::object();
  }();
  return settings;
}

}  // namespace zarnick::core
