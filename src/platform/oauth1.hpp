// An OAuth 1.0a client (RFC 5849) with HMAC-SHA1 signatures: the three steps a consumer takes (a request
// token, the access token for a verifier, and signed requests with it). Each step answers exactly once
// with what the provider sent; the callers read the answers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/clock.hpp"
#include "platform/http.hpp"
#include "platform/owner.hpp"

namespace zarnick::platform {

struct OAuth1Reply {
  bool answered = false;  // false: no HTTP answer at all (refused, timed out, bad address)
  long status = 0;        // the HTTP status when answered
  std::string body;

  [[nodiscard]] bool isSuccess() const { return answered && status >= 200 && status < 300; }
};

struct OAuth1Param {
  std::string key;
  std::string value;
};

// The consumer and, once there is one, the token (request or access) and their secrets.
struct OAuth1Credentials {
  std::string consumerKey;
  std::string consumerSecret;
  std::string token;  // empty: none (the request-token step)
  std::string tokenSecret;
};

class OAuth1 {
 public:
  using Answer = std::function<void(const OAuth1Reply&)>;
  // The nonce of each request; the secure random source unless a test gives another.
  using NonceSource = std::function<std::string()>;

  OAuth1(HttpClient& http, const Clock& clock, NonceSource nonce = {});

  // POST to the request-token address with the callback address (or "oob" for a PIN).
  void getRequestToken(const std::string& consumerKey, const std::string& callbackAddress,
                       const std::string& requestTokenUrl, const std::string& consumerSecret, Answer answer,
                       Owner owner = {});
  // POST to the access-token address with the request token and the verifier.
  void getAccessToken(const std::string& requestToken, const std::string& verifier,
                      const std::string& requestTokenSecret, const std::string& consumerKey,
                      const std::string& consumerSecret, const std::string& accessTokenUrl, Answer answer,
                      Owner owner = {});
  // A request signed with the access token: the parameters go in the query (GET, DELETE) or as a
  // form-encoded body (POST, PUT).
  void makeRequest(const std::string& url, const std::vector<OAuth1Param>& params,
                   const std::string& consumerKey, const std::string& accessToken,
                   const std::string& consumerSecret, const std::string& accessTokenSecret,
                   const std::string& method, Answer answer, Owner owner = {});

  // The pieces of a signature, apart for tests.
  // RFC 3986 unreserved characters stay, every other byte becomes %XX (upper-case hex).
  [[nodiscard]] static std::string percentEncode(std::string_view text);
  // The signature base string: method, base address and the sorted, encoded parameters (the oauth_
  // ones, the query's and the form body's), each encoded and joined by "&".
  [[nodiscard]] static std::string signatureBase(std::string_view method, std::string_view url,
                                                 std::vector<OAuth1Param> params);
  // Base64 of the HMAC-SHA1 of the base string under "consumerSecret&tokenSecret".
  [[nodiscard]] static std::string sign(std::string_view base, std::string_view consumerSecret,
                                        std::string_view tokenSecret);
  // The whole request: the Authorization header (with any extra oauth_ parameters, such as the callback
  // or the verifier), and the parameters in the query or the body.
  [[nodiscard]] HttpRequest signedRequest(const std::string& method, const std::string& url,
                                          const std::vector<OAuth1Param>& params,
                                          const OAuth1Credentials& credentials,
                                          const std::vector<OAuth1Param>& oauthExtras) const;

  // 32 hexadecimal characters from the system's secure random source.
  static std::string secureNonce();

 private:
  void send(HttpRequest request, Answer answer, Owner owner);

  HttpClient& http_;
  const Clock& clock_;
  NonceSource nonce_;
};

}  // namespace zarnick::platform
