// The MAC authorization header: its form and MAC (checked against a value computed independently, with
// Python's hmac), an error instead of a header for a missing part, and nonces from the secure source.
#include <gtest/gtest.h>

#include <set>

#include "online/oAuth2.hpp"
#include "platform/clock.hpp"

namespace zarnick {
namespace {

using online::MacRequest;
using online::OAuth2;

TEST(OAuth2, TheHeaderCarriesIdTimeNonceAndTheMacOfTheNormalisedRequest) {
  platform::ManualClock clock;  // 1798761600
  std::vector<std::uint32_t> draws = {1234, 567};
  std::size_t next = 0;
  const OAuth2 oauth(clock, [&] { return draws[next++ % 2]; });
  const auto got = oauth.getAuthHeader({"tok1", "secret-key", "POST", "/1/scores", "example.com", "443"});
  ASSERT_TRUE(got.header) << got.error;
  // base64(HMAC-SHA1("secret-key", "1798761600\n1234567\nPOST\n/1/scores\nexample.com\n443\n\n"))
  EXPECT_EQ(*got.header,
            R"(MAC id="tok1",ts="1798761600",nonce="1234567",mac="RBasZ26EZRdw8KPxaHFvL7aYdf8=")");
}

TEST(OAuth2, AMissingPartIsAnErrorNotAHeader) {
  platform::ManualClock clock;
  const OAuth2 oauth(clock);
  const MacRequest full{"id", "key", "GET", "/", "host", "80"};
  for (int i = 0; i < 6; ++i) {
    MacRequest r = full;
    std::string* parts[] = {&r.id, &r.key, &r.method, &r.uri, &r.host, &r.port};
    parts[i]->clear();
    const auto got = oauth.getAuthHeader(r);
    EXPECT_FALSE(got.header) << i;
    EXPECT_FALSE(got.error.empty());
  }
  EXPECT_TRUE(oauth.getAuthHeader(full).header);
}

TEST(OAuth2, SecureNoncesStayInRangeAndVary) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 200; ++i) {
    const auto n = OAuth2::secureNonce();
    EXPECT_GE(n, 1U);
    EXPECT_LE(n, 9999999U);
    seen.insert(n);
  }
  EXPECT_GT(seen.size(), 190U);
}

}  // namespace
}  // namespace zarnick
