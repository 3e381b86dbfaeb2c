// A play-through of the game binary itself, headless, through its --input script, aimed as a script
// writer aims one: each run replays the script so far on a fresh copy of the same documents (a
// headless run moves one frame per frame, so it repeats exactly) and the next target is read from the
// run's "Scene entered:", "TAP:" and "Board shown:" lines. Afterwards the saved files are read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/plimLib.hpp"
#include "support/app/testApp.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::testkit {

struct Tap {
  double x = 0, y = 0, at = 0;
};

// "Board shown: NxN cells, centre X Y, spacing S at T ms, puzzle {...}"
struct BoardLine {
  int size = 0;
  double cx = 0, cy = 0, spacing = 0, at = 0;
  Record stored;  // the puzzle in its stored form
  std::string text;
};

class PlayThrough {
 public:
  // A returning player: through the tutorial and the colour offer, with the start's coins and energy;
  // `more` makes the player's past beyond that.
  explicit PlayThrough(const std::function<void(TestApp&)>& more = {}) {
    TestApp t;
    t.app().progress().setTutorialComplete();
    if (more) {
      more(t);
    }
    t.app().progress().forceSave();
    t.app().stats().logEvent("Scene Exited skinSelectInitialOffer");
    static_cast<void>(t.app().stats().save());
    coinsAtStart = t.app().iap().getItemValue("coin").value_or(0);
    energyAtStart = t.app().iap().getItemValue("energy").value_or(0);
    std::filesystem::copy(
        t.documents(), seed_.path(),
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  }

  // Runs the game for `frames` frames on a fresh copy of the seed with the script so far (and `flags`
  // besides, such as "--seed 7"); its log.
  std::string run(int frames, const std::string& flags = "") {
    const std::filesystem::path documents = work_.path() / ("run" + std::to_string(++runs_));
    std::filesystem::create_directories(documents);
    std::filesystem::copy(seed_.path(), documents, std::filesystem::copy_options::recursive);
    const std::filesystem::path input = work_.path() / "play.input";
    std::ofstream(input) << script_.str();
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" ZARNICK_BINARY_DIR
                                "/zarnick' --headless --documents '" +
                                documents.string() + "' --frames " + std::to_string(frames) + " --input '" +
                                input.string() + "' " + flags + " 2>&1";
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
  // Every board line of the log that names its puzzle, in order.
  static std::vector<BoardLine> boards(const std::string& log) {
    std::vector<BoardLine> found;
    for (const std::string& rest : linesAfter(log, "Board shown: ")) {
      BoardLine b;
      int rows = 0, used = 0;
      if (std::sscanf(rest.c_str(), "%dx%d cells, centre %lf %lf, spacing %lf at %lf ms, puzzle %n", &b.size,
                      &rows, &b.cx, &b.cy, &b.spacing, &b.at, &used) != 6 ||
          used == 0) {
        continue;
      }
      b.stored = record::decode(rest.substr(static_cast<std::size_t>(used)));
      if (record::get(b.stored, "solution").is_object()) {
        b.text = rest;
        found.push_back(std::move(b));
      }
    }
    return found;
  }

  // A tap 100 ms after the target was listed; the time the finger lifts.
  double tap(const Tap& t) {
    const double down = t.at + 100;
    event(down, "down", t.x, t.y);
    event(down + 50, "up", t.x, t.y);
    return down + 50;
  }
  // The board's loop drawn in one stroke from `ms`, two frames a point; the time the finger lifts.
  double drawLoop(const BoardLine& board, double ms) {
    const Record& solution = record::get(board.stored, "solution");
    int x = static_cast<int>(record::number(solution, "x")),
        y = static_cast<int>(record::number(solution, "y"));
    const double half = (board.size + 2) / 2.0;  // the board's points run from 1 to size + 1
    auto at = [&] {
      return std::pair{board.cx + (x - half) * board.spacing, board.cy + (y - half) * board.spacing};
    };
    event(ms, "down", at().first, at().second);
    for (const char step : record::text(solution, "path")) {
      x += step == 'r' ? 1 : step == 'l' ? -1 : 0;
      y += step == 'd' ? 1 : step == 'u' ? -1 : 0;
      ms += 34;
      event(ms, "move", at().first, at().second);
    }
    event(ms + 34, "up", at().first, at().second);
    return ms + 34;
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
  std::filesystem::path lastDocuments;

 private:
  TempDir seed_, work_;
  std::ostringstream script_;
  int runs_ = 0;
};

}  // namespace zarnick::testkit
