// The progress reset. In place of a yes-or-no question the player confirms by solving a 2 x 2 puzzle
// (two in-cells on top, an out-cell and an in-cell below: the one loop is the L round the three
// in-cells); the board's solution starts the reset, whenever it comes.
//
// After the solution: the message shrinks away, the activity indicator turns on at 150 ms, at
// 1000 ms the puzzle pools are reset (builds other than Release), then the progress (a fresh record
// with its reset mark, saved, both progress clients marked as synced), then every sync client is
// uploaded, so the backend's copy is replaced before anything downloads it again, and the reset is
// reported; at 4000 ms the indicator turns off and the message says the progress has been reset.
// The reset and the indicator's end run even when the player has left; the message changes only
// while the screen is on view.
#pragma once

#include <string>

#include "core/plimLib.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/scope.hpp"
#include "puzzle/progress.hpp"
#include "puzzle/puzzleCache.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "screens/serviceHooks.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

struct ResetProgressServices {
  puzzle::Progress& progress;
  puzzle::PuzzleCache& puzzleCache;
  puzzle::PuzzleDisplay& boards;
  platform::EventBus& bus;
  const core::Logger& logger;
  core::LogPrefix appLog;
  std::string buildType;  // "Release", "Development" or "Beta"
  const ServiceHooks& hooks;
};

class ResetProgressScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::resetProgress;
  static constexpr double kBoardSize = 200;
  static constexpr double kBoardShowMs = 200;
  static constexpr double kEnterMs = 884;
  static constexpr double kIndicatorOnMs = 150;
  static constexpr double kResetMs = 1000;
  static constexpr double kConfirmedMs = 4000;
  static constexpr double kBoardDismissMs = 134;
  static constexpr double kExitTimeMs = 633;
  static constexpr const char* kAsk = "solve the puzzle to confirm";
  static constexpr const char* kDone = "progress has been reset";

  ResetProgressScene(Frame frame, ResetProgressServices services);

  // The board and the message of the visit on view; null when the screen is not on view.
  [[nodiscard]] puzzle::PuzzleBoard* board() const { return board_.get(); }
  [[nodiscard]] platform::Text* message() const { return message_.get(); }
  // The confirmation puzzle's cells, by column then row.
  [[nodiscard]] static puzzle::CellGrid confirmationCells();

 protected:
  void build(platform::Group& view, const Record& params) override;
  void leaving(const Record& params) override;

 private:
  void solved();

  ResetProgressServices s_;
  platform::DisplayHandle<puzzle::PuzzleBoard> board_;
  platform::DisplayHandle<platform::Text> message_;
  // The steps after a solution outlive the visit (the reset, the indicator's end).
  platform::Scope afterSolution_;
};

}  // namespace zarnick::screens
