#include "app/inputScript.hpp"

#include <charconv>
#include <cmath>
#include <sstream>

namespace zarnick::app {

namespace {
bool number(const std::string& text, double& out) {
  const char* end = text.data() + text.size();
  const auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end && std::isfinite(out);
}
}  // namespace

InputScriptParse parseInputScript(std::string_view text) {
  InputScriptParse result;
  std::istringstream lines{std::string(text)};
  std::string raw;
  int lineNo = 0;
  double last = 0;
  while (std::getline(lines, raw)) {
    ++lineNo;
    const std::string content = raw.substr(0, raw.find('#'));
    std::istringstream words(content);
    std::vector<std::string> w;
    for (std::string word; words >> word;) {
      w.push_back(word);
    }
    if (w.empty()) {
      continue;
    }
    const auto fail = [&](const std::string& why) {
      result.error = "line " + std::to_string(lineNo);
      result.error += ": ";
      result.error += why;
      result.error += ": \"";
      result.error += raw;
      result.error += "\"";
      result.events.clear();
    };
    InputEvent event;
    event.line = lineNo;
    if (!number(w[0], event.ms) || event.ms < 0) {
      fail("the time is not a number of milliseconds");
      return result;
    }
    if (event.ms < last) {
      fail("the time goes backwards");
      return result;
    }
    last = event.ms;
    if (w.size() < 2) {
      fail("no event after the time");
      return result;
    }
    const std::string& kind = w[1];
    if (kind == "key") {
      if (w.size() != 3) {
        fail("a key event is \"MS key NAME\"");
        return result;
      }
      event.kind = InputEvent::Kind::key;
      event.key = w[2];
    } else if (kind == "down" || kind == "move" || kind == "up") {
      if (w.size() != 4 || !number(w[2], event.x) || !number(w[3], event.y)) {
        fail("a touch event is \"MS " + kind + " X Y\" with numbers");
        return result;
      }
      event.kind = kind == "down"   ? InputEvent::Kind::down
                   : kind == "move" ? InputEvent::Kind::move
                                    : InputEvent::Kind::up;
    } else {
      fail("unknown event \"" + kind + "\" (down, move, up or key)");
      return result;
    }
    result.events.push_back(std::move(event));
  }
  return result;
}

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
        runtime.dispatchKey(e.key, "down");
        runtime.dispatchKey(e.key, "up");
        break;
    }
  }
}

}  // namespace zarnick::app
