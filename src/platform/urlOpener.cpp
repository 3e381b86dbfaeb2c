#include "platform/urlOpener.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;  // NOLINT(readability-redundant-declaration): posix_spawnp takes it

namespace zarnick::platform {

bool isOpenableUrl(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon + 1 >= url.size())
    return false;
  std::string scheme(url.substr(0, colon));
  std::ranges::transform(scheme, scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  if (scheme == "mailto")
    return true;
  if (scheme != "http" && scheme != "https")
    return false;
  const std::string_view rest = url.substr(colon + 1);
  return rest.starts_with("//") && rest.size() > 2 &&
         std::ranges::none_of(url, [](unsigned char c) { return c < 0x20 || c == 0x7F; });
}

bool DesktopUrlOpener::open(const std::string& url) {
  if (!isOpenableUrl(url) || url.starts_with('-'))
    return false;
  std::array<char*, 3> argv = {const_cast<char*>(program_.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program_.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
    return false;
  // Reaped off the event thread: a program slow to hand the address on never holds up a frame, and
  // no zombie stays.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace zarnick::platform
