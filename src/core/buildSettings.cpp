/*
 * Turns the embedded settings text into the record the game reads. buildSettings() decodes the
 * text, unmaskedKey() rebuilds the key, and decipherSettings() replaces the listed texts in place.
 * This happens once, on the first call, and later calls share that record.
 */
#include "core/buildSettings.hpp"

#include <utility>

namespace zarnick::core {

namespace {

std::optional<cipher::Key> unmaskedKey() {
  const EmbeddedCipherKey embedded = embeddedCipherKey();
  if (!embedded.present) {
    return std::nullopt;
  }
  std::array<double, 5> numbers{};
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The signed cast comes before the widening to double: 0xFFFFFFFF becomes -1, not 4294967295.
    numbers[i] = static_cast<std::int32_t>(embedded.masked[i] ^ embedded.mask[i]);
  }
  return cipher::keyFromNumbers(numbers);
}

}  // namespace

Record decipherSettings(Record embedded, const std::optional<cipher::Key>& key) {
  if (!embedded.is_object()) {
    return Record::object();
  }
  // Copied, not referenced, because the next line erases the original.
  const Record paths = record::get(embedded, "_enciphered");
  embedded.erase("_enciphered");
  if (!key) {
    return embedded;
  }
  for (const Record& path : paths.is_array() ? paths : Record::array()) {
    Record* at = &embedded;
    for (const Record& step : path.is_array() ? path : Record::array()) {
      if (!step.is_string() || !at->is_object() || !at->contains(step.get<std::string>())) {
        at = nullptr;
        break;
      }
      at = &(*at)[step.get<std::string>()];
    }
    if (at && at->is_string()) {
      *at = cipher::decipher(at->get<std::string>(), *key);
    }
  }
  embedded["cipherKey"] = {key->shifts[0], key->shifts[1], key->shifts[2], key->shifts[3], key->filler};
  return embedded;
}

const Record& buildSettings() {
  static const Record settings = decipherSettings(record::decode(buildSettingsText()), unmaskedKey());
  return settings;
}

}  // namespace zarnick::core
