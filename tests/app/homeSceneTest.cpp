// The main menu: the time-mode lock and its window, the ways through the tutorial, the back key, the
// corner buttons that act during the exit while the menu entries do not, and the like button's
// threshold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/standInScene.hpp"
#include "screens/homeScene.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::HomeScene;

// The whole game with stand-ins for the screens the menu leads to, on the menu once it has popped in.
struct HomeFixture {
  HomeFixture() {
    for (const char* name : {ui::scenes::tutorial, ui::scenes::packSelectQuest, ui::scenes::sizeSelectTime,
                             ui::scenes::settingsSelect, ui::scenes::about}) {
      standIns[name] = registerStandIn(t.scenes(), name);
    }
  }
  // A score that is to lift the lock must be set before this call, as the lock is decided when the
  // menu is created. The reference belongs to the scene and lasts no longer than it.
  HomeScene& open() {
    EXPECT_TRUE(t.open(ui::scenes::home));
    t.advance(1000);  // everything has popped in
    return *home();
  }
  HomeScene* home() { return dynamic_cast<HomeScene*>(t.scenes().scene(ui::scenes::home)); }
  // Taps the middle of the object's box through the app's touch input. The null assertion returns
  // from this helper alone: the failure is recorded and the test goes on.
  void tap(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Bounds box = object->contentBounds();
    t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  bool unlocked() { return t.app().stats().eventDidOccur(HomeScene::kUnlocked); }

  TestApp t;
  std::map<std::string, std::shared_ptr<StandInScene>> standIns;
};

TEST(HomeScene, TheLockIsLiftedByScoreAtCreateAndOtherwiseExplained) {
  struct Case {
    int score;
    bool locked;
  };
  // 199 and 200 stand on either side of the threshold.
  for (const Case c : {Case{199, true}, Case{200, false}}) {
    SCOPED_TRACE(c.score);
    HomeFixture f;
    f.t.app().progress().setScore(c.score);
    // Without this the unlocked entry would lead to the tutorial instead of sizeSelectTime.
    f.t.app().progress().setTutorialComplete();
    HomeScene& home = f.open();
    EXPECT_EQ(home.lockShown(), c.locked);
    EXPECT_EQ(f.unlocked(), !c.locked);
    f.tap(home.entry("compete"));
    f.t.advance(800);
    if (c.locked) {
      EXPECT_TRUE(f.t.app().kit().windows.isWindowOpen()) << "the lock window";
      EXPECT_TRUE(f.t.app().stats().eventDidOccur("UI Explain Time Mode Lock Popup Displayed"));
      EXPECT_TRUE(f.t.isShowing(ui::scenes::home)) << "no navigation while locked";
    } else {
      EXPECT_TRUE(f.t.isShowing(ui::scenes::sizeSelectTime));
    }
  }
}

TEST(HomeScene, TheLockMarkFollowsTheUnlockItself) {
  HomeFixture f;
  HomeScene& home = f.open();
  ASSERT_TRUE(home.lockShown());
  // Casual play (or a dare) lifts the lock while the menu stands; no "ui" event comes with it.
  f.t.runtime().bus().dispatch(Record{{"name", "gameplay"},
                                      {"mode", "Time Mode"},
                                      {"topic", "Lock"},
                                      {"event", "Unlocked"},
                                      {"params", Record{{"Reason", "dare"}}}});
  // No time is advanced after the dispatch, so the mark has to go while the event is being
  // handled.
  EXPECT_FALSE(home.lockShown());
}

TEST(HomeScene, BothPlayEntriesGoThroughTheTutorialUntilItIsComplete) {
  struct Case {
    const char* entry;
    bool tutorialComplete;
    const char* target;
    const char* selection;
  };
  // For example, "compete" before the tutorial opens the tutorial with sizeSelectTime as its
  // nextSceneName, so the player's choice survives the detour. A null selection means no detour is
  // expected; the "options" row shows that an unfinished tutorial does not hold up the settings.
  for (const Case c : {Case{"casual", false, ui::scenes::tutorial, ui::scenes::packSelectQuest},
                       Case{"compete", false, ui::scenes::tutorial, ui::scenes::sizeSelectTime},
                       Case{"casual", true, ui::scenes::packSelectQuest, nullptr},
                       Case{"options", false, ui::scenes::settingsSelect, nullptr}}) {
    SCOPED_TRACE(std::string(c.entry) + (c.tutorialComplete ? " after the tutorial" : ""));
    HomeFixture f;
    // Needed for the "compete" row, which would otherwise open the lock window and not navigate.
    f.t.app().progress().setScore(200);  // competitive play unlocked
    if (c.tutorialComplete) {
      f.t.app().progress().setTutorialComplete();
    }
    f.tap(f.open().entry(c.entry));
    f.t.advance(800);
    EXPECT_TRUE(f.t.isShowing(c.target));
    if (c.selection != nullptr) {
      const Record& entry = f.standIns[c.target]->entry;
      EXPECT_EQ(record::text(entry, "nextSceneName"), c.selection);
      EXPECT_TRUE(record::truthy(record::get(entry, "nextSceneParams"), "logo"));
    }
  }
}

TEST(HomeScene, TheBackKeyClosesTheTopWindowFirstAndThenLeavesTheApp) {
  HomeFixture f;
  HomeScene& home = f.open();
  // The score is left alone, so the lock holds and the tap opens a window rather than leaving the
  // menu.
  f.tap(home.entry("compete"));  // the lock window
  f.t.advance(800);
  ASSERT_TRUE(f.t.app().kit().windows.isWindowOpen());
  EXPECT_TRUE(f.t.key("back"));
  f.t.advance(500);
  EXPECT_FALSE(f.t.app().kit().windows.isWindowOpen());
  EXPECT_FALSE(f.t.runtime().exitRequested());
  EXPECT_TRUE(f.t.key("back"));
  EXPECT_TRUE(f.t.runtime().exitRequested());
}

TEST(HomeScene, DuringTheExitTheCornerButtonsActAndTheEntriesDoNot) {
  HomeFixture f;
  int syncs = 0;
  f.t.app().screens().homeHooks.sync = [&syncs] { ++syncs; };
  HomeScene& home = f.open();
  EXPECT_EQ(home.entryCount(), 5U) << "no more-games wall without an ad configuration";
  f.t.app().progress().setTutorialComplete();
  platform::Button* about = home.entry("about");
  platform::Button* sync = home.corner("buttonSync");
  ASSERT_NE(sync, nullptr);
  // Both places are measured while the menu is at rest, so the taps below aim at where the buttons
  // stood before the exit began.
  const platform::Bounds aboutBox = about->contentBounds();
  const platform::Bounds syncBox = sync->contentBounds();
  f.tap(home.entry("options"));
  ASSERT_TRUE(f.t.app().kit().storyboard.isSwitching());
  // 300 ms plus 33 ms for each of the 5 entries, 465 ms in all; the 800 ms further down outlast
  // it.
  EXPECT_DOUBLE_EQ(home.exitSceneTransitionTime, 300 + 33 * 5);
  f.t.tap((syncBox.xMin + syncBox.xMax) / 2, (syncBox.yMin + syncBox.yMax) / 2);
  f.t.tap((aboutBox.xMin + aboutBox.xMax) / 2, (aboutBox.yMin + aboutBox.yMax) / 2);
  EXPECT_EQ(syncs, 1);
  f.t.advance(800);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::settingsSelect));
  EXPECT_EQ(f.standIns[ui::scenes::about]->visits, 0);
}

TEST(HomeScene, TheLikeButtonShowsFromTheConfiguredNumberOfSolves) {
  for (const int solved : {24, 25}) {
    SCOPED_TRACE(solved);
    HomeFixture f;
    for (int i = 0; i < solved; ++i) {
      // The same ID is registered over and over, so the button's threshold goes by solves, not by
      // distinct IDs.
      f.t.app().progress().registerTimeModeSolve("s_4");
    }
    HomeScene& home = f.open();
    EXPECT_EQ(home.corner("buttonLike") != nullptr, solved >= 25);
  }
}

}  // namespace
}  // namespace zarnick::testkit
