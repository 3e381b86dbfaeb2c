// Percent-encoding of URL and form text (RFC 3986): the one encoder and decoder the OAuth client, the
// mail addresses and the social layers share.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zarnick::platform {

// The value of one hex digit (either case), or -1 for any other character.
[[nodiscard]] int hexDigitValue(char c);
// Unreserved characters (letters, digits, "-", ".", "_", "~") and those in alsoKept stay; every other
// byte becomes %XX with upper-case hex.
[[nodiscard]] std::string percentEncode(std::string_view text, std::string_view alsoKept = {});
// Form decoding: "+" is a space, "%" with two hex digits the byte; a "%" without them stays.
[[nodiscard]] std::string formDecode(std::string_view text);
// "a=1&b=2" as its pairs in order, keys and values form-decoded; a pair without "=" has an empty value
// and empty pairs are skipped.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> formPairs(std::string_view text);

}  // namespace zarnick::platform
