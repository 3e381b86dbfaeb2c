// The first-run tutorial: the rule of the game taught on two fixed 4 x 4 puzzles. On the first the
// scene draws the loop edge by edge, clears the board and lets the player draw it; the second is
// played at once; "help" replays the loop of the puzzle on the board. With both solved the tutorial
// is marked complete and "play" leads on to the scene the caller named in `nextSceneName`, with
// `nextSceneParams`.
//
// The steps after a solve, after a demonstration and before the next puzzle change nothing on
// screen once the scene is no longer active, and a demonstration stops at its next step then; the
// completion, due 750 ms after the last solve, is recorded all the same.
#pragma once

#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/stats.hpp"
#include "platform/display.hpp"
#include "platform/eventBus.hpp"
#include "platform/random.hpp"
#include "platform/scope.hpp"
#include "platform/widgets.hpp"
#include "puzzle/progress.hpp"
#include "puzzle/puzzleDisplay.hpp"
#include "puzzle/puzzleFormat.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

struct TutorialServices {
  puzzle::Progress& progress;
  core::Stats& stats;
  puzzle::PuzzleDisplay& boards;
  platform::EventBus& bus;
  platform::Random& random;  // the demonstration's pauses
  const core::Logger& logger;
  core::LogPrefix appLog;
};

// One teaching puzzle: its stored form (with the solution, from any start point) and the two lines
// that replace the instructions when it is loaded (none for the first).
struct TutorialPuzzle {
  puzzle::CompressedPuzzle puzzle;
  std::string subheader1, subheader2;
};

class TutorialScene : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::tutorial;
  enum class State { loading, help, playing, solved };

  static constexpr double kBoardSize = 310;
  static constexpr double kEnterMs = 1082;
  static constexpr double kDemoMs = 1832;
  static constexpr double kStraightMs = 116;  // a pause before an edge that goes straight on
  static constexpr double kTurnMs = 167;      // before a turn, or after the last edge
  static constexpr int kJitterMs = 33;        // each pause plus a whole number from -33 to 33
  static constexpr double kAfterDemoMs = 1500;
  static constexpr double kAfterSolveMs = 750;
  static constexpr double kExitTimeMs = 633;

  TutorialScene(Frame frame, TutorialServices services);

  [[nodiscard]] static const std::vector<TutorialPuzzle>& puzzles();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] int puzzleNumber() const { return number_; }
  // What the visit on view shows; null when the scene is not on view.
  [[nodiscard]] puzzle::PuzzleBoard* board() const { return board_.get(); }
  [[nodiscard]] platform::Button* helpButton() const { return help_.get(); }
  [[nodiscard]] platform::Button* playButton() const { return play_.get(); }
  [[nodiscard]] platform::Text* line(int i) const { return (i == 1 ? line1_ : line2_).get(); }
  [[nodiscard]] platform::Text* nowYouTry() const { return nowYouTry_.get(); }

 protected:
  void build(platform::Group& view, const Record& params) override;
  void entered(const Record& params) override;
  void leaving(const Record& params) override;

 private:
  void buildBars(platform::Group& view);
  void demonstrate();
  void demoStep(std::size_t position, int x, int y, std::uint64_t demo);
  void onBoard(const puzzle::BoardEvent& event);
  void solvedByPlayer(const puzzle::BoardEvent& event);
  void tappedHelp();
  void tappedPlay();
  void gameplay(const char* topic, const char* event, Record params = nullptr) const;
  // Pops a text in again at its full size.
  void restore(platform::Text* text, double delayMs = 0);
  void shrink(platform::DisplayObject* object);

  TutorialServices s_;
  State state_ = State::loading;
  int number_ = 1;
  double startSeconds_ = 0;
  std::uint64_t demo_ = 0;  // the demonstration under way; a new one ends the old
  std::string nextSceneName_;
  Record nextSceneParams_ = Record::object();
  platform::DisplayHandle<puzzle::PuzzleBoard> board_;
  platform::DisplayHandle<platform::Group> titleBar_, bottomBar_;
  platform::DisplayHandle<platform::Button> help_, play_;
  platform::DisplayHandle<platform::Text> line1_, line2_, nowYouTry_;
  double titleY_ = 0, bottomY_ = 0;
  // The completion after the last solve outlives the visit.
  platform::Scope completion_;
};

}  // namespace zarnick::screens
