// The console of the game. Every line the program prints goes through one Log so that tests can read
// what was said and the desktop build can send it to stderr.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zarnick::platform {

class Log {
 public:
  using Sink = std::function<void(std::string_view)>;

  Log();  // prints to stderr
  explicit Log(Sink sink) : sink_(std::move(sink)) {}

  void write(std::string_view line) const;
  void setSink(Sink sink) { sink_ = std::move(sink); }

 private:
  Sink sink_;
};

// A Log that keeps what it was told; for tests and tools.
class CapturedLog {
 public:
  CapturedLog() : log_([this](std::string_view line) { lines_.emplace_back(line); }) {}
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  Log& log() { return log_; }
  [[nodiscard]] const std::vector<std::string>& lines() const { return lines_; }
  [[nodiscard]] bool contains(std::string_view fragment) const;
  void clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
  Log log_;
};

}  // namespace zarnick::platform
