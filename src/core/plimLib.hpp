// plimLib: the game's own utility library, loaded by every module. Mostly free functions on Records
// (tables, arrays, parameter overlays, rule tests, number and text formatting, encodings, files,
// geometry) plus the few stateful pieces the app owns one of:
//   - Logger: the prefixed log switch; a line is printed only when its prefix is set, and a silenced
//     logger (release builds) prints nothing at all;
//   - RepeatableRandom: the small generator whose draws are the same on every device for a seed;
//   - KeyHooks: one hardware-key hook per key name.
// The text-pattern matcher lives in plimLibPattern.cpp; see patternFind below.
//
// Arrays are 1-based where the game shows or stores positions (isInArray's index, pattern positions);
// inside C++ everything else is 0-based.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/positionCipher.hpp"
#include "platform/eventBus.hpp"
#include "platform/files.hpp"
#include "platform/geometry.hpp"
#include "platform/http.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"
#include "platform/timers.hpp"

namespace zarnick::core {

// A log prefix: a text when the area logs, nothing when it is silent.
using LogPrefix = std::optional<std::string>;

namespace plimLib {

// ---------------------------------------------------------------------------------------------------
// Text of values as the log prints them: numbers with up to 14 significant digits, texts as they are,
// booleans "true"/"false", nothing "nil", tables as compact JSON.
[[nodiscard]] std::string toText(const Record& value);
[[nodiscard]] inline std::string toText(std::string_view value) {
  return std::string(value);
}
[[nodiscard]] inline std::string toText(const std::string& value) {
  return value;
}
[[nodiscard]] inline std::string toText(const char* value) {
  return value ? std::string(value) : "nil";
}
[[nodiscard]] inline std::string toText(bool value) {
  return value ? "true" : "false";
}
template <typename Number>
requires std::is_arithmetic_v<Number>
[[nodiscard]] std::string toText(Number value) {
  return record::numberToText(static_cast<double>(value));
}

// The values joined by tab characters.
template <typename... Args>
[[nodiscard]] std::string joinTabs(const Args&... args) {
  std::string line;
  bool first = true;
  ((line += (first ? "" : "\t"), line += toText(args), first = false), ...);
  return line;
}

// print_r's dump of a value (see Logger::print_r), without printing it.
[[nodiscard]] std::string dumpText(const Record& value);

}  // namespace plimLib

// The log switch. One per app; services keep a reference.
class Logger {
 public:
  explicit Logger(const platform::Log& sink) : sink_(sink) {}

  // Release builds silence the whole log, whatever prefixes a caller passes.
  void setSilenced(bool silenced) { silenced_ = silenced; }
  [[nodiscard]] bool silenced() const { return silenced_; }

  // Prints prefix and every argument, tab-separated, when the prefix is set.
  template <typename... Args>
  void log(const LogPrefix& prefix, const Args&... args) const {
    if (!silenced_ && prefix)
      sink_.write(plimLib::joinTabs(*prefix, args...));
  }
  // A prefix as services keep it in their parameters: a text, or false/nothing for silence.
  template <typename Prefix, typename... Args>
  requires std::same_as<Prefix, Record>
  void log(const Prefix& prefix, const Args&... args) const { log(prefixOf(prefix), args...); }
  template <typename... Args>
  void print_if(bool flag, const Args&... args) const {
    if (!silenced_ && flag)
      sink_.write(plimLib::joinTabs(args...));
  }
  // Debugging dump of a table, one line per key (see plimLib::dumpText).
  void print_r(const Record& value, bool show = true) const;

  // The prefix a parameter record holds: nothing and false are silence, a text is the prefix and
  // any other value prints as its text.
  [[nodiscard]] static LogPrefix prefixOf(const Record& prefix);

 private:
  const platform::Log& sink_;
  bool silenced_ = false;
};

namespace plimLib {

// ---------------------------------------------------------------------------------------------------
// Tables and arrays. A "table" is an object or array Record; functions given another kind return the
// documented empty result.

[[nodiscard]] int numItems(const Record& table);
[[nodiscard]] Record map(const std::function<Record(const Record&)>& fn, const Record& array);
[[nodiscard]] Record keysAsArray(const Record& table);  // texts for objects, 1-based numbers for arrays
[[nodiscard]] Record valuesAsArray(const Record& table);
// Replaces in place every value that is not a table, at any depth, by fn(value).
void dfs(Record& table, const std::function<Record(const Record&)>& fn);
// The elements' texts joined by the separator; nothing for an absent or empty array.
[[nodiscard]] std::optional<std::string> arrayToString(const Record& array, std::string_view separator = ",");
[[nodiscard]] Record arrayAppend(const Record& a, const Record& b);

struct InArray {
  bool found = false;
  std::optional<int> index;  // 1-based index of the first equal element
};
[[nodiscard]] InArray isInArray(const Record& array, const Record& value);
[[nodiscard]] bool isInArrayByValue(const Record& array, std::string_view key, const Record& value);
// Consecutive pieces of n elements, the last possibly shorter. n below 1 gives one piece holding the
// whole array (an empty array still gives no pieces).
[[nodiscard]] Record splitArray(const Record& array, int n);
[[nodiscard]] Record tableTranspose(const Record& matrix);
// One-level copy; nothing when the argument is not a table.
[[nodiscard]] Record simpleCopy(const Record& table);

// The parameter overlay: defaults when options is not an object, else a copy of defaults with every
// key of options laid over it (tables replace whole; a null option leaves its default).
[[nodiscard]] Record setTable(const Record& options, const Record& defaults);

// ---------------------------------------------------------------------------------------------------
// Text patterns (the dialect of the remote configuration's rules: classes %a %d %l %s %u %w %x %p %c %z
// and complements, sets [...], quantifiers * + - ?, anchors ^ $, captures (), position captures (),
// back references %1-%9, balanced %bxy and frontier %f[set]).
//
// Patterns come from downloaded documents: a malformed pattern is "no match" with a log line, and a
// match gives up (as no match) after a bounded number of steps or a bounded recursion depth.

struct PatternCapture {
  std::string text;             // the captured text (empty for a position capture)
  std::optional<int> position;  // the 1-based position, for a position capture "()"
  friend bool operator==(const PatternCapture&, const PatternCapture&) = default;
};

struct PatternMatch {
  int start = 0;  // 1-based position of the first matched character
  int end = 0;    // 1-based position of the last matched character (start - 1 for an empty match)
  std::vector<PatternCapture> captures;
};

enum class PatternError { None, Malformed, TooComplex };

struct PatternOptions {
  std::int64_t stepBudget = 200000;  // matching steps per call before it gives up
  int maxDepth = 200;                // recursion depth of the matcher
};

struct PatternResult {
  std::optional<PatternMatch> match;
  PatternError error = PatternError::None;
  std::string message;  // why a pattern was refused
};

// Finds pattern in text from the 1-based position init (negative counts from the end).
[[nodiscard]] PatternResult patternFindEx(std::string_view text, std::string_view pattern, int init = 1,
                                          const PatternOptions& options = {});
// As above; errors are logged with the ERROR-style prefix given (nothing: not logged).
[[nodiscard]] std::optional<PatternMatch> patternFind(std::string_view text, std::string_view pattern,
                                                      int init = 1, const Logger* log = nullptr,
                                                      const LogPrefix& prefix = std::nullopt);
[[nodiscard]] bool patternMatches(std::string_view text, std::string_view pattern,
                                  const Logger* log = nullptr, const LogPrefix& prefix = std::nullopt);

// The text with every pattern magic character escaped by "%" and NUL written as "%z".
[[nodiscard]] std::string escapePattern(std::string_view text);

// ---------------------------------------------------------------------------------------------------
// Rules.

// A value read as a number: a number, or a text that is completely a decimal number (optional sign,
// digits with an optional fraction and exponent) or 0x and hexadecimal digits, surrounding white space
// allowed. No "inf", "nan" or hexadecimal fractions.
[[nodiscard]] std::optional<double> readNumber(const Record& value);
[[nodiscard]] std::optional<double> readNumber(std::string_view text);

// One operator ("=", "!=", ">", ">=", "<", "<=", "~") on a field value and a rule value; false for an
// unknown operator.
[[nodiscard]] bool testValue(const Record& fieldValue, const Record& ruleValue, std::string_view op,
                             const Logger* log = nullptr);

struct Criterion {
  std::string key;
  std::string op;
  std::string value;
};
// Splits "key op value" at the last operator surrounded by white space; nothing when it does not split.
[[nodiscard]] std::optional<Criterion> splitCriterion(std::string_view criterion);

// Tests an array of criterion texts against a record: all of them (isAll) or any. Absent criteria are
// false; an empty array (or a table of named values, which has no array elements) is isAll; a
// malformed criterion ends the test with false.
[[nodiscard]] bool testTable(const Record& table, const Record& criteria, bool isAll,
                             const Logger* log = nullptr);

// ---------------------------------------------------------------------------------------------------
// Numbers and texts.

[[nodiscard]] std::optional<int> sign(const Record& x);
[[nodiscard]] double round(double x);
[[nodiscard]] double round(double x, int places);
// The multiple of step nearest to x, halves up. A zero step gives x unchanged.
[[nodiscard]] double roundToNearest(double x, double step);
[[nodiscard]] std::string commaValue(std::string_view text);
[[nodiscard]] std::string commaValue(double value);
// Formatted number; nothing when the value does not read as a number. negativeStyle "()" wraps
// negative numbers in brackets, any other style is put in front.
[[nodiscard]] std::optional<std::string> formatNum(const Record& number, int decimals = 2,
                                                   std::string_view prefix = "",
                                                   std::string_view negativeStyle = "-");
// "m:ss", or "h:mm:ss" with showHours. Negative and not-a-number durations show as 0:00, longer ones
// than kMaxClockSeconds (the statistics' "never") as that many seconds.
inline constexpr double kMaxClockSeconds = 9999999999;
[[nodiscard]] std::string secondsToClock(double seconds, bool showHours = false);
// Bucket label "1-5", "6-10"... A step of 0 or less gives nothing.
[[nodiscard]] std::optional<std::string> getRange(double step, double value);
[[nodiscard]] std::optional<std::string> trim(const Record& text);
[[nodiscard]] std::string trim(std::string_view text);
// n-character pieces, the last possibly shorter; n below 1 gives the whole text as one piece (none for
// an empty text).
[[nodiscard]] std::vector<std::string> splitString(std::string_view text, int n);
[[nodiscard]] std::string chunkString(std::string_view text, int n, std::string_view separator);

// ---------------------------------------------------------------------------------------------------
// Encodings.

[[nodiscard]] std::string base64Encode(std::string_view bytes);
// Lenient: characters outside the alphabet are skipped, "=" is ignored, left-over bits are dropped.
[[nodiscard]] std::string base64Decode(std::string_view text);
// Line feeds become CR LF, bytes other than ASCII letters, digits and blanks become %XX, blanks "+".
[[nodiscard]] std::string urlEncode(std::string_view text);
// Nothing and false come back unchanged; numbers are encoded as their text.
[[nodiscard]] Record urlEncodeValue(const Record& value);
[[nodiscard]] std::string urlDecode(std::string_view text);
// key=value pairs joined by "&" (in key order, which callers must not rely on).
[[nodiscard]] std::string buildQueryString(const Record& table, bool encode = true);
[[nodiscard]] std::optional<std::string> htmlDecode(const Record& text);

// Six or eight hexadecimal digits, "#" ignored; nothing when the text has another shape.
[[nodiscard]] std::optional<platform::Color> hexToRGB(std::string_view text);

// ---------------------------------------------------------------------------------------------------
// Identifiers, from the operating system's secure random source (the uuid is the player's only
// credential for the anonymous backend login).

// "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx", x a lower-case hex digit, y one of 8, 9, a, b.
[[nodiscard]] std::string uuid();
// ceil(bits / 8) random bytes; none for bits of 0 or less.
[[nodiscard]] std::string randomString(int bits);

// ---------------------------------------------------------------------------------------------------
// Requests.

struct NetworkResponse {
  bool isError = false;  // no HTTP response arrived
  long status = 0;
  std::string response;  // the body
};

struct NetworkRequestParams {
  std::string method = "GET";
  std::string url;
  Record requestParams;   // object: form-encoded onto the URL after "?"
  Record requestHeaders;  // object: header name -> value (numbers as their text)
  std::string requestBody;
  std::function<void(const NetworkResponse&)> callback;
  platform::Owner owner;  // once it has expired the callback never runs (a Scope's owner())
};

// Sends one request and returns at once; the callback runs later from the loop. The client's time
// limits apply.
platform::HttpClient::RequestId networkRequest(platform::HttpClient& http, NetworkRequestParams params);
// The URL a request goes to (url, plus "?" and the encoded requestParams when there are any).
[[nodiscard]] std::string requestUrl(const NetworkRequestParams& params);

// ---------------------------------------------------------------------------------------------------
// Files: whole-file JSON, by plain file name only.

struct FileRequest {
  std::string filename;
  platform::Dir dir = platform::Dir::Documents;
  Record data;  // saveTable only
};
bool saveTable(const platform::Files& files, const FileRequest& request);
// Writes through a flushed twin file renamed into place.
bool saveTableAtomic(const platform::Files& files, const FileRequest& request);
// Nothing for a missing file, a refused name or text that is not JSON.
[[nodiscard]] Record loadTable(const platform::Files& files, const FileRequest& request);
[[nodiscard]] bool fileExists(const platform::Files& files, const FileRequest& request);

// ---------------------------------------------------------------------------------------------------
// The position cipher: obfuscation of build constants and stored tokens, not secrecy.

using CipherKey = cipher::Key;
// The key of this build (the build setting "cipherKey", five whole numbers); all zeros when the
// setting is missing or malformed, which leaves texts readable rather than unreadable forever.
[[nodiscard]] const CipherKey& builtInCipherKey();
// A key from a list of five numbers; the built-in key for anything else.
[[nodiscard]] CipherKey cipherKeyFrom(const Record& key);
// Filler characters come from the platform's general generator.
[[nodiscard]] std::string encrypt(std::string_view text, platform::Random& random, const CipherKey& key);
[[nodiscard]] std::string decrypt(std::string_view text, const CipherKey& key);

// ---------------------------------------------------------------------------------------------------
// Dates, layout and geometry.

[[nodiscard]] std::int64_t daysBetween(double t1, double t2);
// Epoch seconds as local time, by default "YYYY-MM-DDTHH:MM:SS" (the notices' log lines).
[[nodiscard]] std::string localTimeText(double epochSeconds, const char* format = "%Y-%m-%dT%H:%M:%S");
[[nodiscard]] std::vector<double> calcCenters(const std::vector<double>& widths,
                                              const std::vector<double>& gaps);

// "TopLeft" ... "BottomRight"; nothing for another name.
[[nodiscard]] std::optional<platform::Point> anchorOffset(std::string_view anchor);
// Position of the box's toAnchor point from its fromAnchor position; unknown anchors count as "Center".
[[nodiscard]] platform::Point getCoordinates(double x, double y, double width, double height,
                                             std::string_view fromAnchor, std::string_view toAnchor);
[[nodiscard]] bool isInRect(double x, double y, double left, double top, double right, double bottom);
// Modulo taking the sign of the modulus; a zero modulus gives the angle unchanged.
[[nodiscard]] double angleNormalize(double angle, double modulus = 360);
[[nodiscard]] double angleBetween(double a, double b);
[[nodiscard]] double angleBetweenSigned(double a, double b);

}  // namespace plimLib

// ---------------------------------------------------------------------------------------------------
// The repeatable generator: a linear congruential generator kept to 15 bits, so a seed derived from a
// puzzle gives the same draws on every device. The state starts at 1.
class RepeatableRandom {
 public:
  void randomseed(double seed);
  // A fraction in [0, 1).
  double random();
  // 1 to floor(m); an empty range (floor(m) < 1) gives 1.
  int random(double m);
  // floor(m) to floor(n); an empty range (n below m) gives floor(m). The state advances either way.
  // Bounds beyond int's range count as its ends, a lower bound that is not a number as 0, and an
  // upper bound that is not a number makes the range empty.
  int random(double m, double n);
  [[nodiscard]] int state() const { return state_; }

 private:
  void step();
  int state_ = 1;
};

// Hardware-key hooks, one per key name. A hook calls its function on the key's "up" phase and claims
// every event of its key. It starts listening 1 ms after setKey, so the key event being handled when
// it is installed never reaches it.
class KeyHooks {
 public:
  KeyHooks(platform::EventBus& bus, platform::Timers& timers) : bus_(bus), timers_(timers) {}
  KeyHooks(const KeyHooks&) = delete;
  KeyHooks& operator=(const KeyHooks&) = delete;

  void setKey(const std::string& keyName, std::function<void()> fn);
  void removeKey(const std::string& keyName);
  [[nodiscard]] bool hasKey(const std::string& keyName) const;

 private:
  struct Hook {
    platform::Subscription subscription;
    platform::TimerHandle pending{};
    bool pendingSet = false;
  };
  platform::EventBus& bus_;
  platform::Timers& timers_;
  std::map<std::string, Hook> hooks_;
  platform::Scope scope_;  // the pending installs
};

}  // namespace zarnick::core
