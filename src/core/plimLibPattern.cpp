// The text-pattern matcher of the rules (Lua 5.1's string patterns). Patterns arrive in downloaded
// documents, so the matcher is built to fail safely:
//   - the whole pattern is checked before any matching, and a malformed one is refused as no match
//     (a successful match walks every item of the pattern, so refusing up front never hides a match
//     that a lazier checker would have found);
//   - the work of one call is bounded by a step budget and the recursion by a depth limit; running
//     out of either ends the call as no match.
// Positions are byte offsets; character classes are those of the C locale (ASCII only).
#include <algorithm>
#include <array>
#include <cstring>

#include "core/plimLib.hpp"

namespace zarnick::core::plimLib {
namespace {

constexpr int kMaxCaptures = 32;
// Both markers are stored in Capture::len in place of a length. They are negative so that they
// can't be confused with a real one, which may be zero.
constexpr int kUnfinished = -1;
constexpr int kPosition = -2;
constexpr char kEsc = '%';
// A pattern without any of these is searched for as plain text. Neither ')' nor ']' is listed, so
// a pattern made of just ")" finds that character instead of being refused as malformed.
constexpr std::string_view kSpecials = "^$*+?.([%-";

bool isLower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}
bool isUpper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
bool isAlpha(unsigned char c) {
  return isLower(c) || isUpper(c);
}
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool isSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isCntrl(unsigned char c) {
  return c < 32 || c == 127;
}
bool isPunct(unsigned char c) {
  return c > 32 && c < 127 && !isAlpha(c) && !isDigit(c);
}
bool isXDigit(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

unsigned char toLower(unsigned char c) {
  return isUpper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// cl is the character after '%'. An upper-case class letter inverts the result, so 'S' accepts
// whatever isSpace refuses. Anything that names no class stands for itself and returns before the
// inversion, as '.' does in "%.".
bool matchClass(unsigned char c, unsigned char cl) {
  bool res = false;
  switch (toLower(cl)) {
    case 'a':
      res = isAlpha(c);
      break;
    case 'c':
      res = isCntrl(c);
      break;
    case 'd':
      res = isDigit(c);
      break;
    case 'l':
      res = isLower(c);
      break;
    case 'p':
      res = isPunct(c);
      break;
    case 's':
      res = isSpace(c);
      break;
    case 'u':
      res = isUpper(c);
      break;
    case 'w':
      res = isAlpha(c) || isDigit(c);
      break;
    case 'x':
      res = isXDigit(c);
      break;
    case 'z':
      res = c == 0;
      break;
    default:
      return cl == c;
  }
  return isLower(cl) ? res : !res;
}

// What Checker::run reports for a refused pattern; patternFindEx moves both fields into its
// result.
struct Failure {
  PatternError error;
  std::string message;
};

// Checks the pattern the way matching will read it; on success every later read stays in bounds.
class Checker {
 public:
  explicit Checker(std::string_view p) : p_(p) {}

  std::optional<Failure> run() {
    // A '^' is an anchor only as the first character. Further on it falls through to the
    // single-character branch and is an ordinary item.
    std::size_t i = (!p_.empty() && p_[0] == '^') ? 1 : 0;
    int level = 0;
    std::vector<int> open;  // capture indexes still open, innermost last
    // Indexed by capture number, unlike open, which is a stack. A back reference needs to know
    // whether one particular capture is complete.
    std::vector<bool> closed;
    while (i < p_.size()) {
      const char c = p_[i];
      if (c == '(') {
        // The matcher stores captures in an array of kMaxCaptures without a bounds test of its
        // own, so this limit is what keeps its index in range.
        if (level >= kMaxCaptures)
          return fail("too many captures");
        // "()" records a position and is complete at once, so it never enters open and needs no
        // later ')'.
        if (at(i + 1) == ')') {
          closed.push_back(true);
          i += 2;
        } else {
          open.push_back(level);
          closed.push_back(false);
          i += 1;
        }
        ++level;
      } else if (c == ')') {
        if (open.empty())
          return fail("invalid pattern capture");
        closed[static_cast<std::size_t>(open.back())] = true;
        open.pop_back();
        i += 1;
      } else if (c == kEsc && at(i + 1) == 'b') {
        // The pattern handed in is cut at its first NUL, so '\0' from at() means the end. "%b"
        // needs two delimiters after it.
        if (at(i + 2) == '\0' || at(i + 3) == '\0')
          return fail("unbalanced pattern");
        i += 4;
      } else if (c == kEsc && at(i + 1) == 'f') {
        if (at(i + 2) != '[')
          return fail("missing '[' after '%f' in pattern");
        const auto end = classEnd(i + 2);
        if (!end)
          return fail(message_);
        // No quantifier is read after a frontier set, here or in matchBody. A '*' following it is
        // taken as an item of its own, and the two readings must stay alike.
        i = *end;
      } else if (c == kEsc && isDigit(static_cast<unsigned char>(at(i + 1)))) {
        const int l = at(i + 1) - '1';
        // Refuses "%0", where l is -1, captures not yet opened, and captures still open, as in
        // "(a%1)". An open capture has no length to compare with.
        if (l < 0 || l >= level || !closed[static_cast<std::size_t>(l)])
          return fail("invalid capture index");
        i += 2;
      } else if (c == '$' && i + 1 == p_.size()) {
        i += 1;
      } else {
        const auto end = classEnd(i);
        if (!end)
          return fail(message_);
        i = *end;
        // One quantifier belongs to the item before it. A second one, as in "a**", starts the next
        // turn as a literal character.
        if (i < p_.size() && std::string_view("?*+-").find(p_[i]) != std::string_view::npos)
          ++i;
      }
    }
    if (!open.empty())
      return fail("unfinished capture");
    return std::nullopt;
  }

  // The index just past the single-character item at i (Lua's classEnd); nothing when malformed.
  std::optional<std::size_t> classEnd(std::size_t i) {
    const char c = p_[i++];
    if (c == kEsc) {
      if (i >= p_.size()) {
        message_ = "malformed pattern (ends with '%')";
        return std::nullopt;
      }
      return i + 1;
    }
    if (c == '[') {
      if (at(i) == '^')
        ++i;
      // The body runs before the first test for ']', so a ']' directly after '[' or "[^" is a
      // member of the set. For "[]]x" the result is 3, the index of 'x'.
      do {
        if (i >= p_.size()) {
          message_ = "malformed pattern (missing ']')";
          return std::nullopt;
        }
        // Steps over the escaped character too, so "%]" inside a set doesn't close it.
        if (p_[i++] == kEsc && i < p_.size())
          ++i;
      } while (at(i) != ']');
      return i + 1;
    }
    return i;
  }

 private:
  [[nodiscard]] char at(std::size_t i) const { return i < p_.size() ? p_[i] : '\0'; }
  static std::optional<Failure> fail(std::string message) {
    return Failure{PatternError::Malformed, std::move(message)};
  }

  std::string_view p_;
  // Set by classEnd when it returns nothing and read by run straight afterwards.
  std::string message_;
};

struct Capture {
  std::size_t init = 0;
  long long len = kUnfinished;
};

// Backtracking matcher for one text and one checked pattern. match and matchBody call each other
// through the capture and quantifier helpers, which undo their capture changes when the rest of
// the pattern fails. Offsets count from 0 and a returned end is exclusive.
class Matcher {
 public:
  Matcher(std::string_view src, std::string_view p, const PatternOptions& options)
      : src_(src), p_(p), budget_(options.stepBudget), maxDepth_(options.maxDepth), checker_(p) {}

  // Lua's match(): the end of the match of p from s, or nothing. Sets aborted_ when out of budget.
  std::optional<std::size_t> match(std::size_t s, std::size_t p) {
    // Depth grows with captures and quantified items, not with plain items, which matchBody
    // handles in its loop. Each exit lowers it again, so it is back at 0 between starting
    // positions.
    if (++depth_ > maxDepth_) {
      aborted_ = true;
      --depth_;
      return std::nullopt;
    }
    const auto result = matchBody(s, p);
    --depth_;
    return result;
  }

  // Lowering the level is enough to forget old captures, as startCapture overwrites the slots.
  // Budget and aborted_ are left alone, so all starting positions of one call share a single
  // budget.
  void reset() { level_ = 0; }
  [[nodiscard]] bool aborted() const { return aborted_; }
  [[nodiscard]] int level() const { return level_; }
  [[nodiscard]] const Capture& capture(int i) const { return captures_[static_cast<std::size_t>(i)]; }

 private:
  // The text as Lua sees it: one NUL terminator after the end.
  [[nodiscard]] unsigned char textAt(std::size_t s) const {
    return s < src_.size() ? static_cast<unsigned char>(src_[s]) : '\0';
  }
  [[nodiscard]] char patAt(std::size_t p) const { return p < p_.size() ? p_[p] : '\0'; }

  // Once aborted_ is set it stays set, and later calls fail without charging. Callers therefore
  // check aborted_ before trying an alternative, to tell exhaustion from an ordinary mismatch.
  bool spend(std::int64_t steps = 1) {
    if (aborted_)
      return false;
    budget_ -= steps;
    if (budget_ < 0) {
      aborted_ = true;
      return false;
    }
    return true;
  }

  std::size_t classEnd(std::size_t p) { return *checker_.classEnd(p); }  // checked before matching

  // p is the index of '[' and ec that of the closing ']'. The loop is bounded by ec rather than by
  // finding a ']', which lets a leading ']' be a member.
  [[nodiscard]] bool matchBracketClass(unsigned char c, std::size_t p, std::size_t ec) const {
    bool sig = true;
    if (patAt(p + 1) == '^') {
      sig = false;
      ++p;
    }
    while (++p < ec) {
      if (p_[p] == kEsc) {
        ++p;
        if (matchClass(c, static_cast<unsigned char>(p_[p])))
          return sig;
      } else if (patAt(p + 1) == '-' && p + 2 < ec) {
        p += 2;
        if (static_cast<unsigned char>(p_[p - 2]) <= c && c <= static_cast<unsigned char>(p_[p]))
          return sig;
      } else if (static_cast<unsigned char>(p_[p]) == c) {
        return sig;
      }
    }
    return !sig;
  }

  [[nodiscard]] bool singleMatch(unsigned char c, std::size_t p, std::size_t ep) const {
    switch (p_[p]) {
      case '.':
        return true;
      case kEsc:
        return matchClass(c, static_cast<unsigned char>(p_[p + 1]));
      case '[':
        return matchBracketClass(c, p, ep - 1);
      default:
        return static_cast<unsigned char>(p_[p]) == c;
    }
  }

  // p points at the two delimiters. On "(a(b)c)d" with "()" the count goes 1, 2, 1, 0 and the
  // result is 7, just past the outer ')'.
  std::optional<std::size_t> matchBalance(std::size_t s, std::size_t p) {
    if (textAt(s) != static_cast<unsigned char>(p_[p]))
      return std::nullopt;
    const char b = p_[p];
    const char e = p_[p + 1];
    int cont = 1;
    while (++s < src_.size()) {
      if (!spend())
        return std::nullopt;
      // The closing delimiter is tested first, so when both are the same character the next
      // occurrence ends the match instead of nesting.
      if (src_[s] == e) {
        if (--cont == 0)
          return s + 1;
      } else if (src_[s] == b) {
        ++cont;
      }
    }
    return std::nullopt;
  }

  // Takes as many characters as possible, then gives them back one at a time until the rest
  // matches. For "a*ab" on "aab" it takes two, fails on "ab", gives one back and ends at 3.
  std::optional<std::size_t> maxExpand(std::size_t s, std::size_t p, std::size_t ep) {
    std::size_t i = 0;
    while (s + i < src_.size() && singleMatch(static_cast<unsigned char>(src_[s + i]), p, ep)) {
      if (!spend())
        return std::nullopt;
      ++i;
    }
    for (;;) {
      if (const auto res = match(s + i, ep + 1))
        return res;
      // Zero repetitions have been tried by the time i is 0, and stopping here keeps the unsigned
      // i from wrapping.
      if (aborted_ || i == 0)
        return std::nullopt;
      --i;
    }
  }

  // The reverse of maxExpand: the rest of the pattern is tried first and one more character is
  // taken after each failure, so the shortest repetition wins. The work is charged by matchBody in
  // each attempt.
  std::optional<std::size_t> minExpand(std::size_t s, std::size_t p, std::size_t ep) {
    for (;;) {
      if (const auto res = match(s, ep + 1))
        return res;
      if (aborted_)
        return std::nullopt;
      if (s < src_.size() && singleMatch(static_cast<unsigned char>(src_[s]), p, ep)) {
        ++s;
      } else {
        return std::nullopt;
      }
    }
  }

  std::optional<std::size_t> startCapture(std::size_t s, std::size_t p, long long what) {
    const int level = level_;
    captures_[static_cast<std::size_t>(level)] = {s, what};
    // The level must rise before the rest is matched, because nested captures and the closing ')'
    // look at it. It is lowered again on failure so that another attempt can reuse the slot.
    level_ = level + 1;
    const auto res = match(s, p);
    if (!res)
      --level_;
    return res;
  }

  std::optional<std::size_t> endCapture(std::size_t s, std::size_t p) {
    int l = level_ - 1;
    // Finds the innermost open capture by skipping completed ones. In "((a)b)" the first ')'
    // closes capture 1, and the second passes over it and closes capture 0.
    while (l >= 0 && captures_[static_cast<std::size_t>(l)].len != kUnfinished)
      --l;
    auto& capture = captures_[static_cast<std::size_t>(l)];  // the checker guarantees one is open
    capture.len = static_cast<long long>(s - capture.init);
    const auto res = match(s, p);
    // Reopened on failure, since an earlier quantifier may retry and reach this ')' at a different
    // place in the text.
    if (!res)
      capture.len = kUnfinished;
    return res;
  }

  std::optional<std::size_t> matchCapture(std::size_t s, int l) {
    const auto& capture = captures_[static_cast<std::size_t>(l)];
    // A position capture's -2 turns into a huge unsigned length here, so the size test below fails
    // and a back reference to it matches nothing.
    const auto len = static_cast<std::size_t>(capture.len);
    // Comparing a long capture is real work: charge it, so back references cannot dodge the budget.
    if (capture.len > 0 && !spend(1 + capture.len / 16))
      return std::nullopt;
    if (src_.size() - s >= len && src_.compare(capture.init, len, src_.substr(s, len)) == 0)
      return s + len;
    return std::nullopt;
  }

  std::optional<std::size_t> matchBody(std::size_t s, std::size_t p) {
    for (;;) {  // tail calls of Lua's matcher become turns of this loop
      if (!spend())
        return std::nullopt;
      switch (patAt(p)) {
        case '(':
          if (patAt(p + 1) == ')')
            return startCapture(s, p + 2, kPosition);
          return startCapture(s, p + 1, kUnfinished);
        case ')':
          return endCapture(s, p + 1);
        case '\0':
          // Reaching the end of the pattern is success, and s is the end of the match. This return
          // is where the chain of nested match calls gets its result.
          if (p >= p_.size())
            return s;
          break;
        case '$':
          // As the last character '$' matches only at the end of the text. Elsewhere it drops to
          // the single-character code and is literal.
          if (p + 1 == p_.size())
            return s == src_.size() ? std::optional<std::size_t>(s) : std::nullopt;
          break;
        case kEsc: {
          const char next = patAt(p + 1);
          if (next == 'b') {
            const auto end = matchBalance(s, p + 2);
            if (!end)
              return std::nullopt;
            s = *end;
            p += 4;
            continue;
          }
          if (next == 'f') {
            p += 2;
            const std::size_t ep = classEnd(p);
            const unsigned char previous = s == 0 ? '\0' : static_cast<unsigned char>(src_[s - 1]);
            // A frontier is the place where the preceding character is outside the set and the
            // current one inside, with NUL standing in at both ends of the text. It consumes
            // nothing: s stays put, so "%f[%a]" can match at offset 0 of "cat".
            if (matchBracketClass(previous, p, ep - 1) || !matchBracketClass(textAt(s), p, ep - 1)) {
              return std::nullopt;
            }
            p = ep;
            continue;
          }
          if (isDigit(static_cast<unsigned char>(next))) {
            const auto end = matchCapture(s, next - '1');
            if (!end)
              return std::nullopt;
            s = *end;
            p += 2;
            continue;
          }
          break;
        }
        default:
          break;
      }
      // A single-character item, possibly with a quantifier.
      const std::size_t ep = classEnd(p);
      // The length test matters for '.', which would otherwise accept the NUL that stands for the
      // end of the text.
      const bool m = s < src_.size() && singleMatch(static_cast<unsigned char>(src_[s]), p, ep);
      switch (patAt(ep)) {
        case '?':
          if (ep < p_.size()) {
            if (m) {
              // The item is used if possible. If the rest then fails, the loop goes on from the
              // same s as though the item were absent.
              if (const auto res = match(s + 1, ep + 1))
                return res;
              if (aborted_)
                return std::nullopt;
            }
            p = ep + 1;
            continue;
          }
          break;
        case '*':
          if (ep < p_.size())
            return maxExpand(s, p, ep);
          break;
        case '+':
          if (ep < p_.size())
            return m ? maxExpand(s + 1, p, ep) : std::nullopt;
          break;
        case '-':
          if (ep < p_.size())
            return minExpand(s, p, ep);
          break;
        default:
          break;
      }
      if (!m)
        return std::nullopt;
      ++s;
      p = ep;
    }
  }

  std::string_view src_;
  std::string_view p_;
  std::int64_t budget_;
  int maxDepth_;
  int depth_ = 0;
  bool aborted_ = false;
  int level_ = 0;
  std::array<Capture, kMaxCaptures> captures_{};
  Checker checker_;
};

}  // namespace

PatternResult patternFindEx(std::string_view text, std::string_view pattern, int init,
                            const PatternOptions& options) {
  PatternResult result;
  const auto length = static_cast<long long>(text.size());
  // init counts from 1, and negative values count back from the end: with length 5, -2 becomes 4
  // and then offset 3. The clamp turns 0 into the beginning and values past the end into the end.
  long long start = init >= 0 ? init : length + init + 1;
  start = std::clamp(start - 1, 0LL, length);

  // The dialect's patterns end at a NUL byte ("%z" stands for one). A pattern with no magic character
  // before that point is a plain search for all of its bytes.
  const std::size_t nul = pattern.find('\0');
  const std::string_view head = pattern.substr(0, nul);
  if (head.find_first_of(kSpecials) == std::string_view::npos) {
    const std::size_t at = text.find(pattern, static_cast<std::size_t>(start));
    if (at != std::string_view::npos) {
      const int first = static_cast<int>(at) + 1;
      // The last position is inclusive, so an empty pattern gives a last one below first:
      // searching "abc" from 2 yields 2 and 1.
      result.match = PatternMatch{first, first + static_cast<int>(pattern.size()) - 1, {}};
    }
    return result;
  }

  if (auto failure = Checker(head).run()) {
    result.error = failure->error;
    result.message = std::move(failure->message);
    return result;
  }
  // head isn't empty here, because it contains at least one special character. The anchor ties the
  // match to start, not to the beginning of the text.
  const bool anchor = head[0] == '^';
  const std::size_t p = anchor ? 1 : 0;
  Matcher matcher(text, head, options);
  auto s = static_cast<std::size_t>(start);
  for (;;) {
    matcher.reset();
    if (const auto end = matcher.match(s, p)) {
      // An exclusive end counted from 0 equals an inclusive end counted from 1, so just s needs
      // the added 1: offsets 2 to 5 become positions 3 to 5.
      PatternMatch found{static_cast<int>(s) + 1, static_cast<int>(*end), {}};
      for (int i = 0; i < matcher.level(); ++i) {
        const auto& capture = matcher.capture(i);
        if (capture.len == kPosition) {
          found.captures.push_back(PatternCapture{{}, static_cast<int>(capture.init) + 1});
        } else {
          // The text is copied, so the result doesn't depend on the caller's buffer. The length
          // can't be negative at this point, as the checker refused patterns with an unclosed
          // capture.
          found.captures.push_back(PatternCapture{
              std::string(text.substr(capture.init, static_cast<std::size_t>(capture.len))), {}});
        }
      }
      result.match = std::move(found);
      return result;
    }
    // Stops the search altogether, since the shared budget would leave the next starting position
    // nothing to spend.
    if (matcher.aborted()) {
      result.error = PatternError::TooComplex;
      result.message = "pattern too complex for this text";
      return result;
    }
    // Tested after the attempt, so the position just past the last character is tried as well.
    // Patterns such as "$", or "a*" on an empty text, match there.
    if (anchor || s >= text.size())
      return result;
    ++s;
  }
}

std::optional<PatternMatch> patternFind(std::string_view text, std::string_view pattern, int init,
                                        const Logger* log, const LogPrefix& prefix) {
  auto result = patternFindEx(text, pattern, init);
  // A refused pattern and a plain mismatch both return nothing, and the log entry is what tells
  // them apart. A null log skips it.
  if (result.error != PatternError::None && log) {
    log->log(prefix, "pattern refused", std::string(pattern), result.message);
  }
  return std::move(result.match);
}

bool patternMatches(std::string_view text, std::string_view pattern, const Logger* log,
                    const LogPrefix& prefix) {
  return patternFind(text, pattern, 1, log, prefix).has_value();
}

}  // namespace zarnick::core::plimLib
