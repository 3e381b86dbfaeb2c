// Dynamic records: saved files, event payloads, configuration sections and analytics parameters.
// A Record is a JSON value; these helpers hold the game's rules about them in one place:
//   - absent and null both mean "nothing"; truthy() is "present and not false";
//   - numbers compare numerically whether stored as integer or double;
//   - number-to-text uses up to 14 significant digits;
//   - setTable is a shallow overlay (nested tables replace whole);
//   - decoding bad text gives nothing, never an exception; so does text nested deeper than
//     kMaxDecodeDepth, so nothing that walks a record recursively (copies, comparisons, encoding)
//     ever meets unbounded depth.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace zarnick {

using Record = nlohmann::json;

namespace record {

// The shared null value returned by lookups that find nothing.
const Record& nothing();

[[nodiscard]] inline bool isNothing(const Record& value) {
  return value.is_null() || value.is_discarded();
}
[[nodiscard]] inline bool truthy(const Record& value) {
  return !isNothing(value) && !(value.is_boolean() && !value.get<bool>());
}

// The value under key of an object record, or nothing (also when `table` is not an object).
[[nodiscard]] const Record& get(const Record& table, std::string_view key);
// Walks a path of keys ("a", "b", "c" for a.b.c); nothing as soon as a step is missing.
[[nodiscard]] const Record& path(const Record& table, std::initializer_list<std::string_view> keys);
[[nodiscard]] bool has(const Record& table, std::string_view key);

// Typed reads with a fallback for absent values and values of another type.
[[nodiscard]] double number(const Record& table, std::string_view key, double fallback = 0);
[[nodiscard]] std::string text(const Record& table, std::string_view key, std::string_view fallback = "");
[[nodiscard]] bool boolean(const Record& table, std::string_view key, bool fallback = false);
[[nodiscard]] bool truthy(const Record& table, std::string_view key);

// Deep equality where 1 and 1.0 are the same number.
[[nodiscard]] bool equal(const Record& a, const Record& b);

// Up to 14 significant digits, integers without a decimal point ("3", "0.1", "1e+15").
[[nodiscard]] std::string numberToText(double value);
// Text form of any scalar as the game prints it: numbers as above, texts as they are, booleans
// "true"/"false", nothing as "nil"; tables as compact JSON.
[[nodiscard]] std::string toText(const Record& value);

// Shallow overlay: every key of `overlay` replaces the key of `target` (tables replace whole).
// A target that is not an object becomes one.
void setTable(Record& target, const Record& overlay);
[[nodiscard]] Record overlaid(const Record& base, const Record& overlay);

// Objects and lists nested deeper than this are refused by decode. The game's own records nest a few
// levels; this leaves plenty of room and keeps every recursive walk shallow.
inline constexpr int kMaxDecodeDepth = 64;

struct Decoded {
  Record value;       // nothing when the text was refused
  std::string error;  // why it was refused: "not JSON" or "nested deeper than 64 levels"
};
// JSON text to a record, or why it is refused.
[[nodiscard]] Decoded decodeChecked(std::string_view text);
// JSON text to a record; nothing for text that is not JSON or nests deeper than kMaxDecodeDepth.
[[nodiscard]] Record decode(std::string_view text);
// Compact JSON text; never throws (invalid UTF-8 is replaced).
[[nodiscard]] std::string encode(const Record& value);

}  // namespace record
}  // namespace zarnick
