// Digests and secure randomness, on OpenSSL.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarnick::platform {

// Lower-case hexadecimal MD5 of the bytes.
[[nodiscard]] std::string md5Hex(std::string_view bytes);
// Raw 20-byte SHA-1 digest, and its lower-case hex form.
[[nodiscard]] std::string sha1(std::string_view bytes);
[[nodiscard]] std::string sha1Hex(std::string_view bytes);
// Raw 20-byte HMAC-SHA1.
[[nodiscard]] std::string hmacSha1(std::string_view key, std::string_view message);
[[nodiscard]] std::string toHex(std::string_view bytes);
// Bytes from the operating system's secure random source; throws std::runtime_error if it fails.
[[nodiscard]] std::string secureRandomBytes(std::size_t count);

}  // namespace zarnick::platform
