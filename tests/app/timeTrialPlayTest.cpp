// The time-trial scene in the whole game, headless, on the manual clock: the countdown and the clock,
// solves with their points and bonus seconds, time's up and the results, the replay for energy, pause
// and suspend, the pool refill before a replay, and the faults of the clock, the refill wait, the ad
// after a round and the leaderboard on the results.
#include "play/timePlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/servedConfig.hpp"
#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"
#include "ui/alerts.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using play::TimePlayScene;
using PlayState = TimePlayScene::PlayState;
// One frame at 60 frames a second, about 16.67 ms. The tests add one or more to a wait so that a
// step due exactly at its end has had a frame to run in before the next check.
constexpr double kFrame = 1000.0 / 60.0;

// The middle of the object in content coordinates, the ones taps are given in: bounds from (10,
// 20) to (30, 60) give (20, 40).
platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// Counts only indicators that are visible and sit directly on the overlay layer: one that is
// merely hidden counts as off, and one nested in a group there would not be found.
std::size_t indicators(TestApp& t) {
  std::size_t n = 0;
  for (const auto& child : t.stage().overlayLayer().children()) {
    n += dynamic_cast<const platform::ActivityIndicator*>(child.get()) != nullptr && child->isVisible ? 1 : 0;
  }
  return n;
}

// Stands where the game goes when the time trial is left. It draws nothing and keeps the params of
// every create, so `entries` tells how often the trial was left and what it handed on.
struct RecordingScene : platform::Scene {
  void create(platform::Group& /*view*/, const Record& params) override { entries.push_back(params); }
  void enter(const Record& /*params*/) override { isActive = true; }
  void exit(const Record& /*params*/) override { isActive = false; }
  std::vector<Record> entries;
};

// The fixture of the scene's tests: a whole game in which leaving ends in the recording scene, the
// one-time windows count as seen and gameplay events are written down. A test calls open(), then
// plays with solve(), runOut() or toResults(), which move the manual clock themselves. Derived
// fixtures pass in an app they have prepared.
struct TimeTrial : ::testing::Test {
  TimeTrial() : TimeTrial(std::make_unique<TestApp>()) {}
  explicit TimeTrial(std::unique_ptr<TestApp> app) : owned(std::move(app)), t(*owned) {
    t.scenes().registerScene(ui::scenes::interstitialScene, interstitial);
    // The one-time explanation and username windows were seen before.
    t.app().stats().logEvent("UI Explain Time Mode Popup Displayed");
    t.app().stats().logEvent("UI Change Username Popup Displayed");
    // Opening a round through the fixture costs none of this and a replay costs one, so a test
    // that still reads 3 knows that no replay was paid for and nothing was given back.
    t.app().iap().setItemValue("energy", 3);
    // Each event becomes one string, such as "Round Started", so the order of a round's events can
    // be compared as a plain list.
    events = t.runtime().bus().onEach("gameplay", [this](const Record& e) {
      gameplay.push_back(record::text(e, "topic") + " " + record::text(e, "event"));
    });
  }
  // Looked up at each call and cast by reference, so a scene of another type under this name
  // throws instead of giving a null pointer.
  TimePlayScene& scene() { return dynamic_cast<TimePlayScene&>(*t.scenes().scene(TimePlayScene::kName)); }
  // Needs a board on view, since it dereferences whatever the scene holds: call it after open().
  puzzle::PuzzleBoard& board() { return *scene().board(); }

  // Opens a round and runs the countdown until the board is in play.
  void open(const std::string& mode = "s_4") {
    // A failed ASSERT in a helper like this ends the helper only. The test goes on after the call,
    // so its own later checks may fail too; the first failure reported is the one to look at.
    ASSERT_TRUE(t.open(TimePlayScene::kName, Record{{"timeModeID", mode}, {"showDares", false}}));
    // The extra 100 ms lands inside the countdown, and the same 100 ms is then the margin by which
    // the next wait passes the countdown's end.
    t.advance(TimePlayScene::kEnterAtMs + 100);
    ASSERT_EQ(scene().playState(), PlayState::transitioning) << "the countdown";
    t.advance(TimePlayScene::kBoardAfterCountdownMs);
    ASSERT_EQ(scene().playState(), PlayState::playing);
    t.advance(1000);  // the board turns ready
  }
  // The loop of the puzzle on the board, point by point in content coordinates.
  std::vector<platform::Point> loop() {
    // Walks the stored solution from its start: 'r' and 'l' move x, 'd' and 'u' move y, which
    // grows downwards. From (1, 1) the path "rdlu" gives (1,1), (2,1), (2,2), (1,2), (1,1), one
    // point more than it has steps. Without a puzzle or a solution the list is empty, which
    // solve() reports.
    const auto& stored = scene().storedPuzzle();
    std::vector<platform::Point> points;
    if (!stored || !stored->solution) {
      return points;
    }
    int x = stored->solution->x, y = stored->solution->y;
    auto at = [&] { points.push_back(board().localToContent(board().pointPosition(x, y))); };
    at();
    for (char step : stored->solution->path) {
      x += step == 'r' ? 1 : step == 'l' ? -1 : 0;
      y += step == 'd' ? 1 : step == 'u' ? -1 : 0;
      at();
    }
    return points;
  }
  // Draws the loop in one touch.
  void solve() {
    const std::vector<platform::Point> points = loop();
    // The smallest loop, around a single cell, has four steps and so five points. Fewer means
    // there was no solution to draw.
    ASSERT_GT(points.size(), 4U);
    t.drag(points);
  }
  // The scene hears of a suspend through the bus, so dispatching the system event is enough. No
  // time passes by it; away() adds that.
  void suspend() { t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}}); }
  void resume() { t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}}); }
  // Time passes with no frame, as while the app is away.
  void away(double ms) { t.runtime().manualClock()->advanceMs(ms); }
  // The tap goes to a place, not to the object: a button that is hidden, covered or refusing gets
  // no help from this helper, and several tests rely on that.
  void tapOn(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Point at = centreOf(*object);
    t.tap(at.x, at.y);
  }
  // Runs the clock out, bonuses still to land included: time's up on the last frame.
  void runOut() {
    // Each pass runs for the time left plus two frames, and a bonus landing on the way calls for
    // another pass. With 0.5 s left and 2 s due in 300 ms, the first pass of 533 ms leaves about
    // 1.97 s and the second ends the round. The cap of 30 passes keeps a clock that never stops
    // from hanging the test.
    for (int i = 0; i < 30 && scene().clockRunning(); ++i) {
      t.advance(std::max(scene().timeLeft() * 1000, 100.0) + 2 * kFrame);
    }
  }
  // Runs out the clock and waits for the results to settle.
  void toResults() {
    runOut();
    // The results start to appear 1300 ms after time's up; the other 1500 ms let them settle into
    // the ended state.
    t.advance(1300 + 1500);
    ASSERT_EQ(scene().playState(), PlayState::ended);
  }
  void drain(puzzle::Difficulty difficulty) {
    // Takes 4x4 puzzles of one difficulty until the cache has none to give. The other difficulties
    // stay as they are, so one pool under a tenth full is enough to make a replay wait for the
    // refill.
    puzzle::PuzzleCache& cache = t.app().content().puzzleCache;
    while (cache.getPuzzle(difficulty, 4)) {
    }
    ASSERT_LT(cache.getCacheFillPercent(difficulty, 4), 0.1);
  }
  // A missing value reads as -1, an amount no test expects, so it can't pass for an empty purse.
  // coins() does the same.
  double energy() { return t.app().iap().getItemValue("energy").value_or(-1); }
  double coins() { return t.app().iap().getItemValue("coin").value_or(-1); }
  // Taps the one button of the window on top once it has popped in.
  void confirm() {
    // Needs a window with exactly one button. It waits at most 120 frames, about 2 s, for the
    // window to become active and then taps; the closing, and whatever follows it, is left for the
    // caller to wait for.
    ui::WindowObject* window = t.app().kit().windows.top();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->buttons().size(), 1U);
    for (int i = 0; i < 120 && !window->isActive(); ++i) {
      t.advance(kFrame);  // its buttons take taps once it has popped in
    }
    const platform::Point at = centreOf(*window->buttons()[0]);
    t.tap(at.x, at.y);
  }

  // Declared before `t`, which is bound to *owned: members are initialised in this order and
  // destroyed in reverse, so the app also outlives the event subscription and the recording scene.
  std::unique_ptr<TestApp> owned;
  TestApp& t;
  std::shared_ptr<RecordingScene> interstitial = std::make_shared<RecordingScene>();
  platform::Subscription events;
  std::vector<std::string> gameplay;
};

// The text shows the time rounded up to a whole second, so 59.01 still reads "1:00", a fifth of a
// second still reads "0:01", and "0:00" appears only when nothing is left.
TEST(TimeTrialClock, TheClockTextRoundsUp) {
  EXPECT_EQ(TimePlayScene::clockText(60), "1:00");
  EXPECT_EQ(TimePlayScene::clockText(59.01), "1:00");
  EXPECT_EQ(TimePlayScene::clockText(59), "0:59");
  EXPECT_EQ(TimePlayScene::clockText(0.2), "0:01");
  EXPECT_EQ(TimePlayScene::clockText(0), "0:00");
}

TEST_F(TimeTrial, TheCountdownStartsTheClockWhichStepsBySecondsAndTheBarFollows) {
  // Opened by hand, since open() would already have run past the countdown that is checked here.
  ASSERT_TRUE(t.open(TimePlayScene::kName, Record{{"timeModeID", "s_4"}, {"showDares", false}}));
  EXPECT_EQ(scene().timeShown(), "1:00");
  EXPECT_EQ(scene().size(), 4);
  t.advance(2000);
  EXPECT_EQ(scene().playState(), PlayState::transitioning);
  EXPECT_DOUBLE_EQ(scene().timeLeft(), 60) << "no time runs during the countdown";
  t.advance(600);
  ASSERT_EQ(scene().playState(), PlayState::playing);
  EXPECT_TRUE(scene().clockRunning());
  const double start = scene().timeLeft();
  EXPECT_GT(start, 59.3);
  // Takes the clock one frame past 59: from 59.4 it runs 400 ms and a frame, to about 58.98. The
  // text rounds up and so reads "0:59", and the 0.02 tolerance below covers that one frame.
  t.advance((start - 59) * 1000 + kFrame);
  EXPECT_NEAR(scene().timeLeft(), 59, 0.02);
  EXPECT_EQ(scene().timeShown(), "0:59");
  t.advance(10000);
  EXPECT_NEAR(scene().timeLeft(), 49, 0.02);
  EXPECT_EQ(scene().timeShown(), "0:49");
  EXPECT_EQ((std::vector<std::string>{"Round Started", "Puzzle Displayed"}), gameplay);
  // The try is counted when the round starts: this one is still being played.
  EXPECT_EQ(t.app().progress().getTimeModeStats("s_4").numTries, 1);
}

TEST_F(TimeTrial, TheTimeLeftReportedIsTheShownSecondAndZeroAtTimesUp) {
  open();
  // Defaults to -1, so a parameter that was never set can't be taken for zero seconds left.
  auto timeLeft = [this] { return t.app().kit().storyboard.getSceneParams().value("Time Left", -1.0); };
  t.advance(3000);
  EXPECT_EQ(timeLeft(), std::ceil(scene().timeLeft()));
  std::optional<double> atCompletion;
  // Read inside the listener, because the value that matters is the one other listeners would see
  // at the moment the round's end is announced.
  const platform::Subscription completed = t.runtime().bus().onEach("gameplay", [&](const Record& e) {
    if (record::text(e, "topic") == "Round" && record::text(e, "event") == "Completed") {
      atCompletion = timeLeft();
    }
  });
  runOut();
  ASSERT_TRUE(atCompletion);
  EXPECT_EQ(*atCompletion, 0);
  // -0.0 and 0.0 compare equal, so the check above can't tell them apart; only the sign bit can.
  // Rounding up a small negative time, such as -0.01, gives just such a -0.
  EXPECT_FALSE(std::signbit(*atCompletion)) << "the round's end reported as -0 seconds left";
}

TEST_F(TimeTrial, ASolveEarnsPointsCoinsAndBonusSecondsAndTheNextPuzzleFollowsAfterTheGap) {
  open();
  t.advance(5000);
  const double coinsBefore = coins();
  solve();
  ASSERT_EQ(scene().playState(), PlayState::solved);
  EXPECT_EQ(scene().roundScore(), 8) << "three stars on 4x4";
  EXPECT_EQ(scene().roundSolves(), 1);
  EXPECT_DOUBLE_EQ(scene().pendingBonus(), 2);
  const double left = scene().timeLeft();
  // The bonus and the coins land together 500 ms after the solve, and the clock runs meanwhile: 53
  // s left at the solve become 53 - 0.5 + 2 = 54.5 s.
  t.advance(500 + kFrame);
  EXPECT_DOUBLE_EQ(scene().pendingBonus(), 0);
  EXPECT_NEAR(scene().timeLeft(), left - 0.5 + 2, 0.05) << "the bonus lands 500 ms after the solve";
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(scene().playState(), PlayState::solved) << "the clock runs between puzzles";
  EXPECT_TRUE(scene().clockRunning());
  // With the 500 ms above this makes 1250 ms, the whole gap from a solve to the next puzzle. Other
  // tests wait for the same gap.
  t.advance(750 + kFrame);
  EXPECT_EQ(scene().scoreShown(), "8");
  EXPECT_EQ(scene().playState(), PlayState::playing);
  EXPECT_EQ(gameplay.back(), "Puzzle Displayed");
  EXPECT_EQ(t.app().progress().getTimeModeStats("s_4").bestScore, 8) << "the best follows the round";
  EXPECT_TRUE(scene().isNewBest());
}

TEST_F(TimeTrial, TheTimePanelSwapsAChangedScoreAndGlidesTheRowToItsNewPlaces) {
  open();
  // The pointers are read once and kept: the panel changes the text and scale of these same
  // objects when it swaps a value, so they can be followed through the animation.
  const platform::Text* score = scene().scoreText();
  const platform::Text* clock = scene().timeText();
  ASSERT_NE(score, nullptr);
  ASSERT_NE(clock, nullptr);
  solve();
  t.advance(500 + kFrame);  // the bonus lands and the panel updates its score
  t.advance(200);
  EXPECT_EQ(scene().scoreShown(), "0") << "the old score shrinks away first";
  EXPECT_LT(score->xScale, 0.9);
  EXPECT_DOUBLE_EQ(clock->xScale, 1) << "the clock was not asked for";
  // Passes the 267 ms mark at which the old text has shrunk away and is replaced. One frame later
  // the new one is visible but not yet at full size.
  t.advance(267 - 200 + kFrame);
  EXPECT_EQ(scene().scoreShown(), "8");
  EXPECT_TRUE(score->isVisible);
  EXPECT_LT(score->xScale, 1) << "and the new one pops in";
  t.advance(1000);
  EXPECT_DOUBLE_EQ(score->xScale, 1);
  ASSERT_EQ(scene().playState(), PlayState::playing) << "the next puzzle";

  // A wider score re-centres the row: the clock glides to its new place over 300 ms.
  t.advance(1000);
  const double before = clock->x;
  solve();
  t.advance(500 + 267 + kFrame);
  ASSERT_EQ(scene().scoreShown(), "16");
  // Entry 3 is the clock's resting place for the score now shown, so the target is known while the
  // clock is still on its way there.
  const double after = scene().calcElementPositions()[3].x;
  // Without a real distance between the two places, the "on its way" and "not there yet" checks
  // below would mean nothing.
  ASSERT_GT(std::abs(after - before), 1) << "\"16\" is wider than \"8\"";
  // Half of the 300 ms glide: the clock has left its old place and not reached the new one.
  t.advance(150);
  EXPECT_GT(std::abs(clock->x - before), 0.1) << "on its way";
  EXPECT_GT(std::abs(clock->x - after), 0.1) << "not there yet";
  t.advance(150 + kFrame);
  EXPECT_NEAR(clock->x, after, 1e-6);
}

TEST_F(TimeTrial, AReplaySwapsTheScoreAndTheFullTimeBackIntoThePanel) {
  open();
  solve();
  toResults();
  ASSERT_EQ(scene().timeShown(), "0:00");
  ASSERT_EQ(scene().scoreShown(), "8");
  tapOn(scene().replayButton());
  t.advance(200);
  EXPECT_EQ(scene().timeShown(), "0:00") << "both shrink away first";
  EXPECT_EQ(scene().scoreShown(), "8");
  EXPECT_LT(scene().timeText()->xScale, 0.9);
  EXPECT_LT(scene().scoreText()->xScale, 0.9);
  // 200 + 67 = 267 ms, the same moment of exchange as for a changed score. Here the clock's text
  // is swapped as well, since a replay sets both values back.
  t.advance(67 + kFrame);
  EXPECT_EQ(scene().timeShown(), "1:00");
  EXPECT_EQ(scene().scoreShown(), "0");
  t.advance(1000);
  EXPECT_DOUBLE_EQ(scene().timeText()->xScale, 1);
  EXPECT_DOUBLE_EQ(scene().scoreText()->xScale, 1);
}

TEST_F(TimeTrial, TheBonusNeverTakesTheClockPastTheLimit) {
  open("s_10");
  solve();  // with under 58 s left, the 10 s bonus of a 10x10 solve would pass 60
  // Makes sure that the cap is really put to the test: with 57 s left, the clock would reach 57 +
  // 10 - 0.5 = 66.5 s if nothing held it back.
  ASSERT_GT(scene().timeLeft() + 10 - 0.5, 60);
  double highest = 0;
  // 45 frames are 750 ms, enough to cover the landing at 500 ms. The peak is followed frame by
  // frame because the clock falls again right after it.
  for (int i = 0; i < 45; ++i) {
    t.advance(kFrame);
    highest = std::max(highest, scene().timeLeft());
  }
  EXPECT_LE(highest, 60) << "capped at the limit when the bonus lands";
  EXPECT_NEAR(highest, 60, 0.02);
}

TEST_F(TimeTrial, TimesUpRegistersTheRoundAndShowsTheResultsThenAReplayCostsEnergy) {
  open();
  runOut();
  EXPECT_EQ(scene().playState(), PlayState::transitioning) << "time's up";
  EXPECT_FALSE(scene().clockRunning());
  ASSERT_TRUE(scene().lastRoundScore().has_value());
  // A round without a solve still registers a score: the optional holds 0, while an empty one
  // would mean that no round had ended.
  EXPECT_EQ(*scene().lastRoundScore(), 0);
  EXPECT_EQ(gameplay.back(), "Round Completed");
  t.advance(1300 + 1500);
  EXPECT_EQ(scene().playState(), PlayState::ended);
  ASSERT_FALSE(scene().resultsTexts().empty());
  EXPECT_EQ(scene().resultsTexts().front(), "you scored 0 points");

  t.app().iap().setItemValue("energy", 0);
  tapOn(scene().replayButton());
  t.advance(500);
  EXPECT_EQ(scene().playState(), PlayState::ended) << "no energy: the offer, the results stay";
  EXPECT_TRUE(t.app().kit().windows.isWindowOpen());
  // The back key goes to the offer window here and not to the scene, so the results are still
  // there for the second try.
  ASSERT_TRUE(t.key("back"));
  t.advance(1000);

  t.app().iap().setItemValue("energy", 1);
  tapOn(scene().replayButton());
  // Read before any more time passes: the energy is taken by the tap itself, not at the end of the
  // countdown.
  EXPECT_EQ(energy(), 0);
  EXPECT_EQ(scene().playState(), PlayState::transitioning);
  EXPECT_DOUBLE_EQ(scene().timeLeft(), 60);
  t.advance(2450 + 100);
  EXPECT_EQ(scene().playState(), PlayState::playing);
  EXPECT_EQ(scene().lastRoundScore(), 0) << "kept across the replay";
  EXPECT_EQ(t.app().progress().getTimeModeStats("s_4").numTries, 2);
}

TEST_F(TimeTrial, TheReplayButtonDoesNothingWhileTheResultsAreStillAppearing) {
  open();
  runOut();
  // One frame into the results: the replay button is already there to be tapped, but the state is
  // not yet ended. The untouched energy below shows that the tap was ignored.
  t.advance(1300 + kFrame);
  ASSERT_EQ(scene().playState(), PlayState::transitioning);
  tapOn(scene().replayButton());
  EXPECT_EQ(energy(), 3);
}

TEST_F(TimeTrial, SuspendWhilePlayingPausesBehindTheOverlayAndPlayResumes) {
  open();
  suspend();
  EXPECT_EQ(scene().playState(), PlayState::paused);
  EXPECT_FALSE(scene().clockRunning());
  const double left = scene().timeLeft();
  // Time passes in two ways here: 30 s on the clock without a frame, as while the app is away,
  // then 2 s of ordinary frames after the resume. The exact comparison below demands that neither
  // counts.
  away(30000);
  resume();
  t.advance(2000);
  EXPECT_DOUBLE_EQ(scene().timeLeft(), left) << "nothing moves while paused";
  ASSERT_NE(scene().pauseOverlay(), nullptr);
  EXPECT_TRUE(scene().pauseOverlay()->isVisible);
  EXPECT_EQ(scene().pauseButton()->label(), "play");
  tapOn(scene().pauseButton());
  // Play goes on only after the overlay has had its 300 ms to leave, and the clock stands until
  // then, so the next second is measured from the value read at the suspend.
  t.advance(300 + 2 * kFrame);
  EXPECT_EQ(scene().playState(), PlayState::playing);
  EXPECT_EQ(scene().pauseButton()->label(), "pause");
  t.advance(1000);
  EXPECT_NEAR(scene().timeLeft(), left - 1, 0.1);
}

TEST_F(TimeTrial, ThePauseButtonDoesNothingDuringTheCountdownOrBetweenPuzzles) {
  ASSERT_TRUE(t.open(TimePlayScene::kName, Record{{"timeModeID", "s_4"}, {"showDares", false}}));
  t.advance(TimePlayScene::kEnterAtMs + 500);
  tapOn(scene().pauseButton());
  EXPECT_EQ(scene().playState(), PlayState::transitioning);
  t.advance(TimePlayScene::kBoardAfterCountdownMs + 1000);
  solve();
  tapOn(scene().pauseButton());
  EXPECT_EQ(scene().playState(), PlayState::solved);
}

// The text on a more-games badge.
std::string badgeText(const platform::Group& badge) {
  for (const auto& child : badge.children()) {
    if (const auto* text = dynamic_cast<const platform::Text*>(child.get())) {
      return text->text();
    }
  }
  return "";
}

TEST_F(TimeTrial, TheMoreGamesBadgeFollowsThePolicyEachTimeThePauseOverlayShowsAndAfterATap) {
  bool due = true;
  int walls = 0;
  app::PlayModule& play = t.app().play();
  // These hooks are set before the round opens, because the scene decides while it is built
  // whether there is a "more games" button at all. The badge hooks read `due` by reference, so the
  // test can change their answer in the middle of a round.
  play.canShowMoreGames = [] { return true; };
  play.getMoreGamesBadgeNum = [&due] { return due ? "3" : ""; };
  play.shouldShowMoreGamesBadge = [&due] { return due; };
  play.showMoreGames = [&] {
    ++walls;
    due = false;  // the tap is counted, so the badge is used up
  };
  open();
  ASSERT_NE(scene().moreGamesButton(), nullptr);
  ASSERT_EQ(scene().moreGamesBadges().size(), 1U);
  // The same badge object serves the whole round and is only shown or hidden, so this pointer
  // stays good for every check below.
  platform::Group* badge = scene().moreGamesBadges()[0].get();
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badgeText(*badge), "3");
  auto pauseAndResume = [&](bool expectShown) {
    tapOn(scene().pauseButton());
    t.advance(400);
    ASSERT_EQ(scene().playState(), PlayState::paused);
    EXPECT_EQ(badge->isVisible, expectShown);
    tapOn(scene().pauseButton());
    t.advance(400);
    ASSERT_EQ(scene().playState(), PlayState::playing);
  };
  pauseAndResume(true);
  due = false;
  pauseAndResume(false);
  due = true;
  EXPECT_FALSE(badge->isVisible) << "asked again only when the overlay shows";
  suspend();
  t.advance(400);
  ASSERT_EQ(scene().playState(), PlayState::paused);
  EXPECT_TRUE(badge->isVisible) << "a suspend shows the overlay the same way";

  // The badge must be asked about after showMoreGames has run: the hook sets `due` to false, and
  // an answer taken before that would leave the badge on.
  tapOn(scene().moreGamesButton());
  EXPECT_EQ(walls, 1);
  EXPECT_FALSE(badge->isVisible) << "the tap used the badge up";
  EXPECT_EQ(scene().playState(), PlayState::paused) << "the wall leaves the round paused";
}

TEST_F(TimeTrial, WithoutMoreGamesThePauseOverlayHasOnlyItsCentredText) {
  t.app().play().canShowMoreGames = [] { return false; };
  open();
  EXPECT_EQ(scene().moreGamesButton(), nullptr);
  EXPECT_TRUE(scene().moreGamesBadges().empty());
  platform::Group* overlay = scene().pauseOverlay();
  ASSERT_NE(overlay, nullptr);
  // With no button to make room for, the text is the overlay's only child and sits at its middle,
  // y = 0.
  ASSERT_EQ(overlay->numChildren(), 1U);
  EXPECT_DOUBLE_EQ(overlay->child(0)->y, 0);
}

// Fault: a suspend between puzzles drained the clock on the first frame after the resume.
TEST_F(TimeTrial, TimeSpentSuspendedBetweenPuzzlesIsNeverCounted) {
  open();
  solve();
  t.advance(600);  // the bonus has landed; the next puzzle is 650 ms away
  ASSERT_EQ(scene().playState(), PlayState::solved);
  suspend();
  EXPECT_EQ(scene().playState(), PlayState::solved) << "only play pauses";
  const double left = scene().timeLeft();
  away(20000);
  resume();
  t.advance(kFrame);
  // Only the single frame after the resume may show. Had the time away been counted, the clock
  // would be 20 s lower.
  EXPECT_NEAR(scene().timeLeft(), left, 0.05) << "20 s away cost nothing";
}

// Fault: a second resume added the clock's frame listener again, and the clock ran at double speed.
TEST_F(TimeTrial, ResumingTwiceKeepsTheClockAtItsSpeed) {
  open();
  scene().pauseRound();
  scene().resumeRound();
  scene().resumeRound();
  const double left = scene().timeLeft();
  t.advance(3000);
  // At its proper speed the clock loses 3 s here; with a second listener it would lose 6.
  EXPECT_NEAR(scene().timeLeft(), left - 3, 0.05);
}

TEST_F(TimeTrial, TheExitButtonIsRefusedDuringTheCountdownAndLeavesWhilePlaying) {
  ASSERT_TRUE(t.open(TimePlayScene::kName, Record{{"timeModeID", "s_4"}, {"showDares", false}}));
  t.advance(TimePlayScene::kEnterAtMs + 500);
  tapOn(scene().exitButton());
  t.advance(1000);
  EXPECT_TRUE(interstitial->entries.empty());
  // The countdown ends inside this wait. The same tap on the same button now leaves the round.
  t.advance(TimePlayScene::kBoardAfterCountdownMs);
  tapOn(scene().exitButton());
  t.advance(1000);
  ASSERT_EQ(interstitial->entries.size(), 1U);
  // The interstitial gets the scene to go to and that scene's own params nested inside its own, so
  // both have to arrive unchanged.
  EXPECT_EQ(interstitial->entries[0],
            (Record{{"nextSceneName", "sizeSelectTime"}, {"nextSceneParams", Record{{"logo", true}}}}));
  EXPECT_EQ(energy(), 3) << "no refund";
}

TEST_F(TimeTrial, LeavingRightAfterASolveLoadsNoPuzzleButCreditsTheCoins) {
  open();
  const double coinsBefore = coins();
  solve();
  // Tapped before the 500 ms at which the coins would normally land, so they have to be credited
  // although the round is being left.
  tapOn(scene().exitButton());
  // Outlasts both the 500 ms credit and the 1250 ms gap after which the next puzzle would have
  // come, so a step left pending would have run by now.
  t.advance(2000);
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(interstitial->entries.size(), 1U);
}

// Fault: leaving during the blocking refill wait left the activity indicator on over the next screen.
TEST_F(TimeTrial, LeavingDuringTheRefillWaitSwitchesTheIndicatorOff) {
  open();
  toResults();
  drain(puzzle::Difficulty::easy);
  tapOn(scene().replayButton());
  // The order matters: the refill blocks the loop, so the indicator must have been shown a frame
  // before it, or the player would see a frozen screen without it.
  t.advance(TimePlayScene::kRefillIndicatorMs + kFrame);
  EXPECT_EQ(indicators(t), 1U) << "the indicator is on before the refill holds the loop";
  t.advance(3 * kFrame);
  EXPECT_GE(t.app().content().puzzleCache.getCacheFillPercent(puzzle::Difficulty::easy, 4), 0.1)
      << "refilled";
  // The refill is done, but the wait after it is not: the scene is still in between when the back
  // key arrives.
  ASSERT_EQ(scene().playState(), PlayState::transitioning);
  ASSERT_TRUE(t.key("back")) << "the back key leaves whatever the state";
  t.advance(2000);
  EXPECT_EQ(interstitial->entries.size(), 1U);
  EXPECT_EQ(indicators(t), 0U);
  // Lets the wait that was pending at the exit run out as well. Its end must not touch the overlay
  // that now belongs to the next screen.
  t.advance(TimePlayScene::kRefillAfterMs);
  EXPECT_EQ(indicators(t), 0U);
}

TEST_F(TimeTrial, AReplayWithNearlyEmptyPoolsWaitsForTheRefillThenStarts) {
  open();
  toResults();
  drain(puzzle::Difficulty::difficult);
  tapOn(scene().replayButton());
  // Adds up the whole wait: the delay until the indicator is on, the frames in which the blocking
  // refill runs, and the pause after it. Only then does the usual countdown begin.
  t.advance(TimePlayScene::kRefillIndicatorMs + 3 * kFrame + TimePlayScene::kRefillAfterMs);
  EXPECT_EQ(indicators(t), 0U);
  EXPECT_EQ(scene().playState(), PlayState::transitioning) << "the countdown after the wait";
  t.advance(2450 + 100);
  EXPECT_EQ(scene().playState(), PlayState::playing);
}

// Fault: two final reports of the ad after a round ran the results twice.
TEST_F(TimeTrial, TheResultsOfARoundShowOnceHoweverTheAdEnds) {
  // Both hooks say yes to the "rectangle" type alone: an ad is shown after the round only when it
  // is due and also loaded.
  t.app().play().shouldDisplayAd = [](const std::string& type) { return type == "rectangle"; };
  t.app().play().isAdLoaded = [](const std::string& type) { return type == "rectangle"; };
  open();
  runOut();
  // Holds back the fake's answer to the next request, so the test can send the statuses one by one
  // and choose what happens between them.
  t.ads().holdNext();
  t.advance(1300 + 400);
  ASSERT_NE(scene().skipButton(), nullptr);
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::displayed, "", ""}));
  EXPECT_EQ(scene().playState(), PlayState::ad);
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::clicked, "", ""}));
  // The ad is ended three times over: by this skip, then by the dismissed report, then by the
  // closed one. The results may run for just one of them.
  tapOn(scene().skipButton());  // still on its way out
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::dismissed, "", ""}));
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::closed, "", ""}));
  t.advance(2000);
  EXPECT_EQ(scene().roundsShown(), 1);
  EXPECT_EQ(scene().playState(), PlayState::ended);
}

TEST_F(TimeTrial, TheRectangleAfterARoundSitsOnThePlayAreaMiddleWithTheSkipButtonUnderIt) {
  t.app().play().shouldDisplayAd = [](const std::string& type) { return type == "rectangle"; };
  t.app().play().isAdLoaded = [](const std::string& type) { return type == "rectangle"; };
  open();
  runOut();
  t.ads().holdNext();
  t.advance(1300 + 1200);  // the skip button has popped in
  ASSERT_FALSE(t.ads().requests().empty());
  ASSERT_EQ(t.ads().requests().back(), "rectangle");
  const core::ScreenGeometry& g = t.app().kit().geometry;
  // Between the top bar's lower edge and the bottom bar's upper edge (no banner raises it here).
  const double middle = ((g.UL.y + 50) + (g.BL.y - 50)) / 2;
  const auto& placed = t.ads().placements().back();
  ASSERT_TRUE(placed.x && placed.y);
  EXPECT_DOUBLE_EQ(*placed.x, g.C.x);
  EXPECT_DOUBLE_EQ(*placed.y, middle);
  ASSERT_NE(scene().skipButton(), nullptr);
  EXPECT_NEAR(scene().skipButton()->contentBounds().yMin, middle + 121, 0.5);

  // Skipped, the rectangle leaves to the left; leaving the scene sends it the exit's way.
  tapOn(scene().skipButton());
  ASSERT_FALSE(t.ads().closed().empty());
  EXPECT_EQ(t.ads().closed().back(), "rectangle");
  EXPECT_EQ(t.ads().closeDirections().back(), -1);
  t.advance(1500);
  ASSERT_EQ(scene().playState(), PlayState::ended);
  tapOn(scene().exitButton());
  t.advance(100);
  const auto& closed = t.ads().closed();
  // Searches from the newest entry back. Had leaving the scene sent no closing, this would find
  // the skip's entry with its direction -1, and the last check would fail.
  const auto last = std::find(closed.rbegin(), closed.rend(), "rectangle");
  ASSERT_NE(last, closed.rend());
  // The two lists run side by side, so the reverse iterator is turned into a plain index: with
  // three closings and the match on the newest, rend - last is 3 and the index is 2.
  EXPECT_EQ(t.ads().closeDirections()[static_cast<std::size_t>(closed.rend() - last - 1)], 1);
}

TEST_F(TimeTrial, TheLeaderboardRowsArePlainTextWithFlagsOnlyForKnownCodes) {
  t.app().play().getLeaderboard = [](const std::string& mode) {
    return Record::array(
        {Record{{"displayName", "##{\"key\":\"coin\"}##"},
                {"countryCode", "DE"},
                {"points", 90},
                {"mode", mode}},
         Record{{"displayName", "Bo"}, {"countryCode", "ZZ"}, {"points", 40}, {"mode", mode}},
         Record{{"displayName", std::string(80, 'w')}, {"countryCode", "FR"}, {"points", 7}}});
  };
  open();
  toResults();
  const auto& rows = scene().rows();
  // There are five rows whatever the board holds; those without an entry stay hidden.
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[0].name->text(), "##{\"key\":\"coin\"}##") << "never read as markup";
  EXPECT_NE(rows[0].flag.get(), nullptr);
  EXPECT_EQ(rows[1].flag.get(), nullptr) << "no flag frame for ZZ";
  EXPECT_TRUE(rows[1].name->isVisible);
  // A name too wide for its column is scaled down rather than cut, so the width on view is the
  // text's own width times its scale. Eighty letters w are sure to need it.
  EXPECT_LE(rows[2].name->width() * rows[2].name->xScale, 200.0 + 1e-9);
  EXPECT_FALSE(rows[3].name->isVisible) << "three entries, three rows";
  EXPECT_EQ(scene().resultsTexts()[2], std::string("##{\"key\":\"coin\"}## 90"));
}

// Fault: an empty weekly board (the first player of the week) read as a failed download.
TEST_F(TimeTrial, AnEmptyWeekIsNoFailedDownload) {
  struct Case {
    bool downloaded;
    std::string line;
  };
  for (const Case& c :
       {Case{true, "no scores yet this week"}, Case{false, "we weren't able to load the leaderboard"}}) {
    // The board is empty in both cases. Only leaderboardDownloaded tells a week without scores
    // from a download that failed.
    t.app().play().getLeaderboard = [](const std::string&) { return Record::array(); };
    // `c` is captured by value because the hook stays installed in the app after the list of cases
    // is gone.
    t.app().play().leaderboardDownloaded = [c](const std::string&) { return c.downloaded; };
    open();
    toResults();
    const std::vector<std::string> texts = scene().resultsTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.line), texts.end()) << c.line;
    // Leaves the scene so that the next case opens it afresh and asks the new hooks.
    tapOn(scene().exitButton());
    t.advance(2000);
  }
}

// The boosts.

struct TimeBoosts : TimeTrial {
  void setCoins(double n) { t.app().iap().setItemValue("coin", n); }
  // Frames until the next puzzle is in play and its board takes touches.
  void untilInPlay() {
    // The state turns to playing before the board takes touches, so both are waited for. 600
    // frames, 10 s of game time, is the most a working game could need here.
    for (int i = 0; i < 600 && !(scene().playState() == PlayState::playing && board().isReady); ++i) {
      t.advance(kFrame);
    }
    ASSERT_EQ(scene().playState(), PlayState::playing);
    ASSERT_TRUE(board().isReady);
  }
  // A tap on the first cell of the board that still has a clue.
  void tapAClue() {
    const puzzle::PuzzleObject* puzzle = board().puzzle();
    ASSERT_NE(puzzle, nullptr);
    // Cells are numbered from 1 and there is one fewer than points in each direction: a 4x4 board
    // has 5 points a side, so x and y run from 1 to 4. The first clue found is tapped, and cells
    // without one are passed over.
    for (int x = 1; x < board().widthPoints(); ++x) {
      for (int y = 1; y < board().heightPoints(); ++y) {
        if (puzzle->cells()(x, y) != puzzle::noClue) {
          const platform::Point at = board().localToContent(board().cellPosition(x, y));
          t.tap(at.x, at.y);
          return;
        }
      }
    }
    FAIL() << "no clue left to zap";
  }
  // A zap on one clue: zap mode on (asked first until a zap was ever used), a tap on a clue, and the
  // board back in play.
  void zapAClue() {
    // Read before the button is tapped, because the answer changes once a zap has been used and
    // the question is asked only until then.
    const bool asks = !t.app().stats().eventDidOccur("Zap Used");
    tapOn(scene().boostButton("zap"));
    if (asks) {
      confirm();
      t.advance(1000);  // the question closes, and the toggle follows 250 ms later
    }
    t.advance(2 * kFrame);
    ASSERT_EQ(board().getMode(), "zap");
    tapAClue();
    // The board leaves zap mode by itself after the zap: each zap needs its own tap on the button,
    // and a loop can be drawn again only from here on.
    t.advance(267 + 2 * kFrame);
    ASSERT_EQ(board().getMode(), "play");
  }
};

// With the default limits, hints and zaps may be used on five puzzles of a round: each puts its button
// away when the sixth puzzle loads, for the rest of the round; a replay brings it back.
TEST_F(TimeBoosts, HintsOnFivePuzzlesPutTheHintAwayWhenTheSixthLoadsUntilTheReplay) {
  open();
  // Enough for every hint and clear of the round, so that the limit and not the price is what puts
  // the button away.
  setCoins(10000);
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(scene().boostShown("hint"));
    tapOn(scene().boostButton("hint"));
    confirm();
    t.advance(1000);  // the question closes, and the hint follows 100 ms later
    ASSERT_EQ(scene().hintPuzzles(), n);
    // The hint's part of the loop is cleared away before the whole loop is drawn.
    tapOn(scene().boostButton("clear"));
    confirm();
    t.advance(1000);
    ASSERT_EQ(board().getStats().counters.numHints, 1) << "a clear keeps the paid hint";
    solve();
    ASSERT_EQ(scene().playState(), PlayState::solved);
    untilInPlay();
    // The fifth pass uses the last allowed puzzle and then loads the sixth, so only there, at n =
    // 5, is the button expected to be gone.
    EXPECT_EQ(scene().boostShown("hint"), n < 5) << "the next puzzle is loaded";
  }
  EXPECT_TRUE(scene().boostShown("zap")) << "no zap was used";
  t.advance(500);
  EXPECT_FALSE(scene().boostButton("hint")->isVisible) << "shrunk away";
  const double before = coins();
  tapOn(scene().boostButton("hint"));
  t.advance(500);
  EXPECT_FALSE(t.app().kit().windows.isWindowOpen()) << "a hidden button takes no taps";
  EXPECT_EQ(coins(), before);

  toResults();
  tapOn(scene().replayButton());
  t.advance(3000);
  EXPECT_TRUE(scene().boostShown("hint"));
  EXPECT_EQ(scene().hintPuzzles(), 0);
  EXPECT_DOUBLE_EQ(scene().boostButton("hint")->xScale, 1);
}

TEST_F(TimeBoosts, ZapsOnFivePuzzlesPutTheZapAwayWhenTheSixthLoadsAndTwoOnOnePuzzleCountOnce) {
  open();
  setCoins(10000);
  zapAClue();
  zapAClue();
  EXPECT_EQ(coins(), 10000 - 2 * 50) << "two zaps, two prices";
  EXPECT_EQ(scene().zapPuzzles(), 1) << "one puzzle";
  for (int n = 1; n <= 5; ++n) {
    SCOPED_TRACE(n);
    // The first puzzle already had its two zaps above, so the loop starts zapping with the second.
    if (n > 1) {
      ASSERT_TRUE(scene().boostShown("zap"));
      zapAClue();
    }
    ASSERT_EQ(scene().zapPuzzles(), n);
    solve();
    ASSERT_EQ(scene().playState(), PlayState::solved);
    untilInPlay();
    EXPECT_EQ(scene().boostShown("zap"), n < 5) << "the next puzzle is loaded";
  }
  EXPECT_TRUE(scene().boostShown("hint")) << "no hint was used";
  t.advance(500);
  tapOn(scene().boostButton("zap"));
  t.advance(100);
  EXPECT_EQ(board().getMode(), "play") << "a hidden button takes no taps";

  toResults();
  tapOn(scene().replayButton());
  t.advance(3000);
  EXPECT_TRUE(scene().boostShown("zap"));
  EXPECT_EQ(scene().zapPuzzles(), 0);
}

TEST_F(TimeBoosts, AHintNeedsItsPriceAndTheClockStopsWhileItsQuestionIsOpen) {
  open();
  // One coin short of the price; the second half of the test has exactly 100 and ends with 0,
  // which fixes the price from both sides.
  setCoins(99);
  tapOn(scene().boostButton("hint"));
  t.advance(500);
  EXPECT_EQ(scene().playState(), PlayState::paused)
      << "99 coins: the offer, the round paused behind the overlay";
  EXPECT_TRUE(scene().pauseOverlay()->isVisible);
  // Closing the offer does not resume the round. It stays paused behind the overlay until the
  // pause button is tapped.
  ASSERT_TRUE(t.key("back"));
  t.advance(500);
  tapOn(scene().pauseButton());
  t.advance(500);
  ASSERT_EQ(scene().playState(), PlayState::playing);

  setCoins(100);
  tapOn(scene().boostButton("hint"));
  t.advance(500);
  EXPECT_EQ(scene().playState(), PlayState::paused);
  const double left = scene().timeLeft();
  t.advance(3000);
  EXPECT_DOUBLE_EQ(scene().timeLeft(), left) << "no time passes while the question is open";
  confirm();
  t.advance(1000);
  EXPECT_EQ(scene().playState(), PlayState::playing);
  EXPECT_EQ(coins(), 0);
  EXPECT_EQ(scene().hintPuzzles(), 1);
  EXPECT_LT(scene().timeLeft(), left);
  // After the question closes, 1000 ms of the wait may run on the clock; the other 0.1 s is leeway
  // for the frames around the tap.
  EXPECT_GT(scene().timeLeft(), left - 1.1) << "the clock ran again from the question's closing";
}

TEST_F(TimeBoosts, ExtraTimePassesTheLimitOncePerRoundAndComesBackWithAReplay) {
  open();
  setCoins(1000);
  tapOn(scene().boostButton("timeExtend"));
  t.advance(500);
  const double left = scene().timeLeft();
  confirm();
  t.advance(1000);
  // The extra 10 s are added in full, unlike a solve's bonus, which is capped: 58.5 s left become
  // 67.5 s after the second that has passed. The price is the 300 coins missing below.
  EXPECT_NEAR(scene().timeLeft(), left + 10 - 1, 0.1) << "10 s more, past the limit";
  EXPECT_GT(scene().timeLeft(), 60);
  EXPECT_EQ(coins(), 700);
  EXPECT_FALSE(scene().boostShown("timeExtend"));
  tapOn(scene().boostButton("timeExtend"));
  t.advance(500);
  EXPECT_EQ(scene().playState(), PlayState::playing) << "gone for the rest of the round";
  EXPECT_EQ(coins(), 700);

  toResults();
  tapOn(scene().replayButton());
  t.advance(3000);
  EXPECT_TRUE(scene().boostShown("timeExtend"));
  EXPECT_EQ(scene().timeExtendsUsed(), 0);
}

TEST_F(TimeBoosts, ClearIsRefusedOnAnUntouchedPuzzleAndTheBoostsRestBetweenPuzzles) {
  open();
  setCoins(1000);
  tapOn(scene().boostButton("clear"));
  t.advance(500);
  EXPECT_EQ(scene().playState(), PlayState::playing) << "nothing to clear";
  EXPECT_FALSE(t.app().kit().windows.isWindowOpen());
  solve();
  ASSERT_EQ(scene().playState(), PlayState::solved);
  // The state is solved here, so none of the four may open a question or take coins. The final
  // 1004, 1000 plus the solve's 4, confirms it for all of them.
  for (const char* boost : {"hint", "zap", "clear", "timeExtend"}) {
    tapOn(scene().boostButton(boost));
    EXPECT_FALSE(t.app().kit().windows.isWindowOpen()) << boost;
  }
  t.advance(600);
  EXPECT_EQ(coins(), 1004) << "only the solve's coins";
}

// The results' shares and the dare nudge.

std::string textsUnder(const platform::Group& group) {
  // Goes through nested groups in child order and puts a space after each text, so a caller should
  // look for a part of the result and not compare the whole. Hidden texts are included.
  std::string all;
  for (const auto& child : group.children()) {
    if (const auto* text = dynamic_cast<const platform::Text*>(child.get())) {
      all += text->text() + " ";
    } else if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
      all += textsUnder(*inner);
    }
  }
  return all;
}

// A Twitter API on loopback that grants every login and posts every status it is sent (the status
// bodies are kept), unless told to refuse.
struct TwitterApi {
  TwitterApi() {
    server.reply("/oauth/request_token",
                 {200, "oauth_token=rt1&oauth_token_secret=rs1&oauth_callback_confirmed=true"});
    server.reply("/oauth/access_token",
                 {200, "oauth_token=at1&oauth_token_secret=as1&user_id=42&screen_name=loop_fan"});
    // The handler may run on the server's own thread while the test reads the results, so
    // `statuses` and `refuse` are touched only under the mutex.
    server.handle("/1.1/statuses/update.json", [this](const ReceivedRequest& request) {
      const std::lock_guard lock(mutex);
      // Kept before the decision to refuse, so posted() counts attempts: a refused tweet raises it
      // as well.
      statuses.push_back(request.body);
      return refuse
                 ? ScriptedReply{403, R"({"errors":[{"code":186,"message":"too long"}]})", "application/json"}
                 : ScriptedReply{200, R"({"id_str":"1","text":"posted"})", "application/json"};
    });
  }
  std::size_t posted() {
    const std::lock_guard lock(mutex);
    return statuses.size();
  }
  std::string lastStatus() {
    const std::lock_guard lock(mutex);
    return statuses.empty() ? "" : statuses.back();
  }
  void refuseUpdates() {
    const std::lock_guard lock(mutex);
    refuse = true;
  }

  HttpServer server;
  std::mutex mutex;
  std::vector<std::string> statuses;
  bool refuse = false;
};

// The game with its Twitter manager talking to `api` (the start-up step reads the address).
std::unique_ptr<TestApp> appTweetingTo(const std::string& api) {
  // Started on schedule, so that the loading steps have not run yet when the address is set. With
  // a start at once, they would have read the address before the next line could change it.
  auto t = std::make_unique<TestApp>(app::Options{}, TestApp::Startup::onSchedule);
  t->app().core().addresses.twitter = api;
  t->app().startup().runAll();
  t->advance(kFrame);
  return t;
}

// The order of the bases matters: TwitterApi is built first, so its server already has an address
// when appTweetingTo() starts the game with it. The rewards differ, 5 for a post and 3 for a
// tweet, so that paying one for the other would show.
struct TimeTrialShares : TwitterApi, TimeTrial {
  TimeTrialShares() : TimeTrial(appTweetingTo(server.url())) {
    t.setOnline(true);
    configured = serveConfig(t, config, Record{{"coins", {{"rewards", {{"post", 5}, {"tweet", 3}}}}}});
  }
  // GoogleTest's ASSERT macros can't be used in a constructor, so the result is kept there and
  // checked here, before the test body runs.
  void SetUp() override { ASSERT_TRUE(configured) << "the share rewards were not served"; }

  // Every banner text on view over the next ms (or, with `untilOne`, until one shows, in real time
  // too while outside answers come in), in order, each once.
  std::vector<std::string> banners(double ms, bool untilOne = false) {
    std::vector<std::string> seen;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Two clocks are at work: `done` counts game time, while `limit` allows ten real seconds for
    // answers from the local server. With `untilOne` the loop goes on past `ms` as long as nothing
    // has been seen and that limit stands.
    for (double done = 0; done < ms || (untilOne && seen.empty() && std::chrono::steady_clock::now() < limit);
         done += kFrame) {
      if (const platform::Group* banner = t.app().kit().alerts.current()) {
        const std::string text = textsUnder(*banner);
        // Compared with the text kept last, so a banner that stays up for many frames goes in
        // once.
        if (seen.empty() || seen.back() != text) {
          seen.push_back(text);
        }
      }
      t.advance(kFrame);
      if (untilOne) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return seen;
  }
  static bool has(const std::vector<std::string>& seen, const std::string& text) {
    return std::any_of(seen.begin(), seen.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  // Taps "post" and answers the feed dialog (the first post logs in to the social network first);
  // the banners that follow.
  std::vector<std::string> post(bool posted) {
    ScriptedNetwork& network = *t.social();
    const std::size_t dialogs = network.dialogs.size();
    tapOn(scene().postButton());
    t.advance(100);
    // No new dialog although a login was requested: this is the first post, and the dialog follows
    // only once the login is answered.
    if (network.dialogs.size() == dialogs && !network.logins.empty()) {
      network.answerLastLogin(ScriptedNetwork::opened());
      t.advance(100);
    }
    EXPECT_EQ(network.dialogs.size(), dialogs + 1) << "the feed dialog";
    // This function returns a value, so it can't use ASSERT. It reports the failure above and
    // returns here, before the index below would point past the end.
    if (network.dialogs.size() != dialogs + 1) {
      return {};
    }
    // Clears away what was on view before, so the banners returned are those the dialog's answer
    // brings.
    t.app().kit().alerts.hideAll();
    network.answerDialog(dialogs,
                         posted ? platform::SocialDialogResult{true, false, "fbconnect://success?post_id=1_2"}
                                : platform::SocialDialogResult{false, true, std::nullopt});
    return banners(500);
  }
  // Taps "tweet", then the tweet window's button; the first tweet logs in with the PIN.
  std::vector<std::string> tweet() {
    tapOn(scene().tweetButton());
    t.advance(100);
    confirm();
    // Once old banners are gone, a banner on view in the loop below can only be this tweet's own
    // answer.
    t.app().kit().alerts.hideAll();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for whichever comes first: the login window on the first tweet, a banner on a later
    // one that is already logged in, or the end of ten real seconds. The short sleeps give the
    // server's answers time to arrive.
    while (!t.twitterAuthorizer().isOpen && t.app().kit().alerts.current() == nullptr &&
           std::chrono::steady_clock::now() < limit) {
      t.advance(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (t.twitterAuthorizer().isOpen) {
      t.twitterAuthorizer().handlers.onPin("1234");
    }
    return banners(500, true);
  }

  HttpServer config;
  bool configured = false;
};

TEST_F(TimeTrialShares, APostPaysItsRewardOncePerRoundAndOnlyForANewBest) {
  open();
  solve();
  toResults();
  ASSERT_TRUE(scene().isNewBest());
  const double start = coins();
  std::vector<std::string> seen = post(true);
  EXPECT_TRUE(has(seen, "you've just earned 5 free coins")) << ::testing::PrintToString(seen);
  EXPECT_EQ(coins(), start + 5);
  const Record& params = t.social()->dialogParams.back().second;
  EXPECT_EQ(t.social()->dialogParams.back().first, "feed");
  EXPECT_EQ(
      record::text(params, "description"),
      "I just scored 8 points on 4x4 puzzles in competitive play mode!  Download and play for free at " +
          t.app().info().smartURLFull + "!");

  seen = post(true);
  EXPECT_TRUE(has(seen, "thanks for posting!")) << ::testing::PrintToString(seen);
  EXPECT_EQ(coins(), start + 5) << "once per round";
  seen = post(false);
  EXPECT_TRUE(has(seen, std::string(ui::Alerts::kErrorMessage))) << ::testing::PrintToString(seen);
  EXPECT_FALSE(has(seen, "thanks"));
  EXPECT_EQ(coins(), start + 5);

  // A round that beats the best again may pay again; one that does not only thanks.
  for (const int solves : {2, 0}) {
    // Two solves beat the best of 8 points set by one solve and earn the reward again; a round
    // with none scores 0 and gets only thanks.
    SCOPED_TRACE(solves);
    tapOn(scene().replayButton());
    t.advance(2450 + 1000);
    for (int i = 0; i < solves; ++i) {
      solve();
      // The 1250 ms gap to the next puzzle, and a second more for its board to become ready for
      // touches.
      t.advance(1250 + 1000);
    }
    toResults();
    ASSERT_EQ(scene().isNewBest(), solves == 2);
    const double before = coins();
    seen = post(true);
    EXPECT_TRUE(has(seen, solves == 2 ? "you've just earned 5 free coins" : "thanks for posting!"))
        << ::testing::PrintToString(seen);
    EXPECT_EQ(coins(), before + (solves == 2 ? 5 : 0));
  }
}

TEST_F(TimeTrialShares, ATweetPaysItsOwnRewardOnceAndAFailedOneShowsTheErrorAndPaysNothing) {
  open();
  solve();
  toResults();
  const double start = coins();
  std::vector<std::string> seen = tweet();
  ASSERT_EQ(posted(), 1U);
  EXPECT_NE(
      lastStatus().find("status=I%20scored%208%20points%20on%204x4%20puzzles%20playing%20%40zarnickgame."),
      std::string::npos)
      << lastStatus();
  EXPECT_TRUE(has(seen, "you've just earned 3 free coins")) << ::testing::PrintToString(seen);
  EXPECT_EQ(coins(), start + 3);

  seen = tweet();
  EXPECT_EQ(posted(), 2U);
  EXPECT_TRUE(has(seen, "thanks for tweeting!")) << ::testing::PrintToString(seen);
  EXPECT_EQ(coins(), start + 3);

  refuseUpdates();
  seen = tweet();
  // The refused status reached the server too, so the count goes up although nothing is paid.
  EXPECT_EQ(posted(), 3U);
  EXPECT_TRUE(has(seen, std::string(ui::Alerts::kErrorMessage))) << ::testing::PrintToString(seen);
  EXPECT_EQ(coins(), start + 3);

  seen = post(true);
  EXPECT_TRUE(has(seen, "you've just earned 5 free coins")) << "the post's reward is its own";
  EXPECT_EQ(coins(), start + 3 + 5);
}

// The dare nudge after a round: not on the player's first round of the mode, once per session, never
// after a dare was sent, never offline or for 0 points.
struct DareNudge : TimeTrial {
  // Listens for the nudge's own event next to the banner check in round(), so a test can tell that
  // the nudge was reported as well as seen.
  DareNudge() {
    nudges = t.runtime().bus().onEach("ui", [this](const Record& e) {
      if (record::text(e, "element") == "Dare Nudge") {
        heard.push_back(e);
      }
    });
  }
  // A round with `solves` solves, its results, and whether the nudge's banner showed on them.
  bool round(int solves, bool replay) {
    // The first round is the one open() has started; later ones begin with a replay, which costs
    // energy and runs the countdown again.
    if (replay) {
      tapOn(scene().replayButton());
      t.advance(2450 + 1000);
    }
    for (int i = 0; i < solves; ++i) {
      solve();
      t.advance(1250 + 1000);
    }
    runOut();
    bool shown = false;
    // The same 2800 ms that toResults() waits, but taken frame by frame, since a banner may come
    // and go within it.
    for (double done = 0; done < 1300 + 1500; done += kFrame) {
      t.advance(kFrame);
      if (const platform::Group* banner = t.app().kit().alerts.current()) {
        shown = shown || textsUnder(*banner).find("tip: compete with your friends") != std::string::npos;
      }
    }
    return shown;
  }
  platform::Subscription nudges;
  std::vector<Record> heard;
};

TEST_F(DareNudge, ShowsOnTheSecondRoundOnceAndPulsesTheDareButton) {
  t.setOnline(true);
  open();
  EXPECT_FALSE(round(1, false)) << "the first round of the mode";
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(round(1, true));
  ASSERT_EQ(heard.size(), 1U);
  // "Best" is false because one solve scores 8 again, which equals the first round's best without
  // beating it.
  EXPECT_EQ(heard[0]["params"],
            (Record{{"Size", 4}, {"Time Limit", 60}, {"Solves", 1}, {"Best", false}, {"Score", 8}}));
  double widest = 0;
  // 90 frames are 1.5 s. The widest scale is kept because a pulse is back at its normal size
  // between beats.
  for (int i = 0; i < 90; ++i) {
    t.advance(kFrame);
    widest = std::max(widest, scene().dareButton()->xScale);
  }
  EXPECT_GT(widest, 1.05) << "the dare button pulses";
  EXPECT_FALSE(round(1, true)) << "once per session";
  EXPECT_EQ(heard.size(), 1U);
}

// One reason for the nudge to stay away. Each case changes a single condition of the round in
// which the test above sees the nudge: online, one solve, no dare sent.
struct NudgeGate {
  const char* name;
  bool online;
  int solves;  // in the second round
  bool dareSent;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure,
  // not the raw bytes of the struct.
  friend void PrintTo(const NudgeGate& gate, std::ostream* os) { *os << gate.name; }
};
struct DareNudgeGates : DareNudge, ::testing::WithParamInterface<NudgeGate> {};

TEST_P(DareNudgeGates, KeepTheNudgeAwayFromTheSecondRound) {
  const NudgeGate& c = GetParam();
  t.setOnline(c.online);
  if (c.dareSent) {
    t.app().stats().logEvent("Gameplay Time Mode Dare Sent");
  }
  open();
  // Its answer is not needed: it is played so that the next round is the second of the mode, where
  // only the case's own condition can hold the nudge back.
  round(1, false);
  EXPECT_FALSE(round(c.solves, true));
  EXPECT_TRUE(heard.empty());
}

INSTANTIATE_TEST_SUITE_P(TimeTrial, DareNudgeGates,
                         ::testing::Values(NudgeGate{"offline", false, 1, false},
                                           NudgeGate{"noPoints", true, 0, false},
                                           NudgeGate{"aDareWasSent", true, 1, true}),
                         [](const ::testing::TestParamInfo<NudgeGate>& info) {
                           // Becomes part of the test's name, where GoogleTest allows only
                           // letters, digits and underscores; that is why the cases are named
                           // without spaces.
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace zarnick::testkit

namespace zarnick::testkit {
namespace {

std::unique_ptr<TestApp> appOn(const char* device) {
  app::Options options;
  options.device = device;
  return std::make_unique<TestApp>(options);
}

// What the player sees on a phone and a tablet: the pause overlay with its "more games" button and
// badge, and the results with a week of five players, each inside the play area between the bars.
struct TimeTrialLooks : TimeTrial, ::testing::WithParamInterface<const char*> {
  TimeTrialLooks() : TimeTrial(appOn(GetParam())) {}
  static bool within(const platform::Bounds& inner, const platform::Bounds& outer) {
    // The slack of a millionth keeps rounding in scaled coordinates from failing an edge that lies
    // exactly on the border.
    return inner.xMin >= outer.xMin - 1e-6 && inner.xMax <= outer.xMax + 1e-6 &&
           inner.yMin >= outer.yMin - 1e-6 && inner.yMax <= outer.yMax + 1e-6;
  }
};

TEST_P(TimeTrialLooks, ThePauseOverlayAndTheResultsFitThePlayArea) {
  const std::string device = GetParam();
  const auto shots = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  app::PlayModule& play = t.app().play();
  play.canShowMoreGames = [] { return true; };
  play.shouldShowMoreGamesBadge = [] { return true; };
  play.getMoreGamesBadgeNum = [] { return "3"; };
  play.getLeaderboard = [](const std::string&) {
    Record week = Record::array();
    const char* names[][2] = {
        {"Ann Lee", "US"}, {"Bo", "DE"}, {"Carla Mendes", "BR"}, {"Dai", "JP"}, {"Ede", "FR"}};
    int points = 120;
    // Five entries, best first, with points falling by 17: 120, 103, 86, 69 and 52. They fill all
    // five rows of the results.
    for (const auto& [name, country] : names) {
      week.push_back(Record{{"displayName", name}, {"countryCode", country}, {"points", points}});
      points -= 17;
    }
    return week;
  };
  open();
  const core::ScreenGeometry& g = t.app().kit().geometry;
  // The screen without the two bars, each 50 high: everything the test looks at has to stay inside
  // it.
  const platform::Bounds playArea{g.UL.x, g.UL.y + 50, g.UL.x + g.W, g.BL.y - 50};

  suspend();
  t.advance(1200);
  ASSERT_TRUE(scene().pauseOverlay()->isVisible);
  const platform::Button* more = scene().moreGamesButton();
  ASSERT_NE(more, nullptr);
  const platform::Group* badge = scene().moreGamesBadges().at(0).get();
  ASSERT_TRUE(badge != nullptr && badge->isVisible);
  EXPECT_TRUE(within(scene().pauseOverlay()->contentBounds(), playArea));
  // The badge sits on the button's lower right corner.
  const platform::Bounds button = more->contentBounds();
  const platform::Point corner = centreOf(*badge);
  EXPECT_GT(corner.x, (button.xMin + button.xMax) / 2);
  EXPECT_GT(corner.y, (button.yMin + button.yMax) / 2);
  // The badge's middle may lie at most one badge width from the button's right edge, on either
  // side, so it may overhang the corner.
  EXPECT_NEAR(corner.x, button.xMax, badge->contentBounds().xMax - badge->contentBounds().xMin);
  ASSERT_TRUE(t.screenshot(shots / ("time-pause-" + device + ".png")));

  tapOn(scene().pauseButton());
  t.advance(500);
  solve();
  toResults();
  t.advance(500);
  ASSERT_EQ(scene().rows().size(), 5U);
  for (const auto& row : scene().rows()) {
    ASSERT_TRUE(row.name->isVisible);
    EXPECT_NE(row.flag.get(), nullptr) << row.name->text();
  }
  for (const platform::Button* shown :
       {scene().replayButton(), scene().dareButton(), scene().postButton(), scene().tweetButton()}) {
    EXPECT_TRUE(within(shown->contentBounds(), playArea));
  }
  ASSERT_TRUE(t.screenshot(shots / ("time-results-" + device + ".png")));
}

INSTANTIATE_TEST_SUITE_P(TimeTrial, TimeTrialLooks, ::testing::Values("iphone-640x1136", "ipad-768x1024"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           // The device names contain hyphens, which GoogleTest does not accept in
                           // a test name, so "ipad-768x1024" becomes "ipad_768x1024". The
                           // screenshots keep the name as it is.
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
}  // namespace zarnick::testkit
