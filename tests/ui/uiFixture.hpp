// The few real services the presentation tests need: a test runtime with a temporary documents
// folder, and storage and settings on it, so setting writes land in real files.
#pragma once

#include <filesystem>

#include "core/plimLib.hpp"
#include "core/settings.hpp"
#include "core/storage.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::testkit {

struct SettingsHarness {
  TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  core::Settings settings{storage};

  [[nodiscard]] bool settingsFileWritten() const {
    return std::filesystem::exists(rt.documents() / "settings.txt");
  }
};

}  // namespace zarnick::testkit
