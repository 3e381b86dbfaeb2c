/*
 * Gives a test throwaway directories and a runtime on a manual clock whose log lines land in a
 * captured log. The log and both directories must be constructed before the runtime and the file
 * access that use them, so the member order in the class matters. Waiting on the network measures
 * its limit in real time while frames advance manual time.
 */
#include "support/testRuntime.hpp"

#include <atomic>
#include <random>
#include <string>

namespace zarnick::testkit {

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  for (;;) {
    path_ = fs::temp_directory_path() /
            ("zarnick-test-" + std::to_string(rd()) + "-" + std::to_string(counter++));
    std::error_code ec;
    // False also when the name already exists, so a directory another run made is never adopted.
    if (fs::create_directory(path_, ec)) {
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {
platform::FileDirs testDirs(const fs::path& documents, const fs::path& temporary) {
  platform::FileDirs dirs;
  dirs.documents = documents;
  dirs.temporary = temporary;
  dirs.resources = {fs::path(ZARNICK_BINARY_DIR) / "resources", fs::path(ZARNICK_SOURCE_DIR) / "resources"};
  return dirs;
}
}  // namespace

TestRuntime::TestRuntime()
    : runtime_(std::make_unique<platform::ManualClock>(),
               platform::Log([this](std::string_view line) { captured_.log().write(line); })),
      files_(testDirs(documents_.path(), temporary_.path()), runtime_.log()) {}

bool TestRuntime::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    runtime_.http().wait(5);
    runtime_.advance(platform::Runtime::kFrameMs);
  }
  return true;
}

}  // namespace zarnick::testkit
