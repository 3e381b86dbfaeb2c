// The display graph: z-order, bounds, coordinate conversion, hit testing through transformed groups,
// and what removal means for weak handles, lifetime tokens and timers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/display.hpp"

namespace zarnick::platform {
namespace {

// Checks display objects on their own first, then on a stage. The early tests build loose groups
// and shapes and look at child order, measured bounds, coordinate conversion and properties
// reached by name. The HitTest and Removal tests insert objects into the stage's scene layer and
// probe them with hitTest or injected touches. Removal there has two steps: removeSelf ends the
// lifetime token at once, while the memory stays until a frame ends or collectGarbage is called.
TEST(DisplayGraph, InsertionOrderIsZOrderAndReinsertMoves) {
  auto root = newGroup();
  auto other = newGroup();
  auto a = root->insert(newRect(1, 1));
  auto b = root->insert(newRect(1, 1));
  // Position 0 is the back of the group, so c lands behind a and b although it is inserted last.
  auto c = root->insert(0, newRect(1, 1));
  EXPECT_EQ(root->children(), (std::vector<ObjectPtr>{c, a, b}));
  c->toFront();
  a->toBack();
  EXPECT_EQ(root->children(), (std::vector<ObjectPtr>{a, b, c}));
  // Inserting an object that already has a parent moves it: root drops from 3 children to 2.
  other->insert(b);
  EXPECT_EQ(root->numChildren(), 2U);
  EXPECT_EQ(b->parent(), other.get());
  // A group cannot be put inside its own subtree.
  root->insert(other);
  // root already holds other, so this insert would close a cycle. It is ignored and both parents
  // stay as they were.
  other->insert(root);
  EXPECT_EQ(root->parent(), nullptr);
  EXPECT_EQ(other->parent(), root.get());
}

TEST(DisplayGraph, GroupBoundsFollowChildrenTransformsAndCountInvisibleOnes) {
  auto group = newGroup();
  EXPECT_EQ(group->height(), 0);
  auto rect = group->insert(newRect(40, 20));
  rect->x = 10;
  auto point = group->insert(newBoundsPoint(0, 50));
  EXPECT_FALSE(point->isVisible);
  // Shapes are centred on their position: the rect spans x -10 to 30, and the point at x 0 lies
  // within that.
  EXPECT_DOUBLE_EQ(group->width(), 40);
  EXPECT_DOUBLE_EQ(group->height(), 60);  // from -10 to the point at 50
  rect->rotation = 90;
  // Turned by 90 degrees, the rect covers x 0 to 20 and y -20 to 20. The point at x 0 sits on its
  // edge, so the width is 20.
  EXPECT_NEAR(group->localBounds().xMin, 0, 1e-9);  // now 20 wide around x 10
  EXPECT_NEAR(group->width(), 20, 1e-9);
  rect->isVisible = false;
  // From -20 to the point at 50. Without the hidden rect only the point would be left, and the
  // height would be 0.
  EXPECT_NEAR(group->height(), 70, 1e-9) << "an invisible child still counts";
}

TEST(DisplayGraph, ConversionRoundTripsThroughScaleAndRotation) {
  auto outer = newGroup();
  outer->x = 100;
  outer->y = 50;
  outer->rotation = 90;  // clockwise: local +x points down the screen
  outer->xScale = 2;
  auto inner = outer->insert(newGroup());
  inner->x = 10;
  inner->yScale = 0.5;
  const Point content = inner->localToContent({4, 6});
  // inner: (4, 3) -> outer (14, 3) -> scaled (28, 3) -> rotated (-3, 28) -> moved (97, 78).
  EXPECT_NEAR(content.x, 97, 1e-9);
  EXPECT_NEAR(content.y, 78, 1e-9);
  const auto back = inner->contentToLocal(content);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->x, 4, 1e-9);
  EXPECT_NEAR(back->y, 6, 1e-9);
  inner->xScale = 0;
  EXPECT_FALSE(inner->contentToLocal(content)) << "a zero scale has no inverse";
}

TEST(DisplayGraph, PropertiesByNameReachTheFieldsTweensChange) {
  auto rect = newRect(10, 20);
  for (const char* name : {"x", "y", "xScale", "yScale", "rotation", "alpha", "width", "height"}) {
    // The pointer leads to the object's live value, so writing through it changes the object with
    // no setter call. An unknown name gives null.
    double* p = rect->property(name);
    ASSERT_NE(p, nullptr) << name;
    *p = 7;
  }
  // Six fields of 7 each make 42; width is read through its accessor below.
  EXPECT_EQ(rect->x + rect->y + rect->xScale + rect->yScale + rect->rotation + rect->alpha, 42);
  EXPECT_DOUBLE_EQ(rect->width(), 7);
  EXPECT_EQ(rect->property("time"), nullptr);
  EXPECT_EQ(newGroup()->property("width"), nullptr) << "a group's size is measured, not set";
  EXPECT_NE(newCircle(3)->property("radius"), nullptr);
}

using HitTest = StageTest;

TEST_F(HitTest, FindsObjectsThroughScaledAndRotatedGroups) {
  auto group = stage.sceneLayer().insert(newGroup());
  group->x = 160;
  group->y = 240;
  group->rotation = 45;
  group->xScale = group->yScale = 2;
  auto bar = group->insert(newRect(40, 10));  // 80 x 20 on screen, turned 45 degrees
  bar->x = 10;                                // its centre 20 along the turned axis

  struct Case {
    const char* what;
    double x, y;
    bool hit;
  };
  // Along the turned axis the bar runs from -20 to 60, as its centre is at 20 and its half length
  // is 40. Each d is 20 along that axis, so 2.9 d is 58 and hits, while 3.2 d is 64 and misses.
  // The point moved by (15, -15) is about 21 off the axis, beyond the half thickness of 10.
  const double d = 20 / std::sqrt(2.0);  // one unit of 20 along the diagonal, per axis
  const std::vector<Case> cases = {
      {"the bar's centre", 160 + d, 240 + d, true},
      {"its far end along the diagonal", 160 + 2.9 * d, 240 + 2.9 * d, true},
      {"beyond its end", 160 + 3.2 * d, 240 + 3.2 * d, false},
      {"beside it, off the turned axis", 160 + d + 15, 240 + d - 15, false},
      {"where an unturned bar would be", 160 + 50, 240, false},
  };
  for (const auto& c : cases) {
    const auto hits = stage.hitTest(c.x, c.y);
    const bool found = std::find(hits.begin(), hits.end(), bar) != hits.end();
    EXPECT_EQ(found, c.hit) << c.what;
    // The group is listed right after the child it was hit through.
    if (c.hit) {
      ASSERT_GE(hits.size(), 2U);
      EXPECT_EQ(hits[0], bar);
      EXPECT_EQ(hits[1], group);
    }
  }
}

TEST_F(HitTest, HiddenAndTransparentObjectsTakePartOnlyWhenHitTestable) {
  struct Case {
    const char* what;
    bool visible;
    double alpha;
    bool hitTestable;
    bool hiddenParent;
    bool hit;
  };
  const std::vector<Case> cases = {
      {"plain", true, 1, false, false, true},
      {"invisible", false, 1, false, false, false},
      {"transparent", true, 0, false, false, false},
      {"transparent, hit-testable", true, 0, true, false, true},
      {"invisible, hit-testable", false, 1, true, false, true},
      {"inside a hidden group", true, 1, false, true, false},
  };
  for (const auto& c : cases) {
    auto parent = stage.sceneLayer().insert(newGroup());
    // In the last case the rect's own flags are plain; the hidden parent alone keeps it from being
    // hit.
    parent->isVisible = !c.hiddenParent;
    auto rect = parent->insert(newRect(20, 20));
    rect->x = rect->y = 50;
    rect->isVisible = c.visible;
    rect->alpha = c.alpha;
    rect->isHitTestable = c.hitTestable;
    const auto hits = stage.hitTest(50, 50);
    EXPECT_EQ(!hits.empty() && hits[0] == rect, c.hit) << c.what;
    // Each case leaves the stage empty, so a rect from an earlier one cannot be hit at the same
    // point.
    parent->removeSelf();
  }
}

TEST_F(HitTest, ClippedGroupsHideTouchesOutsideTheirClip) {
  auto clipped = stage.sceneLayer().insert(newGroup());
  // The clip is in the group's own coordinates. The group stays at the origin, so they match
  // content coordinates here.
  clipped->setClip(Bounds{-10, -10, 10, 10, false});
  auto wide = clipped->insert(newRect(100, 10));
  EXPECT_FALSE(stage.hitTest(5, 0).empty());
  EXPECT_TRUE(stage.hitTest(30, 0).empty()) << "the rect reaches x 30 but the clip ends at 10";
}

using Removal = StageTest;

TEST_F(Removal, RemovingAGroupEndsItsSubtreeForWeakHandlesTokensAndTimers) {
  auto group = stage.sceneLayer().insert(newGroup());
  auto child = group->insert(newRect(10, 10));
  std::weak_ptr<DisplayObject> weakChild = child;
  const auto token = child->lifetime();
  int fired = 0;
  // Passing the child's token ties the timer to the child, though only the group is removed below.
  t.timers().after(
      50, [&] { ++fired; }, child->lifetime());
  // A control with the same delay on a layer that stays. It proves the timers did run, so fired
  // staying 0 means something.
  int kept = 0;
  t.timers().after(
      50, [&] { ++kept; }, stage.sceneLayer().lifetime());
  // The test must drop its own strong references, or the weak handle could never expire.
  child.reset();

  group->removeSelf();
  group.reset();
  EXPECT_TRUE(token.expired()) << "the token ends at removal, before the memory goes";
  ASSERT_FALSE(weakChild.expired()) << "memory waits for the end of the frame";
  EXPECT_TRUE(weakChild.lock()->isRemoved());
  // One entry for a group and its child: the subtree waits as a whole.
  EXPECT_EQ(stage.pendingFrees(), 1U);

  // Long enough for both 50 ms timers and for the end of a frame, which frees what is pending.
  t.advance(100);
  EXPECT_EQ(fired, 0) << "a timer of a removed object must not fire";
  EXPECT_EQ(kept, 1);
  EXPECT_TRUE(weakChild.expired());
  EXPECT_EQ(stage.pendingFrees(), 0U);
}

TEST_F(Removal, AnObjectRemovedByItsOwnListenerLivesUntilTheDispatchEnds) {
  auto rect = stage.sceneLayer().insert(newRect(40, 40));
  rect->x = rect->y = 100;
  std::vector<std::string> calls;
  rect->addTouchListener([&](const TouchEvent& e) {
    calls.emplace_back("first");
    e.target->removeSelf();
    return false;
  });
  rect->addTouchListener([&](const TouchEvent&) {
    calls.emplace_back("second");
    return false;
  });
  std::weak_ptr<DisplayObject> weak = rect;
  // From here the test holds only the weak handle, so the stage alone keeps the rect alive through
  // the dispatch.
  rect.reset();
  stage.injectTouch(TouchPhase::began, 100, 100);
  EXPECT_EQ(calls, std::vector<std::string>{"first"}) << "no listener runs on a removed object";
  EXPECT_FALSE(weak.expired());
  // injectTouch ran outside a frame, so the frees are triggered by hand.
  stage.collectGarbage();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(stage.hitTest(100, 100).empty());
}

}  // namespace
}  // namespace zarnick::platform
