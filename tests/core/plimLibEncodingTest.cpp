// The utility library's encodings, generators, cipher, identifiers, files, requests and key hooks.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "support/httpServer.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::core {
namespace {

using namespace plimLib;

TEST(Base64Test, KnownVectorsAndAnyBytes) {
  struct Case {
    std::string plain;
    const char* encoded;
  };
  // Lengths 0 to 6 cover each padding form twice. The last row needs its explicit length because a
  // plain literal would end at the zero byte: 00 ff 10 splits into the six-bit values 0, 15, 60
  // and 16, giving "AP8Q".
  const std::vector<Case> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\x10", 3), "AP8Q"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    EXPECT_EQ(base64Decode(c.encoded), c.plain);
  }
  // All byte values are tried, including those above 127 where char may be negative. As 256 is one
  // more than a multiple of three, the text also ends in padding.
  std::string all;
  for (int i = 0; i < 256; ++i)
    all += static_cast<char>(i);
  EXPECT_EQ(base64Decode(base64Encode(all)), all);
}

TEST(Base64Test, DecodeIsLenient) {
  // Characters outside the alphabet are skipped, so wrapped or spaced text decodes like the
  // unbroken form. At the end, bits that do not fill a byte are dropped: "Zg" holds twelve bits,
  // giving one byte and four spare bits.
  EXPECT_EQ(base64Decode("Zm9v\nYmFy"), "foobar");
  EXPECT_EQ(base64Decode("Zm9v\r\n Y m F y"), "foobar");
  EXPECT_EQ(base64Decode("Zm9v*YmFy!"), "foobar");
  EXPECT_EQ(base64Decode("Zm=9v"), "foo");  // "=" anywhere is ignored
  EXPECT_EQ(base64Decode("Zg"), "f");       // missing filling
  EXPECT_EQ(base64Decode("Z"), "");         // six bits make no byte
}

TEST(UrlTest, EncodeAndDecode) {
  struct Case {
    std::string plain;
    const char* encoded;
  };
  // A space becomes "+", so a real plus sign has to be escaped to stay distinct. A lone line feed
  // is sent as CR LF, which means such text does not decode back to its original form. Even "-_.~"
  // is escaped, and "é" is encoded as its two UTF-8 bytes.
  const std::vector<Case> cases = {
      {"a b", "a+b"},
      {"a+b", "a%2Bb"},
      {"line\nfeed", "line%0D%0Afeed"},
      {"Az09", "Az09"},
      {"-_.~", "%2D%5F%2E%7E"},
      {"é", "%C3%A9"},
      {"50%", "50%25"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(urlEncode(c.plain), c.encoded) << c.plain;
  // Nothing and booleans pass through unchanged, while a number is turned into text and then
  // encoded, so its point becomes "%2E".
  EXPECT_EQ(urlEncodeValue(Record()), Record());
  EXPECT_EQ(urlEncodeValue(Record(false)), Record(false));
  EXPECT_EQ(urlEncodeValue(Record(1.5)), Record("1%2E5"));

  EXPECT_EQ(urlDecode("a+b%2Bc"), "a b+c");
  EXPECT_EQ(urlDecode("%41%4a%zz%4"), "AJ%zz%4");  // only "%" with two hex digits is decoded
  EXPECT_EQ(urlDecode(urlEncode("x y+z&=?")), "x y+z&=?");
}

TEST(UrlTest, QueryStrings) {
  EXPECT_EQ(buildQueryString(Record::object()), "");
  // Names come out in sorted order, "n" before "q", whatever order they were written in. Passing
  // false leaves the values unencoded.
  EXPECT_EQ(buildQueryString(Record{{"q", "a b"}, {"n", 2}}), "n=2&q=a+b");
  EXPECT_EQ(buildQueryString(Record{{"q", "a b"}}, false), "q=a b");
}

TEST(TextCodingTest, HtmlAndColours) {
  // Only "&amp;" is decoded, and in a single pass: "&amp;amp;" loses one level and is not decoded
  // again to "&".
  EXPECT_EQ(htmlDecode(Record("a &amp; b &lt;")), "a & b &lt;");
  EXPECT_EQ(htmlDecode(Record("&amp;amp;")), "&amp;");
  EXPECT_EQ(htmlDecode(Record(3)), std::nullopt);

  // The leading "#" is optional, and six digits mean full opacity. With eight digits the last pair
  // is the alpha, so 80 hex gives 128 / 255. Three-digit forms and non-hex characters give no
  // value.
  const auto red = hexToRGB("#ff0000");
  ASSERT_TRUE(red);
  EXPECT_DOUBLE_EQ(red->r, 1);
  EXPECT_DOUBLE_EQ(red->g, 0);
  EXPECT_DOUBLE_EQ(red->a, 1);
  const auto half = hexToRGB("00000080");
  ASSERT_TRUE(half);
  EXPECT_DOUBLE_EQ(half->a, 128.0 / 255);
  EXPECT_EQ(hexToRGB("#fff").has_value(), false);
  EXPECT_EQ(hexToRGB("zz0000").has_value(), false);
}

// ---------------------------------------------------------------------------------------------------
// The repeatable generator.

TEST(RepeatableRandomTest, SeededSequences) {
  RepeatableRandom r;
  r.randomseed(0);
  // A draw without arguments is the new state divided by 32768. The same state explains the first
  // die for seed 0 below: 1 + 7875 % 6 = 4.
  EXPECT_DOUBLE_EQ(r.random(), 7875.0 / 32768);

  const auto fiveDice = [](RepeatableRandom& g) {
    std::vector<int> out;
    out.reserve(5);
    for (int i = 0; i < 5; ++i)
      out.push_back(g.random(1, 6));
    return out;
  };
  RepeatableRandom fromZero;
  fromZero.randomseed(0);
  // Exact sequences are pinned because the same seed has to give the same draws. Any change to the
  // arithmetic, even one just as random, fails here. An unseeded generator is repeatable too, with
  // a fixed sequence of its own.
  EXPECT_EQ(fiveDice(fromZero), (std::vector<int>{4, 5, 6, 1, 4}));
  RepeatableRandom unseeded;
  EXPECT_EQ(fiveDice(unseeded), (std::vector<int>{3, 4, 3, 6, 3}));

  RepeatableRandom a;
  RepeatableRandom b;
  // The fraction of a seed is dropped, so 2.9 and 2 start the same sequence.
  a.randomseed(2.9);
  b.randomseed(2);
  EXPECT_EQ(fiveDice(a), fiveDice(b));

  // A negative seed keeps the state in 0 .. 32767 and draws in range.
  RepeatableRandom negative;
  negative.randomseed(-12345);
  for (int i = 0; i < 100; ++i) {
    const int v = negative.random(3, 7);
    EXPECT_GE(v, 3);
    EXPECT_LE(v, 7);
    EXPECT_GE(negative.state(), 0);
    EXPECT_LT(negative.state(), 32768);
  }
}

TEST(RepeatableRandomTest, OneArgumentAndEmptyRanges) {
  RepeatableRandom r;
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(r.random(5, 5), 5);
  RepeatableRandom one;
  RepeatableRandom two;
  // One argument means a range from 1 up to that number.
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(one.random(6), two.random(1, 6));

  // Empty ranges give their lower end and still advance the state, so later draws keep their order.
  RepeatableRandom empty;
  RepeatableRandom reference;
  EXPECT_EQ(empty.random(7, 3), 7);
  EXPECT_EQ(empty.random(0), 1);
  EXPECT_EQ(empty.random(-4), 1);
  // Three plain draws match the three empty-range draws above, each of which has to advance the
  // state exactly once.
  reference.random();
  reference.random();
  reference.random();
  EXPECT_EQ(empty.state(), reference.state());
}

TEST(RepeatableRandomTest, BoundsOutsideIntsRangeAreClamped) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double m, n;
    std::int64_t low, high;  // where every draw must fall
  };
  // Bounds beyond int are clamped to its limits and fractions are rounded down, so 2147483646.5
  // leaves two possible values. NaN counts as 0: as a lower bound it gives 0 to 5, and as an upper
  // bound below 5 it makes the range empty, which yields the lower end.
  const std::vector<Case> cases = {
      {1e30, 1e30, INT_MAX, INT_MAX},
      {-1e30, -1e30, INT_MIN, INT_MIN},
      {inf, inf, INT_MAX, INT_MAX},
      {-inf, -inf, INT_MIN, INT_MIN},
      {0, 1e30, 0, INT_MAX},
      {-1e30, 1e30, INT_MIN, INT_MAX},
      {nan, 5, 0, 5},
      {5, nan, 5, 5},
      {1e30, 0, INT_MAX, INT_MAX},
      {2147483646.5, 1e12, 2147483646, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + " " + std::to_string(c.n));
    RepeatableRandom r;
    for (int i = 0; i < 50; ++i) {
      const std::int64_t v = r.random(c.m, c.n);
      EXPECT_GE(v, c.low);
      EXPECT_LE(v, c.high);
    }
  }
  // Within the range the draw is the state offset from the lower end, as for small ranges.
  RepeatableRandom wide;
  RepeatableRandom reference;
  reference.random();
  // The full range has 2^32 values, more than int can count, so its width needs a wider type. The
  // state stays below 32768, so the remainder leaves it unchanged and the draw lies just above
  // INT_MIN.
  EXPECT_EQ(wide.random(-1e30, 1e30), static_cast<std::int64_t>(reference.state()) + INT_MIN);
  RepeatableRandom one;
  RepeatableRandom two;
  EXPECT_EQ(one.random(1e30), two.random(1, INT_MAX));
}

// ---------------------------------------------------------------------------------------------------
// The cipher.

TEST(CipherTest, RoundTripsPrintableTextAndAddsFiller) {
  platform::Random random(7);
  const CipherKey key{{7, 23, 41, 3}, 5};
  // The texts include an empty one, where only filler is enciphered, and one holding both ends of
  // the printable range, space and "~".
  for (const std::string& text : {std::string(""), std::string("zk-dev-salt-5c1e"), std::string(" ~!{}"),
                                  std::string("The quick brown fox 0123456789")}) {
    const std::string enciphered = encrypt(text, random, key);
    ASSERT_EQ(enciphered.size(), text.size() + 5);
    for (const char c : enciphered) {
      // Enciphered text stays within the 95 printable characters, 32 to 126, because shifts fold
      // round inside that range.
      EXPECT_GE(c, 32);
      EXPECT_LE(c, 126);
    }
    EXPECT_EQ(decrypt(enciphered, key), text);
  }
}

TEST(CipherTest, PositionShiftsAreExact) {
  // Position 1 uses the second shift, 2 the third, 3 the fourth, 4 the first, then around again.
  platform::Random random(1);
  // Zero filler leaves nothing random in the output, so it can be compared exactly. The shifts
  // used are 2, 3, 4, 1, 2, turning five "A"s into C, D, E, B, C.
  const CipherKey key{{1, 2, 3, 4}, 0};
  EXPECT_EQ(encrypt("AAAAA", random, key), "CDEBC");
  EXPECT_EQ(encrypt("~", random, key), "!");  // 126 + 2 folds round to 33
  // Folding works downwards too: 32 - 1 is 31, and adding 95 gives 126. The shift of 1 sits in
  // second place because the first character uses the second shift.
  EXPECT_EQ(decrypt(" ", CipherKey{{0, 1, 0, 0}, 0}), "~");
  EXPECT_EQ(decrypt("abc", CipherKey{{0, 0, 0, 0}, 5}), "");  // shorter than its filler
  EXPECT_EQ(decrypt("yz{", CipherKey{{1, 1, 1, 1}, 0}), "xyz");
}

TEST(CipherTest, KeysFromRecords) {
  // The first four numbers are the shifts and the fifth is the filler length.
  const CipherKey parsed = cipherKeyFrom(Record{1, 2, 3, 4, 6});
  EXPECT_EQ(parsed.shifts, (std::array<int, 4>{1, 2, 3, 4}));
  EXPECT_EQ(parsed.filler, 6);
  const CipherKey& builtIn = builtInCipherKey();
  // A record is taken whole or not at all: one entry of the wrong type, such as the text "5",
  // discards the four valid shifts as well and selects the built-in key.
  for (const Record& bad : {Record{1, 2, 3}, Record{1, 2, 3, 4, "5"}, Record("key"), Record()}) {
    const CipherKey got = cipherKeyFrom(bad);
    EXPECT_EQ(got.shifts, builtIn.shifts);
    EXPECT_EQ(got.filler, builtIn.filler);
  }
}

// ---------------------------------------------------------------------------------------------------
// Identifiers.

// True when id has the form xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx (x lower-case hex, y 8, 9, a or b).
bool hasUuidForm(const std::string& id) {
  const std::string form = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
  // Equal lengths are required first, as the loop indexes id by positions in the form.
  if (id.size() != form.size())
    return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const char c = id[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    const bool ok = form[i] == 'x'   ? hex
                    : form[i] == 'y' ? (c == '8' || c == '9' || c == 'a' || c == 'b')
                                     : c == form[i];
    if (!ok)
      return false;
  }
  return true;
}

TEST(IdentifiersTest, UuidFollowsTheTemplate) {
  // The helper is tested before it is relied on: a wrong version digit, a wrong variant digit and
  // an upper-case letter each have to be refused.
  EXPECT_FALSE(hasUuidForm("00000000-0000-5000-8000-000000000000"));
  EXPECT_FALSE(hasUuidForm("00000000-0000-4000-c000-000000000000"));
  EXPECT_FALSE(hasUuidForm("00000000-0000-4000-8000-00000000000A"));
  std::set<std::string> seen;
  std::set<char> variants;
  std::set<char> digits;
  for (int i = 0; i < 200; ++i) {
    const std::string id = uuid();
    EXPECT_TRUE(hasUuidForm(id)) << id;
    seen.insert(id);
    // Index 19 is the "y" of the form, after groups of 8, 4 and 4 characters and three dashes.
    variants.insert(id[19]);
    digits.insert(id.begin(), id.end());
  }
  EXPECT_EQ(seen.size(), 200U);
  // With 200 identifiers, missing one of four evenly drawn variants is too unlikely to matter, so
  // a failure points to the generator.
  EXPECT_EQ(variants, (std::set<char>{'8', '9', 'a', 'b'}));
  EXPECT_EQ(digits.size(), 17U);  // all sixteen hex digits and the dash
}

TEST(IdentifiersTest, RandomStringLengths) {
  // The argument counts bits and the result has one character for each eight bits begun, so 8
  // gives one and 9 gives two. Zero and negative counts give an empty string.
  EXPECT_EQ(randomString(1).size(), 1U);
  EXPECT_EQ(randomString(8).size(), 1U);
  EXPECT_EQ(randomString(9).size(), 2U);
  EXPECT_EQ(randomString(128).size(), 16U);
  EXPECT_EQ(randomString(0).size(), 0U);
  EXPECT_EQ(randomString(-5).size(), 0U);
  EXPECT_NE(randomString(256), randomString(256));
}

// ---------------------------------------------------------------------------------------------------
// Files.

TEST(FilesTest, SaveAndLoadTables) {
  testkit::TestRuntime t;
  const Record data = {{"a", 1}, {"list", {1, 2}}};
  EXPECT_TRUE(saveTable(t.files(), {"table.txt", platform::Dir::Documents, data}));
  // Leaving out the folder finds the file just saved under Documents, which is therefore the
  // default.
  EXPECT_TRUE(fileExists(t.files(), {"table.txt"}));
  EXPECT_EQ(loadTable(t.files(), {"table.txt"}), data);
  EXPECT_TRUE(saveTableAtomic(t.files(), {"table.txt", platform::Dir::Documents, Record{1}}));
  EXPECT_EQ(loadTable(t.files(), {"table.txt"}), Record{1});

  EXPECT_TRUE(record::isNothing(loadTable(t.files(), {"missing.txt"})));
  EXPECT_FALSE(fileExists(t.files(), {"missing.txt"}));
  // Written directly, since saveTable would only produce valid text. The broken file then loads as
  // nothing, just like a missing one, so a caller cannot tell the two apart from the result.
  ASSERT_TRUE(t.files().write("broken.txt", "{not json"));
  EXPECT_TRUE(record::isNothing(loadTable(t.files(), {"broken.txt"})));

  // Only plain names: nothing outside the folder is reachable.
  for (const char* name : {"../escape.txt", "sub/file.txt", "/etc/passwd", ".."}) {
    EXPECT_FALSE(saveTable(t.files(), {name, platform::Dir::Documents, data})) << name;
    EXPECT_TRUE(record::isNothing(loadTable(t.files(), {name}))) << name;
  }
  // The disk is checked as well, because a false result alone would not prove that nothing was
  // written outside the folder.
  EXPECT_FALSE(std::filesystem::exists(t.documents().parent_path() / "escape.txt"));
}

// ---------------------------------------------------------------------------------------------------
// Requests.

TEST(NetworkRequestTest, SendsMethodParamsHeadersAndBody) {
  testkit::TestRuntime t;
  testkit::HttpServer server;
  // A status other than 200 shows that the server's own code is passed on, and that 201 is not
  // taken for an error.
  server.reply("/echo", {201, "made"});
  std::optional<NetworkResponse> got;
  NetworkRequestParams params;
  params.method = "POST";
  params.url = server.url("/echo");
  params.requestParams = {{"q", "a b"}, {"n", 3}};
  params.requestHeaders = {{"X-Test", "yes"}, {"X-Count", 2}};
  params.requestBody = "payload";
  params.callback = [&](const NetworkResponse& r) { got = r; };
  // The address has to be worked out before the call below, which moves params away.
  EXPECT_EQ(requestUrl(params), server.url("/echo") + "?n=3&q=a+b");
  networkRequest(t.runtime().http(), std::move(params));
  EXPECT_FALSE(got.has_value());  // never inside the call
  // The answer is delivered while the loop is pumped. The callback writes to got by reference, so
  // got has to outlive the request.
  ASSERT_TRUE(t.pumpUntil([&] { return got.has_value(); }));
  EXPECT_FALSE(got->isError);
  EXPECT_EQ(got->status, 201);
  EXPECT_EQ(got->response, "made");
  const auto received = server.received();
  ASSERT_EQ(received.size(), 1U);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].query, "n=3&q=a+b");
  EXPECT_EQ(received[0].headers.at("X-Test"), "yes");
  EXPECT_EQ(received[0].headers.at("X-Count"), "2");
  EXPECT_EQ(received[0].body, "payload");
}

TEST(NetworkRequestTest, RefusedConnectionIsAnError) {
  testkit::TestRuntime t;
  std::optional<NetworkResponse> got;
  NetworkRequestParams params;
  // A port that refuses connections makes the request fail without any outside network. The
  // failure arrives through the same callback as an answer would.
  params.url = "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort()) + "/x";
  params.callback = [&](const NetworkResponse& r) { got = r; };
  networkRequest(t.runtime().http(), std::move(params));
  ASSERT_TRUE(t.pumpUntil([&] { return got.has_value(); }));
  EXPECT_TRUE(got->isError);
}

// ---------------------------------------------------------------------------------------------------
// Key hooks.

TEST(KeyHooksTest, HookStartsAfterTheCurrentEventAndCanBeReplaced) {
  testkit::TestRuntime t;
  KeyHooks hooks(t.bus(), t.timers());
  int first = 0;
  int second = 0;
  // Setting a key only arranges for listening to start later, on a timer. The key is therefore not
  // claimed until time has been advanced.
  hooks.setKey("back", [&] { ++first; });
  EXPECT_FALSE(t.runtime().dispatchKey("back", "up"));  // not yet listening
  t.advance(20);
  EXPECT_TRUE(t.runtime().dispatchKey("back", "down"));  // claimed, but acts on "up" only
  EXPECT_EQ(first, 0);
  EXPECT_TRUE(t.runtime().dispatchKey("back", "up"));
  EXPECT_EQ(first, 1);
  EXPECT_FALSE(t.runtime().dispatchKey("menu", "up"));  // other keys are not its business

  // Setting the same key again replaces its action without a removal first. The first counter
  // staying at 1 shows that the old action no longer runs.
  hooks.setKey("back", [&] { ++second; });
  t.advance(20);
  EXPECT_TRUE(t.runtime().dispatchKey("back", "up"));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);

  // Removal takes effect at once, unlike setting, so no time has to pass before the key goes
  // unclaimed.
  hooks.removeKey("back");
  EXPECT_FALSE(hooks.hasKey("back"));
  EXPECT_FALSE(t.runtime().dispatchKey("back", "up"));
  EXPECT_EQ(second, 1);

  // Removed before it started listening: it never starts.
  hooks.setKey("back", [&] { ++second; });
  hooks.removeKey("back");
  // Time has to move past the point where listening would have begun. Without this step the check
  // below would hold even if the pending start had survived the removal.
  t.advance(20);
  EXPECT_FALSE(t.runtime().dispatchKey("back", "up"));
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace zarnick::core
