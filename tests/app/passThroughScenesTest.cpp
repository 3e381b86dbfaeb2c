// The two pass-through scenes: the cut scene rebuilds the screen that led to it, and the interstitial
// scene forwards exactly once, whatever the ad reports and in whatever order.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/servedConfig.hpp"
#include "app/standInScene.hpp"
#include "screens/passThroughScenes.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"
#include "ui/templateScene.hpp"

namespace zarnick::testkit {
namespace {

using contracts::AdResult;
using contracts::AdStatus;

constexpr double kFrame = platform::Runtime::kFrameMs;

TEST(CutScene, RebuildsTheScreenThatLedToIt) {
  TestApp t;
  ASSERT_TRUE(t.open(ui::TemplateScene::kName));
  auto* scene = dynamic_cast<ui::TemplateScene*>(t.scenes().scene(ui::TemplateScene::kName));
  ASSERT_NE(scene, nullptr);
  t.advance(1000);  // the button pops in
  platform::Button* button = scene->button();
  ASSERT_NE(button, nullptr);
  // The tap goes to the middle of the button's bounds in content coordinates, wherever the layout
  // has put it.
  const platform::Bounds box = button->contentBounds();
  t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  ASSERT_EQ(scene->taps(), 1);
  // Kept only to compare addresses after the switch. It must not be dereferenced then, as the
  // scene has been built again.
  const platform::Button* before = scene->button();

  // The cut scene reads its target from a record inside the nextScene parameter, under the key
  // nextScene. The interstitial scene below uses nextSceneName instead.
  t.app().kit().storyboard.gotoScene(ui::scenes::cutScene,
                                     {.nextScene = Record{{"nextScene", ui::TemplateScene::kName},
                                                          {"nextSceneParams", Record{{"logo", true}}}}});
  // Runs frame by frame and stops as soon as the template scene shows, for at most 120 frames,
  // about two seconds of game time.
  for (int i = 0; i < 120 && !t.isShowing(ui::TemplateScene::kName); ++i) {
    t.advance(kFrame);
  }
  ASSERT_TRUE(t.isShowing(ui::TemplateScene::kName));
  // The tap counted above is the state that a mere return to the old screen would have kept.
  EXPECT_EQ(scene->taps(), 0) << "built afresh";
  EXPECT_NE(scene->button(), before);
  auto* cut = dynamic_cast<screens::CutScene*>(t.scenes().scene(ui::scenes::cutScene));
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(cut->forwards(), 1);
}

TEST(InterstitialScene, ForwardsOnceOnTheFirstClosingReport) {
  struct Case {
    const char* name;
    bool adAllowed;
    FakeAds::Script script;
    std::size_t requests;
  };
  // A script is the row of reports the fake ad gives for one request. Two reports may follow each
  // other, as with aborted and then failed, and the count of forwards must still end at 1.
  const Case cases[] = {
      {"no ad allowed: at once", false, {}, 0},
      {"dismissed", true, FakeAds::shownThen(AdStatus::dismissed), 1},
      {"a click, then the dismissal",
       true,
       {{AdStatus::displayed, "", ""}, {AdStatus::clicked, "", ""}, {AdStatus::dismissed, "", ""}},
       1},
      {"closed", true, FakeAds::shownThen(AdStatus::closed), 1},
      {"failed", true, FakeAds::failed("No network"), 1},
      {"aborted, then failed", true, {{AdStatus::aborted, "", ""}, {AdStatus::failed, "", "No fill"}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh app for each case starts the visits, forwards and ad requests from zero.
    TestApp t;
    auto target = registerStandIn(t.scenes(), ui::scenes::puzzleSelect);
    t.app().screens().shouldDisplayAd = [allowed = c.adAllowed](const std::string& type) {
      return allowed && type == "interstitial";
    };
    if (!c.script.empty()) {
      t.ads().script(c.script);
    }
    t.app().kit().storyboard.gotoScene(
        ui::scenes::interstitialScene,
        {.nextScene =
             Record{{"nextSceneName", ui::scenes::puzzleSelect},
                    {"nextSceneParams", Record{{"logo", true}, {"packID", "p_1"}, {"puzzleNum", 7}}}}});
    t.advance(500);
    EXPECT_TRUE(t.isShowing(ui::scenes::puzzleSelect));
    // Forwarding once is checked from both ends, by the target's visits here and by the scene's
    // own count below.
    EXPECT_EQ(target->visits, 1);
    EXPECT_EQ(record::text(target->entry, "packID"), "p_1");
    EXPECT_EQ(record::number(target->entry, "puzzleNum"), 7);
    EXPECT_EQ(t.ads().requests().size(), c.requests);
    auto* scene = dynamic_cast<screens::InterstitialScene*>(t.scenes().scene(ui::scenes::interstitialScene));
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->forwards(), 1);
  }
}

TEST(InterstitialScene, AConfigurationWithoutItsNameShowsNoAd) {
  HttpServer server;
  TestApp t;
  registerStandIn(t.scenes(), ui::scenes::sizeSelectTime);
  // Agrees to every ad, so the empty request list at the end can only come from the configuration.
  // That one is served before the scene opens and gives the interstitials a list of scenes and
  // nothing else.
  t.app().screens().shouldDisplayAd = [](const std::string&) { return true; };
  ASSERT_TRUE(serveConfig(
      t, server,
      Record{{"ads", Record{{"interstitials", Record{{"scenes", Record::array({"gameplayQuest"})}}}}}}));
  t.app().kit().storyboard.gotoScene(ui::scenes::interstitialScene,
                                     {.nextScene = Record{{"nextSceneName", ui::scenes::sizeSelectTime}}});
  t.advance(300);
  EXPECT_TRUE(t.isShowing(ui::scenes::sizeSelectTime));
  EXPECT_TRUE(t.ads().requests().empty());
}

}  // namespace
}  // namespace zarnick::testkit
