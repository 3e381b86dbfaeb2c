// Configuration documents from the app data server: whatever the bytes, picking the record for a
// version and group never throws, and the record readers see keeps every built-in key with the
// built-in kind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/appConfig.hpp"
#include "core/appConfigDefaults.hpp"
#include "fuzzSupport.hpp"
#include "platform/log.hpp"

using zarnick::Record;
using zarnick::fuzzing::checkCovers;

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
