// What the fuzz targets share: a check that aborts (libFuzzer reports it with the input), a scratch
// folder for targets that write files, and the check that a configuration keeps every built-in key.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/record.hpp"

namespace zarnick::fuzzing {

inline void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A fresh folder, removed again at exit. Saves flush to disk, so a memory-backed folder, where there
// is one, keeps that from ruling the speed.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    namespace fs = std::filesystem;
    const fs::path base = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / ("zarnick-fuzz-" + name + "-XXXXXX")).string();
    check(mkdtemp(pattern.data()) != nullptr);
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline bool sameKind(const Record& a, const Record& b) {
  return (a.is_object() && b.is_object()) || (a.is_array() && b.is_array()) ||
         (a.is_number() && b.is_number()) || (a.is_string() && b.is_string()) ||
         (a.is_boolean() && b.is_boolean());
}

// Every key of the defaults is present in the resolved value with the default's kind.
inline void checkCovers(const Record& resolved, const Record& defaults) {
  check(sameKind(resolved, defaults));
  if (defaults.is_object()) {
    for (auto it = defaults.begin(); it != defaults.end(); ++it) {
      const auto found = resolved.find(it.key());
      check(found != resolved.end());
      checkCovers(*found, *it);
    }
  }
}

}  // namespace zarnick::fuzzing
