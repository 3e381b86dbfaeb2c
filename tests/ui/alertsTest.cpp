// Banner alerts: durations, the queue and its gap, hideAll, taps, large and scrolling banners.
#include <memory>
#include <string>
#include <vector>

#include "kitFixture.hpp"
#include "ui/alerts.hpp"

namespace zarnick::ui {
namespace {

class AlertsTest : public KitTest {
 protected:
  GraphicText graphicText{fonts, textures, t.runtime().log()};
  Alerts alerts{stage, tweens, graphicText, colors, geometry};

  // The text of the banner on screen (its one line), or "" when none.
  std::string shown() {
    platform::Group* banner = alerts.current();
    if (!banner || banner->numChildren() < 3) {
      return "";
    }
    auto& line = static_cast<platform::Group&>(*banner->child(2));
    return static_cast<platform::Text&>(*line.child(0)).text();
  }
};

TEST(AlertDurations, GrowWithTheWordsBetweenThreeAndEightSeconds) {
  struct Case {
    std::string message;
    bool isLarge;
    double ms;
  };
  const std::vector<Case> cases = {
      {"oops, something went wrong - please try again", false, 5040},
      {"two words", false, 3000},
      {"", false, 3000},
      {"one two three four five", false, 3150},
      {"  spaced\tout\n words  ", false, 3000},
      {"a b c d e f g h i j k l m", false, 8000},
      {"a b c d e f g h i j k l", false, 7560},
      {"25##{\"key\":\"coin\",\"widthFactor\":1}## free coins!", false, 3000},
      {"short", true, 8000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Alerts::durationOf({.message = c.message, .isLarge = c.isLarge}), c.ms) << c.message;
  }
}

TEST_F(AlertsTest, BannersShowInOrderEachAfterTheSlideOutAndTheGap) {
  std::vector<double> displayed;
  for (const char* message : {"first banner", "second banner", "third banner"}) {
    alerts.show({.message = message, .onDisplay = [&] { displayed.push_back(now()); }});
  }
  EXPECT_EQ(shown(), "first banner");
  EXPECT_EQ(alerts.queued(), 2U);
  // In at the top of the visible area after its 500 ms slide.
  EXPECT_EQ(alerts.current()->y, 14 - 28);
  until(520);
  EXPECT_EQ(alerts.current()->y, 14);
  until(3800);
  EXPECT_EQ(shown(), "");
  until(4000);
  EXPECT_EQ(shown(), "second banner");
  until(12000);
  EXPECT_EQ(shown(), "");
  ASSERT_EQ(displayed.size(), 3U);
  // Shown 3000 ms, slid out in 300 ms, then 600 ms of gap; frames round each step up.
  EXPECT_EQ(displayed[0], 0);
  EXPECT_NEAR(displayed[1], 3900, 50);
  EXPECT_NEAR(displayed[2], 7800, 100);
  EXPECT_FALSE(alerts.isRunning());
  EXPECT_EQ(stage.overlayLayer().numChildren(), 0U);
}

TEST_F(AlertsTest, HideAllSlidesOutAndDropsTheQueue) {
  alerts.show({.message = "one"});
  alerts.show({.message = "two"});
  until(1000);
  platform::Group* banner = alerts.current();
  alerts.hideAll();
  EXPECT_EQ(alerts.queued(), 0U);
  EXPECT_FALSE(alerts.isRunning());
  until(1290);
  EXPECT_EQ(stage.overlayLayer().numChildren(), 1U);
  EXPECT_LT(banner->y, 14);
  until(1320);
  EXPECT_EQ(stage.overlayLayer().numChildren(), 0U);
  until(20000);
  EXPECT_EQ(stage.overlayLayer().numChildren(), 0U);
}

TEST_F(AlertsTest, TheOldBannersTimerNeverEndsABannerShownAfterHideAll) {
  alerts.show({.message = "old one"});
  until(2900);
  alerts.hideAll();
  alerts.show({.message = "new one"});
  // The old banner would have ended at 3000 and its gap at 3900.
  until(5800);
  EXPECT_EQ(shown(), "new one");
  EXPECT_EQ(alerts.current()->y, 14);
  until(6300);
  EXPECT_EQ(shown(), "");
  until(7000);
  EXPECT_EQ(stage.overlayLayer().numChildren(), 0U);
}

// Alerts gone at any moment of a banner's life: nothing of theirs calls back into them later (under
// the address sanitizer a call into the gone object fails the test), and no queued banner shows.
TEST_F(AlertsTest, NothingCallsIntoAlertsThatHaveGone) {
  const std::string longLine = "a line far too long to fit across the banner, so it scrolls along to its end";
  for (const double goneAt : {100.0, 1000.0, 2500.0, 3100.0, 3500.0, 4200.0}) {
    SCOPED_TRACE(goneAt);
    const double start = now();
    int displayed = 0;
    auto shortLived = std::make_unique<Alerts>(stage, tweens, graphicText, colors, geometry);
    shortLived->show({.message = longLine, .onDisplay = [&] { ++displayed; }});
    shortLived->show({.message = "next banner", .onDisplay = [&] { ++displayed; }});
    until(start + goneAt);
    const int before = displayed;
    shortLived.reset();
    until(start + goneAt + 20000);
    EXPECT_EQ(displayed, before);
    // The banner left on screen goes with the next case.
    while (stage.overlayLayer().numChildren() > 0) {
      stage.overlayLayer().child(0)->removeSelf();
    }
  }
}

TEST_F(AlertsTest, ATapCallsOnTapOnceAndIsConsumed) {
  int taps = 0;
  alerts.show({.message = "tap me", .onTap = [&] { ++taps; }});
  until(600);
  tap(160, 10);
  tap(160, 10);
  EXPECT_EQ(taps, 1);
}

TEST_F(AlertsTest, LargeBannersStackTheirLinesAndStayEightSeconds) {
  alerts.show({.isLarge = true, .lines = {"one", "two", "three"}, .isBold = true});
  platform::Group* banner = alerts.current();
  ASSERT_EQ(banner->numChildren(), 5U);
  EXPECT_EQ(banner->child(0)->height(), 50);
  EXPECT_EQ(banner->child(2)->y, -18);
  EXPECT_EQ(banner->child(3)->y, 0);
  EXPECT_EQ(banner->child(4)->y, 18);
  EXPECT_EQ(static_cast<platform::Shape&>(*banner->child(1)).fill, colors.alert().dark.bkg);
  EXPECT_EQ(static_cast<platform::Shape&>(*banner->child(0)).fill, colors.alert().dark.border);
  until(7900);
  EXPECT_EQ(alerts.current(), banner);
  until(8100);
  EXPECT_EQ(alerts.current(), nullptr);
}

TEST_F(AlertsTest, ALongLineWaitsThenScrollsToItsRightEdgeAndRests) {
  const std::string message = "this message is far too long to fit on one banner line at all";  // 13 words
  alerts.show({.message = message});
  auto& line = *alerts.current()->child(2);
  const double w = line.width();
  ASSERT_GT(w, 312);
  const double start = -160 + 4 + w / 2, end = 160 - 4 - w / 2;
  EXPECT_EQ(line.x, start);
  until(2250);
  EXPECT_EQ(line.x, start);
  until(2400);
  EXPECT_LT(line.x, start);
  // 8000 - 3800 ms of scrolling from 2250.
  until(6480);
  EXPECT_EQ(line.x, end);
  until(7900);
  EXPECT_EQ(line.x, end);
}

TEST_F(AlertsTest, TheErrorBanner) {
  alerts.showErrorAlert();
  EXPECT_EQ(shown(), "oops, something went wrong - please try again");
  until(5000);
  EXPECT_NE(alerts.current(), nullptr);
  until(5100);
  EXPECT_EQ(alerts.current(), nullptr);
}

}  // namespace
}  // namespace zarnick::ui
