// The board's reactions and remaining operations: the puzzle's notices become board events, wrong
// cells pulse, the right loop is celebrated, zap and edit touches change clues, hints are shown level
// by level, and clear, reset, cell animations and the counters.
#include <algorithm>
#include <cmath>

#include "puzzle/puzzleDisplay.hpp"

namespace zarnick::puzzle {

using platform::Group;
using platform::TouchEvent;
using platform::TouchPhase;

namespace {
constexpr double kShowingDelayMs = 750;
// Both the length of one pulse and the period of the repeating timer in fireShowing, so each pulse
// starts as the one before it ends: at 0, 1250 and 2500 ms after the showing begins.
constexpr double kPulseMs = 1250;
// Equals the time of the growing tween in playSolved, which onPuzzle starts in the same call, so
// the sound falls where the cells turn back.
constexpr double kPopDelayMs = 500;
}  // namespace

// Removes a clue when a touch begins and ends on the same cell. Moving to another cell drops
// hasZapCell and coming back does not restore it, so sliding away calls the zap off.
void PuzzleBoard::zapTouch(const TouchEvent& event, platform::Point local) {
  const Point cell = cellUnder(local);
  if (event.phase == TouchPhase::began) {
    touch_.zapCell = cell;
    touch_.hasZapCell = true;
    return;
  }
  if (event.phase == TouchPhase::moved) {
    if (touch_.hasZapCell && cell != touch_.zapCell) {
      touch_.hasZapCell = false;
    }
    return;
  }
  if (!touch_.hasZapCell || cell != touch_.zapCell || !isClue(puzzle_->cells()(cell.x, cell.y))) {
    return;
  }
  touch_.hasZapCell = false;
  BoardServices& s = display_.services();
  // A column has one cell fewer than points, hence h_ - 1: with h_ = 6, cell (2, 3) has index 1 *
  // 5 + 2 = 7. Its timer is cancelled because a later pulse would call cancelAll on the group and
  // break into the hide below.
  const auto i = columnMajor(cell.x, cell.y, h_ - 1);
  if (i < pulseTimers_.size()) {
    s.timers.cancel(pulseTimers_[i]);
    pulseTimers_[i] = {};
  }
  platform::Group* group = cellGroup(cell.x, cell.y);
  if (group != nullptr) {
    s.animation.cancelAll(group);
  }
  // Counted before setCell, so that a cell event sent from inside that call already carries the
  // new number.
  ++counters_.numZaps;
  puzzle_->setCell(cell.x, cell.y, noClue);
  if (group == nullptr) {
    return;
  }
  ui::AnimationOptions hide;
  std::weak_ptr<Group> weak = std::static_pointer_cast<Group>(group->shared_from_this());
  // The puzzle has lost the clue by now, but the cell is refreshed after the hide, so the old clue
  // stays in view while it goes. The scale is set again because a cancelled pulse may have left
  // another one.
  hide.onComplete = [this, weak, cell] {
    auto g = weak.lock();
    if (!g || g->isRemoved()) {
      return;
    }
    refreshCell(cell.x, cell.y);
    g->xScale = g->yScale = s_;
    display_.services().animation.show(g.get());
  };
  s.animation.hide(group, hide);
}

void PuzzleBoard::editTouch(const TouchEvent& event, platform::Point local) {
  if (event.phase != TouchPhase::began) {
    return;
  }
  const Point cell = cellUnder(local);
  const char kind = puzzle_->cells()(cell.x, cell.y);
  // Each touch moves the cell one place round the ring: no clue, inside, outside, and back to no
  // clue.
  puzzle_->setCell(cell.x, cell.y, kind == noClue ? inside : kind == inside ? outside : noClue);
  refreshCells();
}

double PuzzleBoard::secondsPlayed() const {
  return started_ ? (nowMs() - startMs_) / 1000 : 0;
}

void PuzzleBoard::send(BoardEventType type, std::optional<int> solutionLength) {
  if (options_.listener) {
    options_.listener(BoardEvent{type, secondsPlayed(), counters_, solutionLength});
  }
}

// Cell and edge notices pass straight on; an analysis selects one of three states: solved, a
// closed but wrong loop, or no loop. The wrong loop just sets loop_ and sends nothing: playTouch
// reads the flag when the finger lifts, so a loop closed and opened again within one stroke is not
// reported as a mistake.
void PuzzleBoard::onPuzzle(const PuzzleEvent& event) {
  switch (event.type) {
    case PuzzleEventType::cell:
      send(BoardEventType::cell);
      return;
    case PuzzleEventType::edge:
      redrawEdge(event);
      send(BoardEventType::edge);
      return;
    case PuzzleEventType::analysis:
      break;
  }
  if (event.isSolved) {
    solved_ = true;
    loop_ = true;
    wrong_.clear();
    solutionLength_ = event.length;
    // Has to come before playSolved: a leftover pulse would set a cell's scale back to s_ in the
    // middle of its growing.
    stopFeedback();
    playSolved();
    BoardServices& s = display_.services();
    if (s.sounds != nullptr) {
      ui::Sounds* sounds = s.sounds;
      s.timers.after(
          kPopDelayMs, [sounds] { sounds->play("pop"); }, lifetime());
    }
    send(BoardEventType::solution, solutionLength_);
  } else if (event.isLoop) {
    loop_ = true;
  } else {
    loop_ = false;
    wrong_.clear();
    stopFeedback();
  }
}

void PuzzleBoard::redrawEdge(const PuzzleEvent& event) {
  // The two points the edge joins are the only ones whose pieces change.
  const std::optional<Direction> d = directionFromLetter(event.direction);
  if (!shown_ || !d) {
    return;
  }
  refreshPoint(event.x, event.y);
  refreshPoint(event.x + entry(*d).x, event.y + entry(*d).y);
}

// Cancels what is still to come, the delayed showing and the repeated pulses. A pulse already
// running is left to finish, as no animation is touched here.
void PuzzleBoard::stopFeedback() {
  platform::Timers& timers = display_.services().timers;
  if (pendingShowing_) {
    timers.cancel(pendingShowing_);
    pendingShowing_ = {};
  }
  for (auto& timer : pulseTimers_) {
    if (timer) {
      timers.cancel(timer);
      timer = {};
    }
  }
}

void PuzzleBoard::scheduleShowing() {
  platform::Timers& timers = display_.services().timers;
  // A further wrong end of touch restarts the wait, so two within 750 ms lead to one showing.
  if (pendingShowing_) {
    timers.cancel(pendingShowing_);
  }
  pendingShowing_ = timers.after(
      kShowingDelayMs, [this] { fireShowing(); }, lifetime());
}

void PuzzleBoard::fireShowing() {
  pendingShowing_ = {};
  send(BoardEventType::mistakeDisplayed);
  platform::Timers& timers = display_.services().timers;
  for (auto& timer : pulseTimers_) {
    if (timer) {
      timers.cancel(timer);
      timer = {};
    }
  }
  for (const Mistake& m : wrong_) {
    const auto i = columnMajor(m.xCell, m.yCell, h_ - 1);
    if (i >= pulseTimers_.size()) {
      continue;
    }
    pulseCell(m.xCell, m.yCell);
    // The call above was the first pulse; the timer adds two more. The mistake is captured by
    // value because wrong_ can be cleared meanwhile, and the second tick empties the slot so that
    // stopFeedback finds no finished timer there.
    pulseTimers_[i] = timers.every(
        kPulseMs, 2,
        [this, m, i](const platform::TimerEvent& e) {
          pulseCell(m.xCell, m.yCell);
          if (e.count == 2) {
            pulseTimers_[i] = {};
          }
        },
        lifetime());
  }
}

void PuzzleBoard::pulseCell(int x, int y) {
  platform::Group* group = cellGroup(x, y);
  if (group == nullptr) {
    return;
  }
  // Every pulse grows from the resting scale, whatever an earlier pulse left behind.
  ui::Animation& animation = display_.services().animation;
  animation.cancelAll(group);
  group->xScale = group->yScale = s_;
  ui::AnimationOptions o;
  o.time = kPulseMs;
  o.split = 0.5;
  o.maxScale = 1.2;
  animation.pulse(group, o);
}

// Cells with a clue swing out and back in two tweens. With s_ = 2, an inside cell grows to 4.5 and
// an outside one shrinks to 0.5, then both return to 2; the others stay still.
void PuzzleBoard::playSolved() {
  ui::PlimTransition& tweens = display_.services().animation.tweens();
  for (int x = 1; x < w_; ++x) {
    for (int y = 1; y < h_; ++y) {
      const char kind = puzzle_->cells()(x, y);
      platform::Group* group = cellGroup(x, y);
      if (group == nullptr || !isClue(kind)) {
        continue;
      }
      if (kind == inside) {
        group->toFront();
      }
      const double target = kind == inside ? 2.25 * s_ : 0.25 * s_;
      ui::TweenOptions grow;
      grow.time = 500;
      grow.transition = "inCubic";
      grow.set("xScale", target).set("yScale", target);
      // The way back starts from the grown scale, so it is made when the growing ends.
      platform::DisplayHandle<Group> cell = std::static_pointer_cast<Group>(group->shared_from_this());
      grow.onComplete = [&tweens, cell, scale = s_] {
        Group* g = cell.get();
        if (g == nullptr) {
          return;
        }
        ui::TweenOptions back;
        back.time = 750;
        back.transition = "outElastic";
        back.set("xScale", scale).set("yScale", scale);
        tweens.to(*g, std::move(back));
      };
      tweens.to(*group, std::move(grow));
    }
  }
}

// Gives each cell a key by the named sequence, scales the keys to 0..1 and starts each cell after
// that share of totalTime - time. With w_ = 5, leftRight, totalTime 1000 and time 400, columns 1
// to 4 start at 0, 200, 400 and 600 ms.
void PuzzleBoard::animateCells(const CellAnimationRequest& request) {
  if (cells_.empty()) {
    return;
  }
  std::vector<double> keys;
  platform::Random& random = display_.services().animation.random();
  const double hw = w_ / 2.0;
  const double hh = h_ / 2.0;
  for (int x = 1; x < w_; ++x) {
    for (int y = 1; y < h_; ++y) {
      const std::string& q = request.sequence;
      // Squared distance from the middle, so the waits grow faster towards the rim. The 9999 in
      // the reversed sequences just turns the order round; it cancels out when the smallest key is
      // subtracted.
      const double centre = (x - hw) * (x - hw) + (y - hh) * (y - hh);
      double key = 1;
      if (q == "leftRight")
        key = x;
      else if (q == "rightLeft")
        key = w_ - x;
      else if (q == "topBottom")
        key = y;
      else if (q == "bottomTop")
        key = h_ - y;
      else if (q == "inOutCenter")
        key = centre;
      else if (q == "outInCenter")
        key = 9999 - centre;
      else if (q == "inOutHorizontal")
        key = std::abs(x - hw);
      else if (q == "outInHorizontal")
        key = 9999 - std::abs(x - hw);
      else if (q == "inOutVertical")
        key = std::abs(y - hh);
      else if (q == "outInVertical")
        key = 9999 - std::abs(y - hh);
      else if (q == "random")
        key = random.fraction();
      // Keys are matched to cells_ by index, so cells_ must be in this same order, column by
      // column.
      keys.push_back(key);
    }
  }
  const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
  const double smallest = *lo;
  const double largest = *hi;
  const double span = request.totalTime - request.time;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    // Equal keys, as for simultaneous or a name not listed above, would divide zero by zero; they
    // get 1, so those cells start together after the whole span.
    const double fraction = largest == smallest ? 1 : (keys[i] - smallest) / (largest - smallest);
    std::weak_ptr<Group> weak = cells_[i];
    display_.services().timers.after(
        fraction * span,
        [this, weak, request] {
          auto group = weak.lock();
          if (!group || group->isRemoved()) {
            return;
          }
          if (request.sequence != "simultaneous") {
            group->toFront();
          }
          ui::Animation& a = display_.services().animation;
          const std::string& name = request.animation;
          const ui::AnimationOptions& o = request.cellParams;
          if (name == "orient")
            a.orient(group.get(), o);
          else if (name == "pulse")
            a.pulse(group.get(), o);
          else if (name == "snap")
            a.snap(group.get(), o);
          else if (name == "shake")
            a.shake(group.get(), o);
          else if (name == "burst")
            a.burst(group.get(), o);
          else if (name == "collapse")
            a.collapse(group.get(), o);
          else
            a.spin(group.get(), o);
        },
        lifetime());
  }
}

void PuzzleBoard::flipEdge(int x, int y, Direction direction) {
  if (!puzzle_) {
    return;
  }
  puzzle_->flipEdge(x, y, direction);
}

// Begins another try on the same puzzle: zaps, paid hints and the clock carry on, the other counts
// return to zero. The puzzle is emptied first, so whatever its notices set in loop_ or wrong_ is
// overwritten afterwards.
void PuzzleBoard::clear() {
  if (!puzzle_) {
    return;
  }
  puzzle_->clearUserSolution();
  refreshAllPoints();
  ++counters_.numTries;
  counters_.numDraws = counters_.numErases = counters_.numTouches = numHintsDisplayed_ = 0;
  solved_ = loop_ = false;
  wrong_.clear();
  solutionLength_.reset();
  stopFeedback();
}

void PuzzleBoard::reset() {
  // clear() adds a try, so numTries is set after it. With started_ false, the next play touch or
  // hint calls start() and restarts the clock.
  clear();
  started_ = false;
  counters_.numTries = 1;
}

void PuzzleBoard::saveUserSolution() {
  if (puzzle_) {
    puzzle_->saveUserSolution();
  }
}

int PuzzleBoard::getSolutionLength() const {
  return puzzle_ ? puzzle_->getSolutionLength() : 0;
}

EdgeGrid PuzzleBoard::getSaveableUserSolutionCopy() const {
  return puzzle_ ? puzzle_->getSaveableUserSolutionCopy() : EdgeGrid{};
}

int PuzzleBoard::showHint() {
  if (!puzzle_) {
    return 0;
  }
  puzzle_->clearUserSolution();
  stopFeedback();
  solved_ = loop_ = false;
  wrong_.clear();
  solutionLength_.reset();
  counters_.numDraws = counters_.numErases = counters_.numTouches = 0;
  const int level = ++numHintsDisplayed_;
  // Levels already paid for are free. With numHints at 2 and a play touch since, which put
  // numHintsDisplayed_ back to 0, three calls in a row show levels 1, 2 and 3 and return 0, 0 and
  // 1.
  const int paid = std::max(level - counters_.numHints, 0);
  counters_.numHints += paid;
  puzzle_->showHint(level);
  refreshAllPoints();
  if (!started_) {
    start();
  }
  return paid;
}

void PuzzleBoard::setMode(const std::string& newMode) {
  mode = newMode;
  refreshCells();
}

BoardStats PuzzleBoard::getStats() const {
  return BoardStats{started_, secondsPlayed(), counters_, numHintsDisplayed_,
                    solved_ ? solutionLength_ : std::nullopt};
}

}  // namespace zarnick::puzzle
