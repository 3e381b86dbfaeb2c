// Touch dispatch: topmost first and down until handled, the focus that keeps a drag on its object,
// taps, and input delivered through the runtime's input phase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displayFixture.hpp"

namespace zarnick::platform {
namespace {

// Injects touches into a stage and watches which listeners hear them. Dispatch stacks three
// squares whose listeners log each phase and return a flag the test can change; returning true
// stops the touch from going further down. Its tests vary those flags or add a listener that takes
// the focus. The StageTest cases cover taps, posted touches, a throwing listener and pixel
// mapping. injectTouch dispatches at once, while postTouch waits for the next frame.
class Dispatch : public StageTest {
 protected:
  // Three stacked squares at (100, 100), bottom to top, each logging the phases it hears and
  // handling them when told to.
  struct Layer {
    std::shared_ptr<Shape> rect;
    bool handles = false;
  };
  std::vector<Layer> layers;
  std::vector<std::string> heard;

  void SetUp() override {
    for (const char* name : {"bottom", "middle", "top"}) {
      auto rect = stage.sceneLayer().insert(newRect(40, 40));
      rect->x = rect->y = 100;
      layers.push_back({rect, false});
      // The listener keeps an index rather than a reference, because later push_backs may move the
      // layers in memory. Looking the flag up on each call also lets a test change it after setup.
      const std::size_t index = layers.size() - 1;
      rect->addTouchListener([this, name, index](const TouchEvent& e) {
        heard.push_back(std::string(name) + ":" + std::string(phaseName(e.phase)));
        return layers[index].handles;
      });
    }
  }
};

TEST_F(Dispatch, TouchesGoTopmostFirstAndDownUntilOneHandlesThem) {
  struct Case {
    std::vector<bool> handles;  // bottom, middle, top
    std::vector<std::string> heard;
  };
  const std::vector<Case> cases = {
      {{false, false, true}, {"top:began"}},
      {{false, true, false}, {"top:began", "middle:began"}},
      {{false, false, false}, {"top:began", "middle:began", "bottom:began"}},
  };
  for (const auto& c : cases) {
    // Also drops whatever the cancelled touch of the previous case logged.
    heard.clear();
    for (std::size_t i = 0; i < layers.size(); ++i) {
      layers[i].handles = c.handles[i];
    }
    stage.injectTouch(TouchPhase::began, 100, 100);
    EXPECT_EQ(heard, c.heard);
    // Ends this touch, so the next case starts with a fresh one.
    stage.injectTouch(TouchPhase::cancelled, 100, 100);
  }
}

TEST_F(Dispatch, FocusKeepsADragOnItsObjectWhereverTheFingerGoes) {
  auto& middle = layers[1];
  // Runs after the logging listener from SetUp, which returns false here and so lets it have the
  // event. Returning true keeps the bottom square from hearing anything.
  middle.rect->addTouchListener([](const TouchEvent& e) {
    if (e.phase == TouchPhase::began) {
      e.stage->setFocus(e.target, e.id);
    } else if (e.phase == TouchPhase::ended) {
      // A null target releases the focus held for this touch id.
      e.stage->setFocus(nullptr, e.id);
    }
    return true;
  });
  stage.injectTouch(TouchPhase::began, 100, 100);
  EXPECT_EQ(stage.focus(), middle.rect.get());
  stage.injectTouch(TouchPhase::moved, 300, 400);  // far off every square
  stage.injectTouch(TouchPhase::moved, 100, 100);  // back over the top square
  stage.injectTouch(TouchPhase::ended, 250, 10);
  // The top square hears only the first began, even when the finger passes back over it. The ended
  // phase at (250, 10) still reaches the middle square, whose listener gives up the focus only
  // then.
  EXPECT_EQ(heard, (std::vector<std::string>{"top:began", "middle:began", "middle:moved", "middle:moved",
                                             "middle:ended"}));
  EXPECT_EQ(stage.focus(), nullptr);

  // Without focus a later touch is hit-tested again.
  heard.clear();
  // No square lies at this point. Had the focus remained, the middle one would have logged a
  // began.
  stage.injectTouch(TouchPhase::began, 300, 400);
  EXPECT_TRUE(heard.empty());
}

TEST_F(Dispatch, FocusOnARemovedObjectFallsBackToHitTesting) {
  layers[2].rect->addTouchListener([](const TouchEvent& e) {
    e.stage->setFocus(e.target, e.id);
    return true;
  });
  stage.injectTouch(TouchPhase::began, 100, 100);
  layers[2].rect->removeSelf();
  layers[1].handles = true;
  // x 101 is still inside the squares, which span 80 to 120. The focused one is gone, so the hit
  // test finds the middle square on top.
  stage.injectTouch(TouchPhase::moved, 101, 100);
  EXPECT_EQ(heard.back(), "middle:moved");
}

TEST_F(StageTest, TapsFollowShortTouchesAndPassDownUntilHandled) {
  auto under = stage.sceneLayer().insert(newRect(100, 100));
  under->x = under->y = 100;
  auto over = stage.sceneLayer().insert(newRect(20, 20));
  over->x = over->y = 100;
  int underTaps = 0, overTaps = 0;
  bool overHandles = false;
  // Counts the tap and returns true in one expression, as the count is above 0 after the
  // increment.
  under->addTapListener([&](const TapEvent&) { return ++underTaps > 0; });
  over->addTapListener([&](const TapEvent&) {
    ++overTaps;
    return overHandles;
  });

  tap(100, 100);
  EXPECT_EQ(overTaps, 1);
  EXPECT_EQ(underTaps, 1) << "an unhandled tap goes on down";
  overHandles = true;
  tap(100, 100);
  EXPECT_EQ(overTaps, 2);
  EXPECT_EQ(underTaps, 1);

  // A touch that strays beyond the slop is a drag, not a tap, even when it comes back.
  stage.injectTouch(TouchPhase::began, 100, 100);
  // One unit past the slop is enough to rule out a tap for the rest of the touch.
  stage.injectTouch(TouchPhase::moved, 100 + Stage::kTapSlop + 1, 100);
  stage.injectTouch(TouchPhase::ended, 100, 100);
  stage.injectTouch(TouchPhase::began, 100, 100);
  stage.injectTouch(TouchPhase::cancelled, 100, 100);
  // Neither the strayed touch nor the cancelled one added a tap.
  EXPECT_EQ(overTaps, 2);
}

TEST_F(StageTest, PostedTouchesArriveInTheNextFramesInputPhase) {
  auto rect = stage.sceneLayer().insert(newRect(20, 20));
  rect->x = rect->y = 10;
  int touches = 0;
  rect->addTouchListener([&](const TouchEvent&) { return ++touches > 0; });
  stage.postTouch(TouchPhase::began, 10, 10);
  // Posting only queues the touch; no listener has run yet.
  EXPECT_EQ(touches, 0);
  t.advance(Runtime::kFrameMs);
  EXPECT_EQ(touches, 1);
}

TEST_F(StageTest, AThrowingListenerIsReportedAndTheTouchGoesOn) {
  auto under = stage.sceneLayer().insert(newRect(20, 20));
  auto over = stage.sceneLayer().insert(newRect(20, 20));
  bool reached = false;
  // The assignment is also the return value, so this marks the touch as reached and handled.
  under->addTouchListener([&](const TouchEvent&) { return reached = true; });
  // The return type is spelled out because a lambda that only throws would be deduced as void.
  over->addTouchListener([](const TouchEvent&) -> bool { throw std::runtime_error("listener fault"); });
  // Both rects were left at the origin, so over is tried first. Its exception counts as not
  // handled, and the touch goes on to under.
  stage.injectTouch(TouchPhase::began, 0, 0);
  EXPECT_TRUE(reached);
  EXPECT_EQ(t.runtime().guard().reportCount(), 1);
}

TEST_F(StageTest, ScreenPixelsMapToContentThroughScaleAndLetterbox) {
  Screen s = testScreen();
  s.pixelWidth = 768;
  s.pixelHeight = 1024;
  s.contentWidth = 360;
  s.contentHeight = 480;
  // 1024 / 480 gives the same factor, about 2.133, so one scale serves both axes.
  s.scale = 768.0 / 360;
  s.xOffset = -2;  // a thin bar each side
  Stage tablet(t.runtime(), s, fonts);
  const Point c = tablet.screenToContent({384, 512});
  // 384 / 2.133 = 180, and the offset of -2 content units makes 178. Vertically 512 / 2.133 = 240
  // with no offset.
  EXPECT_NEAR(c.x, 178, 1e-9);
  EXPECT_NEAR(c.y, 240, 1e-9);
  const Point back = tablet.contentToScreen(c);
  EXPECT_NEAR(back.x, 384, 1e-9);
  EXPECT_NEAR(back.y, 512, 1e-9);
}

}  // namespace
}  // namespace zarnick::platform
