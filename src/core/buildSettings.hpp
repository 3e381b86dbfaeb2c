// Settings fixed when the game is built: service identifiers, keys, addresses, the integrity salt
// and the cipher key. The repository holds development values (config/build-settings.json); a real
// build points ZARNICK_BUILD_SETTINGS at a file kept outside the repository.
#pragma once

#include <string_view>

#include "platform/record.hpp"

namespace zarnick::core {

// The settings file as embedded at build time.
std::string_view buildSettingsText();
// The parsed settings (an object; empty when the embedded text is not an object).
const Record& buildSettings();

}  // namespace zarnick::core
