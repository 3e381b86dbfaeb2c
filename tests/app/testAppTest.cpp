// The headless game harness itself: input reaches the stage through the loop as a player's would.
#include "support/app/testApp.hpp"

#include <gtest/gtest.h>

#include "platform/widgets.hpp"
#include "ui/galleryScenes.hpp"

namespace zarnick::testkit {
namespace {

// The first scroll view under `group` that has something to scroll.
platform::ScrollView* scrollable(const platform::Group& group) {
  for (const auto& child : group.children()) {
    if (auto* view = dynamic_cast<platform::ScrollView*>(child.get()); view && view->maxScrollY() > 0) {
      return view;
    }
    if (child->kind() == platform::Kind::group) {
      if (auto* found = scrollable(static_cast<const platform::Group&>(*child))) {
        return found;
      }
    }
  }
  return nullptr;
}

TEST(TestApp, ADragScrollsTheGallerysListAndAKeyNobodyWantsIsNotHandled) {
  TestApp t;
  ASSERT_TRUE(t.isShowing(ui::kFirstScene));
  platform::ScrollView* list = scrollable(t.stage().sceneLayer());
  ASSERT_NE(list, nullptr);
  const platform::Bounds box = list->contentBounds();
  const double x = (box.xMin + box.xMax) / 2;
  const double bottom = box.yMax - 2;
  const double top = box.yMin + 2;
  t.drag({{x, bottom}, {x, (bottom + top) / 2}, {x, top}});
  EXPECT_GT(list->scrollY(), 0) << "an upward drag scrolls the list";
  EXPECT_FALSE(t.key("volumeUp"));
}

}  // namespace
}  // namespace zarnick::testkit
