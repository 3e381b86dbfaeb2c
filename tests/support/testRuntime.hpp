// The harness of every test: a runtime on a manual clock with a captured log, and a fresh temporary
// documents folder that is removed afterwards.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>

#include "platform/files.hpp"
#include "platform/log.hpp"
#include "platform/runtime.hpp"

namespace zarnick::testkit {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

class TestRuntime {
 public:
  TestRuntime();

  platform::Runtime& runtime() { return runtime_; }
  platform::ManualClock& clock() { return *runtime_.manualClock(); }
  platform::Files& files() { return files_; }
  platform::CapturedLog& log() { return captured_; }
  platform::EventBus& bus() { return runtime_.bus(); }
  platform::Timers& timers() { return runtime_.timers(); }
  [[nodiscard]] const std::filesystem::path& documents() const { return documents_.path(); }

  // Runs whole frames covering ms of manual time.
  void advance(double ms) { runtime_.advance(ms); }
  // Steps frames (each advancing the manual clock one frame) while waiting on real network activity,
  // until done() holds or the real-time limit passes; returns done().
  bool pumpUntil(const std::function<bool()>& done,
                 std::chrono::milliseconds limit = std::chrono::seconds(10));

 private:
  platform::CapturedLog captured_;
  TempDir documents_;
  TempDir temporary_;
  platform::Runtime runtime_;
  platform::Files files_;
};

}  // namespace zarnick::testkit
