// The desktop entry of the game.
#include <cstdio>
#include <string>
#include <vector>

#include "app/app.hpp"
#include "app/options.hpp"

int main(int argc, char** argv) {
  using namespace zarnick;
  const std::vector<std::string> args(argv + 1, argv + argc);
  const auto parsed = app::parseOptions(args);
  // The error is tested first, so "--help --bogus" prints the error to stderr and returns 2, while
  // "--help --version" prints only the help and returns 0.
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "zarnick: %s\n", parsed.error.c_str());
    return 2;
  }
  if (parsed.options.help) {
    std::fputs(app::helpText().c_str(), stdout);
    return 0;
  }
  if (parsed.options.version) {
    std::puts(app::versionText().c_str());
    return 0;
  }
  return app::runGame(parsed.options);
}
