/*
 * Builds the MAC authorization header from a clock reading and two nonce draws, signing the same
 * timestamp and nonce that the header then carries.
 */
#include "online/oAuth2.hpp"

#include <cmath>

#include "core/plimLib.hpp"
#include "platform/digest.hpp"

namespace zarnick::online {

OAuth2::OAuth2(const platform::Clock& clock, NonceSource nonce) : clock_(clock), nonce_(std::move(nonce)) {
  if (!nonce_)
    nonce_ = secureNonce;
}

std::uint32_t OAuth2::secureNonce() {
  // Rejection sampling keeps every value equally likely.
  constexpr std::uint32_t kRange = 9999999;
  // The range is cut to 429 full runs of 9999999, which is 4289999571; draws from there up are
  // thrown away, since the incomplete last run would favour low numbers.
  constexpr std::uint32_t kLimit = UINT32_MAX - (UINT32_MAX % kRange);
  for (;;) {
    const std::string bytes = platform::secureRandomBytes(4);
    std::uint32_t n = 0;
    for (const char b : bytes)
      n = (n << 8U) | static_cast<unsigned char>(b);
    if (n < kLimit)
      return 1 + (n % kRange);
  }
}

MacHeader OAuth2::getAuthHeader(const MacRequest& r) const {
  for (const std::string* part : {&r.id, &r.key, &r.method, &r.uri, &r.host, &r.port}) {
    if (part->empty())
      return {std::nullopt, "Unable to generate MAC string: one of the input parameters was missing"};
  }
  const std::string ts = std::to_string(static_cast<std::int64_t>(std::floor(clock_.epochSeconds())));
  // Draws of 12 and 345 give the nonce 12345.
  std::string nonce = std::to_string(nonce_());  // two draws, in this order
  nonce += std::to_string(nonce_());
  // The second newline at the end closes the scheme's ext line, empty here, and is part of the
  // signed text.
  const std::string normalised =
      ts + "\n" + nonce + "\n" + r.method + "\n" + r.uri + "\n" + r.host + "\n" + r.port + "\n" + "\n";
  const std::string mac = core::plimLib::base64Encode(platform::hmacSha1(r.key, normalised));
  return {"MAC id=\"" + r.id + "\",ts=\"" + ts + "\",nonce=\"" + nonce + "\",mac=\"" + mac + "\"", {}};
}

}  // namespace zarnick::online
