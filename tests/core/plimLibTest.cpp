// The utility library's tables, rules, numbers and texts, and the log switch.
#include "core/plimLib.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zarnick::core {
namespace {

using namespace plimLib;

// ---------------------------------------------------------------------------------------------------
// Logging.

TEST(LoggerTest, PrintsOnlyWithAPrefixAndNeverWhenSilenced) {
  platform::CapturedLog captured;
  Logger logger(captured.log());
  // Prefix and values are joined by tabs, and numbers and booleans appear as Lua would print them.
  logger.log(LogPrefix("APP:"), "started", 3, 0.5, true);
  logger.log(LogPrefix(), "hidden");
  logger.log(Record(false), "hidden too");
  logger.log(Record("NETWORK:"), "up");
  logger.print_if(false, "not shown");
  // The condition only decides whether to print and isn't part of the line. 1e15 must come out as
  // 1e+15, the form printf's %.14g gives, not as sixteen digits.
  logger.print_if(true, "shown", 1e15);
  // Comparing the whole list checks the order and also proves that none of the hidden calls left a
  // line.
  ASSERT_EQ(captured.lines(),
            (std::vector<std::string>{"APP:\tstarted\t3\t0.5\ttrue", "NETWORK:\tup", "shown\t1e+15"}));

  // Only nothing and false silence a line: any other prefix prints as its text.
  struct PrefixCase {
    Record prefix;
    std::vector<std::string> lines;
  };
  // An empty text is still a prefix, so its line starts with the tab. This differs from the
  // default LogPrefix above, which hides the line.
  const std::vector<PrefixCase> prefixes = {
      {Record(), {}},        {Record(false), {}},   {Record(true), {"true\tx"}},
      {Record(7), {"7\tx"}}, {Record(""), {"\tx"}},
  };
  for (const auto& c : prefixes) {
    // The log gathers lines across calls, so it is emptied to let each case see only its own
    // output.
    captured.clear();
    logger.log(c.prefix, "x");
    EXPECT_EQ(captured.lines(), c.lines) << c.prefix.dump();
  }

  captured.clear();
  // Silencing wins over a valid prefix and a true condition, and it covers print_r as well.
  logger.setSilenced(true);
  logger.log(LogPrefix("APP:"), "release build");
  logger.print_if(true, "release build");
  logger.print_r(Record{{"a", 1}});
  EXPECT_TRUE(captured.lines().empty());
}

TEST(LoggerTest, DumpShowsNestingAndQuotesTexts) {
  // A nested table is indented by the width of its key: "[ab] => " is 8 wide, so with the outer 2
  // its closing brace stands at column 10 and its entries at 12.
  const Record value = {{"ab", {{"c", "x"}}}, {"n", 2}};
  EXPECT_EQ(dumpText(value),
            "table {\n"
            "  [ab] => table {\n"
            "            [c] => \"x\"\n"
            "          }\n"
            "  [n] => 2\n"
            "}");
  EXPECT_EQ(dumpText(Record(7)), "7");
  platform::CapturedLog captured;
  // The second argument is a switch of its own: false suppresses the dump even though this logger
  // isn't silenced.
  Logger(captured.log()).print_r(value, false);
  EXPECT_TRUE(captured.lines().empty());
}

// ---------------------------------------------------------------------------------------------------
// Tables and arrays.

TEST(TablesTest, CountsKeysAndValues) {
  EXPECT_EQ(numItems(Record{{"a", 1}, {"b", 2}}), 2);
  EXPECT_EQ(numItems(Record::array({1, 2, 3})), 3);
  // A text counts as no table, so the result is 0 and not its length.
  EXPECT_EQ(numItems(Record("text")), 0);
  EXPECT_EQ(numItems(Record()), 0);
  EXPECT_EQ(keysAsArray(Record{{"a", 1}, {"b", 2}}), (Record{"a", "b"}));
  // The keys of an array are its positions, counted from 1 as in Lua.
  EXPECT_EQ(keysAsArray(Record{"x", "y"}), (Record{1, 2}));
  EXPECT_EQ(valuesAsArray(Record{{"a", 1}, {"b", 2}}), (Record{1, 2}));
  EXPECT_EQ(map([](const Record& v) { return Record(v.get<int>() * 2); }, Record{1, 2, 3}),
            (Record{2, 4, 6}));
  // Anything that isn't an array maps to an empty array, and the function needn't cope with it.
  EXPECT_EQ(map([](const Record& v) { return v; }, Record("no array")), Record::array());
}

TEST(TablesTest, DfsReplacesLeavesAtEveryDepth) {
  Record table = {{"a", 1}, {"b", {{"c", 2}, {"d", Record{3, 4}}}}};
  // The table is changed in place. The function converts its argument to int, so it may be handed
  // only leaves, never the inner object or the array under "d".
  dfs(table, [](const Record& v) { return Record(v.get<int>() * 10); });
  EXPECT_EQ(table, (Record{{"a", 10}, {"b", {{"c", 20}, {"d", Record{30, 40}}}}}));
}

TEST(TablesTest, JoinsAndAppendsArrays) {
  EXPECT_EQ(arrayToString(Record{1, "b", 2.5}), "1,b,2.5");
  EXPECT_EQ(arrayToString(Record{1, 2}, " | "), "1 | 2");
  // Nothing to join gives no value rather than an empty text, so callers must check before using
  // the result.
  EXPECT_EQ(arrayToString(Record::array()), std::nullopt);
  EXPECT_EQ(arrayToString(Record()), std::nullopt);
  EXPECT_EQ(arrayAppend(Record{1, 2}, Record{3}), (Record{1, 2, 3}));
  // A null first array acts as an empty one.
  EXPECT_EQ(arrayAppend(Record(), Record{3}), (Record{3}));
}

TEST(TablesTest, FindsElements) {
  const Record ab = {"a", "b"};
  const auto found = isInArray(ab, "b");
  EXPECT_TRUE(found.found);
  // The index is 1-based, so anyone using it on a Record must subtract one.
  EXPECT_EQ(found.index, 2);
  const auto missing = isInArray(ab, "c");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.index, std::nullopt);
  EXPECT_FALSE(isInArray(Record(), "a").found);
  EXPECT_EQ(isInArray(Record{1, 2.0}, 2).index, 2);  // numbers compare numerically

  // The last row is a bare text. Looking for id 3 passes both objects and reaches it, so rows
  // without fields must be skipped without an error.
  const Record rows = {{{"id", 1}}, {{"id", 2}}, "loose"};
  EXPECT_TRUE(isInArrayByValue(rows, "id", 2));
  EXPECT_FALSE(isInArrayByValue(rows, "id", 3));
  EXPECT_FALSE(isInArrayByValue(Record(), "id", 1));
}

TEST(TablesTest, SplitsArraysIncludingBadPieceSizes) {
  struct Case {
    Record array;
    int n;
    Record expected;
  };
  // The last piece holds what is left over, as 5 elements by 2 end in {5}. An empty array gives no
  // pieces at all, not one empty piece.
  const std::vector<Case> cases = {
      {{1, 2, 3, 4, 5}, 2, {{1, 2}, {3, 4}, {5}}},
      {{1, 2, 3}, 3, {{1, 2, 3}}},
      {{1, 2}, 5, {{1, 2}}},
      {Record::array(), 2, Record::array()},
      // A piece size below one must not loop forever: the whole array is one piece.
      {{1, 2, 3}, 0, {{1, 2, 3}}},
      {{1, 2, 3}, -4, {{1, 2, 3}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitArray(c.array, c.n), c.expected) << c.array.dump() << " by " << c.n;
  }
}

TEST(TablesTest, TransposesAndCopies) {
  // Element j of row i moves to element i of row j, so two rows of three become three rows of two.
  EXPECT_EQ(tableTranspose(Record{{1, 2, 3}, {4, 5, 6}}), (Record{{1, 4}, {2, 5}, {3, 6}}));
  EXPECT_EQ(tableTranspose(Record::array()), Record::array());
  const Record nested = {{"a", {{"b", 1}}}};
  EXPECT_EQ(simpleCopy(nested), nested);
  // A value that isn't a table isn't copied but comes back as null.
  EXPECT_TRUE(simpleCopy(Record(5)).is_null());
}

TEST(SetTableTest, OverlaysOneLevel) {
  const Record defaults = {{"a", 0}, {"b", 2}, {"nested", {{"x", 1}, {"y", 2}}}};
  EXPECT_EQ(setTable(Record(), defaults), defaults);
  // Options that aren't a table are ignored as a whole, so the defaults come back unchanged.
  EXPECT_EQ(setTable(Record("not a table"), defaults), defaults);
  EXPECT_EQ(setTable(Record{{"a", 1}}, defaults),
            (Record{{"a", 1}, {"b", 2}, {"nested", {{"x", 1}, {"y", 2}}}}));
  // Only the top level is merged: the caller's "nested" replaces the default one completely, and
  // "y" is lost.
  EXPECT_EQ(setTable(Record{{"nested", {{"x", 9}}}}, defaults)["nested"], (Record{{"x", 9}}));
  EXPECT_EQ(defaults["a"], 0);  // the defaults are left alone
  // Without defaults the options are returned as they are.
  EXPECT_EQ(setTable(Record{{"a", 1}}, Record()), (Record{{"a", 1}}));
  // A null option is no option: the default stays, and no key is added.
  EXPECT_EQ(setTable(Record{{"a", nullptr}, {"c", nullptr}, {"b", 5}}, defaults),
            (Record{{"a", 0}, {"b", 5}, {"nested", {{"x", 1}, {"y", 2}}}}));
}

// ---------------------------------------------------------------------------------------------------
// Rules.

TEST(ReadNumberTest, AcceptsOnlyTheNumberGrammar) {
  struct Case {
    const char* text;
    std::optional<double> expected;
  };
  // Empty braces mean the text must be refused. Hexadecimal is limited to whole numbers, and the
  // words for infinity and NaN are refused, yet a decimal too large for a double, 1e400, is
  // accepted as infinity.
  const std::vector<Case> cases = {
      {"5", 5},      {"  -2.5  ", -2.5}, {"+3", 3},
      {"1e3", 1000}, {"1.5E-1", 0.15},   {".5", 0.5},
      {"5.", 5},     {"0x1F", 31},       {"-0x10", -16},
      {"\t7\n", 7},  {"", {}},           {"  ", {}},
      {".", {}},     {"1e", {}},         {"1e+", {}},
      {"abc", {}},   {"5 apples", {}},   {"inf", {}},
      {"nan", {}},   {"-infinity", {}},  {"0x", {}},
      {"0x1p4", {}}, {"0x1.8", {}},      {"1..2", {}},
      {"--1", {}},   {"1 2", {}},        {"1e400", std::numeric_limits<double>::infinity()},
  };
  for (const auto& c : cases) {
    // The values are compared exactly, so "1.5E-1" must parse to the same double as the literal
    // 0.15.
    EXPECT_EQ(readNumber(std::string_view(c.text)), c.expected) << '"' << c.text << '"';
  }
  EXPECT_EQ(readNumber(Record(4)), 4);
  // A boolean is not read as 0 or 1.
  EXPECT_EQ(readNumber(Record(true)), std::nullopt);
  EXPECT_EQ(readNumber(Record()), std::nullopt);
}

TEST(CriterionTest, SplitsAtTheLastSpacedOperator) {
  struct Case {
    const char* text;
    std::optional<Criterion> expected;
  };
  // The operator needs spaces around it, which is why "A=1" doesn't split. With two operators the
  // last one counts, so "a = b != c" has the key "a = b".
  const std::vector<Case> cases = {
      {"Puzzle Size >= 5", Criterion{"Puzzle Size", ">=", "5"}},
      {"Mode = Quest Mode", Criterion{"Mode", "=", "Quest Mode"}},
      {"Name ~ ^Puzzle", Criterion{"Name", "~", "^Puzzle"}},
      {"a = b != c", Criterion{"a = b", "!=", "c"}},
      {"A=1", std::nullopt},
      {"no operator here", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = splitCriterion(c.text);
    // This must stop the test on a difference, since the block below reads both optionals.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->key, c.expected->key) << c.text;
      EXPECT_EQ(got->op, c.expected->op) << c.text;
      EXPECT_EQ(got->value, c.expected->value) << c.text;
    }
  }
}

TEST(TestTableTest, OperatorsOnRecords) {
  struct Case {
    Record table;
    const char* criterion;
    bool expected;
  };
  // Numeric texts compare as numbers: "5.0" equals 5, and "0x10" is 16 and so above 15. A missing
  // field, a boolean or a word fails an ordering test. For "~" the value is a pattern, and a
  // malformed one counts as not matching.
  const std::vector<Case> cases = {
      {{{"Mode", "Quest Mode"}}, "Mode = Quest Mode", true},
      {{{"Mode", "Time Mode"}}, "Mode = Quest Mode", false},
      {{{"Size", 5}}, "Size = 5", true},
      {{{"Size", "5.0"}}, "Size = 5", true},
      {{{"Size", 5}}, "Size != 5", false},
      {{{"Size", "5.0"}}, "Size != 5", false},
      {{{"Size", 6}}, "Size != 5", true},
      {{{"Size", 5}}, "Size > 4", true},
      {Record::object(), "Size > 4", false},
      {{{"Size", false}}, "Size > 4", false},
      {{{"Size", "big"}}, "Size > 4", false},
      {{{"Size", 4}}, "Size >= 4", true},
      {{{"Size", 4}}, "Size < 4", false},
      {{{"Size", "3"}}, "Size <= 4", true},
      {{{"Size", "0x10"}}, "Size > 15", true},
      {{{"Name", "Puzzle Solved"}}, "Name ~ ^Puzzle", true},
      {{{"Name", "Tutorial Puzzle"}}, "Name ~ ^Puzzle", false},
      {{{"Name", "Pack 3 Puzzle Solved"}}, "Name ~ .*Puzzle Solved", true},
      {{{"Name", "x"}}, "Name ~ [unclosed", false},
      {{{"Puzzle Size", 6}}, "Puzzle Size >= 5", true},
      {{{"Flag", true}}, "Flag = true", true},
  };
  for (const auto& c : cases) {
    // The last argument asks for all criteria to hold; with a single criterion in the list it
    // makes no difference to the cases above.
    EXPECT_EQ(testTable(c.table, Record{c.criterion}, true), c.expected)
        << c.table.dump() << " " << c.criterion;
  }
}

TEST(TestTableTest, AllAnyAndMalformedCriteria) {
  const Record a1 = {{"A", 1}, {"B", 2}};
  const Record a2 = {{"A", 2}, {"B", 2}};
  // An empty list holds under "all" and fails under "any", as is usual for empty conditions.
  EXPECT_TRUE(testTable(a1, Record::array(), true));
  EXPECT_FALSE(testTable(a1, Record::array(), false));
  // Null criteria are not an empty list: they fail in both modes.
  EXPECT_FALSE(testTable(a1, Record(), true));
  EXPECT_FALSE(testTable(a1, Record(), false));
  // A table of named values has no criteria in array order: nothing is tested.
  EXPECT_TRUE(testTable(a1, Record::object(), true));
  EXPECT_FALSE(testTable(a1, Record::object(), false));
  // The record has A = 2, yet the test passes, because a criterion stored under a name is never
  // read.
  EXPECT_TRUE(testTable(a2, Record{{"first", "A = 1"}}, true));
  EXPECT_FALSE(testTable(a1, Record{{"first", "A = 1"}}, false));
  EXPECT_TRUE(testTable(a1, Record{"A = 1", "B = 2"}, true));
  EXPECT_FALSE(testTable(a2, Record{"A = 1", "B = 2"}, true));
  EXPECT_TRUE(testTable(a2, Record{"A = 1", "B = 2"}, false));
  // Any: the test ends at the first holding criterion, before the malformed one.
  EXPECT_TRUE(testTable(a1, Record{"A = 1", "no operator"}, false));
  // Here the first criterion fails, so the test goes on to the malformed one, which can't make it
  // true.
  EXPECT_FALSE(testTable(a2, Record{"A = 1", "no operator"}, false));
  // All: a malformed criterion ends the test with false.
  EXPECT_FALSE(testTable(a1, Record{"A = 1", "no operator"}, true));
  EXPECT_FALSE(testTable(a1, Record{"A == 1"}, true));
  // A criterion that isn't a text fails like a malformed one.
  EXPECT_FALSE(testTable(a1, Record{42}, false));

  platform::CapturedLog captured;
  Logger logger(captured.log());
  // The logger is optional; the calls above leave it out, and only with one is the malformed
  // criterion reported.
  EXPECT_FALSE(testTable(a1, Record{"broken"}, true, &logger));
  EXPECT_TRUE(captured.contains("malformed criterion"));
}

TEST(TestValueTest, UnknownOperatorIsFalse) {
  // The operands are equal, so the false result can only come from the operator.
  EXPECT_FALSE(testValue(1, 1, "=="));
  EXPECT_TRUE(testValue("abc", "abc", "="));
  EXPECT_FALSE(testValue("abc", "abd", "="));
  EXPECT_TRUE(testValue(10, "9", ">"));    // numerically, not "10" < "9" as texts
  EXPECT_FALSE(testValue("b", "a", ">"));  // texts never order
}

// ---------------------------------------------------------------------------------------------------
// Numbers and texts.

TEST(NumbersTest, SignAndRound) {
  EXPECT_EQ(sign(Record(-3.5)), -1);
  EXPECT_EQ(sign(Record(0)), 0);
  EXPECT_EQ(sign(Record(2)), 1);
  // sign wants a real number and doesn't read numeric texts, unlike formatNum.
  EXPECT_EQ(sign(Record("2")), std::nullopt);
  struct Case {
    double x;
    std::optional<int> places;
    double expected;
  };
  // Halves go up, towards positive infinity: -2.5 gives -2, and -0.125 at two places is -12.5
  // hundredths, which gives -0.12. Negative places round before the point, so 1234.5 at -2 becomes
  // 12 hundreds.
  const std::vector<Case> cases = {
      {2.5, {}, 3}, {-2.5, {}, -2}, {2.4, {}, 2}, {-0.125, 2, -0.12}, {1.2345, 3, 1.235}, {1234.5, -2, 1200},
  };
  for (const auto& c : cases) {
    // Cases without places go through the one-argument call, so its default of whole numbers is
    // covered too.
    const double got = c.places ? plimLib::round(c.x, *c.places) : plimLib::round(c.x);
    EXPECT_DOUBLE_EQ(got, c.expected) << c.x;
  }
}

TEST(NumbersTest, RoundToNearest) {
  struct Case {
    double x, step, expected;
  };
  // The quotient is rounded and multiplied back: 7.5 / 5 = 1.5 goes to 2 and gives 10. A negative
  // step has the same multiples: 7 / -5 = -1.4 goes to -1 and gives 5.
  const std::vector<Case> cases = {
      {7, 5, 5},    {7.5, 5, 10}, {-7, 5, -5}, {0.33, 0.05, 0.35},
      {12, 10, 10}, {7, 0, 7},  // a zero step has no multiples: the value comes back unchanged
      {7, -5, 5},
  };
  for (const auto& c : cases) {
    // A tolerance is needed because a product such as 7 * 0.05 isn't exactly the double 0.35.
    EXPECT_NEAR(roundToNearest(c.x, c.step), c.expected, 1e-12) << c.x << " by " << c.step;
  }
  // A NaN step has no multiples either, so the value must come back instead of turning into NaN.
  EXPECT_EQ(roundToNearest(3, std::numeric_limits<double>::quiet_NaN()), 3);
}

TEST(NumbersTest, CommaValue) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Only the first run of digits is grouped: the decimals of 1234567.891 and the later 2000 stay
  // as they are.
  const std::vector<Case> cases = {
      {"1234567.891", "1,234,567.891"},
      {"-1234", "-1,234"},
      {"$1000 and 2000", "$1,000 and 2000"},
      {"123", "123"},
      {"1000", "1,000"},
      {"no digits", "no digits"},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(commaValue(std::string_view(c.text)), c.expected);
  // The number must be written out in full before grouping; an exponent form such as 1e+06 would
  // leave nothing to group.
  EXPECT_EQ(commaValue(1e6), "1,000,000");
}

TEST(NumbersTest, FormatNum) {
  struct Case {
    Record number;
    int decimals;
    const char* prefix;
    const char* style;
    std::optional<std::string> expected;
  };
  // Halves go away from zero here, so -0.125 gives -0.13 where round gives -0.12. The minus stands
  // before the prefix, the "()" style replaces it with brackets, and it stays even when the digits
  // round to zero, as in -0.00.
  const std::vector<Case> cases = {
      {1234.5, 2, "", "-", "1,234.50"},
      {1234.5, 0, "", "-", "1,235"},
      {-1.994, 2, "", "-", "-1.99"},
      {-0.001, 2, "", "-", "-0.00"},
      {-0.125, 2, "", "-", "-0.13"},
      {-5, 2, "$", "-", "-$5.00"},
      {-1234.5, 2, "", "()", "(1,234.50)"},
      {"12.5", 1, "", "-", "12.5"},
      {"not a number", 2, "", "-", std::nullopt},
      {Record(), 2, "", "-", std::nullopt},
      // Rounded once as a whole: the fraction's carry reaches the whole part.
      {0.995, 2, "", "-", "1.00"},
      {1.999, 2, "", "-", "2.00"},
      {9.9996, 3, "", "-", "10.000"},
      {0.05, 1, "", "-", "0.1"},
      {999999.996, 2, "", "-", "1,000,000.00"},
      {3, 4, "", "-", "3.0000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatNum(c.number, c.decimals, c.prefix, c.style), c.expected)
        << c.number.dump() << " " << c.decimals;
  }
}

TEST(NumbersTest, SecondsToClock) {
  struct Case {
    double seconds;
    bool showHours;
    const char* expected;
  };
  // Seconds are cut, not rounded, so 59.9 shows 0:59. Without hours the minutes run past 59: 4505
  // is 75 * 60 + 5. The upper clamp is 9999999999 seconds, which is 166666666 minutes and 39
  // seconds. Negative values and NaN show as zero.
  const std::vector<Case> cases = {
      {3725, true, "1:02:05"},
      {65, false, "1:05"},
      {4505, false, "75:05"},
      {59.9, false, "0:59"},
      {0, false, "0:00"},
      {0, true, "0:00:00"},
      {-5, false, "0:00"},
      // Out of range: clamped, never cast unchecked.
      {1e30, false, "166666666:39"},
      {1e30, true, "2777777:46:39"},
      {std::numeric_limits<double>::infinity(), false, "166666666:39"},
      {-std::numeric_limits<double>::infinity(), false, "0:00"},
      {std::numeric_limits<double>::quiet_NaN(), true, "0:00:00"},
      {kMaxClockSeconds, false, "166666666:39"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(secondsToClock(c.seconds, c.showHours), c.expected) << c.seconds;
}

TEST(NumbersTest, GetRange) {
  struct Case {
    double step, value;
    std::optional<std::string> expected;
  };
  // The value is a count already reached, and the range is the one holding the next number: 4 of 5
  // is still in 1-5, while 5 moves on to 6-10. The division rounds down, so -1 falls in -4-0. Both
  // ends get thousands commas.
  const std::vector<Case> cases = {
      {5, 0, "1-5"},         {5, 4, "1-5"},        {5, 5, "6-10"}, {5, 9, "6-10"}, {100, 1500, "1,501-1,600"},
      {5, -1, "-4-0"},       {0, 5, std::nullopt},  // no buckets without a positive step
      {-5, 5, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(getRange(c.step, c.value), c.expected) << c.step << " " << c.value;
}

TEST(TextsTest, TrimSplitAndChunk) {
  EXPECT_EQ(trim(std::string_view("  a b \t\n")), "a b");
  EXPECT_EQ(trim(std::string_view("   ")), "");
  EXPECT_EQ(trim(Record(" x ")), "x");
  // Only texts can be trimmed; a number gives no value instead of being converted.
  EXPECT_EQ(trim(Record(5)), std::nullopt);

  struct Case {
    const char* text;
    int n;
    std::vector<std::string> pieces;
    const char* chunked;  // with separator "|"
  };
  // chunkString puts the separator after each piece, the last one included, while an empty text
  // has no pieces and so no separator.
  const std::vector<Case> cases = {
      {"abcdefg", 3, {"abc", "def", "g"}, "abc|def|g|"},
      {"abcdef", 3, {"abc", "def"}, "abc|def|"},
      {"ab", 5, {"ab"}, "ab|"},
      {"", 3, {}, ""},
      // Piece sizes below one must not loop forever: the whole text is one piece.
      {"abc", 0, {"abc"}, "abc|"},
      {"abc", -2, {"abc"}, "abc|"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(splitString(c.text, c.n), c.pieces) << c.text << " by " << c.n;
    EXPECT_EQ(chunkString(c.text, c.n, "|"), c.chunked) << c.text << " by " << c.n;
  }
}

// ---------------------------------------------------------------------------------------------------
// Geometry.

TEST(GeometryTest, DaysCentresAnchorsAndAngles) {
  EXPECT_EQ(daysBetween(1000, 1000 + 86399), 0);
  EXPECT_EQ(daysBetween(1000, 1000 + 86400), 1);
  // Part days round down, not towards zero: one second back is already day -1.
  EXPECT_EQ(daysBetween(1000, 999), -1);

  // The widths 10 and 20 and the gap 3 make 33, laid out around zero from -16.5. The first centre
  // is -16.5 + 5 = -11.5, the second -16.5 + 10 + 3 + 10 = 6.5.
  EXPECT_EQ(calcCenters({10, 20}, {3}), (std::vector<double>{-11.5, 6.5}));
  // Missing gaps count as zero.
  EXPECT_EQ(calcCenters({10, 10, 10}, {}), (std::vector<double>{-10, 0, 10}));
  EXPECT_TRUE(calcCenters({}, {}).empty());

  // The point is where the first anchor sits, and the result is where the second one falls on the
  // same 100 by 50 box: 10 + 50 and 20 + 25. Adding to y shows that it grows downwards.
  const platform::Point centre = getCoordinates(10, 20, 100, 50, "TopLeft", "Center");
  EXPECT_DOUBLE_EQ(centre.x, 60);
  EXPECT_DOUBLE_EQ(centre.y, 45);
  // Going from the right edge to the centre subtracts half the width, 100 - 20, and leaves y
  // alone.
  const platform::Point moved = getCoordinates(100, 0, 40, 10, "CenterRight", "Center");
  EXPECT_DOUBLE_EQ(moved.x, 80);
  EXPECT_DOUBLE_EQ(moved.y, 0);
  EXPECT_EQ(anchorOffset("Middle"), std::nullopt);

  // A point exactly on the edge is inside.
  EXPECT_TRUE(isInRect(5, 5, 0, 0, 5, 5));
  EXPECT_FALSE(isInRect(5.1, 5, 0, 0, 5, 5));

  struct Case {
    double a, b, unsignedDiff, signedDiff;
  };
  // The signed result takes the shorter way from the first angle to the second: 10 to 350 is -20
  // across zero, and 350 to 10 is +20. Half a turn is reported as +180, never -180.
  const std::vector<Case> cases = {
      {10, 350, 20, -20}, {350, 10, 20, 20}, {0, 180, 180, 180}, {-90, 90, 180, 180}, {45, 45, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(angleBetween(c.a, c.b), c.unsignedDiff) << c.a << " " << c.b;
    EXPECT_DOUBLE_EQ(angleBetweenSigned(c.a, c.b), c.signedDiff) << c.a << " " << c.b;
  }
  EXPECT_DOUBLE_EQ(angleNormalize(-30), 330);
  EXPECT_DOUBLE_EQ(angleNormalize(725), 5);
  // The result is still the same direction as 30, one full turn lower.
  EXPECT_DOUBLE_EQ(angleNormalize(30, -360), -330);
  EXPECT_DOUBLE_EQ(angleNormalize(30, 0), 30);
}

}  // namespace
}  // namespace zarnick::core
