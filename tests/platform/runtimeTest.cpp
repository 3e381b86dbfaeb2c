// The loop's ordering rules: timers by due time then creation, never synchronous; the bus in
// registration order with safe changes during dispatch; the guard keeping the loop alive.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

using testkit::TestRuntime;

// Due order wins over creation order, and the two timers at 50 ms keep the order they were made
// in. Even a delay of 0 waits for a frame.
TEST(Timers, FireByDueTimeThenCreationAndNeverInsideTheCall) {
  TestRuntime t;
  std::vector<std::string> fired;
  t.timers().after(50, [&] { fired.emplace_back("b50"); });
  t.timers().after(20, [&] { fired.emplace_back("a20"); });
  t.timers().after(50, [&] { fired.emplace_back("c50"); });
  t.timers().after(0, [&] { fired.emplace_back("zero"); });
  EXPECT_TRUE(fired.empty()) << "a timer fired inside the call that made it";
  t.advance(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"zero", "a20", "b50", "c50"}));
}

// A frame lasts 1000/60 ms, about 16.7, so both timers fall due within the first one. Firing in
// creation order would give 10 before 5.
TEST(Timers, DueTimersOfOneFrameFireInDueOrderEvenWhenCreatedLater) {
  TestRuntime t;
  std::vector<int> fired;
  t.timers().after(10, [&] { fired.push_back(10); });
  t.timers().after(5, [&] { fired.push_back(5); });
  t.advance(17);  // one frame: both are due in it
  EXPECT_EQ(fired, (std::vector<int>{5, 10}));
}

TEST(Timers, RepeatingWithCountAndForeverAndCancel) {
  TestRuntime t;
  std::vector<int> counts;
  // The event's count starts at 1, and the timer ends itself after the third firing although the
  // clock runs on to 1000 ms.
  t.timers().every(100, 3, [&](const TimerEvent& e) { counts.push_back(e.count); });
  int forever = 0;
  const auto handle = t.timers().every(100, Timers::kForever, [&](const TimerEvent&) { ++forever; });
  t.advance(1000);
  EXPECT_EQ(counts, (std::vector<int>{1, 2, 3}));
  // Firings fall at 100, 200 and so on up to 1000 ms, the last of them at the very end of the
  // advance.
  EXPECT_EQ(forever, 10);
  EXPECT_TRUE(t.timers().cancel(handle));
  t.advance(1000);
  EXPECT_EQ(forever, 10);
  EXPECT_FALSE(t.timers().cancel(handle)) << "a cancelled timer is gone";
}

TEST(Timers, ZeroPeriodRepeatsOncePerFrameWithoutStallingTheLoop) {
  TestRuntime t;
  int fired = 0;
  // A period of 0 is due again as soon as it has fired, so a loop that fired timers until none was
  // due would never leave the frame.
  t.timers().every(0, Timers::kForever, [&](const TimerEvent&) { ++fired; });
  t.advance(1000);  // 60 frames
  EXPECT_EQ(fired, 60);
}

TEST(Timers, CancelledFromInsideAnotherTimersCallbackInTheSameFrame) {
  TestRuntime t;
  std::vector<std::string> fired;
  // The handle is declared first so that the first callback can capture it by reference; it is
  // filled in below, before a frame can run that callback. Both timers are due in the same frame,
  // so cancelling has to work on a timer that is already due.
  TimerHandle second;
  t.timers().after(10, [&] {
    fired.emplace_back("first");
    t.timers().cancel(second);
  });
  second = t.timers().after(10, [&] { fired.emplace_back("second"); });
  t.advance(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

TEST(Timers, ATimerMadeByATimerWaitsForTheNextFrame) {
  TestRuntime t;
  std::vector<std::int64_t> frames;
  t.timers().after(0, [&] {
    frames.push_back(t.runtime().frameCount());
    // This timer is due the moment it is made, yet it must wait. Otherwise a chain of zero-delay
    // timers could hold one frame forever.
    t.timers().after(0, [&] { frames.push_back(t.runtime().frameCount()); });
  });
  t.advance(100);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[1], frames[0] + 1);
}

// After 400 ms of 1000 the timer has 600 left, and the 5000 ms spent paused do not count. Once
// resumed, 550 ms still leave 50, and the next 100 use them up.
TEST(Timers, PauseKeepsTheRemainingTime) {
  TestRuntime t;
  bool fired = false;
  const auto h = t.timers().after(1000, [&] { fired = true; });
  t.advance(400);
  ASSERT_TRUE(t.timers().pause(h));
  t.advance(5000);
  EXPECT_FALSE(fired);
  ASSERT_TRUE(t.timers().resume(h));
  t.advance(550);
  EXPECT_FALSE(fired);
  t.advance(100);
  EXPECT_TRUE(fired);
}

TEST(Timers, OwnedTimerDoesNothingOnceItsOwnerIsGone) {
  TestRuntime t;
  int fired = 0;
  // The timers must not keep the owner alive: this is the sole strong reference, and dropping it
  // has to silence them both. The pending count at the end shows that the repeating timer is
  // removed as well, not skipped at each firing.
  auto owner = std::make_shared<int>(1);
  t.timers().after(
      10, [&] { ++fired; }, owner);
  t.timers().every(
      10, Timers::kForever, [&](const TimerEvent&) { ++fired; }, owner);
  owner.reset();
  t.advance(100);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(t.timers().pendingCount(), 0u);
}

// One frame has a fixed sequence of stages, and each hook here runs once in it. Completions come
// after the frame listeners and before rendering, so what they change is there to be drawn in the
// same frame.
TEST(Runtime, AdvanceRunsWholeFramesInTheFixedOrder) {
  TestRuntime t;
  std::vector<std::string> order;
  t.runtime().setInputSource([&] { order.emplace_back("input"); });
  t.timers().after(0, [&] { order.emplace_back("timer"); });
  auto frame = t.runtime().onFrame([&](const FrameEvent&) { order.emplace_back("frame"); });
  t.runtime().post([&] { order.emplace_back("completion"); });
  t.runtime().setRenderer([&] { order.emplace_back("render"); });
  t.advance(1000.0 / 60.0);
  EXPECT_EQ(order, (std::vector<std::string>{"input", "timer", "frame", "completion", "render"}));
  t.advance(500);
  // 500 ms hold 30 frames of 1000/60 ms, which with the one above makes 31.
  EXPECT_EQ(t.runtime().frameCount(), 31);
  EXPECT_DOUBLE_EQ(t.clock().nowMs(), 1000.0 / 60.0 + 500);
}

TEST(Runtime, StartDispatchesApplicationStartOnTheFirstFrame) {
  TestRuntime t;
  std::vector<std::string> types;
  auto sub = t.bus().onEach("system", [&](const Record& e) { types.push_back(e["type"]); });
  // start() dispatches nothing itself; the event comes with the first frame, so listeners added
  // between the two calls would still hear it.
  t.runtime().start();
  EXPECT_TRUE(types.empty());
  t.advance(20);
  EXPECT_EQ(types, (std::vector<std::string>{"applicationStart"}));
}

// run() frames on demand, on a manual clock: a rest moves the clock on, and a stand-in idle wait
// records how long the loop was willing to wait. Every case ends with a timer at 2500 ms that
// asks the loop to exit, so each run ends with that timer's frame.
struct RestSetUp {
  // Holds the subscriptions a set-up makes; they would otherwise unsubscribe when the set-up
  // returns, before run() begins.
  std::vector<Subscription> keep;
  std::function<bool(int)> wake = [](int) { return false; };  // the stand-in idle wait's answer
};
struct RestCase {
  std::string name;
  std::function<void(Runtime&, RestSetUp&)> setUp;  // called once before run()
  std::vector<double> frameTimes;                   // ms after the start
};

// The stand-in idle wait's first call reports an outside event `ms` into the wait; later calls none.
std::function<void(Runtime&, RestSetUp&)> eventAfter(double ms) {
  return [ms](Runtime& r, RestSetUp& s) {
    // The call counter lives inside the stored function, so it carries over from one wait to the
    // next; ms is captured by value because eventAfter() has returned by the time this runs.
    s.wake = [&r, ms, calls = 0](int) mutable {
      if (++calls > 1) {
        return false;
      }
      // The wait moves the clock itself, as if the time had passed while it blocked, and true
      // tells the loop that an event ended it early.
      r.manualClock()->setMs(r.manualClock()->nowMs() + ms);
      return true;
    };
  };
}

TEST(Runtime, RunRestsUntilSomethingCallsForAFrame) {
  constexpr double f = Runtime::kFrameMs;
  // Each expected list starts with the frame at 0 and ends with the exit timer's at 2500. Frames
  // keep at least kFrameMs between them: an event 300 ms in gets its frame at once, while one 5 ms
  // in waits until f.
  const std::vector<RestCase> cases = {
      {"nothing calls for frames", [](Runtime&, RestSetUp&) {}, {0, 2500}},
      {"a listener asks for three more frames",
       [](Runtime& r, RestSetUp& s) {
         // Frames 1, 2 and 3 each ask for one more and the fourth asks for none, which gives 0, f,
         // 2f and 3f; the loop then rests until 2500.
         s.keep.push_back(r.onFrame([&r, n = 0](const FrameEvent&) mutable {
           if (++n <= 3) {
             r.requestFrame();
           }
         }));
       },
       {0, f, 2 * f, 3 * f, 2500}},
      {"a timer due sooner than a frame waits for the frame",
       [](Runtime& r, RestSetUp&) { r.timers().after(1, [] {}); },
       {0, f, 2500}},
      {"a repeating timer wakes the loop at each firing",
       [](Runtime& r, RestSetUp&) { r.timers().every(1000, 2, [](const TimerEvent&) {}); },
       {0, 1000, 2000, 2500}},
      {"a paused timer does not wake it",
       [](Runtime& r, RestSetUp&) {
         // The new handle goes straight to pause(), so the timer has no chance to fire; running,
         // it would bring a frame every 100 ms.
         r.timers().pause(r.timers().every(100, Timers::kForever, [](const TimerEvent&) {}));
       },
       {0, 2500}},
      {"a completion posted by a completion runs a frame later",
       [](Runtime& r, RestSetUp&) { r.post([&r] { r.post([] {}); }); },
       {0, f, 2500}},
      {"an outside event after 300 ms runs a frame at once", eventAfter(300), {0, 300, 2500}},
      {"an outside event within a frame of the last waits for its time", eventAfter(5), {0, f, 2500}},
  };
  for (const RestCase& c : cases) {
    TestRuntime t;
    Runtime& r = t.runtime();
    // Frame times are compared relative to this moment, so the cases do not depend on where the
    // manual clock starts.
    const double origin = t.clock().nowMs();
    std::vector<double> frames;
    std::vector<int> waits;
    // The subscription has to stay in scope for the whole run, since destroying it would end the
    // recording.
    auto record = r.onFrame([&](const FrameEvent& e) { frames.push_back(e.timeMs - origin); });
    RestSetUp setUp;
    c.setUp(r, setUp);
    r.setIdleWait([&](int timeoutMs) {
      waits.push_back(timeoutMs);
      return setUp.wake(timeoutMs);
    });
    // Set before run(), because with nothing else to end it the loop would rest forever. The clock
    // has not moved since origin, so the timer is due at 2500 on the scale of the expected times.
    r.timers().after(2500, [&r] { r.requestExit(); });
    r.run();
    // Stops the test on a mismatch, as the loop below indexes both lists by the same i.
    ASSERT_EQ(frames.size(), c.frameTimes.size()) << c.name;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      EXPECT_NEAR(frames[i], c.frameTimes[i], 1e-6) << c.name << ", frame " << i + 1;
    }
    for (const int w : waits) {
      // A timeout of 0 would return at once and make the loop poll. The upper bound means that a
      // long rest may be split into several waits.
      EXPECT_GT(w, 0) << c.name << ": a rest never spins";
      EXPECT_LE(w, Runtime::kMaxRestMs) << c.name;
    }
  }
}

TEST(Runtime, ARestWithoutAnIdleWaitSleepsAndRunFramesRunsEveryFrame) {
  TestRuntime t;
  Runtime& r = t.runtime();
  int frames = 0;
  auto count = r.onFrame([&](const FrameEvent&) { ++frames; });
  // --frames N: every frame runs, though nothing calls for one.
  r.runFrames(5);
  EXPECT_EQ(frames, 5);
  // Measured from here because runFrames() has already moved the clock on.
  const double restStart = t.clock().nowMs();
  r.timers().after(2500, [&r] { r.requestExit(); });
  r.run();
  // The five frames from runFrames() plus two: run() draws one at its start, rests, and draws
  // another when the exit timer is due.
  EXPECT_EQ(frames, 7) << "the first frame of run() and the exit timer's";
  EXPECT_NEAR(t.clock().nowMs() - restStart, 2500, Runtime::kFrameMs);
}

// A dispatch made inside a listener runs to its end before the outer one goes on. Listener a hears
// n = 1 and sends n = 2, which both listeners hear (a2, b2), and only then does b hear the first
// event (b1). The check on n stops the recursion.
TEST(EventBus, ListenersRunInRegistrationOrderAndReentrantly) {
  TestRuntime t;
  std::vector<std::string> order;
  auto a = t.bus().onEach("ping", [&](const Record& e) {
    order.push_back("a" + std::to_string(e["n"].get<int>()));
    if (e["n"] == 1) {
      t.bus().dispatch({{"name", "ping"}, {"n", 2}});
    }
  });
  auto b = t.bus().onEach("ping",
                          [&](const Record& e) { order.push_back("b" + std::to_string(e["n"].get<int>())); });
  t.bus().dispatch({{"name", "ping"}, {"n", 1}});
  EXPECT_EQ(order, (std::vector<std::string>{"a1", "a2", "b2", "b1"}));
}

TEST(EventBus, ChangesDuringDispatch) {
  TestRuntime t;
  std::vector<std::string> order;
  // All three are declared ahead of the listeners because the first callback resets or assigns
  // them by reference.
  Subscription self;
  Subscription later;
  Subscription added;
  self = t.bus().onEach("e", [&](const Record&) {
    order.emplace_back("self");
    self.reset();   // removed during its own dispatch
    later.reset();  // and a later listener of the same dispatch
    // The callback still uses its captures after resetting its own subscription, so the bus has to
    // keep a running listener alive until it returns. A listener added here is not called until
    // the next dispatch.
    added = t.bus().onEach("e", [&](const Record&) { order.emplace_back("added"); });
  });
  later = t.bus().onEach("e", [&](const Record&) { order.emplace_back("later"); });
  auto last = t.bus().onEach("e", [&](const Record&) { order.emplace_back("last"); });
  t.bus().dispatch({{"name", "e"}});
  EXPECT_EQ(order, (std::vector<std::string>{"self", "last"}));
  order.clear();
  t.bus().dispatch({{"name", "e"}});
  // The new listener stands at the end of the order and does not take the place freed by the first
  // one.
  EXPECT_EQ(order, (std::vector<std::string>{"last", "added"}));
}

TEST(EventBus, DestroyedSubscriptionUnsubscribesAndHandledIsReported) {
  TestRuntime t;
  int heard = 0;
  {
    // Listeners added with on() answer whether they handled the event, and dispatchKey() passes
    // that answer on. The inner block ends the subscription's life, so the same key afterwards
    // finds no listener and reports false.
    auto sub = t.bus().on("key", [&](const Record&) {
      ++heard;
      return true;
    });
    EXPECT_TRUE(t.runtime().dispatchKey("back", "up"));
  }
  EXPECT_FALSE(t.runtime().dispatchKey("back", "up"));
  EXPECT_EQ(heard, 1);
  EXPECT_EQ(t.bus().listenerCount("key"), 0u);
}

TEST(Guard, ExceptionInAListenerIsLoggedAndTheNextListenersStillRun) {
  TestRuntime t;
  bool second = false;
  // The throw has to be caught around each listener separately; caught around the whole dispatch,
  // it would keep b from running.
  auto a = t.bus().onEach("e", [](const Record&) { throw std::runtime_error("listener broke"); });
  auto b = t.bus().onEach("e", [&](const Record&) { second = true; });
  t.bus().dispatch({{"name", "e"}});
  EXPECT_TRUE(second);
  EXPECT_TRUE(t.log().contains("listener broke"));
  EXPECT_TRUE(t.log().contains("----------------------"));
}

TEST(Guard, UnhandledErrorsReachTheBusAndFailingTimersDoNotStopTheLoop) {
  TestRuntime t;
  std::vector<std::string> messages;
  // An error thrown in a callback reaches the bus as an event, and returning true marks it as
  // handled, which keeps it out of the log.
  auto handler = t.bus().on("unhandledError", [&](const Record& e) {
    messages.push_back(e["errorMessage"]);
    return true;
  });
  int after = 0;
  // The two timers are due in different frames, at 10 and 20 ms, so the second one fires only if
  // the loop survived the first.
  t.timers().after(10, [] { throw std::runtime_error("timer broke"); });
  t.timers().after(20, [&] { ++after; });
  t.advance(100);
  EXPECT_EQ(messages, (std::vector<std::string>{"timer broke"}));
  EXPECT_EQ(after, 1);
  EXPECT_FALSE(t.log().contains("timer broke")) << "a handled report is not logged again";
}

TEST(Guard, AHandlerThatThrowsFallsBackToTheLog) {
  TestRuntime t;
  // A handler that throws has not handled the report, so the first error must still reach the log
  // and not be lost behind the second.
  auto handler =
      t.bus().on("unhandledError", [](const Record&) -> bool { throw std::logic_error("handler broke"); });
  t.timers().after(0, [] { throw std::runtime_error("first fault"); });
  t.advance(20);
  EXPECT_TRUE(t.log().contains("first fault"));
}

}  // namespace
}  // namespace zarnick::platform
