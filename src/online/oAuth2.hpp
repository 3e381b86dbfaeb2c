// The HTTP authorization header of the MAC access authentication scheme drafted for OAuth 2.0 (MAC
// tokens): a timestamp, a nonce from the system's secure random source, and an HMAC-SHA1 under the
// token's key over the normalised request text. Nothing in the game sends it yet.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/clock.hpp"

namespace zarnick::online {

struct MacHeader {
  std::optional<std::string> header;  // `MAC id="...",ts="...",nonce="...",mac="..."`
  std::string error;                  // why there is none
};

struct MacRequest {
  std::string id;
  std::string key;
  std::string method;
  std::string uri;
  std::string host;
  std::string port;
};

class OAuth2 {
 public:
  // A number from 1 to 9999999; two of them, written one after the other, make the nonce.
  using NonceSource = std::function<std::uint32_t()>;

  // nonce: the secure random source unless a test gives another.
  explicit OAuth2(const platform::Clock& clock, NonceSource nonce = {});

  // An error, not a header, when any part is missing (empty).
  [[nodiscard]] MacHeader getAuthHeader(const MacRequest& request) const;

  // A number from 1 to 9999999 from the system's secure random source.
  static std::uint32_t secureNonce();

 private:
  const platform::Clock& clock_;
  NonceSource nonce_;
};

}  // namespace zarnick::online
