// The OAuth 1.0a client against a provider whose every signature check is oauthlib's.
#include "platform/oauth1.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "support/httpServer.hpp"
#include "support/oauthProvider.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using platform::OAuth1;
using platform::OAuth1Reply;
using testkit::OAuthProvider;
using testkit::TestRuntime;

// Splits a form body such as "a=1&b=2" into a map. Values stay percent encoded, a piece without an
// equals sign is dropped, and a repeated key keeps its last value. Empty text gives an empty map.
std::map<std::string, std::string> formPairs(const std::string& text) {
  std::map<std::string, std::string> out;
  std::size_t start = 0;
  // start may equal the size: for "a=1&" the second round starts at 4, where substr gives an empty
  // piece and the loop ends.
  while (start <= text.size()) {
    const auto amp = text.find('&', start);
    // Without a further ampersand, amp is npos and the length becomes huge, which substr cuts off
    // at the end of the text.
    const std::string pair = text.substr(start, amp - start);
    if (const auto eq = pair.find('='); eq != std::string::npos)
      out[pair.substr(0, eq)] = pair.substr(eq + 1);
    if (amp == std::string::npos)
      break;
    start = amp + 1;
  }
  return out;
}

TEST(OAuth1, PercentEncodingKeepsOnlyTheUnreservedCharacters) {
  // The marks in "!*'()" are encoded too, though some URL encoders leave them alone. The last case
  // is one character of two bytes, and each byte is encoded separately with capital hex digits.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"AZaz09-._~", "AZaz09-._~"}, {" ", "%20"},       {"!*'()", "%21%2A%27%28%29"},
      {"a+b=c&d", "a%2Bb%3Dc%26d"}, {"100%", "100%25"}, {"/path?q", "%2Fpath%3Fq"},
      {"\xC3\xA9", "%C3%A9"},
  };
  for (const auto& [text, encoded] : cases)
    EXPECT_EQ(OAuth1::percentEncode(text), encoded) << text;
}

TEST(OAuth1, TheBaseStringSortsEveryParameterAndNormalisesTheAddress) {
  // The method becomes upper case, the scheme and host lower case, and the default port 443 is
  // dropped. In the query, "x+y" is read as "x y", encoded to "x%20y" and encoded again within the
  // base string to "x%2520y". Parameters with the same name sort by value, so a=1 comes before
  // a=x%20y.
  const std::string base = OAuth1::signatureBase(
      "post", "HTTPS://Api.Example.COM:443/1/update.json?b=2&a=x+y", {{"c", "3"}, {"a", "1"}});
  EXPECT_EQ(base, "POST&https%3A%2F%2Fapi.example.com%2F1%2Fupdate.json&a%3D1%26a%3Dx%2520y%26b%3D2%26c%3D3");
}

struct OAuth1Provider : ::testing::Test {
  OAuthProvider provider;
  TestRuntime rt;
  // Built from the runtime's HTTP client and clock, so rt has to stay declared above it.
  OAuth1 oauth{rt.runtime().http(), rt.clock()};

  void SetUp() override { ASSERT_TRUE(provider.running()) << "the local provider did not start"; }

  // Runs one OAuth step: start receives the answer callback and must begin a single request with
  // it.
  OAuth1Reply wait(const std::function<void(OAuth1::Answer)>& start) {
    std::optional<OAuth1Reply> got;
    int answers = 0;
    start([&](const OAuth1Reply& r) {
      got = r;
      ++answers;
    });
    EXPECT_TRUE(rt.pumpUntil([&] { return got.has_value(); }));
    // Runs on for 100 ms after the first answer so that a second one would be counted.
    rt.advance(100);
    EXPECT_EQ(answers, 1);
    // If no answer came, the failure is already recorded and a default reply lets the caller go on
    // without reading an empty optional.
    return got.value_or(OAuth1Reply{});
  }

  // Request token, approval and access token: the access token's pairs.
  std::map<std::string, std::string> login() {
    const OAuth1Reply temporary = wait([&](auto answer) {
      oauth.getRequestToken(OAuthProvider::kConsumerKey, "oob", provider.url("/oauth/request_token"),
                            OAuthProvider::kConsumerSecret, answer);
    });
    EXPECT_TRUE(temporary.isSuccess()) << temporary.status << " " << temporary.body;
    auto pairs = formPairs(temporary.body);
    // Stands in for the user's approval: the provider hands out the verifier for this temporary
    // token, and the exchange below needs it together with the temporary secret.
    const std::string verifier = provider.verifierFor(pairs["oauth_token"]);
    const OAuth1Reply access = wait([&](auto answer) {
      oauth.getAccessToken(pairs["oauth_token"], verifier, pairs["oauth_token_secret"],
                           OAuthProvider::kConsumerKey, OAuthProvider::kConsumerSecret,
                           provider.url("/oauth/access_token"), answer);
    });
    EXPECT_TRUE(access.isSuccess()) << access.status << " " << access.body;
    return formPairs(access.body);
  }

  Record state() const { return record::decode(provider.stateText()); }
};

TEST_F(OAuth1Provider, EveryStepIsSignedAsTheProviderChecksIt) {
  auto access = login();
  EXPECT_EQ(access["user_id"], "4242");
  EXPECT_EQ(access["screen_name"], "loop_fan");
  ASSERT_FALSE(access["oauth_token"].empty());

  // The text mixes reserved marks, spaces and two-byte characters to strain the encoding. The
  // literal is split before "code" because c is a hex digit and would otherwise be read as part of
  // the escape \xAF.
  const std::string status =
      "Solved 12x12 in 3:05! ~ * ' ( ) & = + % \xC3\xBCn\xC3\xAF"
      "code";
  const OAuth1Reply update = wait([&](auto answer) {
    oauth.makeRequest(provider.url("/1.1/statuses/update.json"), {{"status", status}},
                      OAuthProvider::kConsumerKey, access["oauth_token"], OAuthProvider::kConsumerSecret,
                      access["oauth_token_secret"], "POST", answer);
  });
  EXPECT_EQ(update.status, 200) << update.body;
  const Record s = state();
  // Three signatures were checked: the request token, the access token and the status update.
  EXPECT_EQ(s["verified"], 3);
  EXPECT_EQ(s["refused"], 0);
  EXPECT_EQ(s["statuses"], Record::array({status}));
  EXPECT_EQ(s["callbacks"], Record::array({"oob"}));
}

TEST_F(OAuth1Provider, AWrongSecretIsRefusedAtEachStep) {
  const OAuth1Reply temporary = wait([&](auto answer) {
    oauth.getRequestToken(OAuthProvider::kConsumerKey, "oob", provider.url("/oauth/request_token"),
                          "not the consumer secret", answer);
  });
  EXPECT_EQ(temporary.status, 401);

  auto access = login();
  const OAuth1Reply update = wait([&](auto answer) {
    oauth.makeRequest(provider.url("/1.1/statuses/update.json"), {{"status", "hello"}},
                      OAuthProvider::kConsumerKey, access["oauth_token"], OAuthProvider::kConsumerSecret,
                      "not the token secret", "POST", answer);
  });
  EXPECT_EQ(update.status, 401);
  const Record s = state();
  // The refused ones are the first request token and the update. The two verified ones come from
  // the login in between, which uses the right secrets.
  EXPECT_EQ(s["refused"], 2);
  EXPECT_EQ(s["verified"], 2);
  EXPECT_TRUE(s["statuses"].empty());
}

TEST(OAuth1Transport, NoAnswerIsReportedOnceAsUnanswered) {
  TestRuntime rt;
  OAuth1 oauth{rt.runtime().http(), rt.clock()};
  std::vector<OAuth1Reply> replies;
  oauth.getRequestToken("k", "oob",
                        "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort()) + "/x", "s",
                        [&](const OAuth1Reply& r) { replies.push_back(r); });
  EXPECT_TRUE(rt.pumpUntil([&] { return !replies.empty(); }));
  rt.advance(100);
  // The extra 100 ms above give a second report time to arrive, so this proves a refused
  // connection is reported exactly once.
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_FALSE(replies[0].answered);
  EXPECT_FALSE(replies[0].isSuccess());
}

}  // namespace
}  // namespace zarnick
