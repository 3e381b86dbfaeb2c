// The built-in remote configuration: the record the game runs on until a valid document from the app
// data server replaces it, and the fallback underneath every value a reader asks for.
#pragma once

#include <string_view>

#include "platform/record.hpp"

namespace zarnick::core {

// The defaults as embedded JSON text (the feedback mail address is filled in by appConfigDefaults()).
[[nodiscard]] std::string_view appConfigDefaultsText();
// The defaults record, with `feedback.email.address` set to the maker's contact address.
[[nodiscard]] Record appConfigDefaults(std::string_view emailAddress);

}  // namespace zarnick::core
