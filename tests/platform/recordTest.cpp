/*
 * Exercises the record helpers on JSON-like values: lookup, comparison, number text, overlaying
 * one table on another, and decoding and encoding text. The tests share no state and can run in
 * any order. Lookups that fail and text that cannot be decoded give the value that isNothing()
 * recognises, not an exception. The depth test joins the parts: text built by nested() goes
 * through decodeChecked(), and what is accepted is copied, encoded, decoded again and compared.
 */
#include "platform/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zarnick {
namespace {

TEST(Record, AbsentNullAndFalse) {
  const Record r = {{"off", false}, {"zero", 0}, {"empty", ""}, {"none", nullptr}};
  struct Case {
    const char* key;
    bool has;
    bool truthy;
  };
  // Only false and nothing count as untrue: 0 and "" are truthy. A key holding null is treated
  // like a missing key, so has() is false for both.
  for (const Case& c : {Case{"off", true, false}, Case{"zero", true, true}, Case{"empty", true, true},
                        Case{"none", false, false}, Case{"missing", false, false}}) {
    EXPECT_EQ(record::has(r, c.key), c.has) << c.key;
    EXPECT_EQ(record::truthy(r, c.key), c.truthy) << c.key;
  }
  EXPECT_TRUE(record::isNothing(record::get(Record(3), "x"))) << "lookups on a non-table find nothing";
  // The path stops at "off", which holds a boolean and so has no keys to descend into.
  EXPECT_TRUE(record::isNothing(record::path(r, {"off", "deeper"})));
}

TEST(Record, NumbersCompareNumericallyAcrossIntegerAndDouble) {
  EXPECT_TRUE(record::equal(Record(1), Record(1.0)));
  EXPECT_TRUE(record::equal(Record::parse(R"({"a":[1,2.0],"b":{"c":3}})"),
                            Record::parse(R"({"b":{"c":3.0},"a":[1.0,2]})")));
  EXPECT_FALSE(record::equal(Record(1), Record(1.5)));
  EXPECT_FALSE(record::equal(Record("1"), Record(1)));
  // Cast to unsigned 64-bit, -1 becomes exactly 18446744073709551615, so equality needs a sign
  // check before the two kinds are compared.
  EXPECT_FALSE(record::equal(Record(-1), Record(18446744073709551615ull)));
  EXPECT_TRUE(record::equal(Record(nullptr), Record()));
}

TEST(Record, NumberTextHasAtMost14SignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Digits past the fourteenth are rounded away: 0.1 + 0.2 is 0.30000000000000004 as a double and
  // prints as 0.3. Values with more than 14 integer digits switch to exponent form, so 1e15 gives
  // 1e+15.
  for (const Case& c :
       {Case{3, "3"}, Case{0.1, "0.1"}, Case{1.0 / 3, "0.33333333333333"}, Case{1e15, "1e+15"},
        Case{123456789012345.0, "1.2345678901234e+14"}, Case{-2.5, "-2.5"}, Case{0.1 + 0.2, "0.3"}}) {
    EXPECT_EQ(record::numberToText(c.value), c.text) << c.value;
  }
  EXPECT_EQ(record::toText(Record(7)), "7");
  EXPECT_EQ(record::toText(Record(true)), "true");
  EXPECT_EQ(record::toText(Record()), "nil");
}

TEST(Record, SetTableIsAShallowOverlay) {
  Record base = {{"a", 1}, {"nested", {{"x", 1}, {"y", 2}}}, {"keep", "k"}};
  record::setTable(base, {{"a", 2}, {"nested", {{"x", 9}}}, {"new", true}});
  EXPECT_EQ(base["a"], 2);
  EXPECT_EQ(base["nested"], (Record{{"x", 9}})) << "nested tables replace whole";
  EXPECT_EQ(base["keep"], "k");
  EXPECT_EQ(base["new"], true);
  Record notTable = 5;
  // A target that is not a table is replaced by the overlay, so the 5 is lost.
  record::setTable(notTable, {{"a", 1}});
  EXPECT_EQ(notTable, (Record{{"a", 1}}));
}

TEST(Record, DecodingBadTextGivesNothing) {
  for (const char* text : {"", "{", "{\"a\":}", "nil", "[1,2", "\xff\xfe"}) {
    EXPECT_TRUE(record::isNothing(record::decode(text))) << text;
  }
  EXPECT_EQ(record::decode(R"({"a":[1,"b"]})")["a"][1], "b");
  // The byte 0xFF is never valid UTF-8; encoding puts U+FFFD (EF BF BD) in its place and does not
  // fail.
  EXPECT_EQ(record::encode(Record{{"t", std::string("bad\xff")}}), "{\"t\":\"bad\xEF\xBF\xBD\"}");
}

// Text nested `depth` levels: alternating lists and objects, with brackets inside a text that must not
// count.
std::string nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += i % 2 ? R"({"k":)" : R"([")][{", )";
    // Closers go in at the front so that the innermost level closes first: nested(2) is [")][{",
    // {"k":1}].
    close.insert(0, i % 2 ? "}" : "]");
  }
  return open + "1" + close;
}

TEST(Record, DecodingRefusesTextNestedTooDeep) {
  struct Case {
    std::string text;
    bool accepted;
    std::string error;
  };
  // The limit itself is accepted and one level more is refused. Brackets inside a text add no
  // depth, and the unclosed run of 40000 reports its depth, not its bad syntax.
  const std::vector<Case> cases = {
      {nested(1), true, ""},
      {nested(record::kMaxDecodeDepth), true, ""},
      {nested(record::kMaxDecodeDepth + 1), false, "nested deeper than 64 levels"},
      {std::string(20000, '[') + std::string(20000, ']'), false, "nested deeper than 64 levels"},
      {std::string(40000, '['), false, "nested deeper than 64 levels"},  // not even closed
      {R"(["[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", true, ""},
      {"[1,", false, "not JSON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const record::Decoded decoded = record::decodeChecked(c.text);
    EXPECT_EQ(!record::isNothing(decoded.value), c.accepted);
    EXPECT_EQ(decoded.error, c.error);
    EXPECT_EQ(record::isNothing(record::decode(c.text)), !c.accepted);
    if (c.accepted) {
      // What is accepted survives a copy, a comparison and a round trip through text.
      const Record copy = decoded.value;
      EXPECT_TRUE(record::equal(copy, record::decode(record::encode(copy))));
    }
  }
}

}  // namespace
}  // namespace zarnick
