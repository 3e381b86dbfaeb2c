#include "base/unbiasedRange.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarnick::base {
namespace {

// Hands out the given 32-bit draws in order and counts them.
struct Draws {
  std::vector<std::uint32_t> values;
  std::size_t taken = 0;
  std::uint32_t operator()() { return values.at(taken++); }
};

TEST(UnbiasedRange, MapsDrawsOntoTheRange) {
  struct Case {
    const char* name;
    int lo;
    int hi;
    std::vector<std::uint32_t> draws;
    int expected;
    std::size_t taken;
  };
  const std::vector<Case> cases = {
      // 2^32 leaves 6 over when split in 10: draw 0 is one of the biased ones, draw 1 is not.
      {"lowest unbiased draw, lowest value", 0, 9, {1}, 0, 1},
      {"a biased low draw is drawn again", 0, 9, {0, 1}, 0, 2},
      {"highest draw, highest value", 0, 9, {UINT32_MAX}, 9, 1},
      {"half way", 1, 4, {0x80000000U}, 3, 1},
      // 2^32 is 1 more than a multiple of 3: the one biased draw is drawn again.
      {"the one biased draw of three", 0, 2, {0, UINT32_MAX}, 2, 2},
      {"negative bounds", -5, -3, {UINT32_MAX}, -3, 1},
      {"the whole of int, lowest", INT_MIN, INT_MAX, {0}, INT_MIN, 1},
      {"the whole of int, highest", INT_MIN, INT_MAX, {UINT32_MAX}, INT_MAX, 1},
      // A range of one value still takes its draw, so a seed's sequence does not shift.
      {"one value", 7, 7, {12345}, 7, 1},
      {"an empty range gives its lower end", 9, 2, {12345}, 9, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draws draws{c.draws};
    EXPECT_EQ(unbiasedRange(c.lo, c.hi, draws), c.expected);
    EXPECT_EQ(draws.taken, c.taken);
  }
}

}  // namespace
}  // namespace zarnick::base
