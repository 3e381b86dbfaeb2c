// puzzlegen --size N --difficulty easy|difficult --count K [--seed S]
// Prints K generated puzzles, one stored (compressed) puzzle per line as JSON. The same seed gives the
// same puzzles, so pools and puzzle sets can be rebuilt and checked.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "puzzle/puzzleFormat.hpp"
#include "puzzle/puzzleManager.hpp"
#include "puzzle/seededRandom.hpp"

namespace {

using namespace zarnick::puzzle;

std::optional<long long> parseNumber(std::string_view text) {
  long long value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

int usage(const char* message) {
  std::fprintf(stderr,
               "puzzlegen: %s\nusage: puzzlegen --size N --difficulty easy|difficult --count K [--seed S]\n",
               message);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<long long> size;
  std::optional<long long> count;
  std::optional<Difficulty> difficulty;
  long long seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) {
      return usage("every option needs a value");
    }
    const std::string_view value = argv[++i];
    if (flag == "--size") {
      size = parseNumber(value);
    } else if (flag == "--count") {
      count = parseNumber(value);
    } else if (flag == "--difficulty") {
      difficulty = difficultyFromText(value);
      if (!difficulty) {
        return usage("difficulty must be easy or difficult");
      }
    } else if (flag == "--seed") {
      const auto s = parseNumber(value);
      if (!s || *s < 0 || *s > UINT32_MAX) {
        return usage("seed must be a whole number from 0 to 4294967295");
      }
      seed = *s;
    } else {
      return usage("unknown option");
    }
  }
  if (!size || *size < minStoredSize || *size > maxStoredSize) {
    return usage("size must be a whole number from 4 to 12");
  }
  if (!count || *count < 0) {
    return usage("count must be a whole number of at least 0");
  }
  if (!difficulty) {
    return usage("difficulty is required");
  }

  SeededRandom random(static_cast<std::uint32_t>(seed));
  for (long long i = 0; i < *count; ++i) {
    PuzzleOptions options;
    options.widthPoints = static_cast<int>(*size) + 1;
    options.heightPoints = static_cast<int>(*size) + 1;
    options.difficulty = *difficulty;
    options.random = &random;
    auto puzzle = createPuzzle(std::move(options));
    if (!puzzle) {
      std::fprintf(stderr, "puzzlegen: %s\n", puzzle.error.c_str());
      return 1;
    }
    auto compressed = compressPuzzle(puzzle.value->grids());
    if (!compressed) {
      std::fprintf(stderr, "puzzlegen: %s\n", compressed.error.c_str());
      return 1;
    }
    std::printf("%s\n", toRecord(*compressed.value).dump().c_str());
  }
  return 0;
}
