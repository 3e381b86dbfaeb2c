// The tween engine on the manual clock: frames come every 1000/60 ms from time 0.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display.hpp"
#include "support/testRuntime.hpp"
#include "ui/plimTransition.hpp"

namespace zarnick::ui {
namespace {

using platform::newRect;

// Starts tweens on a box or on a TweenRecord, steps the manual clock, and compares property values
// and callbacks with what the elapsed time should give. to() and from() return handles that pause,
// resume and cancel act on, while the All variants pick tweens by their target object. until()
// takes an absolute time, and values change only on frames, so a check sees the state of the last
// frame reached. The runtime is declared before the engine because the engine is built from it and
// must be destroyed first.
class TweenTest : public ::testing::Test {
 protected:
  testkit::TestRuntime t;
  PlimTransition tweens{t.runtime()};
  std::shared_ptr<platform::Shape> box = newRect(10, 10);
  std::vector<std::string> calls;

  double now() { return t.runtime().clock().nowMs(); }
  // Advances frame by frame until the clock reaches ms.
  void until(double ms) { t.advance(ms - now()); }
};

TEST_F(TweenTest, OnStartRunsOnTheFirstFrameAfterTheDelayNeverAtCreation) {
  double startedAt = -1;
  tweens.to(*box,
            TweenOptions{.time = 200, .delay = 100, .onStart = [&] { startedAt = now(); }}.set("x", 50));
  EXPECT_EQ(startedAt, -1);
  until(100);  // frame 6 lands on exactly 100 ms: the delay has not yet passed
  EXPECT_EQ(startedAt, -1);
  EXPECT_EQ(box->x, 0);
  // Reaches frame 7 at about 116.7 ms but not frame 8 at 133.3 ms.
  until(120);
  EXPECT_NEAR(startedAt, 7 * 1000.0 / 60, 1e-9);
  // Progress is counted from the end of the delay, not from the frame that ran onStart: 16.7 of
  // 200 ms are gone, so x is about 4.17.
  EXPECT_NEAR(box->x, 50 * (7 * 1000.0 / 60 - 100) / 200, 1e-9);
}

// Under the resting loop (run(), frames on demand) a tween gets a frame every frame while it runs,
// none while it is paused, and paused time does not count even when no frame came in between.
TEST_F(TweenTest, UnderTheRestingLoopATweenGetsItsFramesAndPausedTimeDoesNotCount) {
  platform::Runtime& r = t.runtime();
  double completedAt = 0, pausedAt = 0, resumedAt = 0;
  const TweenHandle handle =
      tweens.to(*box, TweenOptions{.time = 500, .onComplete = [&] { completedAt = now(); }}.set("x", 100));
  r.timers().after(200, [&] {
    tweens.pause(handle);
    pausedAt = now();
  });
  r.timers().after(1200, [&] {
    tweens.resume(handle);
    resumedAt = now();
  });
  // Leaves run() well after the tween is due: it runs for 200 ms, pauses for about 1000 and needs
  // 300 more, which ends it near 1500 ms.
  r.timers().after(3000, [&r] { r.requestExit(); });
  std::vector<double> frames;
  auto watch = r.onFrame([&](const platform::FrameEvent& e) { frames.push_back(e.timeMs); });
  r.run();
  EXPECT_EQ(box->x, 100);
  // Adds the stretch before the pause to the one after the resume, about 200 + 300. The tolerance
  // of two frames allows for pause, resume and completion happening a little later than the
  // nominal times.
  const double ran = pausedAt + (completedAt - resumedAt);
  EXPECT_NEAR(ran, 500, 2 * platform::Runtime::kFrameMs) << "paused time does not count";
  int running = 0, paused = 0, after = 0;
  for (const double f : frames) {
    // A run of 500 ms should give about 30 frames. One that falls exactly on resumedAt is counted
    // neither as running nor as paused.
    running += f <= pausedAt || (f > resumedAt && f <= completedAt) ? 1 : 0;
    paused += f > pausedAt && f < resumedAt ? 1 : 0;
    after += f > completedAt ? 1 : 0;
  }
  EXPECT_NEAR(running, ran / platform::Runtime::kFrameMs, 2) << "a frame every frame while it runs";
  EXPECT_EQ(paused, 0);
  EXPECT_EQ(after, 1) << "the exit timer's";
}

TEST_F(TweenTest, TimeZeroStartsWritesTheEndAndCompletesOnOneFrame) {
  tweens.to(*box,
            TweenOptions{.time = 0,
                         .onStart = [&] { calls.push_back("start x=" + std::to_string(int(box->x))); },
                         .onComplete = [&] { calls.push_back("complete x=" + std::to_string(int(box->x))); },
                         .onFrac = [&] { calls.emplace_back("frac"); }}
                .set("x", 40));
  t.advance(1000.0 / 60);
  // Comparing the whole list checks the order and also that onFrac is not called for a tween of
  // zero length. onStart still sees the old x, and onComplete already sees the final one.
  EXPECT_EQ(calls, (std::vector<std::string>{"start x=0", "complete x=40"}));
  EXPECT_EQ(tweens.activeCount(), 0U);
}

TEST_F(TweenTest, EndValuesAreExactAndCompleteComesOnce) {
  int completed = 0;
  tweens.to(*box, TweenOptions{.time = 333, .transition = "inOutSine", .onComplete = [&] { ++completed; }}
                      .set("x", 0.1)
                      .set("alpha", 0.3));
  until(2000);
  // Exact comparison is intended: the last frame has to write the given number itself, because
  // start plus change times fraction could be off by a rounding error.
  EXPECT_EQ(box->x, 0.1);
  EXPECT_EQ(box->alpha, 0.3);
  EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, PausedTimeNeverCountsInTheDelayOrTheChange) {
  const auto handle = tweens.to(*box, TweenOptions{.time = 200, .delay = 100}.set("x", 100));
  until(50);
  // Half of the 100 ms delay has passed at this point, and the two seconds of pause must not use
  // up the rest.
  tweens.pause(handle);
  EXPECT_TRUE(tweens.isPaused(handle));
  until(2050);
  EXPECT_EQ(box->x, 0);
  tweens.resume(handle);
  // 50 ms of delay are left: the change starts at 2100 and ends at 2300.
  until(2100);
  EXPECT_EQ(box->x, 0);
  until(2200);
  EXPECT_NEAR(box->x, 50, 1e-6);
  tweens.pause(handle);
  until(5000);
  EXPECT_NEAR(box->x, 50, 1e-6);
  tweens.resume(handle);
  // The pause at 2200 left 100 ms of the change, so it ends at 5100. The extra millisecond makes
  // sure that frame is included.
  until(5101);
  EXPECT_EQ(box->x, 100);
}

TEST_F(TweenTest, TheLaterTweenOfAPropertyWritesLast) {
  // The second tween does not replace the first. Both write x on every frame in the order they
  // were started, so the value left behind belongs to the second.
  tweens.to(*box, TweenOptions{.time = 100}.set("x", 100));
  tweens.to(*box, TweenOptions{.time = 100}.set("x", -100));
  t.advance(1000.0 / 60);
  EXPECT_LT(box->x, 0);
  until(200);
  EXPECT_EQ(box->x, -100);
}

TEST_F(TweenTest, ATweenCancelledInACallbackIsNotAdvancedAgainThatFrame) {
  // The first tween's callback captures this by reference while it is still empty. It is assigned
  // below before any frame runs, so the callback cancels the right tween.
  TweenHandle second;
  bool secondCompleted = false;
  const auto first =
      tweens.to(*box, TweenOptions{.time = 100, .onFrac = [&] { tweens.cancel(second); }}.set("x", 10));
  auto other = newRect(1, 1);
  second = tweens.to(*other,
                     TweenOptions{.time = 100, .onComplete = [&] { secondCompleted = true; }}.set("x", 10));
  t.advance(1000.0 / 60);
  // The second tween comes after the first in the same frame, so a cancel from the first one's
  // onFrac must keep it from being advanced at all.
  EXPECT_EQ(other->x, 0);
  EXPECT_FALSE(tweens.isRunning(second));
  EXPECT_TRUE(tweens.isRunning(first));
  // onFrac goes on cancelling the same handle on each later frame, which must leave the first
  // tween unharmed.
  until(500);
  EXPECT_FALSE(secondCompleted);
  EXPECT_EQ(other->x, 0);
  EXPECT_EQ(box->x, 10);
}

TEST_F(TweenTest, ATweenCancellingItselfGetsNoCompletion) {
  TweenHandle self;
  int fracs = 0;
  bool completed = false;
  self = tweens.to(*box, TweenOptions{.time = 100,
                                      .onComplete = [&] { completed = true; },
                                      .onFrac =
                                          [&] {
                                            ++fracs;
                                            // The engine is still working on this tween when the
                                            // cancel arrives; it must neither call back again nor
                                            // go on to complete.
                                            tweens.cancel(self);
                                          }}
                             .set("x", 10));
  until(500);
  EXPECT_EQ(fracs, 1);
  EXPECT_FALSE(completed);
  EXPECT_LT(box->x, 10);
}

TEST_F(TweenTest, ARemovedTargetEndsItsTweensWithoutCallbacks) {
  auto parent = platform::newGroup();
  // Gives the box a group to be removed from. The fixture still holds the box afterwards, so it is
  // the removal and not destruction that ends its tween.
  parent->insert(box);
  TweenRecord shown;
  shown.field("count") = 5;
  auto gone = std::make_unique<TweenRecord>();
  gone->field("count") = 1;
  int callbacks = 0;
  const auto count = [&] { ++callbacks; };
  tweens.to(*box, TweenOptions{.time = 100, .delay = 50, .onStart = count, .onComplete = count}.set("x", 10));
  tweens.to(shown, TweenOptions{.time = 100, .onComplete = count, .onFrac = count}.set("count", 10));
  tweens.to(*gone, TweenOptions{.time = 100, .onStart = count, .onComplete = count}.set("count", 10));
  box->removeSelf();
  // Destroys the record while its tween is still listed, so the next frame must drop that tween
  // without touching the freed target.
  gone.reset();
  t.advance(1000.0 / 60);
  EXPECT_EQ(callbacks, 1);  // only the live record's onFrac
  // Ends the tweens of a record that still exists; without it the tween would go on calling onFrac
  // and then onComplete.
  shown.retire();
  until(500);
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(tweens.activeCount(), 0U);
  EXPECT_EQ(box->x, 0);
}

TEST_F(TweenTest, AnUnknownCurveIsLinear) {
  TweenRecord a, b;
  a.field("v") = 0;
  b.field("v") = 0;
  // "outQuadratic" is not a known curve name, so a must keep step with b, which uses the default
  // curve.
  tweens.to(a, TweenOptions{.time = 300, .transition = "outQuadratic"}.set("v", 300));
  tweens.to(b, TweenOptions{.time = 300}.set("v", 300));
  for (int i = 0; i < 10; ++i) {
    t.advance(1000.0 / 60);
    EXPECT_EQ(a.value("v"), b.value("v"));
  }
  // 300 units in 300 ms is one unit per millisecond, so a linear curve shows the elapsed time
  // itself, about 166.7.
  EXPECT_NEAR(a.value("v"), 10 * 1000.0 / 60, 1e-9);
}

TEST_F(TweenTest, FromWithDeltaJumpsByTheOffsetAndReturns) {
  box->x = 100;
  // With delta the 50 is added to the current 100, and the jump to 150 happens at once, before any
  // frame. Without a given time the tween takes 500 ms, so at 250 ms x is halfway back at 125.
  tweens.from(*box, TweenOptions{.delta = true}.set("x", 50));
  EXPECT_EQ(box->x, 150);
  until(250);
  EXPECT_NEAR(box->x, 125, 1e-9);
  until(600);
  EXPECT_EQ(box->x, 100);
}

TEST_F(TweenTest, FromWithoutDeltaStartsAtTheGivenValue) {
  box->xScale = 0.5;
  // The given value is where the tween starts, and the value held before the call, 0.5, becomes
  // the end.
  tweens.from(*box, TweenOptions{.time = 100}.set("xScale", 0.01));
  EXPECT_EQ(box->xScale, 0.01);
  until(200);
  EXPECT_EQ(box->xScale, 0.5);
}

TEST_F(TweenTest, OptionNamesAndMissingPropertiesAreNeverTargets) {
  TweenRecord record;
  record.field("time") = 7;
  record.field("delay") = 8;
  record.field("count") = 0;
  bool completed = false;
  // The record does have fields called time and delay, yet these names are reserved for options
  // and are passed over. A missing field is not created either, and the one valid target still
  // runs to completion.
  tweens.to(record, TweenOptions{.time = 100, .onComplete = [&] { completed = true; }}
                        .set("time", 100)
                        .set("delay", 100)
                        .set("missing", 3)
                        .set("count", 4));
  tweens.to(*box, TweenOptions{.time = 100}.set("label", 3).set("width", 30));
  until(300);
  EXPECT_TRUE(completed);
  EXPECT_EQ(record.value("time"), 7);
  EXPECT_EQ(record.value("delay"), 8);
  EXPECT_EQ(record.property("missing"), nullptr);
  EXPECT_EQ(record.value("count"), 4);
  EXPECT_EQ(box->width(), 30);
}

TEST_F(TweenTest, CancelAllOfOneObjectLeavesTheOthersRunningAndFindable) {
  auto a = newRect(1, 1), b = newRect(1, 1);
  tweens.to(*a, TweenOptions{.time = 100}.set("x", 10));
  tweens.to(*box, TweenOptions{.time = 100}.set("x", 10));
  tweens.to(*b, TweenOptions{.time = 100}.set("x", 10));
  tweens.to(*box, TweenOptions{.time = 100}.set("y", 10));
  // The box's tweens lie between and after those of a and b, so taking them out must not upset the
  // remaining entries.
  tweens.cancelAll(box.get());
  EXPECT_FALSE(tweens.hasObject(box.get()));
  EXPECT_EQ(tweens.activeCount(), 2U);
  // Pausing b by object shows that it can still be found after the removal, and that a runs on
  // without it.
  tweens.pauseAll(b.get());
  until(300);
  EXPECT_EQ(a->x, 10);
  EXPECT_EQ(b->x, 0);
  EXPECT_EQ(box->x, 0);
  tweens.resumeAll(b.get());
  until(500);
  EXPECT_EQ(b->x, 10);
}

TEST_F(TweenTest, CancelAllWithNoObjectEmptiesTheListAndOldHandlesDoNothing) {
  const auto old = tweens.to(*box, TweenOptions{.time = 100}.set("x", 10));
  tweens.to(*box, TweenOptions{.time = 100}.set("y", 10));
  tweens.cancelAll();
  EXPECT_EQ(tweens.activeCount(), 0U);
  const auto fresh = tweens.to(*box, TweenOptions{.time = 100}.set("x", 20));
  // The old handle refers to a tween that is gone. It must not match the newer one, even though
  // both have the same target and property.
  tweens.cancel(old);
  tweens.pause(old);
  EXPECT_TRUE(tweens.isRunning(fresh));
  EXPECT_FALSE(tweens.isPaused(fresh));
  until(300);
  EXPECT_EQ(box->x, 20);
  EXPECT_EQ(box->y, 0);
}

TEST_F(TweenTest, CallbacksMayStartTweensWhichAdvanceFromTheNextFrame) {
  auto other = newRect(1, 1);
  tweens.to(*box, TweenOptions{.time = 0, .onComplete = [&] {
                                 // With time 0 the inner tween would write 5 on its first advance,
                                 // so x still being 0 after this frame proves that it was not
                                 // advanced yet.
                                 tweens.to(*other, TweenOptions{.time = 0}.set("x", 5));
                               }});
  t.advance(1000.0 / 60);
  EXPECT_EQ(other->x, 0);
  t.advance(1000.0 / 60);
  EXPECT_EQ(other->x, 5);
}

TEST_F(TweenTest, ATweenOwnedByAScopeEndsWithIt) {
  bool completed = false;
  TweenHandle kept;
  {
    platform::Scope scope;
    tweens.own(scope, tweens.to(*box, TweenOptions{.time = 100, .onComplete = [&] { completed = true; }}.set(
                                          "x", 10)));
    // own() hands back the handle it was given, so a tween can be started, tied to the scope and
    // kept in one expression.
    kept = tweens.own(scope, tweens.to(*box, TweenOptions{.time = 0}.set("y", 5)));
    until(50);
    EXPECT_FALSE(tweens.isRunning(kept));  // done already: ending the scope later changes nothing
  }
  until(300);
  EXPECT_FALSE(completed);
  EXPECT_LT(box->x, 10);
  EXPECT_EQ(box->y, 5);
  EXPECT_EQ(tweens.activeCount(), 0U);
  // A scope that outlives the engine ends quietly, and the engine's timers go with it.
  platform::Scope late;
  int fired = 0;
  {
    PlimTransition shortLived(t.runtime());
    shortLived.own(late, shortLived.to(*box, TweenOptions{}.set("x", 1)));
    shortLived.after(*box, 100, [&] { ++fired; });
    shortLived.every(*box, 50, platform::Timers::kForever, [&](const platform::TimerEvent&) { ++fired; });
  }
  // Both timers, including the one that repeats forever, have to leave the runtime when the engine
  // is destroyed, or their callbacks would run later.
  EXPECT_EQ(t.timers().pendingCount(), 0U);
  until(500);
  late.reset();
  EXPECT_EQ(fired, 0);
}

TEST_F(TweenTest, TimersUnderAnObjectGoWithItsTweens) {
  int fired = 0;
  tweens.after(*box, 100, [&] { ++fired; });
  auto other = newRect(1, 1);
  // The amounts 1, 10 and 100 differ so that the sum tells which timer fired.
  tweens.after(*other, 100, [&] { fired += 10; });
  tweens.pauseAll(other.get());
  tweens.cancelAll(box.get());
  until(300);
  EXPECT_EQ(fired, 0);
  // The timer was paused at 0 ms with its full 100 ms left, so it fires at about 400 ms.
  tweens.resumeAll(other.get());
  until(500);
  EXPECT_EQ(fired, 10);
  // A timer of a removed object never fires.
  tweens.after(*other, 100, [&] { fired += 100; });
  // This object was never put into a group, and removing it still has to end its timer.
  other->removeSelf();
  until(800);
  EXPECT_EQ(fired, 10);
}

}  // namespace
}  // namespace zarnick::ui
