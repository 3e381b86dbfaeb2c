// The quest play scene in the whole game, headless: a puzzle drawn as a player draws it, the stars
// it earns and what is paid at once, the windows and the board's state after them, the boosts and
// their prices, the celebrations by rank on the manual clock, and leaving in the middle of any of it.
#include "play/questPlay.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using play::QuestPlayScene;
using PlayState = QuestPlayScene::PlayState;

platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

ui::WindowObject* topWindow(TestApp& t) {
  ui::WindowObject* top = nullptr;
  for (const auto& child : t.stage().overlayLayer().children()) {
    if (auto* window = dynamic_cast<ui::WindowObject*>(child.get()); window && !window->isClosing()) {
      top = window;
    }
  }
  return top;
}

std::size_t indicators(TestApp& t) {
  std::size_t n = 0;
  for (const auto& child : t.stage().overlayLayer().children()) {
    n += dynamic_cast<const platform::ActivityIndicator*>(child.get()) != nullptr ? 1 : 0;
  }
  return n;
}

void tapButton(TestApp& t, const platform::DisplayObject* button) {
  ASSERT_NE(button, nullptr);
  const platform::Point at = centreOf(*button);
  t.tap(at.x, at.y);
}

// Stands in for the pass-through scene the play scene leaves through.
struct RecordingScene : platform::Scene {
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

  QuestPlayScene& scene() { return dynamic_cast<QuestPlayScene&>(*t.scenes().scene(QuestPlayScene::kName)); }
  puzzle::PuzzleBoard& board() { return *scene().board(); }

  void open(const std::string& packID = "p_1", int puzzleNum = 1) {
    ASSERT_TRUE(t.open(QuestPlayScene::kName, Record{{"packID", packID}, {"puzzleNum", puzzleNum}}));
    t.advance(1000);  // the board turns ready
    ASSERT_EQ(scene().playState(), PlayState::playing);
  }

  // The points of the puzzle's loop, from its start round to it again.
  std::vector<platform::Point> loop() {
    const puzzle::CompressedPuzzle* stored = t.app().appData().puzzle(scene().packID(), scene().puzzleNum());
    std::vector<platform::Point> points;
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
  // The loop in `touches` strokes.
  void drawLoop(int touches = 1) {
    const std::vector<platform::Point> points = loop();
    const std::size_t per =
        (points.size() - 1 + static_cast<std::size_t>(touches) - 1) / static_cast<std::size_t>(touches);
    for (std::size_t from = 0; from + 1 < points.size(); from += per) {
      const std::size_t to = std::min(points.size() - 1, from + per);
      t.drag(std::vector<platform::Point>(points.begin() + static_cast<std::ptrdiff_t>(from),
                                          points.begin() + static_cast<std::ptrdiff_t>(to) + 1));
      t.advance(300);
    }
  }
  double coins() { return t.app().iap().getItemValue("coin").value_or(-1); }
  double energy() { return t.app().iap().getItemValue("energy").value_or(-1); }

  TestApp t;
  std::shared_ptr<RecordingScene> interstitial = std::make_shared<RecordingScene>();
};

struct QuestPlay : ::testing::Test, PlayWorld {};

TEST(QuestRating, StarsForTouchesAndLinesAgainstTheLimit) {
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
  puzzle::BoardEvent event{.type = puzzle::BoardEventType::solution, .numSeconds = 7.4, .solutionLength = 16};
  event.counters = {.numTries = 2, .numTouches = 0, .numHints = 3, .numDraws = 0, .numErases = 0};
  const Record params = QuestPlayScene::solveParams(event, false, 3);
  EXPECT_EQ(params["Erases Used / Draws Used"], 0) << "a hint solved it: no division by no lines";
  EXPECT_EQ(params["Draws Used - Solution Length"], -16);
  EXPECT_EQ(params["Time Spent on Puzzle Range"], "6-10");
  event.counters.numDraws = 20;
  event.counters.numErases = 3;
  EXPECT_DOUBLE_EQ(QuestPlayScene::solveParams(event, false, 1)["Erases Used / Draws Used"].get<double>(),
                   0.15);
}

TEST_F(QuestPlay, ALoopInOneTouchEarnsThreeStarsAndIsPaidAtTheSolve) {
  open();
  const double coinsBefore = coins(), energyBefore = energy();
  drawLoop(1);
  ASSERT_EQ(scene().playState(), PlayState::solved);
  ASSERT_TRUE(scene().lastSolve());
  EXPECT_EQ(scene().lastSolve()->stars, 3);
  // 4x4: 4 coins for three stars, the energy back; before any window shows.
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(energy(), energyBefore + 1);
  EXPECT_EQ(t.app().progress().getPuzzleStats("p_1", 1).numStars, 3);
  EXPECT_EQ(t.app().progress().getScore(), puzzle::AppData::puzzleSizeInfo(4).pointsPerStar[2]);
  t.advance(6000);
  ASSERT_NE(scene().openWindow(), nullptr) << "no solved window";
  EXPECT_EQ(coins(), coinsBefore + 4) << "the window paid a second time";
  EXPECT_EQ(scene().titleStarsShown(), 3);
}

TEST_F(QuestPlay, RaisingAPuzzleFromTwoStarsPaysTheDifferenceAndARepeatPaysOnlyEnergy) {
  open();
  const double start = coins();
  drawLoop(2);
  ASSERT_EQ(scene().lastSolve()->stars, 2);
  EXPECT_EQ(coins(), start + 2) << "two stars on 4x4";
  EXPECT_EQ(energy(), 4) << "no energy back below three stars";
  t.advance(6000);
  // Retry from the solved window: it costs the energy of the size and gives a playable board.
  ui::WindowObject* window = scene().openWindow();
  ASSERT_NE(window, nullptr);
  tapButton(t, window->buttons().at(0).get());
  t.advance(1500);
  EXPECT_EQ(energy(), 3);
  ASSERT_EQ(scene().playState(), PlayState::playing);
  drawLoop(1);
  EXPECT_EQ(coins(), start + 4) << "2 more coins for the third star";
  EXPECT_EQ(energy(), 4);
}

TEST_F(QuestPlay, LeavingBeforeTheSolvedWindowKeepsTheRewards) {
  open();
  const double coinsBefore = coins();
  drawLoop(1);
  ASSERT_EQ(scene().playState(), PlayState::solved);
  EXPECT_TRUE(t.key("back"));  // within the 500 ms before the window
  t.advance(2000);
  EXPECT_FALSE(t.isShowing(QuestPlayScene::kName));
  ASSERT_EQ(interstitial->entries.size(), 1U);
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
  const double energyBefore = energy(), coinsBefore = coins();
  const int triesBefore = t.app().progress().getPuzzleStats("p_1", 1).numTries;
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

  open();
  const std::vector<platform::Point> points = loop();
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
  t.app().iap().setItemValue("coin", 150);
  tapButton(t, scene().hintButton());
  t.advance(1000);  // the pop-up's buttons act once it has popped in
  ui::WindowObject* ask = topWindow(t);
  ASSERT_NE(ask, nullptr);
  ASSERT_EQ(ask->buttons().size(), 1U);
  tapButton(t, ask->buttons()[0].get());
  t.advance(1000);
  EXPECT_EQ(coins(), 50) << "one hint level at 100";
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
  t.app().iap().setItemValue("coin", 120);
  tapButton(t, scene().zapButton());
  t.advance(100);
  ASSERT_EQ(board().getMode(), "zap");
  t.app().iap().consumeItem({.itemID = "coin", .value = 100, .reason = "consume"});
  t.advance(100);
  EXPECT_EQ(board().getMode(), "play") << "a zap could have landed on 20 coins";

  // With enough coins one zap is charged, and zap mode ends after it.
  t.app().iap().setItemValue("coin", 120);
  tapButton(t, scene().zapButton());
  t.advance(100);
  ASSERT_EQ(board().getMode(), "zap");
  const platform::Point cell = board().localToContent(board().cellPosition(1, 1));
  t.tap(cell.x, cell.y);
  t.advance(500);
  EXPECT_EQ(coins(), 70);
  EXPECT_EQ(board().getMode(), "play");
  EXPECT_EQ(board().getStats().counters.numZaps, 1);
}

TEST(QuestCelebrations, EachRankReportsBackAtItsTime) {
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
      EXPECT_LT(step.atMs, celebration->finaleAtMs) << c.rank << ": a step after the finale";
    }
  }
  EXPECT_FALSE(play::celebrationFor("beginner", 1000.0 / 60));
}

TEST(QuestCelebrations, TheHeroShakesTwentyFiveTimesHarderEachTimeAndNeverFasterThanAFrame) {
  const auto hero = play::celebrationFor("hero", 1000.0 / 60);
  ASSERT_TRUE(hero);
  ASSERT_EQ(hero->steps.size(), 25U);
  double last = 0;
  for (const auto& step : hero->steps) {
    ASSERT_TRUE(step.cells);
    EXPECT_EQ(step.cells->animation, "shake");
    EXPECT_GT(*step.cells->cellParams.strength, last);
    last = *step.cells->cellParams.strength;
    EXPECT_GE(step.cells->time / *step.cells->cellParams.numShakes, 1000.0 / 60) << "a shake within a frame";
  }
  EXPECT_EQ(hero->steps.front().atMs, 400);
  EXPECT_EQ(hero->steps.back().atMs, 5400);
  // The master's board turns ten whole turns: it ends at the angle it started from.
  const auto master = play::celebrationFor("master", 1000.0 / 60);
  double turned = 0;
  for (const auto& step : master->steps) {
    turned += step.boardTurn;
  }
  EXPECT_EQ(std::fmod(turned, 360.0), 0);
  EXPECT_EQ(turned, -3600);
}

struct Promotion : QuestPlay {
  void SetUp() override { nearPromotion(); }
};

TEST_F(Promotion, LeavingMidCelebrationKeepsTheRewardsAndOpensNoWindow) {
  open();
  const double coinsBefore = coins();
  drawLoop(1);
  ASSERT_TRUE(scene().lastSolve()->result.didEarnPromotion);
  t.advance(2000);
  EXPECT_TRUE(scene().isCelebrating());
  EXPECT_TRUE(t.key("back"));
  t.advance(5000);
  EXPECT_FALSE(t.isShowing(QuestPlayScene::kName));
  EXPECT_EQ(coins(), coinsBefore + 4);
  EXPECT_EQ(topWindow(t), nullptr) << "a window of a scene that is gone";
}

TEST(PromotionClaim, PaysTheRankBonusOnceWhateverTheAdReportsAndTheIndicatorGoesOff) {
  using contracts::AdStatus;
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
    w.t.ads().script({{AdStatus::displayed, "", ""}, {status, "", ""}, {status, "", ""}});
    const double before = w.coins();
    tapButton(w.t, claim);
    w.t.advance(1000);
    tapButton(w.t, claim);  // a second tap claims nothing more
    w.t.advance(1000);
    EXPECT_EQ(w.coins(), before + puzzle::AppData::ranks().at(1).coinBonus);
    EXPECT_EQ(indicators(w.t), 0U) << "the activity indicator stayed on";
  }
}

TEST_F(QuestPlay, TheLastPuzzleOfASizeOpensTheSizeCompleteWindowOverTheSolvedOne) {
  for (int n = 2; n <= 25; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);
  }
  open("p_1", 1);
  drawLoop(1);
  t.advance(500 + 1600 + 150 + 100);
  int open = 0;
  for (const auto& child : t.stage().overlayLayer().children()) {
    const auto* window = dynamic_cast<const ui::WindowObject*>(child.get());
    open += window != nullptr && !window->isClosing() ? 1 : 0;
  }
  EXPECT_EQ(open, 2) << "the solved window and the size-complete window over it";
  ui::WindowObject* top = topWindow(t);
  ASSERT_NE(top, nullptr);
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
  EXPECT_EQ(coins(), before + 50);
}

TEST(QuestNudges, TheSharedGates) {
  const Record on{{"on", true}, {"uses", 5}, {"solves", 15}, {"session", 1}, {"total", 3}};
  const play::NudgeCounts due{
      .energyUnlimited = false, .numSolved = 15, .boostUses = 4, .shownSession = 0, .shownTotal = 2};
  struct Case {
    const char* name;
    Record nudge;
    play::NudgeCounts counts;
    bool open;
  };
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
  for (int n = 2; n <= 20; ++n) {
    t.app().progress().registerSolve("p_1", n, 1);  // past the solves gate
  }
  std::vector<std::string> alerts;
  auto listening = t.runtime().bus().on("ui", [&](const Record& e) {
    if (record::text(e, "type") == "alert") {
      alerts.push_back(record::text(e, "element"));
    }
    return false;
  });
  open();
  drawLoop(2);
  t.advance(6000);
  ASSERT_NE(scene().openWindow(), nullptr);
  tapButton(t, scene().openWindow()->buttons().at(0).get());
  t.advance(2000);
  ASSERT_EQ(scene().playState(), PlayState::playing);
  EXPECT_TRUE(alerts.empty()) << alerts.front();
}

// What the player sees, on a phone and a tablet: the scene mid-play, the celebration mid-way, the
// promotion window, the solved window, each within the visible area.
TEST(QuestPlayLooks, TheSceneAndItsWindowsFitOnAPhoneAndATablet) {
  const auto shots = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(shots);
  for (const char* device : {"iphone-640x1136", "ipad-768x1024"}) {
    SCOPED_TRACE(device);
    app::Options options;
    options.device = device;
    PlayWorld w(options);
    w.nearPromotion();
    w.open("p_2", 30);
    const core::ScreenGeometry& g = w.t.app().geometry();
    const std::vector<platform::Point> points = w.loop();
    w.t.drag(std::vector<platform::Point>(points.begin(), points.begin() + 6));
    w.t.advance(500);
    EXPECT_EQ(w.scene().touchesShown(), "1");
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-play-") + device + ".png")));
    w.t.drag(std::vector<platform::Point>(points.begin() + 5, points.end()));
    w.t.advance(500 + 2000);
    ASSERT_TRUE(w.scene().isCelebrating());
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-celebration-") + device + ".png")));
    w.t.advance(1500 + 3000);
    ui::WindowObject* promotion = topWindow(w.t);
    ASSERT_NE(promotion, nullptr);
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-promotion-") + device + ".png")));
    EXPECT_TRUE(w.t.key("back"));
    w.t.advance(6000);
    ui::WindowObject* solved = topWindow(w.t);
    ASSERT_NE(solved, nullptr) << "the promotion window leads to the solved window";
    const platform::Bounds box = solved->window().contentBounds();
    EXPECT_GE(box.yMin, g.UL.y);
    EXPECT_LE(box.yMax, g.BL.y);
    ASSERT_TRUE(w.t.screenshot(shots / (std::string("quest-solved-") + device + ".png")));
    EXPECT_FALSE(w.board().isActive()) << "the board shown again after the promotion is not playable";
  }
}

}  // namespace
}  // namespace zarnick::testkit
