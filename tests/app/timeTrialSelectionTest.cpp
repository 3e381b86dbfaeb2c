// The size selection of competitive play in the whole game, headless: the best scores and the notes
// by device, the dare counts following the dare service while on view only, the giant-size warning,
// the energy check and the question that starts a round.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "play/sizeSelect.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using play::SizeSelectScene;

// The cast to a reference throws std::bad_cast if another type of scene holds this name, so a
// wrong registration ends the test at once. The scene is looked up again on each call, so no test
// keeps a stale reference across a scene change.
SizeSelectScene& sizeSelect(TestApp& t) {
  return dynamic_cast<SizeSelectScene&>(*t.scenes().scene(SizeSelectScene::kName));
}

// Taps are aimed at screen positions, so they pass through the app's own input handling instead of
// calling a button's handler. Bounds of 10 to 50 on x give 30.
platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// An unknown id throws, which gtest reports as a failure, so callers need no null check. The
// reference points into the scene's own list and is good only as long as that list stands.
const SizeSelectScene::SizeButton& buttonOf(TestApp& t, const std::string& timeModeID) {
  for (const auto& button : sizeSelect(t).buttons()) {
    if (button.timeModeID == timeModeID) {
      return button;
    }
  }
  throw std::logic_error("no button for " + timeModeID);
}

// Takes the place of a destination scene. Params are recorded in create, not in enter, so the size
// of entries counts creations and entries[0] holds what the first one was given. The overrides
// have to keep the inherited isActive up to date themselves.
struct RecordingScene : platform::Scene {
  void create(platform::Group& /*view*/, const Record& params) override { entries.push_back(params); }
  void enter(const Record& /*params*/) override { isActive = true; }
  void exit(const Record& /*params*/) override { isActive = false; }
  std::vector<Record> entries;
};

app::Options onDevice(const std::string& device) {
  app::Options options;
  options.device = device;
  return options;
}

TEST(SizeSelection, ANewPlayerSeesZerosAndThePhoneNotesOnTheGiantSizes) {
  struct Case {
    std::string device;
    std::string note;  // empty: no size carries one
  };
  // The empty note of the tablet case turns the check below around: there even the giant sizes
  // must have no note object.
  for (const Case& c : std::vector<Case>{
           {"iphone-640x1136", "best on iPad"}, {"android-phone", "best on tablet"}, {"ipad-768x1024", ""}}) {
    // A new app for each device, because the device is fixed at construction and no score may
    // carry over between cases.
    TestApp t(onDevice(c.device));
    ASSERT_TRUE(t.open(SizeSelectScene::kName));
    SizeSelectScene& scene = sizeSelect(t);
    ASSERT_NE(scene.subheader(), nullptr);
    EXPECT_EQ(scene.subheader()->text(), "high score: 0") << c.device;
    ASSERT_EQ(scene.buttons().size(), 9U);
    const std::vector<std::string> names = {"4x4", "5x5",   "6x6",   "7x7",  "8x8",
                                            "9x9", "10x10", "11x11", "12x12"};
    for (std::size_t i = 0; i < 9; ++i) {
      const auto& b = scene.buttons()[i];
      EXPECT_EQ(b.button->label(), names[i]) << "reading order";
      EXPECT_EQ(b.best->text(), "high: 0");
      EXPECT_EQ(b.dares->text(), "");
      // Index 5 is 9x9, so the four sizes from 9x9 to 12x12 count as giant.
      const bool giant = i >= 5;
      if (giant && !c.note.empty()) {
        ASSERT_NE(b.note.get(), nullptr) << c.device << " " << names[i];
        EXPECT_EQ(b.note->text(), c.note);
      } else {
        EXPECT_EQ(b.note.get(), nullptr) << c.device << " " << names[i];
      }
    }
    // Three rows of three: 4x4 5x5 6x6 on top, 10x10 11x11 12x12 at the bottom.
    EXPECT_LT(scene.buttons()[0].button->x, scene.buttons()[1].button->x);
    EXPECT_DOUBLE_EQ(scene.buttons()[0].button->y, scene.buttons()[2].button->y);
    EXPECT_LT(scene.buttons()[2].button->y, scene.buttons()[3].button->y);
    // Index 4 is 8x8, the middle of the middle row, so its x must be the centre of the screen
    // geometry.
    EXPECT_DOUBLE_EQ(scene.buttons()[4].button->x, t.app().kit().geometry.C.x);
  }
}

TEST(SizeSelection, BestScoresShowAndTheHighScoreFollowsProgressWhileOnView) {
  TestApp t;
  // Registered before the scene opens, so the captions have the score when they are first filled.
  t.app().progress().registerTimeModeRound("s_5", 42);
  ASSERT_TRUE(t.open(SizeSelectScene::kName));
  EXPECT_EQ(buttonOf(t, "s_5").best->text(), "high: 42");
  EXPECT_EQ(sizeSelect(t).subheader()->text(), "high score: 42");
  // A different size on purpose: the header takes the best over the sizes, so 1234 on s_7 replaces
  // the 42 of s_5 and gains its thousands comma.
  t.app().progress().registerTimeModeRound("s_7", 1234);
  t.advance(100);
  EXPECT_EQ(sizeSelect(t).subheader()->text(), "high score: 1,234");
}

TEST(SizeSelection, DareCountsFollowTheDareServiceOnlyWhileOnView) {
  TestApp t;
  int open4 = 0;
  int fetches = 0;
  // Both hooks are replaced before the scene opens, since entering it already calls loadNewDares.
  t.app().play().timeTrialDares.numUnbeaten = [&](const std::string& id) { return id == "s_4" ? open4 : 0; };
  t.app().play().timeTrialDares.loadNewDares = [&] { ++fetches; };
  auto home = std::make_shared<RecordingScene>();
  t.scenes().registerScene(ui::scenes::home, home);
  ASSERT_TRUE(t.open(SizeSelectScene::kName));
  t.advance(1000);
  EXPECT_EQ(fetches, 1) << "the enter asks for new dares";
  EXPECT_EQ(buttonOf(t, "s_4").dares->text(), "");
  open4 = 2;
  // Changing open4 alone shows nothing; the scene reads the count again on this event. The caption
  // is checked without advancing time, so the update has to happen within the dispatch.
  t.runtime().bus().dispatch(Record{{"name", "daresChange"}});
  EXPECT_EQ(buttonOf(t, "s_4").dares->text(), "2");
  EXPECT_EQ(buttonOf(t, "s_5").dares->text(), "");

  // A non-owning pointer, taken while the screen is on view and read only 100 ms into the leave,
  // while the caption still exists.
  platform::Text* caption = buttonOf(t, "s_4").dares.get();
  ASSERT_TRUE(t.key("back"));
  t.advance(100);
  // Differs from the 2 on show, so an update that still got through would be seen.
  open4 = 5;
  t.runtime().bus().dispatch(Record{{"name", "daresChange"}});
  EXPECT_EQ(caption->text(), "2") << "a screen leaving hears nothing";
  t.advance(1000);
  ASSERT_EQ(home->entries.size(), 1U);
}

// Drives the path from a size button to the round: start opens the selection, tapSize presses a
// size, tapWindowButton presses the window that follows. The start is a plain method and not
// SetUp, so each test can choose its device.
struct SizePlay : ::testing::Test {
  void start(const std::string& device = "iphone-640x1136") {
    t = std::make_unique<TestApp>(onDevice(device));
    play = std::make_shared<RecordingScene>();
    t->scenes().registerScene(ui::scenes::gameplayTime, play);
    // Subscribed before the scene opens, so seen holds the complete order of ui events, each as
    // event and element, such as "tap Confirm Play".
    events = t->runtime().bus().onEach("ui", [this](const Record& e) {
      seen.push_back(record::text(e, "event") + " " + record::text(e, "element"));
    });
    ASSERT_TRUE(t->open(SizeSelectScene::kName));
    t->advance(1000);
  }
  void tapSize(const std::string& id) {
    const platform::Point at = centreOf(*buttonOf(*t, id).button.get());
    t->tap(at.x, at.y);
    t->advance(1000);
  }
  void tapWindowButton() {
    ui::WindowObject* window = sizeSelect(*t).window();
    // A fatal assertion leaves only this helper, not the calling test; here it keeps the lines
    // below from using a null window.
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->buttons().size(), 1U);
    const platform::Point at = centreOf(*window->buttons()[0]);
    t->tap(at.x, at.y);
    t->advance(2000);
  }
  // A missing item reads as -1, so it can't pass for an empty balance of 0.
  double energy() { return t->app().iap().getItemValue("energy").value_or(-1); }

  // Declared first and so destroyed last: the subscription and the recording scene are released
  // while the app still exists.
  std::unique_ptr<TestApp> t;
  std::shared_ptr<RecordingScene> play;
  platform::Subscription events;
  std::vector<std::string> seen;
};

// The boundary of the energy check: a balance of 1 against a cost of 1 is enough, and 1 - 1 leaves
// 0.
TEST_F(SizePlay, AnEnergyBalanceEqualToTheCostStartsARoundAndLeavesNothing) {
  start();
  t->app().iap().setItemValue("energy", 1);
  tapSize("s_6");
  tapWindowButton();
  EXPECT_EQ(energy(), 0);
  ASSERT_EQ(play->entries.size(), 1U);
  EXPECT_EQ(play->entries[0], (Record{{"timeModeID", "s_6"}, {"showDares", true}}));
  EXPECT_EQ(seen, (std::vector<std::string>{"display Confirm Play", "tap Confirm Play"}));
}

TEST_F(SizePlay, TooLittleEnergyOpensTheEnergyOfferAndAClosedQuestionSpendsNothing) {
  start();
  t->app().iap().setItemValue("energy", 0);
  tapSize("s_4");
  // The offer belongs to the kit's window manager, so the scene's own window stays null while
  // isWindowOpen is true.
  EXPECT_EQ(sizeSelect(*t).window(), nullptr);
  EXPECT_TRUE(t->app().kit().windows.isWindowOpen()) << "the energy offer";
  EXPECT_TRUE(t->key("back"));
  t->advance(1000);

  t->app().iap().setItemValue("energy", 3);
  tapSize("s_4");
  ASSERT_NE(sizeSelect(*t).window(), nullptr);
  EXPECT_TRUE(t->key("back"));
  t->advance(1000);
  // Still 3 after the question was shown and closed: energy is spent by the tap on its button, not
  // by opening it.
  EXPECT_EQ(energy(), 3);
  EXPECT_TRUE(play->entries.empty());
  EXPECT_TRUE(t->isShowing(SizeSelectScene::kName));
}

TEST_F(SizePlay, AGiantSizeOnAPhoneWarnsUntilTheWarningWasPlayedThrough) {
  start();
  t->app().iap().setItemValue("energy", 5);
  tapSize("s_9");
  ASSERT_NE(sizeSelect(*t).window(), nullptr);
  EXPECT_TRUE(t->key("back")) << "closed by the back key: nothing follows";
  t->advance(1000);
  EXPECT_EQ(sizeSelect(*t).window(), nullptr);
  tapSize("s_9");
  ASSERT_NE(sizeSelect(*t).window(), nullptr);
  ASSERT_NE(sizeSelect(*t).window()->closeButton(), nullptr);
  const platform::Point close = centreOf(*sizeSelect(*t).window()->closeButton());
  t->tap(close.x, close.y);
  t->advance(1000);
  EXPECT_EQ(sizeSelect(*t).window(), nullptr) << "closed by its close button: nothing follows";
  // The back key logs no close event while the close button does, hence three entries for two
  // warnings.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"display Size Warning", "display Size Warning", "close Size Warning"}));

  tapSize("s_9");
  tapWindowButton();  // "play" on the warning: the question follows
  tapWindowButton();
  // 5 - 1: the two dismissed warnings cost nothing, only the confirmed question did.
  EXPECT_EQ(energy(), 4);
  ASSERT_EQ(play->entries.size(), 1U);
  EXPECT_EQ(record::text(play->entries[0], "timeModeID"), "s_9");
  EXPECT_TRUE(t->app().stats().eventDidOccur("UI Size Warning Popup Tapped"));
}

// s_12 is a giant size, yet one window tap reaches the round; with a warning in front, that tap
// would only have brought up the question. The small size on a phone is covered by the exact event
// list of the s_6 round.
TEST_F(SizePlay, NoWarningOnATabletOrOnASmallSize) {
  start("ipad-768x1024");
  t->app().iap().setItemValue("energy", 5);
  tapSize("s_12");
  tapWindowButton();
  ASSERT_EQ(play->entries.size(), 1U);
  EXPECT_EQ(seen.front(), "display Confirm Play");
}

TEST(SizeSelection, TheBackButtonGoesHomeAndTheExitTimeFollowsTheDirection) {
  TestApp t;
  auto home = std::make_shared<RecordingScene>();
  t.scenes().registerScene(ui::scenes::home, home);
  ASSERT_TRUE(t.open(SizeSelectScene::kName));
  t.advance(1000);
  ASSERT_NE(sizeSelect(t).backButton(), nullptr);
  EXPECT_EQ(sizeSelect(t).backButton()->label(), "main");
  const platform::Point at = centreOf(*sizeSelect(t).backButton());
  t.tap(at.x, at.y);
  // Long enough for the tap to be handled, yet short enough that the exit time is read before the
  // change to home has run its course.
  t.advance(10);
  EXPECT_NEAR(sizeSelect(t).exitSceneTransitionTime, 534.3, 1e-9);
  t.advance(1000);
  ASSERT_EQ(home->entries.size(), 1U);
}

}  // namespace
}  // namespace zarnick::testkit
