// A script of input for `--input FILE`, replayed through the same path as the window's events (the
// stage's touches, the runtime's key events) so that a headless run plays like a person at the
// window. One event a line, `#` starting a comment:
//
//   MS down X Y     a finger goes down at content point (X, Y), MS milliseconds after the start
//   MS move X Y     it moves there
//   MS up X Y       it lifts there
//   MS key NAME     a key is pressed and released ("back")
//
// Times never go backwards. A malformed line is refused with an error that names it and quotes its
// start (at most kQuotedChars characters, so a huge line never floods the error).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.hpp"
#include "platform/stage.hpp"

namespace zarnick::app {

struct InputEvent {
  enum class Kind { down, move, up, key };
  double ms = 0;
  Kind kind = Kind::down;
  double x = 0, y = 0;
  std::string key;
  int line = 0;
};

struct InputScriptParse {
  static constexpr std::size_t kQuotedChars = 60;
  std::vector<InputEvent> events;
  std::string error;  // empty when every line was understood
};

[[nodiscard]] InputScriptParse parseInputScript(std::string_view text);

class InputScript {
 public:
  explicit InputScript(std::vector<InputEvent> events) : events_(std::move(events)) {}

  // Delivers every event due at `elapsedMs` since the start, in order; called from the input phase.
  void deliver(double elapsedMs, platform::Stage& stage, platform::Runtime& runtime);
  [[nodiscard]] bool done() const { return next_ >= events_.size(); }

 private:
  std::vector<InputEvent> events_;
  std::size_t next_ = 0;
};

}  // namespace zarnick::app
