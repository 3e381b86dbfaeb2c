// Configuration documents from the app data server: whatever the bytes, picking the record for a
// version and group never throws, and the record readers see keeps every built-in key with the
// built-in kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "platform/log.hpp"

namespace {

using zarnick::Record;

bool sameKind(const Record& a, const Record& b) {
  return (a.is_object() && b.is_object()) || (a.is_array() && b.is_array()) ||
         (a.is_number() && b.is_number()) || (a.is_string() && b.is_string()) ||
         (a.is_boolean() && b.is_boolean());
}

// Every key of the defaults is present in the resolved record with the default's kind.
void checkCovers(const Record& resolved, const Record& defaults) {
  if (!sameKind(resolved, defaults)) {
    std::abort();
  }
  if (defaults.is_object()) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      const auto found = resolved.find(it.key());
      if (found == resolved.end()) {
        std::abort();
      }
      checkCovers(*found, *it);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Record defaults = zarnick::core::appConfigDefaults("fuzz@example.org");
  static const zarnick::platform::Log silent([](std::string_view) {});
  static const zarnick::core::Logger logger(silent);

  const Record document =
      zarnick::record::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* group : {"A", "B", "C"}) {
    const Record candidate = zarnick::core::AppConfig::candidateFrom(document, "1.7.1", group);
    if (!candidate.is_object()) {
      continue;
    }
    static_cast<void>(zarnick::core::AppConfig::updateFrequencyOf(candidate));
    checkCovers(zarnick::core::AppConfig::withDefaults(candidate, defaults, logger, "APP CONFIG:"), defaults);
  }
  return 0;
}
