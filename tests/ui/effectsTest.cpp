// The two star effects: how many sprites, where they go, and that the border's stars end.
#include <cmath>
#include <numbers>

#include "kitFixture.hpp"
#include "platform/scenes.hpp"
#include "ui/effects.hpp"

namespace zarnick::ui {
namespace {

// Runs each star effect on the manual clock of KitTest and reads the result back from the sprites
// in one group on the scene layer. The objects that effects is given are base class members, so
// they exist before it is built. A test starts an effect, moves the clock with until() or frame(),
// then checks child counts, positions, fills and visibility. Times passed to until() are absolute,
// so a later call adds only the difference.
class EffectsTest : public KitTest {
 protected:
  Effects effects{animation, stage, textures, colors};
  std::shared_ptr<platform::Group> group = stage.sceneLayer().insert(platform::newGroup());
};

class StillScene : public platform::Scene {
 public:
  void create(platform::Group&, const Record&) override {}
};

TEST_F(EffectsTest, BurstSpreadsItsStarsEvenlyAndRemovesThem) {
  effects.burst(
      {.key = "symbol_star", .x = 50, .y = 60, .group = group.get(), .radius = 100, .numStars = 25});
  ASSERT_EQ(group->numChildren(), 25U);
  until(100);
  // Star i flies at 14.4 i degrees give or take 4.32, stretched by separate factors of 0.8 to 1.2 on
  // the two axes; both axes follow one curve, so the star's direction from the centre is its target's.
  const auto reachable = [](double measured, double lo, double hi) {
    // The random part of the angle is unknown, so candidates across the 8.64 degree window are
    // tried in steps of 0.01 until one could give the measured direction.
    for (double a = lo; a <= hi; a += 0.01) {
      const double rad = a * std::numbers::pi / 180;
      // p and q are the two extreme directions for this angle, from y/x stretch ratios of 2/3 and
      // 3/2. At 45 degrees they are about 33.7 and 56.3 degrees.
      double p = std::atan2(std::sin(rad) * (0.8 / 1.2), std::cos(rad));
      double q = std::atan2(std::sin(rad) * (1.2 / 0.8), std::cos(rad));
      // In the second and fourth quadrants the larger ratio gives the smaller angle: 135 degrees
      // yields p = 146.3 and q = 123.7.
      if (p > q) {
        std::swap(p, q);
      }
      // Shifts the measured angle by whole turns to within half a turn of p, so a wrap at 180
      // degrees cannot cause a mismatch.
      const double m = measured - std::round((measured - p) / (2 * std::numbers::pi)) * 2 * std::numbers::pi;
      if (m >= p - 1e-9 && m <= q + 1e-9) {
        return true;
      }
    }
    return false;
  };
  for (std::size_t i = 0; i < 25; ++i) {
    const auto& star = group->child(i);
    const double measured = std::atan2(star->y - 60, star->x - 50);
    EXPECT_TRUE(reachable(measured, 14.4 * double(i) - 4.32, 14.4 * double(i) + 4.32)) << "star " << i;
    const Color c = static_cast<platform::Image&>(*star).fill;
    EXPECT_TRUE(c == colors.ins().front().box || c == colors.outs().front().box);
  }
  until(240);
  EXPECT_EQ(group->numChildren(), 0U);
}

TEST_F(EffectsTest, BlinkBorderStarsBlinkOutsideTheBoundsAtMostCountTimes) {
  StillScene scene;
  scene.isActive = true;
  const BlinkBounds bounds{20, 20, 300, 460};
  effects.blinkBorder({.key = "symbol_star",
                       .group = group.get(),
                       .scene = &scene,
                       .maxObj = 10,
                       .count = 3,
                       .bounds = bounds});
  ASSERT_EQ(group->numChildren(), 10U);
  std::vector<int> shows(10, 0);
  std::vector<bool> wasVisible(10, false);
  // 360 frames, which is six seconds.
  for (int f = 0; f < 60 * 6; ++f) {
    frame();
    for (std::size_t i = 0; i < 10; ++i) {
      const auto& star = group->child(i);
      // Only the change from hidden to visible counts, so a star that stays lit for several frames
      // is one show.
      if (star->isVisible && !wasVisible[i]) {
        ++shows[i];
        EXPECT_TRUE(star->x < 20 || star->x > 300 || star->y < 20 || star->y > 460)
            << star->x << "," << star->y;
        EXPECT_EQ(star->x, std::round(star->x));
      }
      wasVisible[i] = star->isVisible;
    }
  }
  for (int n : shows) {
    EXPECT_EQ(n, 3);
  }
  EXPECT_EQ(tweens.activeCount(), 0U);
}

TEST_F(EffectsTest, BlinkBorderStopsWhenItsSceneLeaves) {
  StillScene scene;
  scene.isActive = true;
  effects.blinkBorder(
      {.key = "symbol_star", .group = group.get(), .scene = &scene, .maxObj = 5, .count = 100});
  until(1500);
  // Clearing this flag is the only signal the effect gets; with a count of 100 its timers must end
  // because of it.
  scene.isActive = false;
  until(2500);
  until(30000);
  for (const auto& star : group->children()) {
    EXPECT_FALSE(star->isVisible);
  }
  EXPECT_EQ(t.timers().pendingCount(), 0U);
}

TEST_F(EffectsTest, BoundsWithoutAFreePointMakeNoStarsAndAThinStripStillWorks) {
  effects.blinkBorder({.key = "symbol_star", .group = group.get(), .bounds = BlinkBounds{0, 0, 320, 480}});
  EXPECT_EQ(group->numChildren(), 0U);
  EXPECT_TRUE(t.log().contains("leave no free point"));
  // Only the column x = 320 is free.
  effects.blinkBorder({.key = "symbol_star",
                       .group = group.get(),
                       .maxObj = 2,
                       .count = 2,
                       .bounds = BlinkBounds{-5, -5, 319.5, 490}});
  ASSERT_EQ(group->numChildren(), 2U);
  // Guards against the position check passing merely because no star was ever visible.
  bool seen = false;
  for (int f = 0; f < 60 * 3; ++f) {
    frame();
    for (const auto& star : group->children()) {
      if (star->isVisible) {
        seen = true;
        EXPECT_EQ(star->x, 320);
      }
    }
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace zarnick::ui
