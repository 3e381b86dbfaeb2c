// plimLib: encodings, identifiers, requests, whole-file JSON, the position cipher and the repeatable
// generator. Everything here is byte-exact: saved files, URLs and seeded colours depend on it.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "core/buildSettings.hpp"
#include "core/plimLib.hpp"
#include "core/positionCipher.hpp"
#include "platform/digest.hpp"
#include "platform/urlText.hpp"

namespace zarnick::core {
namespace {

constexpr std::string_view kBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns 0 to 63, the position of c in kBase64, or -1 for a byte outside the alphabet. The two
// must agree: the encoder indexes the table and the decoder relies on these offsets.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Tests fixed ASCII ranges instead of the locale's, so bytes above 127 are refused and urlEncode
// escapes each byte of a multi-byte character.
bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Accepts an array of exactly five numbers. Another type, length or element gives nothing, which
// lets the callers below replace the key as a whole rather than number by number.
std::optional<plimLib::CipherKey> parseKey(const Record& key) {
  if (!key.is_array() || key.size() != 5)
    return std::nullopt;
  std::array<double, 5> numbers{};
  for (std::size_t i = 0; i < 5; ++i) {
    if (!key[i].is_number())
      return std::nullopt;
    numbers[i] = key[i].get<double>();
  }
  return cipher::keyFromNumbers(numbers);
}

}  // namespace

namespace plimLib {

// ---------------------------------------------------------------------------------------------------
// Encodings.

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Comparing i + 2 with the size, rather than subtracting from it, keeps the unsigned arithmetic
  // from wrapping on texts shorter than three bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16U) |
                       (static_cast<unsigned char>(bytes[i + 1]) << 8U) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += kBase64[(v >> 18U) & 63U];
    out += kBase64[(v >> 12U) & 63U];
    out += kBase64[(v >> 6U) & 63U];
    out += kBase64[v & 63U];
  }
  // One or two bytes can remain. They sit at the top of the 24-bit group with zeros below, and '='
  // fills the unused places: "M" gives "TQ==" and "Ma" gives "TWE=".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    unsigned v = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16U;
    if (rest == 2)
      v |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8U;
    out += kBase64[(v >> 18U) & 63U];
    out += kBase64[(v >> 12U) & 63U];
    out += rest == 2 ? kBase64[(v >> 6U) & 63U] : '=';
    out += '=';
  }
  return out;
}

std::string base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = base64Value(static_cast<unsigned char>(c));
    if (v < 0)
      continue;  // "=", line breaks and anything else outside the alphabet
    // High bits shifted out of the unsigned buffer are bytes already written. Fewer than 8 bits
    // are ever pending, so the byte taken below is intact however long the text is.
    buffer = (buffer << 6U) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> static_cast<unsigned>(bits)) & 0xFFU);
    }
  }
  // Bits still pending are dropped. "TQ==" supplies 12 bits: 8 become "M" and the 4 padding bits
  // vanish.
  return out;
}

// Form encoding: a space becomes '+' and a line feed becomes "%0D%0A". ASCII letters and digits
// pass through, and the rest is escaped, including '-', '_' and '.', with upper-case hex digits.
std::string urlEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  const auto escape = [&](unsigned char c) {
    out += '%';
    out += kHex[c >> 4U];
    out += kHex[c & 15U];
  };
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      escape('\r');
      escape('\n');
    } else if (c == ' ') {
      out += '+';
    } else if (isAsciiAlnum(c)) {
      out += ch;
    } else {
      escape(c);
    }
  }
  return out;
}

// Nothing and booleans come back unchanged with their type. Other values are turned into text
// first, so a number returns as a string.
Record urlEncodeValue(const Record& value) {
  if (record::isNothing(value) || value.is_boolean())
    return value;
  return urlEncode(toText(value));
}

std::string urlDecode(std::string_view text) {
  return platform::formDecode(text);
}

std::string buildQueryString(const Record& table, bool encode) {
  std::string out;
  const auto add = [&](const std::string& key, const Record& value) {
    // Testing out is enough to place the separators, because each pair writes at least '=', even
    // when its key and value are empty.
    if (!out.empty())
      out += '&';
    const std::string text = toText(value);
    out += encode ? urlEncode(key) : key;
    out += '=';
    out += encode ? urlEncode(text) : text;
  };
  if (table.is_object()) {
    for (auto it = table.begin(); it != table.end(); ++it)
      add(it.key(), *it);
  } else if (table.is_array()) {
    // Array entries get their position counted from 1 as key, so the first element is sent as
    // "1=...". A value that is neither object nor array yields an empty string.
    for (std::size_t i = 0; i < table.size(); ++i)
      add(std::to_string(i + 1), table[i]);
  }
  return out;
}

std::optional<std::string> htmlDecode(const Record& text) {
  if (!text.is_string())
    return std::nullopt;
  const auto& in = text.get_ref<const std::string&>();
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    // Near the end compare sees fewer than five characters and reports a difference, so a cut-off
    // "&am" is copied as it stands.
    if (in.compare(i, 5, "&amp;") == 0) {
      out += '&';
      // Four here plus the loop's own step pass the five characters. The '&' just written is not
      // read again, so "&amp;amp;" becomes "&amp;" and not "&".
      i += 4;
    } else {
      out += in[i];
    }
  }
  return out;
}

// Drops '#' wherever it occurs, then needs six or eight hex digits. "#FF8000" gives the parts 255,
// 128, 0 and the preset 255, which divided by 255 are 1, about 0.502, 0 and 1. A fourth pair
// replaces the preset alpha.
std::optional<platform::Color> hexToRGB(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c != '#')
      digits += c;
  }
  if (digits.size() != 6 && digits.size() != 8)
    return std::nullopt;
  double parts[4] = {0, 0, 0, 255};
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = platform::hexDigitValue(digits[i]);
    const int lo = platform::hexDigitValue(digits[i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    parts[i / 2] = hi * 16 + lo;
  }
  return platform::Color{parts[0] / 255, parts[1] / 255, parts[2] / 255, parts[3] / 255};
}

// ---------------------------------------------------------------------------------------------------
// Identifiers.

std::string uuid() {
  static constexpr char kHex[] = "0123456789abcdef";
  // The template has thirty 'x' places and one 'y', and each uses one byte, hence 31. Changing the
  // template means changing this count, since next indexes the bytes.
  const std::string bytes = platform::secureRandomBytes(31);
  std::string out = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  std::size_t next = 0;
  for (char& c : out) {
    const auto b = static_cast<unsigned char>(bytes[next]);
    if (c == 'x') {
      c = kHex[b & 15U];
      ++next;
    } else if (c == 'y') {
      // Keeps two random bits and sets the top bit of the digit, giving 8, 9, a or b, the variant
      // digit of a version 4 UUID.
      c = kHex[8U + (b & 3U)];
      ++next;
    }
  }
  return out;
}

// The bit count is rounded up to whole bytes, so 9 bits give 2 bytes. The result is raw binary,
// not printable text, and is empty for zero or less.
std::string randomString(int bits) {
  if (bits <= 0)
    return {};
  return platform::secureRandomBytes(static_cast<std::size_t>((bits + 7) / 8));
}

// ---------------------------------------------------------------------------------------------------
// Requests.

std::string requestUrl(const NetworkRequestParams& params) {
  // Parameters that are not an object, arrays included, leave the URL untouched. An empty object
  // still appends the '?'.
  if (!params.requestParams.is_object())
    return params.url;
  return params.url + "?" + buildQueryString(params.requestParams, true);
}

platform::HttpClient::RequestId networkRequest(platform::HttpClient& http, NetworkRequestParams params) {
  platform::HttpRequest request;
  request.method = params.method.empty() ? "GET" : params.method;
  request.url = requestUrl(params);
  if (params.requestHeaders.is_object()) {
    for (auto it = params.requestHeaders.begin(); it != params.requestHeaders.end(); ++it) {
      request.headers.emplace_back(it.key(), toText(*it));
    }
  }
  request.body = std::move(params.requestBody);
  return http.send(
      std::move(request),
      [callback = std::move(params.callback)](const platform::HttpResponse& r) {
        if (callback)
          callback(NetworkResponse{r.isError, r.status, r.body});
      },
      std::move(params.owner));
}

// ---------------------------------------------------------------------------------------------------
// Files.

bool saveTable(const platform::Files& files, const FileRequest& request) {
  return files.write(request.filename, record::encode(request.data), request.dir);
}

bool saveTableAtomic(const platform::Files& files, const FileRequest& request) {
  return files.writeAtomic(request.filename, record::encode(request.data), request.dir);
}

// A file that can't be read gives an empty Record instead of an error. Callers that must tell the
// cases apart have fileExists.
Record loadTable(const platform::Files& files, const FileRequest& request) {
  const auto text = files.read(request.filename, request.dir);
  if (!text)
    return Record();
  return record::decode(*text);
}

bool fileExists(const platform::Files& files, const FileRequest& request) {
  return files.exists(request.filename, request.dir);
}

// ---------------------------------------------------------------------------------------------------
// The position cipher.

const CipherKey& builtInCipherKey() {
  // Parsed on the first call and kept for the life of the program, so the returned reference stays
  // valid and later calls don't read the settings again. An unusable setting gives a
  // default-constructed key.
  static const CipherKey key = parseKey(record::get(buildSettings(), "cipherKey")).value_or(CipherKey{});
  return key;
}

CipherKey cipherKeyFrom(const Record& key) {
  return parseKey(key).value_or(builtInCipherKey());
}

std::string encrypt(std::string_view text, platform::Random& random, const CipherKey& key) {
  // The generator is captured by reference, so the draws made during enciphering advance the
  // caller's sequence.
  return cipher::encipher(text, key, [&random] { return random.range(32, 126); });
}

std::string decrypt(std::string_view text, const CipherKey& key) {
  return cipher::decipher(text, key);
}

}  // namespace plimLib

// ---------------------------------------------------------------------------------------------------
// The repeatable generator.

void RepeatableRandom::randomseed(double seed) {
  // A NaN or infinity has no usable remainder, so it counts as seed 0.
  if (!std::isfinite(seed))
    seed = 0;
  // Only the state modulo 32768 matters to every later draw, so reduce the seed exactly first.
  const double reduced = std::fmod(std::floor(seed), 32768.0);
  // fmod keeps the sign of its first operand, so negative seeds are moved up into 0 to 32767: -1
  // becomes 32767. The step's bound depends on this range.
  state_ = static_cast<int>(reduced < 0 ? reduced + 32768 : reduced);
}

void RepeatableRandom::step() {
  // Exact in 64-bit integers: state < 32768, so state * 214013 + 2531011 < 2^33.
  const std::int64_t next = (static_cast<std::int64_t>(state_) * 214013 + 2531011) % 32768;
  state_ = static_cast<int>(next);
}

// Lies in [0, 1), since the state stays below 32768. After seed 0 the state steps to 2531011 %
// 32768 = 7875, giving about 0.2403.
double RepeatableRandom::random() {
  step();
  return state_ / 32768.0;
}

int RepeatableRandom::random(double m) {
  return random(1, m);
}

int RepeatableRandom::random(double m, double n) {
  // Stepping comes before the bounds are examined, so even an empty range uses up one draw and
  // later results keep their place in the sequence.
  step();
  const auto bound = [](double v) {
    // Clamping happens on the double because converting one outside the integer's range is
    // undefined. Infinities end up at the int limits.
    return static_cast<std::int64_t>(
        std::clamp(std::floor(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
  };
  const std::int64_t low = std::isnan(m) ? 0 : bound(m);
  // An upper bound that is NaN or below low gives low, which also keeps size at least 1 for the
  // modulo. For example, random(0) asks for 1 to 0 and returns 1.
  if (std::isnan(n) || bound(n) < low) {
    return static_cast<int>(low);
  }
  // At most 2^32 values, exact in 64 bits, and the result stays between low and high.
  const std::int64_t size = bound(n) - low + 1;
  // With the state at 7875 after seed 0, random(10) computes 7875 % 10 + 1 = 6.
  return static_cast<int>(state_ % size + low);
}

}  // namespace zarnick::core
