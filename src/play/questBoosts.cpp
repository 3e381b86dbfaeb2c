// The three boosts of the bottom bar, sold for coins: a hint (part of the solution), a zap (the clue
// of one square removed), a clear (the try wiped, so three stars are still in reach without energy).
// Each is confirmed in a pop-up and charged at the price the configuration gives at that moment;
// short of coins the player is offered coins instead. Zap mode ends as soon as the coins no longer
// cover a zap, so a zap never lands free.
#include <cmath>

#include "core/plimLib.hpp"
#include "play/questPlay.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

namespace {

// Ties a boost's key to its button. The key picks the tap handler and is also part of the
// configuration path that price reads, so it must match the names used there.
struct BoostLook {
  const char* boost;
  const char* id;
  const char* glyph;
};
constexpr BoostLook kHint{"hint", "buttonHint", "glyph_hint"};
constexpr BoostLook kZap{"zap", "buttonZap", "glyph_zap"};
constexpr BoostLook kClear{"clear", "buttonClear", "glyph_reset"};
constexpr double kDefaultPrices[] = {100, 50, 50};  // hint, zap, clear

}  // namespace

// A balance that is missing counts as no coins, which leads to the coin offer rather than to a
// free boost.
double QuestPlayScene::coins() const {
  return s_.play.iap.getItemValue("coin").value_or(0);
}

// Read from the configuration on each call, so a changed price applies from the next check or
// charge on. A name other than hint or zap falls back to the price of a clear.
double QuestPlayScene::price(const std::string& boost) const {
  const double fallback = boost == "hint"  ? kDefaultPrices[0]
                          : boost == "zap" ? kDefaultPrices[1]
                                           : kDefaultPrices[2];
  return s_.play.appConfig.number({"boosts", boost, "price"}, fallback);
}

void QuestPlayScene::buildBoosts(platform::Group& bar, double y) {
  const core::ScreenGeometry& g = s_.kit.geometry;
  // The row is filled from the right edge inward, so the hint stands rightmost. With a bar 320
  // wide and buttons 32 wide, right starts at 157, the scaled 35.2 is raised to 40, the hint's
  // centre is 137 and the next button's right edge is 113.
  double right = g.W / 2 - 3;
  for (const BoostLook& look : {kHint, kZap, kClear}) {
    // Copied into a string that the callback captures by value, because the callback outlives the
    // loop.
    const std::string boost = look.boost;
    auto button = newBoostButton(bar, s_.kit, s_.sounds, look.id, look.glyph, price(boost), [this, boost] {
      if (boost == "hint") {
        tapHint();
      } else if (boost == "zap") {
        tapZap();
      } else {
        tapClear();
      }
    });
    button->xScale = button->yScale = 1.1;
    // The scale has to be multiplied in by hand here, and the minimum of 40 keeps narrow buttons
    // from crowding each other.
    const double width = std::max(button->width() * 1.1, 40.0);
    button->x = right - width / 2;
    button->y = y - 4;
    right -= width + 4;
    if (boost == "hint") {
      hintButton_ = button;
    } else if (boost == "zap") {
      zapButton_ = button;
    } else {
      clearButton_ = button;
    }
  }
  // Zap mode ends whenever the coins stop covering a zap (a hint bought meanwhile, say).
  visit().onEach(s_.play.bus, "iap", [this](const Record& event) {
    // With 120 coins in zap mode, a hint for 100 leaves 20, less than the 50 of a zap, and the
    // board returns to drawing. The board is tested before its mode is asked for, since the event
    // can come without one.
    if (record::text(event, "event") == "itemChange" && record::text(event, "itemID") == "coin" && board_ &&
        board_->getMode() == "zap" && coins() < price("zap")) {
      setBoardMode("play");
    }
  });
}

void QuestPlayScene::boostEvents(const std::string& topic, const puzzle::BoardStats& stats) {
  const int seconds = static_cast<int>(std::round(stats.numSeconds));
  gameplay(topic, "Used",
           Record{{"Tries Spent on Puzzle", stats.counters.numTries},
                  {"Time Spent on Puzzle", seconds},
                  {"Time Spent on Puzzle Range",
                   std::to_string(5 * (seconds / 5) + 1) + "-" + std::to_string(5 * (seconds / 5 + 1))},
                  {"Touches Used on Puzzle", stats.counters.numTouches},
                  {"Previously Solved", s_.play.progress.isSolved(packID_, puzzleNum_)},
                  {"Hints Used on Puzzle", stats.counters.numHints},
                  {"Zaps Used on Puzzle", stats.counters.numZaps},
                  {"Draws Used on Puzzle", stats.counters.numDraws}});
  // The resulting names, such as "Zap Used", are the ones tapZap and nudge look up in the
  // statistics, so the spelling must stay the same in all three places.
  s_.play.bus.dispatch(Record{{"name", "stats"}, {"event", topic + " Used"}});
}

// Asks first and acts later. The button only reports the tap; apply runs from the close callback,
// pauseMs after a close with the reason "action", and only if the scene is still active. A
// cancelled window is reported and changes nothing else. The game can move on while the window is
// open, so each apply has to test the board and state again.
void QuestPlayScene::confirmBoost(const std::string& title, const std::string& message,
                                  const std::string& label, const std::string& element, double pauseMs,
                                  std::function<void()> apply) {
  dispatchPopupEvent(s_.play.bus, "display", element);
  ui::WindowOptions options;
  options.title = title;
  options.message = message;
  options.buttons.push_back(
      {.label = label, .key = "button_long", .colorKey = "dark", .onTap = [this, element] {
         dispatchPopupEvent(s_.play.bus, "tap", element);
         return true;
       }});
  options.onDidClose = [this, element, pauseMs, apply = std::move(apply)](const std::string& reason) {
    if (reason == "cancel") {
      dispatchPopupEvent(s_.play.bus, "close", element);
    } else if (reason == "action") {
      // The timer belongs to the visit, and isActive is tested on top of that when it fires.
      visit().after(timers(), pauseMs, [this, apply] {
        if (isActive) {
          apply();
        }
      });
    }
  };
  s_.kit.windows.showAlert(std::move(options));
}

void QuestPlayScene::tapHint() {
  if (!isActive || !board_) {
    return;
  }
  const puzzle::BoardStats stats = board_->getStats();
  // More hint levels are paid for than are on display, for example 2 paid and 1 shown. Showing the
  // waiting one costs nothing, so it is allowed even without the coins.
  const bool paidLevelWaiting = stats.numHintsDisplayed < stats.counters.numHints;
  if (state_ == PlayState::playing && board_->isReady && !board_->isSolved() &&
      (coins() >= price("hint") || paidLevelWaiting)) {
    confirmBoost("get a hint", "hints reveal part of the solution to help you earn three stars!",
                 "get a hint", "Confirm Hint", 100, [this] {
                   // The checks made at the tap may be out of date after the window and the pause.
                   if (!board_ || state_ != PlayState::playing) {
                     return;
                   }
                   // The result tells whether a new level was bought. When it is 0 the board
                   // showed something already paid for, so neither the event nor the charge
                   // follows.
                   const int newlyPaid = board_->showHint();
                   updateCounters(false);
                   if (newlyPaid > 0) {
                     boostEvents("Hint", board_->getStats());
                     s_.play.iap.consumeItem({.itemID = "coin", .value = price("hint"), .reason = "consume"});
                   }
                 });
  } else if (coins() < price("hint")) {
    s_.play.coins.offerCoinOptions({.reason = "Hint"});
  }
}

void QuestPlayScene::tapZap() {
  if (!isActive || !board_ || state_ != PlayState::playing || !board_->isReady || board_->isSolved()) {
    return;
  }
  // The explanation comes up until a first zap has been recorded, and only on the way into zap
  // mode. Leaving the mode never asks. Nothing is charged here, because the coins are taken in
  // onZapped once a square is gone.
  if (board_->getMode() == "play" && !s_.play.stats.eventDidOccur("Zap Used")) {
    confirmBoost("zap away squares",
                 "remove tricky squares or fix your mistakes to help you earn three stars!", "use a zap",
                 "Confirm Zap", 250, [this] { toggleZap(); });
    return;
  }
  toggleZap();
}

// Also runs from the delayed confirmation, so it tests the board again. Leaving zap mode is free;
// entering it needs the price of one zap in hand.
void QuestPlayScene::toggleZap() {
  if (!board_) {
    return;
  }
  if (board_->getMode() == "zap") {
    setBoardMode("play");
  } else if (coins() < price("zap")) {
    s_.play.coins.offerCoinOptions({.reason = "Zap"});
  } else {
    setBoardMode("zap");
  }
}

void QuestPlayScene::onZapped() {
  // Charges only in zap mode. As the mode goes back to "play" below, a repeated call for the same
  // zap costs nothing.
  if (!board_ || board_->getMode() != "zap") {
    return;
  }
  boostEvents("Zap", board_->getStats());
  s_.play.iap.consumeItem({.itemID = "coin", .value = price("zap"), .reason = "consume"});
  // One zap is one square: back to drawing after a moment.
  board_->setActive(false);
  setBoardMode("play");
  visit().after(timers(), 267, [this] {
    // The state can change within the 267 ms; a board that is no longer in play must stay
    // inactive.
    if (isActive && board_ && state_ == PlayState::playing) {
      board_->setActive(true);
    }
  });
}

void QuestPlayScene::tapClear() {
  if (!isActive || !board_) {
    return;
  }
  // This snapshot travels into the confirmation, so the event describes the try as it stood at the
  // tap.
  const puzzle::BoardStats stats = board_->getStats();
  // Displayed hints count as well, so a board without a single draw can still be worth clearing.
  // With neither, the tap opens no window and costs nothing.
  const bool somethingToClear = stats.counters.numDraws > 0 || stats.numHintsDisplayed > 0;
  if (state_ == PlayState::playing && coins() >= price("clear") && board_->isReady && !board_->isSolved()) {
    if (!somethingToClear) {
      return;
    }
    confirmBoost("clear the puzzle",
                 "clear the puzzle so you can try again to earn three stars without using energy!",
                 "clear puzzle", "Confirm Clear", 100, [this, stats] {
                   if (!board_ || state_ != PlayState::playing) {
                     return;
                   }
                   // The event and the charge come before the wipe. The mode is then set to
                   // "play", in case the clear was chosen during zap mode, and the counters are
                   // refreshed without a pulse.
                   boostEvents("Clear", stats);
                   s_.play.iap.consumeItem({.itemID = "coin", .value = price("clear"), .reason = "consume"});
                   state_ = PlayState::playing;
                   board_->clear();
                   setBoardMode("play");
                   updateCounters(false);
                 });
  } else if (coins() < price("clear")) {
    s_.play.coins.offerCoinOptions({.reason = "Clear"});
  }
}

// All gates must hold together. With the fallback limits, 15 solved puzzles, 4 uses, none shown
// this session and 2 shown in total pass, while a fifth use or a third showing closes the gate. A
// missing "on" keeps it closed, and so does unlimited energy, since the tips are about saving
// energy.
bool nudgeGatesOpen(const Record& nudge, const NudgeCounts& counts) {
  // A value that is not a number is treated like a missing one and gives the fallback.
  auto number = [&nudge](const char* key, double fallback) {
    const Record& value = record::get(nudge, key);
    return value.is_number() ? value.get<double>() : fallback;
  };
  return record::truthy(record::get(nudge, "on")) && !counts.energyUnlimited &&
         counts.numSolved >= number("solves", 15) &&
         static_cast<double>(counts.boostUses) < number("uses", 5) &&
         static_cast<double>(counts.shownSession) < number("session", 1) &&
         static_cast<double>(counts.shownTotal) < number("total", 3);
}

void QuestPlayScene::nudge(const std::string& boost, bool ownTestsHold) {
  // The capitalised form builds the event names, so "Hint" here has to match the topic that
  // tapHint passes to boostEvents.
  const std::string Boost = boost == "hint" ? "Hint" : boost == "zap" ? "Zap" : "Clear";
  const std::string shownName = "UI " + Boost + " Nudge Alert Displayed";
  const core::EventStats shown = s_.play.stats.getEventStats(shownName);
  // An empty isEnergyUnlimited function counts as limited energy and is not called.
  const NudgeCounts counts{.energyUnlimited = s_.isEnergyUnlimited && s_.isEnergyUnlimited(),
                           .numSolved = s_.play.progress.getNumSolved().value_or(0),
                           .boostUses = s_.play.stats.getEventStats(Boost + " Used").total.count,
                           .shownSession = shown.session.count,
                           .shownTotal = shown.total.count};
  // The caller's own conditions are combined with the shared gates; if either fails, nothing is
  // shown, reported or pulsed.
  if (!ownTestsHold || !nudgeGatesOpen(s_.play.appConfig.at({"boosts", boost, "nudge"}), counts)) {
    return;
  }
  const std::string energy = ui::inlineImageToken(
      {.key = "energy", .xScale = 0.5, .yScale = 0.5, .yOffset = -0.05, .widthFactor = 0.625});
  const char* glyph = boost == "hint" ? "glyph_hint" : boost == "zap" ? "glyph_zap" : "glyph_reset";
  const double widthFactor = boost == "hint" ? 0.525 : boost == "zap" ? 0.5 : 0.5875;
  const std::string tool =
      ui::inlineImageToken({.key = glyph, .xScale = 0.8, .yScale = 0.8, .widthFactor = widthFactor});
  const std::vector<std::string> lines =
      boost == "zap"
          ? std::vector<std::string>{"tip: you can still earn 3 stars and conserve your " + energy + " !",
                                     "tap " + tool + " to zap away your mistakes!"}
      : boost == "hint"
          ? std::vector<std::string>{"tip: try to earn 3 stars and conserve your " + energy + " !",
                                     "tap " + tool + " to show part of the solution!"}
          : std::vector<std::string>{"tip: try to earn 3 stars and conserve your " + energy + " !",
                                     "tap " + tool + " to reset the puzzle!"};
  // The alert waits 250 ms on the visit's timers, while the report and the first pulse below
  // happen at once.
  visit().after(timers(), 250, [this, lines] {
    s_.kit.alerts.show({.isLarge = true, .lines = lines, .isBold = true, .onTap = [alerts = &s_.kit.alerts] {
                          alerts->hideAll();
                        }});
  });
  s_.play.bus.dispatch(
      Record{{"name", "ui"}, {"event", "display"}, {"type", "alert"}, {"element", Boost + " Nudge"}});
  platform::DisplayHandle<platform::Button> button = boost == "hint"  ? hintButton_
                                                     : boost == "zap" ? zapButton_
                                                                      : clearButton_;
  // Holds a copy of the handle, not the button itself, and looks it up on each pulse. While the
  // scene is inactive a pulse is skipped, but the timer keeps running.
  auto pulse = [this, button] {
    if (isActive) {
      s_.kit.animation.pulse(button.get(), {.time = 1250, .maxScale = 1.2});
    }
  };
  // The timer's first call comes only after its interval, so the first pulse is started by hand.
  // The interval equals the pulse's own 1250 ms, so one follows the other without overlap.
  pulse();
  visit().every(timers(), 1250, 6, [pulse](const platform::TimerEvent&) { pulse(); });
}

}  // namespace zarnick::play
