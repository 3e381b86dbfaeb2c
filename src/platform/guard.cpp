/*
 * Passes each reported error to the installed handler first, and writes it to the log as a block
 * when the handler declines, throws or is already running.
 */
#include "platform/guard.hpp"

namespace zarnick::platform {

std::vector<std::string> Guard::errorBlock(std::string_view message, std::string_view where) {
  const std::string rule(22, '-');
  return {"\n\n", rule, std::string(message), std::string(where), rule, "\n\n"};
}

void Guard::report(std::string_view message, std::string_view where) noexcept {
  // Counted first, so handled and nested reports are included.
  ++reports_;
  // String copies and logging can throw, and an exception leaving a noexcept function would end
  // the program.
  try {
    // A handler that fails while reporting must not recurse into itself.
    if (handler_ && !reporting_) {
      reporting_ = true;
      bool handled = false;
      try {
        handled = handler_(std::string(message), std::string(where));
      } catch (...) {
        handled = false;
      }
      reporting_ = false;
      if (handled) {
        return;
      }
    }
    for (const auto& part : errorBlock(message, where)) {
      log_.write(part);
    }
  } catch (...) {
    reporting_ = false;
  }
}

}  // namespace zarnick::platform
