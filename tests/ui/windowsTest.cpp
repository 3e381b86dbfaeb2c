// Modal windows: sizes, the stack and the back key's closing order, buttons and their guard, events,
// and the content's phone-like scrolling.
#include <string>
#include <vector>

#include "kitFixture.hpp"
#include "ui/windows.hpp"

namespace zarnick::ui {
namespace {

using platform::TouchPhase;

// Time moves only as far as a test asks with frame() or until(), which lets the tests look at a
// window halfway through its animation.
class WindowsTest : public KitTest {
 protected:
  GraphicText graphicText{fonts, textures, t.runtime().log()};
  Windows windows{stage, animation, graphicText, textures, colors, nullptr, geometry};
  std::vector<std::string> events;
  // Records window events as text, such as "didShow" or "willClose external", so they can be
  // compared directly with the callback lists.
  platform::Subscription listening = t.bus().onEach("window", [this](const Record& e) {
    events.push_back(e["event"].get<std::string>() +
                     (e.contains("reason") ? " " + e["reason"].get<std::string>() : ""));
  });

  // Two bounds points, at 0 and at height, give the group its height without drawing anything.
  static std::shared_ptr<platform::Group> contentOf(double height) {
    auto content = platform::newGroup();
    content->insert(platform::newBoundsPoint(140, 0));
    content->insert(platform::newBoundsPoint(140, height));
    return content;
  }
  // The returned pointer keeps the window object alive after it closes, so a test can still ask
  // whether it was removed.
  std::shared_ptr<WindowObject> open(WindowOptions options) {
    auto window = windows.make(std::move(options));
    window->show();
    return window;
  }
  // Converts the object's origin to stage coordinates and taps there, instead of calling the
  // button's handler, so a guard or a layer above can still block it.
  void press(const platform::DisplayObject& object) {
    const auto p = object.localToContent({0, 0});
    tap(p.x, p.y);
  }
};

TEST_F(WindowsTest, HeightsFollowTheContentTheBarAndTheCap) {
  struct Case {
    double content;
    std::vector<WindowButtonSpec> buttons;
    std::optional<std::string> defaultButton;
    bool isFixed;
    double area, window;
    bool scrolls;
  };
  // The area is the content plus 16, cut where the window would pass 312. The rest of the window
  // takes 78 with buttons, 82 with a caption and 55 with none, so the limits are 234, 230 and 257.
  // A content of 217 gives 233 and does not scroll; 218 gives exactly 234 and does. A fixed window
  // ignores the cap: 300 + 16 + 78 = 394.
  const std::vector<Case> cases = {
      {100, {}, "ok", false, 116, 194, false},
      {300, {{.label = "go"}}, std::nullopt, false, 234, 312, true},
      {300, {{.label = "go"}}, std::nullopt, true, 316, 394, false},
      {218, {{.label = "go"}}, std::nullopt, false, 234, 312, true},
      {217, {{.label = "go"}}, std::nullopt, false, 233, 311, false},
      {300, {{.label = "buy", .caption = "best"}}, std::nullopt, false, 230, 312, true},
      {300, {}, std::nullopt, false, 257, 312, true},
      {20, {}, std::nullopt, false, 36, 91, false},
  };
  for (const Case& c : cases) {
    auto w = windows.make({.title = "sizes",
                           .content = contentOf(c.content),
                           .buttons = c.buttons,
                           .defaultButtonLabel = c.defaultButton,
                           .isFixed = c.isFixed});
    EXPECT_EQ(w->contentAreaHeight(), c.area) << c.content;
    EXPECT_EQ(w->windowHeight(), c.window) << c.content;
    EXPECT_EQ(!w->scrollView().isVerticalScrollDisabled(), c.scrolls) << c.content;
    EXPECT_FALSE(w->isVisible);
    // Making a window does not show it or put it on the stack, so its sizes can be read
    // beforehand.
    EXPECT_FALSE(windows.isWindowOpen());
  }
}

TEST_F(WindowsTest, ShowPopsInThenActivatesAndHideClosesWithItsReason) {
  std::vector<std::string> calls;
  auto w = open({.title = "hello",
                 .content = contentOf(50),
                 .defaultButtonLabel = "ok",
                 .onWillShow = [&] { calls.emplace_back("willShow"); },
                 .onDidShow = [&] { calls.emplace_back("didShow"); },
                 .onWillClose = [&](const std::string& r) { calls.push_back("willClose " + r); },
                 .onDidClose = [&](const std::string& r) { calls.push_back("didClose " + r); }});
  EXPECT_TRUE(windows.isWindowOpen());
  // The window counts as open from the call to show, but takes no input until its pop-in ends,
  // between 740 and 770 here.
  EXPECT_FALSE(w->isActive());
  until(740);
  EXPECT_FALSE(w->isActive());
  until(770);
  EXPECT_TRUE(w->isActive());
  EXPECT_EQ(w->background().alpha, 1);
  windows.hide(w.get());
  windows.hide(w.get());  // closing already: nothing more
  EXPECT_FALSE(w->isActive());
  // It leaves the stack as soon as closing starts, while removal waits for the closing animation.
  EXPECT_FALSE(windows.isWindowOpen());
  until(1100);
  EXPECT_TRUE(w->isRemoved());
  const std::vector<std::string> expected = {"willShow", "didShow", "willClose external",
                                             "didClose external"};
  EXPECT_EQ(calls, expected);
  // The bus has to report the same steps in the same order as the callbacks, with the same
  // reasons.
  EXPECT_EQ(events, expected);
}

TEST_F(WindowsTest, ShowingAShownWindowAgainChangesNothing) {
  auto w = open({.title = "once", .content = contentOf(50)});
  until(300);
  w->show();
  windows.show(w.get());
  // Neither way of showing it again, through the window or through the manager, may add a second
  // stack entry; one hideTop then has to be enough.
  EXPECT_EQ(windows.openCount(), 1U);
  windows.hideTop();
  EXPECT_FALSE(windows.isWindowOpen());
  // Well past the end of the pop-in, so an activation that was still pending would have shown up
  // as "didShow".
  until(2000);
  // Closed during its pop-in: it never became active.
  EXPECT_EQ(events, (std::vector<std::string>{"willShow", "willClose external", "didClose external"}));
  // A closed window does not come back either.
  w->show();
  EXPECT_FALSE(windows.isWindowOpen());
}

TEST_F(WindowsTest, TheStackClosesNewestFirstAndAWindowBelowMayCloseOnItsOwn) {
  auto older = open({.title = "older", .content = contentOf(50)});
  auto newer = open({.title = "newer", .content = contentOf(50)});
  EXPECT_EQ(windows.top(), newer.get());
  // Closing a window from the middle takes out that one alone, and the newer one stays on top.
  windows.hide(older.get());
  EXPECT_TRUE(windows.isWindowOpen());
  EXPECT_EQ(windows.top(), newer.get());
  windows.hideTop();
  EXPECT_FALSE(windows.isWindowOpen());
  windows.hideTop();  // an empty stack: nothing
  until(2000);
  EXPECT_TRUE(older->isRemoved());
  EXPECT_TRUE(newer->isRemoved());

  auto first = open({.title = "first", .content = contentOf(50)});
  auto second = open({.title = "second", .content = contentOf(50)});
  events.clear();
  windows.hideTop();
  // No time has passed, so "didClose" is still to come; the next window is already on top without
  // waiting for it.
  EXPECT_EQ(events, (std::vector<std::string>{"willClose external"}));
  EXPECT_EQ(windows.top(), first.get());
  windows.hideTop();
  EXPECT_FALSE(windows.isWindowOpen());
}

TEST_F(WindowsTest, ButtonsActOnlyWhileActiveAndCloseByTheirOnTap) {
  int kept = 0;
  std::string closedBy;
  auto w = open({.title = "choose",
                 .content = contentOf(50),
                 .buttons = {{.label = "stay",
                              .onTap =
                                  [&] {
                                    ++kept;
                                    // Returning false keeps the window open. The second button has
                                    // no onTap, and tapping it closes the window with the reason
                                    // "action".
                                    return false;
                                  }},
                             {.label = "go"}},
                 .onWillClose = [&](const std::string& r) { closedBy = r; }});
  ASSERT_EQ(w->buttons().size(), 2U);
  until(500);  // still popping in
  press(*w->buttons()[0]);
  press(*w->buttons()[1]);
  // Both taps landed before activation, so neither the handler nor the close may have run.
  EXPECT_EQ(kept, 0);
  EXPECT_TRUE(closedBy.empty());
  until(800);
  press(*w->buttons()[0]);
  EXPECT_EQ(kept, 1);
  EXPECT_TRUE(windows.isWindowOpen());
  press(*w->buttons()[1]);
  EXPECT_EQ(closedBy, "action");
  EXPECT_FALSE(windows.isWindowOpen());
  // Neighbours overlap by 5, the row centred on the window.
  const double w0 = w->buttons()[0]->width();
  EXPECT_EQ(w->buttons()[1]->x - w->buttons()[0]->x, w0 - 5);
  EXPECT_EQ(w->buttons()[0]->x, -w->buttons()[1]->x);
}

TEST_F(WindowsTest, TheCloseButtonCancelsAndTheDimLayerSwallowsTouches) {
  int under = 0;
  // Covers the stage area around the point tapped below, so a tap that got past the window's layer
  // would be counted.
  auto below = stage.sceneLayer().insert(platform::newRect(320, 480));
  below->x = 160;
  below->y = 240;
  below->addTapListener([&](const platform::TapEvent&) {
    ++under;
    return true;
  });
  std::string closedBy;
  auto w = open(
      {.title = "x", .content = contentOf(50), .onWillClose = [&](const std::string& r) { closedBy = r; }});
  until(800);
  tap(10, 10);
  EXPECT_EQ(under, 0);
  ASSERT_NE(w->closeButton(), nullptr);
  EXPECT_EQ(w->closeButton()->x, 146 - 5 - 16);
  // Positions are measured from the window's centre. This window is 50 + 16 + 55 = 121 high, so
  // the button sits at -60.5 + 18 = -42.5.
  EXPECT_EQ(w->closeButton()->y, -w->windowHeight() / 2 + 18);
  press(*w->closeButton());
  EXPECT_EQ(closedBy, "cancel");
  until(1200);
  // The same tap reaches the rectangle once the window is gone, which proves that the earlier 0
  // came from the dim layer.
  tap(10, 10);
  EXPECT_EQ(under, 1);
}

TEST_F(WindowsTest, HeldBackButtonsWaitForShowButtons) {
  auto w = open({.title = "later",
                 .content = contentOf(50),
                 .buttons = {{.label = "now"}, {.label = "later", .delay = true}},
                 .delayCloseButton = true});
  until(800);
  // The window is active by now, yet the held-back parts stay hidden; activation alone does not
  // bring them out.
  EXPECT_FALSE(w->closeButton()->isVisible);
  EXPECT_TRUE(w->buttons()[0]->isVisible);
  EXPECT_FALSE(w->buttons()[1]->isVisible);
  w->showButtons();
  until(900);
  EXPECT_TRUE(w->closeButton()->isVisible);
  EXPECT_TRUE(w->buttons()[1]->isVisible);
  until(1700);
  // Checked later than visibility, when the button has had time to reach full size.
  EXPECT_EQ(w->buttons()[1]->xScale, 1);
}

TEST_F(WindowsTest, ShowAlertGivesAnOkButtonAndMarginsAroundTheMessage) {
  windows.showAlert({.title = "note", .message = "the message"});
  WindowObject* w = windows.top();
  ASSERT_NE(w, nullptr);
  // The alert was given no buttons, so it adds one itself; the second alert below brings two and
  // gets no extra.
  ASSERT_EQ(w->buttons().size(), 1U);
  EXPECT_EQ(w->buttons()[0]->label(), "ok");
  auto& content = w->scrollView().content().child(0);
  // Lays out the same message separately, so the expected height follows the font's real
  // measurements and not a fixed number.
  const double textHeight = platform::newText(fonts, {"the message", "vadovezad", 15, 260})->height();
  EXPECT_NEAR(content->height(), textHeight + 20, 1e-9);
  windows.showAlert({.title = "two", .buttons = {{.label = "a"}, {.label = "b"}}, .message = "m"});
  EXPECT_EQ(windows.top()->buttons().size(), 2U);
}

TEST_F(WindowsTest, ContentGlidesAfterAFlickAndItsEdgesSpringBack) {
  auto w = open({.title = "long", .content = contentOf(600), .defaultButtonLabel = "ok"});
  until(800);
  platform::ScrollView& view = w->scrollView();
  ASSERT_FALSE(view.isVerticalScrollDisabled());
  const double max = view.maxScrollY();
  // Content plus padding less the visible area: 616 - 234 = 382.
  EXPECT_NEAR(max, 600 + 16 - 234, 1e-9);
  // A flick up: 60 units in 50 ms, then let go.
  stage.injectTouch(TouchPhase::began, 160, 300);
  for (int i = 1; i <= 3; ++i) {
    // A frame between moves makes time pass, so the drag has a speed to glide on.
    frame();
    stage.injectTouch(TouchPhase::moved, 160, 300 - 20 * i);
  }
  stage.injectTouch(TouchPhase::ended, 160, 240);
  // The finger went from 300 up to 240, and inside the limits the content follows one to one: 60.
  EXPECT_NEAR(view.scrollY(), 60, 1e-9);
  EXPECT_TRUE(view.isGliding());
  until(now() + 200);
  const double carried = view.scrollY();
  EXPECT_GT(carried, 100);
  until(now() + 3000);
  EXPECT_FALSE(view.isGliding());
  EXPECT_GE(view.scrollY(), carried);
  // The glide has to stop by itself within the content and not run past its end.
  EXPECT_LE(view.scrollY(), max);

  // Dragging down past the top gives half the drag, then springs back.
  view.scrollToY(0);
  stage.injectTouch(TouchPhase::began, 160, 200);
  frame();
  stage.injectTouch(TouchPhase::moved, 160, 280);
  // The finger moved down 80 from the top edge, and half of that goes past it: -40.
  EXPECT_NEAR(view.scrollY(), -40, 1e-9);
  // Resting the finger before letting go separates the spring back from a flick.
  until(now() + 500);
  stage.injectTouch(TouchPhase::ended, 160, 280);
  until(now() + 1000);
  // Exactly 0: the spring has to finish on the edge and not merely come close to it.
  EXPECT_EQ(view.scrollY(), 0);
  EXPECT_FALSE(view.isGliding());
}

}  // namespace
}  // namespace zarnick::ui
