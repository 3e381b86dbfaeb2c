/*
 * Runs the screen on which one quest puzzle is played, from building the board and bars to paying
 * out a solve. create builds everything with input off, willEnter animates it in and schedules
 * enter, which lets play begin, and exit ends the visit. The board drives the rest through
 * onBoardEvent, which feeds the counters, the nudges and onSolution. packID_, puzzleNum_ and size_
 * name the current puzzle and must agree before loadPuzzle, which derives linesLimit_ from them.
 * Work delayed through visit() ends with the visit; work put straight on timers() outlives it and
 * so captures a service, not the scene.
 */
#include "play/questPlay.hpp"

#include <algorithm>
#include <cmath>

#include "core/plimLib.hpp"
#include "play/questCosts.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;
using puzzle::BoardEventType;

namespace {

// Rounds to a whole number before formatting, halves away from zero, so 2.5 is formatted as 3.
std::string commas(double value) {
  return core::plimLib::commaValue(std::round(value));
}

}  // namespace

QuestPlayScene::QuestPlayScene(QuestPlayServices services) : s_(std::move(services)) {}

double QuestPlayScene::cost(int size) const {
  return questPlayCost(s_.play.appConfig, size);
}

void QuestPlayScene::playSound(const std::string& name) const {
  if (s_.sounds != nullptr) {
    s_.sounds->play(name);
  }
}

// An empty topic, params or details is left out of the record, so a listener finds no key instead
// of an empty value.
void QuestPlayScene::gameplay(const std::string& topic, const std::string& event, Record params,
                              const std::string& details) {
  Record e{{"name", "gameplay"}, {"mode", "Quest Mode"}, {"event", event}};
  if (!topic.empty()) {
    e["topic"] = topic;
  }
  if (!params.empty()) {
    e["params"] = std::move(params);
  }
  if (!details.empty()) {
    e["details"] = details;
  }
  s_.play.bus.dispatch(e);
}

// ---------------------------------------------------------------------------------------------------
// Set-up

void QuestPlayScene::create(platform::Group& view, const Record& params) {
  s_.play.log.log(s_.play.appLog, "Gameplay screen displayed");
  // Gets a shared handle from the plain reference, which works only if the group is already owned
  // by a shared_ptr.
  view_ = std::static_pointer_cast<platform::Group>(view.shared_from_this());
  state_ = PlayState::transitioning;
  isActive = false;
  // Clears what an earlier visit may have left behind: the last solve, the pending flags, the
  // window handle and the star handles, which would otherwise pile up as new stars are added
  // below.
  solve_.reset();
  sizeCompletePending_ = false;
  celebrating_ = false;
  window_ = {};
  titleStars_.clear();

  packID_ = record::text(params, "packID");
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  // An unknown pack falls back to "p_1". That id has to exist, because pack is dereferenced from
  // here on.
  if (pack == nullptr) {
    packID_ = "p_1";
    pack = puzzle::AppData::pack(packID_);
  }
  // Kept within 1 and the pack's count: in a pack of 50 puzzles, 0 becomes 1 and 60 becomes 50.
  // std::clamp needs its lower bound not above its upper one, so a pack must hold at least one
  // puzzle.
  puzzleNum_ = std::clamp(static_cast<int>(record::number(params, "puzzleNum", 1)), 1, pack->numPuzzles());
  // Looked up after the clamp, so that the size belongs to the puzzle really played; 4 is used
  // when no size is known.
  size_ = puzzle::AppData::getPuzzleSize(packID_, puzzleNum_).value_or(4);
  // Asked once and kept for the visit, so that the board, the bottom bar and the title all agree
  // on whether 50 units are left free for the banner.
  bannerMayShow_ = s_.mayDisplayAd && s_.mayDisplayAd("banner");

  // The way back, through the interstitial scene, opens the list on this puzzle's page.
  s_.kit.storyboard.returnRoute() = platform::ReturnRoute{
      ui::scenes::interstitialScene, Record{{"direction", 1}},
      Record{{"nextSceneName", ui::scenes::puzzleSelect},
             {"nextSceneParams", Record{{"logo", true}, {"packID", packID_}, {"puzzleNum", puzzleNum_}}}}};
  mergeAnalytics();

  const core::ScreenGeometry& g = s_.kit.geometry;
  const ui::Colors colors(s_.kit.skins);
  auto background = view.insert(platform::newRect(g.W, g.H));
  background->x = g.C.x;
  background->y = (g.UL.y + g.BL.y) / 2;
  background->fill = colors.bkg();

  puzzle::BoardOptions options;
  // The listener holds a bare this, so the scene has to outlive the board's reports.
  options.listener = [this](const puzzle::BoardEvent& event) { onBoardEvent(event); };
  options.numColors = pack->numColors;
  if (!s_.boards.isInitialized()) {
    s_.boards.initialize();
  }
  board_ = s_.boards.newBoard(options);
  view.insert(board_);
  board_->setActive(false);
  loadPuzzle();
  // Sets boardY_, which the celebration group further down also uses, so it has to run before that
  // group is placed.
  placeBoard();

  buildTopBar(view);
  buildBottomBar(view);

  // The title under the board: "puzzle N (SxS)" and the stars earned on it.
  auto title = view.insert(platform::newGroup());
  auto titleText = title->insert(platform::newText(s_.kit.stage.fonts(), TextOptions{"", "vadovezad", 15}));
  titleText->fill = colors.subheader().normal;
  titleText_ = titleText;
  title_ = title;
  if (const ui::TextureSet* atlas = s_.kit.textures.main()) {
    // One hidden image for each star that can be earned; setStars shows those that were. Without
    // an atlas or the image the list stays shorter, so the other methods loop over its real
    // length.
    for (int i = 0; i < puzzle::AppData::scoring.maxStars; ++i) {
      if (auto star = atlas->newImage("symbol_star")) {
        star->xScale = star->yScale = 0.4;
        star->fill = colors.subheader().normal;
        star->isVisible = false;
        title->insert(star);
        titleStars_.emplace_back(star);
      }
    }
  }
  resetTitle();
  auto celebration = view.insert(platform::newGroup());
  celebration->x = g.C.x;
  celebration->y = boardY_;
  celebrationText_ = celebration;
  // The board behind the bars, the background behind the board.
  board_->toBack();
  // Has to be the second of the two calls: each sends its object to the very back, so the reverse
  // order would leave the board hidden under the background.
  background->toBack();
  dispatchDisplayed();
}

// Loads the current puzzle into the existing board. A puzzle of size 4 has 5 points a side, hence
// the size plus 1. The lines limit comes last because it needs the solution length of the board
// just loaded. With no stored puzzle or no board it returns early and leaves the board and the
// limit as they were.
void QuestPlayScene::loadPuzzle() {
  const puzzle::CompressedPuzzle* stored = s_.play.appData.puzzle(packID_, puzzleNum_);
  if (stored == nullptr || !board_) {
    return;
  }
  board_->load({.puzzle = *stored, .widthPoints = size_ + 1, .heightPoints = size_ + 1});
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  linesLimit_ =
      puzzle::AppData::getPuzzleDrawsLimit(pack->drawsLimitFactors, size_, board_->getSolutionLength());
}

// Centres the board between the two bars, then lifts it a little on short screens: a height of 480
// lifts it by 7, 483 by 4, and 487 or more not at all. The vertical axis grows downwards, so
// subtracting moves up.
void QuestPlayScene::placeBoard() {
  const core::ScreenGeometry& g = s_.kit.geometry;
  const double top = g.UL.y + kTopBarHeight;
  const double bottom = g.BL.y - kBottomBarHeight / 2 - (bannerMayShow_ ? 50 : 0);
  boardX_ = g.C.x;
  boardY_ = (top + bottom) / 2 - std::max(7 - (g.H - 480), 0.0);
  if (board_) {
    board_->x = boardX_;
    board_->y = boardY_;
  }
}

// Needs the pack, number and size to be set already, and has to run again when the puzzle changes,
// as showPuzzle does. Puzzle 7 of "p_1" gets the ID "p_1_7".
void QuestPlayScene::mergeAnalytics() {
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  s_.kit.storyboard.setSceneParams(Record{{"Puzzle Pack", packID_},
                                          {"Puzzle Style", pack != nullptr ? pack->style : ""},
                                          {"Puzzle Size", size_},
                                          {"Puzzle Num", puzzleNum_},
                                          {"Puzzle ID", packID_ + "_" + std::to_string(puzzleNum_)},
                                          {"Skin", s_.kit.skins.getActiveSkin()}});
}

void QuestPlayScene::dispatchDisplayed() {
  gameplay("Puzzle", "Displayed",
           Record{{"Previously Solved", s_.play.progress.isSolved(packID_, puzzleNum_)}});
}

void QuestPlayScene::buildTopBar(platform::Group& view) {
  const core::ScreenGeometry& g = s_.kit.geometry;
  auto bar = newPlayBar(view, s_.kit, kTopBarHeight, g.UL.y + kTopBarHeight / 2, true);
  topBar_ = bar;
  exitButton_ = newExitButton(*bar, s_.kit, s_.sounds, [this] { onExit(); });

  coinButton_ = s_.play.coins.newButton();
  if (coinButton_ && coinButton_->widget()) {
    const auto& widget = coinButton_->widget();
    bar->insert(widget);
    // Keeps the widget's right edge 1 short of W / 2: with a width of 320 and a widget 60 wide, x
    // is 129 and the edge is at 159.
    widget->x = g.W / 2 - 1 - widget->width() / 2;
  }

  buildScorePanel(*bar);  // after the buttons, whose room it keeps to
}

// Builds the score row, the progress bar and the percent line. The remembered values are those on
// display, and updateScore later compares against them to see what changed. The font size is
// settled before the row is placed, since the placing depends on the text widths.
void QuestPlayScene::buildScorePanel(platform::Group& bar) {
  const ui::Colors colors(s_.kit.skins);
  auto fonts = s_.kit.stage.fonts();
  auto panel = bar.insert(platform::newGroup());
  rememberedScore_ = s_.play.progress.getScore().value_or(0);
  rememberedRank_ = s_.play.progress.getRank().value_or("");
  rememberedPercent_ = percentLine();
  const double completion = s_.play.progress.getRankCompletion();

  auto label = [&](const std::string& text, double size, const platform::Color& color) {
    auto t =
        panel->insert(platform::newText(fonts, TextOptions{text, "vadovezad", size, 0, TextAlign::center}));
    t->fill = color;
    return t;
  };
  scoreLabel_ = label("score", 12, colors.subheader().normal);
  scoreText_ = label(commas(rememberedScore_), 18, colors.header().normal);
  rankLabel_ = label("rank", 12, colors.subheader().normal);
  rankText_ = label(rememberedRank_, 18, colors.header().normal);
  if (const ui::TextureSet* atlas = s_.kit.textures.main()) {
    auto border = atlas->newImage("progress_border");
    auto fill = atlas->newImage("progress_fill");
    if (border && fill) {
      panel->insert(border);
      panel->insert(fill);
      border->fill = colors.progressBorder();
      fill->fill = colors.progressFill();
      border->y = fill->y = 6;
      // No progress still leaves a sliver of 0.001 instead of a scale of zero; updateScore applies
      // the same floor.
      fill->xScale = std::max(completion, 0.001);
      fill->x = fillX(fill->xScale);
      fill_ = fill;
    }
  }
  percentText_ = label(rememberedPercent_, 8, colors.subheader().normal);
  percentText_.get()->y = 15;
  setScoreFontSize();
  placeScorePanel(false);
}

// Rounds down, so a completion of 0.999 reads 99% and the line reaches 100% only at a full 1. With
// no next rank it names the current one, and with no rank either the name is empty.
std::string QuestPlayScene::percentLine() const {
  const double completion = s_.play.progress.getRankCompletion();
  return std::to_string(static_cast<int>(std::floor(100 * completion))) + "% to " +
         s_.play.progress.getNextRank().value_or(s_.play.progress.getRank().value_or(""));
}

// Gives the centre x for a scale. A width of 100 at scale 0.4 gives -50 + 20 = -30, so the fill
// spans -50 to -10 and its left edge stays at -50 whatever the scale.
double QuestPlayScene::fillX(double scale) const {
  const platform::Image* fill = fill_.get();
  const double width = fill != nullptr ? fill->width() : 0;
  return -width / 2 + width * scale / 2;  // left-aligned in the border
}

// Starts again from the full size on each call, so the values can grow back when the room allows,
// then goes down one point at a time until the row fits or the minimum is reached. The row is
// compared with twice scoreRoom because that is only half the width. A missing text makes the row
// width 0, which ends the loop at once.
void QuestPlayScene::setScoreFontSize() {
  double size = rememberedScore_ >= 10000 && s_.kit.geometry.W < 340 ? 15 : 18;
  auto apply = [this](double points) {
    for (auto* text : {scoreText_.get(), rankText_.get()}) {
      if (text != nullptr) {
        text->setFontSize(points);
      }
    }
  };
  apply(size);
  // A long rank name with a large score would run under the buttons: the two values get smaller.
  while (size > kScoreMinFontSize && scoreRowWidth() > 2 * scoreRoom()) {
    apply(--size);
  }
}

double QuestPlayScene::scoreRoom() const {
  // Half the width between the exit button and the coin button (whose label may have grown since),
  // measured on screen: the coin button's icon reaches out of its frame.
  const double centre = s_.kit.geometry.C.x;
  // The row is centred, so the tighter side decides. With a width of 320 and centre at 160, an
  // exit button ending at 50 leaves 110 and a coin button starting at 230 leaves 70, so the room
  // is 70 less the margin.
  double room = s_.kit.geometry.W / 2;
  if (const platform::Button* exit = exitButton_.get()) {
    room = std::min(room, centre - exit->contentBounds().xMax);
  }
  if (const platform::DisplayObject* coin = coinButton()) {
    room = std::min(room, coin->contentBounds().xMin - centre);
  }
  return room - kScoreMargin;
}

// The three gaps added here have to match those in placeScorePanel, or the row would be measured
// differently from how it is laid out. A result of 0 means that one of the texts is missing.
double QuestPlayScene::scoreRowWidth() const {
  double total = 1.5 + 5 + 2.5;
  for (const auto* t : {scoreLabel_.get(), scoreText_.get(), rankLabel_.get(), rankText_.get()}) {
    if (t == nullptr) {
      return 0;
    }
    total += t->width();
  }
  return total;
}

const platform::DisplayObject* QuestPlayScene::coinButton() const {
  return coinButton_ ? coinButton_->widget().get() : nullptr;
}

void QuestPlayScene::placeScorePanel(bool transition) {
  // One centred row: score label, score, rank label, rank name; the labels sit 1 higher.
  platform::Text* row[] = {scoreLabel_.get(), scoreText_.get(), rankLabel_.get(), rankText_.get()};
  const double gaps[] = {1.5, 5, 2.5};
  const double total = scoreRowWidth();
  // A total other than 0 also proves that all four texts exist, which lets the loop below
  // dereference them without a test.
  if (total == 0) {
    return;
  }
  // Starts at the row's left edge and walks right. Widths of 30, 40, 25 and 60 with gaps of 9 make
  // 164: the first text starts at -82 with its centre at -67, the second starts at -50.5 with its
  // centre at -30.5.
  double x = -total / 2;
  for (std::size_t i = 0; i < 4; ++i) {
    glideTo(s_.kit, visit(), *row[i], x + row[i]->width() / 2, -9 - (i % 2 == 0 ? 1 : 0), transition);
    x += row[i]->width() + (i < 3 ? gaps[i] : 0);
  }
}

// Compares the stored progress with what the panel shows and animates only the differences.
void QuestPlayScene::updateScore() {
  const int score = s_.play.progress.getScore().value_or(0);
  const std::string rank = s_.play.progress.getRank().value_or("");
  const std::string percent = percentLine();
  const double completion = s_.play.progress.getRankCompletion();
  // Each text whose value changed shrinks away, and comes back with its new value 267 ms later.
  const bool scoreChanged = score != rememberedScore_, rankChanged = rank != rememberedRank_,
             percentChanged = percent != rememberedPercent_;
  // The sound goes with a rising score only, not with a change of rank or percentage alone.
  if (rememberedScore_ < score) {
    playSound("bubble");
  }
  if (auto* fill = fill_.get(); fill != nullptr && std::abs(completion - fill->xScale) > 0.000001) {
    // Past the mark first, then a bounce back onto it.
    const double target = std::max(completion, 0.001);
    // Overshoots by 0.1 but not beyond the full bar: a target of 0.5 goes to 0.6 and back, one of
    // 0.95 goes to 1.
    const double over = std::min(target + 0.1, 1.0);
    s_.kit.tweens.cancel(fillTween_);
    ui::TweenOptions grow;
    grow.time = 200;
    grow.transition = "outQuart";
    grow.set("xScale", over).set("x", fillX(over));
    s_.kit.tweens.own(visit(), s_.kit.tweens.to(*fill, std::move(grow)));
    ui::TweenOptions settle;
    settle.time = 750;
    // The first tween takes 200 ms, so at 400 ms it is over and the two do not drive the same
    // scale and position at once.
    settle.delay = 400;
    settle.transition = "outBounce";
    settle.set("xScale", target).set("x", fillX(target));
    fillTween_ = s_.kit.tweens.own(visit(), s_.kit.tweens.to(*fill, std::move(settle)));
  }
  std::vector<TextChange> changes;
  if (scoreChanged) {
    changes.push_back({scoreText_, commas(score)});
  }
  if (rankChanged) {
    changes.push_back({rankText_, rank});
  }
  if (percentChanged) {
    changes.push_back({percentText_, percent});
  }
  // The callback first stores the new values, because setScoreFontSize picks its starting size
  // from rememberedScore_. The row is placed last, as its width depends on the font size. The
  // values are captured so that what is remembered matches what was put on screen, even if
  // progress has moved on.
  swapTexts(
      s_.kit, visit(), std::move(changes), [this] { return isActive; },
      [this, score, rank, percent, scoreChanged, rankChanged, percentChanged] {
        if (scoreChanged) {
          rememberedScore_ = score;
        }
        if (rankChanged) {
          rememberedRank_ = rank;
        }
        if (percentChanged) {
          rememberedPercent_ = percent;
        }
        setScoreFontSize();
        placeScorePanel(true);
      });
}

void QuestPlayScene::buildBottomBar(platform::Group& view) {
  const core::ScreenGeometry& g = s_.kit.geometry;
  // The bar is centred on the screen's bottom edge, or 50 above it with a banner, so its upper
  // half is the part left for the counters and boosts. A quarter of its height above the centre is
  // the middle of that half.
  auto bar = newPlayBar(view, s_.kit, kBottomBarHeight, g.BL.y - (bannerMayShow_ ? 50 : 0), false);
  bottomBar_ = bar;
  counters_ = std::make_unique<TouchesAndLines>(*bar, s_.kit);
  // Every item a quarter of the bar's height above its centre.
  const double y = -kBottomBarHeight / 4;
  buildBoosts(*bar, y);
}

// Puts the title back to full scale and visible, with the text and stars of the current puzzle. It
// needs puzzleNum_ and size_ to be up to date.
void QuestPlayScene::resetTitle() {
  auto* title = title_.get();
  auto* text = titleText_.get();
  if (title == nullptr || text == nullptr) {
    return;
  }
  title->xScale = title->yScale = 1;
  title->isVisible = true;
  text->setText("puzzle " + std::to_string(puzzleNum_) + " (" + std::to_string(size_) + "x" +
                std::to_string(size_) + ")");
  double x = text->width() / 2;
  text->x = 0;
  for (std::size_t i = 0; i < titleStars_.size(); ++i) {
    if (auto* star = titleStars_[i].get()) {
      star->x = x + 7 + static_cast<double>(i) * 10;
      star->y = 0;
    }
  }
  // Centred as a whole, its lower edge 4 above the bottom bar.
  const core::ScreenGeometry& g = s_.kit.geometry;
  // Room for three stars is counted even while they are hidden, so the title does not shift when
  // one appears. A text 100 wide gives 137 in all: the group sits 18.5 left of the centre and the
  // stars are at 57, 67 and 77 inside it.
  const double width = text->width() + 7 + 10 * 3;
  title->x = g.C.x - width / 2 + text->width() / 2;
  title->y = g.BL.y - kBottomBarHeight / 2 - (bannerMayShow_ ? 50 : 0) - 4 - text->height() / 2;
  setStars();
}

// Shows the best result ever reached on this puzzle, not that of the latest solve. Only stars
// whose visibility is wrong are animated, so calling it again leaves the others alone. A best of 2
// shows the first two, after 133 and 266 ms.
void QuestPlayScene::setStars() {
  const int best = s_.play.progress.getPuzzleStats(packID_, puzzleNum_).numStars;
  for (std::size_t i = 0; i < titleStars_.size(); ++i) {
    auto* star = titleStars_[i].get();
    if (star == nullptr) {
      continue;
    }
    const bool earned = static_cast<int>(i) < best;
    if (earned && !star->isVisible) {
      star->xScale = star->yScale = 0.4;
      s_.kit.animation.show(star, {.delay = 133.0 * static_cast<double>(i + 1)});
    } else if (!earned && star->isVisible) {
      s_.kit.animation.hide(star);
    }
  }
}

int QuestPlayScene::titleStarsShown() const {
  int shown = 0;
  for (const auto& star : titleStars_) {
    shown += star.get() != nullptr && star->isVisible ? 1 : 0;
  }
  return shown;
}

// Does nothing until both the board and the bar exist. The figures come from the board's own
// counters, so the scene keeps no second count.
void QuestPlayScene::updateCounters(bool animate) {
  if (board_ && counters_) {
    counters_->update(board_->getStats().counters, animate);
  }
}

std::string QuestPlayScene::touchesShown() const {
  return counters_ ? counters_->touchesShown() : "";
}
std::string QuestPlayScene::linesShown() const {
  return counters_ ? counters_->linesShown() : "";
}
std::string QuestPlayScene::scoreShown() const {
  const auto* text = scoreText_.get();
  return text != nullptr ? text->text() : "";
}

// ---------------------------------------------------------------------------------------------------
// Lifecycle

void QuestPlayScene::willEnter(const Record& /*params*/) {
  // The entry runs on one timetable: the bars slide for 300 ms, the items on them pop up every 33
  // ms from 233 to 464, the board comes at 464 and the title at 531.
  ui::Animation& animation = s_.kit.animation;
  if (auto* bar = topBar_.get()) {
    ui::TweenOptions in;
    in.time = 300;
    in.transition = "outQuad";
    // With delta set the value is an offset from the bar's resting place: the top bar comes from
    // 75 above, the bottom bar from 225 below.
    in.set("y", -75).delta = true;
    s_.kit.tweens.own(visit(), s_.kit.tweens.from(*bar, in));
  }
  if (auto* bar = bottomBar_.get()) {
    ui::TweenOptions in;
    in.time = 300;
    in.transition = "outQuad";
    in.set("y", 225).delta = true;
    s_.kit.tweens.own(visit(), s_.kit.tweens.from(*bar, in));
  }
  auto pop = [&](platform::DisplayObject* object, double delay) {
    if (object != nullptr) {
      animation.show(object, {.delay = delay});
    }
  };
  pop(exitButton_.get(), 233);
  if (auto* score = scoreText_.get()) {
    pop(score->parent(), 266);
  }
  if (coinButton_ && coinButton_->widget()) {
    pop(coinButton_->widget().get(), 299);
  }
  if (counters_) {
    pop(counters_->touchesGroup(), 332);
    pop(counters_->linesGroup(), 365);
  }
  pop(clearButton_.get(), 398);
  pop(zapButton_.get(), 431);
  pop(hintButton_.get(), 464);
  if (auto* title = title_.get()) {
    // resetTitle left the title visible during create, so it is hidden here until its turn at 531
    // ms.
    title->isVisible = false;
  }
  visit().after(timers(), 464, [this] {
    if (board_) {
      board_->show();
      // Touches count only once the scene is entered.
      board_->setActive(false);
    }
  });
  visit().after(timers(), 531, [this] { s_.kit.animation.show(title_.get()); });
  // The scene schedules its own enter. Being a timer of the visit, it is dropped if the scene is
  // left before then.
  visit().after(timers(), kEnterAtMs, [this] { enter(Record::object()); });
}

// From here isActive is true, which onExit, leaveToPuzzleList and the delayed windows all test
// before acting.
void QuestPlayScene::enter(const Record& /*params*/) {
  isActive = true;
  s_.kit.storyboard.noteEntered();
  state_ = PlayState::playing;
  if (board_) {
    board_->setActive(true);
  }
  // A banner that may show at once makes the repeating timer below unnecessary, hence the early
  // return.
  if (bannerMayShow_ && s_.shouldDisplayAd && s_.shouldDisplayAd("banner")) {
    s_.ads.displayAd("banner", {}, visit().owner());
    return;
  }
  // Until a banner may show, ask again every 15 s while the visit lasts.
  visit().every(timers(), 15000, platform::Timers::kForever, [this](const platform::TimerEvent& event) {
    if (bannerMayShow_ && s_.shouldDisplayAd && s_.shouldDisplayAd("banner")) {
      s_.ads.displayAd("banner", {}, visit().owner());
      timers().cancel(event.handle);
    }
  });
}

// Clears isActive first, so that late callbacks testing it do nothing, then ends the visit before
// the parting animations start, so the entry tweens no longer pull at the same objects.
void QuestPlayScene::exit(const Record& params) {
  isActive = false;
  // The visit's timers, tweens and listeners end here; the coin button stops following the balance.
  visit().reset();
  coinButton_.reset();
  const double direction = record::number(params, "direction", 1);
  ui::Animation& animation = s_.kit.animation;
  if (board_) {
    board_->dismiss(static_cast<int>(direction));
  }
  animation.dismiss(title_.get(), {.direction = direction});
  slideBarsOut(s_.kit, topBar_.get(), bottomBar_.get());
  animation.dismiss(celebrationText_.get(), {.direction = direction});
  s_.ads.closeAd("rectangle");
  // Runs on the plain timers because it has to fire after the visit is over, and captures the ad
  // service instead of the scene for the same reason.
  timers().after(200, [ads = &s_.ads] { ads->closeAd("banner"); });
  exitSceneTransitionTime = 600;
}

// Renews the return route even when the scene is not active, since playNextPuzzle may have moved
// on from the puzzle that create stored there. Only an active scene goes on to change scenes, so a
// call after exit starts no second change.
void QuestPlayScene::leaveToPuzzleList() {
  Record next{{"logo", true}, {"packID", packID_}, {"puzzleNum", puzzleNum_}};
  platform::ReturnRoute& route = s_.kit.storyboard.returnRoute();
  route.returnToSceneParams = Record{{"nextSceneName", ui::scenes::puzzleSelect}, {"nextSceneParams", next}};
  if (!isActive) {
    return;
  }
  s_.kit.storyboard.gotoScene(ui::scenes::interstitialScene, {.currentScene = Record{{"direction", 1}},
                                                              .nextScene = route.returnToSceneParams});
}

// Refused during the entry and after a solve. An untouched try is left at once with its energy
// returned; a started one asks first, and names the price of playing again.
void QuestPlayScene::onExit() {
  if (!isActive || state_ == PlayState::transitioning || state_ == PlayState::solved) {
    return;
  }
  // Used by both ways out: handed to consumeItem with its sign reversed, so a price of 2 goes in
  // as -2 and is given back, or shown in the question.
  const double price = cost(size_);
  if (board_ && !board_->getStats().hasStarted) {
    // Nothing touched yet on this try: the energy comes back and nothing is asked.
    s_.play.iap.consumeItem({.itemID = "energy", .value = -price});
    leaveToPuzzleList();
    return;
  }
  auto content = platform::newGroup();
  content->insert(s_.kit.graphicText.make(
      {.text = "you will need " + commas(price) + " " +
               ui::inlineImageToken(
                   {.key = "energy", .xScale = 0.6, .yScale = 0.6, .yOffset = -0.05, .widthFactor = 0.625}) +
               " to play again",
       .fontSize = 17,
       .fillColor = s_.kit.colors.header().normal}));
  ui::WindowOptions options;
  options.title = "are you sure?";
  options.content = windowContent(content, 270, 40);
  options.buttons.push_back({.label = "exit", .key = "button_long", .colorKey = "dark", .onTap = [this] {
                               leaveToPuzzleList();
                               return true;
                             }});
  auto window = s_.kit.windows.make(std::move(options));
  window_ = window;
  window->show();
  dispatchPopupEvent(s_.play.bus, "display", "Confirm Exit");
}

// Swaps in the current puzzle on the same board. The title text changes at 300 ms, the board loads
// at 500 and the title pops up at 567, as the inner delay counts from the outer one. Play mode is
// set before loading, so the new puzzle does not open in zap mode, and the counters are read after
// it, so they are the new board's.
void QuestPlayScene::showPuzzle() {
  state_ = PlayState::playing;
  mergeAnalytics();
  visit().after(timers(), 300, [this] { resetTitle(); });
  visit().after(timers(), 500, [this] {
    setBoardMode("play");
    loadPuzzle();
    if (board_) {
      board_->show();
    }
    visit().after(timers(), 67, [this] { s_.kit.animation.show(title_.get()); });
    dispatchDisplayed();
    updateCounters(false);
  });
}

// After the last puzzle of the pack there is no next one, so it goes back to the list. Otherwise
// the number changes first and the size is looked up from it, both before showPuzzle, which reads
// them for the title, the analytics and the loading.
void QuestPlayScene::playNextPuzzle() {
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  if (pack == nullptr || puzzleNum_ >= pack->numPuzzles()) {
    leaveToPuzzleList();
    return;
  }
  if (board_) {
    board_->dismiss(-1);
  }
  s_.kit.animation.dismiss(title_.get(), {.direction = -1});
  puzzleNum_ = std::min(puzzleNum_ + 1, pack->numPuzzles());
  size_ = puzzle::AppData::getPuzzleSize(packID_, puzzleNum_).value_or(size_);
  showPuzzle();
}

// Starts the same puzzle over. The hint is nudged only if the last solve earned fewer than the
// maximum stars and the coins cover its price; without a recorded solve it is not.
void QuestPlayScene::retryPuzzle() {
  const bool belowThree = solve_ && solve_->stars < puzzle::AppData::scoring.maxStars;
  state_ = PlayState::playing;
  if (board_) {
    board_->reset();
    board_->setActive(true);
  }
  setBoardMode("play");
  updateCounters(false);
  nudge("hint", belowThree && coins() >= price("hint"));
}

// Switches the board's mode and keeps the zap button's colours in step, so go through this method
// instead of calling the board directly.
void QuestPlayScene::setBoardMode(const std::string& mode) {
  if (!board_) {
    return;
  }
  board_->setMode(mode);
  if (auto* zap = zapButton_.get()) {
    if (mode == "zap") {
      // In zap mode both colours are the "over" one, so the button looks pressed. They are set 1
      // ms later, once the current event has been handled, and the button is fetched again because
      // it may be gone by then.
      visit().after(timers(), 1, [this] {
        if (auto* button = zapButton_.get()) {
          button->setFillColors(s_.kit.colors.navButton().dark.bkg.over,
                                s_.kit.colors.navButton().dark.bkg.over);
        }
      });
    } else {
      zap->setFillColors(s_.kit.colors.navButton().dark.bkg.normal, s_.kit.colors.navButton().dark.bkg.over);
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// The board's reports

void QuestPlayScene::onBoardEvent(const puzzle::BoardEvent& event) {
  switch (event.type) {
    case BoardEventType::edge: {
      updateCounters(true);
      // Suggests clearing when a try has gone long. With the fallback values and a lines limit of
      // 12, that is from the 5th touch or the 19th draw, as 12 * 1.5 = 18 must be exceeded. nudge
      // is called with false too, so it also learns when the condition no longer holds.
      const Record& clear = s_.play.appConfig.at({"boosts", "clear", "nudge"});
      const double touches = record::number(clear, "touches", 5);
      const double drawFactor = record::number(clear, "drawFactor", 1.5);
      nudge("clear", coins() >= price("clear") && (event.counters.numTouches >= touches ||
                                                   event.counters.numDraws > linesLimit_ * drawFactor));
      break;
    }
    case BoardEventType::mistakeDisplayed:
      // Zap is suggested only while full stars are still in reach: these are the same two tests
      // that rateSolve uses.
      nudge("zap", coins() >= price("zap") && event.counters.numTouches <= 1 &&
                       event.counters.numDraws <= linesLimit_);
      break;
    case BoardEventType::cell:
      onZapped();
      break;
    case BoardEventType::started:
      onStarted();
      break;
    case BoardEventType::solution:
      onSolution(event);
      break;
    default:
      break;
  }
}

void QuestPlayScene::onStarted() {
  // Asked before the puzzle's own event goes out below, because that event could otherwise make
  // the second test true and suppress the report for the mode.
  if (!s_.play.stats.eventDidOccur("Gameplay Quest Mode Started") &&
      !s_.play.stats.eventDidOccur("Gameplay Quest Mode Puzzle Started")) {
    gameplay("", "Started");
  }
  gameplay("Puzzle", "Started",
           Record{{"Previously Solved", s_.play.progress.isSolved(packID_, puzzleNum_)}});
  s_.play.progress.incTries(packID_, puzzleNum_);
}

// One star for solving, one for at most a single touch and one for staying within the limit, so 1
// to 3. With a limit of 12, one touch and 12 draws earn 3, two touches and 12 draws earn 2, two
// touches and 13 draws earn 1.
int QuestPlayScene::rateSolve(int numTouches, int numDraws, int linesLimit) {
  return 1 + (numTouches <= 1 ? 1 : 0) + (numDraws <= linesLimit ? 1 : 0);
}

// Builds the analytics values of one solve. A missing solution length counts as 0, so its ratios
// are 0 and the difference equals the draws. Ratios go in steps of 0.05: 7 draws for a length of 6
// are reported as 1.15.
Record QuestPlayScene::solveParams(const puzzle::BoardEvent& event, bool previouslySolved, int stars) {
  const puzzle::BoardCounters& c = event.counters;
  const int seconds = static_cast<int>(std::round(event.numSeconds));
  const int length = event.solutionLength.value_or(0);
  auto ratio = [](double over, double under) {
    // Nothing drawn (a hint solved it) or no solution length: the ratio is 0, not a division by 0.
    return under > 0 ? core::plimLib::roundToNearest(over / under, 0.05) : 0.0;
  };
  return Record{{"Tries Spent on Puzzle", c.numTries},
                {"Time Spent on Puzzle", seconds},
                {"Time Spent on Puzzle Range",
                 std::to_string(5 * (seconds / 5) + 1) + "-" + std::to_string(5 * (seconds / 5 + 1))},
                {"Touches Used on Puzzle", c.numTouches},
                {"Previously Solved", previouslySolved},
                {"Stars Earned on Puzzle", stars},
                {"Hints Used on Puzzle", c.numHints},
                {"Zaps Used on Puzzle", c.numZaps},
                {"Draws Used on Puzzle", c.numDraws},
                {"Solution Length", length},
                {"Erases Used / Draws Used", ratio(c.numErases, c.numDraws)},
                {"Erases Used / Solution Length", ratio(c.numErases, length)},
                {"Draws Used / Solution Length", ratio(c.numDraws, length)},
                {"Draws Used - Solution Length", c.numDraws - length}};
}

// Settles a solve in a fixed order: rate it, note the old values, register it, pay, then choose
// what to show. The windows come after a delay, so everything they need is stored in solve_.
void QuestPlayScene::onSolution(const puzzle::BoardEvent& event) {
  state_ = PlayState::solved;
  // No second solve of this try: the board waits for a retry or the next puzzle.
  if (board_) {
    board_->setActive(false);
  }
  setBoardMode("play");
  puzzle::Progress& progress = s_.play.progress;
  SolveValues v;
  v.numTouches = event.counters.numTouches;
  v.numDraws = event.counters.numDraws;
  v.stars = rateSolve(v.numTouches, v.numDraws, linesLimit_);
  // Read before registerSolve, so that it tells about earlier solves and not this one; the old
  // best and the old score below are taken early for the same reason.
  const bool previously = progress.isSolved(packID_, puzzleNum_);
  gameplay("Puzzle", "Solved", solveParams(event, previously, v.stars));
  s_.play.bus.dispatch(Record{{"name", "stats"}, {"event", "Puzzle Solved"}});

  v.oldBest = progress.getPuzzleStats(packID_, puzzleNum_).numStars;
  v.oldScore = progress.getScore().value_or(0);
  v.result = progress.registerSolve(packID_, puzzleNum_, v.stars);
  // Never below the old best, so a weaker repeat cannot look like a step down.
  v.newBest = std::max(progress.getPuzzleStats(packID_, puzzleNum_).numStars, v.oldBest);
  setStars();

  const puzzle::SizeInfoEntry& info = puzzle::AppData::puzzleSizeInfo(size_);
  // coinsPerStar holds the total due for a best result, not the price of each star, so only the
  // difference is paid. With totals of 2, 5 and 10, going from one star to three pays 8, a first
  // solve with two stars pays 5, and an equal result pays nothing. A best of 0 has no entry and is
  // worth 0.
  auto coinsFor = [&info](int best) {
    return best <= 0 ? 0 : info.coinsPerStar[static_cast<std::size_t>(best - 1)];
  };
  v.coinGain = std::max(0, coinsFor(v.newBest) - coinsFor(v.oldBest));
  // Depends on this solve's stars, not on the best, so a repeat with full stars gets its energy
  // back as well.
  v.energyRefund = v.stars == puzzle::AppData::scoring.maxStars ? cost(size_) : 0;
  // Paid here, once: the windows that follow only show it, and leaving during them loses nothing.
  if (v.coinGain > 0) {
    s_.play.iap.consumeItem({.itemID = "coin", .value = -static_cast<double>(v.coinGain), .reason = "earn"});
  }
  if (v.energyRefund > 0) {
    s_.play.iap.consumeItem({.itemID = "energy", .value = -v.energyRefund});
  }
  solve_ = v;

  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  bool followUpAllowed = true;
  const std::string progressed =
      "Gameplay Quest Mode Pack Progressed " + packID_ + " " + std::to_string(size_);
  // Counted after registerSolve, so this solve is included. The null test must stay first, since
  // the next line reads the pack, and the event test limits the report to one for each pack and
  // size.
  if (pack != nullptr &&
      progress.getPackStats(packID_, size_).numSolved == pack->numPuzzlesBySize.at(size_) &&
      !s_.play.stats.eventDidOccur(progressed)) {
    followUpAllowed = false;
    sizeCompletePending_ = true;
    gameplay("Pack", "Progressed", Record::object(), packID_ + " " + std::to_string(size_));
  }
  // A promotion replaces the plain solved window: the title is hidden, and the callback given to
  // celebratePromotion updates the score panel and then opens the promotion window.
  if (v.result.didEarnPromotion) {
    followUpAllowed = false;
    gameplay("Promotion", "Earned");
    visit().after(timers(), kSolvedWindowDelayMs, [this] {
      if (!isActive) {
        return;
      }
      s_.kit.animation.hide(title_.get());
      celebratePromotion([this] {
        updateScore();
        const core::ScreenGeometry& g = s_.kit.geometry;
        s_.kit.effects.blinkBorder(
            {.key = "symbol_star",
             .group = &view(),
             .scene = this,
             .maxObj = 10,
             .minScale = 0.8,
             .maxScale = 1.25,
             .count = 3,
             .bounds = ui::BlinkBounds{g.C.x - 120, g.C.y - 50, g.C.x + 120, g.C.y + 50}});
        showPromotionWindow();
      });
    });
  } else {
    visit().after(timers(), kSolvedWindowDelayMs, [this] {
      if (isActive) {
        showSolvedWindow();
      }
    });
  }
  // Reaching the threshold, 200 if not configured, announces the mode; the event test prevents a
  // repeat on later solves.
  const double unlockAt = s_.play.appConfig.number({"pointsToUnlockTimeMode"}, 200);
  if (progress.getScore().value_or(0) >= unlockAt &&
      !s_.play.stats.eventDidOccur("Gameplay Time Mode Lock Unlocked")) {
    s_.play.bus.dispatch(Record{{"name", "gameplay"},
                                {"mode", "Time Mode"},
                                {"topic", "Lock"},
                                {"event", "Unlocked"},
                                {"params", Record{{"Reason", "score"}}}});
    // Put on the plain timers, so the message still comes if the player leaves within 750 ms; only
    // the alerts object is captured.
    timers().after(750, [alerts = &s_.kit.alerts] {
      alerts->show({.message = "congratulations!  you've unlocked competitive play mode!"});
    });
  }
  const std::string completed = "Gameplay Quest Mode Pack Completed " + packID_;
  // Counts the whole pack, whereas the test further up counts one size. The last open puzzle can
  // satisfy both, and then both events are sent.
  if (pack != nullptr && progress.getPackStats(packID_).numSolved == pack->numPuzzles() &&
      !s_.play.stats.eventDidOccur(completed)) {
    gameplay("Pack", "Completed", Record::object(), packID_);
    timers().after(750, [alerts = &s_.kit.alerts] {
      alerts->show({.message = "congratulations!  you solved all of the puzzles in this pack!"});
    });
    followUpAllowed = false;
  }
  // Left out when a size or the pack was completed or a promotion earned, so no feedback request
  // or ad is added to those moments.
  if (followUpAllowed) {
    followUp();
  }
}

// Offers at most one extra after a solve. The feedback request comes first and returns, so no
// interstitial is scheduled with it. The service callbacks are optional and are tested before they
// are called.
void QuestPlayScene::followUp() {
  if (s_.play.appConfig.text({"feedback", "location"}, "gameplay") == "gameplay" &&
      s_.shouldRequestFeedback && s_.shouldRequestFeedback() && s_.isNetworkAvailable &&
      s_.isNetworkAvailable()) {
    visit().after(timers(), kFeedbackDelayMs, [this] {
      if (isActive && s_.showFeedbackPopup) {
        s_.showFeedbackPopup();
      }
    });
    return;
  }
  const Record& scenes = s_.play.appConfig.at({"ads", "interstitials", "scenes"});
  // An ad needs this scene's name in the configured list; a value that is not an array means no
  // ad.
  const bool listed = scenes.is_array() && std::any_of(scenes.begin(), scenes.end(), [](const Record& name) {
                        return name.is_string() && name.get<std::string>() == kName;
                      });
  if (!listed || !s_.shouldDisplayAd || !s_.shouldDisplayAd("interstitial")) {
    return;
  }
  // Only while the solved board waits: a retry or the next puzzle before then cancels the ad.
  auto stillSolved = [this] { return isActive && state_ == PlayState::solved; };
  visit().after(timers(), kBannerCloseDelayMs, [this, stillSolved] {
    if (stillSolved()) {
      s_.ads.closeAd("banner");
    }
  });
  visit().after(timers(), kInterstitialDelayMs, [this, stillSolved] {
    if (!stillSolved()) {
      return;
    }
    s_.ads.displayAd("interstitial",
                     {.listener =
                          [this](const contracts::AdResult& result) {
                            using contracts::AdStatus;
                            // The solved state gives way to the ad state while the ad is up, and a
                            // terminal status puts it back.
                            if (result.status == AdStatus::displayed) {
                              state_ = PlayState::ad;
                              return;
                            }
                            // Other passing statuses are ignored. A terminal one asks for the
                            // banner again, whether or not the ad was ever displayed.
                            if (!contracts::isTerminal(result.status)) {
                              return;
                            }
                            // A retry or the next puzzle taken meanwhile stays in play.
                            if (state_ == PlayState::ad) {
                              state_ = PlayState::solved;
                            }
                            visit().after(timers(), kBannerBackDelayMs, [this] { showBannerAfterAd(); });
                          }},
                     visit().owner());
  });
}

// Tests everything again because it runs after a delay. bannerMayShow_ is needed too: without it
// the layout has kept no room for a banner.
void QuestPlayScene::showBannerAfterAd() {
  if (isActive && bannerMayShow_ && s_.shouldDisplayAd && s_.shouldDisplayAd("banner")) {
    s_.ads.displayAd("banner", {}, visit().owner());
  }
}

}  // namespace zarnick::play
