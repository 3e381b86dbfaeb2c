// Widgets: button press and release, the scroll view's clip and drag, the text field's limit and
// keyboard, the activity indicator and the alert's callbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/widgets.hpp"

namespace zarnick::platform {
namespace {

// Drives buttons, scroll views, text fields, the activity indicator and alerts with injected
// touches, text, keys and clock time, and judges them by their callbacks, state and hit tests
// rather than by pixels. Touch positions are in the stage's content units, and a touch runs from
// began through moves to ended or cancelled. The button and scroll fixtures build their widget
// anew for each test, so counters start at zero. Full-screen rects placed under a widget count the
// taps that get through it.
class ButtonTest : public StageTest {
 protected:
  int presses = 0, releases = 0, tapsBelow = 0;
  std::shared_ptr<Button> button;

  void SetUp() override {
    auto below = stage.sceneLayer().insert(newRect(320, 480));
    below->x = 160;
    below->y = 240;
    // Counts the tap and returns true in one expression, since the count is above zero after the
    // increment.
    below->addTapListener([this](const TapEvent&) { return ++tapsBelow > 0; });
    ButtonOptions o;
    o.label = "go";
    o.width = 80;
    o.height = 40;
    o.defaultFill = Color{0, 0, 1, 1};
    o.overFill = Color{0, 1, 0, 1};
    o.labelDefault = Color{1, 1, 1, 1};
    o.labelOver = Color{1, 0, 0, 1};
    o.onPress = [this](Button&, const TouchEvent&) { ++presses; };
    o.onRelease = [this](Button&, const TouchEvent&) { ++releases; };
    // Inserted after the backdrop, so it lies on top. Centred on (100, 100), it covers x 60 to 140
    // and y 80 to 120.
    button = stage.sceneLayer().insert(newButton(stage, o));
    button->x = 100;
    button->y = 100;
  }
};

TEST_F(ButtonTest, ReleaseCountsOnlyInsideWhereverTheTouchWentMeanwhile) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> path;  // began, moves..., ended
    int releases;
  };
  // (139, 119) is one unit inside the button's corner at (140, 120). (200, 100) is well outside,
  // and (90, 95) is inside again.
  const std::vector<Case> cases = {
      {"press and release in place", {{100, 100}, {100, 100}}, 1},
      {"release at the edge", {{100, 100}, {139, 119}}, 1},
      {"slide off and release outside", {{100, 100}, {200, 100}, {200, 100}}, 0},
      {"slide off and back", {{100, 100}, {200, 300}, {90, 95}}, 1},
  };
  for (const auto& c : cases) {
    presses = releases = 0;
    stage.injectTouch(TouchPhase::began, c.path.front().first, c.path.front().second);
    // Sends only the points between first and last. A two-point path has none, so "release at the
    // edge" jumps there without a move and the position of the release itself has to count.
    for (std::size_t i = 1; i + 1 < c.path.size(); ++i) {
      stage.injectTouch(TouchPhase::moved, c.path[i].first, c.path[i].second);
    }
    stage.injectTouch(TouchPhase::ended, c.path.back().first, c.path.back().second);
    EXPECT_EQ(presses, 1) << c.what;
    EXPECT_EQ(releases, c.releases) << c.what;
    // A button left pressed would carry over into the next case, which uses the same one.
    EXPECT_FALSE(button->isPressed()) << c.what;
  }
}

TEST_F(ButtonTest, ShowsItsPressedColoursOnlyWhileTheFingerIsOnIt) {
  stage.injectTouch(TouchPhase::began, 100, 100);
  EXPECT_EQ(button->labelText()->fill, (Color{1, 0, 0, 1}));
  // Right of the edge at 140 with the finger still down: the press goes on, which is why coming
  // back shows the pressed colour again.
  stage.injectTouch(TouchPhase::moved, 250, 100);
  EXPECT_EQ(button->labelText()->fill, (Color{1, 1, 1, 1}));
  stage.injectTouch(TouchPhase::moved, 100, 100);
  EXPECT_EQ(button->labelText()->fill, (Color{1, 0, 0, 1}));
  // Cancelled while over the button, where an ended touch would have counted as a release.
  stage.injectTouch(TouchPhase::cancelled, 100, 100);
  EXPECT_EQ(button->labelText()->fill, (Color{1, 1, 1, 1}));
  EXPECT_EQ(releases, 0) << "a cancelled touch is no release";
}

TEST_F(ButtonTest, SwallowsItsTapsAndIgnoresTouchesWhileDisabled) {
  tap(100, 100);
  EXPECT_EQ(tapsBelow, 0);
  tap(250, 300);
  EXPECT_EQ(tapsBelow, 1);
  button->setEnabled(false);
  stage.injectTouch(TouchPhase::began, 100, 100);
  stage.injectTouch(TouchPhase::ended, 100, 100);
  // The one press and release come from the first tap; the touch on the disabled button added
  // nothing.
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
}

class ScrollTest : public StageTest {
 protected:
  std::shared_ptr<ScrollView> view;
  std::vector<std::shared_ptr<Shape>> rows;

  // A 200 x 100 view at (160, 200), padding 10 above and below, with ten rows 30 high.
  void SetUp() override {
    ScrollViewOptions o;
    o.width = 200;
    o.height = 100;
    o.topPadding = 10;
    o.bottomPadding = 10;
    view = stage.sceneLayer().insert(newScrollView(o));
    // Centred here, the view covers x 60 to 260 and y 150 to 250.
    view->x = 160;
    view->y = 200;
    for (int i = 0; i < 10; ++i) {
      auto row = view->insertContent(newRect(200, 30));
      row->x = 100;
      // Content is measured from its top left corner, so row i covers 30i to 30i + 30. With the
      // padding, row 0 starts at 160 on screen.
      row->y = 15 + 30.0 * i;
      // rowAt() recognises a row by this number, so other content in the view should not carry a
      // numeric userData.
      row->userData = i;
      rows.push_back(row);
    }
  }

  // The row under a content point, or -1.
  int rowAt(double x, double y) {
    // Takes the first hit that carries a number and skips the rest. A point cut off by the view's
    // clip hits no row and gives -1.
    for (const auto& hit : stage.hitTest(x, y)) {
      if (hit->userData.is_number()) {
        return hit->userData.get<int>();
      }
    }
    return -1;
  }
};

// Under the resting loop (run(), frames on demand) a flick still glides to rest: the glide asks for
// its frames, and once it rests so does the loop.
TEST_F(ScrollTest, AFlickGlidesToRestUnderTheRestingLoop) {
  Runtime& r = t.runtime();
  // The fixture's view without its runtime does not glide: this one does.
  view->removeSelf();
  ScrollViewOptions o;
  o.width = 200;
  o.height = 100;
  o.runtime = &r;
  view = stage.sceneLayer().insert(newScrollView(o));
  view->x = 160;
  view->y = 200;
  view->insertContent(newRect(200, 600))->y = 300;
  // Frame times are kept relative to this, so they compare directly with the timer delays below.
  const double origin = t.clock().nowMs();
  // A flick up, 60 units in 50 ms, from timers (the finger, as the window would deliver it).
  r.timers().after(100, [&] { stage.injectTouch(TouchPhase::began, 160, 240); });
  for (int i = 1; i <= 3; ++i) {
    // i is captured by value because the timers fire after the loop has ended. The moves come at
    // 116, 132 and 148 ms, to y 220, 200 and 180.
    r.timers().after(100 + 16.0 * i, [&, i] { stage.injectTouch(TouchPhase::moved, 160, 240 - 20 * i); });
  }
  double releasedAt = 0;
  r.timers().after(150, [&] {
    stage.injectTouch(TouchPhase::ended, 160, 180);
    releasedAt = t.clock().nowMs();
  });
  std::vector<double> frames;
  auto watch = r.onFrame([&](const FrameEvent& e) { frames.push_back(e.timeMs - origin); });
  // run() returns only on a requested exit, so this timer ends the test; 4 seconds leave the glide
  // time to finish.
  r.timers().after(4000, [&r] { r.requestExit(); });
  r.run();
  ASSERT_GT(releasedAt, 0);
  EXPECT_GT(view->scrollY(), 100) << "the flick carried on past where the finger left (60)";
  EXPECT_FALSE(view->isGliding());
  // Every frame from the release until the glide ended, then only the exit timer's.
  ASSERT_GE(frames.size(), 3U);
  // The last entry is the exit timer's frame, so the one before it is where the glide ended.
  const double restedAt = frames[frames.size() - 2];
  EXPECT_GT(restedAt, releasedAt - origin + 200) << "it glided a while";
  // Starts at 1 to have a predecessor and leaves out the last frame, which follows a long rest and
  // not a single frame interval.
  for (std::size_t i = 1; i + 1 < frames.size(); ++i) {
    if (frames[i] > releasedAt - origin) {
      EXPECT_NEAR(frames[i] - frames[i - 1], Runtime::kFrameMs, 1e-6) << "frame " << i;
    }
  }
  EXPECT_NEAR(frames.back(), 4000, Runtime::kFrameMs) << "the exit timer's frame";
}

TEST_F(ScrollTest, ClipsItsContentAndScrollsBetweenTopAndEnd) {
  // Content 300 high plus 20 of padding in a view of 100: 220 to scroll.
  EXPECT_DOUBLE_EQ(view->maxScrollY(), 220);
  EXPECT_EQ(rowAt(160, 165), 0);  // 15 below the view's top edge at 150: in the top padding row 0
  // 95 below the view's top, less 10 of padding, is content y 85, in row 2 (60 to 90).
  EXPECT_EQ(rowAt(160, 245), 2);
  EXPECT_EQ(rowAt(160, 255), -1) << "row 3 reaches here but the view's clip ends at 250";

  stage.injectTouch(TouchPhase::began, 160, 240);
  stage.injectTouch(TouchPhase::moved, 160, 180);  // drag up 60
  EXPECT_DOUBLE_EQ(view->scrollY(), 60);
  // The same point as before now shows content y 15 - 10 + 60 = 65, again row 2.
  EXPECT_EQ(rowAt(160, 165), 2);
  stage.injectTouch(TouchPhase::moved, 160, -400);  // far past the end
  EXPECT_DOUBLE_EQ(view->scrollY(), 220);
  // Still the same touch: the offset is held within 0 to 220 during the drag, not just on release.
  stage.injectTouch(TouchPhase::moved, 160, 900);  // far past the top
  EXPECT_DOUBLE_EQ(view->scrollY(), 0);
  stage.injectTouch(TouchPhase::ended, 160, 900);

  view->setVerticalScrollDisabled(true);
  stage.injectTouch(TouchPhase::began, 160, 240);
  stage.injectTouch(TouchPhase::moved, 160, 180);
  stage.injectTouch(TouchPhase::ended, 160, 180);
  EXPECT_DOUBLE_EQ(view->scrollY(), 0) << "scrolling switched off";
}

TEST_F(ScrollTest, ADragThatStartsOnAButtonInsideScrollsAndReleasesNothing) {
  int releases = 0;
  ButtonOptions o;
  o.label = "in";
  o.width = 100;
  o.height = 30;
  o.onRelease = [&](Button&, const TouchEvent&) { ++releases; };
  auto button = view->insertContent(newButton(stage, o));
  button->x = 100;
  // The view's top at 150 plus 10 of padding plus 45 gives 205.
  button->y = 45;  // over row 1, at content y 205
  stage.injectTouch(TouchPhase::began, 160, 205);
  // Moves 20 past the slop, far enough to turn the press into a scroll.
  stage.injectTouch(TouchPhase::moved, 160, 205 - Button::kScrollSlop - 20);
  stage.injectTouch(TouchPhase::ended, 160, 205 - Button::kScrollSlop - 20);
  EXPECT_EQ(releases, 0);
  // The whole distance is scrolled; the slop is not taken off.
  EXPECT_DOUBLE_EQ(view->scrollY(), Button::kScrollSlop + 20);
  // The button has moved up with the content, so the tap has to follow it.
  tap(160, 205 - view->scrollY());
  EXPECT_EQ(releases, 1) << "a plain tap on it still presses the button";
}

TEST_F(StageTest, TextFieldTakesTheKeyboardOnTapAndKeepsToItsLimit) {
  std::vector<std::string> phases;
  TextFieldOptions o;
  o.maxLength = 5;
  o.text = "abcdefgh";
  o.onEdit = [&](const std::string& phase, const std::string&) { phases.push_back(phase); };
  auto field = stage.sceneLayer().insert(newTextField(stage, o));
  field->x = 160;
  field->y = 100;
  EXPECT_EQ(field->text(), "abcde") << "the starting text is cut to the limit too";
  // Setting the text from code reports no phase: the list checked at the end starts with "began"
  // from the tap.
  field->setText("");

  stage.injectText("ignored");  // no field has the keyboard yet
  EXPECT_EQ(field->text(), "");
  tap(160, 100);
  ASSERT_TRUE(field->hasKeyboardFocus());
  struct Step {
    const char* text;  // typed, or null for a delete
    const char* result;
  };
  // The limit counts characters, not bytes: "abçd€" is five characters but eight bytes in UTF-8.
  // Input that only partly fits is cut, not refused, so "efg" after "abçd" adds just the "e".
  const std::vector<Step> steps = {
      {"ab", "ab"}, {"çd", "abçd"}, {"efg", "abçde"}, {"x", "abçde"}, {nullptr, "abçd"}, {"€", "abçd€"},
  };
  for (const auto& s : steps) {
    if (s.text) {
      stage.injectText(s.text);
    } else {
      stage.injectKey("deleteBackward");
    }
    EXPECT_EQ(field->text(), s.result) << (s.text ? s.text : "delete");
  }
  // Submitting also gives up the keyboard, which is why "submitted" is followed by "ended".
  stage.injectKey("submit");
  EXPECT_FALSE(field->hasKeyboardFocus());
  // "x" at the limit changed nothing, so it sent no "editing".
  EXPECT_EQ(phases, (std::vector<std::string>{"began", "editing", "editing", "editing", "editing", "editing",
                                              "submitted", "ended"}));
}

TEST_F(StageTest, ActivityIndicatorTurnsOnlyWhileAnimating) {
  auto spinner = stage.sceneLayer().insert(newActivityIndicator(stage));
  EXPECT_FALSE(spinner->isVisible);
  spinner->start();
  // Three steps take 249 ms, so 250 is just past the third and well short of a fourth at 332.
  t.advance(250);  // three steps of 83 ms
  EXPECT_EQ(spinner->step(), 3);
  EXPECT_TRUE(spinner->isVisible);
  spinner->stop();
  const double stoppedAt = spinner->rotation;
  t.advance(500);
  // Exact equality is right here: once stopped, nothing may touch the rotation, however much time
  // passes.
  EXPECT_EQ(spinner->rotation, stoppedAt);
  EXPECT_FALSE(spinner->isVisible);
}

TEST_F(StageTest, AlertCallsBackWithTheButtonNumberAndBlocksWhatIsBelow) {
  int tapsBelow = 0;
  auto below = stage.sceneLayer().insert(newRect(320, 480));
  below->x = 160;
  below->y = 240;
  below->addTapListener([&](const TapEvent&) { return ++tapsBelow > 0; });

  // Tries every button of alerts with one, two and three, six alerts in all, each closed before
  // the next opens.
  for (const std::size_t count : {1U, 2U, 3U}) {
    for (std::size_t pick = 0; pick < count; ++pick) {
      std::vector<AlertEvent> events;
      std::vector<std::string> labels = {"one", "two", "three"};
      labels.resize(count);
      auto alert = showAlert(
          stage, AlertOptions{"title", "message", labels, [&](const AlertEvent& e) { events.push_back(e); }});
      ASSERT_EQ(alert->buttons().size(), count);
      tap(5, 5);  // on the dim layer, far from the panel
      EXPECT_TRUE(events.empty());
      // The position is taken from the button itself because the layout depends on how many there
      // are.
      const Bounds b = alert->buttons()[pick]->contentBounds();
      tap((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
      ASSERT_EQ(events.size(), 1U) << count << " buttons, pick " << pick;
      EXPECT_EQ(events[0].action, "clicked");
      // Buttons are numbered from 1, which leaves 0 for a cancelled alert.
      EXPECT_EQ(events[0].index, static_cast<int>(pick) + 1);
      EXPECT_FALSE(alert->isOpen());
      EXPECT_TRUE(alert->isRemoved());
      // Cancelling after the click must not produce a second callback.
      alert->cancel();
      EXPECT_EQ(events.size(), 1U) << "a closed alert calls back once";
    }
  }
  // Checked once for all the rounds: neither the taps on the dim layer nor those on the buttons
  // reached the rect that fills the screen below.
  EXPECT_EQ(tapsBelow, 0);

  std::vector<AlertEvent> cancelled;
  auto alert =
      showAlert(stage, AlertOptions{"t", "", {}, [&](const AlertEvent& e) { cancelled.push_back(e); }});
  EXPECT_EQ(alert->buttons().size(), 1U) << "no buttons gives one";
  alert->cancel();
  ASSERT_EQ(cancelled.size(), 1U);
  EXPECT_EQ(cancelled[0].action, "cancelled");
  EXPECT_EQ(cancelled[0].index, 0);
}

}  // namespace
}  // namespace zarnick::platform
