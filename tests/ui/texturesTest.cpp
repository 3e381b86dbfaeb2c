/*
 * Loads the built texture atlases from the resources folder and checks lookup by name. Textures
 * holds two sets, one for general frames and one for flags, and both are null until initialize
 * succeeds. A set turns a name into a frame number, a size or a new image, while the atlas info
 * gives the frame rectangles for each scale. The tests therefore call initialize before they
 * dereference a set.
 */
#include "ui/textures.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/testRuntime.hpp"

namespace zarnick::ui {
namespace {

namespace fs = std::filesystem;

class TexturesTest : public ::testing::Test {
 protected:
  platform::CapturedLog log;
  Textures textures{{fs::path(ZARNICK_BINARY_DIR) / "resources"}, log.log()};
};

TEST_F(TexturesTest, SetsArePresentOnlyAfterInitialize) {
  EXPECT_EQ(textures.main(), nullptr);
  EXPECT_EQ(textures.flags(), nullptr);
  ASSERT_TRUE(textures.initialize()) << "build the zarnick_assets target first";
  ASSERT_NE(textures.main(), nullptr);
  ASSERT_NE(textures.flags(), nullptr);
  // A successful load has to be silent, so a warning about one sheet fails the test even when both
  // sets are present.
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(TexturesTest, FramesAndSizesByName) {
  ASSERT_TRUE(textures.initialize());
  const TextureSet& main = *textures.main();
  struct Case {
    const char* name;
    int frame;
    double width, height;
  };
  // Frame numbers count from 1: "badge" is 1 and "unlock" is 42, the number of frames in the
  // atlas.
  const std::vector<Case> cases = {
      {"badge", 1, 32, 32},          {"button_row", 7, 288, 64},   {"square", 28, 128, 128},
      {"square_corner", 30, 72, 72}, {"progress_fill", 27, 96, 4}, {"unlock", 42, 16, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(main.frame(c.name), c.frame);
    EXPECT_EQ(main.size(c.name).width, c.width);
    EXPECT_EQ(main.size(c.name).height, c.height);
    auto image = main.newImage(c.name);
    ASSERT_NE(image, nullptr);
    // Checks the frame the image really shows, as a right number from frame() would not prove that
    // newImage used it.
    EXPECT_EQ(image->frame()->index, c.frame);
    EXPECT_EQ(image->width(), c.width);  // base size whatever sheet is drawn
  }
}

TEST_F(TexturesTest, NameWithoutFrameGivesNothingAndZeroSize) {
  ASSERT_TRUE(textures.initialize());
  for (const TextureSet* set : {textures.main(), textures.flags()}) {
    // Lookup is exact: a different case or a trailing space is a miss. Each miss gives no frame, a
    // size of 0 by 0 and a null image.
    for (const char* name : {"", "Square", "square ", "XX", "symbol_star_huge"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(set->frame(name), std::nullopt);
      EXPECT_EQ(set->size(name).width, 0);
      EXPECT_EQ(set->size(name).height, 0);
      EXPECT_EQ(set->newImage(name), nullptr);
    }
  }
}

TEST_F(TexturesTest, FlagsAreFoundByCountryCode) {
  ASSERT_TRUE(textures.initialize());
  const TextureSet& flags = *textures.flags();
  // Stops here if the flag is missing, since the size check would then compare 0 with 0.
  ASSERT_TRUE(flags.frame("US"));
  EXPECT_GT(flags.size("US").width, flags.size("US").height);  // flags are landscape
  EXPECT_EQ(flags.frame("us"), std::nullopt);                  // leaderboard rows carry upper-case codes
}

TEST_F(TexturesTest, AtlasInfoDescribesEachScaleAsTheBaseTimesTheScale) {
  ASSERT_TRUE(textures.initialize());
  const AtlasInfo& info = *textures.atlasInfo();
  const auto base = info.getSheet();
  EXPECT_EQ(base.sheetContentWidth, 512);
  EXPECT_EQ(base.sheetContentHeight, 512);
  ASSERT_EQ(base.frames.size(), 42U);
  for (int scale : {2, 4}) {
    const auto sheet = info.getSheet(scale);
    EXPECT_EQ(sheet.sheetContentWidth, 512.0 * scale);
    // Needed before the loop, which uses one index for both frame lists.
    ASSERT_EQ(sheet.frames.size(), base.frames.size());
    for (size_t i = 0; i < base.frames.size(); ++i) {
      // Exact equality works because multiplying by 2 or 4 loses nothing in floating point.
      EXPECT_EQ(sheet.frames[i].x, base.frames[i].x * scale);
      EXPECT_EQ(sheet.frames[i].y, base.frames[i].y * scale);
      EXPECT_EQ(sheet.frames[i].width, base.frames[i].width * scale);
      EXPECT_EQ(sheet.frames[i].height, base.frames[i].height * scale);
    }
  }
  // A scale without a sheet gives an empty frame list and not the nearest scale's frames.
  EXPECT_TRUE(info.getSheet(3).frames.empty());
  EXPECT_EQ(info.getFrameIndex("symbol_star_large"), 39);
  EXPECT_EQ(info.getFrameIndex("nope"), std::nullopt);
  EXPECT_EQ(textures.atlasInfoFlags()->getFrameIndex("US"), textures.flags()->frame("US"));
}

TEST(TexturesMissing, WithoutAtlasesInitializeFailsAndSaysWhich) {
  testkit::TempDir empty;
  platform::CapturedLog log;
  Textures textures({empty.path()}, log.log());
  EXPECT_FALSE(textures.initialize());
  EXPECT_EQ(textures.main(), nullptr);
  EXPECT_EQ(textures.flags(), nullptr);
  EXPECT_EQ(textures.atlasInfo(), nullptr);
  EXPECT_TRUE(log.contains("\"atlas\" not found"));
  // Both names are reported, so a failure on the first atlas does not stop the check of the
  // second.
  EXPECT_TRUE(log.contains("\"atlasFlags\" not found"));
}

}  // namespace
}  // namespace zarnick::ui
