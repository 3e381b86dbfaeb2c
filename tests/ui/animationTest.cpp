// The presets' motions and defaults, on the manual clock.
#include <cmath>
#include <memory>
#include <numbers>

#include "kitFixture.hpp"
#include "ui/animation.hpp"

namespace zarnick::ui {
namespace {

// The box is child 0 of the group and sits at the origin, so objects a test inserts later start at
// child index 1.
class AnimationTest : public KitTest {
 protected:
  std::shared_ptr<platform::Group> group = platform::newGroup();
  std::shared_ptr<platform::Shape> box = group->insert(platform::newRect(10, 10));
};

TEST_F(AnimationTest, ShowWaitsItsDelayHiddenThenSpringsBackToItsScale) {
  box->xScale = 0.8;
  box->yScale = 0.6;
  int started = 0, completed = 0;
  // The scale at the moment of the call, 0.8 by 0.6, is what the spring must return to, although
  // show() drops the box to 0.01 at once.
  animation.show(box.get(),
                 {.delay = 300, .onStart = [&] { ++started; }, .onComplete = [&] { ++completed; }});
  EXPECT_FALSE(box->isVisible);
  EXPECT_EQ(box->xScale, 0.01);
  // Reaching the delay is not enough: the box appears and onStart runs on the frame after it.
  until(300);
  EXPECT_FALSE(box->isVisible);
  EXPECT_EQ(started, 0);
  frame();
  EXPECT_TRUE(box->isVisible);
  EXPECT_EQ(started, 1);
  // The end falls between 1049 and 1067 ms, about 750 ms after the 300 ms delay.
  until(1049);
  EXPECT_EQ(completed, 0);
  until(1067);
  EXPECT_EQ(completed, 1);
  EXPECT_EQ(box->xScale, 0.8);
  EXPECT_EQ(box->yScale, 0.6);
}

TEST_F(AnimationTest, HideLeavesTheObjectInvisibleAtOnePercent) {
  bool done = false;
  animation.hide(box.get(), {.onComplete = [&] { done = true; }});
  until(260);
  EXPECT_TRUE(box->isVisible);
  until(290);
  EXPECT_TRUE(done);
  EXPECT_FALSE(box->isVisible);
  EXPECT_EQ(box->xScale, 0.01);
  EXPECT_EQ(box->yScale, 0.01);
}

TEST_F(AnimationTest, DismissSlidesByVisibleWidthsTowardItsDirection) {
  struct Case {
    Record direction;
    double endX;
  };
  // An absent direction counts as 1. With a visible width of 320, the ends from x = 30 are 350,
  // -290 and 670.
  for (const Case& c : {Case{Record(), 30 + 320}, Case{-1, 30 - 320}, Case{2, 30 + 640}}) {
    auto object = group->insert(platform::newRect(5, 5));
    object->x = 30;
    animation.dismiss(object.get(), {.direction = c.direction});
  }
  until(250);
  // Child 0 is the fixture's box, so the three dismissed objects are children 1 to 3.
  EXPECT_TRUE(group->child(1)->isVisible);
  until(300);
  const double ends[] = {350, -290, 670};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(group->child(i + 1)->x, ends[i]);
    EXPECT_FALSE(group->child(i + 1)->isVisible);
  }
}

TEST_F(AnimationTest, OrientFacesAwayFromTheOriginAndSkipsWhenAlreadyThere) {
  box->x = 0;
  box->y = 10;  // already facing: target rotation 0
  EXPECT_FALSE(animation.orient(box.get()));
  // The false result has to mean that no tween was left running for a turn of zero degrees.
  EXPECT_EQ(tweens.activeCount(), 0U);
  box->x = 10;
  box->y = 0;
  EXPECT_TRUE(animation.orient(box.get()));
  until(600);
  EXPECT_EQ(box->rotation, -90);
}

TEST_F(AnimationTest, PulseRisesInItsSplitAndSettlesOnTheFinalScale) {
  // The peak at 500 ms is half of the default time, as the split of 0.5 asks; the return takes the
  // other half.
  animation.pulse(box.get(), {.split = 0.5, .maxScale = 1.1});
  until(500);
  EXPECT_NEAR(box->xScale, 1.1, 1e-9);
  until(1017);
  EXPECT_EQ(box->xScale, 1);
  EXPECT_EQ(box->yScale, 1);
  // minScale scales the resting size.
  animation.pulse(box.get(), {.time = 100, .minScale = 0.5});
  until(1300);
  EXPECT_EQ(box->xScale, 0.5);
}

TEST_F(AnimationTest, SnapSquashesItsAxisAndReturns) {
  // A horizontal snap by 3 stretches x to the square root of 3, about 1.73, and squeezes y to 1/3;
  // a diagonal one by 4 takes both axes to 1/4.
  animation.snap(box.get(), {.direction = "horizontal", .factor = 3});
  until(350);
  EXPECT_NEAR(box->xScale, std::sqrt(3.0), 1e-9);
  EXPECT_NEAR(box->yScale, 1.0 / 3, 1e-9);
  until(1100);
  EXPECT_EQ(box->xScale, 1);
  EXPECT_EQ(box->yScale, 1);
  animation.snap(box.get(), {.time = 100, .direction = "diagonal", .factor = 4});
  until(1151);
  EXPECT_NEAR(box->xScale, 0.25, 1e-9);
  EXPECT_NEAR(box->yScale, 0.25, 1e-9);
}

TEST_F(AnimationTest, CancellingAnObjectsAnimationsWithdrawsTheSecondPhases) {
  auto other = group->insert(platform::newRect(5, 5));
  animation.pulse(box.get());
  animation.snap(other.get(), {.direction = "vertical"});
  animation.shake(box.get());
  until(100);
  // At 100 ms the first phases are still running, so this must also withdraw the second phases
  // waiting behind them, or the box would move again later.
  animation.cancelAll(box.get());
  // Read after the cancel: the box has to stay exactly where it was stopped, not go back to its
  // rest.
  const double xScale = box->xScale, x = box->x;
  until(3000);
  EXPECT_EQ(box->xScale, xScale);
  EXPECT_EQ(box->x, x);
  // The other object's second phase still runs.
  EXPECT_EQ(other->yScale, 1);
  EXPECT_EQ(tweens.activeCount(), 0U);
}

TEST_F(AnimationTest, ShakeJoltsOnceEveryStepAndNeverMore) {
  animation.shake(box.get(), {.strength = 2});
  // Ten jolts spaced 1000 / 9 = 111.1 ms apart, the last at about 1111 ms. Each is checked 1 ms
  // before it is due and again 17 ms after, which leaves room for one frame.
  const double step = 1000.0 / 9;
  double lastX = 0, lastY = 0, lastRotation = 0;
  for (int k = 1; k <= 10; ++k) {
    until(step * k - 1);
    EXPECT_EQ(box->x, lastX) << "before jolt " << k;
    until(step * k + 17);
    // The sign of a jolt is left open, only its size is fixed: 2 on each axis, and a fifth of
    // that, 0.4 degrees, in rotation.
    EXPECT_EQ(std::abs(box->x - lastX), 2) << "jolt " << k;
    EXPECT_EQ(std::abs(box->y - lastY), 2) << "jolt " << k;
    EXPECT_NEAR(std::abs(box->rotation - lastRotation), 0.4, 1e-9) << "jolt " << k;
    lastX = box->x;
    lastY = box->y;
    lastRotation = box->rotation;
  }
  until(5000);
  EXPECT_EQ(box->x, lastX);
}

TEST_F(AnimationTest, ShakeWithFewerThanTwoStepsEnds) {
  auto once = group->insert(platform::newRect(5, 5));
  // A single shake has no gap to divide the time by, so its one jolt comes at the full 300 ms.
  // Zero or negative counts must give no jolt and leave no timer behind.
  animation.shake(once.get(), {.time = 300, .numShakes = 1});
  animation.shake(box.get(), {.numShakes = 0});
  animation.shake(box.get(), {.numShakes = -3});
  until(290);
  EXPECT_EQ(once->x, 0);
  until(320);
  EXPECT_EQ(std::abs(once->x), 1);
  until(3000);
  EXPECT_EQ(std::abs(once->x), 1);
  EXPECT_EQ(box->x, 0);
  EXPECT_EQ(t.timers().pendingCount(), 0U);
}

TEST_F(AnimationTest, BurstFliesOutAndFadesAndAnObjectAtTheOriginOnlyFades) {
  box->x = 100;
  box->y = 0;
  // At distance zero there is no direction to fly in, so this one may only lose its alpha.
  auto centre = group->insert(platform::newRect(5, 5));
  animation.burst(box.get());
  animation.burst(centre.get());
  until(1017);
  // 40000 / 100^2 * 100 * p, p from 0.5 to 1.5: 200 to 600 further out.
  EXPECT_GE(box->x, 300);
  EXPECT_LE(box->x, 700);
  EXPECT_EQ(box->y, 0);
  EXPECT_EQ(box->alpha, 0);
  EXPECT_EQ(centre->x, 0);
  EXPECT_EQ(centre->y, 0);
  EXPECT_EQ(centre->alpha, 0);
}

TEST_F(AnimationTest, CollapseMovesToAboutATenthOfTheWay) {
  box->x = 90;
  box->y = -110;
  animation.collapse(box.get());
  until(530);
  // The divisor may be 9, 10 or 11, so 90 ends at 10, 9 or about 8.18, and -110 at about -12.2,
  // -11 or -10.
  EXPECT_TRUE(box->x == 10 || box->x == 9 || box->x == 90.0 / 11) << box->x;
  EXPECT_TRUE(box->y == -110.0 / 9 || box->y == -11 || box->y == -10) << box->y;
}

TEST_F(AnimationTest, GrowShrinkStaysGrownUntilAfterTheLastCall) {
  // The progress is kept in the box's userData, under keys that have to be gone once it is back at
  // rest.
  animation.growShrink(box.get());
  until(150);
  animation.growShrink(box.get());  // during "grow": the grow runs on, the shrink is put off
  EXPECT_EQ(box->userData["_gsTransitionPhase"], "grow");
  until(300);
  EXPECT_EQ(box->xScale, 1.2);
  // The second call came at 150 ms, so the shrink is due at 375 ms; the timer's key is removed
  // when it starts.
  until(400);  // 225 ms after the second call, and a frame of the shrink
  EXPECT_EQ(box->userData["_gsTransitionPhase"], "shrink");
  EXPECT_FALSE(box->userData.contains("_gsTransitionTimer"));
  EXPECT_LT(box->xScale, 1.2);
  until(750);
  EXPECT_EQ(box->xScale, 1);
  EXPECT_FALSE(box->userData.contains("_gsTransitionPhase"));
  EXPECT_FALSE(box->userData.contains("_gsTransition"));
}

TEST_F(AnimationTest, AbsentObjectsDoNothing) {
  EXPECT_FALSE(animation.show(nullptr));
  EXPECT_FALSE(animation.hide(nullptr));
  EXPECT_FALSE(animation.dismiss(nullptr));
  EXPECT_FALSE(animation.pulse(nullptr));
  animation.shake(nullptr);
  animation.growShrink(nullptr);
  EXPECT_EQ(tweens.activeCount(), 0U);
  EXPECT_EQ(t.timers().pendingCount(), 0U);
}

}  // namespace
}  // namespace zarnick::ui
