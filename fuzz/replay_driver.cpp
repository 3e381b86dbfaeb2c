// Runs a fuzz target without libFuzzer: every file of a corpus folder as it is, then a fixed number of
// seeded mutations of them (byte flips, insertions, deletions, splices). Deterministic, so a failure
// seen in CI is reproducible with the same arguments.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// The linked fuzz target supplies the definition, so this one driver can run whichever target it
// is built with.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A folder that cannot be opened sets ec and gives an empty iteration instead of throwing.
// Subfolders are skipped, not searched.
std::vector<std::string> readCorpus(const std::filesystem::path& dir) {
  std::vector<std::string> inputs;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // One empty input keeps the corpus from being empty: main and mutate both take rng() %
  // corpus.size(), which must not divide by zero.
  if (inputs.empty()) {
    inputs.emplace_back();
  }
  return inputs;
}

void run(const std::string& input) {
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

std::string mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& rng) {
  const int steps = 1 + static_cast<int>(rng() % 4);
  for (int i = 0; i < steps; ++i) {
    // For non-empty text pos is a valid index, so an insertion lands before an existing byte.
    // Empty text gets 0, where only the insertions and splices have an effect.
    const auto pos = s.empty() ? 0 : rng() % s.size();
    switch (rng() % 5) {
      case 0:
        if (!s.empty()) {
          s[pos] = static_cast<char>(s[pos] ^ (1 << (rng() % 8)));
        }
        break;
      case 1:
        s.insert(s.begin() + static_cast<std::ptrdiff_t>(pos), static_cast<char>(rng() % 256));
        break;
      case 2:
        if (!s.empty()) {
          // erase and substr clamp their counts to what is left, so a length running past the end
          // needs no check.
          s.erase(pos, 1 + rng() % 4);
        }
        break;
      case 3: {
        const std::string& other = corpus[rng() % corpus.size()];
        if (!other.empty()) {
          const auto from = rng() % other.size();
          s.insert(pos, other.substr(from, 1 + rng() % 16));
        }
        break;
      }
      default:
        if (!s.empty()) {
          // The literal holds 33 characters, so indexes 0 to 32 never pick its terminating zero.
          s[pos] = "-IOlrud{}[]\":,0123456789%()^$.*+?"[rng() % 33];
        }
        break;
    }
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s CORPUS_DIR [MUTATIONS]\n", argv[0]);
    return 2;
  }
  const auto corpus = readCorpus(argv[1]);
  // Text that is not a number gives 0, which runs the corpus alone.
  const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 10000;
  for (const auto& input : corpus) {
    run(input);
  }
  std::mt19937 rng(12345);
  for (long i = 0; i < mutations; ++i) {
    run(mutate(corpus[rng() % corpus.size()], corpus, rng));
  }
  std::printf("%zu corpus inputs and %ld mutations ran cleanly\n", corpus.size(), mutations);
  return 0;
}
