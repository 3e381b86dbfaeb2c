// The text-pattern matcher against reference results of Lua 5.1's string.find (the committed table
// patternCases.txt, made by patternOracle.lua; and, when lua5.1 is installed, random cases checked
// live), plus the safety bounds: refused patterns, step budget and recursion depth.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::core {
namespace {

using namespace plimLib;

const std::filesystem::path kSourceDir = ZARNICK_SOURCE_DIR;

// The escaping of the oracle's files: bytes outside printable ASCII, "\" and tab as \xHH.
std::string escape(std::string_view text) {
  std::string out;
  for (const char ch : text) {
    // char may be signed, so without this cast a byte such as 0xFF would turn negative and print
    // with more than the two hex digits unescape reads.
    const auto c = static_cast<unsigned char>(ch);
    // Tab and newline fall under 32, so an escaped field can't contain the separators that
    // splitTabs and getline cut at.
    if (c < 32 || c >= 127 || c == '\\') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
      out += buffer;
    } else {
      out += ch;
    }
  }
  return out;
}

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // An escape needs four characters, so a cut-off one at the end of the text is copied as it
    // stands. "\x28" becomes "(": two hex digits are read, then i moves past the rest.
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // Empty fields are kept, because an empty text is a valid case: "a", tab, tab, "1" gives three
    // fields, the middle one empty.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos)
      return fields;
    start = tab + 1;
  }
}

// What Lua's print(string.find(...)) shows, escaped.
std::string shown(const PatternResult& result) {
  // Only the match is looked at, so a refused pattern reads "nil" just like a plain miss.
  if (!result.match)
    return "nil";
  // Positions are 1-based and the end is inclusive: "()b" on "ab" gives 2, 2 and then the position
  // capture 2, separated by tabs.
  std::string out = std::to_string(result.match->start) + "\t" + std::to_string(result.match->end);
  for (const auto& capture : result.match->captures) {
    out += '\t';
    if (capture.position) {
      out += std::to_string(*capture.position);
    } else {
      out += escape(capture.text);
    }
  }
  return out;
}

struct OracleCase {
  std::string pattern, text;
  int init = 1;
  std::string expected;
};

std::vector<OracleCase> parseOracle(std::istream& in) {
  std::vector<OracleCase> cases;
  std::string line;
  while (std::getline(in, line)) {
    const auto fields = splitTabs(line);
    // A line needs pattern, text, init and at least one result field; blank or shorter lines are
    // dropped silently, so callers check the number of cases.
    if (fields.size() < 4)
      continue;
    OracleCase c{unescape(fields[0]), unescape(fields[1]), std::stoi(fields[2]), fields[3]};
    // splitTabs also cut the expected result apart, so its captures are joined again with tabs. It
    // stays escaped, since shown() escapes its side too.
    for (std::size_t i = 4; i < fields.size(); ++i)
      c.expected += "\t" + fields[i];
    cases.push_back(std::move(c));
  }
  return cases;
}

TEST(PatternOracleTest, CommittedReferenceCases) {
  std::ifstream in(kSourceDir / "tests/core/patternCases.txt", std::ios::binary);
  ASSERT_TRUE(in) << "missing tests/core/patternCases.txt";
  const auto cases = parseOracle(in);
  // An empty or badly cut table would otherwise pass without comparing anything.
  ASSERT_GT(cases.size(), 100U);
  for (const auto& c : cases) {
    EXPECT_EQ(shown(patternFindEx(c.text, c.pattern, c.init)), c.expected)
        << "pattern " << escape(c.pattern) << " text " << escape(c.text) << " init " << c.init;
  }
}

// Random short patterns from the dialect's pieces, answered by the installed lua5.1.
TEST(PatternOracleTest, RandomCasesAgainstInstalledLua) {
  const char* lua = "/usr/bin/lua5.1";
  if (!std::filesystem::exists(lua))
    GTEST_SKIP() << "lua5.1 not installed";
  const std::vector<std::string> pieces = {"a",     "b",      "(", ")", "%a", "%d", "%s", ".",  "[ab]",
                                           "[^a]",  "[%d)]",  "*", "+", "-",  "?",  "%1", "%2", "%b()",
                                           "%f[a]", "%f[%s]", "^", "$", "()", "%",  "[",  "]",  "x"};
  const std::string textChars = "ab(1) x";
  // The fixed seed, used with plain remainders instead of library distributions, gives the same
  // cases on each run, so a failure can be repeated.
  std::mt19937 rng(20240601);
  testkit::TempDir dir;
  const auto input = dir.path() / "cases.txt";
  std::vector<std::pair<std::string, std::string>> cases;
  {
    // The enclosing block ends the stream's life, which flushes and closes the file before the
    // command reads it.
    std::ofstream out(input, std::ios::binary);
    for (int i = 0; i < 4000; ++i) {
      std::string pattern;
      const int n = 1 + static_cast<int>(rng() % 6);
      for (int k = 0; k < n; ++k)
        pattern += pieces[rng() % pieces.size()];
      std::string text;
      const int m = static_cast<int>(rng() % 9);
      for (int k = 0; k < m; ++k)
        text += textChars[rng() % textChars.size()];
      // The draw covers -1 to 3. Zero is written to the file as 1, and the comparison later uses
      // the init echoed in the answer, so both sides see the same value.
      const int init = static_cast<int>(rng() % 5) - 1;
      out << escape(pattern) << '\t' << escape(text) << '\t' << (init == 0 ? 1 : init) << '\n';
      cases.emplace_back(pattern, text);
    }
  }
  const std::string command = std::string(lua) + " " +
                              (kSourceDir / "tests/core/patternOracle.lua").string() + " --stdin < " +
                              input.string();
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
    output.append(buffer, got);
  // pclose returns the command's exit status, so a script that fails midway stops the test here
  // rather than yielding a short list of answers.
  ASSERT_EQ(pclose(pipe), 0);
  std::istringstream lines(output);
  const auto answers = parseOracle(lines);
  // parseOracle skips short lines, so a lost answer would show up only in this count.
  ASSERT_EQ(answers.size(), cases.size());
  int failures = 0;
  for (const auto& c : answers) {
    const std::string ours = shown(patternFindEx(c.text, c.pattern, c.init));
    // The counter rises on each mismatch, but only the first 20 are printed; the final check still
    // sees the full number.
    if (ours != c.expected && ++failures <= 20) {
      ADD_FAILURE() << "pattern " << escape(c.pattern) << " text " << escape(c.text) << " init " << c.init
                    << ": ours " << ours << ", reference " << c.expected;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(PatternTest, MalformedPatternsAreRefusedWithALogLine) {
  // These cover unclosed sets and captures, a stray ")", a dangling "%", and references to
  // captures that don't exist or, as in "(a%1)", are still open.
  for (const char* pattern : {"[a", "%", "(a", "(a))", "%1", "(a%1)", "%b", "%fa", "%0", "[%"}) {
    const auto result = patternFindEx("a)aa", pattern);
    EXPECT_EQ(result.error, PatternError::Malformed) << pattern;
    EXPECT_FALSE(result.match) << pattern;
    EXPECT_FALSE(result.message.empty()) << pattern;
  }
  std::string tooMany;
  for (int i = 0; i < 33; ++i)
    tooMany += "()";
  // The limit is 32 captures. "()" consumes no text, so even an empty text reaches the last one,
  // and 33 must be refused while 32 succeed.
  EXPECT_EQ(patternFindEx("", tooMany).error, PatternError::Malformed);
  std::string enough;
  for (int i = 0; i < 32; ++i)
    enough += "()";
  EXPECT_EQ(patternFindEx("", enough).match->captures.size(), 32U);

  platform::CapturedLog captured;
  const Logger logger(captured.log());
  // The yes-or-no form has no error field, so a malformed pattern returns false and its reason
  // goes to the logger passed in.
  EXPECT_FALSE(patternMatches("abc", "[abc", &logger, std::string("ERROR:")));
  EXPECT_TRUE(captured.contains("missing ']'"));
}

TEST(PatternTest, WorkIsBoundedBySteps) {
  // Nested greedy items backtrack polynomially on a text that almost matches.
  const std::string text(300, 'a');
  const std::string pattern = "a*a*a*a*a*a*b";
  // The options are the step budget, then the depth limit. Six stars can share out 300 letters in
  // over a trillion ways from the first start alone, so 10000 steps can't finish.
  const auto limited = patternFindEx(text, pattern, 1, PatternOptions{10000, 200});
  EXPECT_EQ(limited.error, PatternError::TooComplex);
  EXPECT_FALSE(limited.match);
  // The same call with room enough gives the true answer: no match, no error.
  const auto small = patternFindEx(std::string(12, 'a'), pattern, 1, PatternOptions{100000000, 200});
  EXPECT_EQ(small.error, PatternError::None);
  EXPECT_FALSE(small.match);
}

TEST(PatternTest, RecursionIsBoundedByDepth) {
  std::string pattern;
  // Each "a?" takes one letter at the first try, so nothing is retried; it is the nesting of 300
  // items that exceeds the default limit, and a depth of 400 has room for it.
  for (int i = 0; i < 300; ++i)
    pattern += "a?";
  const std::string text(300, 'a');
  EXPECT_EQ(patternFindEx(text, pattern).error, PatternError::TooComplex);
  const auto deep = patternFindEx(text, pattern, 1, PatternOptions{10000000, 400});
  ASSERT_TRUE(deep.match);
  EXPECT_EQ(deep.match->end, 300);
}

TEST(PatternTest, EscapedTextMatchesItselfLiterally) {
  // The NUL text needs its explicit length, as a plain literal would end at the zero byte.
  const std::vector<std::string> texts = {"^$()%.[]*+-?", "a.b", std::string("nul\0in", 6), "100% (sure)",
                                          "[x]"};
  for (const auto& text : texts) {
    const std::string haystack = "<<" + text + ">>";
    const auto found = patternFind(haystack, escapePattern(text));
    ASSERT_TRUE(found) << escape(text);
    // The two "<" put the match at 3, and the inclusive end is 2 plus the length: "[x]" spans 3 to
    // 5.
    EXPECT_EQ(found->start, 3);
    EXPECT_EQ(found->end, 2 + static_cast<int>(text.size()));
  }
  // A NUL is written as %z, the Lua 5.1 class for the zero byte, while "." only gets a "%" in
  // front.
  EXPECT_EQ(escapePattern(std::string("a\0.", 3)), "a%z%.");
}

}  // namespace
}  // namespace zarnick::core
