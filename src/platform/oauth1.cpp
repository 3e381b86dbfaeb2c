/*
 * Builds OAuth 1.0a requests and sends them through the HttpClient. The three steps differ in the
 * credentials and extra oauth_ parameters they give signedRequest, which has signatureBase reduce
 * method, address and parameters to one canonical text, signs it and writes the Authorization
 * header. send then turns the response into an OAuth1Reply. The signature and the transmitted
 * parameters go through the same percentEncode, which must stay so for the provider to arrive at
 * the same signature. The client and the clock are held by reference and must outlive the object.
 */
#include "platform/oauth1.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include <openssl/evp.h>

#include "platform/digest.hpp"
#include "platform/urlText.hpp"

namespace zarnick::platform {

namespace {

std::string base64(std::string_view bytes) {
  // Four characters for every three bytes begun: a 20-byte SHA-1 digest gives 4 * (22 / 3) = 28.
  // EVP_EncodeBlock also writes a closing NUL, which falls on the string's own terminator and is
  // not in the returned length.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int written =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(std::max(written, 0)));
  return out;
}

struct SplitUrl {
  std::string base;  // scheme and host lower-case, no default port, no query or fragment
  std::vector<OAuth1Param> query;
};

SplitUrl splitUrl(std::string_view url) {
  SplitUrl out;
  std::string_view rest = url;
  // The fragment is cut first, since a '?' behind the '#' belongs to the fragment and must not
  // start a query.
  if (const auto hash = rest.find('#'); hash != std::string_view::npos)
    rest = rest.substr(0, hash);
  std::string_view query;
  if (const auto q = rest.find('?'); q != std::string_view::npos) {
    query = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  const auto schemeEnd = rest.find("://");
  if (schemeEnd == std::string_view::npos) {
    out.base = std::string(rest);
  } else {
    std::string scheme(rest.substr(0, schemeEnd));
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    std::string_view afterScheme = rest.substr(schemeEnd + 3);
    const auto slash = afterScheme.find('/');
    std::string authority(afterScheme.substr(0, slash));
    std::string path = slash == std::string_view::npos ? "/" : std::string(afterScheme.substr(slash));
    std::ranges::transform(authority, authority.begin(), [](unsigned char c) { return std::tolower(c); });
    const std::string defaultPort = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
    if (!defaultPort.empty() && authority.ends_with(defaultPort))
      authority.resize(authority.size() - defaultPort.size());
    out.base = scheme + "://" + authority + path;
  }
  for (auto& [key, value] : formPairs(query))
    out.query.push_back({std::move(key), std::move(value)});
  return out;
}

std::string joinEncoded(const std::vector<OAuth1Param>& params) {
  std::string out;
  for (const auto& p : params) {
    if (!out.empty())
      out += '&';
    out += OAuth1::percentEncode(p.key) + "=" + OAuth1::percentEncode(p.value);
  }
  return out;
}

}  // namespace

OAuth1::OAuth1(HttpClient& http, const Clock& clock, NonceSource nonce)
    : http_(http), clock_(clock), nonce_(std::move(nonce)) {
  // Calling an empty std::function throws, so the default is filled in before the first request
  // needs it.
  if (!nonce_)
    nonce_ = secureNonce;
}

std::string OAuth1::secureNonce() {
  return toHex(secureRandomBytes(16));
}

std::string OAuth1::percentEncode(std::string_view text) {
  return platform::percentEncode(text);
}

std::string OAuth1::signatureBase(std::string_view method, std::string_view url,
                                  std::vector<OAuth1Param> params) {
  SplitUrl split = splitUrl(url);
  // The base address is signed without its query, so the query's pairs have to be covered here as
  // parameters.
  params.insert(params.end(), split.query.begin(), split.query.end());
  std::vector<std::pair<std::string, std::string>> encoded;
  encoded.reserve(params.size());
  for (const auto& p : params)
    encoded.emplace_back(percentEncode(p.key), percentEncode(p.value));
  // Sorted after encoding, by key and then by value, so repeated keys get a fixed order. Sorting
  // joined "key=value" texts would differ: '1' sorts before '=', which would put "a1=x" ahead of
  // "a=x".
  std::ranges::sort(encoded);
  std::string normalised;
  for (const auto& [k, v] : encoded) {
    if (!normalised.empty())
      normalised += '&';
    normalised += k + "=" + v;
  }
  std::string upper(method);
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  // The parameters are encoded a second time as one block: the value "x y" is "x%20y" in
  // normalised and "x%2520y" here. That leaves exactly two bare '&' in the base, between its three
  // parts.
  return upper + "&" + percentEncode(split.base) + "&" + percentEncode(normalised);
}

std::string OAuth1::sign(std::string_view base, std::string_view consumerSecret,
                         std::string_view tokenSecret) {
  // The '&' stays even without a token secret: the request-token step signs with
  // "consumerSecret&".
  const std::string key = percentEncode(consumerSecret) + "&" + percentEncode(tokenSecret);
  return base64(hmacSha1(key, base));
}

HttpRequest OAuth1::signedRequest(const std::string& method, const std::string& url,
                                  const std::vector<OAuth1Param>& params,
                                  const OAuth1Credentials& credentials,
                                  const std::vector<OAuth1Param>& oauthExtras) const {
  // The nonce and the time are taken once into this list, which feeds both the signature and the
  // header; fetching them again for the header would make the two disagree.
  std::vector<OAuth1Param> oauth = {
      {"oauth_consumer_key", credentials.consumerKey},
      {"oauth_nonce", nonce_()},
      {"oauth_signature_method", "HMAC-SHA1"},
      {"oauth_timestamp", std::to_string(static_cast<std::int64_t>(std::floor(clock_.epochSeconds())))},
      {"oauth_version", "1.0"},
  };
  if (!credentials.token.empty())
    oauth.push_back({"oauth_token", credentials.token});
  oauth.insert(oauth.end(), oauthExtras.begin(), oauthExtras.end());

  std::vector<OAuth1Param> all = oauth;
  all.insert(all.end(), params.begin(), params.end());
  const std::string signature =
      sign(signatureBase(method, url, all), credentials.consumerSecret, credentials.tokenSecret);
  // Added only after signing, since the signature cannot cover itself. The caller's own parameters
  // are signed too but stay out of the header.
  oauth.push_back({"oauth_signature", signature});

  std::string header = "OAuth ";
  for (std::size_t i = 0; i < oauth.size(); ++i) {
    if (i > 0)
      header += ", ";
    header += percentEncode(oauth[i].key) + "=\"" + percentEncode(oauth[i].value) + "\"";
  }

  HttpRequest request;
  request.method = method;
  request.headers.emplace_back("Authorization", header);
  const bool inBody = method == "POST" || method == "PUT";
  if (inBody) {
    request.url = url;
    request.body = joinEncoded(params);
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
  } else {
    request.url = url;
    // An address that already has a query is continued with '&'; signatureBase has picked up those
    // earlier pairs from the address itself.
    if (!params.empty())
      request.url += (url.find('?') == std::string::npos ? "?" : "&") + joinEncoded(params);
  }
  return request;
}

void OAuth1::send(HttpRequest request, Answer answer, Owner owner) {
  http_.send(
      std::move(request),
      [answer = std::move(answer)](const HttpResponse& response) {
        OAuth1Reply reply;
        reply.answered = !response.isError;
        reply.status = response.status;
        // Without an answer the body stays empty, so the caller gets no text that could pass for
        // the provider's.
        if (reply.answered)
          reply.body = response.body;
        answer(reply);
      },
      std::move(owner));
}

void OAuth1::getRequestToken(const std::string& consumerKey, const std::string& callbackAddress,
                             const std::string& requestTokenUrl, const std::string& consumerSecret,
                             Answer answer, Owner owner) {
  // The token and its secret are left empty, so signedRequest leaves out oauth_token.
  send(signedRequest("POST", requestTokenUrl, {}, {consumerKey, consumerSecret, {}, {}},
                     {{"oauth_callback", callbackAddress}}),
       std::move(answer), std::move(owner));
}

void OAuth1::getAccessToken(const std::string& requestToken, const std::string& verifier,
                            const std::string& requestTokenSecret, const std::string& consumerKey,
                            const std::string& consumerSecret, const std::string& accessTokenUrl,
                            Answer answer, Owner owner) {
  // The request token takes the token's place here, so its secret is the second half of the
  // signing key.
  send(signedRequest("POST", accessTokenUrl, {},
                     {consumerKey, consumerSecret, requestToken, requestTokenSecret},
                     {{"oauth_verifier", verifier}}),
       std::move(answer), std::move(owner));
}

void OAuth1::makeRequest(const std::string& url, const std::vector<OAuth1Param>& params,
                         const std::string& consumerKey, const std::string& accessToken,
                         const std::string& consumerSecret, const std::string& accessTokenSecret,
                         const std::string& method, Answer answer, Owner owner) {
  send(signedRequest(method, url, params, {consumerKey, consumerSecret, accessToken, accessTokenSecret}, {}),
       std::move(answer), std::move(owner));
}

}  // namespace zarnick::platform
