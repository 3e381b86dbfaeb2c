// The presentation kit through the whole game, headless: the kit gallery's window scrolls under a
// drag, a button opens a second window, and the back key closes the windows newest first, then (the
// gallery having no back route) ends the app; during a switch it does nothing.
#include <gtest/gtest.h>

#include "support/app/testApp.hpp"
#include "ui/galleryScenes.hpp"
#include "ui/kit.hpp"

namespace zarnick::app {
namespace {

using testkit::TestApp;

platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds box = object.contentBounds();
  return {(box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2};
}

TEST(KitGallery, WindowsScrollStackAndCloseNewestFirstOnTheBackKey) {
  TestApp t;
  ASSERT_TRUE(t.open("kitGallery"));
  ui::Windows& windows = t.app().kit().windows;
  t.advance(1000);  // the window pops in
  ASSERT_EQ(windows.openCount(), 1U);
  ui::WindowObject& first = *windows.top();
  ASSERT_TRUE(first.isActive());
  ASSERT_FALSE(first.scrollView().isVerticalScrollDisabled());

  const platform::Point c = centreOf(first.scrollView());
  t.drag({{c.x, c.y + 60}, {c.x, c.y + 30}, {c.x, c.y}, {c.x, c.y - 30}});
  t.advance(2000);
  const double scrolled = first.scrollView().scrollY();
  EXPECT_GT(scrolled, 60);
  EXPECT_LE(scrolled, first.scrollView().maxScrollY());

  ASSERT_EQ(first.buttons().size(), 3U);
  ASSERT_EQ(first.buttons()[1]->label(), "more");
  const platform::Point more = centreOf(*first.buttons()[1]);
  t.tap(more.x, more.y);
  ASSERT_EQ(windows.openCount(), 2U);
  ui::WindowObject* second = windows.top();
  EXPECT_NE(second, &first);
  t.advance(1000);

  EXPECT_TRUE(t.key("back"));
  EXPECT_EQ(windows.top(), &first);
  t.advance(500);
  EXPECT_TRUE(t.key("back"));
  EXPECT_FALSE(windows.isWindowOpen());
  t.advance(500);
  EXPECT_TRUE(t.isShowing("kitGallery")) << "closing windows leaves the scene in place";
  EXPECT_FALSE(t.runtime().exitRequested());
  EXPECT_TRUE(t.key("back"));
  EXPECT_TRUE(t.runtime().exitRequested());
}

TEST(KitGallery, TheBackKeyDuringASwitchDoesNothing) {
  TestApp t;
  ASSERT_TRUE(t.open("kitGallery"));
  t.advance(1000);
  t.app().kit().windows.hideTop();
  t.advance(500);
  ui::StoryboardManager& storyboard = t.app().kit().storyboard;
  storyboard.gotoScene(ui::kFirstScene, {.currentScene = {{"direction", -1}}});
  ASSERT_TRUE(storyboard.isSwitching());  // the gallery's items slide out first
  EXPECT_TRUE(t.key("back"));
  EXPECT_FALSE(t.runtime().exitRequested());
  t.advance(1000);
  EXPECT_TRUE(t.isShowing(ui::kFirstScene));
  EXPECT_FALSE(t.scenes().isCreated("kitGallery"));
}

}  // namespace
}  // namespace zarnick::app
