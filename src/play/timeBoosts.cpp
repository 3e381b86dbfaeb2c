// The four boosts of the time trial's bottom bar, bought with coins: a hint, a zap, a clear and extra
// time. Each acts only while a puzzle is in play; its confirm pop-up holds the round paused while it is
// open and resumes it from the moment it begins to close. A boost the player cannot afford opens the
// coin offer with the round paused behind the overlay. Hints and zaps may be used on five puzzles of a
// round, extra time once; a replay offers every boost again.
#include <algorithm>
#include <cmath>

#include "core/plimLib.hpp"
#include "play/timePlay.hpp"
#include "ui/colors.hpp"
#include "ui/graphicText.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

namespace {

// The boost name is the key throughout: in the configuration path, in boostButtons_ and in
// hiddenBoosts_.
struct BoostLook {
  const char* boost;
  const char* id;
  const char* glyph;
  double price;  // the built-in price
};
// The order is the layout, from the right edge leftwards. A new row also needs its own branch in
// the tap handler of buildBoosts(), whose final else runs tapTimeExtend().
constexpr BoostLook kLooks[] = {{"hint", "buttonHint", "glyph_hint", 100},
                                {"zap", "buttonZap", "glyph_zap", 50},
                                {"clear", "buttonClear", "glyph_reset", 50},
                                {"timeExtend", "buttonTimeExtend", "glyph_time_extend", 300}};

}  // namespace

// A missing coin amount counts as 0, so every boost with a positive price is then out of reach.
double TimePlayScene::coins() const {
  return s_.play.iap.getItemValue("coin").value_or(0);
}

// Looks up boosts, then the boost, then the key. A value that is not finite gives way to the
// fallback, since every comparison of a price or limit with NaN would be false.
double TimePlayScene::boostValue(const std::string& boost, const char* key, double fallback) const {
  const double value = s_.play.appConfig.number({"boosts", boost, key}, fallback);
  return std::isfinite(value) ? value : fallback;
}

// Asks the configuration at each call and falls back to the table's price; a name that is not in
// the table costs 0.
double TimePlayScene::price(const std::string& boost) const {
  for (const BoostLook& look : kLooks) {
    if (boost == look.boost) {
      return boostValue(boost, "price", look.price);
    }
  }
  return 0;
}

// Places the buttons from the right, with right as the edge still free. With W 320 and a first
// button 50 wide, its centre is at 157 - 25 = 132 and the next edge is 157 - 54 = 103.
void TimePlayScene::buildBoosts(platform::Group& bar) {
  const core::ScreenGeometry& g = s_.kit.geometry;
  double right = g.W / 2 - 3;
  for (const BoostLook& look : kLooks) {
    const std::string boost = look.boost;
    auto button = newBoostButton(bar, s_.kit, s_.sounds, look.id, look.glyph, price(boost), [this, boost] {
      if (!isActive) {
        return;
      }
      if (boost == "hint") {
        tapHint();
      } else if (boost == "zap") {
        tapZap();
      } else if (boost == "clear") {
        tapClear();
      } else {
        tapTimeExtend();
      }
    });
    // A narrow button still takes up 36 units, so its neighbours do not crowd it.
    const double width = std::max(button->width(), 36.0);
    button->x = right - width / 2;
    button->y = -kBottomBarHeight / 4 - 4;
    right -= width + 4;
    boostButtons_[boost] = button;
  }
}

platform::Button* TimePlayScene::boostButton(const std::string& boost) const {
  const auto it = boostButtons_.find(boost);
  return it != boostButtons_.end() ? it->second.get() : nullptr;
}

// hiddenBoosts_ is asked as well as isVisible, so a boost counts as gone as soon as hideBoost() is
// called, however far its animation has come.
bool TimePlayScene::boostShown(const std::string& boost) const {
  const platform::Button* button = boostButton(boost);
  return button != nullptr && button->isVisible && !hiddenBoosts_.contains(boost);
}

void TimePlayScene::hideBoost(const std::string& boost) {
  // Only the first call inserts the name, so repeated calls do not start the animation again.
  if (hiddenBoosts_.insert(boost).second) {
    s_.kit.animation.hide(boostButton(boost));
  }
}

// Cancels what still runs on each button and restores its scale before showing it, so a hide cut
// short leaves no trace. The use counts are not touched here.
void TimePlayScene::showBoosts() {
  for (const std::string& boost : hiddenBoosts_) {
    if (auto* button = boostButton(boost)) {
      s_.kit.animation.cancelAll(button);
      button->xScale = button->yScale = 1;
      s_.kit.animation.show(button);
    }
  }
  hiddenBoosts_.clear();
}

// The counts are of puzzles on which the boost was used, not of single uses: five hints on one
// puzzle count once. Extra time has its own limit in tapTimeExtend().
void TimePlayScene::applyRoundLimits() {
  if (hintPuzzles_ >= boostValue("hint", "maxPuzzlesPerTimeTrialRound", 5)) {
    hideBoost("hint");
  }
  if (zapPuzzles_ >= boostValue("zap", "maxPuzzlesPerTimeTrialRound", 5)) {
    hideBoost("zap");
  }
}

// Reports the puzzle's figures with the time rounded to whole seconds, 42.6 as 43. With statsEvent
// it also sends the topic's "Used" event to the stats; "Zap Used" is the name tapZap() looks for.
void TimePlayScene::boostUsed(const std::string& topic, const puzzle::BoardStats& stats, bool statsEvent) {
  const int seconds = static_cast<int>(std::round(stats.numSeconds));
  gameplay(topic, "Used",
           Record{{"Tries Spent on Puzzle", stats.counters.numTries},
                  {"Time Spent on Puzzle", seconds},
                  {"Time Spent on Puzzle Range", core::plimLib::getRange(5, seconds).value_or("")},
                  {"Touches Used on Puzzle", stats.counters.numTouches},
                  {"Hints Used on Puzzle", stats.counters.numHints},
                  {"Zaps Used on Puzzle", stats.counters.numZaps},
                  {"Draws Used on Puzzle", stats.counters.numDraws}});
  if (statsEvent) {
    s_.play.bus.dispatch(Record{{"name", "stats"}, {"event", topic + " Used"}});
  }
}

// Pauses the round, asks, and runs apply only after a close with the reason "action" and the given
// delay. Coins are taken inside apply, so a cancelled pop-up costs nothing.
void TimePlayScene::confirmBoost(const std::string& title, const std::string& message,
                                 const std::string& label, const std::string& element, double applyAfterMs,
                                 std::function<void()> apply) {
  dispatchPopupEvent(s_.play.bus, "display", element);
  pauseRound();
  ui::WindowOptions options;
  options.title = title;
  options.message = message;
  options.buttons.push_back(
      {.label = label, .key = "button_long", .colorKey = "dark", .onTap = [this, element] {
         dispatchPopupEvent(s_.play.bus, "tap", element);
         return true;
       }});
  // The clock runs again from the moment the window begins to close, however it closes.
  options.onWillClose = visit().guard([this](const std::string&) {
    // Resumes only a round that is still paused, so any other state reached meanwhile is kept.
    if (state_ == PlayState::paused) {
      resumeRound();
    }
  });
  options.onDidClose =
      visit().guard([this, element, applyAfterMs, apply = std::move(apply)](const std::string& reason) {
        if (reason == "action") {
          visit().after(timers(), applyAfterMs, [this, apply] {
            // Tested again because the round may have ended or been paused during the delay; the
            // boost is then neither applied nor charged.
            if (isActive && state_ == PlayState::playing) {
              apply();
            }
          });
        } else {
          dispatchPopupEvent(s_.play.bus, "close", element);
        }
      });
  s_.kit.windows.showAlert(std::move(options));
}

void TimePlayScene::coinsShort(const char* reason) {
  // The overlay is shown only over a running round, while the offer opens in any state.
  if (state_ == PlayState::playing) {
    showPauseOverlay();
  }
  s_.play.coins.offerCoinOptions({.reason = reason});
}

void TimePlayScene::tapHint() {
  if (!board_ || !boostShown("hint")) {
    return;
  }
  const puzzle::BoardStats stats = board_->getStats();
  // True when more hints are counted than displayed, say 3 against 2. The pop-up then opens even
  // without the coins for another hint.
  const bool paidWaiting = stats.numHintsDisplayed < stats.counters.numHints;
  if (state_ == PlayState::playing && board_->isReady && !board_->isSolved() &&
      (coins() >= price("hint") || paidWaiting)) {
    confirmBoost("get a hint", "hints reveal part of the solution to help you earn more points!",
                 "get a hint", "Confirm Hint", 100, [this] {
                   if (!board_) {
                     return;
                   }
                   // Read before showHint(), so zero means no hint has been counted on this puzzle
                   // yet, and each puzzle adds to the round's count once.
                   if (board_->getStats().counters.numHints == 0) {
                     ++hintPuzzles_;
                   }
                   // The use is reported and the coins are taken only when showHint() returns more
                   // than 0.
                   if (board_->showHint() > 0) {
                     boostUsed("Hint", board_->getStats(), true);
                     s_.play.iap.consumeItem({.itemID = "coin", .value = price("hint"), .reason = "consume"});
                   }
                   if (counters_) {
                     counters_->update(board_->getStats().counters, false);
                   }
                 });
  } else if (coins() < price("hint")) {
    // Reached only for lack of coins. With enough coins, a tap refused for another reason does
    // nothing.
    coinsShort("Hint");
  }
}

void TimePlayScene::tapZap() {
  if (!board_ || !boostShown("zap") || state_ != PlayState::playing || !board_->isReady ||
      board_->isSolved()) {
    return;
  }
  // The explanation appears only until the stats know a "Zap Used" event. In zap mode it is
  // skipped, so a second tap simply goes back to play mode.
  if (board_->getMode() == "play" && !s_.play.stats.eventDidOccur("Zap Used")) {
    confirmBoost("zap away squares", "remove tricky squares or fix mistakes to help you earn more points!",
                 "use a zap", "Confirm Zap", 250, [this] { toggleZap(); });
    return;
  }
  toggleZap();
}

// Entering zap mode checks the coins but takes none; onZapped() charges once a square is zapped.
// Leaving the mode is free.
void TimePlayScene::toggleZap() {
  if (!board_) {
    return;
  }
  if (board_->getMode() == "zap") {
    setBoardMode("play");
  } else if (coins() < price("zap")) {
    coinsShort("Zap");
  } else {
    setBoardMode("zap");
  }
}

void TimePlayScene::onZapped() {
  if (!board_ || board_->getMode() != "zap") {
    return;
  }
  boostUsed("Zap", board_->getStats(), true);
  s_.play.iap.consumeItem({.itemID = "coin", .value = price("zap"), .reason = "consume"});
  // Here the zap is already counted, so 1 marks the puzzle's first, where the hint code tests for
  // 0 beforehand.
  if (board_->getStats().counters.numZaps == 1) {
    ++zapPuzzles_;
  }
  // The board is made inactive for 267 ms and only then returns to play mode. The timer tests
  // board_ again because the board may be gone by then.
  board_->setActive(false);
  visit().after(timers(), 267, [this] {
    if (isActive && board_) {
      board_->setActive(true);
      setBoardMode("play");
    }
  });
}

void TimePlayScene::tapClear() {
  if (!board_ || !boostShown("clear")) {
    return;
  }
  // Taken at the tap and captured by the pop-up's action, so the report has the figures from
  // before the clear.
  const puzzle::BoardStats stats = board_->getStats();
  // Either a draw or a displayed hint is enough; on an untouched puzzle the boost is not offered.
  const bool somethingToClear = stats.counters.numDraws > 0 || stats.numHintsDisplayed > 0;
  if (state_ == PlayState::playing && coins() >= price("clear") && board_->isReady && !board_->isSolved() &&
      somethingToClear) {
    confirmBoost("clear the puzzle", "clear the puzzle so you can quickly try again to earn more points!",
                 "clear puzzle", "Confirm Clear", 100, [this, stats] {
                   if (!board_) {
                     return;
                   }
                   boostUsed("Clear", stats, true);
                   s_.play.iap.consumeItem({.itemID = "coin", .value = price("clear"), .reason = "consume"});
                   state_ = PlayState::playing;
                   board_->clear();
                   // Clearing also ends zap mode if it was on when the boost was tapped.
                   setBoardMode("play");
                   if (counters_) {
                     counters_->update(board_->getStats().counters, false);
                   }
                 });
  } else if (coins() < price("clear")) {
    coinsShort("Clear");
  }
}

void TimePlayScene::tapTimeExtend() {
  if (!board_ || !boostShown("timeExtend")) {
    return;
  }
  // Read once and captured, so the seconds the pop-up promises are the seconds added.
  const double seconds = boostValue("timeExtend", "seconds", 10);
  const double maxUses = boostValue("timeExtend", "maxPerTimeTrialRound", 1);
  if (state_ == PlayState::playing && coins() >= price("timeExtend") && timeExtendsUsed_ < maxUses &&
      board_->isReady) {
    confirmBoost(
        "get extra time",
        "add " + core::plimLib::formatNum(seconds, 0).value_or("10") + " extra seconds to the clock",
        "add time", "Confirm Time Extend", 100, [this, seconds, maxUses] {
          // The limit is tested again when the action runs, before anything is reported or
          // charged.
          if (timeExtendsUsed_ >= maxUses) {
            return;
          }
          boostUsed("Time Extend", board_->getStats(), false);
          s_.play.iap.consumeItem({.itemID = "coin", .value = price("timeExtend"), .reason = "consume"});
          ++timeExtendsUsed_;
          timeLeft_ += seconds;  // no cap at the limit
          // With the default limit of 1, the first use already hides the button.
          if (timeExtendsUsed_ >= maxUses) {
            hideBoost("timeExtend");
          }
          bounceFill();
        });
  } else if (coins() < price("timeExtend")) {
    coinsShort("Time Extend");
  }
}

}  // namespace zarnick::play
