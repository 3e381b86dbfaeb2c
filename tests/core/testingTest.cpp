/*
 * Pins how a launch comes by its test group: a number from 1 to 100 picks A, B or C, and the
 * result goes into testing.txt, where later launches find it instead of drawing. A test that needs
 * storage builds a harness, hands Testing a platform::Random and calls initialize before getGroup.
 * Fixed seeds make the draws repeatable, so a group read from the file can be told from a fresh
 * one.
 */
#include "core/testing.hpp"

#include <gtest/gtest.h>

#include <map>

#include "serviceHarness.hpp"

namespace zarnick::core {
namespace {

TEST(TestGroup, SplitsTheDrawnNumber) {
  // The draws sit on both sides of each cut: 45 is the last A and 46 the first B, 90 the last B
  // and 91 the first C.
  const std::vector<std::pair<int, std::string>> cases = {{1, "A"},  {45, "A"}, {46, "B"},
                                                          {90, "B"}, {91, "C"}, {100, "C"}};
  for (const auto& [draw, group] : cases) {
    EXPECT_EQ(Testing::groupForDraw(draw), group) << draw;
  }
}

TEST(TestGroup, IsDrawnOnceAndKept) {
  testkit::ServiceHarness h;
  platform::Random random(7);
  Testing first(h.storage, random);
  first.initialize();
  const std::string group = first.getGroup();
  EXPECT_EQ(h.storage.load({.filename = "testing.txt"}).value, (Record{{"group", group}}));

  // Later launches read the group, whatever the generator would draw now.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    platform::Random other(seed);
    Testing again(h.storage, other);
    again.initialize();
    EXPECT_EQ(again.getGroup(), group);
  }
}

TEST(TestGroup, ATamperedFileDrawsAgain) {
  testkit::ServiceHarness h;
  h.storage.save({.filename = "testing.txt", .data = Record{{"group", "B"}}});
  Record tampered = record::decode(*h.t.files().read("testing.txt"));
  tampered["hash"] = "00000000000000000000000000000000";

  int differentFromTheFile = 0;
  for (std::uint64_t seed = 1; seed <= 10; ++seed) {
    // Written anew for each seed, because the round before left a valid file whose group would be
    // read back.
    ASSERT_TRUE(h.t.files().write("testing.txt", record::encode(tampered)));
    platform::Random twin(seed);
    // The twin shares the seed, so its first upTo(100) is the number initialize must draw.
    const std::string drawn = Testing::groupForDraw(twin.upTo(100));
    platform::Random random(seed);
    Testing testing(h.storage, random);
    testing.initialize();
    EXPECT_EQ(testing.getGroup(), drawn) << "seed " << seed;
    differentFromTheFile += drawn != "B" ? 1 : 0;
  }
  EXPECT_GT(differentFromTheFile, 0);  // the seeds do tell a read group from a drawn one
}

TEST(TestGroup, InstallsSplitFortyFiveFortyFiveTen) {
  testkit::ServiceHarness h;
  platform::Random random(2024);
  std::map<std::string, int> counts;
  constexpr int kInstalls = 2000;
  for (int i = 0; i < kInstalls; ++i) {
    ASSERT_TRUE(!h.t.files().exists("testing.txt") || h.t.files().remove("testing.txt"));  // a new install
    Testing testing(h.storage, random);
    testing.initialize();
    ++counts[testing.getGroup()];
  }
  // Three standard deviations of 2000 draws.
  EXPECT_NEAR(counts["A"] / double(kInstalls), 0.45, 0.035);
  EXPECT_NEAR(counts["B"] / double(kInstalls), 0.45, 0.035);
  // The deviation depends on the share: sqrt(0.1 * 0.9 / 2000) is about 0.0067, three times that
  // 0.02; a share of 0.45 gives about 0.033.
  EXPECT_NEAR(counts["C"] / double(kInstalls), 0.10, 0.02);
}

}  // namespace
}  // namespace zarnick::core
