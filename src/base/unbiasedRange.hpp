// The one mapping of random bits to a whole number in a range, shared by the puzzle's repeatable
// source (SeededRandom) and the platform's general generator: every value equally likely, and the
// same draws give the same numbers on every machine (no standard library distribution, whose mapping
// differs between libraries). Header-only and free of the game: base/ sits below the platform and the
// puzzle model alike, so both include it without reaching up.
#pragma once

#include <cstdint>

namespace zarnick::base {

// A whole number from lo to hi, both included, from `draw32()` (32 random bits per call); hi below lo
// gives lo. Multiply-and-shift with rejection of the biased low products (Lemire): one draw almost
// always, one division only on the rare rejection path. Every call takes at least one draw, a range of
// one value too, so a seed's sequence (and every puzzle generated from it) does not depend on how
// many of the ranges asked for were single values.
template <typename Draw32>
[[nodiscard]] int unbiasedRange(int lo, int hi, Draw32&& draw32) {
  if (hi <= lo) {
    static_cast<void>(draw32());
    return lo;
  }
  const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(hi) - lo) + 1;
  if (span > UINT32_MAX) {
    // The whole range of int: every 32-bit draw is one value.
    return static_cast<int>(static_cast<std::int64_t>(lo) + static_cast<std::uint32_t>(draw32()));
  }
  const auto range = static_cast<std::uint32_t>(span);
  std::uint64_t product = std::uint64_t{static_cast<std::uint32_t>(draw32())} * range;
  auto low = static_cast<std::uint32_t>(product);
  if (low < range) {
    const std::uint32_t threshold = static_cast<std::uint32_t>(-range) % range;
    while (low < threshold) {
      product = std::uint64_t{static_cast<std::uint32_t>(draw32())} * range;
      low = static_cast<std::uint32_t>(product);
    }
  }
  return static_cast<int>(lo + static_cast<std::int64_t>(product >> 32U));
}

}  // namespace zarnick::base
