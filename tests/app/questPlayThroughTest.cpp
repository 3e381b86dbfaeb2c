// The main road played by the game binary itself, headless, through its --input script: from the
// start through home, casual play, pack 1, puzzle 1 and its question, to the loop drawn and the
// solved window. The script is aimed as a script writer aims it: each run replays the script so far
// on a copy of the same documents (a headless run moves one frame per frame, so it repeats exactly)
// and reads the next target from the run's "Scene entered:", "TAP:" and board lines. Afterwards the
// saved files hold the stars, the coins and the energy.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "support/app/testApp.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::testkit {
namespace {

namespace fs = std::filesystem;

struct Tap {
  double x = 0, y = 0, at = 0;
};

class PlayThrough {
 public:
  // A returning player: through the tutorial and the colour offer, with the start's coins and energy.
  PlayThrough() {
    TestApp t;
    t.app().progress().setTutorialComplete();
    t.app().progress().forceSave();
    t.app().stats().logEvent("Scene Exited skinSelectInitialOffer");
    static_cast<void>(t.app().stats().save());
    coinsAtStart = t.app().iap().getItemValue("coin").value_or(0);
    energyAtStart = t.app().iap().getItemValue("energy").value_or(0);
    fs::copy(t.documents(), seed_.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  // Runs the game for `frames` frames on a fresh copy of the seed with the script so far; its log.
  std::string run(int frames) {
    const fs::path documents = work_.path() / ("run" + std::to_string(++runs_));
    fs::create_directories(documents);
    fs::copy(seed_.path(), documents, fs::copy_options::recursive);
    const fs::path input = work_.path() / "play.input";
    std::ofstream(input) << script_.str();
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" ZARNICK_BINARY_DIR
                                "/zarnick' --headless --documents '" +
                                documents.string() + "' --frames " + std::to_string(frames) + " --input '" +
                                input.string() + "' 2>&1";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[4096];
      while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
      }
      status = ::pclose(pipe);
    }
    lastDocuments = documents;
    return out;
  }
  // Frames enough to reach `ms` of game time and `more` beyond it.
  static int framesTo(double ms, double more) { return static_cast<int>((ms + more) / (1000.0 / 60)) + 1; }

  // The log's lines that begin with `prefix`, each without it.
  static std::vector<std::string> linesAfter(const std::string& log, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind(prefix, 0) == 0) {
        found.push_back(line.substr(prefix.size()));
      }
    }
    return found;
  }
  // The last "TAP:" line of the label, listed after `after` ms.
  static std::optional<Tap> target(const std::string& log, const std::string& label, double after = 0) {
    std::optional<Tap> found;
    for (const std::string& rest : linesAfter(log, "TAP: " + label + " ")) {
      Tap tap;
      double w = 0, h = 0;
      char tail[8] = {};
      if (std::sscanf(rest.c_str(), "%lf %lf %lf %lf at %lf %7s", &tap.x, &tap.y, &w, &h, &tap.at, tail) ==
              6 &&
          std::string(tail) == "ms" && tap.at >= after) {
        found = tap;
      }
    }
    return found;
  }
  static std::optional<double> entered(const std::string& log, const std::string& scene) {
    for (const std::string& rest : linesAfter(log, "Scene entered: " + scene + " at ")) {
      double at = 0;
      if (std::sscanf(rest.c_str(), "%lf ms", &at) == 1) {
        return at;
      }
    }
    return std::nullopt;
  }

  // A tap 100 ms after the target was listed; the time the finger lifts.
  double tap(const Tap& t) {
    const double down = t.at + 100;
    event(down, "down", t.x, t.y);
    event(down + 50, "up", t.x, t.y);
    return down + 50;
  }
  void event(double ms, const char* phase, double x, double y) {
    script_ << static_cast<long long>(ms) << " " << phase << " " << x << " " << y << "\n";
  }

  // The saved record of a file, from its envelope (plain or protected; the hash is the game's business).
  [[nodiscard]] Record saved(const std::string& file) const {
    std::ifstream in(lastDocuments / file);
    std::stringstream text;
    text << in.rdbuf();
    const Record envelope = record::decode(text.str());
    const Record& data = record::get(envelope, "data");
    return data.is_string() ? record::decode(core::plimLib::base64Decode(data.get<std::string>())) : data;
  }

  double coinsAtStart = 0, energyAtStart = 0;
  int status = -1;
  fs::path lastDocuments;

 private:
  TempDir seed_, work_;
  std::ostringstream script_;
  int runs_ = 0;
};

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
  // "Board shown: NxN cells, centre X Y, spacing S, puzzle {...}"
  const std::vector<std::string> boards = PlayThrough::linesAfter(log, "Board shown: ");
  ASSERT_FALSE(boards.empty()) << log;
  int size = 0, rows = 0, used = 0;
  double cx = 0, cy = 0, spacing = 0;
  ASSERT_EQ(std::sscanf(boards.back().c_str(), "%dx%d cells, centre %lf %lf, spacing %lf, puzzle %n", &size,
                        &rows, &cx, &cy, &spacing, &used),
            5)
      << boards.back();
  const Record stored = record::decode(boards.back().substr(static_cast<std::size_t>(used)));
  const Record& solution = record::get(stored, "solution");
  ASSERT_TRUE(solution.is_object()) << boards.back();
  // The loop in one stroke, two frames a point, once the scene has entered and the board is playable.
  int x = static_cast<int>(record::number(solution, "x")),
      y = static_cast<int>(record::number(solution, "y"));
  const double half = (size + 2) / 2.0;  // the board's points run from 1 to size + 1
  auto at = [&] { return std::pair{cx + (x - half) * spacing, cy + (y - half) * spacing}; };
  double ms = *scene + 300;
  p.event(ms, "down", at().first, at().second);
  for (const char step : record::text(solution, "path")) {
    x += step == 'r' ? 1 : step == 'l' ? -1 : 0;
    y += step == 'd' ? 1 : step == 'u' ? -1 : 0;
    ms += 34;
    p.event(ms, "move", at().first, at().second);
  }
  p.event(ms + 34, "up", at().first, at().second);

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
