// The playable board. PuzzleDisplay owns the one sprite pool of the app (13 x 13 slots of 15 pieces,
// built once by initialize) and makes boards; a PuzzleBoard is a display group centred on its grid
// that borrows pieces from the pool while a puzzle is shown, turns the finger's path into edges of the
// player's loop (draw, erase, trace, repair, tap), and reacts to the puzzle's analysis: wrong cells
// pulse, the right loop is celebrated, hints are shown level by level.
//
// One header, three sources: puzzleDisplay.cpp (the pool, the layout and looks, showing and taking
// away), puzzleDisplayTouch.cpp (play-mode touches), puzzleDisplayFeedback.cpp (the reactions, zap and
// edit touches, hints, clear and the counters).
//
// Only one board may be shown at a time (all boards share the pool); a board is shown again only once
// its pieces are back in the pool (433 ms after dismiss). However a board goes (dismissed, removed,
// taken away with its parent, dropped) its pieces go back. Timers and tweens of a board hold it
// weakly, so a board that is dropped stops acting.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plimLib.hpp"
#include "core/service.hpp"
#include "platform/display.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/stage.hpp"
#include "platform/timers.hpp"
#include "puzzle/appData.hpp"
#include "puzzle/puzzleManager.hpp"
#include "ui/animation.hpp"
#include "ui/skins.hpp"
#include "ui/sounds.hpp"
#include "ui/textures.hpp"

namespace zarnick::puzzle {

enum class BoardEventType {
  started,           // the first play-mode touch or hint on the shown puzzle
  cell,              // a cell changed (a zap or an edit touch), before its analysis
  edge,              // an edge created, renewed or erased (not by clear, dismiss or a hint's copy
                     // of the solution)
  solution,          // the loop is right
  mistake,           // a play-mode touch ended on a closed wrong loop
  mistakeDisplayed,  // the wrong-cell showing starts, 750 ms after its mistake
  ignored,           // a touch on the inactive board
};

// What the board counts, reset by show: every event carries them as they stand.
struct BoardCounters {
  int numTries = 1;  // + 1 at each clear, back to 1 at reset
  int numTouches = 0;
  int numHints = 0;  // hint levels paid for
  int numZaps = 0;
  int numDraws = 0;
  int numErases = 0;
};

struct BoardEvent {
  BoardEventType type = BoardEventType::started;
  double numSeconds = 0;  // since the board started on the puzzle; 0 before
  BoardCounters counters;
  std::optional<int> solutionLength;  // solution only
};
using BoardListener = std::function<void(const BoardEvent&)>;

struct BoardStats {
  bool hasStarted = false;
  double numSeconds = 0;
  BoardCounters counters;
  int numHintsDisplayed = 0;
  std::optional<int> solutionLength;  // only while solved
};

struct BoardOptions {
  BoardListener listener;
  double width = 320;
  double height = 320;
  NumColors numColors;
};

struct CellAnimationRequest {
  std::string animation = "spin";
  double time = 5000;
  double totalTime = 6000;
  std::string sequence = "simultaneous";
  ui::AnimationOptions cellParams;
};

struct BoardServices {
  platform::Stage& stage;
  platform::Timers& timers;
  ui::Animation& animation;
  const ui::Textures& textures;
  const ui::Skins& skins;
  ui::Sounds* sounds = nullptr;
  // Where the development build's board line goes; none in other builds.
  const platform::Log* devLog = nullptr;
};

class PuzzleBoard;

// The pool takes no parameters: initialize() builds it (again).
struct BoardPoolParams {};

class PuzzleDisplay : public core::Service<BoardServices, BoardPoolParams> {
 public:
  static constexpr int kSlots = 13;
  static constexpr int kPiecesPerSlot = 15;

  struct Slot {
    std::shared_ptr<platform::Image> square;
    std::shared_ptr<platform::Text> label;
    std::shared_ptr<platform::Image> zap;
    std::array<std::shared_ptr<platform::Image>, 4> edges, butts, corners;  // by direction
  };

  using Service::Service;

  // Builds a fresh pool; a pool built before is freed (its pieces that no board holds go at once).
  using Service::initialize;
  void initialize() { Service::initialize({}); }
  // A hidden board with no puzzle yet.
  std::shared_ptr<PuzzleBoard> newBoard(BoardOptions options = {});

  [[nodiscard]] platform::Group* poolGroup() const { return pool_.get(); }
  [[nodiscard]] Slot& slot(int x, int y) {
    return slots_[static_cast<std::size_t>(x - 1) * static_cast<std::size_t>(kSlots) +
                  static_cast<std::size_t>(y - 1)];
  }
  [[nodiscard]] std::weak_ptr<platform::Group> poolShared() const { return pool_; }
  BoardServices& services() { return s_; }
  core::RepeatableRandom& colorRandom() { return colorRandom_; }

 private:
  void start() override;
  platform::Scope& scope() override { return scope_; }

  std::shared_ptr<platform::Group> pool_;
  std::vector<Slot> slots_;
  core::RepeatableRandom colorRandom_;
  platform::Scope scope_;  // last member
};

class PuzzleBoard : public platform::Group {
 public:
  PuzzleBoard(PuzzleDisplay& display, BoardOptions options);
  ~PuzzleBoard() override;

  bool isReady = true;
  std::string mode = "play";
  bool isFocus = false;

  // Creates the puzzle and the layout; nothing is shown. False (nothing loaded) when the puzzle cannot
  // be made or is larger than the pool.
  bool load(PuzzleOptions options, std::string loadMode = "play");
  void show();
  void dismiss(int direction = 1);
  void remove();

  void animateCells(const CellAnimationRequest& request = {});
  void setActive(bool active) { active_ = active; }
  [[nodiscard]] bool isActive() const { return active_; }
  void flipEdge(int x, int y, Direction direction);
  void clear();
  void reset();
  void saveUserSolution();
  [[nodiscard]] bool isSolved() const { return solved_; }
  [[nodiscard]] int getSolutionLength() const;
  [[nodiscard]] EdgeGrid getSaveableUserSolutionCopy() const;
  int showHint();
  [[nodiscard]] const std::string& getMode() const { return mode; }
  void setMode(const std::string& newMode);
  [[nodiscard]] BoardStats getStats() const;

  // Geometry, for scenes and scripts that aim at the grid.
  [[nodiscard]] double spacing() const { return spacing_; }
  [[nodiscard]] double scale() const { return s_; }
  [[nodiscard]] int widthPoints() const { return w_; }
  [[nodiscard]] int heightPoints() const { return h_; }
  // A point's position in the board's coordinates.
  [[nodiscard]] platform::Point pointPosition(int x, int y) const;
  [[nodiscard]] platform::Point cellPosition(int x, int y) const;
  [[nodiscard]] const PuzzleObject* puzzle() const { return puzzle_ ? &*puzzle_ : nullptr; }
  // The cell group of a shown cell; null when none is shown there.
  [[nodiscard]] platform::Group* cellGroup(int x, int y) const;
  [[nodiscard]] int colorVariant(int x, int y) const;
  [[nodiscard]] std::size_t borrowedPieces() const;
  [[nodiscard]] const std::vector<Mistake>& wrongCells() const { return wrong_; }
  [[nodiscard]] bool hasPendingMistakeShowing() const { return static_cast<bool>(pendingShowing_); }

 protected:
  void onRemoving() override;

 private:
  struct Touch {
    Point current, previous;
    double startMs = 0;
    bool drew = false;
    bool tracing = false;
    Point zapCell;
    bool hasZapCell = false;
  };

  bool onTouch(const platform::TouchEvent& event);
  void playTouch(const platform::TouchEvent& event, platform::Point local);
  void zapTouch(const platform::TouchEvent& event, platform::Point local);
  void editTouch(const platform::TouchEvent& event, platform::Point local);
  void drawWithRepair(Point a, Point b);
  void step(Point q, Point p, std::optional<Point> r);
  [[nodiscard]] Point pointUnder(platform::Point local) const;
  [[nodiscard]] Point cellUnder(platform::Point local) const;
  [[nodiscard]] double nowMs() const;
  void start();
  void releaseFocus(std::int64_t touchId);

  void onPuzzle(const PuzzleEvent& event);
  [[nodiscard]] double secondsPlayed() const;
  void send(BoardEventType type, std::optional<int> solutionLength = std::nullopt);
  // Redraws the loop pieces of the two points an edge notice names.
  void redrawEdge(const PuzzleEvent& event);
  void stopFeedback();
  void scheduleShowing();
  void fireShowing();
  void pulseCell(int x, int y);
  void playSolved();
  void drawVariants();
  void refreshCells();
  void refreshCell(int x, int y);
  void refreshPoint(int x, int y);
  void refreshAllPoints();
  void returnPieces();

  PuzzleDisplay& display_;
  BoardOptions options_;
  std::optional<PuzzleObject> puzzle_;
  std::optional<CompressedPuzzle> stored_;  // the stored form it was loaded from, if any
  int w_ = 0, h_ = 0;
  double spacing_ = 0, s_ = 0;
  std::shared_ptr<platform::Shape> touchRect_;
  std::vector<std::shared_ptr<platform::Group>> cells_;  // column-major over (W - 1) x (H - 1); may be empty
  std::vector<int> variants_;
  std::vector<char> shownKinds_;
  std::vector<platform::TimerHandle> pulseTimers_;
  platform::TimerHandle readyTimer_;
  // The pool the shown pieces came from; held weakly, so giving them back never needs the display.
  std::weak_ptr<platform::Group> pool_;
  std::uint64_t showing_ = 0;  // counts showings, so a dismiss's late return knows its own
  bool shown_ = false;
  bool active_ = false;
  bool solved_ = false;
  bool loop_ = false;
  std::vector<Mistake> wrong_;
  platform::TimerHandle pendingShowing_;
  bool started_ = false;
  double startMs_ = 0;
  BoardCounters counters_;
  int numHintsDisplayed_ = 0;
  std::optional<int> solutionLength_;
  Touch touch_;
};

}  // namespace zarnick::puzzle
