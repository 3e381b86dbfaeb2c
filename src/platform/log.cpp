/*
 * Passes lines to a replaceable sink, by default stderr with a newline added to each, and searches
 * captured lines one by one for a fragment.
 */
#include "platform/log.hpp"

#include <cstdio>

namespace zarnick::platform {

Log::Log()
    : sink_([](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fputc('\n', stderr);
      }) {}

void Log::write(std::string_view line) const {
  if (sink_) {
    sink_(line);
  }
}

bool CapturedLog::contains(std::string_view fragment) const {
  for (const auto& line : lines_) {
    if (line.find(fragment) != std::string::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace zarnick::platform
