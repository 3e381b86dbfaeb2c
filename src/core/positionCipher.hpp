// The position cipher of build constants and stored tokens. Character p (1-based) of a text is moved
// by key shift number (p mod 4) + 1 within the 95 printable ASCII codes, and `filler` printable
// characters follow. Obfuscation, not secrecy: it keeps secrets from standing readable in the
// program. Header-only, so the build tool that enciphers the settings file (tools/buildsecrets) and
// the game share one definition.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zarnick::core::cipher {

struct Key {
  std::array<int, 4> shifts{};
  int filler = 0;
};

// A key from five numbers: four shifts (only their value modulo 95 matters, so they are kept below
// 95 in size) and the filler count (0 to 1024). Nothing when a number is not finite.
[[nodiscard]] inline std::optional<Key> keyFromNumbers(const std::array<double, 5>& numbers) {
  Key key;
  for (std::size_t i = 0; i < 5; ++i) {
    if (!std::isfinite(numbers[i])) {
      return std::nullopt;
    }
    const double value = std::floor(numbers[i]);
    if (i < 4) {
      key.shifts[i] = static_cast<int>(std::fmod(value, 95.0));
    } else {
      key.filler = value < 0 ? 0 : static_cast<int>(std::min(value, 1024.0));
    }
  }
  return key;
}

// True when enciphering changes nothing but the filler (every shift a multiple of 95).
[[nodiscard]] inline bool isIdentity(const Key& key) {
  return std::all_of(key.shifts.begin(), key.shifts.end(), [](int shift) { return shift % 95 == 0; });
}

// ((c - 32 + shift) mod 95) + 32 with a modulo that is never negative.
[[nodiscard]] inline char shiftPrintable(unsigned char c, long long shift) {
  long long v = (static_cast<long long>(c) - 32 + shift) % 95;
  if (v < 0) {
    v += 95;
  }
  return static_cast<char>(v + 32);
}

// fillerChar() gives each filler character (a code from 32 to 126).
template <typename FillerChar>
[[nodiscard]] std::string encipher(std::string_view text, const Key& key, FillerChar&& fillerChar) {
  std::string out;
  out.reserve(text.size() + static_cast<std::size_t>(std::max(key.filler, 0)));
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += shiftPrintable(static_cast<unsigned char>(text[i]), key.shifts[(i + 1) % 4]);
  }
  for (int i = 0; i < key.filler; ++i) {
    out += static_cast<char>(fillerChar());
  }
  return out;
}

[[nodiscard]] inline std::string decipher(std::string_view text, const Key& key) {
  const std::size_t filler = static_cast<std::size_t>(std::max(key.filler, 0));
  const std::size_t length = text.size() > filler ? text.size() - filler : 0;
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    out +=
        shiftPrintable(static_cast<unsigned char>(text[i]), -static_cast<long long>(key.shifts[(i + 1) % 4]));
  }
  return out;
}

}  // namespace zarnick::core::cipher
