// Fuzz target of the text-pattern matcher: the first line of the input is the pattern, the rest the
// text. Any input must come back (match, no match or refusal) without a crash, within the budget.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/plimLib.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\n');
  const std::string_view pattern = input.substr(0, split);
  const std::string_view text =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
  using namespace zarnick::core::plimLib;
  const auto result = patternFindEx(text, pattern, 1, PatternOptions{20000, 200});
  if (result.match) {
    // A match always lies inside the text.
    if (result.match->start < 1 || result.match->end < result.match->start - 1 ||
        result.match->end > static_cast<int>(text.size())) {
      __builtin_trap();
    }
  }
  (void)patternFindEx(text, pattern, -3);
  (void)splitCriterion(input);
  return 0;
}
