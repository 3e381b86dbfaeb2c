#include "core/config.hpp"

#include <gtest/gtest.h>

namespace zarnick::core {
namespace {

struct AreaCase {
  int pixelWidth;
  int pixelHeight;
  double width;
  double height;
  std::string suffix;
};

TEST(ContentArea, FollowsTheScreenShape) {
  const std::vector<AreaCase> cases = {
      {640, 1136, 320, 568, "@2x"},   // taller than 3:2: 320 wide
      {640, 960, 320, 480, "@2x"},    // exactly 3:2
      {768, 1024, 360, 480, "@2x"},   // 4:3 tablet: 480 high
      {1536, 2048, 360, 480, "@4x"},  // 4.27 pixels per unit
      {320, 480, 320, 480, ""},       // one pixel per unit
      {480, 720, 320, 480, "@2x"},    // 1.5: the first scale with "@2x"
      {960, 1440, 320, 480, "@4x"},   // 3: the first scale with "@4x"
      {600, 1024, 320, 1024.0 * 320 / 600, "@2x"},
      {1024, 768, 640, 480, "@2x"},  // landscape: 480 / 0.75 wide, 1.6 pixels per unit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pixelWidth) + "x" + std::to_string(c.pixelHeight));
    const DisplaySetup d = displaySetupFor(c.pixelWidth, c.pixelHeight);
    EXPECT_DOUBLE_EQ(d.contentWidth, c.width);
    EXPECT_DOUBLE_EQ(d.contentHeight, c.height);
    EXPECT_EQ(d.imageSuffix, c.suffix);
    EXPECT_EQ(d.fps, 60);
    // The content area has the screen's shape, so it fills the screen without bars.
    EXPECT_NEAR(d.offsetX, 0, 1e-9);
    EXPECT_NEAR(d.offsetY, 0, 1e-9);
    EXPECT_NEAR(d.contentWidth * d.contentScale, c.pixelWidth, 1e-9);
  }
}

TEST(ScreenGeometry, CoversTheVisibleAreaOfALetterboxedScreen) {
  // 320 x 480 content on a 400 x 480 screen: one pixel per unit, 40-pixel bars left and right.
  DisplaySetup d;
  d.pixelWidth = 400;
  d.pixelHeight = 480;
  d.contentWidth = 320;
  d.contentHeight = 480;
  d.contentScale = 1;
  d.offsetX = 40;
  const ScreenGeometry g = screenGeometryFor(d);
  EXPECT_DOUBLE_EQ(g.W, 400);
  EXPECT_DOUBLE_EQ(g.H, 480);
  EXPECT_EQ(g.UL, (platform::Point{-40, 0}));
  EXPECT_EQ(g.UR, (platform::Point{360, 0}));
  EXPECT_EQ(g.BL, (platform::Point{-40, 480}));
  EXPECT_EQ(g.BR, (platform::Point{360, 480}));
  EXPECT_EQ(g.C, (platform::Point{160, 240}));

  const platform::Screen screen = toScreen(d);
  EXPECT_DOUBLE_EQ(screen.xOffset, -40);
  EXPECT_DOUBLE_EQ(screen.visibleWidth(), 400);
}

TEST(ScreenGeometry, OfATallPhoneIsItsContentArea) {
  const ScreenGeometry g = screenGeometryFor(displaySetupFor(640, 1136));
  EXPECT_DOUBLE_EQ(g.W, 320);
  EXPECT_DOUBLE_EQ(g.H, 568);
  EXPECT_EQ(g.BR, (platform::Point{320, 568}));
  EXPECT_EQ(g.C, (platform::Point{160, 284}));
}

}  // namespace
}  // namespace zarnick::core
