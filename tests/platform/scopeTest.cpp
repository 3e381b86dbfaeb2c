// Scopes: everything a scope owns ends together, once, when it is reset or destroyed, and a reset
// scope starts a new life with a new token.
#include "platform/scope.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/testRuntime.hpp"

namespace zarnick::platform {
namespace {

using testkit::TestRuntime;

Record event(const std::string& name) {
  return Record{{"name", name}};
}

// What a scope was given, and what of it still ran afterwards.
struct Owned {
  int heard = 0;
  // Counts runs of three different timers: a far one-shot, a repeating one and a near one-shot. A
  // test can therefore see that none ran, or that at least some did, but not which one it was.
  int fired = 0;
  int ended = 0;
  int guarded = 0;
  std::weak_ptr<int> closure;  // held only by a timer's closure
  std::function<void()> guardedFn;

  // Gives the scope one of each thing the tests watch. The closures keep `this`, so the object
  // must stay at its address for as long as the scope can still call them.
  void fill(Scope& scope, TestRuntime& t) {
    scope.onEach(t.bus(), "ping", [this](const Record&) { ++heard; });
    // `held` goes away when fill returns, which leaves the copy inside the timer's closure as the
    // last owner of the int. `closure` then expires exactly when that closure is destroyed.
    auto held = std::make_shared<int>(0);
    closure = held;
    // Due after 600 seconds, far past the 100 ms the tests advance, so this timer can leave the
    // pending list only by being cancelled.
    scope.after(t.timers(), 600 * 1000, [this, held] { ++fired; });
    scope.every(t.timers(), 10, Timers::kForever, [this](const TimerEvent&) { ++fired; });
    // This timer is made directly on the timers and handed over afterwards, the second way for a
    // scope to come to own one.
    scope.add(t.timers(), t.timers().after(10, [this] { ++fired; }));
    scope.onEnd([this] { ++ended; });
    guardedFn = scope.guard([this] { ++guarded; });
  }
};

TEST(Scope, EndsEverythingItOwnsOnceWhetherResetOrDestroyed) {
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "reset");
    TestRuntime t;
    Owned owned;
    // The optional lets one test body cover both endings, because emptying it runs the destructor
    // while the test goes on.
    std::optional<Scope> scope{std::in_place};
    owned.fill(*scope, t);
    // The token is taken before the ending, since a destroyed scope can no longer be asked for it.
    const Owner token = scope->owner();
    // Counts the 600 s timer, the repeating one and the one handed over with add.
    EXPECT_EQ(t.timers().pendingCount(), 3U);

    if (destroy) {
      // This is the optional's reset and destroys the Scope; the arrow call in the other branch is
      // Scope's own reset and leaves the object usable.
      scope.reset();
    } else {
      scope->reset();
      EXPECT_TRUE(scope->empty());
    }
    EXPECT_TRUE(token.expired());
    EXPECT_EQ(t.timers().pendingCount(), 0U) << "timers are cancelled at once, not at their due time";
    EXPECT_TRUE(owned.closure.expired()) << "and their closures are released with them";
    EXPECT_EQ(owned.ended, 1);

    // Offers everything a chance to run after the end: a ping for the listener, 100 ms for the
    // timers due at 10 ms, and a direct call of the guarded function, which has to stay callable
    // and do nothing.
    t.bus().dispatch(event("ping"));
    t.advance(100);
    owned.guardedFn();
    EXPECT_EQ(owned.heard, 0);
    EXPECT_EQ(owned.fired, 0);
    EXPECT_EQ(owned.guarded, 0);
    if (!destroy) {
      scope->reset();
      EXPECT_EQ(owned.ended, 1) << "an end callback runs once";
    }
  }
}

TEST(Scope, WhileAliveEverythingRunsAndAResetScopeLivesAgainWithANewToken) {
  TestRuntime t;
  Scope scope;
  Owned first;
  first.fill(scope, t);
  t.bus().dispatch(event("ping"));
  t.advance(20);
  first.guardedFn();
  EXPECT_EQ(first.heard, 1);
  // After 20 ms the handed-over one-shot and the repeating timer have each run at least once,
  // which makes 2. The bound leaves open whether the repeating one also ran at 20 ms.
  EXPECT_GE(first.fired, 2);
  EXPECT_EQ(first.guarded, 1);

  const Owner old = scope.owner();
  scope.reset();
  const Owner fresh = scope.owner();
  EXPECT_TRUE(old.expired());
  EXPECT_FALSE(fresh.expired());
  EXPECT_FALSE(sameOwner(old, fresh));
  EXPECT_TRUE(scope.owns(fresh));
  EXPECT_FALSE(scope.owns(old));

  // The second life cancels its own timers at its end: the once-per-key ending was registered anew.
  int fired = 0;
  // Due at 50 ms and therefore well inside the 100 ms advanced below, so a count of 0 proves the
  // cancelling and not a late due time.
  scope.after(t.timers(), 50, [&] { ++fired; });
  scope.reset();
  t.advance(100);
  EXPECT_EQ(fired, 0);
  EXPECT_EQ(t.timers().pendingCount(), 0U);
}

TEST(Scope, EndsRunLastFirstAndOnceAKeyIsTakenItsLaterEndsAreIgnored) {
  Scope scope;
  std::vector<std::string> order;
  int key = 0;
  scope.onEnd([&] { order.emplace_back("first"); });
  // The address of `key` is what identifies the ending; its value plays no part. The first
  // callback keeps its place in the order, and the second one under the same address is dropped.
  scope.onEndOnce(&key, [&] { order.emplace_back("keyed"); });
  scope.onEndOnce(&key, [&] { order.emplace_back("keyed again"); });
  scope.onEnd([&] { order.emplace_back("last"); });
  scope.reset();
  EXPECT_EQ(order, (std::vector<std::string>{"last", "keyed", "first"}));
}

TEST(Scope, MovingHandsOverWhatItOwnsAndAssigningEndsTheFormerContents) {
  TestRuntime t;
  int heardA = 0, heardB = 0;
  Scope a;
  a.onEach(t.bus(), "ping", [&](const Record&) { ++heardA; });
  const Owner tokenA = a.owner();

  Scope moved(std::move(a));
  a.reset();  // NOLINT(bugprone-use-after-move): a moved-from scope is empty and resettable
  t.bus().dispatch(event("ping"));
  EXPECT_EQ(heardA, 1) << "resetting the moved-from scope must not end what moved";
  EXPECT_FALSE(tokenA.expired());
  EXPECT_TRUE(moved.owns(tokenA));

  Scope b;
  b.onEach(t.bus(), "ping", [&](const Record&) { ++heardB; });
  const Owner tokenB = b.owner();
  // The listener that counts in heardA has now moved twice and still hears the next ping, while
  // b's former listener is gone, so heardB stays 0.
  b = std::move(moved);
  EXPECT_TRUE(tokenB.expired()) << "assigning ends what the target owned";
  t.bus().dispatch(event("ping"));
  EXPECT_EQ(heardA, 2);
  EXPECT_EQ(heardB, 0);
  b.reset();
  t.bus().dispatch(event("ping"));
  EXPECT_EQ(heardA, 2);
}

TEST(Scope, ATimerOfTheScopeMayEndItAndTheRestOfThePassStaysQuiet) {
  TestRuntime t;
  Scope scope;
  std::vector<std::string> fired;
  // Both scope timers and the unowned one are due at 10 ms. The ender was added first and runs
  // first, so its reset falls in the middle of the pass, with "same pass" due but not yet run.
  scope.after(t.timers(), 10, [&] {
    fired.emplace_back("ender");
    scope.reset();
    // What is added while the scope ends belongs to its next life.
    scope.after(t.timers(), 10, [&] { fired.emplace_back("next life"); });
  });
  scope.after(t.timers(), 10, [&] { fired.emplace_back("same pass"); });
  int unowned = 0;
  t.timers().after(10, [&] { ++unowned; });
  t.advance(50);
  EXPECT_EQ(fired, (std::vector<std::string>{"ender", "next life"}));
  EXPECT_EQ(unowned, 1) << "timers of nobody are untouched";
}

TEST(Scope, ListenersOfTheScopeEndedDuringADispatchAreNotCalledAgain) {
  TestRuntime t;
  Scope scope;
  std::vector<std::string> heard;
  scope.onEach(t.bus(), "ping", [&](const Record&) {
    heard.emplace_back("first");
    scope.reset();
  });
  scope.onEach(t.bus(), "ping", [&](const Record&) { heard.emplace_back("second"); });
  // The first ping ends the scope from inside its own listener, before the second listener's turn.
  // The second ping then finds nobody.
  t.bus().dispatch(event("ping"));
  t.bus().dispatch(event("ping"));
  EXPECT_EQ(heard, std::vector<std::string>{"first"});
  EXPECT_EQ(t.bus().listenerCount("ping"), 0U);
}

TEST(Runtime, PostedWorkOfAnExpiredOwnerIsDroppedUnrun) {
  TestRuntime t;
  Scope scope;
  int ran = 0;
  // The work waits in the queue until advance runs it. The token expires in between, so the post
  // with an owner is dropped and the one without still runs.
  t.runtime().post([&] { ++ran; }, scope.owner());
  t.runtime().post([&] { ++ran; });
  scope.reset();
  t.advance(20);
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace zarnick::platform
