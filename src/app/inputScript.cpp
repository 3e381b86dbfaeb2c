/*
 * Parses a text of timed touch and key events and later plays them into the stage and the runtime.
 * Parsing reads line by line and stops at the first error, returning either all the events or
 * none. Because it refuses times that go backwards, playback needs just one forward-moving index.
 */
#include "app/inputScript.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace zarnick::app {

namespace {

// The whole word must be a number: "12" passes, while "12x" stops short of the end and fails. The
// last test refuses "inf" and "nan", which from_chars accepts.
bool number(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}

// Counting '\r' as blank lets files with Windows line endings parse like others. '\n' is absent
// because lines are already split at it.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// A text as an error quotes it: at most its first kQuotedChars characters.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  out += text.substr(0, InputScriptParse::kQuotedChars);
  out += text.size() > InputScriptParse::kQuotedChars ? "\"..." : "\"";
  return out;
}

}  // namespace

InputScriptParse parseInputScript(std::string_view text) {
  InputScriptParse result;
  int lineNo = 0;
  double last = 0;
  // The words of a line: no event has more than four, so a fifth is only counted, never kept.
  constexpr std::size_t kMaxWords = 4;
  std::array<std::string_view, kMaxWords> w{};
  while (!text.empty()) {
    ++lineNo;
    const std::size_t eol = text.find('\n');
    const std::string_view raw = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    // A '#' starts a comment anywhere in the line; without one, find() gives npos and the whole
    // line is kept.
    std::string_view content = raw.substr(0, raw.find('#'));
    std::size_t words = 0;
    while (!content.empty()) {
      std::size_t start = 0;
      while (start < content.size() && isBlank(content[start])) {
        ++start;
      }
      std::size_t end = start;
      while (end < content.size() && !isBlank(content[end])) {
        ++end;
      }
      // Trailing blanks leave start equal to end at the end of the line, which must not count as a
      // word.
      if (end > start) {
        if (words < kMaxWords) {
          w[words] = content.substr(start, end - start);
        }
        ++words;
      }
      content = content.substr(end);
    }
    // Blank and comment lines are skipped after being counted, so error messages match the file's
    // own numbering.
    if (words == 0) {
      continue;
    }
    // Clearing the events here keeps a caller from playing the part of a script that came before
    // the error.
    const auto fail = [&](const std::string& why) {
      result.error = "line " + std::to_string(lineNo) + ": " + why + ": " + quoted(raw);
      result.events.clear();
    };
    InputEvent event;
    event.line = lineNo;
    if (!number(w[0], event.ms) || event.ms < 0) {
      fail("the time is not a number of milliseconds");
      return result;
    }
    // Equal times are allowed and keep their order in the file, so a down and an up can share one
    // moment.
    if (event.ms < last) {
      fail("the time goes backwards");
      return result;
    }
    last = event.ms;
    // The array w keeps words from earlier lines, so the count must be checked before w[1] and
    // later entries are read.
    if (words < 2) {
      fail("no event after the time");
      return result;
    }
    const std::string_view kind = w[1];
    if (kind == "key") {
      if (words != 3) {
        fail("a key event is \"MS key NAME\"");
        return result;
      }
      event.kind = InputEvent::Kind::key;
      event.key = std::string(w[2]);
    } else if (kind == "down" || kind == "move" || kind == "up") {
      // The count is tested first, so "250 down 10" fails before w[3] is read, while "250 down 10
      // 20" gives x 10 and y 20.
      if (words != 4 || !number(w[2], event.x) || !number(w[3], event.y)) {
        fail("a touch event is \"MS " + std::string(kind) + " X Y\" with numbers");
        return result;
      }
      event.kind = kind == "down"   ? InputEvent::Kind::down
                   : kind == "move" ? InputEvent::Kind::move
                                    : InputEvent::Kind::up;
    } else {
      fail("unknown event " + quoted(kind) + " (down, move, up or key)");
      return result;
    }
    result.events.push_back(std::move(event));
  }
  return result;
}

// Delivers all events due by now, catching up after a slow frame. With events at 0, 100 and 250, a
// first call at 120 sends two and leaves next_ at 2; the third waits for a call at 250 or later.
void InputScript::deliver(double elapsedMs, platform::Stage& stage, platform::Runtime& runtime) {
  while (next_ < events_.size() && events_[next_].ms <= elapsedMs) {
    const InputEvent& e = events_[next_++];
    switch (e.kind) {
      case InputEvent::Kind::down:
        stage.injectTouch(platform::TouchPhase::began, e.x, e.y);
        break;
      case InputEvent::Kind::move:
        stage.injectTouch(platform::TouchPhase::moved, e.x, e.y);
        break;
      case InputEvent::Kind::up:
        stage.injectTouch(platform::TouchPhase::ended, e.x, e.y);
        break;
      case InputEvent::Kind::key:
        // A script key has no duration: its press and release go out back to back in one call.
        runtime.dispatchKey(e.key, "down");
        runtime.dispatchKey(e.key, "up");
        break;
    }
  }
}

}  // namespace zarnick::app
