// plimLib: tables, rules, numbers and texts, the log switch and the key hooks.
#include "core/plimLib.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>

namespace zarnick::core {
namespace {

// A fixed ASCII set, so unlike std::isspace the result never depends on the locale; the range from
// tab to carriage return also takes in line feed, vertical tab and form feed.
bool isSpace(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(unsigned char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(unsigned char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Call only after isHexDigit has accepted c: any character that is not a digit or a to f is
// treated as an upper-case letter.
int hexValue(unsigned char c) {
  if (isDigit(c))
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return c - 'A' + 10;
}

// Lua's modulo: the result takes the sign of the divisor.
double floorMod(double a, double b) {
  // Flooring the quotient, where std::fmod truncates it, gives the sign rule: for -90 and 360 the
  // quotient floors to -1, so the result is -90 + 360 = 270. The divisor must not be zero; callers
  // check that first.
  return a - std::floor(a / b) * b;
}

// Recurses once per nested table and appends to the one string, with indent carrying the depth. An
// empty table adds no lines of its own.
void dumpInto(std::string& out, const Record& table, const std::string& indent) {
  const auto line = [&](const std::string& key, const Record& value) {
    if (value.is_object() || value.is_array()) {
      out += indent + "[" + key + "] => table {\n";
      // "[key] => " is key.size() + 6 characters long, so the closing brace lands under the "t" of
      // "table" and nested entries sit two columns further in.
      dumpInto(out, value, indent + std::string(key.size() + 8, ' '));
      out += indent + std::string(key.size() + 6, ' ') + "}\n";
    } else if (value.is_string()) {
      // The quotes let a reader tell the text "12" from the number 12.
      out += indent + "[" + key + "] => \"" + value.get<std::string>() + "\"\n";
    } else {
      out += indent + "[" + key + "] => " + plimLib::toText(value) + "\n";
    }
  };
  if (table.is_object()) {
    for (auto it = table.begin(); it != table.end(); ++it)
      line(it.key(), *it);
  } else {
    // Array positions are shown 1-based, as the game counts them.
    for (std::size_t i = 0; i < table.size(); ++i)
      line(std::to_string(i + 1), table[i]);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// Logging.

std::string plimLib::toText(const Record& value) {
  return record::toText(value);
}

// Only tables get the multi-line form. An object with a = 1 gives three lines: "table {", "  [a]
// => 1" and "}", with no line feed at the end.
std::string plimLib::dumpText(const Record& value) {
  if (!value.is_object() && !value.is_array())
    return toText(value);
  std::string out = "table {\n";
  dumpInto(out, value, "  ");
  out += "}";
  return out;
}

void Logger::print_r(const Record& value, bool show) const {
  if (!show || silenced_)
    return;
  // The dump is built whole, then written line by line, so each line reaches the sink as a
  // separate entry. Line feeds inside a text value split it as well.
  std::string text = plimLib::dumpText(value);
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    sink_.write(
        std::string_view(text).substr(start, end == std::string::npos ? std::string::npos : end - start));
    // The dump does not end in a line feed, so the last line is the piece for which find reports
    // npos; it has been written by now.
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
}

// Lets services pass the Record from their parameters straight to log, which prints whenever the
// returned optional holds a text.
LogPrefix Logger::prefixOf(const Record& prefix) {
  if (prefix.is_string())
    return prefix.get<std::string>();
  // Only nothing and false silence a line; any other prefix prints as its text.
  if (record::truthy(prefix))
    return plimLib::toText(prefix);
  return std::nullopt;
}

namespace plimLib {

// ---------------------------------------------------------------------------------------------------
// Tables and arrays.

int numItems(const Record& table) {
  return table.is_object() || table.is_array() ? static_cast<int>(table.size()) : 0;
}

// Takes arrays only; an object gives an empty array, as any other kind does.
Record map(const std::function<Record(const Record&)>& fn, const Record& array) {
  Record out = Record::array();
  if (!array.is_array())
    return out;
  for (const auto& element : array)
    out.push_back(fn(element));
  return out;
}

Record keysAsArray(const Record& table) {
  Record out = Record::array();
  if (table.is_object()) {
    for (auto it = table.begin(); it != table.end(); ++it)
      out.push_back(it.key());
  } else if (table.is_array()) {
    for (std::size_t i = 0; i < table.size(); ++i)
      out.push_back(i + 1);
  }
  return out;
}

Record valuesAsArray(const Record& table) {
  Record out = Record::array();
  if (table.is_object() || table.is_array()) {
    for (const auto& value : table)
      out.push_back(value);
  }
  return out;
}

// Changes the table through references while walking it. Nulls are passed to fn too, while empty
// tables stay as they are.
void dfs(Record& table, const std::function<Record(const Record&)>& fn) {
  if (!table.is_object() && !table.is_array())
    return;
  for (auto& value : table) {
    if (value.is_object() || value.is_array()) {
      dfs(value, fn);
    } else {
      // The kind was tested before this assignment, so a table returned by fn is stored but not
      // walked in turn.
      value = fn(value);
    }
  }
}

std::optional<std::string> arrayToString(const Record& array, std::string_view separator) {
  if (!array.is_array() || array.empty())
    return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < array.size(); ++i) {
    if (i > 0)
      out += separator;
    out += toText(array[i]);
  }
  return out;
}

// An argument that is not an array adds nothing, so appending to an absent list simply gives the
// other list.
Record arrayAppend(const Record& a, const Record& b) {
  Record out = Record::array();
  for (const Record* part : {&a, &b}) {
    if (part->is_array()) {
      for (const auto& element : *part)
        out.push_back(element);
    }
  }
  return out;
}

InArray isInArray(const Record& array, const Record& value) {
  if (array.is_array()) {
    for (std::size_t i = 0; i < array.size(); ++i) {
      if (record::equal(array[i], value))
        return {true, static_cast<int>(i) + 1};
    }
  }
  // The default InArray: not found, and no index.
  return {};
}

bool isInArrayByValue(const Record& array, std::string_view key, const Record& value) {
  if (!array.is_array())
    return false;
  return std::any_of(array.begin(), array.end(), [&](const Record& element) {
    // The contains test must come before at, so that an element lacking the key is a plain
    // mismatch.
    return element.is_object() && element.contains(key) && record::equal(element.at(std::string(key)), value);
  });
}

Record splitArray(const Record& array, int n) {
  Record out = Record::array();
  if (!array.is_array() || array.empty())
    return out;
  // The step can't be zero, since empty arrays have already returned; a zero step would keep the
  // loop below from ending. Five elements with n = 2 start pieces at 0, 2 and 4, giving sizes 2, 2
  // and 1.
  const std::size_t size = n < 1 ? array.size() : static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < array.size(); i += size) {
    Record piece = Record::array();
    for (std::size_t j = i; j < std::min(array.size(), i + size); ++j)
      piece.push_back(array[j]);
    out.push_back(std::move(piece));
  }
  return out;
}

Record tableTranspose(const Record& matrix) {
  Record out = Record::array();
  if (!matrix.is_array() || matrix.empty() || !matrix[0].is_array())
    return out;
  // The first row alone sets the number of columns. Longer rows lose their surplus and shorter
  // ones are filled with null: [[1,2],[3]] becomes [[1,3],[2,null]].
  const std::size_t columns = matrix[0].size();
  for (std::size_t j = 0; j < columns; ++j) {
    Record row = Record::array();
    for (const auto& inputRow : matrix) {
      row.push_back(inputRow.is_array() && j < inputRow.size() ? inputRow[j] : Record());
    }
    out.push_back(std::move(row));
  }
  return out;
}

Record simpleCopy(const Record& table) {
  if (!table.is_object() && !table.is_array())
    return Record();
  return table;
}

Record setTable(const Record& options, const Record& defaults) {
  if (!options.is_object())
    return defaults;
  // Defaults that are not an object are replaced by an empty one here, although the early return
  // above hands them back untouched. With defaults a = 1, b = 1 and options a = null, b = 2 the
  // result is a = 1, b = 2.
  Record result = defaults.is_object() ? defaults : Record::object();
  for (auto it = options.begin(); it != options.end(); ++it) {
    // A key holding null is a key that is not there: it leaves the default in place.
    if (!it->is_null())
      result[it.key()] = *it;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------------
// Rules.

std::optional<double> readNumber(std::string_view text) {
  // The text is checked by hand against the accepted grammar first and converted only afterwards,
  // because from_chars alone would also take "inf" and "nan" and would stop quietly at trailing
  // characters.
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && isSpace(static_cast<unsigned char>(text[i])))
    ++i;
  std::size_t end = n;
  while (end > i && isSpace(static_cast<unsigned char>(text[end - 1])))
    --end;
  if (i == end)
    return std::nullopt;

  bool negative = false;
  std::size_t at = i;
  // The sign is taken off here and applied at the end, since from_chars does not accept a leading
  // "+".
  if (text[at] == '+' || text[at] == '-') {
    negative = text[at] == '-';
    ++at;
  }
  // Asks for at least one character after the "0x". A bare "0x" goes on to the decimal scan, which
  // stops at the "x" and refuses it.
  if (end - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    double value = 0;
    for (std::size_t k = at + 2; k < end; ++k) {
      const auto c = static_cast<unsigned char>(text[k]);
      if (!isHexDigit(c))
        return std::nullopt;
      // Accumulating in a double means long digit runs lose precision instead of wrapping. For
      // "0x1F" the value goes 1, then 1 * 16 + 15 = 31.
      value = value * 16 + hexValue(c);
    }
    return negative ? -value : value;
  }
  // digits [. digits] | . digits, then an optional exponent; nothing else.
  std::size_t k = at;
  std::size_t digits = 0;
  while (k < end && isDigit(static_cast<unsigned char>(text[k])))
    ++k, ++digits;
  if (k < end && text[k] == '.') {
    ++k;
    while (k < end && isDigit(static_cast<unsigned char>(text[k])))
      ++k, ++digits;
  }
  // One counter covers both sides of the point, so "5." and ".5" pass while a lone "." does not.
  if (digits == 0)
    return std::nullopt;
  if (k < end && (text[k] == 'e' || text[k] == 'E')) {
    ++k;
    if (k < end && (text[k] == '+' || text[k] == '-'))
      ++k;
    std::size_t expDigits = 0;
    while (k < end && isDigit(static_cast<unsigned char>(text[k])))
      ++k, ++expDigits;
    // An exponent mark needs digits: "1e" and "1e+" are not numbers.
    if (expDigits == 0)
      return std::nullopt;
  }
  // Anything left over, as in "12abc" or "1 2", makes the whole text not a number.
  if (k != end)
    return std::nullopt;
  double value = 0;
  const auto result = std::from_chars(text.data() + at, text.data() + end, value);
  // strtod needs a terminated string, hence the copy. "1e999" comes back as infinity, so callers
  // that need a finite value must test for it, as formatNum does.
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: the digits still are a number, so saturate like strtod does.
    value = std::strtod(std::string(text.substr(at, end - at)).c_str(), nullptr);
  } else if (result.ec != std::errc() || result.ptr != text.data() + end) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// Booleans, nulls and tables never read as numbers.
std::optional<double> readNumber(const Record& value) {
  if (value.is_number())
    return value.get<double>();
  if (value.is_string())
    return readNumber(std::string_view(value.get_ref<const std::string&>()));
  return std::nullopt;
}

bool testValue(const Record& fieldValue, const Record& ruleValue, std::string_view op, const Logger* log) {
  const auto a = readNumber(fieldValue);
  const auto b = readNumber(ruleValue);
  // Numeric comparison needs both sides to read as numbers. The texts "5" and "5.0" are then
  // equal, though they differ as texts.
  const bool numbers = a && b;
  if (op == "=" || op == "!=") {
    const bool equal = numbers ? *a == *b : toText(fieldValue) == toText(ruleValue);
    // For "=" this is equal itself, for "!=" its negation.
    return (op == "=") == equal;
  }
  // The four ordering operators are false unless both sides are numbers, so a failed ">" does not
  // imply that "<=" holds.
  if (op == ">")
    return numbers && *a > *b;
  if (op == ">=")
    return numbers && *a >= *b;
  if (op == "<")
    return numbers && *a < *b;
  if (op == "<=")
    return numbers && *a <= *b;
  // The field is the text searched and the rule value is the pattern; a null log keeps pattern
  // errors quiet.
  if (op == "~")
    return patternMatches(toText(fieldValue), toText(ruleValue), log, std::string("ERROR:"));
  return false;
}

std::optional<Criterion> splitCriterion(std::string_view criterion) {
  // The key is the longest leading part, so keys may hold blanks and the last operator that has white
  // space on both sides is the one used.
  const auto found = patternFind(criterion, "(.*)%s+(!?[=<>~]=?)%s+(.*)");
  // "level >= 10" splits into "level", ">=" and "10", and "a = b = c" into "a = b", "=" and "c".
  // The pattern also lets through operators such as "==", which testTable turns down.
  if (!found || found->captures.size() != 3)
    return std::nullopt;
  const auto text = [&](std::size_t i) { return found->captures[i].text; };
  return Criterion{text(0), text(1), text(2)};
}

bool testTable(const Record& table, const Record& criteria, bool isAll, const Logger* log) {
  // A table of named values holds no criteria in array order, so nothing is tested: {} from a
  // downloaded rule is as good as an empty list.
  if (criteria.is_object())
    return isAll;
  // Catches absent criteria as well, which fail even when isAll is set.
  if (!criteria.is_array())
    return false;
  static const std::set<std::string, std::less<>> operators = {"=", "!=", ">", ">=", "<", "<=", "~"};
  // Starting from isAll gives an empty list its result: "all" of nothing is true, "any" of nothing
  // is false.
  bool running = isAll;
  for (const auto& entry : criteria) {
    const auto criterion = entry.is_string() ? splitCriterion(entry.get<std::string>()) : std::nullopt;
    if (!criterion || operators.find(criterion->op) == operators.end()) {
      if (log)
        log->log(std::string("ERROR:"), "malformed criterion", toText(entry));
      // Ends the test even in "any" mode. A malformed entry placed after the deciding criterion is
      // never reached, so it is neither logged nor counted.
      return false;
    }
    const Record& field = record::get(table, criterion->key);
    // A null or false field fails whatever the operator, "!=" included.
    const bool holds = record::truthy(field) && testValue(field, criterion->value, criterion->op, log);
    running = isAll ? (running && holds) : (running || holds);
    if (isAll && !running)
      return false;
    if (!isAll && running)
      return true;
  }
  return running;
}

std::string escapePattern(std::string_view text) {
  std::string out;
  // Each character becomes at most two, so this reservation is enough for the worst case.
  out.reserve(text.size() * 2);
  for (const char c : text) {
    // A NUL is written as the class %z, not as a raw byte. Other magic characters get a "%" in
    // front: "a.b" becomes "a%.b".
    if (c == '\0') {
      out += "%z";
    } else {
      if (std::string_view("^$()%.[]*+-?").find(c) != std::string_view::npos)
        out += '%';
      out += c;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Numbers and texts.

std::optional<int> sign(const Record& x) {
  // Does not go through readNumber, so a numeric text such as "5" has no sign here.
  if (!x.is_number())
    return std::nullopt;
  const double v = x.get<double>();
  return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

double round(double x) {
  // Halves go up, towards positive infinity: -2.5 gives -2, where std::round would give -3.
  return std::floor(x + 0.5);
}

double round(double x, int places) {
  // Negative places round to the left of the point: for 1260 and -2 the scaled 12.6 rounds to 13
  // and comes back as 1300.
  const double scale = std::pow(10.0, places);
  return std::floor(x * scale + 0.5) / scale;
}

double roundToNearest(double x, double step) {
  // A zero step would divide by zero in floorMod.
  if (step == 0 || !std::isfinite(step))
    return x;
  // Adding half a step and then dropping the remainder picks the nearest multiple: for 7 and step
  // 5, 9.5 - 4.5 = 5; for 7.5, 10 - 0 = 10.
  const double shifted = x + step / 2;
  return shifted - floorMod(shifted, step);
}

// Groups only the first run of digits and copies what surrounds it, so signs and fractions
// survive: "-1234567.891" becomes "-1,234,567.891".
std::string commaValue(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && !isDigit(static_cast<unsigned char>(text[first])))
    ++first;
  if (first == text.size())
    return std::string(text);
  std::size_t last = first;
  while (last < text.size() && isDigit(static_cast<unsigned char>(text[last])))
    ++last;
  std::string out(text.substr(0, first));
  const std::size_t count = last - first;
  for (std::size_t i = 0; i < count; ++i) {
    // count - i is the number of digits still to write. With seven digits the commas fall before i
    // = 1 and i = 4; the i > 0 test keeps six digits from starting with one.
    if (i > 0 && (count - i) % 3 == 0)
      out += ',';
    out += text[first + i];
  }
  out += text.substr(last);
  return out;
}

std::string commaValue(double value) {
  return commaValue(record::numberToText(value));
}

std::optional<std::string> formatNum(const Record& number, int decimals, std::string_view prefix,
                                     std::string_view negativeStyle) {
  const auto value = readNumber(number);
  if (!value || !std::isfinite(*value))
    return std::nullopt;
  // The upper limit also keeps the fraction to 15 digits at most, well within the buffer below.
  decimals = std::clamp(decimals, 0, 15);
  // One rounding of the magnitude to whole units of 10^-decimals, then split into whole and fraction:
  // rounding the whole and the fraction separately can disagree (0.995 would become 1.01).
  const double scale = std::pow(10.0, decimals);
  // For 1234.567 with two decimals, units is 123457, which splits into whole 1234 and fraction 57,
  // giving "1,234.57".
  const double units = std::floor(std::fabs(*value) * scale + 0.5);
  const double whole = std::floor(units / scale);
  std::string text = commaValue(whole);
  if (decimals > 0) {
    const double fraction = units - whole * scale;
    char buffer[32];
    // Zero padding to the full width matters for small fractions: 5 hundredths must print as "05",
    // not "5".
    std::snprintf(buffer, sizeof buffer, "%0*.0f", decimals, fraction);
    text += '.';
    text += buffer;
  }
  // The prefix goes on before the sign, so -1234.5 with prefix "$" reads "-$1,234.50", or
  // "($1,234.50)" in the bracket style.
  text = std::string(prefix) + text;
  if (*value < 0) {
    if (negativeStyle == "()")
      return "(" + text + ")";
    return std::string(negativeStyle) + text;
  }
  return text;
}

std::string secondsToClock(double seconds, bool showHours) {
  // Negative and not-a-number durations show as zero rather than as wrapped values, and anything
  // longer than kMaxClockSeconds as that, so the cast below is always defined.
  const double clamped = std::isnan(seconds) ? 0 : std::clamp(std::floor(seconds), 0.0, kMaxClockSeconds);
  const auto whole = static_cast<long long>(clamped);
  char buffer[64];
  // 3725 seconds give "1:02:05" with hours and "62:05" without: minutes wrap at 60 only when hours
  // are shown.
  if (showHours) {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", whole / 3600, (whole / 60) % 60, whole % 60);
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", whole / 60, whole % 60);
  }
  return buffer;
}

std::optional<std::string> getRange(double step, double value) {
  // Written as a negated comparison so that a step that is not a number is refused too.
  if (!(step > 0) || !std::isfinite(value))
    return std::nullopt;
  // Buckets count from zero: step 5 and value 7 give bucket 1, whose label runs from 5 * 1 + 1 to
  // 5 * 2, "6-10".
  const double bucket = std::floor(value / step);
  return *formatNum(step * bucket + 1, 0) + "-" + *formatNum(step * (bucket + 1), 0);
}

std::string trim(std::string_view text) {
  std::size_t start = 0;
  std::size_t end = text.size();
  while (start < end && isSpace(static_cast<unsigned char>(text[start])))
    ++start;
  while (end > start && isSpace(static_cast<unsigned char>(text[end - 1])))
    --end;
  return std::string(text.substr(start, end - start));
}

std::optional<std::string> trim(const Record& text) {
  // Other kinds are not converted to text: a number gives nothing, not its digits.
  if (!text.is_string())
    return std::nullopt;
  return trim(std::string_view(text.get_ref<const std::string&>()));
}

std::vector<std::string> splitString(std::string_view text, int n) {
  std::vector<std::string> pieces;
  // The lower limit of 1 keeps the step above zero for an empty text, for which the loop does not
  // run at all.
  const std::size_t size = n < 1 ? std::max<std::size_t>(text.size(), 1) : static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < text.size(); i += size)
    pieces.emplace_back(text.substr(i, size));
  return pieces;
}

std::string chunkString(std::string_view text, int n, std::string_view separator) {
  std::string out;
  for (const auto& piece : splitString(text, n)) {
    out += piece;
    // The separator follows every piece, the last one too: "abcde" with n = 2 and "-" gives
    // "ab-cd-e-".
    out += separator;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------
// Dates, layout and geometry.

std::int64_t daysBetween(double t1, double t2) {
  // Counts periods of 86400 seconds, not calendar dates. Flooring rounds towards the past, so a t2
  // one second before t1 gives -1.
  return static_cast<std::int64_t>(std::floor((t2 - t1) / 86400));
}

std::string localTimeText(double epochSeconds, const char* format) {
  // Kept within the years 1970 to 9999, so no double is cast out of time_t's range.
  const auto t =
      static_cast<std::time_t>(std::isnan(epochSeconds) ? 0 : std::clamp(epochSeconds, 0.0, 253402300799.0));
  std::tm local{};
  // Fills the caller's own tm, where localtime would use a buffer shared across the process.
  localtime_r(&t, &local);
  char text[64];
  // strftime returns 0 when the result does not fit in the buffer, so an overlong format gives an
  // empty text.
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

// Lays the boxes out left to right as a row centred on 0. Widths 10 and 20 with a gap of 4 total
// 34: the first centre is -17 + 5 = -12, the second -12 + 5 + 4 + 10 = 7, and the right edge is
// 17.
std::vector<double> calcCenters(const std::vector<double>& widths, const std::vector<double>& gaps) {
  std::vector<double> centers;
  if (widths.empty())
    return centers;
  double total = 0;
  for (const double w : widths)
    total += w;
  // Every gap counts towards the total, so the row is centred only if gaps has fewer entries than
  // widths.
  for (const double g : gaps)
    total += g;
  centers.push_back(-total / 2 + widths[0] / 2);
  for (std::size_t i = 1; i < widths.size(); ++i) {
    // gaps[i - 1] lies between box i - 1 and box i; a missing one counts as 0.
    const double gap = i - 1 < gaps.size() ? gaps[i - 1] : 0;
    centers.push_back(centers.back() + widths[i - 1] / 2 + gap + widths[i] / 2);
  }
  return centers;
}

std::optional<platform::Point> anchorOffset(std::string_view anchor) {
  // Offsets from the box's centre as fractions of its size, with y growing downwards, so "Top" is
  // negative. The transparent comparator allows lookup by string_view without building a string.
  static const std::map<std::string, platform::Point, std::less<>> anchors = {
      {"TopLeft", {-0.5, -0.5}},   {"TopCenter", {0, -0.5}},   {"TopRight", {0.5, -0.5}},
      {"CenterLeft", {-0.5, 0}},   {"Center", {0, 0}},         {"CenterRight", {0.5, 0}},
      {"BottomLeft", {-0.5, 0.5}}, {"BottomCenter", {0, 0.5}}, {"BottomRight", {0.5, 0.5}},
  };
  const auto it = anchors.find(anchor);
  if (it == anchors.end())
    return std::nullopt;
  return it->second;
}

platform::Point getCoordinates(double x, double y, double width, double height, std::string_view fromAnchor,
                               std::string_view toAnchor) {
  // An unknown name falls back to a zero offset, the same as "Center".
  const platform::Point from = anchorOffset(fromAnchor).value_or(platform::Point{});
  const platform::Point to = anchorOffset(toAnchor).value_or(platform::Point{});
  // Taking away the from offset leads to the box's centre, adding the to offset leads on to the
  // wanted point. With x = 0, width 100, "TopLeft" to "Center", x becomes 0 + 50 + 0 = 50.
  return {x - from.x * width + to.x * width, y - from.y * height + to.y * height};
}

// All four edges count as inside. Expects left <= right and top <= bottom; with swapped edges no
// point matches.
bool isInRect(double x, double y, double left, double top, double right, double bottom) {
  return left <= x && x <= right && top <= y && y <= bottom;
}

double angleNormalize(double angle, double modulus) {
  if (modulus == 0)
    return angle;
  return floorMod(angle, modulus);
}

double angleBetweenSigned(double a, double b) {
  double d = floorMod(b - a, 360);  // 0 .. 360
  // Turns the long way round into the short one: from 10 to 350 the difference 340 becomes -20,
  // while from 350 to 10 it is already 20. Exactly 180 stays positive, so the result lies above
  // -180 and up to 180.
  if (d > 180)
    d -= 360;
  return d;
}

double angleBetween(double a, double b) {
  return std::fabs(angleBetweenSigned(a, b));
}

}  // namespace plimLib

// ---------------------------------------------------------------------------------------------------
// Key hooks.

void KeyHooks::removeKey(const std::string& keyName) {
  const auto it = hooks_.find(keyName);
  if (it == hooks_.end())
    return;
  // The handle means something only while pendingSet is true; a timer that has already fired must
  // not be cancelled through it.
  if (it->second.pendingSet)
    timers_.cancel(it->second.pending);
  it->second.pendingSet = false;
  // The map entry itself stays behind, emptied, which is why hasKey looks at its state and not
  // just at its presence.
  it->second.subscription.reset();
}

void KeyHooks::setKey(const std::string& keyName, std::function<void()> fn) {
  // Drops the earlier hook or its pending install at once, so a key never has two. Until the timer
  // fires the key has no listener at all.
  removeKey(keyName);
  Hook& hook = hooks_[keyName];
  hook.pendingSet = true;
  // The callback uses this, so the pending install is tied to scope_, a member of the same object.
  // It looks the hook up again by name instead of keeping a reference.
  hook.pending = scope_.after(timers_, 1, [this, keyName, fn = std::move(fn)]() mutable {
    Hook& installed = hooks_[keyName];
    // Cleared before subscribing: the timer has fired, so from here on the subscription alone
    // marks the hook as present.
    installed.pendingSet = false;
    installed.subscription = bus_.on("key", [keyName, fn](const Record& event) {
      // Returning false leaves other keys' events unclaimed. For this key the handler returns true
      // in whatever phase, even when fn is empty, so an empty function still swallows the key.
      if (record::text(event, "keyName") != keyName)
        return false;
      if (record::text(event, "phase") == "up" && fn)
        fn();
      return true;
    });
  });
}

bool KeyHooks::hasKey(const std::string& keyName) const {
  const auto it = hooks_.find(keyName);
  // A hook counts from the moment setKey returns, although it does not listen until its timer has
  // fired.
  return it != hooks_.end() && (it->second.pendingSet || it->second.subscription.active());
}

}  // namespace zarnick::core
