// The board's touches in play mode: the finger's path becomes edges of the player's loop (drawing
// with repair, erasing on the way back, renewing while tracing, a tap flipping the nearest edge), and
// the end of a touch on a closed wrong loop schedules the wrong-cell showing. Zap and edit touches are
// the feedback's (puzzleDisplayFeedback.cpp).
#include <algorithm>
#include <cmath>

#include "puzzle/puzzleDisplay.hpp"

namespace zarnick::puzzle {

using platform::TouchEvent;
using platform::TouchPhase;

namespace {
constexpr double kTapMs = 200;
}  // namespace

double PuzzleBoard::nowMs() const {
  return display_.services().stage.runtime().clock().nowMs();
}

// Rounds to the nearest point, with the grid centred on the local origin. With w_ = 5 and spacing_
// = 40, local.x = 35 gives floor(3 + 0.875 + 0.5) = 4. A finger beyond the rim counts as on it.
Point PuzzleBoard::pointUnder(platform::Point local) const {
  const int x = static_cast<int>(std::floor((w_ + 1) / 2.0 + local.x / spacing_ + 0.5));
  const int y = static_cast<int>(std::floor((h_ + 1) / 2.0 + local.y / spacing_ + 0.5));
  return {std::clamp(x, 1, w_), std::clamp(y, 1, h_)};
}

// A cell's middle lies half a spacing right of and below the point with the same indices, hence
// the shift. With w_ = 5 and spacing_ = 40, local.x = 30 gives column 3, where pointUnder alone
// would give 4. The last point has no cell, so min steps back.
Point PuzzleBoard::cellUnder(platform::Point local) const {
  const Point p = pointUnder({local.x - spacing_ / 2, local.y - spacing_ / 2});
  return {std::min(p.x, w_ - 1), std::min(p.y, h_ - 1)};
}

void PuzzleBoard::releaseFocus(std::int64_t touchId) {
  platform::Stage& stage = display_.services().stage;
  // Gives the focus back just when this board holds it, so another object's hold on the touch is
  // left alone.
  if (stage.focus(touchId) == this) {
    stage.setFocus(nullptr, touchId);
  }
  isFocus = false;
}

void PuzzleBoard::start() {
  started_ = true;
  // Set before the event goes out, because send() works out the seconds played from it.
  startMs_ = nowMs();
  send(BoardEventType::started);
}

bool PuzzleBoard::onTouch(const TouchEvent& event) {
  if (!active_ || !puzzle_) {
    releaseFocus(event.id);
    send(BoardEventType::ignored);
    return false;
  }
  const std::optional<platform::Point> local = contentToLocal({event.x, event.y});
  if (!local) {
    return true;
  }
  if (mode == "edit") {
    editTouch(event, *local);
  } else if (mode == "zap" && !solved_) {
    zapTouch(event, *local);
  } else if (mode == "play") {
    playTouch(event, *local);
  }
  return true;
}

void PuzzleBoard::playTouch(const TouchEvent& event, platform::Point local) {
  platform::Stage& stage = display_.services().stage;
  if (event.phase == TouchPhase::began) {
    stage.setFocus(this, event.id);
    isFocus = true;
    const Point p = pointUnder(local);
    touch_ = Touch{};
    touch_.current = touch_.previous = p;
    touch_.startMs = nowMs();
    ++counters_.numTouches;
    // The next hint starts again at level 1; showHint charges nothing for levels already paid.
    numHintsDisplayed_ = 0;
    if (!started_) {
      start();
    }
    return;
  }
  if (!isFocus) {
    return;
  }
  const Point p = pointUnder(local);
  if (event.phase == TouchPhase::moved) {
    if (solved_) {
      return;
    }
    const Point q = touch_.current;
    if (p != q) {
      if (PuzzleObject::getDirection(q.x, q.y, p.x, p.y)) {
        step(q, p, touch_.previous);
      } else {
        // A fast finger skips points, so the gap is walked edge by edge, stopping as soon as one
        // of them solves the puzzle.
        const auto path = PuzzleObject::interpolate(q.x, q.y, p.x, p.y);
        for (std::size_t i = 0; i + 1 < path.size() && !solved_; ++i) {
          step({path[i].xPoint, path[i].yPoint}, {path[i + 1].xPoint, path[i + 1].yPoint}, std::nullopt);
        }
      }
      touch_.previous = q;
      touch_.current = p;
    }
    return;
  }
  // ended or cancelled
  if (p != touch_.current) {
    touch_.previous = touch_.current;
    touch_.current = p;
  }
  // A tap is short and stays on one point. The beginning sets current and previous alike and a
  // change of point makes them differ, so the last test fails even for a finger that went away and
  // came back.
  if (!solved_ && nowMs() - touch_.startMs <= kTapMs && p == touch_.previous) {
    // The nearest edge: of P's neighbours inside the grid, the closest to the finger.
    std::optional<Direction> best;
    double bestDistance = 0;
    for (Direction d : allDirections) {
      const int nx = p.x + entry(d).x;
      const int ny = p.y + entry(d).y;
      if (nx < 1 || nx > w_ || ny < 1 || ny > h_) {
        continue;
      }
      const platform::Point n = pointPosition(nx, ny);
      const double distance = (n.x - local.x) * (n.x - local.x) + (n.y - local.y) * (n.y - local.y);
      if (!best || distance < bestDistance) {
        best = d;
        bestDistance = distance;
      }
    }
    if (best) {
      const Point q{p.x + entry(*best).x, p.y + entry(*best).y};
      if (!puzzle_->userSolution().has(p.x, p.y, *best)) {
        drawWithRepair(p, q);
      } else {
        puzzle_->flipEdge(p.x, p.y, *best);
        ++counters_.numErases;
      }
    }
  }
  if (loop_ && !solved_) {
    const auto& analysis = puzzle_->getLastAnalysis();
    wrong_ = analysis ? analysis->mistakes : std::vector<Mistake>{};
    // With more wrong cells than a row has, 5 for w_ = 6, none are shown, but the mistake event is
    // still sent.
    if (static_cast<int>(wrong_.size()) <= w_ - 1) {
      scheduleShowing();
    }
    send(BoardEventType::mistake);
  }
  releaseFocus(event.id);
}

// Makes room for an edge from a to b: an end that already has two edges loses some first, so that
// the new edge does not make a branch. If both ends are full and joined by an open line, the path
// between them is tried first.
void PuzzleBoard::drawWithRepair(Point a, Point b) {
  PuzzleObject& puzzle = *puzzle_;
  const double most = (w_ + h_) / 3.0;
  if (puzzle.countEdges(a.x, a.y) > 1 && puzzle.countEdges(b.x, b.y) > 1 && !puzzle.isInLoop(a.x, a.y) &&
      !puzzle.isInLoop(b.x, b.y) && puzzle.isConnected(a.x, a.y, b.x, b.y)) {
    puzzle.eraseShortestPath(a.x, a.y, b, most);
  }
  for (const Point& end : {a, b}) {
    // Counted afresh for each end, since the erasing before may have freed this one too.
    if (puzzle.countEdges(end.x, end.y) > 1) {
      if (puzzle.isInLoop(end.x, end.y)) {
        puzzle.eraseSensibleEdge(end.x, end.y);
      } else {
        puzzle.eraseShortestPath(end.x, end.y, std::nullopt, most);
      }
    }
  }
  // Counted before createEdge, so that events sent from inside that call include this draw.
  ++counters_.numDraws;
  const std::optional<Direction> d = PuzzleObject::getDirection(a.x, a.y, b.x, b.y);
  if (d) {
    puzzle.createEdge(a.x, a.y, *d);
  }
}

// Handles one move from q to its neighbour p, with r the point before q if known. A missing edge
// is drawn; an existing one is erased, renewed or left as it is, depending on the stroke so far.
void PuzzleBoard::step(Point q, Point p, std::optional<Point> r) {
  if (solved_) {
    return;
  }
  PuzzleObject& puzzle = *puzzle_;
  const std::optional<Direction> d = puzzle.getEdgeDirection(p.x, p.y, q.x, q.y);
  if (!d) {
    drawWithRepair(p, q);
    touch_.drew = true;
    touch_.tracing = false;
    return;
  }
  const int atQ = puzzle.countEdges(q.x, q.y);
  // A stroke that has drawn and now runs on along an existing line is tracing it, so its edges are
  // renewed. Turning straight back, where r equals p, does not start this.
  if (touch_.drew && (!r || *r != p) && atQ == 2) {
    touch_.tracing = true;
  }
  // Going back over a fresh line erases it: after A, B, C, the move from C to B finds one edge at
  // C. Inside a line, an edge leading to a loose end at p is kept.
  if (atQ == 1 || (!touch_.tracing && atQ == 2 && puzzle.countEdges(p.x, p.y) != 1)) {
    puzzle.eraseEdge(p.x, p.y, *d);
    ++counters_.numErases;
  } else if (touch_.tracing && atQ == 2) {
    puzzle.createEdge(p.x, p.y, *d);
  }
}

}  // namespace zarnick::puzzle
