// The graph stand-in the backend fixture starts beside the backend: the account a session is for is
// picked by the base address, a token is good for its own account only, and app requests sent to
// friends wait on each recipient's list until that recipient deletes them. The requests go between
// accounts of their own (1004 to 1006): the whole-game tests beside these play the others.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/urlText.hpp"
#include "server/backendHarness.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

// A call that gets no answer returns a default Reply, whose status 0 is below 400 and not 200, so
// the success checks and the refusal checks both fail on it.
struct Reply {
  long status = 0;
  Record body;
};

struct GraphStandIn : ::testing::Test {
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no request goes out to an
    // empty address.
    ASSERT_FALSE(testkit::graphUrl().empty()) << "the fixture starts the graph stand-in";
  }

  // Sends one request and pumps the runtime until the answer has come, so the tests read as if the
  // calls were blocking. A non-empty form becomes a URL-encoded body; otherwise neither a body nor
  // a header is set.
  Reply call(const std::string& method, const std::string& url, const std::string& form = "") {
    platform::HttpRequest request;
    request.method = method;
    request.url = url;
    if (!form.empty()) {
      request.body = form;
      request.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
    }
    std::optional<platform::HttpResponse> got;
    t.runtime().http().send(request, [&got](const platform::HttpResponse& r) { got = r; });
    // EXPECT and not ASSERT: the ASSERT macros return without a value and do not compile in a
    // function that returns a Reply.
    EXPECT_TRUE(t.pumpUntil([&got] { return got.has_value(); })) << method << " " << url;
    if (!got)
      return {};
    return {got->status, record::decode(got->body)};
  }
  // A fresh session at the account's base address (empty: the bare address).
  std::string logIn(const std::string& base) {
    const Reply r = call("GET", base + "/oauth/access_token?client_id=100000000000001&scope=public_profile");
    EXPECT_EQ(r.status, 200);
    return record::text(r.body, "access_token");
  }
  static std::string as(const std::string& id) { return testkit::graphUrl() + "/as/" + id; }
  // The token goes into a query or a form, where a raw "&" or "+" would change its meaning, so it
  // is percent-encoded first.
  static std::string token(const std::string& t) { return "access_token=" + platform::percentEncode(t); }

  testkit::TestRuntime t;
};

TEST_F(GraphStandIn, TheBaseAddressPicksTheAccountAndATokenServesItsOwnAccountOnly) {
  const std::string ann = logIn(testkit::graphUrl());
  const std::string ben = logIn(as("1002"));
  ASSERT_FALSE(ann.empty());
  ASSERT_FALSE(ben.empty());
  EXPECT_NE(ann, ben);

  EXPECT_EQ(record::text(call("GET", as("1002") + "/me?" + token(ben)).body, "id"), "1002");
  EXPECT_EQ(record::text(call("GET", testkit::graphUrl() + "/me?" + token(ann)).body, "id"), "1001");
  // The backend asks the bare address: it hears the token's own account.
  EXPECT_EQ(record::text(call("GET", testkit::graphUrl() + "/me?" + token(ben)).body, "id"), "1002");

  // The friends of 1002 are the five other accounts without 1002 itself. The vectors are compared
  // whole, so the order counts too.
  const Reply friends = call("GET", as("1002") + "/me/friends?" + token(ben));
  const Record& list = record::get(friends.body, "data");
  ASSERT_TRUE(list.is_array());
  std::vector<std::string> ids;
  for (const auto& f : list)
    ids.push_back(record::text(f, "id"));
  EXPECT_EQ(ids, (std::vector<std::string>{"1001", "1003", "1004", "1005", "1006"}));

  struct Case {
    const char* name;
    std::string url;
  };
  // Each case breaks one thing: a real token on the wrong account, an unknown token, no token, and
  // a real token on an unknown account. The loop also checks that no "id" comes along with the
  // error.
  const std::vector<Case> refused = {
      {"another account's token", as("1002") + "/me?" + token(ann)},
      {"a token it never issued", testkit::graphUrl() + "/me?" + token("made-up")},
      {"no token", testkit::graphUrl() + "/me"},
      {"an account it does not play", as("4242") + "/me?" + token(ben)},
  };
  for (const Case& c : refused) {
    const Reply r = call("GET", c.url);
    EXPECT_GE(r.status, 400) << c.name;
    EXPECT_TRUE(record::has(r.body, "error")) << c.name;
    EXPECT_FALSE(record::has(r.body, "id")) << c.name;
  }
}

TEST_F(GraphStandIn, RequestsToFriendsWaitForEachRecipientUntilTheRecipientDeletesThem) {
  const std::string dev = logIn(as("1004"));
  const std::string eve = logIn(as("1005"));
  const std::string femi = logIn(as("1006"));
  // The quotes, braces and commas of this JSON have to survive the form encoding: the text read
  // back from the recipient's list is compared with this string character by character.
  const std::string data = R"({"requestType":"dare","subject":"s_4"})";
  const Reply sent =
      call("POST", as("1004") + "/me/apprequests",
           "to=1005%2C1006&message=beat%20me&data=" + platform::percentEncode(data) + "&" + token(dev));
  ASSERT_EQ(sent.status, 200);
  const std::string request = record::text(sent.body, "request");
  EXPECT_FALSE(request.empty());
  EXPECT_EQ(record::get(sent.body, "to"), Record::array({"1005", "1006"}));

  // Fetches the whole list that waits for one account. The lambda returns a Record by value, so
  // the result outlives the reply it was taken from. The size checks below count everything on the
  // list, so they need 1004, 1005 and 1006 to start with nothing waiting; the test deletes both
  // copies it makes.
  const auto waiting = [&](const std::string& id, const std::string& tok) {
    return record::get(call("GET", as(id) + "/me/apprequests?" + token(tok)).body, "data");
  };
  const Record forEve = waiting("1005", eve);
  ASSERT_TRUE(forEve.is_array());
  ASSERT_EQ(forEve.size(), 1U);
  EXPECT_EQ(record::text(record::get(forEve[0], "from"), "id"), "1004");
  EXPECT_EQ(record::text(record::get(forEve[0], "from"), "name"), "Dev Patel");
  EXPECT_EQ(record::text(forEve[0], "data"), data);
  const std::string eveRequest = record::text(forEve[0], "id");
  // The id on the recipient's list only has to begin with the id the sender got, so the deletes
  // below use the id read from the list and not the sender's.
  EXPECT_TRUE(eveRequest.starts_with(request)) << eveRequest;
  EXPECT_EQ(waiting("1004", dev).size(), 0U) << "the sender receives nothing";

  // Only the recipient deletes its request, and only once.
  EXPECT_GE(call("DELETE", as("1006") + "/" + eveRequest + "?" + token(femi)).status, 400);
  // The refused delete by 1006 must leave the request of 1005 in place.
  EXPECT_EQ(waiting("1005", eve).size(), 1U);
  EXPECT_EQ(call("DELETE", as("1005") + "/" + eveRequest + "?" + token(eve)).status, 200);
  EXPECT_EQ(waiting("1005", eve).size(), 0U);
  EXPECT_GE(call("DELETE", as("1005") + "/" + eveRequest + "?" + token(eve)).status, 400);
  ASSERT_EQ(waiting("1006", femi).size(), 1U) << "the other recipient's copy stays";
  EXPECT_EQ(
      call("DELETE", as("1006") + "/" + record::text(waiting("1006", femi)[0], "id") + "?" + token(femi))
          .status,
      200);

  struct Case {
    const char* name;
    std::string form;
  };
  // In the second case 1005 is a real friend and only 9999 is not. The request is refused as a
  // whole, and the last check of the test shows that 1005 got no copy of it.
  const std::vector<Case> refused = {
      {"no recipient", "message=x&" + token(dev)},
      {"a recipient who is no friend", "to=1005%2C9999&message=x&" + token(dev)},
      {"the sender itself", "to=1004&message=x&" + token(dev)},
  };
  for (const Case& c : refused) {
    const Reply r = call("POST", as("1004") + "/me/apprequests", c.form);
    EXPECT_GE(r.status, 400) << c.name;
    EXPECT_TRUE(record::has(r.body, "error")) << c.name;
  }
  EXPECT_EQ(waiting("1005", eve).size(), 0U) << "a refused request keeps nothing";
}

}  // namespace
}  // namespace zarnick
