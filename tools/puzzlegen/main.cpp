// puzzlegen: puzzles from the game's own generator and a seed, the data files the game ships, and a
// check of those files. Run with --help for the usage and the difficulty ramp of the puzzle set.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "puzzle/puzzleCheck.hpp"
#include "puzzle/puzzleFormat.hpp"
#include "puzzle/puzzleManager.hpp"
#include "puzzle/puzzlePool.hpp"
#include "puzzle/puzzleSet.hpp"
#include "puzzle/seededRandom.hpp"

namespace {

using namespace zarnick::puzzle;

// The text repeats figures set elsewhere, such as kExtraDraws, the default seed and the block size
// of 25, so change them together.
constexpr const char* kUsage =
    "usage:\n"
    "  puzzlegen --size N --difficulty easy|difficult --count K [--seed S]\n"
    "      K generated puzzles of N by N cells, one stored puzzle per line as JSON.\n"
    "  puzzlegen --set FILE [--seed S]\n"
    "      the catalogue's puzzle set (resources/puzzles.json): 16 packs, 25 puzzles per grid size per\n"
    "      pack in ascending sizes, 1800 in all.\n"
    "  puzzlegen --pool easy|difficult FILE [--seed S]\n"
    "      a full shipped pool (resources/puzzleCache_easy.txt, resources/puzzleCache_difficult.txt):\n"
    "      150, 150, 100, 100, 100, 100, 100, 75 and 50 puzzles of sizes 4 to 12, 925 in all, in the\n"
    "      saved-file form the game reads.\n"
    "  puzzlegen --check FILE\n"
    "      checks a puzzle set or a pool file; exits 1 naming the first bad entry.\n"
    "  puzzlegen --help\n"
    "\n"
    "The same seed (default 1) always makes the same output. Every puzzle written carries its loop, has\n"
    "each clue on its side of that loop and at least one I and one O clue; a set or pool that fails a\n"
    "check is not written.\n"
    "\n"
    "Difficulty ramp of the puzzle set. A puzzle's measure is the number of corners of its loop (more\n"
    "corners, more turns to find), with fewer clues counting harder between equal corners.\n"
    "  - The four base packs of a page (classic, tricky, challenge, crazy) are made by the easy generator,\n"
    "    the four extra packs by the difficult one, which draws 40 puzzles for each block and keeps the 25\n"
    "    hardest; so each extra pack is harder than its base pack: for every grid size its block has more\n"
    "    corners on average.\n"
    "  - Within each block of 25 puzzles of one size the puzzles go from gentler to harder: corners never\n"
    "    fall from one puzzle to the next, and between equal corners the clues never rise.\n";

// Accepts a whole decimal number and nothing else: "12x", "+5", an empty text and a value too
// large for long long all give nullopt.
std::optional<long long> parseNumber(std::string_view text) {
  long long value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) {
    return std::nullopt;
  }
  return value;
}

// Returns 2 for main to pass on, which sets a wrong command line apart from a failed run, which
// exits with 1.
int usage(const char* message) {
  std::fprintf(stderr, "puzzlegen: %s\n%s", message, kUsage);
  return 2;
}

// Output that reports a lost write: everything goes through one stream, flushed and checked at the end.
bool finish(std::FILE* out, const std::string& name) {
  const bool flushed = std::fflush(out) == 0 && std::ferror(out) == 0;
  // Closing is tried even after a failed flush, so the handle is released either way and the
  // caller must not use it again. stdout is left open.
  const bool closed = out == stdout ? true : std::fclose(out) == 0;
  if (!flushed || !closed) {
    std::fprintf(stderr, "puzzlegen: could not write %s\n", name.c_str());
    return false;
  }
  return true;
}

bool writeFile(const std::string& path, const std::string& text) {
  // Opening empties an existing file at once, so the callers check their content before they come
  // here. Binary mode keeps the line ends the same on every platform.
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "puzzlegen: could not open %s for writing\n", path.c_str());
    return false;
  }
  const bool wrote = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // finish stands before `wrote` on purpose: the other way round, a short write would skip it and
  // leave the file open.
  return finish(out, path) && wrote;
}

Result<CompressedPuzzle> generate(int size, Difficulty difficulty, RandomSource& random) {
  PuzzleOptions options;
  // Sizes count cells while the options count points, one more each way: 4 cells need 5 points.
  options.widthPoints = size + 1;
  options.heightPoints = size + 1;
  options.difficulty = difficulty;
  // The options only point to the caller's generator, so successive calls draw from the same one
  // and their order decides the puzzles.
  options.random = &random;
  auto puzzle = createPuzzle(std::move(options));
  if (!puzzle) {
    return Result<CompressedPuzzle>::failure(puzzle.error);
  }
  return compressPuzzle(puzzle.value->grids());
}

// Each block of puzzles has its own seed, so one block can be remade without the others.
std::uint32_t blockSeed(long long seed, int group, int size) {
  // Sizes stay below 100, so group and size cannot run into each other: seed 1, group 2, size 4
  // gives 1000003 + 204 = 1000207. The sum is unsigned, so a large seed wraps, and the cast keeps
  // the low 32 bits.
  return static_cast<std::uint32_t>(static_cast<unsigned long long>(seed) * 1000003ULL +
                                    static_cast<unsigned long long>(group) * 100ULL +
                                    static_cast<unsigned long long>(size));
}

std::string line(const CompressedPuzzle& puzzle) {
  // The set, the pool and the plain output each put one puzzle on a line, so this text must hold
  // no line breaks.
  return toRecord(puzzle).dump();
}

// Gentler first: fewer corners, then more clues.
bool gentler(const CompressedPuzzle& a, const CompressedPuzzle& b) {
  // Both puzzles must carry a solution; it is dereferenced without a test.
  const int ca = loopCorners(*a.solution);
  const int cb = loopCorners(*b.solution);
  // 20 corners come before 22; at 20 corners each, 14 clues come before 12. Puzzles equal in both
  // are not gentler either way, which the sort needs from a strict order.
  return ca != cb ? ca < cb : clueCount(a) > clueCount(b);
}

// The ramp of a set whose puzzles all passed their checks; empty when it holds.
std::string checkRamp(const PuzzleSet& set) {
  for (const SetPack& pack : setPacks()) {
    const auto& list = set.at(pack.id);
    for (std::size_t i = 1; i < list.size(); ++i) {
      // sizeOf counts puzzles from 1, so these are the sizes of list[i - 1] and list[i]. At i = 25
      // it compares puzzles 25 and 26, which lie in different blocks and may drop back to gentler.
      const bool sameBlock = pack.sizeOf(static_cast<int>(i)) == pack.sizeOf(static_cast<int>(i) + 1);
      if (sameBlock && gentler(list[i], list[i - 1])) {
        return "puzzle " + std::to_string(i + 1) + " of " + pack.id + " is gentler than the one before it";
      }
    }
    if (!pack.isExtra) {
      continue;
    }
    // An extra pack against the base pack of the same style on its page.
    const std::string& base = pack.basePack;
    const auto& baseList = set.at(base);
    // Indexes whole blocks of 25 in both lists without bounds checks, so the lists must have
    // passed readPuzzleSet first. Both blocks hold 25 puzzles, so comparing sums is the same as
    // comparing averages.
    for (std::size_t start = 0; start < list.size(); start += 25) {
      long extraCorners = 0;
      long baseCorners = 0;
      for (std::size_t i = start; i < start + 25; ++i) {
        extraCorners += loopCorners(*list[i].solution);
        baseCorners += loopCorners(*baseList[i].solution);
      }
      // A tie fails as well: the extra block needs strictly more corners.
      if (extraCorners <= baseCorners) {
        return "the block of puzzles " + std::to_string(start + 1) + " to " + std::to_string(start + 25) +
               " of " + pack.id + " is not harder than that of " + base;
      }
    }
  }
  return {};
}

// Puzzles drawn for each block of an extra pack, of which the hardest are kept.
constexpr int kExtraDraws = 40;

// Builds all packs in memory, reads the document back with the same checks as --check, and writes
// the file only when they and the ramp hold. Returns the exit code.
int makeSet(const std::string& path, long long seed) {
  Record document = Record::object();
  int group = 0;
  for (const SetPack& pack : setPacks()) {
    // The group number is the pack's place in setPacks(), and it feeds the block seed, so
    // reordering the packs changes their puzzles.
    ++group;
    const Difficulty difficulty = pack.isExtra ? Difficulty::difficult : Difficulty::easy;
    Record list = Record::array();
    for (int size = pack.firstSize; size <= pack.lastSize; ++size) {
      const int count = puzzlesPerSize;
      // A fresh generator for each block, so the number of draws in one block cannot shift the
      // puzzles of the next.
      SeededRandom random(blockSeed(seed, group, size));
      std::vector<CompressedPuzzle> block;
      const int draws = pack.isExtra ? kExtraDraws : count;
      for (int i = 0; i < draws; ++i) {
        auto puzzle = generate(size, difficulty, random);
        if (!puzzle) {
          std::fprintf(stderr, "puzzlegen: %s\n", puzzle.error.c_str());
          return 1;
        }
        block.push_back(std::move(*puzzle.value));
      }
      // A stable sort leaves equal puzzles in the order they were drawn, so the same seed gives
      // the same file.
      std::stable_sort(block.begin(), block.end(), gentler);
      // Drops the gentlest from the front: 40 draws lose 15 and keep the hardest 25, while a base
      // block loses none. The number of draws must not be less than count.
      block.erase(block.begin(), block.end() - count);
      for (const CompressedPuzzle& puzzle : block) {
        list.push_back(toRecord(puzzle));
      }
    }
    document[pack.id] = std::move(list);
  }

  const PuzzleSetRead read = readPuzzleSet(document, true);
  // The ramp is checked only when reading found no problem, because checkRamp relies on complete
  // lists and present solutions.
  std::string problem = read.problems.empty() ? checkRamp(read.set) : read.problems.front();
  if (!problem.empty()) {
    std::fprintf(stderr, "puzzlegen: the set fails its check, nothing written: %s\n", problem.c_str());
    return 1;
  }
  // The layout is put together by hand to get one puzzle per line. Pack ids go between the quotes
  // unescaped, so they must not contain quotes or backslashes.
  std::string text = "{\n";
  bool firstPack = true;
  for (const SetPack& pack : setPacks()) {
    text += firstPack ? "" : ",\n";
    firstPack = false;
    text += "\"" + pack.id + "\": [\n";
    const auto& list = read.set.at(pack.id);
    for (std::size_t i = 0; i < list.size(); ++i) {
      text += line(list[i]) + (i + 1 < list.size() ? ",\n" : "\n");
    }
    text += "]";
  }
  text += "\n}\n";
  return writeFile(path, text) ? 0 : 1;
}

// Returns the first problem found, or an empty text when the pool holds. Both makePool and check
// use it, so a written pool has met the same rules that --check applies.
std::string poolProblem(const Record& data) {
  const PoolRead read = readPool(data);
  if (!read.problems.empty()) {
    return read.problems.front();
  }
  // The record's positions start at size 1, so a full one has 12 entries.
  if (data.size() > static_cast<std::size_t>(maxStoredSize)) {
    return "the pool has positions past size 12";
  }
  for (int size = minStoredSize; size <= maxStoredSize; ++size) {
    // The pool in memory is indexed by the size itself, unlike the record, where size 4 is the
    // fourth entry. The capacity is only an upper limit: a smaller pool passes.
    const auto count = static_cast<int>(read.pool[static_cast<std::size_t>(size)].size());
    if (count > poolCapacity(size)) {
      return "size " + std::to_string(size) + " holds " + std::to_string(count) + " puzzles, more than its " +
             std::to_string(poolCapacity(size));
    }
  }
  return {};
}

int makePool(Difficulty difficulty, const std::string& path, long long seed) {
  PuzzlePool pool;
  // Kept apart from the pack numbers, which count up from 1, so a pool and a pack do not share a
  // block seed.
  const int group = difficulty == Difficulty::easy ? 101 : 102;
  for (int size = minStoredSize; size <= maxStoredSize; ++size) {
    SeededRandom random(blockSeed(seed, group, size));
    for (int i = 0; i < poolCapacity(size); ++i) {
      auto puzzle = generate(size, difficulty, random);
      if (!puzzle) {
        std::fprintf(stderr, "puzzlegen: %s\n", puzzle.error.c_str());
        return 1;
      }
      pool[static_cast<std::size_t>(size)].push_back(std::move(*puzzle.value));
    }
  }
  // Checks the record form, before the output file is opened.
  const std::string problem = poolProblem(poolToRecord(pool));
  if (!problem.empty()) {
    std::fprintf(stderr, "puzzlegen: the pool fails its check, nothing written: %s\n", problem.c_str());
    return 1;
  }
  // The plain saved-file envelope the game reads, one puzzle per line so a person can edit it.
  std::string text = "{\"style\":1,\"data\":[\n";
  // Starts at 1 although the pool starts at minStoredSize: the reader finds a size by its
  // position, so the smaller sizes need a null to hold their places.
  for (int size = 1; size <= maxStoredSize; ++size) {
    if (size < minStoredSize) {
      text += "null,\n";
      continue;
    }
    const auto& list = pool[static_cast<std::size_t>(size)];
    text += "[\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
      text += line(list[i]) + (i + 1 < list.size() ? ",\n" : "\n");
    }
    text += size < maxStoredSize ? "],\n" : "]\n";
  }
  text += "]}\n";
  return writeFile(path, text) ? 0 : 1;
}

int check(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A file that could not be opened has its fail bit set without the end-of-file bit, and stops
  // here.
  if (!in.good() && !in.eof()) {
    std::fprintf(stderr, "puzzlegen: cannot read %s\n", path.c_str());
    return 1;
  }
  // Parsing with exceptions off: broken JSON gives a value that is neither array nor object and
  // ends in the last branch below.
  Record document = Record::parse(text, nullptr, false);
  std::string problem;
  std::string kind;
  // A "style" member marks the saved-file envelope, which is unwrapped to its data. A bare pool
  // array or a puzzle set has none and goes on as it is.
  if (document.is_object() && document.contains("style")) {
    if (document["style"] != 1) {
      problem = "a protected saved file; only plain pool files can be checked";
    }
    // Without a "data" member this becomes null, which is reported as neither kind of file.
    document = document["data"];
  }
  // Comes first so that a protected file keeps its own message and its data is not examined.
  if (!problem.empty()) {
    kind = "saved file";
  } else if (document.is_array()) {
    kind = "pool";
    problem = poolProblem(document);
  } else if (document.is_object()) {
    kind = "puzzle set";
    const PuzzleSetRead read = readPuzzleSet(document, true);
    problem = read.problems.empty() ? checkRamp(read.set) : read.problems.front();
  } else {
    problem = "neither a puzzle set nor a pool file";
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "puzzlegen: %s: %s\n", path.c_str(), problem.c_str());
    return 1;
  }
  std::printf("%s: a sound %s\n", path.c_str(), kind.c_str());
  return finish(stdout, "the standard output") ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<long long> size;
  std::optional<long long> count;
  std::optional<Difficulty> difficulty;
  std::optional<std::string> setPath;
  std::optional<std::string> poolPath;
  std::optional<std::string> checkPath;
  long long seed = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Tested before the value check because it is the one option that takes no value. It acts as
    // soon as it is reached, so an error in an earlier option wins.
    if (flag == "--help") {
      std::printf("%s", kUsage);
      return finish(stdout, "the standard output") ? 0 : 1;
    }
    if (i + 1 >= argc) {
      return usage("every option needs a value");
    }
    const std::string_view value = argv[++i];
    if (flag == "--size") {
      // An unreadable number leaves the optional empty; the range checks after the loop report it
      // when puzzles go to standard output.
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
      // The limit matches the 32-bit seed that SeededRandom gets, so the cast further down loses
      // nothing.
      if (!s || *s < 0 || *s > UINT32_MAX) {
        return usage("seed must be a whole number from 0 to 4294967295");
      }
      seed = *s;
    } else if (flag == "--set") {
      setPath = std::string(value);
    } else if (flag == "--pool") {
      // This option takes two values. The difficulty is already in `value`, so the test below
      // makes sure that one more argument follows for the file.
      difficulty = difficultyFromText(value);
      if (!difficulty || i + 1 >= argc) {
        return usage("--pool takes easy or difficult and a file");
      }
      poolPath = argv[++i];
    } else if (flag == "--check") {
      checkPath = std::string(value);
    } else {
      return usage("unknown option");
    }
  }
  // When several modes are given, --check wins over --set, and --set over --pool; the others are
  // ignored.
  if (checkPath) {
    return check(*checkPath);
  }
  if (setPath) {
    return makeSet(*setPath, seed);
  }
  if (poolPath) {
    // The difficulty is present here: --pool set it, and a later option can only replace it with
    // another valid one.
    return makePool(*difficulty, *poolPath, seed);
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

  // One generator runs through all puzzles, seeded directly and not through blockSeed. So --count
  // 3 prints the first three lines of --count 10, and they differ from the set's puzzles for the
  // same seed.
  SeededRandom random(static_cast<std::uint32_t>(seed));
  // A count of 0 prints nothing and succeeds.
  for (long long i = 0; i < *count; ++i) {
    auto puzzle = generate(static_cast<int>(*size), *difficulty, random);
    if (!puzzle) {
      std::fprintf(stderr, "puzzlegen: %s\n", puzzle.error.c_str());
      // Puzzles printed before the failure stay in the output; the exit code tells that it is
      // incomplete.
      return 1;
    }
    std::printf("%s\n", line(*puzzle.value).c_str());
  }
  return finish(stdout, "the standard output") ? 0 : 1;
}
