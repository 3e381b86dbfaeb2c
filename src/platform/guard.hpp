// The one guard every callback runs through: an exception thrown by a handler is reported as an
// unhandled error (logged as an error block) and the program keeps running; the failed step is
// abandoned.
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "platform/log.hpp"

namespace zarnick::platform {

class Guard {
 public:
  // Returns true when it handled the report; otherwise the guard logs the error block itself.
  using ErrorHandler = std::function<bool(const std::string& message, const std::string& where)>;

  explicit Guard(const Log& log) : log_(log) {}

  void setErrorHandler(ErrorHandler handler) { handler_ = std::move(handler); }

  // Runs fn; returns false when it threw.
  template <class F>
  bool run(std::string_view where, F&& fn) noexcept {
    try {
      std::forward<F>(fn)();
      return true;
    } catch (const std::exception& e) {
      report(e.what(), where);
    } catch (...) {
      report("unknown exception", where);
    }
    return false;
  }

  void report(std::string_view message, std::string_view where) noexcept;
  [[nodiscard]] int reportCount() const { return reports_; }

  // The block the game logs for an unhandled error, one element per log call.
  static std::vector<std::string> errorBlock(std::string_view message, std::string_view where);

 private:
  const Log& log_;
  ErrorHandler handler_;
  bool reporting_ = false;
  int reports_ = 0;
};

}  // namespace zarnick::platform
