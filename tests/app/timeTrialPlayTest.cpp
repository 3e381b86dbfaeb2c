// The time-trial scene in the whole game, headless, on the manual clock: the countdown and the clock,
// solves with their points and bonus seconds, time's up and the results, the replay for energy, pause
// and suspend, the pool refill before a replay, and the faults of the clock, the refill wait, the ad
// after a round and the leaderboard on the results.
#include "play/timePlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using play::TimePlayScene;
using PlayState = TimePlayScene::PlayState;
constexpr double kFrame = 1000.0 / 60.0;

platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

std::size_t indicators(TestApp& t) {
  std::size_t n = 0;
  for (const auto& child : t.stage().overlayLayer().children()) {
    n += dynamic_cast<const platform::ActivityIndicator*>(child.get()) != nullptr && child->isVisible ? 1 : 0;
  }
  return n;
}

struct RecordingScene : platform::Scene {
  void create(platform::Group& /*view*/, const Record& params) override { entries.push_back(params); }
  void enter(const Record& /*params*/) override { isActive = true; }
  void exit(const Record& /*params*/) override { isActive = false; }
  std::vector<Record> entries;
};

struct TimeTrial : ::testing::Test {
  TimeTrial() {
    t.scenes().registerScene(ui::scenes::interstitialScene, interstitial);
    // The one-time explanation and username windows were seen before.
    t.app().stats().logEvent("UI Explain Time Mode Popup Displayed");
    t.app().stats().logEvent("UI Change Username Popup Displayed");
    t.app().iap().setItemValue("energy", 3);
    events = t.runtime().bus().onEach("gameplay", [this](const Record& e) {
      gameplay.push_back(record::text(e, "topic") + " " + record::text(e, "event"));
    });
  }
  TimePlayScene& scene() { return dynamic_cast<TimePlayScene&>(*t.scenes().scene(TimePlayScene::kName)); }
  puzzle::PuzzleBoard& board() { return *scene().board(); }

  // Opens a round and runs the countdown until the board is in play.
  void open(const std::string& mode = "s_4") {
    ASSERT_TRUE(t.open(TimePlayScene::kName, Record{{"timeModeID", mode}, {"showDares", false}}));
    t.advance(TimePlayScene::kEnterAtMs + 100);
    ASSERT_EQ(scene().playState(), PlayState::transitioning) << "the countdown";
    t.advance(TimePlayScene::kBoardAfterCountdownMs);
    ASSERT_EQ(scene().playState(), PlayState::playing);
    t.advance(1000);  // the board turns ready
  }
  // The loop of the puzzle on the board, point by point in content coordinates.
  std::vector<platform::Point> loop() {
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
    ASSERT_GT(points.size(), 4U);
    t.drag(points);
  }
  void suspend() { t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}}); }
  void resume() { t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}}); }
  // Time passes with no frame, as while the app is away.
  void away(double ms) { t.runtime().manualClock()->advanceMs(ms); }
  void tapOn(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Point at = centreOf(*object);
    t.tap(at.x, at.y);
  }
  // Runs the clock out: time's up on the next frame.
  void runOut() { t.advance(scene().timeLeft() * 1000 + 2 * kFrame); }
  // Runs out the clock and waits for the results to settle.
  void toResults() {
    runOut();
    t.advance(1300 + 1500);
    ASSERT_EQ(scene().playState(), PlayState::ended);
  }
  void drain(puzzle::Difficulty difficulty) {
    puzzle::PuzzleCache& cache = t.app().content().puzzleCache;
    while (cache.getPuzzle(difficulty, 4)) {
    }
    ASSERT_LT(cache.getCacheFillPercent(difficulty, 4), 0.1);
  }
  double energy() { return t.app().iap().getItemValue("energy").value_or(-1); }
  double coins() { return t.app().iap().getItemValue("coin").value_or(-1); }

  TestApp t;
  std::shared_ptr<RecordingScene> interstitial = std::make_shared<RecordingScene>();
  platform::Subscription events;
  std::vector<std::string> gameplay;
};

TEST(TimeTrialClock, TheClockTextRoundsUp) {
  EXPECT_EQ(TimePlayScene::clockText(60), "1:00");
  EXPECT_EQ(TimePlayScene::clockText(59.01), "1:00");
  EXPECT_EQ(TimePlayScene::clockText(59), "0:59");
  EXPECT_EQ(TimePlayScene::clockText(0.2), "0:01");
  EXPECT_EQ(TimePlayScene::clockText(0), "0:00");
}

TEST_F(TimeTrial, TheCountdownStartsTheClockWhichStepsBySecondsAndTheBarFollows) {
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
  t.advance((start - 59) * 1000 + kFrame);
  EXPECT_NEAR(scene().timeLeft(), 59, 0.02);
  EXPECT_EQ(scene().timeShown(), "0:59");
  t.advance(10000);
  EXPECT_NEAR(scene().timeLeft(), 49, 0.02);
  EXPECT_EQ(scene().timeShown(), "0:49");
  EXPECT_EQ((std::vector<std::string>{"Round Started", "Puzzle Displayed"}), gameplay);
  EXPECT_EQ(t.app().progress().getTimeModeStats("s_4").numTries, 1);
}

TEST_F(TimeTrial, TheTimeLeftReportedIsTheShownSecondAndZeroAtTimesUp) {
  open();
  auto timeLeft = [this] { return t.app().kit().storyboard.getSceneParams().value("Time Left", -1.0); };
  t.advance(3000);
  EXPECT_EQ(timeLeft(), std::ceil(scene().timeLeft()));
  std::optional<double> atCompletion;
  const platform::Subscription completed = t.runtime().bus().onEach("gameplay", [&](const Record& e) {
    if (record::text(e, "topic") == "Round" && record::text(e, "event") == "Completed") {
      atCompletion = timeLeft();
    }
  });
  runOut();
  ASSERT_TRUE(atCompletion);
  EXPECT_EQ(*atCompletion, 0);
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
  t.advance(500 + kFrame);
  EXPECT_DOUBLE_EQ(scene().pendingBonus(), 0);
  EXPECT_NEAR(scene().timeLeft(), left - 0.5 + 2, 0.05) << "the bonus lands 500 ms after the solve";
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(scene().scoreShown(), "8");
  EXPECT_EQ(scene().playState(), PlayState::solved) << "the clock runs between puzzles";
  EXPECT_TRUE(scene().clockRunning());
  t.advance(750 + kFrame);
  EXPECT_EQ(scene().playState(), PlayState::playing);
  EXPECT_EQ(gameplay.back(), "Puzzle Displayed");
  EXPECT_EQ(t.app().progress().getTimeModeStats("s_4").bestScore, 8) << "the best follows the round";
  EXPECT_TRUE(scene().isNewBest());
}

TEST_F(TimeTrial, TheBonusNeverTakesTheClockPastTheLimit) {
  open("s_10");
  solve();  // with under 58 s left, the 10 s bonus of a 10x10 solve would pass 60
  ASSERT_GT(scene().timeLeft() + 10 - 0.5, 60);
  double highest = 0;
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
  ASSERT_TRUE(t.key("back"));
  t.advance(1000);

  t.app().iap().setItemValue("energy", 1);
  tapOn(scene().replayButton());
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
  away(30000);
  resume();
  t.advance(2000);
  EXPECT_DOUBLE_EQ(scene().timeLeft(), left) << "nothing moves while paused";
  ASSERT_NE(scene().pauseOverlay(), nullptr);
  EXPECT_TRUE(scene().pauseOverlay()->isVisible);
  EXPECT_EQ(scene().pauseButton()->label(), "play");
  tapOn(scene().pauseButton());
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
  EXPECT_NEAR(scene().timeLeft(), left - 3, 0.05);
}

TEST_F(TimeTrial, TheExitButtonIsRefusedDuringTheCountdownAndLeavesWhilePlaying) {
  ASSERT_TRUE(t.open(TimePlayScene::kName, Record{{"timeModeID", "s_4"}, {"showDares", false}}));
  t.advance(TimePlayScene::kEnterAtMs + 500);
  tapOn(scene().exitButton());
  t.advance(1000);
  EXPECT_TRUE(interstitial->entries.empty());
  t.advance(TimePlayScene::kBoardAfterCountdownMs);
  tapOn(scene().exitButton());
  t.advance(1000);
  ASSERT_EQ(interstitial->entries.size(), 1U);
  EXPECT_EQ(interstitial->entries[0],
            (Record{{"nextSceneName", "sizeSelectTime"}, {"nextSceneParams", Record{{"logo", true}}}}));
  EXPECT_EQ(energy(), 3) << "no refund";
}

TEST_F(TimeTrial, LeavingRightAfterASolveLoadsNoPuzzleButCreditsTheCoins) {
  open();
  const double coinsBefore = coins();
  solve();
  tapOn(scene().exitButton());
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
  t.advance(TimePlayScene::kRefillIndicatorMs + kFrame);
  EXPECT_EQ(indicators(t), 1U) << "the indicator is on before the refill holds the loop";
  t.advance(3 * kFrame);
  EXPECT_GE(t.app().content().puzzleCache.getCacheFillPercent(puzzle::Difficulty::easy, 4), 0.1)
      << "refilled";
  ASSERT_EQ(scene().playState(), PlayState::transitioning);
  ASSERT_TRUE(t.key("back")) << "the back key leaves whatever the state";
  t.advance(2000);
  EXPECT_EQ(interstitial->entries.size(), 1U);
  EXPECT_EQ(indicators(t), 0U);
  t.advance(TimePlayScene::kRefillAfterMs);
  EXPECT_EQ(indicators(t), 0U);
}

TEST_F(TimeTrial, AReplayWithNearlyEmptyPoolsWaitsForTheRefillThenStarts) {
  open();
  toResults();
  drain(puzzle::Difficulty::difficult);
  tapOn(scene().replayButton());
  t.advance(TimePlayScene::kRefillIndicatorMs + 3 * kFrame + TimePlayScene::kRefillAfterMs);
  EXPECT_EQ(indicators(t), 0U);
  EXPECT_EQ(scene().playState(), PlayState::transitioning) << "the countdown after the wait";
  t.advance(2450 + 100);
  EXPECT_EQ(scene().playState(), PlayState::playing);
}

// Fault: two final reports of the ad after a round ran the results twice.
TEST_F(TimeTrial, TheResultsOfARoundShowOnceHoweverTheAdEnds) {
  t.app().play().shouldDisplayAd = [](const std::string& type) { return type == "rectangle"; };
  t.app().play().isAdLoaded = [](const std::string& type) { return type == "rectangle"; };
  open();
  runOut();
  t.ads().holdNext();
  t.advance(1300 + 400);
  ASSERT_NE(scene().skipButton(), nullptr);
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::displayed, "", ""}));
  EXPECT_EQ(scene().playState(), PlayState::ad);
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::clicked, "", ""}));
  tapOn(scene().skipButton());  // still on its way out
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::dismissed, "", ""}));
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::closed, "", ""}));
  t.advance(2000);
  EXPECT_EQ(scene().roundsShown(), 1);
  EXPECT_EQ(scene().playState(), PlayState::ended);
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
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[0].name->text(), "##{\"key\":\"coin\"}##") << "never read as markup";
  EXPECT_NE(rows[0].flag.get(), nullptr);
  EXPECT_EQ(rows[1].flag.get(), nullptr) << "no flag frame for ZZ";
  EXPECT_TRUE(rows[1].name->isVisible);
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
    t.app().play().getLeaderboard = [](const std::string&) { return Record::array(); };
    t.app().play().leaderboardDownloaded = [c](const std::string&) { return c.downloaded; };
    open();
    toResults();
    const std::vector<std::string> texts = scene().resultsTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), c.line), texts.end()) << c.line;
    tapOn(scene().exitButton());
    t.advance(2000);
  }
}

// The boosts.

struct TimeBoosts : TimeTrial {
  void confirm() {
    ui::WindowObject* window = t.app().kit().windows.top();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->buttons().size(), 1U);
    for (int i = 0; i < 120 && !window->isActive(); ++i) {
      t.advance(kFrame);  // its buttons take taps once it has popped in
    }
    const platform::Point at = centreOf(*window->buttons()[0]);
    t.tap(at.x, at.y);
  }
  void setCoins(double n) { t.app().iap().setItemValue("coin", n); }
};

TEST_F(TimeBoosts, AHintNeedsItsPriceAndTheClockStopsWhileItsQuestionIsOpen) {
  open();
  setCoins(99);
  tapOn(scene().boostButton("hint"));
  t.advance(500);
  EXPECT_EQ(scene().playState(), PlayState::paused)
      << "99 coins: the offer, the round paused behind the overlay";
  EXPECT_TRUE(scene().pauseOverlay()->isVisible);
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
  for (const char* boost : {"hint", "zap", "clear", "timeExtend"}) {
    tapOn(scene().boostButton(boost));
    EXPECT_FALSE(t.app().kit().windows.isWindowOpen()) << boost;
  }
  t.advance(600);
  EXPECT_EQ(coins(), 1004) << "only the solve's coins";
}

}  // namespace
}  // namespace zarnick::testkit
