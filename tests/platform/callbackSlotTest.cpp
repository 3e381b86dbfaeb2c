// A callback slot: the installer's subscription takes out its own callback and nothing newer, and
// neither side going first leaves anything dangling.
#include "platform/callbackSlot.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zarnick::platform {
namespace {

TEST(CallbackSlot, ASubscriptionTakesOutOnlyTheCallbackItInstalled) {
  CallbackSlot<void(const std::string&)> slot;
  std::vector<std::string> heard;
  EXPECT_FALSE(slot);
  Subscription first = slot.install([&](const std::string& text) { heard.push_back("first " + text); });
  slot("a");
  Subscription second = slot.install([&](const std::string& text) { heard.push_back("second " + text); });
  slot("b");
  first.reset();  // replaced already: the newer callback stays
  ASSERT_TRUE(slot);
  slot("c");
  second.reset();
  EXPECT_FALSE(slot);
  EXPECT_EQ(heard, (std::vector<std::string>{"first a", "second b", "second c"}));
}

TEST(CallbackSlot, EitherSideMayGoFirst) {
  Subscription outlives;
  {
    CallbackSlot<int()> slot;
    outlives = slot.install([] { return 7; });
    EXPECT_EQ(slot(), 7);
  }
  outlives.reset();  // the slot is gone: nothing to take out, nothing touched

  CallbackSlot<void()> slot;
  int calls = 0;
  {
    const Subscription gone = slot.install([&] { ++calls; });
  }
  EXPECT_FALSE(slot);
  EXPECT_EQ(calls, 0);
}

TEST(CallbackSlot, ACallbackMayTakeItselfOutWhileItRuns) {
  CallbackSlot<void()> slot;
  Subscription subscription;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  int calls = 0;
  subscription = slot.install([&, held] {
    ++calls;
    subscription.reset();
    EXPECT_EQ(*held, 0) << "the running callback's captures stand until it returns";
  });
  held.reset();
  slot();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(slot);
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace zarnick::platform
