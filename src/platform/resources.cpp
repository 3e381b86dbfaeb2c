/*
 * Lists candidate resource folders in order: an environment override, the folder beside the
 * executable, then an optional compile-time path.
 */
#include "platform/resources.hpp"

#include <cstdlib>

namespace zarnick::platform {

namespace fs = std::filesystem;

fs::path executableFolder() {
  std::error_code ec;
  // Linux's link to the running binary; if unreadable, the working directory stands in.
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : self.parent_path();
}

std::vector<fs::path> defaultResourceRoots() {
  std::vector<fs::path> roots;
  if (const char* dir = std::getenv("ZARNICK_RESOURCES"); dir && *dir) {
    roots.emplace_back(dir);
  }
  roots.push_back(executableFolder() / "resources");
#ifdef ZARNICK_SOURCE_RESOURCES
  roots.emplace_back(ZARNICK_SOURCE_RESOURCES);
#endif
  return roots;
}

}  // namespace zarnick::platform
