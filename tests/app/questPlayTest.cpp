// The quest play scene in the whole game, headless: a puzzle drawn as a player draws it, the stars
// it earns and what is paid at once, the windows and the board's state after them, the boosts and
// their prices, the celebrations by rank on the manual clock, and leaving in the middle of any of it.
#include "play/questPlay.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/servedConfig.hpp"
#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using play::QuestPlayScene;
using PlayState = QuestPlayScene::PlayState;

// Uses the bounds in content coordinates, so the result can be tapped however deep the object is
// nested and wherever its own origin lies.
platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// Runs through the whole overlay and keeps the last match, which is the window in front. Windows
// on their way out are skipped, so the result is null while the last one is closing.
ui::WindowObject* topWindow(TestApp& t) {
  ui::WindowObject* top = nullptr;
  for (const auto& child : t.stage().overlayLayer().children()) {
    if (auto* window = dynamic_cast<ui::WindowObject*>(child.get()); window && !window->isClosing()) {
      top = window;
    }
  }
  return top;
}

// Counts the activity indicators directly on the overlay layer; a claim that has finished must
// leave none.
std::size_t indicators(TestApp& t) {
  std::size_t n = 0;
  for (const auto& child : t.stage().overlayLayer().children()) {
    n += dynamic_cast<const platform::ActivityIndicator*>(child.get()) != nullptr ? 1 : 0;
  }
  return n;
}

// Taps the centre of the button. A null button fails and returns from this helper only, so a test
// that goes on to use the pointer asserts it first. Callers advance the clock themselves for
// whatever the tap sets off.
void tapButton(TestApp& t, const platform::DisplayObject* button) {
  ASSERT_NE(button, nullptr);
  const platform::Point at = centreOf(*button);
  t.tap(at.x, at.y);
}

// Stands in for the pass-through scene the play scene leaves through.
struct RecordingScene : platform::Scene {
  // One entry is stored for each creation, so the number of entries tells how often the play scene
  // was left and the record tells where it wanted to go.
  void create(platform::Group& /*view*/, const Record& params) override { entries.push_back(params); }
  void enter(const Record& /*params*/) override { isActive = true; }
  void exit(const Record& /*params*/) override { isActive = false; }
  std::vector<Record> entries;
};

// The game with a stand-in for the interstitial scene and 4 energy.
struct PlayWorld {
  explicit PlayWorld(app::Options options = {}) : t(std::move(options)) {
    t.scenes().registerScene(ui::scenes::interstitialScene, interstitial);
    t.app().iap().setItemValue("energy", 4);
  }
  // A score one solve short of "amateur".
  void nearPromotion() { t.app().progress().setScore(puzzle::AppData::ranks().at(1).minScore - 1); }

  // Looked up on each call, because leaving and opening may replace the scene. A reference kept
  // across such a change would not follow it.
  QuestPlayScene& scene() { return dynamic_cast<QuestPlayScene&>(*t.scenes().scene(QuestPlayScene::kName)); }
  puzzle::PuzzleBoard& board() { return *scene().board(); }

  void open(const std::string& packID = "p_1", int puzzleNum = 1) {
    // Opening the scene directly takes no energy: the 4 set at the start become 5 when the exit
    // test gets the puzzle's cost back.
    ASSERT_TRUE(t.open(QuestPlayScene::kName, Record{{"packID", packID}, {"puzzleNum", puzzleNum}}));
    t.advance(1000);  // the board turns ready
    ASSERT_EQ(scene().playState(), PlayState::playing);
  }

  // The points of the puzzle's loop, from its start round to it again.
  std::vector<platform::Point> loop() {
    // The stored solution is a start point and a string of steps, one letter for each edge.
    // Walking it gives one point more than there are steps, and the last equals the first. The y
    // axis points down, so 'd' adds one.
    const puzzle::CompressedPuzzle* stored = t.app().appData().puzzle(scene().packID(), scene().puzzleNum());
    std::vector<platform::Point> points;
    int x = stored->solution->x, y = stored->solution->y;
    // Captures by reference, so each call adds the point where x and y stand at that moment.
    auto at = [&] { points.push_back(board().localToContent(board().pointPosition(x, y))); };
    at();
    for (char step : stored->solution->path) {
      x += step == 'r' ? 1 : step == 'l' ? -1 : 0;
      y += step == 'd' ? 1 : step == 'u' ? -1 : 0;
      at();
    }
    return points;
  }
  // The loop in `touches` strokes.
  void drawLoop(int touches = 1) {
    // Splits the loop into strokes of equal length, rounding up so that no edge is left over. With
    // 16 edges and 2 touches, per is (16 + 1) / 2 = 8, giving points 0 to 8 and 8 to 16. The
    // number of touches must be at least 1, as it is the divisor.
    const std::vector<platform::Point> points = loop();
    const std::size_t per =
        (points.size() - 1 + static_cast<std::size_t>(touches) - 1) / static_cast<std::size_t>(touches);
    for (std::size_t from = 0; from + 1 < points.size(); from += per) {
      // A stroke begins on the point where the previous one ended, so the edge between two strokes
      // is not lost. The last stroke may be shorter.
      const std::size_t to = std::min(points.size() - 1, from + per);
      t.drag(std::vector<platform::Point>(points.begin() + static_cast<std::ptrdiff_t>(from),
                                          points.begin() + static_cast<std::ptrdiff_t>(to) + 1));
      // Each stroke is followed by 300 ms, so the helper returns 300 ms after the solve. The waits
      // in the tests count from there.
      t.advance(300);
    }
  }
  // A balance that was never set reads as -1, which no expected amount equals, so it shows up as a
  // failure.
  double coins() { return t.app().iap().getItemValue("coin").value_or(-1); }
  double energy() { return t.app().iap().getItemValue("energy").value_or(-1); }

  TestApp t;
  // Shared with the scene manager, so a test can still read the entries after the scene has been
  // created and entered.
  std::shared_ptr<RecordingScene> interstitial = std::make_shared<RecordingScene>();
};

// Gives each test a new world. Tests that need one world for each case of a loop build a PlayWorld
// themselves.
struct QuestPlay : ::testing::Test, PlayWorld {};

TEST(QuestRating, StarsForTouchesAndLinesAgainstTheLimit) {
  // Three stars take at most one touch and no more lines than the limit. Missing one of the two
  // costs a star, as with 17 lines against 16 or with two touches; missing both, as with 5 touches
  // and 40 lines, leaves one. No touch at all, after hints alone, still earns three.
  struct Case {
    int touches, draws, limit, stars;
  };
  for (const Case& c :
       {Case{1, 16, 16, 3}, Case{1, 17, 16, 2}, Case{2, 4, 16, 2}, Case{0, 0, 16, 3}, Case{5, 40, 16, 1}}) {
    EXPECT_EQ(QuestPlayScene::rateSolve(c.touches, c.draws, c.limit), c.stars)
        << c.touches << " touches, " << c.draws << " lines, limit " << c.limit;
  }
}

TEST(QuestRating, TheSolveEventsRatiosHoldWithNoLineDrawn) {
  // A solve reached by hints alone: no lines were drawn for a solution of 16, so the difference is
  // 0 - 16 = -16, and 7.4 seconds fall in the range 6 to 10.
  puzzle::BoardEvent event{.type = puzzle::BoardEventType::solution, .numSeconds = 7.4, .solutionLength = 16};
  event.counters = {.numTries = 2, .numTouches = 0, .numHints = 3, .numDraws = 0, .numErases = 0};
  const Record params = QuestPlayScene::solveParams(event, false, 3);
  EXPECT_EQ(params["Erases Used / Draws Used"], 0) << "a hint solved it: no division by no lines";
  EXPECT_EQ(params["Draws Used - Solution Length"], -16);
  EXPECT_EQ(params["Time Spent on Puzzle Range"], "6-10");
  // With lines drawn the ratio is a real division: 3 erases over 20 draws are 0.15.
  event.counters.numDraws = 20;
  event.counters.numErases = 3;
  EXPECT_DOUBLE_EQ(QuestPlayScene::solveParams(event, false, 1)["Erases Used / Draws Used"].get<double>(),
                   0.15);
}

TEST_F(QuestPlay, ALoopInOneTouchEarnsThreeStarsAndIsPaidAtTheSolve) {
  open();
  // Both balances are read after opening, so the differences below come from the solve alone.
  const double coinsBefore = coins(), energyBefore = energy();
  drawLoop(1);
  ASSERT_EQ(scene().playState(), PlayState::solved);
  ASSERT_TRUE(scene().lastSolve());
  EXPECT_EQ(scene().lastSolve()->stars, 3);
  // 4x4: 4 coins for three stars, the energy back; before any window shows.
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(energy(), energyBefore + 1);
  EXPECT_EQ(t.app().progress().getPuzzleStats("p_1", 1).numStars, 3);
  // The array starts at zero, so index 2 is the entry for three stars. The score equals it because
  // nothing had been solved before.
  EXPECT_EQ(t.app().progress().getScore(), puzzle::AppData::puzzleSizeInfo(4).pointsPerStar[2]);
  // Leaves time for the solved window to open and finish, which must not add to the coins.
  t.advance(6000);
  ASSERT_NE(scene().openWindow(), nullptr) << "no solved window";
  EXPECT_EQ(coins(), coinsBefore + 4) << "the window paid a second time";
  EXPECT_EQ(scene().titleStarsShown(), 3);
}

TEST_F(QuestPlay, RaisingAPuzzleFromTwoStarsPaysTheDifferenceAndARepeatPaysOnlyEnergy) {
  open();
  // Energy is followed in absolute numbers here: 4 at the start, 3 after the retry, and 4 again
  // once three stars return it.
  const double start = coins();
  drawLoop(2);
  ASSERT_EQ(scene().lastSolve()->stars, 2);
  EXPECT_EQ(coins(), start + 2) << "two stars on 4x4";
  EXPECT_EQ(energy(), 4) << "no energy back below three stars";
  t.advance(6000);
  // Retry from the solved window: it costs the energy of the size and gives a playable board.
  ui::WindowObject* window = scene().openWindow();
  ASSERT_NE(window, nullptr);
  // The first button of the solved window is the retry.
  tapButton(t, window->buttons().at(0).get());
  t.advance(1500);
  EXPECT_EQ(energy(), 3);
  ASSERT_EQ(scene().playState(), PlayState::playing);
  drawLoop(1);
  // Three stars are worth 4 coins on this size and 2 were paid for the first solve, so the second
  // pays only the rest.
  EXPECT_EQ(coins(), start + 4) << "2 more coins for the third star";
  EXPECT_EQ(energy(), 4);
}

TEST_F(QuestPlay, LeavingBeforeTheSolvedWindowKeepsTheRewards) {
  open();
  const double coinsBefore = coins();
  drawLoop(1);
  ASSERT_EQ(scene().playState(), PlayState::solved);
  // The loop helper has used 300 of those 500 ms, so the key arrives with the window still
  // pending.
  EXPECT_TRUE(t.key("back"));  // within the 500 ms before the window
  t.advance(2000);
  EXPECT_FALSE(t.isShowing(QuestPlayScene::kName));
  ASSERT_EQ(interstitial->entries.size(), 1U);
  // The scene leaves through the interstitial scene and hands it the real destination, so the
  // puzzle list is found in the parameters.
  EXPECT_EQ(record::text(interstitial->entries[0], "nextSceneName"), ui::scenes::puzzleSelect);
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(t.app().progress().getPuzzleStats("p_1", 1).numStars, 3);
}

TEST_F(QuestPlay, ASolvedBoardLeftByTheBackKeyCannotBeSolvedAgain) {
  open();
  drawLoop(1);
  t.advance(6000);
  ASSERT_NE(scene().openWindow(), nullptr);
  EXPECT_TRUE(t.key("back"));  // closes the window, keeps the scene
  t.advance(1000);
  ASSERT_TRUE(t.isShowing(QuestPlayScene::kName));
  EXPECT_FALSE(board().isActive());
  // Taken after the first solve has been paid, so that the second drawing has to leave them
  // unchanged.
  const double energyBefore = energy(), coinsBefore = coins();
  const int triesBefore = t.app().progress().getPuzzleStats("p_1", 1).numTries;
  // The same strokes that solved the puzzle before now meet an inactive board: no energy, no coins
  // and no further try may come of them.
  drawLoop(1);
  t.advance(6000);
  EXPECT_EQ(energy(), energyBefore) << "a second solve refunded energy it never spent";
  EXPECT_EQ(coins(), coinsBefore);
  EXPECT_EQ(t.app().progress().getPuzzleStats("p_1", 1).numTries, triesBefore);
}

TEST_F(QuestPlay, ExitBeforeTheFirstTouchGivesTheEnergyBackAndAfterItAsks) {
  open();
  tapButton(t, scene().exitButton());
  t.advance(1500);
  EXPECT_EQ(energy(), 5) << "the cost of the size came back";
  ASSERT_EQ(interstitial->entries.size(), 1U);

  // A second visit, starting with 5 energy. It stays at 5 to the end, because a player who has
  // touched the board gets nothing back for asking to leave.
  open();
  const std::vector<platform::Point> points = loop();
  // A single edge is enough to count as the first touch.
  t.drag({points[0], points[1]});
  t.advance(300);
  tapButton(t, scene().exitButton());
  t.advance(1000);
  ui::WindowObject* ask = topWindow(t);
  ASSERT_NE(ask, nullptr) << "no \"are you sure?\"";
  tapButton(t, ask->closeButton());
  t.advance(800);
  EXPECT_EQ(topWindow(t), nullptr) << "the close button missed";
  EXPECT_TRUE(t.isShowing(QuestPlayScene::kName)) << "its close button keeps the player on the puzzle";
  EXPECT_EQ(energy(), 5);
}

TEST_F(QuestPlay, TheHintIsConfirmedAndChargedAndShortOfCoinsTheCoinOfferOpens) {
  open();
  // Enough for one hint at 100 and not for a second: 50 remain, so the next tap on the hint button
  // must lead to the offer.
  t.app().iap().setItemValue("coin", 150);
  tapButton(t, scene().hintButton());
  t.advance(1000);  // the pop-up's buttons act once it has popped in
  ui::WindowObject* ask = topWindow(t);
  ASSERT_NE(ask, nullptr);
  ASSERT_EQ(ask->buttons().size(), 1U);
  tapButton(t, ask->buttons()[0].get());
  t.advance(1000);
  EXPECT_EQ(coins(), 50) << "one hint level at 100";
  // The level is shown on the board only after the confirmation, and counted once.
  EXPECT_EQ(board().getStats().counters.numHints, 1);

  // Now short of coins and with no paid level waiting: the coin offer instead.
  tapButton(t, scene().hintButton());
  t.advance(800);
  ui::WindowObject* offer = topWindow(t);
  ASSERT_NE(offer, nullptr) << "no coin offer";
  EXPECT_EQ(coins(), 50);
}

TEST_F(QuestPlay, ZapModeEndsWhenAHintLeavesTooFewCoinsForTheZap) {
  open();
  t.app().stats().logEvent("Zap Used");  // the explanation has been seen
  // A zap costs 50, as the second half shows when 120 become 70.
  t.app().iap().setItemValue("coin", 120);
  tapButton(t, scene().zapButton());
  t.advance(100);
  ASSERT_EQ(board().getMode(), "zap");
  // Takes 100 coins directly, the price of a hint, while zap mode is on. The remaining 20 do not
  // cover a zap, and the scene has to notice the change of balance by itself.
  t.app().iap().consumeItem({.itemID = "coin", .value = 100, .reason = "consume"});
  t.advance(100);
  EXPECT_EQ(board().getMode(), "play") << "a zap could have landed on 20 coins";

  // With enough coins one zap is charged, and zap mode ends after it.
  t.app().iap().setItemValue("coin", 120);
  tapButton(t, scene().zapButton());
  t.advance(100);
  ASSERT_EQ(board().getMode(), "zap");
  // The cell's position is local to the board, so it is converted before it can be tapped.
  const platform::Point cell = board().localToContent(board().cellPosition(1, 1));
  t.tap(cell.x, cell.y);
  t.advance(500);
  EXPECT_EQ(coins(), 70);
  EXPECT_EQ(board().getMode(), "play");
  EXPECT_EQ(board().getStats().counters.numZaps, 1);
}

TEST(QuestCelebrations, EachRankReportsBackAtItsTime) {
  // The time of the finale for each rank, in milliseconds from the start of the celebration. The
  // tests that wait for the amateur's promotion window build on its 3500.
  struct Case {
    const char* rank;
    double at;
  };
  for (const Case& c : {Case{"amateur", 3500}, Case{"pro", 5900}, Case{"expert", 5316}, Case{"wizard", 9033},
                        Case{"guru", 6900}, Case{"master", 7400}, Case{"hero", 5600}, Case{"genius", 5400},
                        Case{"champion", 10000}, Case{"immortal", 30500}}) {
    const auto celebration = play::celebrationFor(c.rank, 1000.0 / 60);
    ASSERT_TRUE(celebration) << c.rank;
    EXPECT_EQ(celebration->finaleAtMs, c.at) << c.rank;
    for (const auto& step : celebration->steps) {
      // A step at or after the finale would still be moving things when the scene is told that the
      // celebration has ended.
      EXPECT_LT(step.atMs, celebration->finaleAtMs) << c.rank << ": a step after the finale";
    }
  }
  // A rank without a celebration yields an empty optional, so callers must test the result before
  // using it.
  EXPECT_FALSE(play::celebrationFor("beginner", 1000.0 / 60));
}

TEST(QuestCelebrations, TheHeroShakesTwentyFiveTimesHarderEachTimeAndNeverFasterThanAFrame) {
  const auto hero = play::celebrationFor("hero", 1000.0 / 60);
  ASSERT_TRUE(hero);
  ASSERT_EQ(hero->steps.size(), 25U);
  // Starting from zero also requires the first strength to be positive; after that each must
  // exceed the one before.
  double last = 0;
  for (const auto& step : hero->steps) {
    ASSERT_TRUE(step.cells);
    EXPECT_EQ(step.cells->animation, "shake");
    EXPECT_GT(*step.cells->cellParams.strength, last);
    last = *step.cells->cellParams.strength;
    // The duration of a step divided by its number of shakes is the time of one shake. Below 16.67
    // ms it would fall between two frames and not be seen.
    EXPECT_GE(step.cells->time / *step.cells->cellParams.numShakes, 1000.0 / 60) << "a shake within a frame";
  }
  EXPECT_EQ(hero->steps.front().atMs, 400);
  EXPECT_EQ(hero->steps.back().atMs, 5400);
  // The master's board turns ten whole turns: it ends at the angle it started from.
  const auto master = play::celebrationFor("master", 1000.0 / 60);
  // Adds up the turns of all steps. The sum of -3600 degrees is ten turns in the negative
  // direction, with no remainder that would leave the board tilted.
  double turned = 0;
  for (const auto& step : master->steps) {
    turned += step.boardTurn;
  }
  EXPECT_EQ(std::fmod(turned, 360.0), 0);
  EXPECT_EQ(turned, -3600);
}

// The score is raised before the test opens the scene, so the next solve crosses the threshold to
// the second rank.
struct Promotion : QuestPlay {
  void SetUp() override { nearPromotion(); }
};

TEST_F(Promotion, LeavingMidCelebrationKeepsTheRewardsAndOpensNoWindow) {
  open();
  const double coinsBefore = coins();
  drawLoop(1);
  ASSERT_TRUE(scene().lastSolve()->result.didEarnPromotion);
  // With the loop helper's 300 ms this is 2300 ms after the solve. The celebration starts at 500
  // and ends 3500 later, so it is still running.
  t.advance(2000);
  EXPECT_TRUE(scene().isCelebrating());
  EXPECT_TRUE(t.key("back"));
  // Goes past the time at which the finale would have opened the promotion window, so a callback
  // that survived the scene would show itself.
  t.advance(5000);
  EXPECT_FALSE(t.isShowing(QuestPlayScene::kName));
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(topWindow(t), nullptr) << "a window of a scene that is gone";
}

TEST(PromotionClaim, PaysTheRankBonusOnceWhateverTheAdReportsAndTheIndicatorGoesOff) {
  using contracts::AdStatus;
  // Each ending of the ad gets a world of its own, because the claim can be made only once and the
  // promotion needs a fresh score.
  for (const AdStatus status :
       {AdStatus::failed, AdStatus::dismissed, AdStatus::closed, AdStatus::aborted, AdStatus::error}) {
    SCOPED_TRACE(contracts::statusText(status));
    PlayWorld w;
    w.nearPromotion();
    w.open();
    w.drawLoop(1);
    w.t.advance(500 + 3500 + 3000);  // the celebration, then the promotion window's claim button
    ui::WindowObject* window = topWindow(w.t);
    ASSERT_NE(window, nullptr) << "no promotion window";
    const platform::DisplayObject* claim = nullptr;
    // The search calls itself on inner groups, so it needs a name it can refer to, which a
    // std::function gives and a plain auto lambda does not.
    std::function<void(const platform::Group&)> find = [&](const platform::Group& group) {
      for (const auto& child : group.children()) {
        if (record::text(child->userData, "id") == "rewardButton") {
          claim = child.get();
        } else if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
          find(*inner);
        }
      }
    };
    find(*window);
    ASSERT_NE(claim, nullptr);
    // The closing status is reported twice, and the button is tapped twice below. Neither may pay
    // the bonus a second time.
    w.t.ads().script({{AdStatus::displayed, "", ""}, {status, "", ""}, {status, "", ""}});
    const double before = w.coins();
    tapButton(w.t, claim);
    w.t.advance(1000);
    tapButton(w.t, claim);  // a second tap claims nothing more
    w.t.advance(1000);
    // Index 1 is the rank just reached, so its bonus is the one to be paid.
    EXPECT_EQ(w.coins(), before + puzzle::AppData::ranks().at(1).coinBonus);
    EXPECT_EQ(indicators(w.t), 0U) << "the activity indicator stayed on";
  }
}

TEST_F(QuestPlay, TheLastPuzzleOfASizeOpensTheSizeCompleteWindowOverTheSolvedOne) {
  // Registers puzzles 2 to 25 with one star each, so that solving puzzle 1 completes the size.
  for (int n = 2; n <= 25; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);
  }
  open("p_1", 1);
  drawLoop(1);
  // After the loop helper's 300 ms this leaves the second window open over the first, with its
  // claim button still to come.
  t.advance(500 + 1600 + 150 + 100);
  int open = 0;
  for (const auto& child : t.stage().overlayLayer().children()) {
    const auto* window = dynamic_cast<const ui::WindowObject*>(child.get());
    // Counts open windows only, so one that was closing would not make up the expected two.
    open += window != nullptr && !window->isClosing() ? 1 : 0;
  }
  EXPECT_EQ(open, 2) << "the solved window and the size-complete window over it";
  ui::WindowObject* top = topWindow(t);
  ASSERT_NE(top, nullptr);
  // The claim button is shown later than the window itself, so it is searched for after this wait.
  t.advance(3000);
  const platform::DisplayObject* claim = nullptr;
  std::function<void(const platform::Group&)> find = [&](const platform::Group& group) {
    for (const auto& child : group.children()) {
      if (record::text(child->userData, "id") == "rewardButton") {
        claim = child.get();
      } else if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
        find(*inner);
      }
    }
  };
  find(*top);
  ASSERT_NE(claim, nullptr);
  const double before = coins();
  tapButton(t, claim);  // no ad scripted: it fails, and the bonus is paid all the same
  t.advance(1000);
  // The completion bonus is 50 coins; the solve itself was paid before the balance was read.
  EXPECT_EQ(coins(), before + 50);
}

TEST(QuestNudges, TheSharedGates) {
  // The counts next to it lie just on the open side of each gate: 15 solved meets the 15 required,
  // 4 uses are below 5, none shown this session is below 1, and 2 shown in all are below 3.
  const Record on{{"on", true}, {"uses", 5}, {"solves", 15}, {"session", 1}, {"total", 3}};
  const play::NudgeCounts due{
      .energyUnlimited = false, .numSolved = 15, .boostUses = 4, .shownSession = 0, .shownTotal = 2};
  struct Case {
    const char* name;
    Record nudge;
    play::NudgeCounts counts;
    bool open;
  };
  // Copies the open counts and lets the case change a single one, so each false result is owed to
  // one gate.
  auto with = [due](auto change) {
    play::NudgeCounts c = due;
    change(c);
    return c;
  };
  const std::vector<Case> cases = {
      {"all gates open", on, due, true},
      {"off (the default)", Record{{"on", false}}, due, false},
      {"energy unlimited", on, with([](auto& c) { c.energyUnlimited = true; }), false},
      {"too few solved", on, with([](auto& c) { c.numSolved = 14; }), false},
      {"the boost used enough", on, with([](auto& c) { c.boostUses = 5; }), false},
      {"shown this session", on, with([](auto& c) { c.shownSession = 1; }), false},
      {"shown enough in all", on, with([](auto& c) { c.shownTotal = 3; }), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(play::nudgeGatesOpen(c.nudge, c.counts), c.open) << c.name;
  }
}

TEST_F(QuestPlay, WithTheNudgesOffByDefaultARetryBelowThreeStarsShowsNone) {
  // With the 19 registered here and the one solved below, too few solves cannot be the reason that
  // no nudge appears.
  for (int n = 2; n <= 20; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);  // past the solves gate
  }
  std::vector<std::string> alerts;
  // Collects the name of each alert the interface announces, so the test sees a nudge without
  // searching the screen.
  auto listening = t.runtime().bus().on("ui", [&](const Record& e) {
    if (record::text(e, "type") == "alert") {
      alerts.push_back(record::text(e, "element"));
    }
    return false;
  });
  open();
  // Two strokes earn two stars, and a retry below three stars is the moment at which a nudge could
  // come.
  drawLoop(2);
  t.advance(6000);
  ASSERT_NE(scene().openWindow(), nullptr);
  tapButton(t, scene().openWindow()->buttons().at(0).get());
  t.advance(2000);
  ASSERT_EQ(scene().playState(), PlayState::playing);
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// What the player sees, on a phone and a tablet: the scene mid-play, the celebration mid-way, the
// promotion window, the solved window, each within the visible area.
TEST(QuestPlayLooks, TheSceneAndItsWindowsFitOnAPhoneAndATablet) {
  // The pictures go to the build directory for a person to look at. The checks here require that
  // they are written and that the solved window fits.
  const auto shots = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  for (const char* device : {"iphone-640x1136", "ipad-768x1024"}) {
    SCOPED_TRACE(device);
    // The device is part of the options from which the app is built, so each one needs its own
    // world.
    app::Options options;
    options.device = device;
    PlayWorld w(options);
    w.nearPromotion();
    w.open("p_2", 30);
    const core::ScreenGeometry& g = w.t.app().geometry();
    const std::vector<platform::Point> points = w.loop();
    // Six points are five edges, drawn in one touch, which leaves the puzzle unsolved for the
    // first picture.
    w.t.drag(std::vector<platform::Point>(points.begin(), points.begin() + 6));
    w.t.advance(500);
    EXPECT_EQ(w.scene().touchesShown(), "1");
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-play-") + device + ".png")));
    // Resumes at index 5, the point where the first stroke ended, so the edge from there to the
    // next point is drawn too.
    w.t.drag(std::vector<platform::Point>(points.begin() + 5, points.end()));
    // 500 ms until the celebration starts and 2000 into its 3500.
    w.t.advance(500 + 2000);
    ASSERT_TRUE(w.scene().isCelebrating());
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-celebration-") + device + ".png")));
    // The other 1500 ms of the celebration, then time for the promotion window to open.
    w.t.advance(1500 + 3000);
    ui::WindowObject* promotion = topWindow(w.t);
    ASSERT_NE(promotion, nullptr);
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-promotion-") + device + ".png")));
    EXPECT_TRUE(w.t.key("back"));
    w.t.advance(6000);
    ui::WindowObject* solved = topWindow(w.t);
    ASSERT_NE(solved, nullptr) << "the promotion window leads to the solved window";
    // The frame of the window itself is measured, and compared with the upper and lower edge of
    // the visible area.
    const platform::Bounds box = solved->window().contentBounds();
    EXPECT_GE(box.yMin, g.UL.y);
    EXPECT_LE(box.yMax, g.BL.y);
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-solved-") + device + ".png")));
    EXPECT_FALSE(w.board().isActive()) << "the board shown again after the promotion is not playable";
  }
}

}  // namespace
}  // namespace zarnick::testkit

namespace zarnick::testkit {
namespace {

// Every object under a group, depth first.
void forEachUnder(const platform::Group& group,
                  const std::function<void(const platform::DisplayObject&)>& fn) {
  // Visits a child before its own children and leaves out the group it was given. An inner group
  // is passed to fn like other objects before it is entered.
  for (const auto& child : group.children()) {
    fn(*child);
    if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
      forEachUnder(*inner, fn);
    }
  }
}

// The walk does not stop at a match, so of several objects with the same id the last one wins. The
// result is null if there is none, and it stays valid only as long as the window owns the object.
const platform::DisplayObject* findById(const platform::Group& group, const std::string& id) {
  const platform::DisplayObject* found = nullptr;
  forEachUnder(group, [&](const platform::DisplayObject& object) {
    if (record::text(object.userData, "id") == id) {
      found = &object;
    }
  });
  return found;
}

// Compares the whole text, so the caller has to build the exact string it is looking for.
const platform::Text* findText(const platform::Group& group, const std::string& text) {
  const platform::Text* found = nullptr;
  forEachUnder(group, [&](const platform::DisplayObject& object) {
    if (const auto* t = dynamic_cast<const platform::Text*>(&object); t && t->text() == text) {
      found = t;
    }
  });
  return found;
}

TEST_F(QuestPlay, TheScorePanelShrinksTheOldValuesAwayAndItsBarOvershootsBeforeSettling) {
  open();
  const std::string before = scene().scoreShown();
  const double fillBefore = scene().progressFill()->xScale;
  drawLoop(1);
  // 700 ms after the solve, with the solved window open and its own animation unfinished.
  t.advance(400);
  ui::WindowObject* window = topWindow(t);
  ASSERT_NE(window, nullptr);
  tapButton(t, window);  // finishes the window at once: the score column updates the panel now
  const std::string after = core::plimLib::commaValue(t.app().progress().getScore().value_or(0));
  ASSERT_NE(after, before);
  const double target = t.app().progress().getRankCompletion();
  // The bar has to move by a visible amount, or the overshoot measured below would mean nothing.
  ASSERT_GT(target, fillBefore + 0.01);
  // At 230 ms the old text is still there and shrinking. By 350 ms the new one has replaced it and
  // the bar stands beyond its target; at 1550 ms both rest at their final values.
  t.advance(230);
  EXPECT_EQ(scene().scoreShown(), before) << "the old score first shrinks away";
  EXPECT_LT(scene().scoreText()->xScale, 0.8);
  t.advance(120);
  EXPECT_EQ(scene().scoreShown(), after);
  EXPECT_TRUE(scene().scoreText()->isVisible);
  EXPECT_GT(scene().progressFill()->xScale, target + 0.05) << "the bar runs past the mark first";
  t.advance(1200);
  EXPECT_NEAR(scene().progressFill()->xScale, target, 1e-9) << "and settles on it";
  EXPECT_NEAR(scene().scoreText()->xScale, 1, 1e-9);
}

TEST_F(QuestPlay, TheScoreRowKeepsClearOfTheExitAndCoinButtonsForEveryRank) {
  // Each score is checked against the rank it gives, so rank names of different widths are tried
  // in the same row.
  for (const int score : {48, 650, 5800, 14400, 28800}) {
    t.app().progress().setScore(score);
    open();
    const std::string rank = t.app().progress().getRank().value_or("");
    ASSERT_EQ(scene().rankText()->text(), rank);
    ASSERT_NE(scene().coinButton(), nullptr);
    // The row is measured at both ends: its label must start to the right of the exit button, and
    // the rank must end to the left of the coin button.
    EXPECT_GT(scene().scoreLabel()->contentBounds().xMin, scene().exitButton()->contentBounds().xMax)
        << score << " " << rank;
    EXPECT_LT(scene().rankText()->contentBounds().xMax, scene().coinButton()->contentBounds().xMin)
        << score << " " << rank;
    // Shrinking the text is an allowed way to make room, but only down to this size.
    EXPECT_GE(scene().rankText()->options().fontSize, 12) << "still legible";
    // Leaves the scene so that the next pass opens it again with the new score.
    ASSERT_TRUE(t.open(ui::scenes::home));
    t.advance(1000);
  }
}

TEST_F(QuestPlay, TheSizeCompleteWindowLandsItsSizeAndPulsesItsClaimFourTimes) {
  for (int n = 2; n <= 25; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);
  }
  open("p_1", 1);
  drawLoop(1);
  // Frame by frame until the size-complete window opens over the solved one.
  ui::WindowObject* solved = nullptr;
  ui::WindowObject* window = nullptr;
  // First waits for the solved window, then for a different one in front of it. The limit of 400
  // frames ends the wait if the second window does not come, and the assertions below report it.
  for (int i = 0; i < 400 && (window == nullptr || window == solved); ++i) {
    t.advance(platform::Runtime::kFrameMs);
    if (solved == nullptr) {
      solved = topWindow(t);
    } else {
      window = topWindow(t);
    }
  }
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window, solved);
  // The window was noticed within a frame of opening, so times measured from here are late by a
  // frame at most.
  const double opened = t.runtime().clock().nowMs();
  // Advances to a time counted from the opening, not by a duration, so the calls must come in
  // rising order.
  auto at = [&](double ms) { t.advance(opened + ms - t.runtime().clock().nowMs()); };
  // The title is found by its text, built from the size of the puzzle in play: "4x4 puzzles" for a
  // size of 4.
  const platform::Text* size =
      findText(*window, std::to_string(scene().size()) + "x" + std::to_string(scene().size()) + " puzzles");
  const platform::DisplayObject* claim = findById(*window, "rewardButton");
  ASSERT_NE(size, nullptr);
  ASSERT_NE(claim, nullptr);

  at(1500);
  EXPECT_EQ(size->alpha, 0) << "transparent until 1550 ms";
  EXPECT_EQ(size->xScale, 8);
  at(1700);
  EXPECT_EQ(size->alpha, 1);
  at(2400);
  EXPECT_NEAR(size->xScale, 1, 0.05) << "shrunk home";

  // Four pulses, peaking 625 ms into each of the 1250 ms from 3000 ms; none after them.
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // The first peak is at 3625 ms and the fourth at 7375. Ten milliseconds before the end of each
    // period the button must be back at its size.
    at(3000 + 1250 * i + 625);
    EXPECT_GT(claim->xScale, 1.09);
    at(3000 + 1250 * i + 1240);
    EXPECT_LT(claim->xScale, 1.01);
  }
  // A fifth pulse would peak here, at 8625 ms.
  at(3000 + 1250 * 4 + 625);
  EXPECT_NEAR(claim->xScale, 1, 1e-9) << "a fifth pulse";
}

TEST_F(QuestPlay, AClaimedButtonPulsesNoMore) {
  for (int n = 2; n <= 25; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);
  }
  open("p_1", 1);
  drawLoop(1);
  t.advance(500 + 1600 + 150 + 100 + 3000 + 300);  // the size-complete window, mid first pulse
  ui::WindowObject* window = topWindow(t);
  ASSERT_NE(window, nullptr);
  const platform::DisplayObject* claim = findById(*window, "rewardButton");
  ASSERT_NE(claim, nullptr);
  ASSERT_GT(claim->xScale, 1.0) << "pulsing";
  tapButton(t, claim);
  t.advance(400);
  EXPECT_FALSE(claim->isVisible);
  // Looks at the button each 625 ms for 5 seconds, half a pulse apart, so a pulse that went on
  // would be caught near a peak. The claimed button must stay hidden and below its full size.
  for (int i = 0; i < 8; ++i) {
    t.advance(625);
    EXPECT_LT(claim->xScale, 1.0) << "a pulse after the claim";
    EXPECT_FALSE(claim->isVisible);
  }
}

// Every text under a group, joined.
std::string textsUnder(const platform::Group& group) {
  // Each text is followed by a space, so the words of neighbouring texts do not run together in
  // the result.
  std::string all;
  forEachUnder(group, [&all](const platform::DisplayObject& object) {
    if (const auto* t = dynamic_cast<const platform::Text*>(&object)) {
      all += t->text() + " ";
    }
  });
  return all;
}

TEST_F(QuestPlay, TheSizeCompleteWindowPostsAndTweetsAndPaysEachFirstShareOnce) {
  HttpServer server;
  // The rewards come from a served configuration, so the test knows the amounts: 5 coins for a
  // post and 1 for a tweet.
  ASSERT_TRUE(
      serveConfig(t, server, Record{{"coins", Record{{"rewards", Record{{"post", 5}, {"tweet", 1}}}}}}));
  std::vector<online::ShareRequest> posts, tweets;
  // Requests are kept instead of being sent. The test then plays the part of the network by
  // calling a request's listener with success or failure.
  t.app().play().showFeedDialog = [&posts](online::ShareRequest r) { posts.push_back(std::move(r)); };
  t.app().play().tweet = [&tweets](online::ShareRequest r) { tweets.push_back(std::move(r)); };
  for (int n = 2; n <= 25; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);
  }
  open("p_1", 1);
  drawLoop(1);
  t.advance(500 + 1600 + 150 + 100 + 3400);  // the size-complete window with its buttons
  ui::WindowObject* window = topWindow(t);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->buttons().size(), 2U);
  const platform::Button* post = window->buttons()[0].get();
  const platform::Button* tweet = window->buttons()[1].get();
  EXPECT_EQ(post->label(), "post");
  EXPECT_EQ(tweet->label(), "tweet");
  std::string banners;
  // Moves frame by frame, because banners follow one another and only the current one can be read.
  // A text already collected is not added again.
  auto run = [&](double ms) {
    for (double done = 0; done < ms; done += platform::Runtime::kFrameMs) {
      t.advance(platform::Runtime::kFrameMs);
      if (const platform::Group* banner = t.app().kit().alerts.current()) {
        const std::string text = textsUnder(*banner);
        if (banners.find(text) == std::string::npos) {
          banners += text + "| ";
        }
      }
    }
  };

  const std::string size = std::to_string(scene().size()) + "x" + std::to_string(scene().size());
  const double before = coins();
  tapButton(t, post);
  ASSERT_EQ(posts.size(), 1U);
  EXPECT_EQ(posts[0].type, "Progression");
  // Pack and size identify the achievement, for instance "p_1_4". The reward is paid once for it.
  EXPECT_EQ(posts[0].value, "p_1_" + std::to_string(scene().size()));
  EXPECT_NE(posts[0].description.find(puzzle::AppData::pack("p_1")->name + " " + size + " puzzles"),
            std::string::npos)
      << posts[0].description;
  EXPECT_NE(posts[0].description.find("  Download zarnick and play for free at http://"), std::string::npos)
      << posts[0].description;
  posts[0].listener(true);
  // The reward is paid when the listener reports success, not when the button is tapped.
  EXPECT_EQ(coins(), before + 5);
  EXPECT_TRUE(t.app().stats().eventDidOccur("Facebook Post p_1 " + std::to_string(scene().size())));
  EXPECT_EQ(topWindow(t), window) << "sharing keeps the window open";

  tapButton(t, post);  // the same achievement again: thanks, and nothing more
  ASSERT_EQ(posts.size(), 2U);
  // Success is reported again for the same achievement: the balance must not change, and a banner
  // without coins appears.
  posts[1].listener(true);
  EXPECT_EQ(coins(), before + 5);

  tapButton(t, tweet);
  ASSERT_EQ(tweets.size(), 1U);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means that
  // the message begins with this text.
  EXPECT_EQ(tweets[0].message.rfind("Solved all the " + puzzle::AppData::pack("p_1")->name + " " + size +
                                        "s puzzles playing @zarnickgame. Free to play! ",
                                    0),
            0U)
      << tweets[0].message;
  tweets[0].listener(false);  // a failed tweet pays nothing
  EXPECT_EQ(coins(), before + 5);
  EXPECT_FALSE(t.app().stats().eventDidOccur("Tweet p_1 " + std::to_string(scene().size())));
  // The three banners were queued by the shares above and need this time to show one after
  // another; the checks then look for all of them together.
  run(30000);
  EXPECT_NE(banners.find("you've just earned 5 free coins"), std::string::npos) << banners;
  EXPECT_NE(banners.find("thanks for posting!"), std::string::npos) << banners;
  EXPECT_NE(banners.find("oops, something went wrong"), std::string::npos) << banners;
}

TEST(QuestNudges, TheClearNudgeShowsOnlyWhileEnergyIsNotUnlimited) {
  for (const bool unlimited : {false, true}) {
    SCOPED_TRACE(unlimited ? "unlimited energy" : "energy counted");
    PlayWorld w;
    HttpServer server;
    // With 0 solves required and 1 touch as its threshold, the nudge is due after the single
    // stroke below. Only the state of the energy differs between the two passes.
    const Record nudge{{"on", true}, {"uses", 2},    {"solves", 0},      {"session", 1},
                       {"total", 3}, {"touches", 1}, {"drawFactor", 1.5}};
    ASSERT_TRUE(serveConfig(w.t, server, Record{{"boosts", Record{{"clear", Record{{"nudge", nudge}}}}}}));
    if (unlimited) {
      // The unlimited energy is given as a product, and the state is checked before the scene
      // opens, so a gift without effect would not pass for a working gate.
      w.t.app().storeTransactions().gift(
          {w.t.app().products().productID(economy::Products::kEnergyUnlimited)});
      w.t.advance(100);
      ASSERT_TRUE(w.t.app().energyExperience().isEnergyUnlimited());
    }
    w.open();
    const std::vector<platform::Point> points = w.loop();
    w.t.drag(std::vector<platform::Point>(points.begin(), points.begin() + 3));  // one touch, two edges
    w.t.advance(500);
    // The nudge is looked up in the logged events: present when energy is counted, absent when it
    // is unlimited.
    EXPECT_EQ(w.t.app().stats().eventDidOccur("UI Clear Nudge Alert Displayed"), !unlimited);
  }
}

TEST(QuestShares, APromotionTweetNamesTheRankAndARewardOfOneIsACoin) {
  PlayWorld w;
  HttpServer server;
  ASSERT_TRUE(serveConfig(w.t, server, Record{{"coins", Record{{"rewards", Record{{"tweet", 1}}}}}}));
  std::vector<online::ShareRequest> tweets;
  w.t.app().play().tweet = [&tweets](online::ShareRequest r) { tweets.push_back(std::move(r)); };
  w.nearPromotion();
  w.open();
  w.drawLoop(1);
  w.t.advance(500 + 3500 + 3000);  // the celebration, then the promotion window and its buttons
  ui::WindowObject* window = topWindow(w.t);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(window->buttons().size(), 2U);
  const double before = w.coins();
  // As in the size-complete window, the second button is the tweet.
  tapButton(w.t, window->buttons()[1].get());
  ASSERT_EQ(tweets.size(), 1U);
  const std::string rank = puzzle::AppData::ranks().at(1).name;
  EXPECT_EQ(tweets[0].type, "Promotion");
  EXPECT_EQ(tweets[0].value, rank);
  EXPECT_EQ(tweets[0].message.rfind(
                "I've been promoted to " + rank + " playing @zarnickgame. Download free at ", 0),
            0U)
      << tweets[0].message;
  EXPECT_NE(tweets[0].message.find(" #zarnick"), std::string::npos);
  tweets[0].listener(true);
  // Compared after the window has opened, so the rank's own bonus does not enter into the
  // difference.
  EXPECT_EQ(w.coins(), before + 1);
  EXPECT_TRUE(w.t.app().stats().eventDidOccur("Tweet " + rank));
}

// After a solve that no celebration, size or pack completion follows: the rating prompt when one is
// due and the network is up, else an interstitial where the configuration lists this scene.
struct FollowUp : QuestPlay {
  // Replaces the decisions about prompts and ads. The lambdas read the members at the time of the
  // call, so a test can still change them after this setup. Banners are permitted throughout;
  // other ads follow interstitialDue.
  void SetUp() override {
    t.app().play().shouldRequestFeedback = [this] { return promptDue; };
    t.app().play().showFeedbackPopup = [this] { ++prompts; };
    t.app().play().mayDisplayAd = [](const std::string&) { return true; };
    t.app().play().shouldDisplayAd = [this](const std::string& type) {
      return type == "banner" || interstitialDue;
    };
  }
  // The interstitial listed for this scene too.
  void listThisScene() {
    // The configuration has to be served before the scene's solve, as an interstitial is asked for
    // only if this scene is on the list.
    ASSERT_TRUE(serveConfig(
        t, server,
        Record{{"ads", Record{{"interstitials", Record{{"scenes", Record::array({"gameplayQuest"})}}}}}}));
  }
  std::size_t count(const std::vector<std::string>& list, const std::string& type) {
    return static_cast<std::size_t>(std::count(list.begin(), list.end(), type));
  }
  // Solves the puzzle and returns the moment of the solve.
  double solve() {
    drawLoop(1);
    // The loop helper waits 300 ms after its last stroke. Taking them off gives the moment of the
    // solve, from which the tests measure their times.
    return t.runtime().clock().nowMs() - 300;
  }

  HttpServer server;
  bool promptDue = false;
  bool interstitialDue = true;
  int prompts = 0;
};

TEST(QuestFollowUp, ADuePromptShows600MsAfterTheSolveOnlineAndGivesWayOffline) {
  // The same solve with the prompt due both times: online it shows and no interstitial is asked
  // for; offline it is the other way round.
  struct Case {
    bool online;
    int prompts;
    std::size_t interstitials;
  };
  for (const Case c : {Case{true, 1, 0}, Case{false, 0, 1}}) {
    SCOPED_TRACE(c.online ? "online" : "offline");
    PlayWorld w;
    w.t.app().play().shouldRequestFeedback = [] { return true; };
    int shown = 0;
    w.t.app().play().showFeedbackPopup = [&shown] { ++shown; };
    w.t.app().play().shouldDisplayAd = [](const std::string&) { return true; };
    HttpServer configServer;
    ASSERT_TRUE(serveConfig(
        w.t, configServer,
        Record{{"ads", Record{{"interstitials", Record{{"scenes", Record::array({"gameplayQuest"})}}}}}}));
    w.t.setOnline(c.online);
    w.open();
    w.drawLoop(1);  // ends 300 ms after the solve
    // Makes 500 ms since the solve, just short of the prompt's 600.
    w.t.advance(200);
    EXPECT_EQ(shown, 0) << "not before 600 ms";
    // Reaches 1500 ms, past both the prompt's time and the interstitial's 1000 ms.
    w.t.advance(1000);
    EXPECT_EQ(shown, c.prompts);
    EXPECT_EQ(static_cast<std::size_t>(
                  std::count(w.t.ads().requests().begin(), w.t.ads().requests().end(), "interstitial")),
              c.interstitials);
  }
}

// The interstitial is due and permitted by the setup, so only the missing entry in the list holds
// it back.
TEST_F(FollowUp, ByDefaultNoInterstitialFollowsASolveHere) {
  open();
  solve();
  t.advance(3000);
  EXPECT_EQ(count(t.ads().requests(), "interstitial"), 0U) << "the default list names only the pass-through";
  EXPECT_EQ(prompts, 0);
}

TEST_F(FollowUp, AnInterstitialClosesTheBannerHoldsTheSceneInAdAndBringsTheBannerBack) {
  listThisScene();
  open();
  const std::size_t bannersBefore = count(t.ads().requests(), "banner");
  ASSERT_EQ(bannersBefore, 1U) << "the banner of the scene's entry";
  // Prepared after the banner of the entry has been asked for, so that the script serves the
  // interstitial.
  t.ads().script(FakeAds::shownThen(contracts::AdStatus::dismissed));
  const double solvedAt = solve();
  // Advances to a time counted from the solve, so the checks below can name the moments directly
  // and have to come in rising order.
  auto at = [&](double ms) { t.advance(solvedAt + ms - t.runtime().clock().nowMs()); };
  at(450);
  EXPECT_EQ(count(t.ads().closed(), "banner"), 0U);
  at(560);
  EXPECT_EQ(count(t.ads().closed(), "banner"), 1U) << "the banner goes 500 ms after the solve";
  EXPECT_EQ(count(t.ads().requests(), "interstitial"), 0U);
  at(1040);
  EXPECT_EQ(count(t.ads().requests(), "interstitial"), 1U) << "the interstitial 1000 ms after it";
  // Displayed, then dismissed on the next frames: "ad", then "solved" again.
  EXPECT_EQ(scene().playState(), PlayState::solved);
  // The interstitial ended shortly after 1000 ms, so 2900 is still inside the 2 seconds and 3200
  // is past them.
  at(2900);
  EXPECT_EQ(count(t.ads().requests(), "banner"), bannersBefore) << "the banner is back only 2 s later";
  at(3200);
  EXPECT_EQ(count(t.ads().requests(), "banner"), bannersBefore + 1);
  EXPECT_EQ(prompts, 0);
}

TEST_F(FollowUp, TheSceneIsInAdWhileTheInterstitialShows) {
  listThisScene();
  open();
  // With no second status the ad stays open, which holds the scene in the state that passes within
  // frames in the test before.
  t.ads().script({{contracts::AdStatus::displayed, "", ""}});  // shown, not yet ended
  const double solvedAt = solve();
  t.advance(solvedAt + 1100 - t.runtime().clock().nowMs());
  EXPECT_EQ(scene().playState(), PlayState::ad);
}

TEST(QuestFollowUp, APromotionOrASizeCompletionLeavesNoRoomForAFollowUp) {
  // Both events open windows of their own after the solved one. Prompt, network and ads are all
  // favourable here, so only the promotion or the completion can hold the prompt back.
  for (const bool promotion : {true, false}) {
    SCOPED_TRACE(promotion ? "promotion" : "size complete");
    PlayWorld w;
    int shown = 0;
    w.t.app().play().shouldRequestFeedback = [] { return true; };
    w.t.app().play().showFeedbackPopup = [&shown] { ++shown; };
    w.t.app().play().shouldDisplayAd = [](const std::string&) { return true; };
    w.t.setOnline(true);
    if (promotion) {
      w.nearPromotion();
    } else {
      for (int n = 2; n <= 25; ++n) {
        w.t.app().progress().registerSolve("p_1", n, 1);
      }
    }
    w.open();
    w.drawLoop(1);
    // Five times the 600 ms after which a prompt would have shown.
    w.t.advance(3000);
    EXPECT_EQ(shown, 0);
  }
}

TEST_F(FollowUp, LeavingBeforeTheInterstitialAsksForNone) {
  listThisScene();
  open();
  solve();
  EXPECT_TRUE(t.key("back"));  // closes the solved window: the board stays solved
  t.advance(100);
  EXPECT_TRUE(t.key("back"));  // leaves along the return route
  // Passes the 1000 ms at which the interstitial would have been asked for, so a timer that
  // outlived the scene would leave a request.
  t.advance(1500);
  EXPECT_EQ(count(t.ads().requests(), "interstitial"), 0U);
}

TEST_F(FollowUp, AFailureArrivingAfterARetryLeavesThePuzzleInPlay) {
  listThisScene();
  open();
  t.ads().holdNext();  // the scene's banner, asked at entry, is already answered; this is the interstitial
  const double solvedAt = solve();
  // The request goes out 1000 ms after the solve; its answer is held back until the test gives it.
  t.advance(solvedAt + 1100 - t.runtime().clock().nowMs());
  ASSERT_EQ(count(t.ads().requests(), "interstitial"), 1U);
  // No answer yet from the network when the player retries.
  scene().retryPuzzle();  // as the solved window's retry does
  ASSERT_EQ(scene().playState(), PlayState::playing);
  // The answer belongs to the solve before the retry. Had it been applied, the scene would have
  // returned to the solved state with a new board in play.
  ASSERT_TRUE(t.ads().answerHeld({contracts::AdStatus::failed, "", "Timeout"}));
  EXPECT_EQ(scene().playState(), PlayState::playing) << "a late failure made the board in play \"solved\"";
}

}  // namespace
}  // namespace zarnick::testkit
