// The pool and the board's look: building the pool, the layout, borrowing and placing pieces at
// show, the colour variants, the cells' and loop pieces' looks, and taking the board away (dismiss,
// remove, and a board that goes with its parent). Touches are in puzzleDisplayTouch.cpp, the reactions
// to the puzzle and the remaining operations in puzzleDisplayFeedback.cpp.
#include "puzzle/puzzleDisplay.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zarnick::puzzle {

using platform::Group;

namespace {

constexpr double kBase = 128;        // base size of the square pieces
constexpr double kCornerInset = 16;  // of the corner piece
constexpr double kReadyMs = 500;
constexpr double kShowStaggerMs = 167;
constexpr double kSlideSpreadMs = 124;
constexpr double kBackToPoolMs = 433;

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

void PuzzleDisplay::start() {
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
  addTouchListener([this](const platform::TouchEvent& event) { return onTouch(event); });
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

bool PuzzleBoard::load(PuzzleOptions options, std::string loadMode) {
  mode = std::move(loadMode);
  stored_ = options.puzzle;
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
  counters_ = BoardCounters{};
  numHintsDisplayed_ = 0;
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
    // The time of the game clock, so a script knows when each board came up (a round shows one after
    // another at times the player's solves decide).
    char line[200];
    std::snprintf(line, sizeof line, "Board shown: %dx%d cells, centre %.2f %.2f, spacing %.2f at %.0f ms",
                  w_ - 1, h_ - 1, centre.x, centre.y, spacing_,
                  std::floor(s.stage.runtime().clock().nowMs()));
    // A puzzle loaded from its stored form is named in it, so a script can draw its loop.
    s.devLog->write(stored_ ? std::string(line) + ", puzzle " + record::encode(toRecord(*stored_))
                            : std::string(line));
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

}  // namespace zarnick::puzzle
