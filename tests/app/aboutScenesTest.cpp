// The about page and the two text pages: which rows act when, where each leads, the outside links
// through the hooks and the system browser (only the build's web addresses), the version line, and
// the back key of each page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/aboutScenes.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::AboutScene;

// Puts hook calls and "ui" events into one list, so a test can check their order relative to each
// other. The callbacks capture this, so a fixture must stay where it was built. The subscription
// is declared last and therefore destroyed first, while the list it writes to still exists.
struct AboutFixture {
  AboutFixture() {
    screens::ServiceHooks& hooks = t.app().screens().serviceHooks;
    hooks.openRatingScreen = [this] { calls.emplace_back("rating"); };
    hooks.openFanPage = [this] { calls.emplace_back("fanPage"); };
    hooks.showEmailPopup = [this] { calls.emplace_back("mail"); };
    uiEvents = t.runtime().bus().onEach(
        "ui", [this](const Record& event) { calls.push_back("ui " + record::text(event, "element")); });
  }
  AboutScene& open() {
    EXPECT_TRUE(t.open(ui::scenes::about));
    t.advance(1500);  // every row has popped in
    return *about();
  }
  // Looks the scene up anew at each call, and gives null when the name leads to no scene or to one
  // of another type.
  AboutScene* about() { return dynamic_cast<AboutScene*>(t.scenes().scene(ui::scenes::about)); }
  // Taps the middle of the object's bounds as they are at this moment, so a row that is sliding is
  // still hit.
  void tap(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Bounds box = object->contentBounds();
    t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  platform::Button* row(std::size_t i) { return about()->rows().at(i); }

  TestApp t;
  std::vector<std::string> calls;
  platform::Subscription uiEvents;
};

TEST(AboutPage, WebAddressesAreHttpOrHttpsWithAHost) {
  struct Case {
    const char* url;
    bool web;
  };
  for (const Case c :
       {Case{"http://zarnick.invalid/resources/credits.html", true},
        Case{"HTTPS://twitter.invalid/zarnick", true}, Case{"https://", false},
        Case{"http:///etc/passwd", false}, Case{"file:///etc/passwd", false},
        Case{"mailto:someone@zarnick.invalid", false}, Case{"javascript:alert(1)", false}, Case{"", false},
        Case{"http://a b", false}, Case{"-http://x", false}, Case{"httpx://x", false}}) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(screens::isWebAddress(c.url), c.web);
  }
}

TEST(AboutPage, EachRowLeadsWhereItSaysWithItsEvent) {
  AboutFixture f;
  AboutScene& about = f.open();
  ASSERT_EQ(about.rows().size(), 6U);
  const std::vector<std::string> labels = {"how to play", "rate the game", "facebook",
                                           "twitter",     "contact us",    "credits"};
  for (std::size_t i = 0; i < labels.size(); ++i) {
    EXPECT_EQ(about.rows()[i]->label(), labels[i]);
  }
  // Starts at 1 because row 0 leaves the page; it is tapped last, once the others are checked.
  for (std::size_t i = 1; i < labels.size(); ++i) {
    f.tap(f.row(i));
  }
  const core::BuildInfo& info = f.t.app().core().info;
  // The rating row calls its hook with no "ui" event, while the facebook and contact rows send
  // their event before the hook. The twitter and credits rows call no hook: their addresses show
  // up in openedUrls() instead.
  EXPECT_EQ(f.calls, (std::vector<std::string>{"rating", "ui Visit Facebook", "fanPage", "ui Visit Twitter",
                                               "ui Send Email", "mail", "ui View Credits"}));
  EXPECT_EQ(f.t.openedUrls(), (std::vector<std::string>{info.twitterURL, info.creditsURL}));
  EXPECT_EQ(info.creditsURL, info.websiteURL + "/resources/credits.html");
  f.tap(f.row(0));
  f.t.advance(800);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::instructions));
}

TEST(AboutPage, OutsideLinksActDuringTheExitButHowToPlayDoesNot) {
  AboutFixture f;
  ASSERT_TRUE(f.t.open(ui::scenes::home));
  f.t.app().kit().storyboard.gotoScene(ui::scenes::about);
  f.t.advance(700);  // the home screen has left; the about rows pop in from 133 ms
  ASSERT_EQ(f.t.scenes().currentSceneName(), ui::scenes::about);
  // Gives the rows time to pop in, so that the taps below find them in place.
  f.t.advance(400);
  ASSERT_TRUE(f.about()->isActive);
  // During the exit: the back key begins the switch home.
  EXPECT_TRUE(f.t.key("back"));
  // Confirms that the exit has begun and the page is still there; otherwise the two taps would not
  // test the exit at all.
  ASSERT_FALSE(f.about()->isActive);
  f.tap(f.row(3));  // twitter
  f.tap(f.row(0));  // how to play: ignored
  // One address from the twitter row. That the home page shows at the end proves the tap on row 0
  // did not redirect the switch.
  EXPECT_EQ(f.t.openedUrls().size(), 1U);
  f.t.advance(1000);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::home));
}

TEST(AboutPage, TheVersionLineNamesTheRunningVersionAndSlidesIntoPlace) {
  AboutFixture f;
  ASSERT_TRUE(f.t.open(ui::scenes::about));
  platform::Text* line = f.about()->versionLine();
  ASSERT_NE(line, nullptr);
  // Read before any time is advanced, while the line is still at its lower starting point. y grows
  // downwards, so start minus the final y is positive for a rise.
  const double start = line->y;
  f.t.advance(1000);
  EXPECT_EQ(line->text(), "version " + f.t.app().core().info.appVersion + ", " + AboutScene::kNotice);
  EXPECT_EQ(f.t.app().core().info.appVersion, "1.7.1");
  EXPECT_NEAR(start - line->y, AboutScene::kVersionSlide, 1) << "it rose into place";
  const platform::Bounds box = line->contentBounds();
  const core::ScreenGeometry& g = f.t.app().kit().geometry;
  EXPECT_LE(box.xMax, g.BR.x);
  // Together with the check above, the right edge must lie within the last 10 units before the
  // screen's edge.
  EXPECT_GT(box.xMax, g.BR.x - 10) << "at the bottom right";
  EXPECT_LE(box.yMax, g.BR.y);
}

TEST(AboutPage, TheBackKeyOfEachPage) {
  struct Case {
    const char* page;
    const char* backTo;
  };
  for (const Case c :
       {Case{ui::scenes::about, ui::scenes::home}, Case{ui::scenes::instructions, ui::scenes::about},
        Case{ui::scenes::packsExplanation, ui::scenes::about}}) {
    SCOPED_TRACE(c.page);
    // A new game for each case, so no page inherits the scene history of the one before.
    TestApp t;
    ASSERT_TRUE(t.open(c.page));
    EXPECT_TRUE(t.key("back"));
    t.advance(1000);
    EXPECT_TRUE(t.isShowing(c.backTo));
  }
}

TEST(AboutPage, TheTextPagesLinesAndWhatsNewOkLeadsHome) {
  TestApp t;
  ASSERT_TRUE(t.open(ui::scenes::instructions));
  auto* instructions = dynamic_cast<screens::InstructionsScene*>(t.scenes().scene(ui::scenes::instructions));
  ASSERT_NE(instructions, nullptr);
  // The count includes the empty lines. Indexes start at 0, so lines()[3] is the fourth line and
  // the empty third one is at index 2.
  ASSERT_EQ(instructions->lines().size(), 11U);
  EXPECT_EQ(instructions->lines()[3].get()->text(), "- earn more points and stars by");
  // An empty line makes a shorter gap than a written one.
  auto top = [&](std::size_t i) { return instructions->lines()[i].get()->contentBounds().yMin; };
  const double written = top(4) - top(3);
  // Spans two steps, one of them the empty line. If written lines were 20 apart, a full-height
  // empty line would make this 40 and a skipped one 20; the checks want a value strictly between.
  const double afterEmpty = top(3) - top(1);  // over the empty line 3
  EXPECT_LT(afterEmpty, 2 * written);
  EXPECT_GT(afterEmpty, written);

  ASSERT_TRUE(t.open(ui::scenes::packsExplanation));
  auto* news = dynamic_cast<screens::PacksExplanationScene*>(t.scenes().scene(ui::scenes::packsExplanation));
  ASSERT_NE(news, nullptr);
  EXPECT_EQ(news->lines().size(), 10U);
  // Its longest lines are taken smaller where the screen is too narrow for them, never cut off.
  t.advance(1500);
  for (const auto& line : news->lines()) {
    EXPECT_LE(line.get()->contentBounds().xMax, t.app().kit().geometry.BR.x) << line.get()->text();
  }
  // With no back button on the page, "ok" is the button that leads on. It goes home, whereas the
  // back key goes to the about page.
  EXPECT_EQ(news->backButton(), nullptr);
  EXPECT_EQ(news->balanceBar(), nullptr);
  t.advance(1500);
  // Measured only after the waiting time, since the button's place is compared with its final one
  // and the tap uses the same box.
  const platform::Bounds box = news->okButton()->contentBounds();
  EXPECT_NEAR(box.yMax, t.app().kit().geometry.BR.y - screens::PacksExplanationScene::kOkAboveBottom, 1);
  t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  t.advance(1000);
  EXPECT_TRUE(t.isShowing(ui::scenes::home));
}

}  // namespace
}  // namespace zarnick::testkit
