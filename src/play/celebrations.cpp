// The rank celebrations: each rank above the first has its own timed series of cell animations on the
// board, ending in a burst of the cells, rings of stars and a sound; the highest rank sends the board
// away and shows six lines of text instead. The choreographies are data (celebrationFor); the scene
// runs them from timers of its visit, so leaving stops them and the promotion window never opens.
//
// Frame policy: a cell step that repeats faster than a frame (the shakes of the "hero" celebration
// are 10 ms apart) is given one step per frame instead, the same time and strength spread over fewer
// steps, so no frame runs more than one timer per cell.
#include <cmath>
#include <utility>

#include "play/questPlay.hpp"
#include "ui/colors.hpp"

namespace zarnick::play {

namespace {

using puzzle::CellAnimationRequest;

// Builds a step that animates the cells and leaves the board turn unset, so celebratePromotion
// takes its cells branch. The request's time and the time inside params are separate values and
// may differ: the first "expert" pulse passes 950 and 750. Staggered sequences are given a
// totalTime longer than time, such as 2250 against 750 for "amateur".
CelebrationStep cells(double at, const std::string& animation, double time, double totalTime,
                      const std::string& sequence, ui::AnimationOptions params) {
  return {.atMs = at,
          .cells = CellAnimationRequest{.animation = animation,
                                        .time = time,
                                        .totalTime = totalTime,
                                        .sequence = sequence,
                                        .cellParams = std::move(params)}};
}

// Radii 20 apart with both ends included; the extra 0.5 keeps the last one in if the sum rounds
// upward. rings(60, 140) gives 60, 80, 100, 120 and 140, and a range that ends below its start
// gives none.
std::vector<double> rings(double from, double to) {
  std::vector<double> radii;
  for (double r = from; r <= to + 0.5; r += 20) {
    radii.push_back(r);
  }
  return radii;
}

}  // namespace

// Picks the choreography by exact rank name; any other string, the empty one included, gives
// nullopt and so no celebration. All times count from the start of the celebration, and finaleAtMs
// is set by hand in each branch, so it has to be moved along with the steps. Only "hero" reads
// frameMs.
std::optional<Celebration> celebrationFor(const std::string& rank, double frameMs) {
  Celebration c;
  using O = ui::AnimationOptions;
  if (rank == "amateur") {
    // The collapse starts at 2000, before the orient's span ends at 400 + 2250 = 2650, and its own
    // end, 2000 + 1500, is exactly the finale's 3500.
    c.steps = {cells(400, "orient", 750, 2250, "inOutCenter", O{.time = 750}),
               cells(2000, "collapse", 1500, 1500, "simultaneous", O{.time = 1500})};
    c.finaleAtMs = 3500;
    c.finaleStrength = 20000;
    c.ringRadii = {60, 100, 140};
  } else if (rank == "pro") {
    // The finale comes 5500 ms into a spin asked to last 20000, so time and numSpins together set
    // a pace here, not a length: 120 spins in 20000 ms average six a second.
    c.steps = {cells(400, "spin", 20000, 21000, "inOutCenter", O{.time = 20000, .numSpins = 120})};
    c.finaleAtMs = 5900;
    c.finaleStrength = 60000;
    c.ringRadii = rings(60, 140);
  } else if (rank == "expert") {
    // The pulses close up as they grow: the starts are 1500, 1400, 800 and 650 ms apart while
    // maxScale climbs from 1.25 to 6.
    c.steps = {
        cells(400, "pulse", 950, 1000, "outInCenter", O{.time = 750, .split = 0.35, .maxScale = 1.25}),
        cells(1900, "pulse", 1100, 1150, "outInCenter", O{.time = 700, .split = 0.35, .maxScale = 1.5}),
        cells(3300, "pulse", 1100, 1150, "outInCenter", O{.time = 650, .split = 0.35, .maxScale = 2}),
        cells(4100, "pulse", 1100, 1150, "outInCenter", O{.time = 600, .split = 0.35, .maxScale = 2.5}),
        cells(4750, "pulse", 600, 650, "simultaneous",
              O{.time = 550, .split = 0.85, .maxScale = 6, .minScale = 0.5})};
    c.finaleAtMs = 5316;
    c.finaleStrength = 40000;
    c.ringRadii = rings(60, 160);
  } else if (rank == "wizard") {
    auto snap = [](double at, double time, double total, const char* sequence, double factor) {
      return cells(at, "snap", time, total, sequence,
                   O{.time = time, .direction = "horizontal", .split = 0.65, .factor = factor});
    };
    c.steps = {snap(400, 1500, 1700, "inOutCenter", 3), snap(2400, 1500, 1600, "inOutCenter", 5),
               snap(4033, 1500, 1550, "inOutCenter", 8), snap(5583, 1500, 1533, "inOutCenter", 14),
               snap(7000, 3000, 3000, "simultaneous", 28)};
    c.finaleAtMs = 9033;
    c.finaleStrength = 160000;
    c.ringRadii = rings(60, 180);
  } else if (rank == "guru") {
    auto pulse = [](double at, const char* sequence, double maxScale) {
      return cells(at, "pulse", 750, 1000, sequence, O{.time = 750, .split = 0.35, .maxScale = maxScale});
    };
    // Each of the first six pulses has a total of 1000 ms and the next starts 1000 ms later, so
    // they run back to back; changing one total means shifting every later start.
    c.steps = {pulse(400, "leftRight", 1.5),
               pulse(1400, "rightLeft", 1.5),
               pulse(2400, "topBottom", 2),
               pulse(3400, "bottomTop", 2),
               pulse(4400, "inOutCenter", 2.5),
               pulse(5400, "outInCenter", 2.5),
               cells(6400, "pulse", 550, 550, "simultaneous",
                     O{.time = 550, .split = 0.85, .maxScale = 7, .minScale = 0.5})};
    c.finaleAtMs = 6900;
    c.finaleStrength = 40000;
    c.ringRadii = rings(60, 200);
  } else if (rank == "master") {
    // Three motions overlap: the cells spin from 400, the whole board turns from 2400 to 8400, and
    // the collapse runs from 5400 to 7400, where the finale falls while the turn still has a
    // second to go.
    c.steps = {cells(400, "spin", 9000, 9300, "inOutCenter", O{.time = 9000, .numSpins = 25}),
               CelebrationStep{.atMs = 2400, .boardTurn = -3600, .boardTurnMs = 6000},
               cells(5400, "collapse", 2000, 2000, "simultaneous", O{.time = 2000})};
    c.finaleAtMs = 7400;
    c.finaleStrength = 40000;
    c.ringRadii = rings(60, 220);
  } else if (rank == "hero") {
    std::vector<std::pair<double, double>> shakes = {{400, 0.5}, {800, 0.625}, {1000, 0.75}, {1200, 0.875}};
    for (int i = 0; i <= 16; ++i) {
      // Seventeen shakes, from 1400 ms at strength 1 to 4600 ms at strength 3, filling the time
      // between the hand-set opening and closing ones without a gap.
      shakes.emplace_back(1400 + 200.0 * i, 1 + 0.125 * i);
    }
    for (auto [at, strength] : {std::pair{4800.0, 3.25}, {5000.0, 3.5}, {5200.0, 4.0}, {5400.0, 4.5}}) {
      shakes.emplace_back(at, strength);
    }
    // 20 shakes in 200 ms is one per 10 ms: no more than one per frame.
    const int perFrame = frameMs > 0 ? std::max(1, static_cast<int>(std::floor(200 / frameMs))) : 20;
    // At 60 frames a second perFrame is 200 / 16.67 = 12 shakes; at 120 it would be 24, which the
    // cap brings back to 20. A frame longer than 200 ms still gets one shake, and a frameMs of
    // zero or less gives the full 20.
    for (auto [at, strength] : shakes) {
      c.steps.push_back(cells(at, "shake", 200, 200, "simultaneous",
                              O{.time = 200, .strength = strength, .numShakes = std::min(20, perFrame)}));
    }
    c.finaleAtMs = 5600;
    c.finaleTimeMs = 750;
    c.finaleStrength = 160000;
    c.ringRadii = rings(60, 240);
  } else if (rank == "genius") {
    auto pulse = [](double at, double maxScale) {
      return cells(at, "pulse", 300, 300, "simultaneous",
                   O{.time = 300, .split = 0.35, .maxScale = maxScale});
    };
    auto spin = [](double at, double spins) {
      return cells(at, "spin", 67, 67, "simultaneous", O{.time = 400, .numSpins = spins});
    };
    // One beat, two pulses and a spin, comes back every 1300 ms (400, 1700, 3000, 4300) with
    // larger values; in the fourth round a long pulse replaces the spin and ends at 5400 with the
    // finale.
    c.steps = {pulse(400, 1.5),
               pulse(700, 1.5),
               spin(950, 0.25),
               pulse(1700, 2),
               pulse(2000, 2),
               spin(2250, 0.5),
               pulse(3000, 3),
               pulse(3300, 3),
               spin(3550, 1.25),
               pulse(4300, 5),
               pulse(4600, 5),
               cells(4900, "pulse", 500, 500, "simultaneous", O{.time = 500, .split = 0.65, .maxScale = 8})};
    c.finaleAtMs = 5400;
    c.finaleStrength = 40000;
    c.ringRadii = rings(60, 140);
  } else if (rank == "champion") {
    auto spin = [](double at, const char* sequence, double spins) {
      return cells(at, "spin", 1200, 1300, sequence, O{.time = 1200, .numSpins = spins});
    };
    // The direction alternates with the sign, and from the second spin on each is twice the one
    // before: -0.1875, 0.375, -0.75, 1.5, -3.
    c.steps = {spin(400, "leftRight", 0.0625),
               spin(1700, "rightLeft", -0.1875),
               spin(3000, "leftRight", 0.375),
               spin(4300, "rightLeft", -0.75),
               spin(5600, "leftRight", 1.5),
               spin(6900, "rightLeft", -3),
               cells(8200, "spin", 4000, 4100, "leftRight", O{.time = 4000, .numSpins = 34})};
    c.finaleAtMs = 10000;
    c.finaleStrength = 40000;
    c.ringRadii = rings(60, 140);
  } else if (rank == "immortal") {
    c.textLines = true;
    // The sixth line starts at kTextLineFirstMs + 5 * kTextLineEveryMs, so the end falls one full
    // interval after it.
    c.finaleAtMs = kTextLineFirstMs + 6 * kTextLineEveryMs;
  } else {
    return std::nullopt;
  }
  return c;
}

// Schedules the whole celebration up front and returns at once; onComplete is called later by the
// finale's timer. With no celebration for the rank, or no board, it is called before this returns.
void QuestPlayScene::celebratePromotion(const std::function<void()>& onComplete) {
  const std::string rank = s_.play.progress.getRank().value_or("");
  const std::optional<Celebration> celebration = celebrationFor(rank, 1000.0 / 60);
  if (!celebration || !board_) {
    if (onComplete) {
      onComplete();
    }
    return;
  }
  celebrating_ = true;
  // Every step is a timer of the visit: leaving ends them all, onComplete included.
  auto at = [this](double ms, std::function<void()> step) {
    visit().after(timers(), ms, [this, step = std::move(step)] {
      // A step that comes due while the scene is not active is dropped, not put off.
      if (isActive) {
        step();
      }
    });
  };
  if (celebration->textLines) {
    board_->dismiss(-1);
    const ui::Colors colors(s_.kit.skins);
    auto* group = celebrationText_.get();
    if (group == nullptr) {
      return;
    }
    // One text object serves all six lines; it starts blank and transparent, and each line sets
    // its words before fading in.
    auto line = group->insert(platform::newText(
        s_.kit.stage.fonts(), platform::TextOptions{" ", "vadovezad", 24, 0, platform::TextAlign::center}));
    line->fill = colors.header().normal;
    line->alpha = 0;
    platform::DisplayHandle<platform::Text> handle(line);
    static const char* const kLines[] = {
        "many have tried",       "few have succeeded",     "you have achieved perfection",
        "your journey was epic", "we hope you enjoyed it", "well done"};
    for (int i = 0; i < 6; ++i) {
      // A line fades in over 1000 ms, starts to fade out at 3500 and is gone at 4500.
      // kTextLineEveryMs must not be less than that, or the next line would replace words still
      // showing.
      const double start = kTextLineFirstMs + i * kTextLineEveryMs;
      at(start, [this, handle, text = std::string(kLines[i])] {
        if (auto* t = handle.get()) {
          t->setText(text);
          ui::TweenOptions in;
          in.time = 1000;
          in.set("alpha", 1);
          s_.kit.tweens.own(visit(), s_.kit.tweens.to(*t, in));
        }
      });
      at(start + 3500, [this, handle] {
        if (auto* t = handle.get()) {
          ui::TweenOptions out;
          out.time = 1000;
          out.set("alpha", 0);
          s_.kit.tweens.own(visit(), s_.kit.tweens.to(*t, out));
        }
      });
    }
    at(celebration->finaleAtMs, [this, onComplete] {
      celebrating_ = false;
      if (onComplete) {
        onComplete();
      }
    });
    return;
  }

  board_->clear();
  board_->setActive(false);
  // The centre is taken now, so the star rings open where the board stood at the start, even if it
  // has moved or gone by the finale.
  const double centreX = board_->x, centreY = board_->y;
  for (const CelebrationStep& step : celebration->steps) {
    // The step is captured by copy because the celebration is a local that is gone before the
    // timers fire; the finale copies it for the same reason.
    at(step.atMs, [this, step] {
      if (!board_) {
        return;
      }
      if (step.cells) {
        board_->animateCells(*step.cells);
      } else {
        ui::TweenOptions turn;
        turn.time = step.boardTurnMs;
        turn.transition = "inQuad";
        // The target is worked out when the step runs, from the board's rotation at that moment,
        // so boardTurn is relative.
        turn.set("rotation", board_->rotation + step.boardTurn);
        s_.kit.tweens.own(visit(), s_.kit.tweens.to(*board_, turn));
      }
    });
  }
  at(celebration->finaleAtMs, [this, c = *celebration, centreX, centreY, onComplete] {
    // Only the cell burst needs the board; the stars, the sound and onComplete go ahead without
    // it.
    if (board_) {
      board_->animateCells({.animation = "burst",
                            .time = c.finaleTimeMs,
                            .totalTime = c.finaleTimeMs,
                            .sequence = "simultaneous",
                            .cellParams = {.time = c.finaleTimeMs, .strength = c.finaleStrength}});
    }
    // Each radius is a ring of 25 stars, so the five radii of "genius" make 125 and the ten of
    // "hero" 250.
    for (double radius : c.ringRadii) {
      s_.kit.effects.burst({.key = "symbol_star",
                            .x = centreX,
                            .y = centreY,
                            .group = &view(),
                            .radius = radius,
                            .numStars = 25,
                            .minScale = 1,
                            .maxScale = 1.5,
                            .burstTime = 800});
    }
    if (s_.sounds != nullptr) {
      s_.sounds->play("pop", 1.5);
    }
    // Cleared before the callback, so whatever onComplete starts already finds the celebration
    // over.
    celebrating_ = false;
    if (onComplete) {
      onComplete();
    }
  });
}

}  // namespace zarnick::play
