// The main road played by the game binary itself, headless, through its --input script: from the
// start through home, casual play, pack 1, puzzle 1 and its question, to the loop drawn and the
// solved window. The script is aimed as a script writer aims it: each run replays the script so far
// on a copy of the same documents (a headless run moves one frame per frame, so it repeats exactly)
// and reads the next target from the run's "Scene entered:", "TAP:" and board lines. Afterwards the
// saved files hold the stars, the coins and the energy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/playThrough.hpp"

namespace zarnick::testkit {
namespace {

TEST(QuestPlayThrough, FromTheStartToASolvedPuzzleByTheInputScript) {
  PlayThrough p;

  std::string log = p.run(PlayThrough::framesTo(0, 9000));
  ASSERT_TRUE(PlayThrough::entered(log, "loading")) << log;
  ASSERT_TRUE(PlayThrough::entered(log, "home")) << log;
  const auto casual = PlayThrough::target(log, "casual play");
  ASSERT_TRUE(casual) << log;
  double now = p.tap(*casual);

  log = p.run(PlayThrough::framesTo(now, 4000));
  const auto packs = PlayThrough::entered(log, "packSelectQuest");
  ASSERT_TRUE(packs) << log;
  const auto pack = PlayThrough::target(log, "pack p_1", *packs);
  ASSERT_TRUE(pack) << log;
  now = p.tap(*pack);

  log = p.run(PlayThrough::framesTo(now, 4000));
  const auto list = PlayThrough::entered(log, "puzzleSelect");
  ASSERT_TRUE(list) << log;
  const auto first = PlayThrough::target(log, "puzzle 1", *list);
  ASSERT_TRUE(first) << log;
  now = p.tap(*first);

  // The question: "play" spends the energy and opens the puzzle.
  log = p.run(PlayThrough::framesTo(now, 2000));
  const auto play = PlayThrough::target(log, "play", now);
  ASSERT_TRUE(play) << log;
  now = p.tap(*play);

  log = p.run(PlayThrough::framesTo(now, 3000));
  const auto scene = PlayThrough::entered(log, "gameplayQuest");
  ASSERT_TRUE(scene) << log;
  const std::vector<BoardLine> boards = PlayThrough::boards(log);
  ASSERT_FALSE(boards.empty()) << log;
  const int size = boards.back().size;
  // The loop in one stroke, once the scene has entered and the board is playable.
  const double ms = p.drawLoop(boards.back(), *scene + 300);

  // The solved window plays its stars and rewards out; the run then ends, and the game saves.
  log = p.run(PlayThrough::framesTo(ms, 6000));
  EXPECT_EQ(p.status, 0) << log;
  EXPECT_NE(log.find("\"Stars Earned on Puzzle\":3"), std::string::npos)
      << "one touch within the lines" << log;
  // The solved window's retry and next (their labels are drawn texts) and its close button.
  const auto close = PlayThrough::target(log, "close", ms);
  ASSERT_TRUE(close) << log;
  EXPECT_TRUE(PlayThrough::target(log, "button", close->at)) << log;
  EXPECT_NE(log.find("Application exited"), std::string::npos) << log;

  const Record progress = p.saved("progress.txt");
  const Record& entry = record::path(progress, {"packs", "p_1"});
  ASSERT_TRUE(entry.is_array() && !entry.empty()) << progress.dump();
  EXPECT_EQ(record::number(entry[0], "st"), 3) << progress.dump();
  EXPECT_EQ(record::number(progress, "score"), puzzle::AppData::puzzleSizeInfo(size).pointsPerStar[2]);
  const Record iap = p.saved("iap.txt");
  EXPECT_EQ(record::number(record::path(iap, {"items", "coin"}), "value"),
            p.coinsAtStart + puzzle::AppData::puzzleSizeInfo(size).coinsPerStar[2]);
  EXPECT_EQ(record::number(record::path(iap, {"items", "energy"}), "value"), p.energyAtStart)
      << "the play's energy spent and given back for three stars";
}

}  // namespace
}  // namespace zarnick::testkit
