#include "app/outside.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>

#include "economy/desktopStore.hpp"

extern char** environ;

namespace zarnick::app {

namespace {
std::string processLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') {
      return value;
    }
  }
  return {};
}

// The desktop's browser through xdg-open, started in the background by a shell that ends at once
// (so no child is left to reap). The address is the shell's argument, never part of its script.
void openInBrowser(const std::string& url) {
  std::string script = "xdg-open \"$1\" >/dev/null 2>&1 &";
  std::string name = "sh";
  std::string flag = "-c";
  std::string address = url;
  char* argv[] = {name.data(), flag.data(), script.data(), name.data(), address.data(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sh", nullptr, nullptr, argv, environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
  }
}
}  // namespace

Outside desktopOutside(const Options& options) {
  Outside outside;
  outside.locale = processLocale();
  outside.addresses = {options.server, options.connectivityHost, options.connectivityPort, options.backend};
  outside.connectivity = platform::tcpConnect;
  outside.make = [](const OutsideContext& context) {
    OutsideParts parts;
    economy::DesktopStore store =
        economy::makeDesktopStore(context.info, context.runtime, sandboxLedger(context.storage));
    parts.sandbox = store.sandbox;
    parts.store = std::move(store.store);
    parts.openUrl = openInBrowser;
    return parts;
  };
  return outside;
}

}  // namespace zarnick::app
