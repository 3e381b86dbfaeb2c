/*
 * Thin wrappers over OpenSSL that return raw bytes in a std::string, with toHex turning them into
 * printable text. A failing library call throws std::runtime_error, so no caller receives a
 * half-made result.
 */
#include "platform/digest.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace zarnick::platform {

namespace {
std::string evpDigest(const EVP_MD* md, std::string_view bytes) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out, &length, md, nullptr) != 1) {
    throw std::runtime_error("digest failed");
  }
  // The explicit length matters because a raw digest may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(out), length);
}
}  // namespace

std::string toHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(bytes.size() * 2);
  // Each byte gives two digits, high half first: 0xAF becomes "af". Reading it as unsigned char
  // keeps the shifted value within 0 to 15; a negative char would index outside kDigits.
  for (const unsigned char c : bytes) {
    hex.push_back(kDigits[c >> 4]);
    hex.push_back(kDigits[c & 15]);
  }
  return hex;
}

std::string md5Hex(std::string_view bytes) {
  return toHex(evpDigest(EVP_md5(), bytes));
}

std::string sha1(std::string_view bytes) {
  return evpDigest(EVP_sha1(), bytes);
}

std::string sha1Hex(std::string_view bytes) {
  return toHex(sha1(bytes));
}

std::string hmacSha1(std::string_view key, std::string_view message) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
            reinterpret_cast<const unsigned char*>(message.data()), message.size(), out, &length)) {
    throw std::runtime_error("HMAC-SHA1 failed");
  }
  return std::string(reinterpret_cast<const char*>(out), length);
}

std::string secureRandomBytes(std::size_t count) {
  std::string bytes(count, '\0');
  // A count of 0 skips the call and returns an empty string. On failure the zero-filled buffer
  // must not get out, hence the throw.
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
    throw std::runtime_error("secure random source failed");
  }
  return bytes;
}

}  // namespace zarnick::platform
