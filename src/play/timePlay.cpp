/*
 * Runs a timed round of puzzles, from building the screen through the countdown, solves, pauses
 * and replays to leaving it. create builds everything and loads the first puzzle, willEnter slides
 * the controls in, and enter leads through the introductory popups to the countdown, after which
 * the clock and board go live. From then on a frame callback drains timeLeft_ while board events
 * drive scoring, and each solve books a bonus and queues the next puzzle. state_ and isActive are
 * shared by nearly every delayed callback, which checks them again before acting because the
 * player may have paused or left meanwhile. exit drops the frame and system subscriptions and
 * resets the visit, which ends the waits tied to it.
 */
#include "play/timePlay.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

#include "core/plimLib.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;
using puzzle::BoardEventType;
using puzzle::Difficulty;

namespace {

// Falls back to "0" when formatNum gives no result, so a label never ends up empty.
std::string whole(double value) {
  return core::plimLib::formatNum(value, 0).value_or("0");
}

}  // namespace

TimePlayScene::TimePlayScene(TimePlayServices services) : s_(std::move(services)) {}

// Rounds up, so a started second still shows: 9.2 left reads as 10, and the clock reaches zero
// only when the time is gone. The tiny subtraction keeps floating-point drift from adding a
// second, as 60.0000000001 would otherwise become 61. Negative input counts as 0.
std::string TimePlayScene::clockText(double seconds) {
  return core::plimLib::secondsToClock(std::ceil(std::max(seconds, 0.0) - 1e-9));
}

// The result is 1 to 3: one star for solving, one for at most one touch, one for staying within
// linesLimit. With a limit of 10, one touch and 12 draws give 1 + 1 + 0 = 2. Zero touches and zero
// draws, as when a hint solves the puzzle, meet both conditions.
int TimePlayScene::rateSolve(int numTouches, int numDraws, int linesLimit) {
  return 1 + (numTouches <= 1 ? 1 : 0) + (numDraws <= linesLimit ? 1 : 0);
}

// Sends one "gameplay" record over the bus. The "params" key is left out altogether when there are
// none, so listeners must not count on it being there.
void TimePlayScene::gameplay(const std::string& topic, const std::string& event, Record params) {
  Record e{{"name", "gameplay"}, {"mode", "Time Mode"}, {"topic", topic}, {"event", event}};
  if (!params.empty()) {
    e["params"] = std::move(params);
  }
  s_.play.bus.dispatch(e);
}

// Sound is optional for this scene: with no sound service the call does nothing, so callers need
// no check of their own.
void TimePlayScene::playSound(const std::string& name, double volume) const {
  if (s_.sounds != nullptr) {
    s_.sounds->play(name, volume);
  }
}

// ---------------------------------------------------------------------------------------------------
// Set-up

void TimePlayScene::create(platform::Group& view, const Record& params) {
  s_.play.log.log(s_.play.appLog, "Gameplay screen displayed");
  view_ = std::static_pointer_cast<platform::Group>(view.shared_from_this());
  // Together these two block input until the scene is running: the exit button refuses to act
  // while transitioning, and the pause button needs isActive. enter sets isActive, and the end of
  // the countdown sets the state to playing.
  state_ = PlayState::transitioning;
  isActive = false;

  timeModeID_ = record::text(params, "timeModeID");
  // An unknown or absent ID falls back to "s_4". The entry is dereferenced right after, here and
  // again in loadRoundPuzzle, so the mode table must hold "s_4" and timeModeID_ must name an
  // existing entry from here on.
  const puzzle::TimeModeEntry* mode = puzzle::AppData::timeMode(timeModeID_);
  if (mode == nullptr) {
    timeModeID_ = "s_4";
    mode = puzzle::AppData::timeMode(timeModeID_);
  }
  size_ = mode->puzzleSizes.empty() ? 4 : mode->puzzleSizes.front();
  timeLimitKey_ = mode->timeLimitKey;
  const auto& limits = puzzle::AppData::timeLimits();
  const auto limit = limits.find(timeLimitKey_);
  // Without an entry for the key the round lasts 60 seconds, which agrees with the "one minute"
  // that enter puts in its message in the same case.
  timeLimit_ = limit != limits.end() ? limit->second.seconds : 60;
  showDares_ = record::truthy(params, "showDares");
  // Asked once and kept, because the layout depends on it: the bottom bar moves up by 50 to leave
  // room, and showBanner must not show a banner for which no room was left.
  bannerMayShow_ = s_.adPolicy.mayDisplayAd && s_.adPolicy.mayDisplayAd("banner");

  // leaveToSizeSelect reads this route back, so it has to be set before the exit button can be
  // used.
  s_.kit.storyboard.returnRoute() = platform::ReturnRoute{
      ui::scenes::interstitialScene, Record{{"direction", 1}},
      Record{{"nextSceneName", ui::scenes::sizeSelectTime}, {"nextSceneParams", Record{{"logo", true}}}}};
  s_.kit.storyboard.setSceneParams(Record{{"Time Mode", timeModeID_},
                                          {"Puzzle Style", mode->style},
                                          {"Puzzle Size", size_},
                                          {"Time Limit", timeLimit_},
                                          {"Skin", s_.kit.skins.getActiveSkin()}});

  // The whole round state is set here rather than left to member defaults, so a start never
  // depends on what the object held before. A replay does not come through here; a new per-round
  // field must also be reset in startRound.
  roundSolves_ = roundScore_ = 0;
  isNewBest_ = postRewarded_ = tweetRewarded_ = false;
  timeLeft_ = timeLimit_;
  pendingBonus_ = 0;
  hintPuzzles_ = zapPuzzles_ = timeExtendsUsed_ = 0;
  hiddenBoosts_.clear();
  boostButtons_.clear();
  moreGamesBadges_.clear();
  moreGamesButton_ = {};
  lastRoundScore_.reset();
  consecutiveDifficult_ = 0;
  started_ = false;
  round_ = 1;
  resultsRound_ = 0;
  resultsShown_ = 0;
  indicatorOn_ = false;
  isBouncing_ = false;
  rows_.clear();
  gameplay("Round", "Started");
  s_.play.progress.incTimeModeTries(timeModeID_);

  const core::ScreenGeometry& g = s_.kit.geometry;
  const ui::Colors colors(s_.kit.skins);
  auto background = view.insert(platform::newRect(g.W, g.H));
  background->x = g.C.x;
  background->y = (g.UL.y + g.BL.y) / 2;
  background->fill = colors.bkg();
  const double bottomBarY = g.BL.y - (bannerMayShow_ ? 50 : 0);
  // Halfway between the lower edge of the top bar and a point half a bottom bar's height above
  // bottomBarY. The board, the countdown words and the pause overlay all use this height, so they
  // appear in the same place.
  middleY_ = ((g.UL.y + kTopBarHeight) + (bottomBarY - kBottomBarHeight / 2)) / 2;

  puzzle::BoardOptions options;
  options.listener = [this](const puzzle::BoardEvent& event) { onBoardEvent(event); };
  options.numColors = mode->numColors;
  if (!s_.boards.isInitialized()) {
    s_.boards.initialize();
  }
  board_ = s_.boards.newBoard(options);
  view.insert(board_);
  // The board takes no input until revealBoard turns it on at the end of the countdown.
  board_->setActive(false);
  placeBoard();

  buildTopBar(view);
  buildBottomBar(view);
  buildCountdown(view);
  buildResults(view);
  buildPauseOverlay(view);

  // Comes after buildBottomBar because loading sets the board to play mode, which also recolours
  // the zap button. Loading now, behind the popups and the countdown, leaves revealBoard with
  // nothing to do but show the finished puzzle.
  loadRoundPuzzle();
  // The order matters: the board goes to the back first and the background then goes behind it.
  // The other way round the background would cover the board.
  board_->toBack();
  background->toBack();
}

void TimePlayScene::placeBoard() {
  if (board_) {
    board_->x = s_.kit.geometry.C.x;
    board_->y = middleY_;
  }
}

void TimePlayScene::buildTopBar(platform::Group& view) {
  const core::ScreenGeometry& g = s_.kit.geometry;
  auto bar = newPlayBar(view, s_.kit, kTopBarHeight, g.UL.y + kTopBarHeight / 2, true);
  topBar_ = bar;
  exitButton_ = newExitButton(*bar, s_.kit, s_.sounds, [this] { leaveToSizeSelect(); });
  buildTimePanel(*bar);
  coinButton_ = s_.play.coins.newButton();
  if (coinButton_ && coinButton_->widget()) {
    const auto& widget = coinButton_->widget();
    bar->insert(widget);
    // Right-aligns the coin widget with a gap of 1 to the bar's edge. On a screen 320 wide, a
    // widget of 60 is centred at 160 - 1 - 30 = 129 and ends at 159.
    widget->x = g.W / 2 - 1 - widget->width() / 2;
  }
}

void TimePlayScene::buildTimePanel(platform::Group& bar) {
  const ui::Colors colors(s_.kit.skins);
  auto fonts = s_.kit.stage.fonts();
  auto panel = bar.insert(platform::newGroup());
  timePanel_ = panel;
  auto label = [&](const std::string& text, double size, const platform::Color& color) {
    auto t =
        panel->insert(platform::newText(fonts, TextOptions{text, "vadovezad", size, 0, TextAlign::center}));
    t->fill = color;
    return t;
  };
  scoreLabel_ = label("score", 12, colors.subheader().normal);
  scoreText_ = label("0", 18, colors.header().normal);
  timeLabel_ = label("time", 12, colors.subheader().normal);
  auto time = label(clockText(timeLimit_), 18, colors.header().normal);
  timeText_ = time;
  // These record what the two texts now say. updateTimePanel compares against them to decide
  // whether a text has to be swapped.
  shownScore_ = 0;
  shownTime_ = timeLimit_;
  // Must be measured before placeElements, which lays out the row with this width instead of the
  // clock's current one.
  timeOrigWidth_ = time->width();
  placeElements(false);
  const double rowY = kTimePanelRowY;
  if (const ui::TextureSet* atlas = s_.kit.textures.main()) {
    auto border = atlas->newImage("progress_border");
    auto fill = atlas->newImage("progress_fill");
    // The bar needs both images. If either is missing the two handles stay unset, and updateFill
    // and bounceFill then return at once while the clock itself works as usual.
    if (border && fill) {
      panel->insert(border);
      panel->insert(fill);
      border->fill = colors.progressBorder();
      fill->fill = colors.progressFill();
      // Stacks the bar under the row: down half the clock's height to its lower edge, then a gap
      // of 1.5, then half the border's height because images are placed by their centre.
      border->y = fill->y = rowY + time->height() / 2 + 1.5 + border->height() / 2;
      border_ = border;
      fill_ = fill;
      fillFraction_ = 1;
      fill->xScale = 1;
      fill->x = 0;
    }
  }
}

void TimePlayScene::buildBottomBar(platform::Group& view) {
  const core::ScreenGeometry& g = s_.kit.geometry;
  auto bar = newPlayBar(view, s_.kit, kBottomBarHeight, g.BL.y - (bannerMayShow_ ? 50 : 0), false);
  bottomBar_ = bar;
  counters_ = std::make_unique<TouchesAndLines>(*bar, s_.kit);
  platform::ButtonOptions b = ui::navButtonOptions(s_.kit.textures, s_.kit.skins,
                                                   {.frame = "button",
                                                    .colorKey = "light",
                                                    .fallbackWidth = 72,
                                                    .fallbackHeight = 36,
                                                    .click = s_.sounds});
  b.label = "pause";
  b.fontSize = 15;
  b.onRelease = [this](platform::Button&, const platform::TouchEvent&) {
    if (!isActive) {
      return;
    }
    // One button toggles both ways. It acts only in the playing and paused states, so a press
    // during the countdown, after a solve or on the results is ignored, and so is one while the
    // board is not ready.
    if (state_ == PlayState::playing && board_ && board_->isReady) {
      showPauseOverlay();
    } else if (state_ == PlayState::paused) {
      hidePauseOverlay();
    }
  };
  auto pause = bar->insert(platform::newButton(s_.kit.stage, std::move(b)));
  pause->userData["id"] = "buttonPause";
  pause->x = counters_->rightEdge() + 8 + pause->width() / 2;
  pause->y = -kBottomBarHeight / 4;
  pauseButton_ = pause;
  buildBoosts(*bar);
}

// The words get no position here: showCountdown places and resets them at each start, since the
// same three objects serve replayed rounds too.
void TimePlayScene::buildCountdown(platform::Group& view) {
  const ui::Colors colors(s_.kit.skins);
  auto group = view.insert(platform::newGroup());
  group->isVisible = false;
  auto text = [&](const char* t, double size) {
    auto label = group->insert(
        platform::newText(s_.kit.stage.fonts(), TextOptions{t, "vadovezad", size, 0, TextAlign::center}));
    label->fill = colors.header().normal;
    label->isVisible = false;
    return label;
  };
  ready_ = text("ready", 32);
  set_ = text("set", 32);
  go_ = text("go", 48);
  countdown_ = group;
}

void TimePlayScene::buildPauseOverlay(platform::Group& view) {
  const ui::Colors colors(s_.kit.skins);
  auto overlay = view.insert(platform::newGroup());
  overlay->x = s_.kit.geometry.C.x;
  overlay->y = middleY_;
  overlay->isVisible = false;
  auto paused = overlay->insert(
      platform::newText(s_.kit.stage.fonts(), TextOptions{"paused", "vadovezad", 48, 0, TextAlign::center}));
  paused->fill = colors.header().normal;
  // The button exists only if the policy allows it at this moment. Without it "paused" stays in
  // the middle of the overlay; with it the word moves up 30 and the button sits 30 below the
  // middle.
  if (s_.adPolicy.canShowMoreGames && s_.adPolicy.canShowMoreGames()) {
    paused->y = -30;
    platform::ButtonOptions b = ui::navButtonOptions(s_.kit.textures, s_.kit.skins,
                                                     {.frame = "button_long",
                                                      .colorKey = "dark",
                                                      .fallbackWidth = 140,
                                                      .fallbackHeight = 40,
                                                      .click = s_.sounds});
    b.label = "more games";
    b.onRelease = [this](platform::Button&, const platform::TouchEvent&) {
      if (!isActive) {
        return;
      }
      if (s_.adPolicy.showMoreGames) {
        s_.adPolicy.showMoreGames();
      }
      // The tap itself may have used the badge up.
      updateMoreGamesBadges();
    };
    auto more = overlay->insert(platform::newButton(s_.kit.stage, std::move(b)));
    more->userData["id"] = "buttonMoreGames";
    more->y = 30;
    moreGamesButton_ = more;
    // The badge in the button's lower right corner: the number is the one of the moment the scene was
    // made; whether it shows is asked again each time the overlay shows.
    auto badge = platform::newGroup();
    if (const ui::TextureSet* atlas = s_.kit.textures.main()) {
      if (auto image = atlas->newImage("badge")) {
        image->xScale = image->yScale = 0.75;
        image->fill = colors.badge().bkg;
        badge->insert(image);
      }
    }
    const std::string number = s_.adPolicy.getMoreGamesBadgeNum ? s_.adPolicy.getMoreGamesBadgeNum() : "";
    auto label = badge->insert(
        platform::newText(s_.kit.stage.fonts(), TextOptions{number, "vadovezad", 16, 0, TextAlign::center}));
    label->fill = colors.badge().label;
    badge->x = more->width() / 2;
    badge->y = more->height() / 2;
    more->insert(badge);
    moreGamesBadges_.emplace_back(badge);
    updateMoreGamesBadges();
  }
  pauseOverlay_ = overlay;
}

// The policy is asked once per call, so the badges all agree. A missing callback counts as not
// due, and a badge that no longer exists is skipped.
void TimePlayScene::updateMoreGamesBadges() {
  const bool due = s_.adPolicy.shouldShowMoreGamesBadge && s_.adPolicy.shouldShowMoreGamesBadge();
  for (const auto& handle : moreGamesBadges_) {
    if (auto* badge = handle.get()) {
      badge->isVisible = due;
    }
  }
}

// ---------------------------------------------------------------------------------------------------
// Lifecycle

void TimePlayScene::willEnter(const Record& /*params*/) {
  // The tweens run from an offset to the place each bar already has: the top bar comes down from
  // 75 above, the bottom bar up from 225 below. The buttons then pop in one by one, 33 ms apart.
  for (auto [bar, dy] : {std::pair{topBar_.get(), -75.0}, std::pair{bottomBar_.get(), 225.0}}) {
    if (bar != nullptr) {
      ui::TweenOptions in;
      in.time = 300;
      in.transition = "outQuad";
      in.set("y", dy).delta = true;
      s_.kit.tweens.own(visit(), s_.kit.tweens.from(*bar, in));
    }
  }
  auto pop = [&](platform::DisplayObject* object, double delay) {
    if (object != nullptr) {
      s_.kit.animation.show(object, {.delay = delay});
    }
  };
  pop(exitButton_.get(), 233);
  pop(timePanel_.get(), 266);
  if (coinButton_ && coinButton_->widget()) {
    pop(coinButton_->widget().get(), 299);
  }
  if (counters_) {
    pop(counters_->touchesGroup(), 332);
    pop(counters_->linesGroup(), 365);
  }
  pop(pauseButton_.get(), 398);
  pop(boostButton("clear"), 431);
  pop(boostButton("timeExtend"), 464);
  pop(boostButton("zap"), 497);
  pop(boostButton("hint"), 530);
  // Tied to the visit, like most waits in this scene, so leaving before it fires means enter does
  // not run.
  visit().after(timers(), kEnterAtMs, [this] { enter(Record::object()); });
}

void TimePlayScene::enter(const Record& /*params*/) {
  isActive = true;
  s_.kit.storyboard.noteEntered();
  // The steps are written last to first because each lambda holds a copy of the next. They run as
  // explanation, username, dares, countdown, and a step that does not apply calls the next one
  // directly. The guarded callbacks and the isActive checks stop the chain if the player leaves
  // while a window is open.
  auto start = [this] {
    // started_ lets the countdown start once per visit, even if a closing window reports
    // completion twice.
    if (!isActive || started_) {
      return;
    }
    started_ = true;
    showCountdown();
    visit().after(timers(), kBoardAfterCountdownMs, [this] {
      revealBoard();
      gameplay("Puzzle", "Displayed");
      // Playing begins only once the board is on screen, so the countdown costs no time. The frame
      // and system subscriptions made here last until exit and therefore serve replays as well,
      // which is why beginReplayedRound does not make them again.
      state_ = PlayState::playing;
      startClock();
      idle_ = s_.kit.stage.runtime().onFrame([this](const platform::FrameEvent&) { refillWhileIdle(); });
      system_ = s_.play.bus.onEach("system", [this](const Record& event) { onSystem(event); });
    });
    visit().after(timers(), 3050, [this] {
      if (s_.adPolicy.loadAd) {
        s_.adPolicy.loadAd("rectangle");
      }
    });
    visit().after(timers(), 3500, [this] {
      s_.leaderboard.downloadLeaderboard(timeModeID_);
      showBanner();
    });
  };
  auto dares = [this, start] {
    if (!isActive) {
      return;
    }
    if (!showDares_) {
      start();
      return;
    }
    s_.dares.showUnbeatenDaresInWindow({.style = "play",
                                        .type = "timeTrialScore",
                                        .subject = timeModeID_,
                                        .onComplete = visit().guard(start)});
  };
  auto username = [this, dares] {
    if (!isActive) {
      return;
    }
    if (s_.play.stats.eventDidOccur("UI Change Username Popup Displayed")) {
      dares();
      return;
    }
    s_.username.showDialog({.title = "leaderboard username", .onComplete = visit().guard(dares)});
  };
  if (s_.play.stats.eventDidOccur("UI Explain Time Mode Popup Displayed")) {
    username();
    return;
  }
  dispatchPopupEvent(s_.play.bus, "display", "Explain Time Mode");
  const auto& limits = puzzle::AppData::timeLimits();
  const auto limit = limits.find(timeLimitKey_);
  ui::WindowOptions options;
  options.title = "competitive play";
  options.message = "earn as many points as you can in " +
                    (limit != limits.end() ? limit->second.text : std::string("one minute")) +
                    ", then compete with your friends by daring them to beat your score!";
  options.hideCloseButton = true;
  options.onDidClose = visit().guard([username](const std::string&) { username(); });
  s_.kit.windows.showAlert(std::move(options));
}

// Tries at once, then every 15 seconds until the policy says a banner is due. The poll cancels
// itself after showing one, so a visit displays at most one banner from here.
void TimePlayScene::showBanner() {
  auto due = [this] {
    return bannerMayShow_ && s_.adPolicy.shouldDisplayAd && s_.adPolicy.shouldDisplayAd("banner");
  };
  if (due()) {
    s_.ads.displayAd("banner", {}, visit().owner());
    return;
  }
  visit().every(timers(), 15000, platform::Timers::kForever, [this, due](const platform::TimerEvent& event) {
    if (due()) {
      s_.ads.displayAd("banner", {}, visit().owner());
      timers().cancel(event.handle);
    }
  });
}

void TimePlayScene::exit(const Record& params) {
  // Cleared before anything else, so that a callback still to come during the teardown sees an
  // inactive scene. Dropping the three handles then ends the frame updates and the system events.
  isActive = false;
  clock_ = {};
  idle_ = {};
  system_ = {};
  // Whatever became of the refill wait, its indicator never stays on over the next screen.
  if (indicatorOn_ && s_.setActivityIndicator) {
    s_.setActivityIndicator(false);
  }
  indicatorOn_ = false;
  // This also cancels the refill's own wait that would have switched the indicator off, which is
  // why the indicator is dealt with just above.
  visit().reset();
  coinButton_.reset();
  const double direction = record::number(params, "direction", 1);
  ui::Animation& animation = s_.kit.animation;
  if (board_) {
    board_->dismiss(static_cast<int>(direction));
  }
  animation.dismiss(pauseOverlay_.get(), {.direction = direction});
  slideBarsOut(s_.kit, topBar_.get(), bottomBar_.get());
  animation.dismiss(countdown_.get(), {.direction = direction});
  if (auto* results = results_.get()) {
    // Only visible children take a turn in the stagger, 16.7 ms apart, so hidden ones leave no
    // gaps.
    double delay = 0;
    for (const auto& child : results->children()) {
      if (child->isVisible) {
        animation.dismiss(child.get(), {.delay = delay, .direction = direction});
        delay += 16.7;
      }
    }
  }
  s_.ads.closeAd("rectangle", direction);
  animation.dismiss(skipButton_.get(), {.direction = direction});
  // Uses the plain timers because the visit has just been reset. It captures the ad service rather
  // than the scene, so it does not need the scene to be there when it fires.
  timers().after(200, [ads = &s_.ads] { ads->closeAd("banner"); });
  exitSceneTransitionTime = 700;
}

void TimePlayScene::leaveToSizeSelect() {
  // Leaving is refused while a round is being set up: from create until the first board shows, and
  // from startRound until the replayed round is playing.
  if (!isActive || state_ == PlayState::transitioning) {
    return;
  }
  const platform::ReturnRoute& route = s_.kit.storyboard.returnRoute();
  s_.kit.storyboard.gotoScene(ui::scenes::interstitialScene, {.currentScene = Record{{"direction", 1}},
                                                              .nextScene = route.returnToSceneParams});
}

// ---------------------------------------------------------------------------------------------------
// The countdown, the board and the clock

void TimePlayScene::showCountdown() {
  if (!isActive) {
    return;
  }
  auto* group = countdown_.get();
  if (group == nullptr) {
    return;
  }
  ui::Animation& animation = s_.kit.animation;
  // The previous countdown leaves its marks on these objects, such as "go" faded to alpha 0, so
  // running animations are cancelled and each property is put back before the words are shown
  // again.
  for (const auto& handle : {ready_, set_, go_}) {
    if (auto* t = handle.get()) {
      animation.cancelAll(t);
      t->isVisible = false;
      t->alpha = 1;
      t->x = s_.kit.geometry.C.x;
      t->y = middleY_;
      t->xScale = t->yScale = 1;
    }
  }
  group->isVisible = true;
  // Times are in ms from the call: "ready" from 100 to 650, "set" from 1000 to 1550, "go" from
  // 1900, fading between 2050 and 2350. Whoever starts the countdown has to time the board to
  // match, as beginReplayedRound does.
  animation.show(ready_.get(), {.delay = 100});
  animation.dismiss(ready_.get(), {.delay = 650});
  animation.show(set_.get(), {.delay = 1000});
  animation.dismiss(set_.get(), {.delay = 1550});
  animation.show(go_.get(), {.delay = 1900});
  if (auto* go = go_.get()) {
    ui::TweenOptions fade;
    fade.time = 300;
    fade.delay = 2050;
    fade.set("alpha", 0);
    s_.kit.tweens.own(visit(), s_.kit.tweens.to(*go, fade));
  }
}

void TimePlayScene::revealBoard() {
  if (!board_) {
    return;
  }
  // The board may have been dismissed or hidden since it was last seen, so scale and position are
  // restored before it is shown. The counters are refreshed here too, because the puzzle on the
  // board may be new.
  board_->xScale = board_->yScale = 1;
  placeBoard();
  board_->show();
  board_->setActive(true);
  if (counters_) {
    counters_->update(board_->getStats().counters, false);
  }
}

void TimePlayScene::startClock() {
  // Has to be taken on every start. Otherwise the first frame would subtract the whole countdown
  // or pause from the time left.
  lastFrameTime_ = nowMs();
  // Added once: a second resume never makes the clock run twice as fast.
  if (!clock_.active()) {
    clock_ = s_.kit.stage.runtime().onFrame([this](const platform::FrameEvent&) { updateClock(); });
  }
}

void TimePlayScene::stopClock() {
  clock_ = {};
}

void TimePlayScene::updateClock() {
  const double now = nowMs();
  // Subtracts measured time rather than a fixed step per frame, so slow frames do not lengthen the
  // round. A frame 50 ms after the last one takes 0.05 seconds.
  timeLeft_ = std::max(0.0, timeLeft_ - (now - lastFrameTime_) / 1000);
  lastFrameTime_ = now;
  const std::string text = clockText(timeLeft_);
  // The text changes about once a second, and the pulse, the click and the scene parameter hang on
  // that change instead of running every frame. Within the last ten seconds each change pulses,
  // starting with the one from 11 to 10.
  if (auto* time = timeText_.get(); time != nullptr && time->text() != text) {
    if (timeLeft_ <= 10) {
      ui::TweenOptions grow;
      grow.time = 200;
      grow.transition = "outQuad";
      grow.set("xScale", 1.35).set("yScale", 1.35);
      s_.kit.tweens.own(visit(), s_.kit.tweens.to(*time, grow));
      visit().after(timers(), 200, [this] {
        if (auto* t = timeText_.get(); t != nullptr && isActive) {
          ui::TweenOptions back;
          back.time = 567;
          back.transition = "outQuad";
          back.set("xScale", 1).set("yScale", 1);
          s_.kit.tweens.own(visit(), s_.kit.tweens.to(*t, back));
        }
      });
      playSound("click", 2);
    }
    // At 0 the rounded-up clock is -0, which reports would show as "-0".
    const double shown = std::ceil(timeLeft_ - 1e-9);
    s_.kit.storyboard.setSceneParams(Record{{"Time Left", shown > 0 ? shown : 0.0}});
    time->setText(text);
  }
  shownTime_ = timeLeft_;
  // updateFill cancels the fill's tweens, so calling it during a bounce would kill the animation.
  if (!isBouncing_) {
    updateFill();
  }
  // A booked bonus keeps the round open at zero. If a puzzle is solved with 0.3 seconds left for a
  // bonus of 5, the clock reaches 0 before the bonus arrives at 500 ms, and the round goes on from
  // 5. The 0.01 allows for rounding left over from adding and subtracting bonuses.
  if (timeLeft_ <= 0 && pendingBonus_ <= 0.01) {
    endRound();
  }
}

void TimePlayScene::updateFill() {
  auto* fill = fill_.get();
  auto* border = border_.get();
  if (fill == nullptr || border == nullptr) {
    return;
  }
  // Set every frame from the clock (the clock moves it smoothly at the frame rate); the border's width
  // is the fill's at scale 1.
  fillFraction_ = std::clamp(timeLeft_ / std::max(timeLimit_, 1.0), 0.001, 1.0);
  s_.kit.tweens.cancelAll(fill);
  const double width = border->width();
  fill->xScale = fillFraction_;
  // Scaling works around the centre, so the fill is shifted to keep its left edge on the border's.
  // With a width of 200 and a fraction of 0.5, x is -100 + 50 = -50 and the fill covers -100 to 0.
  fill->x = -width / 2 + width * fillFraction_ / 2;
}

// Plays the bonus in two steps: a jump of a tenth of the bar, then a bounce to the real value.
// onSolution calls it just before adding the bonus, so the jump starts from the old time while the
// landing, worked out 200 ms later, includes the bonus.
void TimePlayScene::bounceFill() {
  auto* fill = fill_.get();
  auto* border = border_.get();
  if (fill == nullptr || border == nullptr) {
    return;
  }
  isBouncing_ = true;
  playSound("bubble");
  const double width = border->width();
  const double up = std::min(std::clamp(timeLeft_ / timeLimit_, 0.001, 1.0) + 0.1, 1.0);
  ui::TweenOptions jump;
  jump.time = 200;
  jump.transition = "outQuart";
  jump.set("xScale", up).set("x", -width / 2 + width * up / 2);
  s_.kit.tweens.cancelAll(fill);
  s_.kit.tweens.own(visit(), s_.kit.tweens.to(*fill, jump));
  visit().after(timers(), 200, [this, width] {
    auto* f = fill_.get();
    if (f == nullptr || !isActive) {
      // The flag must be cleared on this path too, or updateClock would go on leaving the fill
      // alone.
      isBouncing_ = false;
      return;
    }
    // The landing takes 0.75 seconds while the clock keeps running, so it aims at where the clock
    // will be by then. With 40 of 60 seconds left that is 39.25 / 60, about 0.654, and updateFill
    // takes over without a visible step.
    const double settle = std::clamp((timeLeft_ - 0.75) / timeLimit_, 0.001, 1.0);
    ui::TweenOptions land;
    land.time = 750;
    land.transition = "outBounce";
    land.set("xScale", settle).set("x", -width / 2 + width * settle / 2);
    land.onComplete = [this] { isBouncing_ = false; };
    s_.kit.tweens.own(visit(), s_.kit.tweens.to(*f, land));
  });
}

std::array<platform::Point, 4> TimePlayScene::calcElementPositions() const {
  std::array<platform::Point, 4> at{};
  const platform::Text* row[] = {scoreLabel_.get(), scoreText_.get(), timeLabel_.get(), timeText_.get()};
  // If any text is gone the row cannot be measured, and four zero points are returned.
  if (std::any_of(std::begin(row), std::end(row), [](const platform::Text* t) { return t == nullptr; })) {
    return at;
  }
  // One row: "score" 1.5 the score 5 "time" 2.5 the clock; the clock counts with its first width, so
  // the row never shifts while it runs. Each label sits on its value's lower edge, 1 up.
  const double gaps[] = {1.5, 5, 2.5};
  const double widths[] = {row[0]->width(), row[1]->width(), row[2]->width(), timeOrigWidth_};
  double total = gaps[0] + gaps[1] + gaps[2];
  for (double w : widths) {
    total += w;
  }
  // Walks from the left end of a row centred on 0. Widths of 30, 10, 25 and 35 with gaps of 9 make
  // 109, so the walk starts at -54.5 and the centres fall at -39.5, -18, 4.5 and 37.
  double x = -total / 2;
  for (std::size_t i = 0; i < 4; ++i) {
    at[i].x = x + widths[i] / 2;
    at[i].y =
        i % 2 == 0 ? kTimePanelRowY + row[i + 1]->height() / 2 - row[i]->height() / 2 - 1 : kTimePanelRowY;
    x += widths[i] + (i < 3 ? gaps[i] : 0);
  }
  return at;
}

void TimePlayScene::placeElements(bool transition) {
  const std::array<platform::Point, 4> at = calcElementPositions();
  std::size_t i = 0;
  for (const auto& handle : {scoreLabel_, scoreText_, timeLabel_, timeText_}) {
    if (auto* t = handle.get()) {
      glideTo(s_.kit, visit(), *t, at[i].x, at[i].y, transition);
    }
    // Advances for a missing text as well, so the remaining ones keep their own positions.
    ++i;
  }
}

// The time half always shows the full limit, not the time left, so it suits only the start of a
// round; after a solve only the score is asked for. The shown values and the layout are updated in
// the swap's callback, because the row can be measured correctly only once the new texts are in
// place.
void TimePlayScene::updateTimePanel(bool score, bool time) {
  // A replay's form: the score of the round and the full time.
  const int newScore = roundScore_;
  const double newTime = timeLimit_;
  std::vector<TextChange> changes;
  const bool scoreChanged = score && newScore != shownScore_;
  const bool timeChanged = time && newTime != shownTime_;
  if (scoreChanged) {
    changes.push_back({scoreText_, whole(newScore)});
  }
  if (timeChanged) {
    changes.push_back({timeText_, clockText(newTime)});
  }
  if (changes.empty()) {
    return;
  }
  swapTexts(
      s_.kit, visit(), std::move(changes), [this] { return isActive; },
      [this, scoreChanged, timeChanged, newScore, newTime] {
        if (scoreChanged) {
          shownScore_ = newScore;
        }
        if (timeChanged) {
          shownTime_ = newTime;
        }
        placeElements(true);
      });
}

std::string TimePlayScene::timeShown() const {
  const auto* t = timeText_.get();
  return t != nullptr ? t->text() : "";
}

std::string TimePlayScene::scoreShown() const {
  const auto* t = scoreText_.get();
  return t != nullptr ? t->text() : "";
}

// ---------------------------------------------------------------------------------------------------
// Puzzles

Difficulty TimePlayScene::drawDifficulty() {
  // Turns the player's record, the last round and the current streak into a probability and draws
  // against it once. The result feeds the streak used by the next draw, so this must run once per
  // puzzle: an extra call would shift the odds of those that follow.
  const Calibration calibration = Calibration::from(s_.play.appConfig.at({"calibration"}));
  const puzzle::TimeModeStats stats = s_.play.progress.getTimeModeStats(timeModeID_);
  const double p = difficultProbability(calibration, {.numSolves = stats.numSolves,
                                                      .bestScore = stats.bestScore,
                                                      .lastRoundScore = lastRoundScore_,
                                                      .roundSolves = roundSolves_,
                                                      .consecutiveDifficult = consecutiveDifficult_});
  const bool difficult = drawsDifficult(p, s_.play.random.fraction());
  s_.play.log.log(s_.play.appLog, std::string("Puzzle difficulty will be ") +
                                      (difficult ? "difficult" : "easy") + " based on probability of " +
                                      record::numberToText(p));
  consecutiveDifficult_ = difficult ? consecutiveDifficult_ + 1 : 0;
  return difficult ? Difficulty::difficult : Difficulty::easy;
}

void TimePlayScene::loadRoundPuzzle() {
  if (!board_) {
    return;
  }
  // Puts the board back in play mode and the zap button back to its normal look in case the last
  // puzzle was left in zap mode.
  setBoardMode("play");
  const Difficulty d = drawDifficulty();
  difficulty_ = d;
  // The board is measured in grid points, one more than cells along a side: size 4 gives 5 by 5
  // points. The cache is asked by cell size instead.
  const int points = size_ + 1;
  std::optional<puzzle::ExpandedPuzzle> pooled = s_.cache.getPuzzle(d, size_);
  bool loaded = false;
  if (pooled) {
    loaded = board_->load({.widthPoints = points,
                           .heightPoints = points,
                           .cells = pooled->cells,
                           .solution = pooled->solution});
  }
  if (!loaded) {
    // An empty pool never stops a round: this one puzzle is made on the spot.
    loaded = board_->load(
        {.widthPoints = points, .heightPoints = points, .difficulty = d, .random = &s_.puzzleRandom});
  }
  // Cleared first, so that a failed load or compression leaves no puzzle stored instead of the
  // previous one.
  stored_.reset();
  if (loaded && board_->puzzle() != nullptr) {
    if (auto compressed = puzzle::compressPuzzle(board_->puzzle()->grids())) {
      stored_ = *compressed.value;
      // Loaded again from its stored form, so the board's development log line names it.
      board_->load({.puzzle = *stored_, .widthPoints = points, .heightPoints = points});
    }
  }
  const puzzle::TimeModeEntry* mode = puzzle::AppData::timeMode(timeModeID_);
  // Needs the solution length of the puzzle now on the board, so it must follow loading.
  // onSolution compares the draws with this limit to award a star.
  linesLimit_ =
      puzzle::AppData::getPuzzleDrawsLimit(mode->drawsLimitFactors, size_, board_->getSolutionLength());
}

void TimePlayScene::setBoardMode(const std::string& mode) {
  if (!board_) {
    return;
  }
  board_->setMode(mode);
  const auto& dark = s_.kit.colors.navButton().dark.bkg;
  if (mode == "zap") {
    // The held look, a moment after the press's own look has gone.
    visit().after(timers(), 1, [this, dark] {
      // The mode is checked again because it may have changed back before this timer fires; the
      // button must not look held while the board is in play mode.
      if (auto* zap = boostButton("zap"); zap != nullptr && board_ && board_->getMode() == "zap") {
        zap->setFillColors(dark.over, dark.over);
      }
    });
  } else if (auto* zap = boostButton("zap")) {
    zap->setFillColors(dark.normal, dark.over);
  }
}

// The board reports everything through this one listener. Edges only refresh the counters, a
// zapped cell goes on to onZapped, and a solution starts the scoring; other event types are
// ignored.
void TimePlayScene::onBoardEvent(const puzzle::BoardEvent& event) {
  switch (event.type) {
    case BoardEventType::edge:
      if (counters_) {
        counters_->update(event.counters, true);
      }
      break;
    case BoardEventType::started:
      gameplay("Puzzle", "Started");
      break;
    case BoardEventType::cell:
      onZapped();
      break;
    case BoardEventType::solution:
      onSolution(event);
      break;
    default:
      break;
  }
}

void TimePlayScene::onSolution(const puzzle::BoardEvent& event) {
  // Leaving the playing state disables the pause button and the automatic pause on suspend. The
  // clock is not stopped: time keeps running down until the next puzzle shows.
  state_ = PlayState::solved;
  if (board_) {
    board_->setActive(false);
  }
  const puzzle::BoardCounters& c = event.counters;
  const int stars = rateSolve(c.numTouches, c.numDraws, linesLimit_);
  const int seconds = static_cast<int>(std::round(event.numSeconds));
  const int length = event.solutionLength.value_or(0);
  auto ratio = [](double over, double under) {
    // Nothing drawn (a hint solved it): 0, not a division by 0.
    return under > 0 ? core::plimLib::roundToNearest(over / under, 0.05) : 0.0;
  };
  gameplay("Puzzle", "Solved",
           Record{{"Tries Spent on Puzzle", c.numTries},
                  {"Time Spent on Puzzle", seconds},
                  {"Time Spent on Puzzle Range", core::plimLib::getRange(5, seconds).value_or("")},
                  {"Touches Used on Puzzle", c.numTouches},
                  {"Stars Earned on Puzzle", stars},
                  {"Hints Used on Puzzle", c.numHints},
                  {"Zaps Used on Puzzle", c.numZaps},
                  {"Draws Used on Puzzle", c.numDraws},
                  {"Solution Length", length},
                  {"Erases Used / Draws Used", ratio(c.numErases, c.numDraws)},
                  {"Erases Used / Solution Length", ratio(c.numErases, length)},
                  {"Draws Used / Solution Length", ratio(c.numDraws, length)},
                  {"Draws Used - Solution Length", c.numDraws - length}});
  s_.play.bus.dispatch(Record{{"name", "stats"}, {"event", "Puzzle Solved"}});

  ++roundSolves_;
  roundScore_ += puzzle::Progress::calcTimeModePuzzleScore(size_, stars);
  s_.play.progress.registerTimeModeSolve(timeModeID_);
  // The running total is registered after every solve, not just at the end, so a round left early
  // still counts. isNewBest_ is only ever raised here, so a later solve that is not flagged does
  // not take it back.
  if (s_.play.progress.registerTimeModeRound(timeModeID_, roundScore_).isNewBest) {
    isNewBest_ = true;
  }
  const puzzle::SizeInfoEntry& info = puzzle::AppData::puzzleSizeInfo(size_);
  // Stars 1 to 3 become table positions 0 to 2. A table too short for the position gives no coins
  // or no seconds instead of being read past its end.
  const auto index = static_cast<std::size_t>(std::clamp(stars, 1, 3) - 1);
  const int coins = index < info.coinsPerStar.size() ? info.coinsPerStar[index] : 0;
  const double bonus = index < info.secondsPerStar.size() ? info.secondsPerStar[index] : 0;
  // Booked at once though paid 500 ms later, so updateClock does not end the round in between.
  pendingBonus_ += bonus;
  // The coins are credited even when the scene is left meanwhile.
  timers().after(500, [this, coins, bonus, alive = visit().owner()] {
    if (coins > 0) {
      // Consuming a negative amount adds coins to the balance.
      s_.play.iap.consumeItem({.itemID = "coin", .value = -static_cast<double>(coins), .reason = "earn"});
    }
    if (platform::hasEnded(alive) || !isActive) {
      return;
    }
    updateTimePanel(true, false);
    bounceFill();
    // A clock below the limit is filled to the limit at most: 58 + 5 with a limit of 60 gives 60.
    // One already at or above it gets the full bonus, so 65 + 5 gives 70.
    timeLeft_ = timeLeft_ < timeLimit_ ? std::min(timeLeft_ + bonus, timeLimit_) : timeLeft_ + bonus;
    pendingBonus_ -= bonus;
  });
  visit().after(timers(), 750, [this] {
    if (!isActive) {
      return;
    }
    if (board_) {
      board_->dismiss(-1);
    }
    if (timeLeft_ + pendingBonus_ < kNextPuzzleGap) {
      return;  // no puzzle follows: the clock runs out
    }
    visit().after(timers(), 500, [this] {
      // The clock may have run out during this half second. Checking for solved keeps a new puzzle
      // from appearing over a round that has already ended.
      if (!isActive || state_ != PlayState::solved) {
        return;
      }
      applyRoundLimits();
      // Loading comes before revealing, so the old puzzle does not flash up and the counters are
      // read from the new one. All this happens about 1.25 seconds after the solve.
      loadRoundPuzzle();
      revealBoard();
      gameplay("Puzzle", "Displayed");
      state_ = PlayState::playing;
    });
  });
}

// ---------------------------------------------------------------------------------------------------
// Pause

void TimePlayScene::pauseRound() {
  state_ = PlayState::paused;
  stopClock();
  if (auto* pause = pauseButton_.get()) {
    pause->setLabel("play");
  }
}

void TimePlayScene::resumeRound() {
  state_ = PlayState::playing;
  // The paused time is not counted.
  startClock();
  if (auto* pause = pauseButton_.get()) {
    pause->setLabel("pause");
  }
}

// The board is hidden as well as disabled, so the puzzle cannot be studied while the clock stands
// still.
void TimePlayScene::showPauseOverlay() {
  pauseRound();
  if (board_) {
    board_->setActive(false);
    s_.kit.animation.hide(board_.get());
  }
  updateMoreGamesBadges();
  if (auto* overlay = pauseOverlay_.get()) {
    // A quick second press may catch the overlay still hiding. Cancelling that and restoring the
    // scale lets it appear at full size.
    s_.kit.animation.cancelAll(overlay);
    overlay->xScale = overlay->yScale = 1;
    s_.kit.animation.show(overlay, {.delay = 300});
  }
}

void TimePlayScene::hidePauseOverlay() {
  s_.kit.animation.hide(pauseOverlay_.get());
  visit().after(timers(), 300, [this] {
    // The state stays paused during these 300 ms, so another press schedules a second callback.
    // The first to fire resumes the round, and the second finds it playing and does nothing.
    if (!isActive || state_ != PlayState::paused) {
      return;
    }
    resumeRound();
    if (board_) {
      s_.kit.animation.cancelAll(board_.get());
      board_->xScale = board_->yScale = 1;
      s_.kit.animation.show(board_.get());
      board_->setActive(true);
    }
  });
}

void TimePlayScene::onSystem(const Record& event) {
  const std::string type = record::text(event, "type");
  if (type == "applicationSuspend") {
    // Only a round in play is paused. A suspend in another state leaves the state as it is.
    if (state_ == PlayState::playing && isActive) {
      showPauseOverlay();
    }
  } else if (type == "applicationResume") {
    // No frame ran while the app was away: the clock starts again from now, in every state.
    lastFrameTime_ = nowMs();
  }
}

// ---------------------------------------------------------------------------------------------------
// The supply

void TimePlayScene::refillWhileIdle() {
  // Tops up the pools in small portions while the results are up, on roughly one frame in four and
  // for at most frameLength each time, so that play never competes with puzzle making.
  if (state_ == PlayState::ended && s_.play.random.range(1, 4) == 1) {
    s_.cache.refillCaches({.maxTime = s_.frameLength, .maxPuzzles = 9999});
  }
}

void TimePlayScene::supplyCheck(std::function<void()> start) {
  // Both pools must hold enough, because drawDifficulty may ask for either. In that case start
  // runs before this method returns; otherwise it runs after several waits, so callers must not
  // rely on anything happening in between.
  if (s_.cache.getCacheFillPercent(Difficulty::easy, size_) >= kNearlyEmpty &&
      s_.cache.getCacheFillPercent(Difficulty::difficult, size_) >= kNearlyEmpty) {
    start();
    return;
  }
  s_.kit.alerts.show({.message = "just a moment while we prepare some puzzles"});
  visit().after(timers(), kRefillIndicatorMs, [this, start = std::move(start)] {
    indicatorOn_ = true;
    if (s_.setActivityIndicator) {
      s_.setActivityIndicator(true);
    }
    // The refill holds the loop for up to 3 s: it waits until the indicator has been drawn, so the
    // window never freezes without it.
    visit().after(timers(), 2 * platform::Runtime::kFrameMs, [this, start] {
      s_.cache.refillCaches({.size = size_, .maxTime = kRefillSeconds, .maxPuzzles = 9999});
      visit().after(timers(), kRefillAfterMs, [this, start] {
        indicatorOn_ = false;
        if (s_.setActivityIndicator) {
          s_.setActivityIndicator(false);
        }
        // The refill blocks for a while and is followed by another wait, so the scene is checked
        // once more before the round begins.
        if (isActive) {
          start();
        }
      });
    });
  });
}

void TimePlayScene::beginReplayedRound() {
  showBoosts();
  visit().after(timers(), 400, [this] { showCountdown(); });
  // The countdown starts at 400 ms and "go" begins to fade 2050 ms into it, so the board appears
  // at 2450 just as the word starts to go.
  visit().after(timers(), 2450, [this] {
    if (!isActive) {
      return;
    }
    state_ = PlayState::playing;
    loadRoundPuzzle();
    revealBoard();
    gameplay("Puzzle", "Displayed");
    startClock();
  });
  visit().after(timers(), 3050, [this] {
    if (!isActive) {
      return;
    }
    s_.leaderboard.downloadLeaderboard(timeModeID_);
    if (s_.adPolicy.loadAd) {
      s_.adPolicy.loadAd("rectangle");
    }
  });
}

// Resets the round's own values for a replay on the existing screen. lastRoundScore_ and
// consecutiveDifficult_ are left alone on purpose of the draw: drawDifficulty reads them, so
// difficulty carries over from round to round.
void TimePlayScene::startRound() {
  roundSolves_ = roundScore_ = 0;
  isNewBest_ = postRewarded_ = tweetRewarded_ = false;
  const auto& limits = puzzle::AppData::timeLimits();
  if (const auto limit = limits.find(timeLimitKey_); limit != limits.end()) {
    // Goes back to the table's value whatever the last round left in timeLimit_; without an entry
    // the current limit stays.
    timeLimit_ = limit->second.seconds;
  }
  timeLeft_ = timeLimit_;
  pendingBonus_ = 0;
  hintPuzzles_ = zapPuzzles_ = timeExtendsUsed_ = 0;
  lastFrameTime_ = nowMs();
  ++round_;
  gameplay("Round", "Started");
  s_.play.progress.incTimeModeTries(timeModeID_);
  state_ = PlayState::transitioning;
  if (auto* results = results_.get()) {
    double delay = 0;
    for (const auto& child : results->children()) {
      if (child->isVisible) {
        s_.kit.animation.dismiss(child.get(), {.delay = delay});
        delay += 16.7;
      }
    }
  }
  // Runs after the resets because it reads roundScore_ and timeLimit_. The fill is set directly,
  // as no clock frame will do it until the round is playing.
  updateTimePanel(true, true);
  updateFill();
  supplyCheck([this] { beginReplayedRound(); });
}

}  // namespace zarnick::play
