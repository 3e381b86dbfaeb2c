// patternfind PATTERN TEXT [INIT]: prints the start and end positions of the first match and its
// captures, tab-separated, or "nil" when nothing matches (a refused pattern also prints "nil", with
// the reason on stderr).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/plimLib.hpp"

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: patternfind PATTERN TEXT [INIT]\n");
    return 2;
  }
  int init = 1;
  if (argc == 4) {
    char* end = nullptr;
    const long value = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0') {
      std::fprintf(stderr, "patternfind: INIT must be a whole number\n");
      return 2;
    }
    init = static_cast<int>(value);
  }
  const auto result = zarnick::core::plimLib::patternFindEx(argv[2], argv[1], init);
  if (result.error != zarnick::core::plimLib::PatternError::None) {
    std::fprintf(stderr, "patternfind: %s\n", result.message.c_str());
  }
  if (!result.match) {
    std::puts("nil");
    return 0;
  }
  std::string line = std::to_string(result.match->start) + "\t" + std::to_string(result.match->end);
  for (const auto& capture : result.match->captures) {
    line += '\t';
    if (capture.position) {
      line += std::to_string(*capture.position);
    } else {
      line += capture.text;
    }
  }
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  return 0;
}
