/*
 * Reads, compares, merges and converts JSON values while tolerating unexpected shapes. get is the
 * base of the readers: a missing key or a table that is no object yields one shared null, and the
 * typed readers turn a value of another type into the caller's fallback. setTable and overlaid
 * merge one level deep, and decodeChecked and encode go between text and values.
 */
#include "platform/record.hpp"

#include <cmath>
#include <cstdio>

namespace zarnick::record {

const Record& nothing() {
  static const Record null;
  return null;
}

// The result refers into table or to the shared null; it is not a copy, so changing or destroying
// the table can leave it dangling.
const Record& get(const Record& table, std::string_view key) {
  if (!table.is_object()) {
    return nothing();
  }
  const auto it = table.find(key);
  return it == table.end() ? nothing() : *it;
}

const Record& path(const Record& table, std::initializer_list<std::string_view> keys) {
  // A pointer, because a reference cannot be moved on to the next level. With no keys the table
  // itself is the result.
  const Record* at = &table;
  for (const auto key : keys) {
    at = &get(*at, key);
    if (isNothing(*at)) {
      return nothing();
    }
  }
  return *at;
}

bool has(const Record& table, std::string_view key) {
  return !isNothing(get(table, key));
}

double number(const Record& table, std::string_view key, double fallback) {
  const Record& value = get(table, key);
  return value.is_number() ? value.get<double>() : fallback;
}

std::string text(const Record& table, std::string_view key, std::string_view fallback) {
  const Record& value = get(table, key);
  return value.is_string() ? value.get<std::string>() : std::string(fallback);
}

bool boolean(const Record& table, std::string_view key, bool fallback) {
  const Record& value = get(table, key);
  return value.is_boolean() ? value.get<bool>() : fallback;
}

bool truthy(const Record& table, std::string_view key) {
  return truthy(get(table, key));
}

bool equal(const Record& a, const Record& b) {
  if (a.is_number() && b.is_number()) {
    // One float is enough to compare both as double, so 1 equals 1.0.
    if (a.is_number_float() || b.is_number_float()) {
      return a.get<double>() == b.get<double>();
    }
    // Integers: a negative signed value never equals an unsigned one; otherwise compare unsigned.
    const bool aNegative = a.is_number_integer() && !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
    const bool bNegative = b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
    // Without this, -1 read as unsigned would equal 18446744073709551615.
    if (aNegative || bNegative) {
      return aNegative && bNegative && a.get<std::int64_t>() == b.get<std::int64_t>();
    }
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (isNothing(a) || isNothing(b)) {
    return isNothing(a) && isNothing(b);
  }
  // Must follow the number branch: signed, unsigned and float are separate types, and equal
  // numbers would be refused here.
  if (a.type() != b.type()) {
    return false;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) {
      return false;
    }
    // With equal sizes and unique keys, finding each key of a in b is enough; b needs no pass of
    // its own.
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !equal(*it, *other)) {
        return false;
      }
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) {
      return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!equal(a[i], b[i])) {
        return false;
      }
    }
    return true;
  }
  return a == b;
}

std::string numberToText(double value) {
  if (std::isnan(value)) {
    return std::signbit(value) ? "-nan" : "nan";
  }
  if (std::isinf(value)) {
    return value > 0 ? "inf" : "-inf";
  }
  if (value == 0) {
    return std::signbit(value) ? "-0" : "0";
  }
  char buffer[32];
  // Fourteen significant digits hide rounding noise: 0.1 + 0.2 gives "0.3" and 3.0 gives "3", but
  // 1e15 gives "1e+15".
  std::snprintf(buffer, sizeof buffer, "%.14g", value);
  return buffer;
}

std::string toText(const Record& value) {
  if (isNothing(value)) {
    return "nil";
  }
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_boolean()) {
    return value.get<bool>() ? "true" : "false";
  }
  // Integers are handled before numberToText, which would round those of more than 14 digits.
  if (value.is_number_integer()) {
    return value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                      : std::to_string(value.get<std::int64_t>());
  }
  if (value.is_number()) {
    return numberToText(value.get<double>());
  }
  return encode(value);
}

void setTable(Record& target, const Record& overlay) {
  if (!target.is_object()) {
    target = Record::object();
  }
  if (!overlay.is_object()) {
    return;
  }
  for (auto it = overlay.begin(); it != overlay.end(); ++it) {
    // Values are replaced whole: {"a":{"x":1}} overlaid with {"a":{"y":2}} loses x. A null in the
    // overlay is stored and does not remove the key.
    target[it.key()] = *it;
  }
}

Record overlaid(const Record& base, const Record& overlay) {
  Record result = base.is_object() ? base : Record::object();
  setTable(result, overlay);
  return result;
}

Decoded decodeChecked(std::string_view text) {
  // The parser itself keeps its own stack, but copying, comparing or encoding the result recurses:
  // a deep enough document would overflow the stack long after decoding succeeded. The callback
  // hears the depth of every object and list as it opens, so a too deep text is refused on the spot
  // and nothing below the limit is kept.
  bool tooDeep = false;
  const Record::parser_callback_t limitDepth = [&tooDeep](int depth, Record::parse_event_t event, Record&) {
    // The outermost object or list has depth 0, so exactly kMaxDecodeDepth nested levels are
    // accepted.
    if ((event == Record::parse_event_t::object_start || event == Record::parse_event_t::array_start) &&
        depth >= kMaxDecodeDepth) {
      tooDeep = true;
    }
    return !tooDeep;
  };
  // The last argument turns exceptions off; malformed text comes back as a discarded value.
  Record value = Record::parse(text.begin(), text.end(), limitDepth, false);
  // Tested first, because the parser turns a document dropped by the callback into null, which
  // would pass for a decoded null.
  if (tooDeep) {
    return {nullptr, "nested deeper than " + std::to_string(kMaxDecodeDepth) + " levels"};
  }
  if (value.is_discarded()) {
    return {nullptr, "not JSON"};
  }
  return {std::move(value), {}};
}

Record decode(std::string_view text) {
  // Failure gives null, the same as the text "null"; decodeChecked tells them apart.
  return decodeChecked(text).value;
}

std::string encode(const Record& value) {
  if (value.is_discarded()) {
    return "null";
  }
  // Invalid UTF-8 in a string is written as the replacement character; the default handler would
  // throw.
  return value.dump(-1, ' ', false, Record::error_handler_t::replace);
}

}  // namespace zarnick::record
