// A round of competitive play by the game binary itself, headless, through its --input script and
// --seed: a returning player goes from home through the size selection and "get ready to play!" into a
// 4 x 4 round, past the one-time explanation and the username window, solves two puzzles from the
// board's lines, lets the clock run out and sees the results panel. Every run replays the script so far
// with the same seed, so each round draws the same puzzles; afterwards the saved files hold the round's
// best score, its solves, the score waiting for the leaderboard, the coins and the energy spent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/playThrough.hpp"
#include "play/questCosts.hpp"

namespace zarnick::testkit {
namespace {

constexpr const char* kMode = "s_4";
constexpr int kPastSolves = 20, kPastBest = 6, kPastTries = 3;

// A player who has played this mode before, with a weak best: the difficulty draw is a real draw (its
// chance of a difficult puzzle lies between 0 and 1), and two good solves beat the best.
void pastRounds(TestApp& t) {
  puzzle::Progress& progress = t.app().progress();
  for (int i = 0; i < kPastTries; ++i) {
    progress.incTimeModeTries(kMode);
  }
  for (int i = 0; i < kPastSolves; ++i) {
    progress.registerTimeModeSolve(kMode);
  }
  static_cast<void>(progress.registerTimeModeRound(kMode, kPastBest));
}

TEST(TimeTrialPlayThrough, ASeededRoundSolvedByTheInputScriptEndsOnTheResultsWithTheBestSaved) {
  double cost = 0;
  PlayThrough p([&cost](TestApp& t) {
    pastRounds(t);
    cost = play::timePlayCost(t.app().appConfig());
  });
  const std::string seed = "--seed 7";

  // Home lifts the lock of competitive play for a player who has played a round.
  std::string log = p.run(PlayThrough::framesTo(0, 9000), seed);
  ASSERT_TRUE(PlayThrough::entered(log, "home")) << log;
  const auto compete = PlayThrough::target(log, "competitive play");
  ASSERT_TRUE(compete) << log;
  double now = p.tap(*compete);

  log = p.run(PlayThrough::framesTo(now, 4000), seed);
  const auto sizes = PlayThrough::entered(log, "sizeSelectTime");
  ASSERT_TRUE(sizes) << log;
  const auto four = PlayThrough::target(log, "4x4", *sizes);
  ASSERT_TRUE(four) << log;
  now = p.tap(*four);

  // "get ready to play!": its "play" spends the energy and opens the round.
  log = p.run(PlayThrough::framesTo(now, 2000), seed);
  const auto play = PlayThrough::target(log, "play", now);
  ASSERT_TRUE(play) << log;
  now = p.tap(*play);

  // The explanation of the mode, then the username window, each once.
  log = p.run(PlayThrough::framesTo(now, 4000), seed);
  const auto scene = PlayThrough::entered(log, "gameplayTime");
  ASSERT_TRUE(scene) << log;
  const auto explained = PlayThrough::target(log, "ok", *scene);
  ASSERT_TRUE(explained) << log;
  now = p.tap(*explained);
  log = p.run(PlayThrough::framesTo(now, 3000), seed);
  const auto named = PlayThrough::target(log, "ok", now);
  ASSERT_TRUE(named) << log;
  now = p.tap(*named);

  // The countdown, then the first board with its puzzle.
  log = p.run(PlayThrough::framesTo(now, 4000), seed);
  std::vector<BoardLine> boards = PlayThrough::boards(log);
  ASSERT_EQ(boards.size(), 1U) << log;
  const BoardLine first = boards[0];
  EXPECT_EQ(first.size, 4);
  EXPECT_GT(first.at, now);
  now = p.drawLoop(first, first.at + 600);  // once its cells have popped in

  // The solve brings the next puzzle; the same seed drew the same first one again.
  log = p.run(PlayThrough::framesTo(now, 3000), seed);
  boards = PlayThrough::boards(log);
  ASSERT_EQ(boards.size(), 2U) << log;
  EXPECT_EQ(boards[0].text, first.text) << "the same seed, the same round";
  const BoardLine second = boards[1];
  EXPECT_GT(second.at, now);
  now = p.drawLoop(second, second.at + 600);

  // The clock runs out (a minute and the bonus seconds from the board's first showing); the results
  // panel lists its buttons once it is in view, and the run ends with the game saving.
  log = p.run(PlayThrough::framesTo(first.at, 60000 + 8000), seed);
  EXPECT_EQ(p.status, 0) << log;
  boards = PlayThrough::boards(log);
  ASSERT_GE(boards.size(), 2U) << log;
  EXPECT_EQ(boards[1].text, second.text);
  EXPECT_EQ(boards.size(), 3U) << "a third puzzle follows the second solve; none after time's up";
  EXPECT_NE(log.find("\"Solves in Time Round\":2"), std::string::npos) << log;
  const auto replay = PlayThrough::target(log, "replay", first.at + 60000);
  ASSERT_TRUE(replay) << log;
  EXPECT_TRUE(PlayThrough::target(log, "dare friends", replay->at)) << log;
  EXPECT_NE(log.find("Application exited"), std::string::npos) << log;

  // Two solves of three stars on 4 x 4.
  const puzzle::SizeInfoEntry& four4 = puzzle::AppData::puzzleSizeInfo(4);
  const int points = 2 * four4.pointsPerStar[2];
  ASSERT_GT(points, kPastBest);
  const Record progress = p.saved("progress.txt");
  const Record& mode = record::path(progress, {"time", kMode});
  EXPECT_EQ(record::number(mode, "bs"), points) << progress.dump();
  EXPECT_EQ(record::number(mode, "s"), kPastSolves + 2) << progress.dump();
  EXPECT_EQ(record::number(mode, "t"), kPastTries + 1) << progress.dump();
  const Record leaderboard = p.saved("leaderboard.txt");
  const Record& scores = record::path(leaderboard, {kMode, "player", "scores"});
  ASSERT_TRUE(scores.is_array() && scores.size() == 1) << leaderboard.dump();
  EXPECT_EQ(record::number(scores[0], "points"), points) << leaderboard.dump();
  const Record iap = p.saved("iap.txt");
  EXPECT_EQ(record::number(record::path(iap, {"items", "coin"}), "value"),
            p.coinsAtStart + 2 * four4.coinsPerStar[2]);
  EXPECT_EQ(record::number(record::path(iap, {"items", "energy"}), "value"), p.energyAtStart - cost);
}

// The seed, not the documents, picks the round's puzzles: another seed draws another first puzzle
// from the same pools, and the same seed draws it again.
TEST(TimeTrialPlayThrough, TheSeedPicksTheRoundsPuzzles) {
  PlayThrough p([](TestApp& t) {
    pastRounds(t);
    t.app().stats().logEvent("UI Explain Time Mode Popup Displayed");
    t.app().stats().logEvent("UI Change Username Popup Displayed");
  });
  // Straight onto the scene, with no script: the countdown, then the first board.
  auto firstBoard = [&p](const std::string& seed) {
    const std::string log =
        p.run(PlayThrough::framesTo(0, 5000),
              "--seed " + seed +
                  R"( --scene gameplayTime --scene-params '{"timeModeID":"s_4","showDares":false}')");
    const std::vector<BoardLine> boards = PlayThrough::boards(log);
    EXPECT_EQ(boards.size(), 1U) << log;
    return boards.empty() ? std::string() : boards[0].text;
  };
  const std::string a = firstBoard("11"), again = firstBoard("11"), b = firstBoard("12");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(a, again);
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace zarnick::testkit
