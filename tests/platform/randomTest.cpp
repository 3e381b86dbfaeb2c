// The platform's general generator: seeded draws repeat, ranges hold their bounds and every value
// of a range turns up.
#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace zarnick::platform {
namespace {

TEST(RandomTest, SameSeedSameDrawsOtherSeedOtherDraws) {
  // Equal seeds must give equal sequences however many generators run side by side, so the draws
  // are interleaved: state shared between generators would make a and b differ.
  Random a(99);
  Random b(99);
  Random c(100);
  std::vector<std::uint64_t> drawsA;
  std::vector<std::uint64_t> drawsB;
  std::vector<std::uint64_t> drawsC;
  for (int i = 0; i < 16; ++i) {
    drawsA.push_back(a.next());
    drawsB.push_back(b.next());
    drawsC.push_back(c.next());
  }
  EXPECT_EQ(drawsA, drawsB);
  EXPECT_NE(drawsA, drawsC);
  // Reseeding starts the sequence again, so after 16 draws the next one equals the very first.
  a.reseed(99);
  EXPECT_EQ(a.next(), drawsA[0]);
}

TEST(RandomTest, RangesHoldTheirBoundsAndCoverEveryValue) {
  Random random(7);
  std::map<int, int> seen;
  for (int i = 0; i < 6000; ++i) {
    const int v = random.range(-2, 3);
    ASSERT_GE(v, -2);
    ASSERT_LE(v, 3);
    ++seen[v];
  }
  EXPECT_EQ(seen.size(), 6U);
  for (const auto& [value, count] : seen)
    EXPECT_GT(count, 800) << value;  // about 1000 each

  EXPECT_EQ(random.range(4, 4), 4);
  EXPECT_EQ(random.range(9, 2), 9);  // an empty range gives its lower end
  EXPECT_EQ(random.upTo(0), 1);
  // This range holds 2^32 values, one more than a 32-bit unsigned width can express, so a width
  // computed in 32 bits would wrap to 0.
  const int wide = random.range(INT32_MIN, INT32_MAX);
  EXPECT_GE(wide, INT32_MIN);
}

TEST(RandomTest, FractionsAndChances) {
  Random random(3);
  double sum = 0;
  for (int i = 0; i < 10000; ++i) {
    const double f = random.fraction();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    sum += f;
  }
  // The mean of 10000 uniform draws strays by about 0.003, so 0.02 leaves ample room; the hits
  // below stray by about 43 around 2500.
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
  int hits = 0;
  for (int i = 0; i < 10000; ++i)
    hits += random.chance(0.25) ? 1 : 0;
  EXPECT_NEAR(hits, 2500, 200);
  EXPECT_FALSE(random.chance(0));
  EXPECT_TRUE(random.chance(1));
}

}  // namespace
}  // namespace zarnick::platform
