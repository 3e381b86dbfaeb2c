// The three windows after a solve: the solved window (the rating and what it paid, played out in
// stages; retry and the next puzzle for energy), and the two celebration windows (a grid size of the
// pack completed, a rank reached), each with a bonus claimed through a rewarded ad.
#include <algorithm>
#include <cmath>

#include "core/plimLib.hpp"
#include "economy/adReward.hpp"
#include "play/questCosts.hpp"
#include "play/questPlay.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::play {

using platform::TextAlign;
using platform::TextOptions;

namespace {

// Serves as both the length of one pulse and the interval between pulses, so each pulse ends just
// as the next is due; keep the two equal if this changes.
constexpr double kClaimPulseMs = 1250;

// Rounds to a whole number before grouping, because balances and energy refunds are doubles:
// 1234.5 is shown as the text for 1235. Only the text is rounded, never the amount paid or
// charged.
std::string commas(double value) {
  return core::plimLib::commaValue(std::round(value));
}

std::string token(const std::string& key, double scale, double widthFactor) {
  return ui::inlineImageToken(
      {.key = key, .xScale = scale, .yScale = scale, .yOffset = -0.05, .widthFactor = widthFactor});
}

// One row per star count, indexed by stars - 1, so three stars read the last row. The title is
// picked with an index from 0 to 2, so each row has to keep three entries.
const std::vector<std::vector<std::string>> kSolvedTitles = {
    {"puzzle solved", "good job", "well done"},
    {"puzzle solved", "great job", "very nice"},
    {"excellent!", "perfect!", "outstanding!"},
};

// The staged solved window's parts, shared by its timers and handlers.
struct SolvedWindowState {
  // One reward column: the increment hovers above the balance line, falls onto it, and then the
  // action replaces the old balance with the new one.
  struct Column {
    // Empty when the solve earned nothing of this kind; the staging tests it to skip the fall.
    platform::DisplayHandle<platform::Group> inc;
    platform::DisplayHandle<platform::Group> sink;
    std::function<void()> action;
    // Set just before the action runs, by whichever comes first: the column's own timer or the
    // finish step. It keeps the balance from being swapped twice. Columns without an increment are
    // marked done at once, since their text would not change.
    bool didAction = false;
  };
  // Once true, every pending stage timer returns without running its step.
  bool finished = false;
  std::vector<platform::DisplayHandle<platform::Group>> badges;
  std::vector<Column> columns;
  platform::DisplayHandle<platform::Group> hintLine;
  // Filled in after the window is made. The button handlers are built earlier and go into the
  // window's options, so they reach the window through this shared state.
  platform::DisplayHandle<ui::WindowObject> window;
};

}  // namespace

// Builds all parts hidden, shows the window, then schedules timers that reveal badges, columns,
// hint and buttons in turn. A tap or a close can cut this short through the shared finish step.
// Nothing is credited here: the amounts come from the recorded solve, and the only balance changes
// are the energy charges for retry and next.
void QuestPlayScene::showSolvedWindow() {
  if (!solve_) {
    return;
  }
  const SolveValues v = *solve_;
  const ui::Colors colors(s_.kit.skins);
  const ui::TextureSet* atlas = s_.kit.textures.main();
  auto fonts = s_.kit.stage.fonts();
  auto state = std::make_shared<SolvedWindowState>();
  auto content = platform::newGroup();

  // The three badges, the middle one raised.
  const std::array<std::pair<std::string, const char*>, 3> badges = {
      std::pair{std::string("puzzle solved"), "symbol_check"},
      std::pair{std::string("one touch"), "symbol_hand"},
      std::pair{"less than " + std::to_string(linesLimit_) + " lines", "symbol_border"}};
  // The first badge is earned by any solve. The limits are inclusive: with a limit of 6, a solve
  // with 6 lines lights the third badge and one with 7 does not. Keep these tests in step with
  // rateSolve, because the title and the hint line follow the star count while the badges follow
  // this array.
  const std::array<bool, 3> earned = {true, v.numTouches <= 1, v.numDraws <= linesLimit_};
  for (std::size_t i = 0; i < 3; ++i) {
    auto badge = content->insert(platform::newGroup());
    badge->x = (static_cast<double>(i) - 1) * 90;
    badge->y = i == 1 ? -80 : -66;
    badge->userData["flag"] = earned[i];
    // A skin without cell colors gets default ones here, as reading the first entry of an empty
    // list would be undefined.
    const auto& ins = colors.ins().empty() ? ui::CellColors{} : colors.ins()[0];
    if (atlas != nullptr) {
      if (auto star = atlas->newImage("symbol_star_large")) {
        star->xScale = star->yScale = 0.75;
        star->fill = earned[i] ? ins.box : colors.squareButton().bkg.normal;
        badge->insert(star);
      }
      if (auto icon = atlas->newImage(badges[i].second)) {
        icon->xScale = icon->yScale = 0.5;
        icon->fill = earned[i] ? ins.label : colors.squareButton().sublabel.normal;
        badge->insert(icon);
      }
    }
    auto caption = badge->insert(
        platform::newText(fonts, TextOptions{badges[i].first, "vadovezad", 12, 0, TextAlign::center}));
    caption->y = 56;
    caption->fill = earned[i] ? colors.header().normal : colors.subheader().normal;
    // Hidden until its stage comes; the finish step makes it visible if the stages are cut short.
    badge->isVisible = false;
    state->badges.emplace_back(badge);
  }

  // The reward columns: each shows the balance before the solve and drops its increment into it.
  const double coinsNow = s_.play.iap.getItemValue("coin").value_or(0);
  const double energyNow = s_.play.iap.getItemValue("energy").value_or(0);
  struct ColumnSpec {
    std::string sinkMarkup, incMarkup, sinkAfter;
    bool hasInc;
  };
  // The score works the other way round from coins and energy: it starts from the recorded old
  // score and adds the points. An old score of 900 with 40 points goes from 900 to 940.
  const int points = v.result.numPointsEarned;
  const std::array<ColumnSpec, 3> specs = {
      ColumnSpec{commas(v.oldScore), "+" + commas(points) + " pts", commas(v.oldScore + points), points > 0},
      ColumnSpec{commas(coinsNow - v.coinGain) + " " + token("coin", 0.6, 1),
                 "+" + commas(v.coinGain) + " " + token("coin", 0.6, 1),
                 commas(coinsNow) + " " + token("coin", 0.6, 1), v.coinGain > 0},
      ColumnSpec{commas(energyNow - v.energyRefund) + " " + token("energy", 0.6, 0.625),
                 "+" + commas(v.energyRefund) + " " + token("energy", 0.6, 0.625),
                 commas(energyNow) + " " + token("energy", 0.6, 0.625), v.energyRefund > 0}};
  for (std::size_t i = 0; i < 3; ++i) {
    SolvedWindowState::Column column;
    auto sink = content->insert(platform::newGroup());
    sink->x = (static_cast<double>(i) - 1) * 75;
    sink->y = 44;
    if (i == 0) {
      auto label =
          sink->insert(platform::newText(fonts, TextOptions{"score", "vadovezad", 15, 0, TextAlign::center}));
      label->fill = colors.subheader().normal;
      label->y = -16;
    }
    auto sinkLine = s_.kit.graphicText.make(
        {.text = specs[i].sinkMarkup, .fontSize = 19, .fillColor = colors.header().normal});
    // Marks the balance text so the action can find and replace it. The score column also holds a
    // caption, which has to stay.
    sinkLine->userData["role"] = "value";
    sink->insert(sinkLine);
    sink->isVisible = false;
    column.sink = sink;
    if (specs[i].hasInc) {
      auto inc = content->insert(s_.kit.graphicText.make(
          {.text = specs[i].incMarkup, .fontSize = 20, .fillColor = colors.header().normal}));
      inc->x = sink->x;
      // Starts 30 above the balance line, the same distance the fall later adds to y: from 14 down
      // to 44. Change both together.
      inc->y = sink->y - 30;
      inc->isVisible = false;
      column.inc = inc;
    }
    // What the column shows once its increment has dropped in (the credit was made at the solve).
    column.action = [this, i, after = specs[i].sinkAfter, sinkHandle = column.sink] {
      // The scene's own score is refreshed at the moment the score column lands, and only while
      // the scene is active, since closing the window can also run this action.
      if (i == 0 && isActive) {
        updateScore();
      }
      if (auto* group = sinkHandle.get()) {
        for (const auto& child : group->children()) {
          if (record::text(child->userData, "role") == "value") {
            child->removeSelf();
            // The loop ends right after the removal, so it does not go on walking a child list it
            // has just changed.
            break;
          }
        }
        auto line = s_.kit.graphicText.make(
            {.text = after, .fontSize = 19, .fillColor = s_.kit.colors.header().normal});
        line->userData["role"] = "value";
        group->insert(line);
        s_.kit.animation.growShrink(group);
      }
    };
    state->columns.push_back(std::move(column));
  }
  // A three-star solve has already had its energy back, so only lower ratings see this line. The
  // amount is the energy cost for the current grid size.
  if (v.stars < 3) {
    auto hint = content->insert(s_.kit.graphicText.make(
        {.text = "get 3 stars to earn +" + commas(cost(size_)) + " " + token("energy", 0.45, 0.625) + " !",
         .fontSize = 15,
         .fillColor = colors.header().normal}));
    hint->y = 96;
    hint->isVisible = false;
    state->hintLine = hint;
  }

  // Jumps to the end state: everything visible at full size, and each balance swapped if that has
  // not happened yet. The flag is set first, so later calls return at once; one tap on a button
  // can lead here twice, from its handler and again from the closing handler. A size-complete
  // window still waiting is opened here too.
  auto finish = [this, state] {
    if (state->finished) {
      return;
    }
    state->finished = true;
    for (auto& badge : state->badges) {
      if (auto* b = badge.get()) {
        b->isVisible = true;
        b->xScale = b->yScale = 1;
      }
    }
    for (auto& column : state->columns) {
      if (auto* inc = column.inc.get()) {
        inc->isVisible = true;
        inc->xScale = inc->yScale = 1;
        // The increment has no fall left to make, so it stays readable for 1.5 s and then fades
        // over 0.5 s, while the new balance is already shown beneath it.
        ui::TweenOptions fade;
        fade.time = 500;
        fade.delay = 1500;
        fade.set("alpha", 0);
        s_.kit.tweens.to(*inc, fade);
      }
      if (auto* sink = column.sink.get()) {
        sink->isVisible = true;
        sink->xScale = sink->yScale = 1;
      }
      if (!column.didAction) {
        column.didAction = true;
        column.action();
      }
    }
    if (auto* hint = state->hintLine.get()) {
      hint->isVisible = true;
      hint->xScale = hint->yScale = 1;
    }
    if (sizeCompletePending_) {
      showSizeCompleteWindow();
    }
  };
  auto showButtons = [state] {
    if (auto* window = state->window.get()) {
      window->showButtons();
    }
  };

  // Retry, and the next puzzle unless this is the pack's last.
  ui::WindowOptions options;
  // The clamp keeps the row index within 0 to 2 even if the star count were out of range.
  const std::vector<std::string>& titles =
      kSolvedTitles[static_cast<std::size_t>(std::clamp(v.stars, 1, 3) - 1)];
  options.title = titles[static_cast<std::size_t>(s_.play.random.range(0, 2))];
  options.content = windowContent(content, 280, 260);
  const double retryCost = cost(size_);
  options.buttons.push_back({.label = "retry for " + commas(retryCost) + " " + token("energy", 0.5, 0.625),
                             .key = "button_long",
                             .colorKey = "light",
                             .onTap =
                                 [this, finish, showButtons, retryCost] {
                                   finish();
                                   showButtons();
                                   // The balance is read again at the tap, as it may have changed
                                   // since the window opened, for instance after the energy offer.
                                   // The price stays the one printed on the button. A balance
                                   // equal to the price is enough, and a missing balance counts as
                                   // zero. Returning false leaves the window open so the player
                                   // can try again.
                                   if (s_.play.iap.getItemValue("energy").value_or(0) < retryCost) {
                                     s_.play.energyUi.offerEnergyOptions("Quest Mode Retry");
                                     return false;
                                   }
                                   // The energy is taken before the puzzle restarts, and only on
                                   // this path, after the balance test has passed.
                                   s_.play.iap.consumeItem({.itemID = "energy", .value = retryCost});
                                   retryPuzzle();
                                   return true;
                                 },
                             .isLabelGraphicText = true,
                             .delay = true});
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  // Puzzle numbers start at 1, so in a pack of 30 the button appears up to puzzle 29. An unknown
  // pack gets no such button.
  if (pack != nullptr && puzzleNum_ < pack->numPuzzles()) {
    // Priced by the next puzzle's own size, which may differ from this one, so the two buttons can
    // show different prices. If that size is unknown, the current size is used.
    const double nextCost = cost(puzzle::AppData::getPuzzleSize(packID_, puzzleNum_ + 1).value_or(size_));
    options.buttons.push_back(
        {.label = "play next for " + commas(nextCost) + " " + token("energy", 0.5, 0.625),
         .key = "button_long",
         .colorKey = "dark",
         .onTap =
             [this, finish, showButtons, nextCost] {
               finish();
               showButtons();
               if (s_.play.iap.getItemValue("energy").value_or(0) < nextCost) {
                 s_.play.energyUi.offerEnergyOptions("Quest Mode Next");
                 return false;
               }
               s_.play.iap.consumeItem({.itemID = "energy", .value = nextCost});
               playNextPuzzle();
               return true;
             },
         .isLabelGraphicText = true,
         .delay = true});
  }
  options.delayCloseButton = true;
  options.isFixed = true;
  options.y = boardY_;
  // Taps that skip the staging are on unless the configuration turns them off. The action buttons
  // and closing the window finish it either way.
  const bool tapToFinish = s_.play.appConfig.flag({"ui", "puzzleSolvedWindow", "tapToFinish"}, true);
  if (tapToFinish) {
    options.onEdgeTap = [finish, showButtons](const platform::TapEvent&) {
      finish();
      showButtons();
      return false;
    };
    auto area = content->insert(platform::newRect(280, 240));
    // Not drawn, yet still hit by taps, so a tap anywhere over the content counts, including the
    // gaps between badges and columns.
    area->isVisible = false;
    area->isHitTestable = true;
    area->addTapListener([finish, showButtons](const platform::TapEvent&) {
      finish();
      showButtons();
      return true;
    });
  }
  // Finishing here too means a window closed early still brings its columns and the scene's score
  // up to date. Only the "cancel" reason leaves for the puzzle list; retry and next have handled
  // the board in their own handlers.
  options.onWillClose = [this, finish, showButtons](const std::string& reason) {
    finish();
    showButtons();
    if (reason == "cancel") {
      leaveToPuzzleList();
    }
  };
  auto window = s_.kit.windows.make(std::move(options));
  // Set before the window is shown, so a handler that runs from then on finds the window.
  state->window = window;
  window_ = window;
  window->show();

  // The stages, each skipped once everything was shown at once.
  auto at = [this, state](double ms, std::function<void()> step) {
    // The timers belong to the visit, and each step tests the finished flag when it fires, so the
    // finish step does not need to cancel them one by one.
    visit().after(timers(), ms, [state, step = std::move(step)] {
      if (!state->finished) {
        step();
      }
    });
  };
  for (std::size_t i = 0; i < 3; ++i) {
    // Badges appear at 433, 866 and 1299 ms. Only earned ones get the sound and the star burst.
    at(433.0 * static_cast<double>(i + 1), [this, state, i, earnedBadge = earned[i]] {
      s_.kit.animation.show(state->badges[i].get());
      if (earnedBadge) {
        playSound("pop");
        if (auto* badge = state->badges[i].get()) {
          // The burst is placed in content coordinates, so the badge's own origin is converted
          // first.
          const platform::Point centre = badge->localToContent({0, 0});
          s_.kit.effects.burst({.key = "symbol_star",
                                .x = centre.x,
                                .y = centre.y,
                                .radius = 120,
                                .numStars = 10,
                                .minScale = 1,
                                .maxScale = 1.5,
                                .burstTime = 800});
        }
      }
    });
  }
  bool anyInc = false;
  for (std::size_t i = 0; i < 3; ++i) {
    const double k = static_cast<double>(i + 1);
    // Each column is 67 ms behind the one before: increments at 1317, 1384 and 1451 ms, balances
    // 100 ms after their increments.
    at(1250 + 67 * k, [this, state, i] { s_.kit.animation.show(state->columns[i].inc.get()); });
    at(1350 + 67 * k, [this, state, i] { s_.kit.animation.show(state->columns[i].sink.get()); });
    anyInc = anyInc || static_cast<bool>(state->columns[i].inc);
  }
  // The falls start at 2800 ms, which leaves time to read the increments. With nothing to drop,
  // 1400 ms becomes the normal time for the buttons.
  double t = anyInc ? 2800 : 1400;
  for (std::size_t i = 0; i < 3; ++i) {
    if (!state->columns[i].inc) {
      state->columns[i].didAction = true;
      continue;
    }
    at(t, [this, state, i] {
      if (auto* inc = state->columns[i].inc.get()) {
        ui::TweenOptions fall;
        fall.time = 400;
        fall.transition = "inBack";
        // The target is computed when the fall starts, from where the increment is then.
        fall.set("y", inc->y + 30);
        fall.onComplete = [handle = state->columns[i].inc] {
          if (auto* gone = handle.get()) {
            gone->removeSelf();
          }
        };
        s_.kit.tweens.own(visit(), s_.kit.tweens.to(*inc, fall));
      }
    });
    // Runs when the 400 ms fall is over, so the balance changes as the increment reaches it.
    at(t + 400, [state, i] {
      auto& column = state->columns[i];
      if (!column.didAction) {
        column.didAction = true;
        column.action();
      }
    });
    // Moves on only for columns that have an increment. The 433 ms step is longer than the fall,
    // so one column lands before the next starts: with coins and energy gained, falls start at
    // 2800 and 3233 ms, the last lands at 3633 ms and the buttons are due at 3666 ms.
    t += 433;
  }
  at(1700, [this, state] { s_.kit.animation.show(state->hintLine.get()); });
  const int faster =
      static_cast<int>(s_.play.appConfig.number({"ui", "puzzleSolvedWindow", "fasterButtons"}, 3));
  // Once the player has solved enough puzzles, 3 unless configured otherwise, the buttons come at
  // 1600 ms without waiting for the columns. An unknown count is taken as zero.
  const double buttonsAt = s_.play.progress.getNumSolved().value_or(0) >= faster ? 1600 : t;
  // Unlike the stages, this timer ignores the finished flag, so the buttons may be asked to show
  // more than once.
  visit().after(timers(), buttonsAt, [this, showButtons] {
    showButtons();
    visit().after(timers(), 150, [this] {
      // Tested again at this moment, because the finish step may have opened the size-complete
      // window already.
      if (sizeCompletePending_) {
        showSizeCompleteWindow();
      }
    });
  });
}

void QuestPlayScene::showSizeCompleteWindow() {
  // Cleared before the window opens, because both the finish step and the button timer test this
  // flag; otherwise the second of them would open another window.
  sizeCompletePending_ = false;
  showCelebrationWindow(false);
}

void QuestPlayScene::showPromotionWindow() {
  showCelebrationWindow(true);
}

// Builds either celebration from one layout; the flag selects the texts, the bonus, the timings
// and what follows the close. Only the promotion window leads on to the solved window. The
// size-complete window is opened from the solved window, so it needs no such step.
void QuestPlayScene::showCelebrationWindow(bool promotion) {
  const ui::Colors colors(s_.kit.skins);
  auto fonts = s_.kit.stage.fonts();
  auto content = platform::newGroup();
  const std::string rank = s_.play.progress.getRank().value_or("");
  double bonus = s_.play.appConfig.number({"coins", "rewards", "progress"}, 50);
  if (promotion) {
    // The bonus comes from the rank table. A rank not found there, or no rank at all, leaves it at
    // 0.
    bonus = 0;
    for (const puzzle::RankEntry& entry : puzzle::AppData::ranks()) {
      if (entry.name == rank) {
        bonus = entry.coinBonus;
      }
    }
  }
  auto text = [&](const std::string& line, double size, const platform::Color& color, double y) {
    auto t =
        content->insert(platform::newText(fonts, TextOptions{line, "vadovezad", size, 0, TextAlign::center}));
    t->fill = color;
    t->y = y;
    t->isVisible = false;
    return t;
  };
  auto line1 = text(promotion ? "you've been promoted to" : "you've solved all of the", 18,
                    colors.subheader().normal, -60);
  auto line2 = text(promotion ? rank : std::to_string(size_) + "x" + std::to_string(size_) + " puzzles",
                    promotion ? 36 : 28, colors.header().normal, -22);
  // Stays empty for a promotion; the pop helper below skips empty objects.
  std::shared_ptr<platform::Text> line3;
  if (!promotion) {
    line3 = text("in this pack", 15, colors.subheader().normal, 12);
  }
  auto bonusText = content->insert(
      s_.kit.graphicText.make({.text = "bonus reward: " + commas(bonus) + " " + token("coin", 0.5, 1) + " !",
                               .fontSize = 16,
                               .fillColor = colors.subheader().normal}));
  // Shares its place with the claim button. The button is hidden when tapped, and this line
  // appears there only once the bonus has been paid.
  bonusText->y = 52;
  bonusText->isVisible = false;

  // The claim: once per window; the bonus is paid once whatever the ad reports, a failure included.
  struct Claim {
    // Shared by the tap handler, the ad listener and the pulses, so a claim made in one is seen by
    // the others.
    bool claimed = false;
    std::unique_ptr<economy::AdReward> reward;
  };
  auto claim = std::make_shared<Claim>();
  platform::ButtonOptions b = ui::navButtonOptions(
      s_.kit.textures, s_.kit.skins,
      {.frame = "button_long", .colorKey = "dark", .fallbackWidth = 160, .fallbackHeight = 44});
  b.label = "claim reward!";
  b.fontSize = 15;
  // The ad may end after the window has closed, so the payment looks the text up through a handle
  // and skips the animation if it is gone.
  platform::DisplayHandle<platform::Group> bonusHandle(bonusText);
  b.onRelease = [this, claim, bonus, bonusHandle,
                 moment = promotion ? std::string("getting promoted!")
                                    : "solving the " + std::to_string(size_) + "x" + std::to_string(size_) +
                                          "s!"](platform::Button& button, const platform::TouchEvent&) {
    if (claim->claimed) {
      return;
    }
    // Set before anything else, so a second release while the button is still hiding returns early
    // and cannot start another ad.
    claim->claimed = true;
    s_.kit.animation.cancelAll(&button);  // a pulse under way ends here
    s_.kit.animation.hide(&button);
    if (s_.setActivityIndicator) {
      s_.setActivityIndicator(true);
    }
    claim->reward = std::make_unique<economy::AdReward>([this, bonus, bonusHandle] {
      // A negative consumption is a credit: a bonus of 50 is passed as -50 and adds 50 coins.
      s_.play.iap.consumeItem({.itemID = "coin", .value = -bonus, .reason = "earn"});
      if (auto* shown = bonusHandle.get()) {
        s_.kit.animation.show(shown);
      }
    });
    // The reports are heard for as long as the scene stands, so a bonus claimed is paid even when
    // the player has left by the time the ad ends.
    timers().after(200, [this, claim, moment] {
      (void)moment;
      s_.ads.displayAd("realReward",
                       {.listener =
                            [this, claim](const contracts::AdResult& result) {
                              const bool terminal = contracts::isTerminal(result.status);
                              // The activity indicator goes off as soon as the ad is on screen, or
                              // on a final report if it never got that far. Without the second
                              // case a failed ad would leave it on.
                              if ((terminal || result.status == contracts::AdStatus::displayed) &&
                                  s_.setActivityIndicator) {
                                s_.setActivityIndicator(false);
                              }
                              // Any final report pays, a failure included: no ad is no reason to lose the
                              // bonus.
                              if (terminal) {
                                claim->reward->pay();
                              }
                            }},
                       claims_.owner());
    });
  };
  auto claimButton = content->insert(platform::newButton(s_.kit.stage, std::move(b)));
  claimButton->userData["id"] = "rewardButton";
  claimButton->y = 52;
  claimButton->isVisible = false;

  ui::WindowOptions options;
  options.title = "congratulations!";
  options.content = windowContent(content, 280, 170);
  // Sharing keeps the window open.
  options.buttons.push_back({.label = "post",
                             .key = "button_long",
                             .colorKey = "dark",
                             .onTap =
                                 [this, promotion, rank] {
                                   share(false, promotion, rank);
                                   return false;
                                 },
                             .icon = "fbIcon",
                             .delay = true});
  options.buttons.push_back({.label = "tweet",
                             .key = "button_long",
                             .colorKey = "dark",
                             .onTap =
                                 [this, promotion, rank] {
                                   share(true, promotion, rank);
                                   return false;
                                 },
                             .icon = "twIcon",
                             .delay = true});
  options.isFixed = true;
  options.y = boardY_;
  // Only the promotion window holds back its close button at first.
  options.delayCloseButton = promotion;
  if (promotion) {
    // The old score is captured now, while the solve is at hand; without a solve the remembered
    // score is used.
    options.onDidClose = [this, oldScore = solve_ ? solve_->oldScore : rememberedScore_](const std::string&) {
      if (board_) {
        // Shown again after the celebration cleared it, but not playable until retry or next.
        board_->show();
        board_->setActive(false);
      }
      // Puts the score from before the solve back in the top bar, so that the solved window's
      // score column can bring in the new one when it lands.
      rememberedScore_ = oldScore;
      if (auto* score = scoreText_.get()) {
        score->setText(commas(oldScore));
      }
      // If the player has already left the scene, no solved window is opened.
      if (isActive) {
        showSolvedWindow();
      }
    };
  }
  auto window = s_.kit.windows.make(std::move(options));
  window_ = window;
  window->show();
  platform::DisplayHandle<ui::WindowObject> windowHandle(window);
  auto pop = [this](platform::DisplayObject* object, double ms) {
    // Guards against parts this kind of window does not have, such as the third line in a
    // promotion.
    if (object != nullptr) {
      s_.kit.animation.show(object, {.delay = ms});
    }
  };
  pop(line1.get(), promotion ? 750 : 500);
  if (auto* big = line2.get()) {
    // The size or the rank lands: transparent at eight times its size, it fades in and shrinks home.
    const double at = promotion ? 1800 : 1550;
    big->isVisible = true;
    big->alpha = 0;
    big->xScale = big->yScale = 8;
    // Opacity and size need separate tweens, as their lengths and curves differ: the text is
    // opaque after 100 ms, while the elastic landing takes 750 ms.
    ui::TweenOptions fade;
    fade.time = 100;
    fade.delay = at;
    fade.transition = "outQuad";
    fade.set("alpha", 1);
    s_.kit.tweens.own(visit(), s_.kit.tweens.to(*big, std::move(fade)));
    ui::TweenOptions land;
    land.time = 750;
    land.delay = at;
    land.transition = "outElastic";
    land.set("xScale", 1).set("yScale", 1);
    s_.kit.tweens.own(visit(), s_.kit.tweens.to(*big, std::move(land)));
  }
  pop(line3.get(), 2050);
  pop(claimButton.get(), promotion ? 2400 : 2700);
  // Four pulses of the claim button, 1250 ms apart, until it is claimed or the scene is left.
  platform::DisplayHandle<platform::Button> claimHandle(claimButton);
  auto pulse = [this, claim, claimHandle] {
    auto* button = claimHandle.get();
    // Tested at every pulse, because the repeating timer is not cancelled when the reward is
    // claimed.
    if (!isActive || claim->claimed || button == nullptr) {
      return;
    }
    // From its resting size, whatever the pop-in or the last pulse left.
    s_.kit.animation.cancelAll(button);
    button->isVisible = true;
    button->xScale = button->yScale = 1;
    s_.kit.animation.pulse(button, {.time = kClaimPulseMs, .split = 0.5, .maxScale = 1.1});
  };
  // One direct pulse plus three repeats: at 3000, 4250, 5500 and 6750 ms for a completed size, and
  // 300 ms earlier each for a promotion.
  visit().after(timers(), promotion ? 2700 : 3000, [this, pulse] {
    pulse();
    visit().every(timers(), kClaimPulseMs, 3, [pulse](const platform::TimerEvent&) { pulse(); });
  });
  visit().after(timers(), promotion ? 2700 : 3300, [windowHandle] {
    if (auto* w = windowHandle.get()) {
      w->showButtons();
    }
  });
}

// Builds the request for one network and hands it over. Any reward is decided later, in the
// listener, once the network has reported whether the post was made.
void QuestPlayScene::share(bool tweet, bool promotion, const std::string& rank) {
  const std::function<void(online::ShareRequest)>& send = tweet ? s_.tweet : s_.showFeedDialog;
  if (!send) {
    return;
  }
  const std::string size = std::to_string(size_) + "x" + std::to_string(size_);
  const puzzle::PackEntry* pack = puzzle::AppData::pack(packID_);
  // An unknown pack is named by its ID in the text.
  const std::string packName = pack != nullptr ? pack->name : packID_;
  online::ShareRequest request;
  request.type = promotion ? "Promotion" : "Progression";
  request.value = promotion ? rank : packID_ + "_" + std::to_string(size_);
  const std::string invitation =
      "  Download " + s_.appName + " and play for free at " + s_.smartURLFull + "!";
  request.description = promotion
                            ? "I've been promoted to " + rank + " playing " + s_.appName + "." + invitation
                            : "I've solved all of the " + packName + " " + size + " puzzles playing " +
                                  s_.appName + "." + invitation;
  request.message = promotion
                        ? "I've been promoted to " + rank + " playing @zarnickgame. Download free at " +
                              s_.smartURL + " #zarnick"
                        : "Solved all the " + packName + " " + size +
                              "s puzzles playing @zarnickgame. Free to play! " + s_.smartURL + " #zarnick";
  // Once per install for each achievement and network: the statistics store remembers the name.
  const std::string statistic = std::string(tweet ? "Tweet " : "Facebook Post ") +
                                (promotion ? rank : packID_ + " " + std::to_string(size_));
  request.listener = [this, tweet, statistic](bool posted) {
    // A failed share pays and records nothing, so the player may try again.
    if (!posted) {
      s_.kit.alerts.showErrorAlert();
      return;
    }
    // Without a configured reward the amount is 0: the player is only thanked and no statistic is
    // sent, so a reward configured later can still be earned for that achievement.
    const double reward = s_.play.appConfig.number({"coins", "rewards", tweet ? "tweet" : "post"}, 0);
    if (reward > 0 && !s_.play.stats.eventDidOccur(statistic)) {
      s_.play.iap.consumeItem({.itemID = "coin", .value = -reward, .reason = "earn"});
      s_.kit.alerts.show({.message = "you've just earned " +
                                     (reward == 1 ? std::string("a") : commas(reward)) + " free " +
                                     (reward == 1 ? "coin" : "coins")});
      // Reports the share under the same name that is tested above, which is what stops a second
      // payment.
      s_.play.bus.dispatch(Record{{"name", "stats"}, {"event", statistic}});
      return;
    }
    s_.kit.alerts.show({.message = tweet ? "thanks for tweeting!" : "thanks for posting!"});
  };
  send(std::move(request));
}

}  // namespace zarnick::play
