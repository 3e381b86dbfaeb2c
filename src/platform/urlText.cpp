/*
 * Encodes bytes for URLs and reads form text back, without reporting errors: malformed escapes
 * pass through as they are. formPairs cuts the text into pairs first and hands each side to
 * formDecode, which relies on hexDigitValue to recognise an escape.
 */
#include "platform/urlText.hpp"

#include <array>
#include <cctype>

namespace zarnick::platform {

int hexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

std::string percentEncode(std::string_view text, std::string_view alsoKept) {
  static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                '8', '9', 'A', 'B', 'C', 'D', 'E', 'F'};
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Made unsigned because std::isalnum is undefined for negative values, and so that the shift
    // gives the high four bits. A space becomes "%20", not "+".
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~' ||
        alsoKept.find(ch) != std::string_view::npos) {
      out += ch;
    } else {
      out += '%';
      out += kHex.at(c >> 4U);
      out += kHex.at(c & 0x0FU);
    }
  }
  return out;
}

std::string formDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
               hexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> formPairs(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    if (!pair.empty()) {
      // Splitting comes before decoding, so an encoded "&" or "=" stays within its key or value.
      // The first "=" divides: "a=b=c" is "a" with "b=c".
      const auto eq = pair.find('=');
      out.emplace_back(formDecode(pair.substr(0, eq)),
                       eq == std::string_view::npos ? std::string() : formDecode(pair.substr(eq + 1)));
    }
    if (amp == std::string_view::npos)
      break;
    text.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace zarnick::platform
