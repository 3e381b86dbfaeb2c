// Percent-encoding of URL and form text (RFC 3986): the one encoder and decoder the OAuth client, the
// mail addresses and the social layers share.
#pragma once

#include <string>
#include <string_view>

namespace zarnick::platform {

// Unreserved characters (letters, digits, "-", ".", "_", "~") and those in alsoKept stay; every other
// byte becomes %XX with upper-case hex.
[[nodiscard]] std::string percentEncode(std::string_view text, std::string_view alsoKept = {});
// Form decoding: "+" is a space, "%" with two hex digits the byte; a "%" without them stays.
[[nodiscard]] std::string formDecode(std::string_view text);

}  // namespace zarnick::platform
