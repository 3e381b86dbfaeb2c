// Settings fixed when the game is built: service identifiers, keys, addresses, the integrity salt
// and the cipher key. The repository holds development values (config/build-settings.json); a real
// build points ZARNICK_BUILD_SETTINGS at a file kept outside the repository.
//
// The secret settings (the integrity salt, the analytics and backend keys) never stand readable in
// the program: tools/buildsecrets enciphers them with the position cipher when the game is built,
// lists where they are under "_enciphered", and leaves the cipher key out of the text, embedding it
// as numbers each masked by a number beside it. buildSettings() deciphers them when first called.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/positionCipher.hpp"
#include "platform/record.hpp"

namespace zarnick::core {

// The settings text as embedded at build time (secrets enciphered, no cipher key).
std::string_view buildSettingsText();

// The cipher key as embedded: key number i is masked[i] ^ mask[i] (as a 32-bit two's complement).
struct EmbeddedCipherKey {
  bool present = false;
  std::array<std::uint32_t, 5> masked{};
  std::array<std::uint32_t, 5> mask{};
};
EmbeddedCipherKey embeddedCipherKey();

// The settings with every text listed under "_enciphered" (paths of keys) deciphered with the key,
// the list removed and "cipherKey" put back as five numbers. Without a key the texts stay as they are.
[[nodiscard]] Record decipherSettings(Record embedded, const std::optional<cipher::Key>& key);

// The settings as the game reads them: deciphered, an object (empty when the embedded text is not).
const Record& buildSettings();

}  // namespace zarnick::core
