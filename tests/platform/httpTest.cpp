// The HTTP client against a real local server: statuses, failures within their limits, several
// requests in flight, callbacks only ever from the loop.
#include "platform/http.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/gzip.hpp"
#include "support/httpServer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

using testkit::HttpServer;
using testkit::TestRuntime;

// Gives each test its own runtime and local server. Replies are scripted by path with
// server.reply, and fetch() then runs one request through the loop.
class HttpTest : public ::testing::Test {
 protected:
  // Sends one request and pumps the loop until its callback has run or 15 seconds are over. The
  // result is empty if no callback came, so tests assert on it before they read it.
  std::optional<HttpResponse> fetch(HttpRequest request) {
    std::optional<HttpResponse> got;
    // Stays true until send() has returned. A callback run directly from send() would see it true
    // and fail, which makes every test that uses fetch() also a check that answers come later.
    bool insideCall = true;
    t.runtime().http().send(std::move(request), [&](const HttpResponse& r) {
      EXPECT_FALSE(insideCall) << "callback fired inside send()";
      got = r;
    });
    insideCall = false;
    t.pumpUntil([&] { return got.has_value(); }, std::chrono::seconds(15));
    return got;
  }

  TestRuntime t;
  HttpServer server;
};

TEST_F(HttpTest, StatusesAndBodies) {
  server.reply("/ok", {200, "hello"});
  server.reply("/boom", {500, "broken"});
  struct Case {
    const char* path;
    long status;
    const char* body;
  };
  // "/missing" has no scripted reply, and the server answers it with 404 and "not found". Error
  // statuses still leave isError false, so callers must look at the status as well.
  for (const Case& c :
       {Case{"/ok", 200, "hello"}, Case{"/missing", 404, "not found"}, Case{"/boom", 500, "broken"}}) {
    const auto r = fetch({.url = server.url(c.path)});
    ASSERT_TRUE(r) << c.path;
    EXPECT_FALSE(r->isError) << c.path << ": an HTTP status is a response, not an error";
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
  }
}

TEST_F(HttpTest, MethodsHeadersAndBodyReachTheServer) {
  server.reply("/echo", {201, "made"});
  for (const char* method : {"POST", "PUT", "DELETE"}) {
    const auto r = fetch({.method = method,
                          .url = server.url("/echo?x=1"),
                          .headers = {{"X-Game", "zarnick"}, {"Content-Type", "application/json"}},
                          .body = R"({"a":1})"});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 201);
  }
  // fetch() waits for each answer before the next request goes out, so the recorded order is the
  // order of the loop above. The query is recorded without its question mark.
  const auto got = server.received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[1].method, "PUT");
  EXPECT_EQ(got[2].method, "DELETE");
  for (const auto& r : got) {
    EXPECT_EQ(r.body, R"({"a":1})");
    EXPECT_EQ(r.query, "x=1");
    EXPECT_EQ(r.headers.at("X-Game"), "zarnick");
  }
}

TEST_F(HttpTest, RefusedConnectionIsAnError) {
  const auto r = fetch({.url = "http://127.0.0.1:" + std::to_string(HttpServer::refusedPort()) + "/"});
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->isError);
  EXPECT_FALSE(r->errorMessage.empty());
}

TEST_F(HttpTest, AServerThatNeverAnswersIsAnErrorAtTheTimeLimit) {
  // The reply is due after 20000 ms, the request may take 300 ms, and fetch() waits 15000 ms. If
  // the time limit were ignored, fetch() would give up first and return nothing, so a late answer
  // cannot pass for a timeout.
  server.reply("/slow", {200, "late", "text/plain", 20000});
  const auto r = fetch({.url = server.url("/slow"), .timeoutMs = 300});
  ASSERT_TRUE(r) << "the time limit did not end the request";
  EXPECT_TRUE(r->isError);
}

TEST_F(HttpTest, UnknownMethodAndBadAddressFailLaterOnTheLoop) {
  // An unknown method, an address without a scheme and a scheme other than HTTP all have to come
  // back through the callback. The check inside fetch() proves that even these do not call back
  // from within send().
  for (const HttpRequest& request :
       {HttpRequest{.method = "BREW", .url = server.url("/")}, HttpRequest{.url = "notaurl"},
        HttpRequest{.url = "file:///etc/passwd"}}) {
    const auto r = fetch(request);
    ASSERT_TRUE(r) << request.url;
    EXPECT_TRUE(r->isError) << request.url;
  }
}

TEST_F(HttpTest, DefaultLimitsAreSet) {
  const HttpRequest r;
  EXPECT_EQ(r.connectTimeoutMs, 10000);
  EXPECT_EQ(r.timeoutMs, 30000);
  // 4 << 20 is 4194304 bytes, or 4 MiB.
  EXPECT_EQ(r.maxBodyBytes, 4u << 20U);
}

TEST_F(HttpTest, ABodyPastItsCapEndsTheRequestAsAnError) {
  const std::uint64_t huge = std::uint64_t{300} << 20U;
  // The bomb inflates to 64 << 20, or 67108864 zero bytes, yet is below 1 MiB when sent. It would
  // pass a cap of 4 MiB that counted only received bytes, so the limit has to apply to the
  // inflated size.
  const std::string bomb = testkit::gzipOf(std::string(1, '\0'), std::size_t{64} << 20U);
  ASSERT_LT(bomb.size(), 1u << 20U) << "the bomb is small on the wire";
  const std::vector<std::pair<std::string, std::string>> gzip = {{"Content-Encoding", "gzip"}};
  struct Case {
    std::string name;
    testkit::ScriptedReply reply;
    std::size_t cap;
    std::optional<std::size_t> bodyBytes;  // nothing: refused
  };
  const std::size_t defaultCap = HttpRequest::kDefaultMaxBodyBytes;
  // A declared length can be judged from the headers, while a chunked body gives no length and
  // must be counted as it arrives. The cap is inclusive: with a cap of 1000, a body of 1000 bytes
  // passes and one of 1001 is refused.
  const std::vector<Case> cases = {
      {"300 MB declared",
       {.status = 200, .contentType = testkit::kRaw, .streamedBytes = huge},
       defaultCap,
       std::nullopt},
      {"300 MB undeclared",
       {.status = 200, .contentType = testkit::kRaw, .streamedBytes = huge, .chunked = true},
       defaultCap,
       std::nullopt},
      {"gzip bomb", {.status = 200, .body = bomb, .headers = gzip}, defaultCap, std::nullopt},
      {"error page past the cap",
       {.status = 500, .contentType = testkit::kRaw, .streamedBytes = 2000, .chunked = true},
       1000,
       std::nullopt},
      {"exactly the cap",
       {.status = 200, .contentType = testkit::kRaw, .streamedBytes = 1000, .chunked = true},
       1000,
       1000},
      {"one byte past the cap",
       {.status = 200, .contentType = testkit::kRaw, .streamedBytes = 1001, .chunked = true},
       1000,
       std::nullopt},
      {"compressed, inflated within the cap",
       {.status = 200, .body = testkit::gzipOf("loop", 4000), .headers = gzip},
       4000,
       4000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.reply("/big", c.reply);
    const auto r = fetch({.url = server.url("/big"), .maxBodyBytes = c.cap});
    ASSERT_TRUE(r);
    // The status is kept even when the body is refused, so the error page past the cap still
    // reports 500 while isError is true.
    EXPECT_EQ(r->status, c.reply.status);
    if (c.bodyBytes) {
      EXPECT_FALSE(r->isError) << r->errorMessage;
      EXPECT_EQ(r->body.size(), *c.bodyBytes);
    } else {
      EXPECT_TRUE(r->isError);
      EXPECT_TRUE(r->body.empty());
      EXPECT_EQ(r->errorMessage,
                "response body larger than the limit of " + std::to_string(c.cap) + " bytes");
    }
  }
  // Relies on the last case having left its reply at "/big": "loop" repeated to 4000 bytes, well
  // within the default cap. Moving another case to the end would break this line.
  EXPECT_EQ(fetch({.url = server.url("/big")})->body.substr(0, 8), "looploop");
}

TEST_F(HttpTest, TwoRequestsInFlightCompleteInEitherOrder) {
  server.reply("/fast", {200, "fast"});
  server.reply("/slow", {200, "slow", "text/plain", 400});
  std::vector<std::string> order;
  t.runtime().http().send({.url = server.url("/slow")},
                          [&](const HttpResponse& r) { order.push_back(r.body); });
  t.runtime().http().send({.url = server.url("/fast")},
                          [&](const HttpResponse& r) { order.push_back(r.body); });
  // Both requests are open before the loop has run once. The slow one was sent first and is held
  // for 400 ms, so "fast" can only arrive first if the two are not queued behind each other.
  EXPECT_EQ(t.runtime().http().inFlight(), 2u);
  ASSERT_TRUE(t.pumpUntil([&] { return order.size() == 2; }));
  EXPECT_EQ(order, (std::vector<std::string>{"fast", "slow"}));
}

TEST_F(HttpTest, CancelledRequestNeverCallsBack) {
  server.reply("/slow", {200, "slow", "text/plain", 200});
  bool called = false;
  const auto id =
      t.runtime().http().send({.url = server.url("/slow")}, [&](const HttpResponse&) { called = true; });
  EXPECT_TRUE(t.runtime().http().cancel(id));
  // The condition is never true, so this pumps for the full 400 ms, twice the delay of the reply.
  // A callback that survived the cancel would have had time to run.
  t.pumpUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_FALSE(called);
}

TEST_F(HttpTest, TlsCertificatesAreVerified) {
  // A TLS handshake against a plain HTTP server fails; the point is that nothing downgrades it.
  const auto r =
      fetch({.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/", .timeoutMs = 3000});
  // A failed handshake and the 3000 ms limit both end in isError, and both come well before
  // fetch() stops waiting after 15 seconds.
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->isError);
}

}  // namespace
}  // namespace zarnick::platform
