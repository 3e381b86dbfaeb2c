/*
 * Builds a screen whose 2 x 2 puzzle stands in for a confirm button and runs the reset once that
 * puzzle is solved. build() places the question and the board and gives the board a listener that
 * calls solved(), which queues three timed steps. Those steps belong to afterSolution_ and not to
 * the visit, so display objects are reached through handles and tested when a step runs.
 */
#include "screens/resetProgressScene.hpp"

#include "ui/colors.hpp"

namespace zarnick::screens {

namespace {

constexpr double kMessageSize = 15;
constexpr double kMessageBelowHeader = 8;
constexpr double kBoardBelowMessage = 12;

ui::ScreenValues resetValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::settingsSelect;
  values.backLabel = "options";
  values.backLabelSize = 14;
  values.logo = true;
  values.header = "reset progress";
  values.motions.header = {67, 133};
  values.enterDelayMs = ResetProgressScene::kEnterMs;
  values.defaultDirection = 1;
  values.exitTimeMs = ResetProgressScene::kExitTimeMs;
  return values;
}

}  // namespace

ResetProgressScene::ResetProgressScene(Frame frame, ResetProgressServices services)
    : Screen(std::move(frame), resetValues()), s_(std::move(services)) {}

puzzle::CellGrid ResetProgressScene::confirmationCells() {
  puzzle::CellGrid cells = puzzle::createEmptyCells(2, 2);
  cells(1, 1) = puzzle::inside;
  cells(2, 1) = puzzle::inside;
  cells(1, 2) = puzzle::outside;
  cells(2, 2) = puzzle::inside;
  return cells;
}

void ResetProgressScene::build(platform::Group& view, const Record& /*params*/) {
  s_.logger.log(s_.appLog, "Reset progress screen displayed");
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();

  auto message = view.insert(platform::newText(
      kit().stage.fonts(),
      platform::TextOptions{kAsk, "vadovezad", kMessageSize, 0, platform::TextAlign::center}));
  message->fill = colors.subheader().normal;
  const double top = header() != nullptr ? header()->contentBounds().yMax + kMessageBelowHeader : g.C.y;
  message->x = g.C.x;
  // Subtracting yMin puts the text's upper edge, not its origin, at top: with top 100 and yMin -9,
  // y becomes 109.
  message->y = top - message->localBounds().yMin;
  message_ = message;
  addElement(message, {100, 200});

  if (!s_.boards.isInitialized()) {
    s_.boards.initialize();
  }
  puzzle::BoardOptions options;
  options.width = options.height = kBoardSize;
  options.listener = [this](const puzzle::BoardEvent& event) {
    if (event.type == puzzle::BoardEventType::solution) {
      solved();
    }
  };
  auto board = s_.boards.newBoard(options);
  view.insert(board);
  puzzle::PuzzleOptions puzzle;
  puzzle.cells = confirmationCells();
  board->load(std::move(puzzle));
  board->x = g.C.x;
  // y is the board's middle, so half its size is added: its upper edge then lies 12 below the
  // message's lower edge.
  board->y = message->y + message->localBounds().yMax + kBoardBelowMessage + kBoardSize / 2;
  board_ = board;
  // Shown (and so drawable) at 200 ms after will-enter, which follows at once.
  visit().after(timers(), kBoardShowMs, [this] {
    if (auto* b = board_.get()) {
      b->show();
    }
  });
}

void ResetProgressScene::solved() {
  kit().animation.hide(message_.get());
  // A copy, because build() points message_ at a new text on the next visit; the 4000 ms step must
  // find the text of the visit that was solved, or null.
  const platform::DisplayHandle<platform::Text> message = message_;
  afterSolution_.after(timers(), kIndicatorOnMs, [this] { callHook(s_.hooks.activityIndicator, true); });
  afterSolution_.after(timers(), kResetMs, [this] {
    if (s_.buildType != "Release") {
      s_.puzzleCache.reset();
    }
    // The progress is reset before syncAll so that the upload carries the fresh record and not the
    // old one.
    s_.progress.reset();
    callHook(s_.hooks.syncAll);
    s_.bus.dispatch(Record{{"name", "gameplay"}, {"topic", "Progress"}, {"event", "Reset"}});
  });
  afterSolution_.after(timers(), kConfirmedMs, [this, message] {
    callHook(s_.hooks.activityIndicator, false);
    platform::Text* text = message.get();
    // The scene's name and isActive alone would also hold on a later visit; the handle ties the
    // change to the text that was hidden.
    if (text != nullptr && kit().storyboard.currentSceneName() == kName && isActive) {
      text->setText(kDone);
      // Hiding shrank the text, so its scale is put back before it is shown with the new wording.
      text->xScale = text->yScale = 1;
      kit().animation.show(text);
    }
  });
}

void ResetProgressScene::leaving(const Record& params) {
  const double direction = record::number(params, "direction", values().defaultDirection);
  const platform::DisplayHandle<puzzle::PuzzleBoard> board = board_;
  // The board leaves 134 ms into the 633 ms exit; the handle is copied so that the step keeps to
  // this visit's board.
  afterSolution_.after(timers(), kBoardDismissMs, [board, direction] {
    if (auto* b = board.get()) {
      b->dismiss(static_cast<int>(direction));
    }
  });
}

}  // namespace zarnick::screens
