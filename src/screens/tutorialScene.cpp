/*
 * Runs the two teaching puzzles as a chain of timers and board events around one state value.
 * build lays out the bars, texts and board and schedules the first demonstration; demonstrate and
 * demoStep draw the loop, and the solution event this causes comes back through onBoard. There
 * state_ tells a loop drawn by the scene (help) from one drawn by the player (playing), which goes
 * on to solvedByPlayer for the next puzzle or the ending. number_ counts from 1, so the puzzle
 * list is read at number_ - 1.
 */
#include "screens/tutorialScene.hpp"

#include <algorithm>
#include <cmath>

#include "puzzle/directions.hpp"
#include "screens/screenParts.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::screens {

namespace {

constexpr double kTitleBarHeight = 50;
constexpr double kBottomBarHeight = 64;
// Slides are measured from a bar's resting centre and must carry it past the screen edge: the
// title rests 25 below the top, and 75 higher its lower edge is 25 above the top.
constexpr double kTitleSlide = 75;
constexpr double kBottomSlide = 225;
constexpr double kLineSize = 15;
constexpr double kLineGap = 2;
constexpr double kTextGap = 8;
constexpr const char* kNowYouTry = "now you try";
constexpr const char* kLine1 = "draw a loop with the 'in' cells inside it";
constexpr const char* kLine2 = "and the 'out' cells outside it";

ui::ScreenValues tutorialValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::home;
  values.returnToSceneParams = Record{{"logo", true}};
  values.enterDelayMs = TutorialScene::kEnterMs;
  values.exitTimeMs = TutorialScene::kExitTimeMs;
  return values;
}

// The quotient to the nearest 0.05; nothing to divide by gives 0.
double ratio(double a, double b) {
  // One third, 0.333, is reported as 0.35, and 3 erases in 14 draws, 0.214, as 0.2.
  return b == 0 ? 0 : core::plimLib::roundToNearest(a / b, 0.05);
}

}  // namespace

// The list is built on the first call and kept, so the reference stays valid. Every entry must
// carry a solution, since demonstrate and demoStep dereference it without a check.
const std::vector<TutorialPuzzle>& TutorialScene::puzzles() {
  // Solutions as the puzzles were written, not from the stored puzzles' usual start point.
  static const std::vector<TutorialPuzzle> list = {
      {{"O-O--IIOO---O-IO", puzzle::CompressedSolution{2, 2, "ddrrruulll"}}, "", ""},
      {{"I-IOO---I--I-OIO", puzzle::CompressedSolution{1, 1, "dddrrdruruluuldlul"}},
       "nice!  here's another one",
       "that's a bit harder"},
  };
  return list;
}

TutorialScene::TutorialScene(Frame frame, TutorialServices services)
    : Screen(std::move(frame), tutorialValues()), s_(std::move(services)) {}

// A null topic or absent params leave their key out of the event altogether, so "Started" carries
// only name, mode and event.
void TutorialScene::gameplay(const char* topic, const char* event, Record params) const {
  Record e{{"name", "gameplay"}, {"mode", "Tutorial"}, {"event", event}};
  if (topic != nullptr) {
    e["topic"] = topic;
  }
  if (!record::isNothing(params)) {
    e["params"] = std::move(params);
  }
  s_.bus.dispatch(e);
}

void TutorialScene::build(platform::Group& view, const Record& params) {
  s_.logger.log(s_.appLog, "Tutorial screen displayed");
  gameplay(nullptr, "Started");
  state_ = State::loading;
  number_ = 1;
  // Makes a step still pending from an earlier demonstration fail its number check.
  ++demo_;
  // Whole seconds, as in tappedPlay, so the reported time is a whole number: from 10.9 s to 12.1 s
  // counts as 12 - 10 = 2.
  startSeconds_ = std::floor(kit().stage.runtime().clock().nowMs() / 1000);
  nextSceneName_ = record::text(params, "nextSceneName");
  const Record& next = record::get(params, "nextSceneParams");
  nextSceneParams_ = next.is_object() ? next : Record::object();

  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();
  buildBars(view);

  // The texts first: their heights decide the room left for the board between the bars.
  auto line1 = view.insert(platform::newText(
      kit().stage.fonts(), {kLine1, kScreenFont, kLineSize, 0, platform::TextAlign::center}));
  line1->fill = colors.header().normal;
  auto line2 = view.insert(platform::newText(
      kit().stage.fonts(), {kLine2, kScreenFont, kLineSize, 0, platform::TextAlign::center}));
  line2->fill = colors.subheader().normal;
  auto now = view.insert(platform::newText(
      kit().stage.fonts(), {kNowYouTry, kScreenFont, kLineSize + 3, 0, platform::TextAlign::center}));
  now->fill = colors.highlight().normal;
  // Hidden, but already measured and placed; onBoard brings it in once the drawn loop has been
  // cleared.
  now->isVisible = false;
  const double linesHeight = line1->localBounds().height() + kLineGap + line2->localBounds().height();
  const double nowHeight = now->localBounds().height();
  const double top = g.UL.y + kTitleBarHeight;
  const double bottom = g.BR.y - kBottomBarHeight;
  // The board at its size where the screen has the room, smaller where it has not (short tablets).
  const double size = std::min(kBoardSize, bottom - top - linesHeight - nowHeight - 4 * kTextGap);
  const double boardY = std::clamp((top + bottom) / 2, top + 2 * kTextGap + linesHeight + size / 2,
                                   bottom - 2 * kTextGap - nowHeight - size / 2);

  if (!s_.boards.isInitialized()) {
    s_.boards.initialize();
  }
  puzzle::BoardOptions options;
  options.width = options.height = size;
  options.listener = [this](const puzzle::BoardEvent& event) { onBoard(event); };
  auto board = s_.boards.newBoard(options);
  view.insert(board);
  board->load({.puzzle = puzzles()[0].puzzle, .widthPoints = 5, .heightPoints = 5});
  board->x = g.C.x;
  board->y = boardY;
  board->setActive(false);
  board_ = board;
  line2->x = g.C.x;
  // The lines are stacked upwards from the board's top edge by their measured bounds, so line2 has
  // to be placed before line1, which is positioned from it.
  line2->y = boardY - size / 2 - kTextGap - line2->localBounds().yMax;
  line1->x = g.C.x;
  line1->y = line2->y + line2->localBounds().yMin - kLineGap - line1->localBounds().yMax;
  now->x = g.C.x;
  now->y = boardY + size / 2 + kTextGap - now->localBounds().yMin;
  line1_ = line1;
  line2_ = line2;
  nowYouTry_ = now;
  addElement(line1, {266, 0});
  addElement(line2, {332, 16});
  addElement(now, {std::nullopt, 33});

  // Shown at 266 ms, and held still until the demonstration has drawn its loop.
  visit().after(timers(), 266, [this] {
    if (auto* b = board_.get()) {
      b->show();
      b->setActive(false);
    }
  });
  visit().after(timers(), kDemoMs, [this] { demonstrate(); });
  // Reset for each visit; tappedHelp sets it to true.
  s_.stats.setProperty(Record{{"usedHelpInTutorial", false}});
}

// Each bar is a group whose parts lie around its own centre, so moving the group's y moves strip,
// text and buttons together. titleY_ and bottomY_ keep the resting places, from which leaving
// works out the way back off the screen.
void TutorialScene::buildBars(platform::Group& view) {
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();
  auto title = view.insert(platform::newGroup());
  title->x = g.C.x;
  titleY_ = g.UL.y + kTitleBarHeight / 2;
  auto strip = title->insert(platform::newRect(g.W, kTitleBarHeight));
  strip->fill = colors.windowTitleBkg();
  auto header = title->insert(platform::newText(
      kit().stage.fonts(),
      {"how to play", kScreenFont, ui::Screen::kHeaderSize, 0, platform::TextAlign::center}));
  header->fill = colors.header().normal;
  titleBar_ = title;
  addElement(header, {233, std::nullopt});

  auto bottom = view.insert(platform::newGroup());
  bottom->x = g.C.x;
  bottomY_ = g.BR.y - kBottomBarHeight / 2;
  auto bottomStrip = bottom->insert(platform::newRect(g.W, kBottomBarHeight));
  bottomStrip->fill = colors.windowTitleBkg();
  bottomBar_ = bottom;
  // Both buttons are placed in the middle of the bottom bar and start hidden; solvedByPlayer
  // shrinks help before it shows play in the same spot.
  auto make = [&](const char* label, const char* colorKey, auto onRelease) {
    platform::ButtonOptions b = ui::navButtonOptions(
        kit().textures, kit().skins,
        {.frame = "button", .colorKey = colorKey, .fallbackWidth = 64, .fallbackHeight = 44});
    b.label = label;
    b.font = kScreenFont;
    b.fontSize = 15;
    b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
    b.onRelease = std::move(onRelease);
    auto button = bottom->insert(platform::newButton(kit().stage, std::move(b)));
    const platform::Bounds box = button->localBounds();
    // Centres the drawn shape, not the button's origin: bounds from -10 to 54 give x = -22, which
    // puts the edges at -32 and 32.
    button->x = -(box.xMin + box.xMax) / 2;
    button->y = -(box.yMin + box.yMax) / 2;
    button->isVisible = false;
    return button;
  };
  help_ = make("help", "light",
               whileActive([this](platform::Button&, const platform::TouchEvent&) { tappedHelp(); }));
  play_ = make("play", "dark",
               whileActive([this](platform::Button&, const platform::TouchEvent&) { tappedPlay(); }));
  // Only help comes in with the other elements; play stays hidden until the last solve.
  addElement(help_.get()->shared_from_this(), {332, std::nullopt});

  // The bars slide in: the title from above, the bottom bar from below.
  title->y = titleY_ - kTitleSlide;
  bottom->y = bottomY_ + kBottomSlide;
  ui::TweenOptions in{.time = 300, .transition = "outQuad"};
  // Copied before `in` receives its target and is moved from, so each bar has options of its own.
  ui::TweenOptions inBottom = in;
  kit().tweens.own(visit(), kit().tweens.to(*title, std::move(in.set("y", titleY_))));
  kit().tweens.own(visit(), kit().tweens.to(*bottom, std::move(inBottom.set("y", bottomY_))));
}

// The help state also covers the wait before the first demonstration; a tap on help is ignored in
// it, as it is while loading.
void TutorialScene::entered(const Record& /*params*/) {
  state_ = State::help;
}

// Draws the current puzzle's loop from its stored start point. The help state set here makes the
// solution event at the end lead to the player's turn and not count as a solve.
void TutorialScene::demonstrate() {
  state_ = State::help;
  const puzzle::CompressedSolution& solution =
      *puzzles()[static_cast<std::size_t>(number_ - 1)].puzzle.solution;
  // The new number goes both to the field and to the first step, so a pending step of an older
  // demonstration stops itself.
  demoStep(0, solution.x, solution.y, ++demo_);
}

// Draws one edge from the point (x, y) and sets a timer for the next, handing on the position, the
// point reached and the demonstration's number. The chain ends after the last letter, or earlier
// if the scene is inactive, the number is out of date or the board is gone.
void TutorialScene::demoStep(std::size_t position, int x, int y, std::uint64_t demo) {
  const std::string& path = puzzles()[static_cast<std::size_t>(number_ - 1)].puzzle.solution->path;
  puzzle::PuzzleBoard* board = board_.get();
  if (!isActive || demo != demo_ || position >= path.size() || board == nullptr) {
    return;
  }
  const char letter = path[position];
  const std::optional<puzzle::Direction> d = puzzle::directionFromLetter(letter);
  if (!d) {
    return;
  }
  board->flipEdge(x, y, *d);
  const std::size_t next = position + 1;
  // In "ddrrruulll" the first d is followed by another d, so the pause is 83 to 149 ms; the second
  // is followed by r, a turn, so it is 134 to 200 ms.
  const bool straight = next < path.size() && path[next] == letter;
  const double pause = (straight ? kStraightMs : kTurnMs) + s_.random.range(-kJitterMs, kJitterMs);
  const puzzle::DirectionEntry& step = puzzle::entry(*d);
  visit().after(timers(), pause,
                [this, next, x = x + step.x, y = y + step.y, demo] { demoStep(next, x, y, demo); });
}

// A solution that arrives while loading or already solved is ignored, so one solve is not reported
// twice.
void TutorialScene::onBoard(const puzzle::BoardEvent& event) {
  if (event.type != puzzle::BoardEventType::solution) {
    return;
  }
  if (state_ == State::help) {
    // state_ stays at help during this wait, so the finished loop remains on view and a tap on
    // help does not start another demonstration over it.
    visit().after(timers(), kAfterDemoMs, [this] {
      if (!isActive) {
        return;
      }
      state_ = State::playing;
      if (auto* b = board_.get()) {
        b->clear();
        b->setActive(true);
      }
      restore(nowYouTry_.get(), 150);
    });
  } else if (state_ == State::playing) {
    solvedByPlayer(event);
  }
}

// Reports the attempt, then after a pause brings in the next puzzle or ends the tutorial. Setting
// state_ first makes help taps and further solution events do nothing during the changeover.
void TutorialScene::solvedByPlayer(const puzzle::BoardEvent& event) {
  state_ = State::solved;
  const puzzle::BoardCounters& c = event.counters;
  // A missing length counts as 0, which makes both ratios over it 0. With length 10, 14 draws and
  // 3 erases, the last three values are 0.3, 1.4 and 4.
  const double length = event.solutionLength.value_or(0);
  const double seconds = std::floor(event.numSeconds + 0.5);
  gameplay("Puzzle", "Solved",
           Record{{"Puzzle Num", number_},
                  {"Puzzle ID", "tutorial_" + std::to_string(number_)},
                  {"Tries Spent on Puzzle", c.numTries},
                  {"Touches Used on Puzzle", c.numTouches},
                  {"Hints Used on Puzzle", c.numHints},
                  {"Zaps Used on Puzzle", c.numZaps},
                  {"Draws Used on Puzzle", c.numDraws},
                  {"Solution Length", length},
                  {"Time Spent on Puzzle", seconds},
                  {"Time Spent on Puzzle Range", core::plimLib::getRange(5, seconds).value_or("")},
                  {"Erases Used / Draws Used", ratio(c.numErases, c.numDraws)},
                  {"Erases Used / Solution Length", ratio(c.numErases, length)},
                  {"Draws Used / Solution Length", ratio(c.numDraws, length)},
                  {"Draws Used - Solution Length", c.numDraws - length}});
  const bool last = number_ == static_cast<int>(puzzles().size());
  if (last) {
    // Recorded even when the player is leaving by then.
    completion_.after(timers(), kAfterSolveMs, [this] { s_.progress.setTutorialComplete(); });
  }
  visit().after(timers(), kAfterSolveMs, [this, last] {
    if (!isActive) {
      return;
    }
    shrink(line1_.get());
    shrink(line2_.get());
    shrink(nowYouTry_.get());
    if (last) {
      // The lines get 300 ms to shrink before their words are replaced, then pop in again with the
      // new ones.
      visit().after(timers(), 300, [this] {
        if (!isActive) {
          return;
        }
        if (auto* l1 = line1_.get()) {
          l1->setText("great job!");
        }
        if (auto* l2 = line2_.get()) {
          l2->setText("you're ready to play");
        }
        restore(line1_.get());
        restore(line2_.get());
        shrink(help_.get());
        if (auto* p = play_.get()) {
          p->xScale = p->yScale = 1;
          kit().animation.show(p, {.delay = 500});
        }
      });
      // number_ stays at the last puzzle, so the index remains in range, and state_ stays at
      // solved, so help no longer responds.
      return;
    }
    if (auto* b = board_.get()) {
      b->dismiss(-1);
    }
    // Raised before the timer below, whose callback uses it to look up the puzzle to load.
    ++number_;
    visit().after(timers(), 500, [this] {
      const TutorialPuzzle& entry = puzzles()[static_cast<std::size_t>(number_ - 1)];
      if (auto* b = board_.get()) {
        b->load({.puzzle = entry.puzzle, .widthPoints = 5, .heightPoints = 5});
        b->show();
      }
      if (auto* l1 = line1_.get()) {
        l1->setText(entry.subheader1);
      }
      if (auto* l2 = line2_.get()) {
        l2->setText(entry.subheader2);
      }
      restore(line1_.get());
      restore(line2_.get());
      // Straight to playing, with no demonstration: this puzzle's loop is drawn by the scene only
      // if the player taps help.
      state_ = State::playing;
    });
  });
}

// Gives up the current attempt and replays the loop. It acts only during the player's turn, so
// repeated taps do not restart a replay; onBoard hands the board back afterwards.
void TutorialScene::tappedHelp() {
  if (state_ != State::playing) {
    return;
  }
  puzzle::PuzzleBoard* board = board_.get();
  if (board == nullptr) {
    return;
  }
  // Read before the board is cleared, so the event describes the attempt being given up.
  const puzzle::BoardStats stats = board->getStats();
  const puzzle::BoardCounters& c = stats.counters;
  const double seconds = std::floor(stats.numSeconds + 0.5);
  gameplay("Puzzle", "Help",
           Record{{"Puzzle Num", number_},
                  {"Puzzle ID", "tutorial_" + std::to_string(number_)},
                  {"Tries Spent on Puzzle", c.numTries},
                  {"Time Spent on Puzzle", seconds},
                  {"Time Spent on Puzzle Range", core::plimLib::getRange(5, seconds).value_or("")},
                  {"Touches Used on Puzzle", c.numTouches},
                  {"Hints Used on Puzzle", c.numHints},
                  {"Zaps Used on Puzzle", c.numZaps},
                  {"Draws Used on Puzzle", c.numDraws}});
  // The replay starts from an empty board, or the player's own lines would mix with the loop being
  // drawn.
  board->clear();
  shrink(nowYouTry_.get());
  demonstrate();
  s_.stats.setProperty(Record{{"usedHelpInTutorial", true}});
}

void TutorialScene::tappedPlay() {
  const double seconds = std::floor(kit().stage.runtime().clock().nowMs() / 1000) - startSeconds_;
  const std::string range = core::plimLib::getRange(5, seconds).value_or("");
  s_.stats.setProperty(Record{{"timeInTutorial", seconds}, {"timeInTutorialRange", range}});
  gameplay(nullptr, "Completed",
           Record{{"Time Spent in Tutorial", seconds}, {"Time Spent in Tutorial Range", range}});
  // leaving reads "direction" to choose which way the board goes; the target scene and its params
  // were stored by build.
  kit().storyboard.gotoScene(nextSceneName_,
                             {.currentScene = Record{{"direction", -1}}, .nextScene = nextSceneParams_});
}

// Cancelling comes first, so a hide still running from shrink does not work against the show. The
// scale is reset because that hide may have left the text small.
void TutorialScene::restore(platform::Text* text, double delayMs) {
  if (text == nullptr) {
    return;
  }
  kit().animation.cancelAll(text);
  text->xScale = text->yScale = 1;
  kit().animation.show(text, {.delay = delayMs});
}

// Null and already hidden objects are passed over, so callers can shrink the prompt without
// knowing whether it is on view.
void TutorialScene::shrink(platform::DisplayObject* object) {
  if (object != nullptr && object->isVisible) {
    kit().animation.hide(object);
  }
}

// Raising demo_ ends a demonstration under way. The bars return to the offsets they slid in from,
// worked out from their resting places and not from where they are now.
void TutorialScene::leaving(const Record& params) {
  ++demo_;
  const double direction = record::number(params, "direction", values().defaultDirection);
  if (auto* b = board_.get()) {
    b->dismiss(static_cast<int>(direction));
  }
  ui::TweenOptions up{.time = 500, .delay = 200, .transition = "outQuad"};
  ui::TweenOptions down = up;
  if (auto* title = titleBar_.get()) {
    kit().tweens.to(*title, std::move(up.set("y", titleY_ - kTitleSlide)));
  }
  if (auto* bottom = bottomBar_.get()) {
    kit().tweens.to(*bottom, std::move(down.set("y", bottomY_ + kBottomSlide)));
  }
}

}  // namespace zarnick::screens
