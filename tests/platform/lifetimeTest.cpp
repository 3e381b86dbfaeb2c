// Lifetimes of what refers to something else: timers of an owner, handles to display objects,
// recycled sprites, widget callbacks, HTTP callbacks and scene visits. Each case is a leak or a
// late call that a next layer (tweens, windows, the board, scene switching) would otherwise meet.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/scenes.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "support/httpServer.hpp"

namespace zarnick::platform {
namespace {

using testkit::TestRuntime;

TEST(TimerOwners, ClosuresOfAnExpiredOwnerAreReleasedOnTheNextPassNotWhenDue) {
  TestRuntime t;
  auto owner = std::make_shared<int>(0);
  auto held = std::make_shared<int>(0);
  // Once held is reset below, only the timer closures still own the integer, so this weak pointer
  // expires exactly when the last of them has been destroyed.
  const std::weak_ptr<int> watch = held;
  t.timers().after(
      600 * 1000, [held] {}, owner);
  // A paused timer never becomes due, so its closure is released only if the sweep for expired
  // owners also visits paused timers.
  const auto paused = t.timers().every(
      1000, Timers::kForever, [held](const TimerEvent&) {}, owner);
  t.timers().pause(paused);
  const auto unowned = t.timers().after(600 * 1000, [] {});
  held.reset();
  owner.reset();

  // 17 ms is about one frame at 60 Hz and far short of the 1000 ms and 600000 ms delays. No timer
  // is due, so a closure that goes now goes because of its owner.
  t.advance(17);
  EXPECT_TRUE(watch.expired()) << "a 600 s timer of a gone owner still holds its closure";
  EXPECT_TRUE(t.timers().isPending(unowned));
  EXPECT_EQ(t.timers().pendingCount(), 1U);
}

TEST(TimerOwners, CancelPauseAndResumeEveryTimerOfOneOwner) {
  TestRuntime t;
  auto a = std::make_shared<int>(0);
  auto b = std::make_shared<int>(0);
  std::vector<std::string> fired;
  t.timers().after(
      100, [&] { fired.emplace_back("a1"); }, a);
  t.timers().every(
      100, 2, [&](const TimerEvent&) { fired.emplace_back("a2"); }, a);
  t.timers().after(
      100, [&] { fired.emplace_back("b"); }, b);
  t.timers().after(100, [&] { fired.emplace_back("nobody"); });

  // The returned number counts the timers whose state changed, which is why a second call gives 0.
  // The timers of b and the one without an owner keep running.
  EXPECT_EQ(t.timers().pauseAll(a), 2U);
  EXPECT_EQ(t.timers().pauseAll(a), 0U) << "already paused";
  EXPECT_EQ(t.timers().pauseAll(Owner()), 0U) << "an empty owner names no timer";
  t.advance(300);
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "nobody"}));

  EXPECT_EQ(t.timers().resumeAll(a), 2U);
  // Both timers of a were paused with their full 100 ms left, and the 300 ms spent paused do not
  // count. After exactly 100 ms they fire in the order in which they were created.
  t.advance(100);
  EXPECT_EQ(fired, (std::vector<std::string>{"b", "nobody", "a1", "a2"})) << "resumed with the time left";

  // a1 was a single shot and is done. a2 was set to fire twice and has fired once, so one timer is
  // left to cancel.
  EXPECT_EQ(t.timers().cancelAll(a), 1U) << "the repeating one still had a firing to go";
  EXPECT_EQ(t.timers().cancelAll(a), 0U);
  t.advance(300);
  EXPECT_EQ(fired.size(), 4U);
  EXPECT_EQ(t.timers().pendingCount(), 0U);
}

TEST(TimerOwners, CancelAllStillFindsTheTimersOfAnOwnerThatHasJustExpired) {
  TestRuntime t;
  auto owner = std::make_shared<int>(0);
  // Taken while the owner is alive. After the reset it can no longer be locked, so cancelAll has
  // to match owners by identity and not by the object they point to.
  const Owner weak = owner;
  t.timers().after(
      100, [] {}, owner);
  owner.reset();
  EXPECT_EQ(t.timers().cancelAll(weak), 1U);
}

using Handles = StageTest;

TEST_F(Handles, AHandleIsNullFromTheRemovalOnWhileAWeakPtrStillLocksUntilTheGarbagePass) {
  auto group = stage.sceneLayer().insert(newGroup());
  auto rect = group->insert(newRect(10, 10));
  const std::weak_ptr<Shape> weak = rect;
  const DisplayHandle<Shape> handle = rect;
  const DisplayHandle<Group> whole = group;
  ASSERT_EQ(handle.get(), rect.get());
  EXPECT_TRUE(handle);

  rect.reset();
  // The test still holds group itself, so the null results below come from the removal and not
  // from freed memory. The handle to the child must turn null too, although removeSelf was called
  // only on its parent.
  group->removeSelf();  // the parent goes, and the child with it
  EXPECT_EQ(handle.get(), nullptr);
  EXPECT_EQ(handle.lock(), nullptr);
  EXPECT_FALSE(handle);
  EXPECT_EQ(whole.get(), nullptr);
  EXPECT_NE(weak.lock(), nullptr) << "the memory waits for the stage's pass, as it should";

  const DisplayHandle<Shape> none;
  EXPECT_EQ(none.get(), nullptr);
  const DisplayHandle<Group> afterRemoval = group;
  EXPECT_EQ(afterRemoval.get(), nullptr) << "a handle made from a removed object is null";
}

TEST_F(Handles, AnObjectNotYetInsertedOrMovedBetweenGroupsKeepsItsHandle) {
  auto rect = newRect(10, 10);
  const DisplayHandle<Shape> handle = rect;
  EXPECT_EQ(handle.get(), rect.get());
  auto left = stage.sceneLayer().insert(newGroup());
  auto right = stage.overlayLayer().insert(newGroup());
  left->insert(rect);
  // Inserting into a second group moves the object without a removal in between, here even across
  // layers, so the handle has to stay valid.
  right->insert(rect);
  EXPECT_EQ(handle.get(), rect.get());
}

using Pool = StageTest;

TEST_F(Pool, ARecycledSpriteEndsWhatItsLastBorrowerStartedOnIt) {
  auto pool = stage.sceneLayer().insert(newGroup());
  // Marks the group as a pool. Inserting an object into it then ends the object's current
  // lifetime, which an ordinary group does not do.
  pool->setPool(true);
  pool->isVisible = false;
  auto board = stage.sceneLayer().insert(newGroup());
  auto other = stage.sceneLayer().insert(newGroup());
  auto sprite = pool->insert(newGroup());
  auto piece = sprite->insert(newRect(4, 4));

  board->insert(sprite);  // borrowed
  int fired = 0;
  t.timers().after(
      100, [&] { ++fired; }, sprite->lifetime());
  // The second timer belongs to a child of the sprite. Giving back the sprite has to end the
  // lifetimes of what it contains as well, or this one would still fire.
  t.timers().after(
      100, [&] { ++fired; }, piece->lifetime());
  const DisplayHandle<Group> tween = sprite;
  // The sprite is returned and borrowed again before any time passes. Looking only at whether it
  // is in the pool when a timer is due would miss this, so the old lifetime must end at the insert
  // itself.
  pool->insert(sprite);   // given back
  board->insert(sprite);  // and borrowed again by the next puzzle
  t.advance(200);
  EXPECT_EQ(fired, 0) << "timers of the former borrower still fire on the recycled sprite";
  // The sprite is alive and on the board, but the handle was made for the former borrower and must
  // not reach it any more.
  EXPECT_EQ(tween.get(), nullptr);
  EXPECT_FALSE(sprite->lifetime().expired()) << "the new borrower gets a live token";

  // Between two groups that are not pools an object keeps its token: a move is not a recycle.
  t.timers().after(
      100, [&] { ++fired; }, sprite->lifetime());
  other->insert(sprite);
  t.advance(200);
  EXPECT_EQ(fired, 1);
}

// A window: a group holding a widget whose callback captures the window itself.
struct WidgetCase {
  const char* name;
  std::function<ObjectPtr(Stage&, const std::shared_ptr<Group>&)> make;
};

// Each case builds a widget whose callback holds a strong pointer to its window. That closes a
// ring: the window owns the widget, the widget owns the callback, and the callback owns the
// window.
class WidgetCallbacks : public StageTest, public ::testing::WithParamInterface<WidgetCase> {};

TEST_P(WidgetCallbacks, AWindowWhoseWidgetCapturesItIsFreedOnceRemoved) {
  auto window = stage.overlayLayer().insert(newGroup());
  window->insert(GetParam().make(stage, window));
  const std::weak_ptr<Group> weak = window;
  // Three steps are needed before the window can go: removeSelf has to break the ring, the reset
  // drops the test's own pointer, and the garbage pass lets go of what the stage still holds.
  window->removeSelf();
  window.reset();
  stage.collectGarbage();
  EXPECT_TRUE(weak.expired()) << GetParam().name << " keeps its window alive through its callback";
}

INSTANTIATE_TEST_SUITE_P(
    Widgets, WidgetCallbacks,
    ::testing::Values(WidgetCase{"button release",
                                 [](Stage& stage, const std::shared_ptr<Group>& window) -> ObjectPtr {
                                   ButtonOptions b;
                                   b.label = "close";
                                   // The window is captured by value as a shared pointer. A weak
                                   // capture would form no ring, and the case would pass without
                                   // testing anything.
                                   b.onRelease = [window](Button&, const TouchEvent&) {
                                     window->removeSelf();
                                   };
                                   // b is copied here, which is harmless because the local copy
                                   // and its pointer to the window are gone when this function
                                   // returns.
                                   return newButton(stage, b);
                                 }},
                      WidgetCase{"button press",
                                 [](Stage& stage, const std::shared_ptr<Group>& window) -> ObjectPtr {
                                   ButtonOptions b;
                                   b.label = "press";
                                   b.onPress = [window](Button&, const TouchEvent&) { window->toFront(); };
                                   return newButton(stage, b);
                                 }},
                      WidgetCase{"text field",
                                 [](Stage& stage, const std::shared_ptr<Group>& window) -> ObjectPtr {
                                   TextFieldOptions f;
                                   f.onEdit = [window](const std::string&, const std::string&) {
                                     window->toFront();
                                   };
                                   return newTextField(stage, f);
                                 }},
                      WidgetCase{"alert",
                                 [](Stage& stage, const std::shared_ptr<Group>& window) -> ObjectPtr {
                                   AlertOptions a;
                                   a.title = "sure?";
                                   a.onComplete = [window](const AlertEvent&) { window->removeSelf(); };
                                   return std::make_shared<Alert>(stage, a);
                                 }}),
    [](const auto& info) {
      std::string name = info.param.name;
      // Test names may hold only letters, digits and underscores, so "button release" becomes
      // "button_release".
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST_F(StageTest, AButtonThatClosesItsWindowOnReleaseRunsOnceAndTheWindowIsFreed) {
  auto window = stage.overlayLayer().insert(newGroup());
  int closed = 0;
  ButtonOptions b;
  b.label = "close";
  b.width = 80;
  b.height = 40;
  b.onRelease = [window, &closed](Button&, const TouchEvent&) {
    ++closed;
    window->removeSelf();  // drops this very callback from the button while it runs
  };
  // The options are moved because b lives until the end of the test. A callback left behind in it
  // would still own the window, and the last check could not succeed.
  auto button = window->insert(newButton(stage, std::move(b)));
  button->x = 100;
  button->y = 100;
  button.reset();
  const std::weak_ptr<Group> weak = window;
  window.reset();

  tap(100, 100);
  // The second tap lands where the button was. The window has already been removed, so the count
  // must stay at 1.
  tap(100, 100);
  EXPECT_EQ(closed, 1);
  // Nothing here collects garbage by hand; advancing the time has to be enough for the stage to
  // free the window.
  t.advance(20);
  EXPECT_TRUE(weak.expired());
}

// A scene that listens and keeps a timer going for as long as its view stands.
class ListeningScene : public Scene {
 public:
  // Keeps references only, so the runtime and both counters must outlive the scene.
  ListeningScene(TestRuntime& t, int& heard, int& ticks) : t_(t), heard_(heard), ticks_(ticks) {}
  void create(Group& view, const Record&) override {
    view.insert(newRect(10, 10));
    // The listener and the timer are tied to the visit and not to the scene, and both capture a
    // bare this. They are therefore valid only as long as the visit ends before the scene does.
    visit().onEach(t_.bus(), "ping", [this](const Record&) { ++heard_; });
    visit().every(t_.timers(), 100, Timers::kForever, [this](const TimerEvent&) { ++ticks_; });
  }

 private:
  TestRuntime& t_;
  int& heard_;
  int& ticks_;
};

TEST_F(StageTest, ASceneVisitEndsAtPurgeAndASecondVisitHasOnlyItsOwnListeners) {
  int heard = 0, ticks = 0;
  // The scene is created outside the block so that it outlives the library. Silence after the
  // block is then due to the ended visit and not to a destroyed scene.
  auto scene = std::make_shared<ListeningScene>(t, heard, ticks);
  {
    SceneLibrary library(stage);
    library.registerScene("menu", scene);
    library.switchTo("menu");
    const Owner firstVisit = scene->visit().owner();
    t.bus().dispatch(Record{{"name", "ping"}});
    EXPECT_EQ(heard, 1);

    library.purge("menu");
    EXPECT_TRUE(firstVisit.expired());
    t.bus().dispatch(Record{{"name", "ping"}});
    // 300 ms would be three firings of the 100 ms timer if it had survived the purge.
    t.advance(300);
    EXPECT_EQ(heard, 1) << "a purged scene still hears events";
    EXPECT_EQ(ticks, 0) << "a purged scene's timer still fires";

    library.switchTo("menu");
    t.bus().dispatch(Record{{"name", "ping"}});
    // The same scene object is shown again. A listener left from the first visit would count this
    // event twice and give 3.
    EXPECT_EQ(heard, 2) << "the second visit must hear each event once";
    t.advance(100);
    EXPECT_EQ(ticks, 1);
  }
  // The library going ends the visit that was still open.
  t.bus().dispatch(Record{{"name", "ping"}});
  t.advance(300);
  EXPECT_EQ(heard, 2);
  EXPECT_EQ(ticks, 1);
}

TEST(HttpOwners, TheCallbackOfAGoneOwnerNeverRunsAndItsTransferIsDropped) {
  TestRuntime t;
  testkit::HttpServer server;
  server.reply("/slow", {200, "slow", "text/plain", 200});
  server.reply("/fast", {200, "fast"});
  bool ownedCalled = false;
  std::string unowned;
  {
    Scope scope;
    // One request is tied to a Scope and the other to an explicit owner. The owner is reset inside
    // the block and the scope ends with it, so both are gone before the loop next runs.
    scope.send(t.runtime().http(), {.url = server.url("/slow")},
               [&](const HttpResponse&) { ownedCalled = true; });
    auto owner = std::make_shared<int>(0);
    t.runtime().http().send(
        {.url = server.url("/slow")}, [&](const HttpResponse&) { ownedCalled = true; }, owner);
    EXPECT_EQ(t.runtime().http().inFlight(), 2U);
    owner.reset();
  }
  t.runtime().http().send({.url = server.url("/fast")}, [&](const HttpResponse& r) { unowned = r.body; });
  t.advance(17);
  // Of the three requests only the one without an owner is left.
  EXPECT_EQ(t.runtime().http().inFlight(), 1U) << "the gone owners' transfers are dropped on the next pump";
  ASSERT_TRUE(t.pumpUntil([&] { return !unowned.empty(); }));
  // Keeps pumping for 400 ms, longer than the 200 ms delay of the slow replies, so a callback that
  // was wrongly kept would show itself.
  t.pumpUntil([] { return false; }, std::chrono::milliseconds(400));
  EXPECT_FALSE(ownedCalled);
  EXPECT_EQ(unowned, "fast");
}

}  // namespace
}  // namespace zarnick::platform
