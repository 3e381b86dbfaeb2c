#include "puzzle/puzzleDisplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarnick::puzzle {

using platform::Group;
using platform::TouchEvent;
using platform::TouchPhase;

namespace {

constexpr double kBase = 128;        // base size of the square pieces
constexpr double kCornerInset = 16;  // of the corner piece
constexpr double kReadyMs = 500;
constexpr double kShowStaggerMs = 167;
constexpr double kSlideSpreadMs = 124;
constexpr double kBackToPoolMs = 433;
constexpr double kTapMs = 200;
constexpr double kShowingDelayMs = 750;
constexpr double kPulseMs = 1250;
constexpr double kPopDelayMs = 500;

void placePiece(platform::DisplayObject& piece, double x, double y, double scale) {
  piece.x = x;
  piece.y = y;
  piece.xScale = scale;
  piece.yScale = scale;
  piece.alpha = 1;
  piece.isVisible = false;
}

const ui::CellColors& roleColors(const ui::SkinData& skin, char kind, int variant) {
  const std::vector<ui::CellColors>& role = kind == inside    ? skin.ins
                                            : kind == outside ? skin.outs
                                                              : skin.any;
  static const ui::CellColors none{};
  if (role.empty()) {
    return none;
  }
  return role[static_cast<std::size_t>(std::clamp(variant, 1, static_cast<int>(role.size())) - 1)];
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// The pool

void PuzzleDisplay::initialize() {
  if (pool_) {
    // Whatever a shown board still holds goes back into the old pool and is freed with it.
    pool_->removeSelf();
  }
  pool_ = platform::newGroup();
  pool_->isVisible = false;
  pool_->setPool(true);
  slots_.assign(static_cast<std::size_t>(kSlots) * static_cast<std::size_t>(kSlots), Slot{});
  const ui::TextureSet* atlas = s_.textures.main();
  auto image = [&](std::string_view frame) {
    std::shared_ptr<platform::Image> piece = atlas ? atlas->newImage(frame) : nullptr;
    if (!piece) {
      piece = std::make_shared<platform::Image>(nullptr, 0);
    }
    return pool_->insert(piece);
  };
  for (int x = 1; x <= kSlots; ++x) {
    for (int y = 1; y <= kSlots; ++y) {
      Slot& slot = this->slot(x, y);
      slot.square = image("square");
      slot.label = pool_->insert(platform::newText(s_.stage.fonts(), {" ", "vadovezad", 48}));
      slot.zap = image("glyph_zap_large");
      for (Direction d : allDirections) {
        const auto i = static_cast<std::size_t>(index(d));
        slot.edges[i] = image("square_edge");
        slot.butts[i] = image("square_butt");
        slot.corners[i] = image("square_corner");
        for (auto* piece : {slot.edges[i].get(), slot.butts[i].get(), slot.corners[i].get()}) {
          piece->rotation = entry(d).rotation;
        }
      }
    }
  }
}

std::shared_ptr<PuzzleBoard> PuzzleDisplay::newBoard(BoardOptions options) {
  return std::make_shared<PuzzleBoard>(*this, std::move(options));
}

// ---------------------------------------------------------------------------------------------------
// Creating, loading, showing and taking away

PuzzleBoard::PuzzleBoard(PuzzleDisplay& display, BoardOptions options)
    : display_(display), options_(std::move(options)) {
  isVisible = false;
  addTouchListener([this](const TouchEvent& event) { return onTouch(event); });
}

PuzzleBoard::~PuzzleBoard() {
  // A board dropped while it still holds pieces (never inserted anywhere) gives them back too.
  if (!isRemoved()) {
    returnPieces();
  }
}

void PuzzleBoard::onRemoving() {
  // Taken away with its scene's view: the pieces go back before the view's subtree is marked removed
  // (a removed piece could never be borrowed again). The board's timers end with its lifetime.
  active_ = false;
  pendingShowing_ = {};
  pulseTimers_.clear();
  returnPieces();
}

std::shared_ptr<PuzzleBoard> PuzzleBoard::self() {
  return std::static_pointer_cast<PuzzleBoard>(shared_from_this());
}

bool PuzzleBoard::load(PuzzleOptions options, std::string loadMode) {
  mode = std::move(loadMode);
  options.listener = [this](const PuzzleEvent& event) { onPuzzle(event); };
  options.clock = [this] { return nowMs(); };
  Result<PuzzleObject> made = createPuzzle(std::move(options));
  if (!made || made.value->widthPoints() > PuzzleDisplay::kSlots ||
      made.value->heightPoints() > PuzzleDisplay::kSlots || made.value->widthPoints() < 2 ||
      made.value->heightPoints() < 2) {
    return false;
  }
  puzzle_ = std::move(*made.value);
  w_ = puzzle_->widthPoints();
  h_ = puzzle_->heightPoints();
  spacing_ = std::min((options_.width - 10) / (w_ - 0.5), (options_.height - 10) / (h_ - 0.5));
  s_ = 0.95 * spacing_ / kBase;
  if (touchRect_) {
    touchRect_->removeSelf();
  }
  touchRect_ = platform::newRect(spacing_ * w_, spacing_ * h_);
  touchRect_->alpha = 0;
  touchRect_->isHitTestable = true;
  insert(0, touchRect_);
  return true;
}

platform::Point PuzzleBoard::pointPosition(int x, int y) const {
  return {(x - (w_ + 1) / 2.0) * spacing_, (y - (h_ + 1) / 2.0) * spacing_};
}

platform::Point PuzzleBoard::cellPosition(int x, int y) const {
  const platform::Point p = pointPosition(x, y);
  return {p.x + spacing_ / 2, p.y + spacing_ / 2};
}

platform::Group* PuzzleBoard::cellGroup(int x, int y) const {
  const auto i = columnMajor(x, y, h_ - 1);
  return i < cells_.size() ? cells_[i].get() : nullptr;
}

int PuzzleBoard::colorVariant(int x, int y) const {
  const auto i = columnMajor(x, y, h_ - 1);
  return i < variants_.size() ? variants_[i] : 0;
}

std::size_t PuzzleBoard::borrowedPieces() const {
  std::size_t count = 0;
  platform::Group* pool = display_.poolGroup();
  for (int x = 1; x <= PuzzleDisplay::kSlots && pool; ++x) {
    for (int y = 1; y <= PuzzleDisplay::kSlots; ++y) {
      const PuzzleDisplay::Slot& slot = display_.slot(x, y);
      auto away = [&](const platform::DisplayObject* piece) { count += piece->parent() != pool ? 1 : 0; };
      away(slot.square.get());
      away(slot.label.get());
      away(slot.zap.get());
      for (std::size_t i = 0; i < 4; ++i) {
        away(slot.edges[i].get());
        away(slot.butts[i].get());
        away(slot.corners[i].get());
      }
    }
  }
  return count;
}

void PuzzleBoard::show() {
  if (!puzzle_ || !display_.isInitialized()) {
    return;
  }
  BoardServices& s = display_.services();
  // Whatever an earlier showing left running (pulse timers sized for its grid, a pending showing)
  // stops before the new grid is laid out.
  stopFeedback();
  s.timers.cancel(readyTimer_);
  pool_ = display_.poolShared();
  ++showing_;
  isReady = false;
  active_ = true;
  isVisible = true;
  shown_ = true;
  solved_ = false;
  loop_ = false;
  wrong_.clear();
  started_ = false;
  numTries_ = 1;
  numTouches_ = numHints_ = numHintsDisplayed_ = numZaps_ = numDraws_ = numErases_ = 0;
  solutionLength_.reset();

  const ui::SkinData& skin = s.skins.getActiveSkinData();
  for (int x = 1; x <= w_; ++x) {
    for (int y = 1; y <= h_; ++y) {
      PuzzleDisplay::Slot& slot = display_.slot(x, y);
      const platform::Point p = pointPosition(x, y);
      for (Direction d : allDirections) {
        const DirectionEntry& e = entry(d);
        const DirectionEntry& n = entry(e.next);
        const auto i = static_cast<std::size_t>(index(d));
        const double half = 32 * s_;
        const double corner = (72 - kCornerInset) * s_ / 2;
        for (auto* piece : {slot.edges[i].get(), slot.butts[i].get()}) {
          insert(piece->shared_from_this());
          placePiece(*piece, p.x + e.x * half, p.y + e.y * half, s_);
          piece->fill = skin.loop;
        }
        auto* c = slot.corners[i].get();
        insert(c->shared_from_this());
        placePiece(*c, p.x + (e.x + n.x) * corner, p.y + (e.y + n.y) * corner, s_);
        c->fill = skin.loop;
      }
    }
  }
  for (auto& group : cells_) {
    group->removeSelf();
  }
  cells_.clear();
  pulseTimers_.assign(static_cast<std::size_t>(w_ - 1) * static_cast<std::size_t>(h_ - 1), {});
  for (int x = 1; x < w_; ++x) {
    for (int y = 1; y < h_; ++y) {
      PuzzleDisplay::Slot& slot = display_.slot(x, y);
      auto group = insert(platform::newGroup());
      for (platform::DisplayObject* piece : std::initializer_list<platform::DisplayObject*>{
               slot.square.get(), slot.label.get(), slot.zap.get()}) {
        group->insert(piece->shared_from_this());
        placePiece(*piece, 0, 0, 1);
      }
      // Labels show and zap glyphs hide until a mode says otherwise (edit mode keeps what is set here).
      slot.square->isVisible = true;
      slot.label->isVisible = true;
      const platform::Point c = cellPosition(x, y);
      group->x = c.x;
      group->y = c.y;
      group->xScale = group->yScale = s_;
      cells_.push_back(group);
    }
  }
  drawVariants();
  refreshCells();
  refreshAllPoints();
  for (auto& group : cells_) {
    ui::AnimationOptions o;
    o.delay = s.animation.random().range(0, static_cast<int>(kShowStaggerMs));
    s.animation.show(group.get(), o);
  }
  // Withdrawn by a dismiss: a board on its way out is not ready.
  readyTimer_ = s.timers.after(
      kReadyMs,
      [this] {
        readyTimer_ = {};
        isReady = true;
      },
      lifetime());
  if (s.devLog != nullptr) {
    const platform::Point centre = localToContent({0, 0});
    char line[160];
    std::snprintf(line, sizeof line, "Board shown: %dx%d cells, centre %.2f %.2f, spacing %.2f", w_ - 1,
                  h_ - 1, centre.x, centre.y, spacing_);
    s.devLog->write(line);
  }
}

void PuzzleBoard::drawVariants() {
  const NumColors& n = options_.numColors;
  auto count = [&](char kind) { return kind == inside ? n.ins : kind == outside ? n.outs : n.any; };
  std::array<int, 3> counts{};
  auto kindIndex = [](char kind) { return kind == inside ? 0 : kind == outside ? 1 : 2; };
  double seed = 0;
  const CellGrid& cells = puzzle_->cells();
  for (int x = 1; x < w_; ++x) {
    for (int y = 1; y < h_; ++y) {
      const int k = kindIndex(cells(x, y));
      ++counts[static_cast<std::size_t>(k)];
      seed += static_cast<double>(x) * y * counts[static_cast<std::size_t>(k)];
    }
  }
  std::array<std::vector<int>, 3> quotas;
  const std::array<char, 3> kinds{inside, outside, noClue};
  for (std::size_t k = 0; k < 3; ++k) {
    const int variants = std::max(1, count(kinds[k]));
    quotas[k].assign(static_cast<std::size_t>(variants),
                     static_cast<int>(std::ceil(static_cast<double>(counts[k]) / variants)));
  }
  core::RepeatableRandom& random = display_.colorRandom();
  random.randomseed(seed);
  variants_.assign(static_cast<std::size_t>(w_ - 1) * static_cast<std::size_t>(h_ - 1), 1);
  shownKinds_.assign(variants_.size(), noClue);
  for (int x = 1; x < w_; ++x) {
    for (int y = 1; y < h_; ++y) {
      const auto k = static_cast<std::size_t>(kindIndex(cells(x, y)));
      auto& quota = quotas[k];
      int variant = 1;
      for (;;) {
        variant = random.random(static_cast<double>(quota.size()));
        if (quota[static_cast<std::size_t>(variant - 1)] > 0) {
          break;
        }
      }
      --quota[static_cast<std::size_t>(variant - 1)];
      const auto i = columnMajor(x, y, h_ - 1);
      variants_[i] = variant;
      shownKinds_[i] = cells(x, y);
    }
  }
}

void PuzzleBoard::refreshCells() {
  for (int x = 1; x < w_; ++x) {
    for (int y = 1; y < h_; ++y) {
      refreshCell(x, y);
    }
  }
}

void PuzzleBoard::refreshCell(int x, int y) {
  if (!shown_ || cells_.empty()) {
    return;
  }
  const char kind = puzzle_->cells()(x, y);
  const auto i = columnMajor(x, y, h_ - 1);
  const int variant = kind == shownKinds_[i] ? variants_[i] : 1;
  const ui::CellColors& colors = roleColors(display_.services().skins.getActiveSkinData(), kind, variant);
  PuzzleDisplay::Slot& slot = display_.slot(x, y);
  slot.square->fill = colors.box;
  slot.label->setText(kind == inside ? "in" : kind == outside ? "out" : " ");
  slot.label->fill = colors.label;
  slot.zap->fill = colors.label;
  if (mode == "play") {
    slot.label->isVisible = true;
    slot.zap->isVisible = false;
  } else if (mode == "zap") {
    slot.label->isVisible = false;
    slot.zap->isVisible = isClue(kind);
  }
}

void PuzzleBoard::refreshPoint(int x, int y) {
  const EdgeGrid& edges = puzzle_->userSolution();
  PuzzleDisplay::Slot& slot = display_.slot(x, y);
  const int count = edges.count(x, y);
  for (Direction d : allDirections) {
    const auto i = static_cast<std::size_t>(index(d));
    const bool has = edges.has(x, y, d);
    slot.edges[i]->isVisible = has && edges.has(x, y, opposite(d));
    slot.butts[i]->isVisible = has && count == 1;
    slot.corners[i]->isVisible = has && edges.has(x, y, entry(d).next);
  }
}

void PuzzleBoard::refreshAllPoints() {
  if (!shown_) {
    return;
  }
  for (int x = 1; x <= w_; ++x) {
    for (int y = 1; y <= h_; ++y) {
      refreshPoint(x, y);
    }
  }
}

void PuzzleBoard::returnPieces() {
  // The board's own children, not the pool's slots: a piece a later board has borrowed meanwhile stays
  // with it, and nothing here needs the display (a board may outlive it).
  const std::shared_ptr<Group> pool = pool_.lock();
  if (pool && !pool->isRemoved()) {
    const std::vector<platform::ObjectPtr> loopPieces = children();
    for (const platform::ObjectPtr& piece : loopPieces) {
      if (piece != touchRect_ && piece->kind() != platform::Kind::group) {
        pool->insert(piece);
      }
    }
    for (const auto& group : cells_) {
      const std::vector<platform::ObjectPtr> cellPieces = group->children();
      for (const platform::ObjectPtr& piece : cellPieces) {
        piece->xScale = piece->yScale = 1;
        pool->insert(piece);
      }
    }
  }
  // The cell groups are this showing's own: without their pieces they go too.
  for (auto& group : cells_) {
    group->removeSelf();
  }
  cells_.clear();
  shown_ = false;
}

void PuzzleBoard::dismiss(int direction) {
  BoardServices& s = display_.services();
  isReady = false;
  active_ = false;
  s.timers.cancel(readyTimer_);
  readyTimer_ = {};
  if (!puzzle_) {
    return;
  }
  puzzle_->clearUserSolution();
  refreshAllPoints();
  stopFeedback();
  const int total = (w_ - 1) * (h_ - 1);
  int k = 0;
  const double width = s.stage.screen().visibleWidth();
  for (int i = 0; i < w_ - 1; ++i) {
    const int x = direction == -1 ? 1 + i : w_ - 1 - i;
    for (int y = 1; y < h_; ++y, ++k) {
      platform::Group* group = cellGroup(x, y);
      if (group == nullptr) {
        continue;
      }
      ui::TweenOptions o;
      o.time = 267;
      o.delay = static_cast<double>(k) / total * kSlideSpreadMs + s.animation.random().range(0, 10);
      o.transition = "inBack";
      o.set("x", group->x + width * direction);
      s.animation.tweens().to(*group, std::move(o));
    }
  }
  if (touchRect_) {
    touchRect_->removeSelf();
    touchRect_.reset();
  }
  // The showing whose pieces go back: a board shown again meanwhile keeps its new pieces.
  const std::uint64_t leaving = showing_;
  s.timers.after(
      kBackToPoolMs,
      [this, leaving] {
        if (showing_ == leaving) {
          returnPieces();
        }
      },
      lifetime());
}

void PuzzleBoard::remove() {
  active_ = false;
  stopFeedback();
  if (touchRect_) {
    touchRect_->removeSelf();
    touchRect_.reset();
  }
  returnPieces();
}

// ---------------------------------------------------------------------------------------------------
// Touches

double PuzzleBoard::nowMs() const {
  return display_.services().stage.runtime().clock().nowMs();
}

Point PuzzleBoard::pointUnder(platform::Point local) const {
  const int x = static_cast<int>(std::floor((w_ + 1) / 2.0 + local.x / spacing_ + 0.5));
  const int y = static_cast<int>(std::floor((h_ + 1) / 2.0 + local.y / spacing_ + 0.5));
  return {std::clamp(x, 1, w_), std::clamp(y, 1, h_)};
}

Point PuzzleBoard::cellUnder(platform::Point local) const {
  const Point p = pointUnder({local.x - spacing_ / 2, local.y - spacing_ / 2});
  return {std::min(p.x, w_ - 1), std::min(p.y, h_ - 1)};
}

void PuzzleBoard::releaseFocus(std::int64_t touchId) {
  platform::Stage& stage = display_.services().stage;
  if (stage.focus(touchId) == this) {
    stage.setFocus(nullptr, touchId);
  }
  isFocus = false;
}

void PuzzleBoard::start() {
  started_ = true;
  startMs_ = nowMs();
  send("started");
}

bool PuzzleBoard::onTouch(const TouchEvent& event) {
  if (!active_ || !puzzle_) {
    releaseFocus(event.id);
    send("ignored");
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
    ++numTouches_;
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
        const auto path = PuzzleObject::interpolate(q.x, q.y, p.x, p.y);
        for (std::size_t i = 0; i + 1 < path.size() && !solved_; ++i) {
          step({path[i].xPoint, path[i].yPoint}, {path[i + 1].xPoint, path[i + 1].yPoint}, std::nullopt);
        }
      }
      touch_.previous = q;
      touch_.current = p;
    }
    refreshTouched();
    return;
  }
  // ended or cancelled
  if (p != touch_.current) {
    touch_.previous = touch_.current;
    touch_.current = p;
  }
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
        ++numErases_;
        touch_.refresh.push_back(p);
        touch_.refresh.push_back(q);
      }
    }
  }
  if (loop_ && !solved_) {
    const auto& analysis = puzzle_->getLastAnalysis();
    wrong_ = analysis ? analysis->mistakes : std::vector<Mistake>{};
    if (static_cast<int>(wrong_.size()) <= w_ - 1) {
      scheduleShowing();
    }
    send("mistake");
  }
  releaseFocus(event.id);
  refreshTouched();
}

void PuzzleBoard::drawWithRepair(Point a, Point b) {
  PuzzleObject& puzzle = *puzzle_;
  const double most = (w_ + h_) / 3.0;
  if (puzzle.countEdges(a.x, a.y) > 1 && puzzle.countEdges(b.x, b.y) > 1 && !puzzle.isInLoop(a.x, a.y) &&
      !puzzle.isInLoop(b.x, b.y) && puzzle.isConnected(a.x, a.y, b.x, b.y)) {
    puzzle.eraseShortestPath(a.x, a.y, b, most);
    touch_.fullRefresh = true;
  }
  for (const Point& end : {a, b}) {
    if (puzzle.countEdges(end.x, end.y) > 1) {
      if (puzzle.isInLoop(end.x, end.y)) {
        puzzle.eraseSensibleEdge(end.x, end.y);
        touch_.refresh.push_back(end);
        touch_.fullRefresh = true;
      } else {
        puzzle.eraseShortestPath(end.x, end.y, std::nullopt, most);
        touch_.fullRefresh = true;
      }
    }
  }
  ++numDraws_;
  const std::optional<Direction> d = PuzzleObject::getDirection(a.x, a.y, b.x, b.y);
  if (d) {
    puzzle.createEdge(a.x, a.y, *d);
  }
  touch_.refresh.push_back(a);
  touch_.refresh.push_back(b);
}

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
  if (touch_.drew && (!r || *r != p) && atQ == 2) {
    touch_.tracing = true;
  }
  if (atQ == 1 || (!touch_.tracing && atQ == 2 && puzzle.countEdges(p.x, p.y) != 1)) {
    puzzle.eraseEdge(p.x, p.y, *d);
    ++numErases_;
    touch_.refresh.push_back(p);
    touch_.refresh.push_back(q);
  } else if (touch_.tracing && atQ == 2) {
    puzzle.createEdge(p.x, p.y, *d);
  }
}

void PuzzleBoard::refreshTouched() {
  if (touch_.fullRefresh) {
    refreshAllPoints();
  } else if (shown_) {
    for (const Point& p : touch_.refresh) {
      refreshPoint(p.x, p.y);
      for (Direction d : allDirections) {
        const int nx = p.x + entry(d).x;
        const int ny = p.y + entry(d).y;
        if (nx >= 1 && nx <= w_ && ny >= 1 && ny <= h_) {
          refreshPoint(nx, ny);
        }
      }
    }
  }
  touch_.refresh.clear();
  touch_.fullRefresh = false;
}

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
  const auto i = columnMajor(cell.x, cell.y, h_ - 1);
  if (i < pulseTimers_.size()) {
    s.timers.cancel(pulseTimers_[i]);
    pulseTimers_[i] = {};
  }
  platform::Group* group = cellGroup(cell.x, cell.y);
  if (group != nullptr) {
    s.animation.cancelAll(group);
  }
  ++numZaps_;
  puzzle_->setCell(cell.x, cell.y, noClue);
  if (group == nullptr) {
    return;
  }
  ui::AnimationOptions hide;
  std::weak_ptr<Group> weak = std::static_pointer_cast<Group>(group->shared_from_this());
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
  puzzle_->setCell(cell.x, cell.y, kind == noClue ? inside : kind == inside ? outside : noClue);
  refreshCells();
}

// ---------------------------------------------------------------------------------------------------
// Feedback

void PuzzleBoard::send(std::string type, std::optional<int> solutionLength) {
  if (!options_.listener) {
    return;
  }
  BoardEvent event;
  event.type = std::move(type);
  event.numSeconds = started_ ? (nowMs() - startMs_) / 1000 : 0;
  event.numTries = numTries_;
  event.numTouches = numTouches_;
  event.numHints = numHints_;
  event.numZaps = numZaps_;
  event.numDraws = numDraws_;
  event.numErases = numErases_;
  event.solutionLength = solutionLength;
  options_.listener(event);
}

void PuzzleBoard::onPuzzle(const PuzzleEvent& event) {
  switch (event.type) {
    case PuzzleEventType::cell:
      send("cell");
      return;
    case PuzzleEventType::edge:
      send("edge");
      return;
    case PuzzleEventType::analysis:
      break;
  }
  if (event.isSolved) {
    solved_ = true;
    loop_ = true;
    wrong_.clear();
    solutionLength_ = event.length;
    stopFeedback();
    playSolved();
    BoardServices& s = display_.services();
    if (s.sounds != nullptr) {
      ui::Sounds* sounds = s.sounds;
      s.timers.after(
          kPopDelayMs, [sounds] { sounds->play("pop"); }, lifetime());
    }
    send("solution", solutionLength_);
  } else if (event.isLoop) {
    loop_ = true;
  } else {
    loop_ = false;
    wrong_.clear();
    stopFeedback();
  }
}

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
  if (pendingShowing_) {
    timers.cancel(pendingShowing_);
  }
  pendingShowing_ = timers.after(
      kShowingDelayMs, [this] { fireShowing(); }, lifetime());
}

void PuzzleBoard::fireShowing() {
  pendingShowing_ = {};
  send("mistakeDisplayed");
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
      keys.push_back(key);
    }
  }
  const auto [lo, hi] = std::minmax_element(keys.begin(), keys.end());
  const double smallest = *lo;
  const double largest = *hi;
  const double span = request.totalTime - request.time;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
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
  touch_.refresh.push_back({x, y});
  touch_.refresh.push_back({x + entry(direction).x, y + entry(direction).y});
  refreshTouched();
}

void PuzzleBoard::clear() {
  if (!puzzle_) {
    return;
  }
  puzzle_->clearUserSolution();
  refreshAllPoints();
  ++numTries_;
  numDraws_ = numErases_ = numTouches_ = numHintsDisplayed_ = 0;
  solved_ = loop_ = false;
  wrong_.clear();
  solutionLength_.reset();
  stopFeedback();
}

void PuzzleBoard::reset() {
  clear();
  started_ = false;
  numTries_ = 1;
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
  numDraws_ = numErases_ = numTouches_ = 0;
  const int level = ++numHintsDisplayed_;
  const int paid = std::max(level - numHints_, 0);
  numHints_ += paid;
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
  BoardStats stats;
  stats.hasStarted = started_;
  stats.numSeconds = started_ ? (nowMs() - startMs_) / 1000 : 0;
  stats.numTries = numTries_;
  stats.numTouches = numTouches_;
  stats.numHints = numHints_;
  stats.numHintsDisplayed = numHintsDisplayed_;
  stats.numZaps = numZaps_;
  stats.numDraws = numDraws_;
  stats.numErases = numErases_;
  if (solved_) {
    stats.solutionLength = solutionLength_;
  }
  return stats;
}

}  // namespace zarnick::puzzle
