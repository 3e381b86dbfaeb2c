// The end of a time-trial round: the report, the qualification and the score registered at once; the
// rating prompt or an ad 1300 ms later when one is due; then the results panel with the score, the
// week's best scores of the mode (other players' names are plain text and their flags a frame lookup),
// and the dare, post, tweet and replay buttons. The results of a round show once, however many reports
// an ad sends.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/plimLib.hpp"
#include "play/questCosts.hpp"
#include "play/timePlay.hpp"
#include "ui/colors.hpp"
#include "ui/graphicText.hpp"
#include "ui/navButton.hpp"
#include "ui/scriptLines.hpp"

namespace zarnick::play {

using contracts::AdStatus;
using platform::TextAlign;
using platform::TextOptions;

namespace {

// prepareLeaderboard squeezes a name wider than kNameWidth down to it: a name 250 wide gets an
// xScale of 0.8.
constexpr double kNameWidth = 200, kRuleWidth = 150, kRuleHeight = 2;

// Falls back to "0" when formatNum gives no value, so a label still carries a number.
std::string whole(double value) {
  return core::plimLib::formatNum(value, 0).value_or("0");
}

}  // namespace

// Makes every element of the panel hidden and without a position; prepareLeaderboard and
// placeResults decide later what is visible and where it goes. The order of insertion matters,
// because showResults walks the panel's children and pops them in one after another in that order.
void TimePlayScene::buildResults(platform::Group& view) {
  const ui::Colors colors(s_.kit.skins);
  auto fonts = s_.kit.stage.fonts();
  auto panel = view.insert(platform::newGroup());
  results_ = panel;
  auto text = [&](const std::string& t, double size, const platform::Color& color) {
    auto label =
        panel->insert(platform::newText(fonts, TextOptions{t, "vadovezad", size, 0, TextAlign::center}));
    label->fill = color;
    label->isVisible = false;
    return label;
  };
  auto rule = [&] {
    auto r = panel->insert(platform::newRect(kRuleWidth, kRuleHeight));
    r->fill = colors.windowBorder();
    r->isVisible = false;
    return r;
  };
  header_ = text("", 18, colors.header().normal);
  subheader_ = text("new personal best!", 15, colors.subheader().normal);
  topRule_ = rule();
  // A missing or non-string setting falls back to "this week", so the heading below still reads as
  // a full phrase.
  const std::string expiration = [this] {
    const Record& t = s_.play.appConfig.at({"leaderboard", "expirationText"});
    return t.is_string() ? t.get<std::string>() : std::string("this week");
  }();
  // The heading is written once, here, so size_ must be set before the panel is built. With size_
  // 4 and no configured text it reads "world's best 4x4 scores this week".
  boardHeader_ =
      text("world's best " + std::to_string(size_) + "x" + std::to_string(size_) + " scores " + expiration,
           18, colors.header().normal);
  boardLine1_ = text("", 15, colors.subheader().normal);
  boardLine2_ = text("", 15, colors.subheader().normal);
  // The rows get only a name and a points text here. The flag handles stay empty until
  // prepareLeaderboard fills them, since the flags depend on the downloaded list.
  rows_.assign(kRows, Row{});
  for (Row& row : rows_) {
    row.name = text("", 15, colors.subheader().normal);
    row.points = text("", 15, colors.subheader().normal);
  }
  bottomRule_ = rule();

  auto button = [&](const char* frame, const char* colorKey, const std::string& label, const char* id,
                    const char* icon, std::function<void()> onTap) {
    platform::ButtonOptions b = ui::navButtonOptions(s_.kit.textures, s_.kit.skins,
                                                     {.frame = frame,
                                                      .colorKey = colorKey,
                                                      .fallbackWidth = 100,
                                                      .fallbackHeight = 40,
                                                      .click = s_.sounds});
    b.label = label;
    b.fontSize = 15;
    b.onRelease = [this, onTap = std::move(onTap)](platform::Button&, const platform::TouchEvent&) {
      // A tap that lands while the scene is not active is dropped here, so the tap methods behind
      // these buttons need no such check of their own.
      if (isActive) {
        onTap();
      }
    };
    auto made = panel->insert(platform::newButton(s_.kit.stage, std::move(b)));
    made->userData["id"] = id;
    made->isVisible = false;
    // The icon is drawn at half scale, so half its shown width is a quarter of its full width; the
    // sums leave a margin of 2 to the right and bottom edges. On a button 100 wide an icon 40 wide
    // sits at x = 50 - 10 - 2 = 38 and ends at 48. Without an atlas or that frame the button keeps
    // only its label.
    if (const ui::TextureSet* atlas = s_.kit.textures.main(); atlas != nullptr && icon != nullptr) {
      if (auto image = atlas->newImage(icon)) {
        image->xScale = image->yScale = 0.5;
        image->x = made->width() / 2 - image->width() * 0.25 - 2;
        image->y = made->height() / 2 - image->height() * 0.25 - 2;
        made->insert(image);
      }
    }
    return made;
  };
  dareButton_ = button("button_long", "light", "dare friends", "buttonDare", "fbIcon", [this] { tapDare(); });
  postButton_ = button("button", "light", "post", "buttonPost", "fbIcon", [this] { tapPost(); });
  tweetButton_ = button("button", "light", "tweet", "buttonTweet", "twIcon", [this] { tapTweet(); });
  // The button's own label stays empty because the price line holds an inline energy image, which
  // is inserted as a drawn child instead. The price comes from timePlayCost, as does the amount
  // tapReplay charges.
  auto replay = button("button_long", "dark", "", "buttonReplay", nullptr, [this] { tapReplay(); });
  auto label = s_.kit.graphicText.make(
      {.text = "replay for " + whole(timePlayCost(s_.play.appConfig)) + " " +
               ui::inlineImageToken(
                   {.key = "energy", .xScale = 0.5, .yScale = 0.5, .yOffset = -0.05, .widthFactor = 0.625}),
       .fontSize = 15,
       .fillColor = colors.navButton().dark.label.normal});
  replay->insert(label);
  replayButton_ = replay;
}

// Judges the player's best score for this time limit, not the round just played: with a threshold
// of 500 and a best of 620, a round of 300 still counts as qualified. Without a configured
// threshold it is 0, which a best of 0 already meets.
bool TimePlayScene::qualified() const {
  const double threshold = s_.play.appConfig.number({"leaderboard", "qualificationScore"}, 0);
  return s_.play.progress.getBestTimeModeScore(timeLimitKey_) >= threshold;
}

// Closes the round in a fixed order: message, clock, board, reports, score. The score is
// registered before the wait for followUp, so it does not depend on the player staying for the
// prompt, the ad or the results.
void TimePlayScene::endRound() {
  state_ = PlayState::transitioning;
  const ui::Colors colors(s_.kit.skins);
  auto timesUp = view().insert(platform::newText(
      s_.kit.stage.fonts(), TextOptions{"time's up!", "vadovezad", 72, 0, TextAlign::center}));
  timesUp->fill = colors.winMessage();
  timesUp->x = s_.kit.geometry.C.x;
  timesUp->y = middleY_;
  timesUp->xScale = timesUp->yScale = 0.01;
  ui::TweenOptions grow;
  grow.time = 1250;
  grow.delay = 100;
  grow.transition = "outElastic";
  grow.set("xScale", 1).set("yScale", 1);
  s_.kit.tweens.own(visit(), s_.kit.tweens.to(*timesUp, grow));
  // The message grows from 100 to 1350 ms and fades from 1200 to 1800 ms, so the two overlap for
  // 150 ms. It is still fading when followUp runs at 1300 ms.
  ui::TweenOptions fade;
  fade.time = 600;
  fade.delay = 1200;
  fade.transition = "outQuad";
  fade.set("alpha", 0);
  // The callback holds a handle and not the pointer, because the text may already have been
  // removed by the time the fade ends.
  fade.onComplete = [handle = platform::DisplayHandle<platform::Text>(timesUp)] {
    if (auto* t = handle.get()) {
      t->removeSelf();
    }
  };
  s_.kit.tweens.own(visit(), s_.kit.tweens.to(*timesUp, fade));
  playSound("pop");

  lastRoundScore_ = roundScore_;
  stopClock();
  // Time can run out with no board or with one that is not ready yet; then there is nothing to
  // dismiss here.
  if (board_ && board_->isReady) {
    board_->setActive(false);
    board_->dismiss(-1);
  }

  gameplay("Round", "Completed",
           Record{{"Solves in Time Round", roundSolves_},
                  {"Time Round Score is New Best", isNewBest_},
                  {"Time Round Score", roundScore_}});
  // Sent only while the stats hold no earlier qualification. The reported score is this round's,
  // although qualified() looks at the best one, so it can lie below the limit sent beside it.
  if (qualified() && !s_.play.stats.eventDidOccur("Leaderboard Qualified")) {
    s_.play.bus.dispatch(Record{
        {"name", "scores"},
        {"event", "qualified"},
        {"params", Record{{"Limit", s_.play.appConfig.number({"leaderboard", "qualificationScore"}, 0)},
                          {"Size", size_},
                          {"Time Limit", timeLimit_},
                          {"Score", roundScore_},
                          {"Tries", s_.play.progress.getTimeModeStats(timeModeID_).numTries}}}});
  }
  s_.leaderboard.registerScore(roundScore_, timeModeID_);
  visit().after(timers(), 1300, [this] { followUp(); });
}

// Picks one route to the results, in order of priority: the rating prompt, an interstitial, a
// rectangle ad, or nothing in between. Each route has to reach resultsOnce in the end, since
// without it the state never becomes ended and tapReplay refuses.
void TimePlayScene::followUp() {
  if (!isActive) {
    return;
  }
  const Record& location = s_.play.appConfig.at({"feedback", "location"});
  // A location that is missing or not a string counts as "gameplay".
  const bool atGameplay = !location.is_string() || location.get<std::string>() == "gameplay";
  const bool online = s_.isNetworkAvailable && s_.isNetworkAvailable();
  // The prompt is held back after a new best and while offline. When it does show, the results are
  // started at once and do not wait for an answer.
  if (atGameplay && s_.feedback.shouldRequestFeedback() && !isNewBest_ && online) {
    s_.feedback.showFeedbackPopup();
    resultsOnce();
    return;
  }
  // An ad policy without this function counts as no ad being due.
  auto should = [this](const char* type) {
    return s_.adPolicy.shouldDisplayAd && s_.adPolicy.shouldDisplayAd(type);
  };
  const Record& scenes = s_.play.appConfig.at({"ads", "interstitials", "scenes"});
  // The interstitial needs this scene's name in the configured list; if the list is missing or
  // names only other scenes, the rectangle is still considered below.
  const bool listed = scenes.is_array() && std::any_of(scenes.begin(), scenes.end(), [](const Record& name) {
                        return name.is_string() && name.get<std::string>() == kName;
                      });
  if (should("interstitial") && listed) {
    // The banner is closed first, and the interstitial is asked for 150 ms later.
    s_.ads.closeAd("banner");
    visit().after(timers(), 150, [this] {
      s_.ads.displayAd("interstitial",
                       {.listener =
                            [this](const contracts::AdResult& result) {
                              if (result.status == AdStatus::displayed) {
                                state_ = PlayState::ad;
                              } else if (contracts::isTerminal(result.status)) {
                                // Must be read before resultsOnce, which sets resultsRound_ to
                                // round_ and would make the comparison false. It keeps a second
                                // final report from scheduling a second banner.
                                const bool first = resultsRound_ != round_;
                                resultsOnce();
                                if (first) {
                                  // The conditions are checked again when the 2000 ms are over,
                                  // because the player may have left or the policy may have
                                  // changed by then.
                                  visit().after(timers(), 2000, [this] {
                                    if (isActive && bannerMayShow_ && s_.adPolicy.shouldDisplayAd &&
                                        s_.adPolicy.shouldDisplayAd("banner")) {
                                      s_.ads.displayAd("banner", {}, visit().owner());
                                    }
                                  });
                                }
                              }
                            }},
                       visit().owner());
    });
    return;
  }
  if (should("rectangle")) {
    if (s_.adPolicy.isAdLoaded && s_.adPolicy.isAdLoaded("rectangle")) {
      showRectangle();
    } else {
      // The results do not wait for this load; it can only serve a later request.
      if (s_.adPolicy.loadAd) {
        s_.adPolicy.loadAd("rectangle");
      }
      resultsOnce();
    }
    return;
  }
  resultsOnce();
}

// Shows the ad in the middle of the play area with a skip button under it. A click, a final status
// and a skip each remove the button and lead to resultsOnce, and more than one of them may happen
// for the same ad.
void TimePlayScene::showRectangle() {
  // Looks skipButton_ up when it is called, because the button is created only after this lambda
  // and the listener exist. Once the button has been removed the handle is empty and the call does
  // nothing.
  auto removeSkip = [this] {
    if (auto* skip = skipButton_.get()) {
      s_.kit.animation.dismiss(skip, {.delay = 67, .onComplete = [handle = skipButton_] {
                                        if (auto* b = handle.get()) {
                                          b->removeSelf();
                                        }
                                      }});
    }
  };
  s_.ads.displayAd("rectangle",
                   {.listener =
                        [this, removeSkip](const contracts::AdResult& result) {
                          if (result.status == AdStatus::displayed) {
                            state_ = PlayState::ad;
                          } else if (result.status == AdStatus::clicked) {
                            // The ad is closed from here on a click, and the results follow
                            // without waiting for a final status.
                            s_.ads.closeAd("rectangle", -1);
                            removeSkip();
                            resultsOnce();
                          } else if (contracts::isTerminal(result.status)) {
                            removeSkip();
                            resultsOnce();
                          }
                        },
                    .x = s_.kit.geometry.C.x,
                    .y = middleY_},
                   visit().owner());
  platform::ButtonOptions b = ui::navButtonOptions(
      s_.kit.textures, s_.kit.skins,
      {.frame = "button", .colorKey = "dark", .fallbackWidth = 72, .fallbackHeight = 36, .click = s_.sounds});
  b.label = "skip";
  b.fontSize = 15;
  b.onRelease = [this, removeSkip](platform::Button&, const platform::TouchEvent&) {
    if (!isActive || !skipButton_) {
      return;
    }
    s_.ads.closeAd("rectangle", -1);
    removeSkip();
    // Leaves 400 ms for the ad and the button to go. If closing the ad brings a final status
    // first, the listener has already shown the results and this call does nothing.
    visit().after(timers(), 400, [this] { resultsOnce(); });
  };
  auto skip = view().insert(platform::newButton(s_.kit.stage, std::move(b)));
  skip->userData["id"] = "buttonSkip";
  skip->x = s_.kit.geometry.C.x;
  // Adding half the button's height puts its top edge 121 below the middle: a button 36 high has
  // its centre at middleY_ + 139.
  skip->y = middleY_ + 121 + skip->height() / 2;
  skip->isVisible = false;
  s_.kit.animation.show(skip.get(), {.delay = 300});
  skipButton_ = skip;
}

void TimePlayScene::resultsOnce() {
  // However many reports an ad sends (a click and a skip, two final statuses), a round's results show
  // once.
  if (resultsRound_ == round_ || !isActive) {
    return;
  }
  // Marked before showResults runs, so a further report finds the round done. In round 2 the mark
  // goes from 1 to 2, and the next call sees 2 == 2 and returns. A call made while the scene is
  // inactive leaves the mark untouched.
  resultsRound_ = round_;
  showResults();
}

// Fills the texts first, then places them, then animates them. The order is needed because
// placeResults reads the row visibility and leaderboardWidth_ that prepareLeaderboard sets, and
// stacks the elements by the heights of their current texts.
void TimePlayScene::showResults() {
  ++resultsShown_;
  const bool isQualified = qualified();
  if (auto* h = header_.get()) {
    h->setText("you scored " + whole(roundScore_) + " points");
  }
  prepareLeaderboard(isQualified);
  const bool hasRows = isQualified && !s_.getLeaderboard(timeModeID_).empty();
  auto* line1 = boardLine1_.get();
  auto* line2 = boardLine2_.get();
  if (line1 != nullptr && line2 != nullptr) {
    // The two lines stand in for the rows in three cases: not qualified, qualified with an empty
    // list that did come down, and qualified with no list at all. With rows to show they keep
    // their old text, as placeResults hides them.
    if (!isQualified) {
      line1->setText("score more than " +
                     whole(s_.play.appConfig.number({"leaderboard", "qualificationScore"}, 0)) +
                     " points in a round");
      line2->setText("to unlock the global leaderboard!");
    } else if (!hasRows) {
      if (s_.leaderboardDownloaded(timeModeID_)) {
        // The week's board came down empty: nobody has scored on it yet, which is no failure.
        line1->setText("no scores yet this week");
        line2->setText("be the first on the leaderboard!");
      } else {
        line1->setText("we weren't able to load the leaderboard");
        line2->setText("please try again later!");
      }
    }
  }
  placeResults(isQualified, hasRows);

  // Everything visible pops in, 33 ms apart, in the panel's order.
  int shown = 0;
  if (auto* panel = results_.get()) {
    for (const auto& child : panel->children()) {
      if (child->isVisible) {
        // Any animation still running on the child is dropped first, so it cannot work against the
        // one that shows it.
        s_.kit.animation.cancelAll(child.get());
        s_.kit.animation.show(child.get(), {.delay = 33.0 * shown});
        ++shown;
      }
    }
  }
  // The later steps wait for the last element to start. With five rows, no flags and no new best,
  // 18 elements are visible, so t is 594: the state becomes ended at 694 ms and the dares are
  // handled at 944 ms. tapReplay refuses until the state is ended.
  const double t = 33.0 * shown;
  visit().after(timers(), t + 100, [this] {
    state_ = PlayState::ended;
    listResultsButtons();
  });
  visit().after(timers(), t + 350, [this] {
    if (!isActive) {
      return;
    }
    dareNudge();
    s_.dares.showBeatenDaresInWindow({.type = "timeTrialScore",
                                      .subject = timeModeID_,
                                      .info = Record{{"mode", timeModeID_}, {"score", roundScore_}}});
  });
}

// Does nothing unless the storyboard has script lines switched on. Hidden or removed buttons are
// left out, so a script hears only of those it can tap.
void TimePlayScene::listResultsButtons() const {
  if (!s_.kit.storyboard.scriptLines()) {
    return;
  }
  // The replay's label is drawn text: scripts know it as "replay".
  const std::pair<const char*, const platform::Button*> buttons[] = {{"dare friends", dareButton_.get()},
                                                                     {"post", postButton_.get()},
                                                                     {"tweet", tweetButton_.get()},
                                                                     {"replay", replayButton_.get()}};
  for (const auto& [label, button] : buttons) {
    if (button != nullptr && button->isVisible && !button->isRemoved()) {
      ui::writeTapLine(s_.kit.stage.runtime(), label, *button);
    }
  }
}

// Writes the week's list into the fixed rows and measures them for placeResults. Rows beyond the
// end of the list, or whose entry is not an object, are hidden; without qualification the texts
// are still filled in but stay hidden.
void TimePlayScene::prepareLeaderboard(bool isQualified) {
  const Record list = s_.getLeaderboard(timeModeID_);
  const ui::TextureSet* flags = s_.kit.textures.flags();
  double widestName = 0, widestPoints = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    // Flags are made anew for each results panel, so the one from the round before has to go
    // first, even if the row stays empty this time.
    if (auto* flag = row.flag.get()) {
      flag->removeSelf();
    }
    row.flag = {};
    auto* name = row.name.get();
    auto* points = row.points.get();
    if (name == nullptr || points == nullptr) {
      continue;
    }
    const bool has = list.is_array() && i < list.size() && list[i].is_object();
    name->isVisible = points->isVisible = has && isQualified;
    if (!has) {
      continue;
    }
    const Record& entry = list[i];
    // Plain text: a name is never read as markup.
    name->setText(record::text(entry, "displayName"));
    // The scale is reset because the text object is reused: a short name would otherwise keep the
    // squeeze of a long one shown in the same row before.
    name->xScale = name->yScale = 1;
    if (name->width() > kNameWidth) {
      name->xScale = kNameWidth / name->width();
    }
    points->setText(whole(record::number(entry, "points", 0)));
    const std::string code = record::text(entry, "countryCode");
    // The flag is the frame of that exact name, when the atlas has one; otherwise no flag.
    if (flags != nullptr && !code.empty() && flags->frame(code)) {
      if (auto image = flags->newImage(code)) {
        if (auto* panel = results_.get()) {
          // In the panel's order: before its row's name.
          panel->insertAt(panel->indexOf(name).value_or(panel->numChildren()), image);
        }
        image->isVisible = isQualified;
        row.flag = image;
      }
    }
    // width() does not include the scale, so a squeezed name has to be multiplied by it to count
    // with its shown width.
    widestName = std::max(widestName, name->width() * name->xScale);
    widestPoints = std::max(widestPoints, points->width());
  }
  // The 24 is the smallest gap between the two columns. Names up to 120 wide and points up to 40
  // give 184, so the rows run from cx - 92 to cx + 92; the flags lie outside this width.
  leaderboardWidth_ = widestName + widestPoints + 24;
}

// Lays the panel out from the board header, first upwards and then downwards. Hidden elements take
// no room, so visibility has to be settled before the stacking starts.
void TimePlayScene::placeResults(bool isQualified, bool rowsShown) {
  const double cx = s_.kit.geometry.C.x;
  auto* header = header_.get();
  auto* sub = subheader_.get();
  auto* boardHeader = boardHeader_.get();
  if (header == nullptr || sub == nullptr || boardHeader == nullptr) {
    return;
  }
  header->isVisible = true;
  sub->isVisible = isNewBest_;
  for (auto* o : {topRule_.get(), bottomRule_.get()}) {
    if (o != nullptr) {
      o->isVisible = true;
    }
  }
  boardHeader->isVisible = true;
  for (auto* b : {dareButton_.get(), postButton_.get(), tweetButton_.get(), replayButton_.get()}) {
    if (b != nullptr) {
      b->isVisible = true;
    }
  }
  const bool lines = !rowsShown;
  if (auto* l = boardLine1_.get()) {
    l->isVisible = lines;
  }
  if (auto* l = boardLine2_.get()) {
    l->isVisible = lines;
  }
  boardHeader->x = cx;
  // With rows the header sits 24 higher, which leaves more room for the list below it.
  boardHeader->y = middleY_ - (isQualified && rowsShown ? 66 : 42);
  double y = boardHeader->y - boardHeader->height() / 2;
  // y is the upper edge of what has been placed so far. With y at 90, a rule 2 high and a gap of 6
  // has its centre at 83 and moves y to 82. The calls therefore run from the nearest element to
  // the farthest.
  auto above = [&](platform::DisplayObject* o, double gap) {
    if (o != nullptr && o->isVisible) {
      o->x = cx;
      o->y = y - gap - o->height() / 2;
      y = o->y - o->height() / 2;
    }
  };
  above(topRule_.get(), 6);
  above(sub, 4);
  above(header, 2);
  // Starts again from the header's lower edge; from here on y is the lower edge of the stack.
  y = boardHeader->y + boardHeader->height() / 2;
  auto below = [&](platform::DisplayObject* o, double gap) {
    if (o != nullptr && o->isVisible) {
      o->x = cx;
      o->y = y + gap + o->height() / 2;
      y = o->y + o->height() / 2;
    }
  };
  if (lines) {
    below(boardLine1_.get(), 6);
    below(boardLine2_.get(), 1);
  } else {
    // The first row keeps a distance of 6 from the header, the following ones 1 from each other.
    double gap = 6;
    for (Row& row : rows_) {
      auto* name = row.name.get();
      auto* points = row.points.get();
      if (name == nullptr || points == nullptr || !name->isVisible) {
        continue;
      }
      const double h = std::max(name->height(), points->height());
      const double rowY = y + gap + h / 2;
      // Names share a left edge and points share a right edge, so both columns line up whatever
      // the length of a text. The name's shown width is used, or a squeezed name would start too
      // far to the right.
      name->x = cx - leaderboardWidth_ / 2 + name->width() * name->xScale / 2;
      points->x = cx + leaderboardWidth_ / 2 - points->width() / 2;
      name->y = points->y = rowY;
      if (auto* flag = row.flag.get()) {
        flag->x = name->x - name->width() * name->xScale / 2 - 6 - flag->width() / 2;
        flag->y = rowY;
      }
      y = rowY + h / 2;
      gap = 1;
    }
  }
  below(bottomRule_.get(), 8);
  auto* dare = dareButton_.get();
  auto* post = postButton_.get();
  auto* tweet = tweetButton_.get();
  if (dare != nullptr && post != nullptr && tweet != nullptr) {
    // The 8 is two gaps of 4 between three buttons. Widths of 100, 60 and 60 give 228, so the row
    // runs from cx - 114 to cx + 114.
    const double total = dare->width() + post->width() + tweet->width() + 8;
    double x = cx - total / 2;
    const double rowY = y + 8 + dare->height() / 2;
    for (auto* b : {dare, post, tweet}) {
      b->x = x + b->width() / 2;
      b->y = rowY;
      x += b->width() + 4;
    }
    // The row's lower edge is taken from the dare button alone, and the replay button is stacked
    // under it.
    y = rowY + dare->height() / 2;
  }
  below(replayButton_.get(), 6);
}

// Reads the visibility flags, so the texts count as shown once placeResults has run, even while
// they are still popping in. Each row comes as one string, such as "ann 120".
std::vector<std::string> TimePlayScene::resultsTexts() const {
  std::vector<std::string> texts;
  for (const auto& handle : {header_, subheader_, boardHeader_, boardLine1_, boardLine2_}) {
    if (const auto* t = handle.get(); t != nullptr && t->isVisible) {
      texts.push_back(t->text());
    }
  }
  for (const Row& row : rows_) {
    if (const auto* n = row.name.get(); n != nullptr && n->isVisible) {
      texts.push_back(n->text() + " " + row.points->text());
    }
  }
  return texts;
}

// Shows the tip only after a scoring round that is not the first try of this mode, while online,
// if no dare was ever sent from here and the tip has not yet appeared in this session.
void TimePlayScene::dareNudge() {
  const bool online = s_.isNetworkAvailable && s_.isNetworkAvailable();
  if (roundScore_ <= 0 || s_.play.progress.getTimeModeStats(timeModeID_).numTries <= 1 ||
      s_.play.stats.eventDidOccur("Gameplay Time Mode Dare Sent") ||
      s_.play.stats.eventDidOccur("UI Dare Nudge Alert Displayed", "session") || !online) {
    return;
  }
  s_.kit.alerts.show({.message = "tip: compete with your friends by daring them to beat your score!"});
  s_.play.bus.dispatch(Record{{"name", "ui"},
                              {"event", "display"},
                              {"type", "alert"},
                              {"element", "Dare Nudge"},
                              {"params", Record{{"Size", size_},
                                                {"Time Limit", timeLimit_},
                                                {"Solves", roundSolves_},
                                                {"Best", isNewBest_},
                                                {"Score", roundScore_}}}});
  if (auto* dare = dareButton_.get()) {
    dare->toFront();
    // Each pulse takes 625 ms up and 625 ms down, which matches the 1250 ms between starts, so the
    // six run without a break and end after 7500 ms. Every one looks the button up again, as it
    // may be gone by then.
    for (int i = 0; i < 6; ++i) {
      visit().after(timers(), 1250.0 * i, [this] {
        if (auto* b = dareButton_.get(); b != nullptr && isActive) {
          ui::TweenOptions up;
          up.time = 625;
          up.transition = "inOutQuad";
          up.set("xScale", 1.1).set("yScale", 1.1);
          s_.kit.tweens.own(visit(), s_.kit.tweens.to(*b, up));
          ui::TweenOptions down;
          down.time = 625;
          down.delay = 625;
          down.transition = "inOutQuad";
          down.set("xScale", 1).set("yScale", 1);
          s_.kit.tweens.own(visit(), s_.kit.tweens.to(*b, down));
        }
      });
    }
  }
}

// Energy is taken before the round starts, and a balance equal to the cost is enough. An unknown
// balance counts as 0. When it is too low the state stays ended, so the player can tap replay
// again after getting more.
void TimePlayScene::tapReplay() {
  if (state_ != PlayState::ended) {
    return;
  }
  const double cost = timePlayCost(s_.play.appConfig);
  if (s_.play.iap.getItemValue("energy").value_or(0) < cost) {
    s_.play.energyUi.offerEnergyOptions("Time Mode Replay");
    return;
  }
  s_.play.iap.consumeItem({.itemID = "energy", .value = cost});
  startRound();
}

// Uses the same type, subject and info as the beaten-dares check in showResults; a change to one
// should be matched in the other.
void TimePlayScene::tapDare() {
  s_.dares.dareFriends({.type = "timeTrialScore",
                        .subject = timeModeID_,
                        .info = Record{{"mode", timeModeID_}, {"score", roundScore_}}});
}

// `rewarded` refers to the caller's own flag, so a post and a tweet can each earn their reward
// once. Coins need a configured reward above 0 and a new best; any other success only gets the
// thanks.
void TimePlayScene::shareDone(bool success, const char* rewardKey, bool& rewarded,
                              const std::string& thanks) {
  if (!success) {
    s_.kit.alerts.showErrorAlert();
    return;
  }
  const double reward = s_.play.appConfig.number({"coins", "rewards", rewardKey}, 0);
  if (reward > 0 && isNewBest_ && !rewarded) {
    // Consuming a negative amount adds to the balance: a reward of 5 is passed as -5 and announced
    // as "5 free coins", while a reward of 1 reads "a free coin".
    s_.play.iap.consumeItem({.itemID = "coin", .value = -reward, .reason = "earn"});
    s_.kit.alerts.show({.message = "you've just earned " + (reward == 1 ? std::string("a") : whole(reward)) +
                                   " free " + (reward == 1 ? "coin" : "coins")});
    rewarded = true;
    return;
  }
  s_.kit.alerts.show({.message = thanks});
}

// The listener goes through the visit's guard because the dialog may answer after the player has
// left, and shareDone works on members of the scene.
void TimePlayScene::tapPost() {
  const std::string n = std::to_string(size_);
  s_.facebook.showFeedDialog(
      {.description = "I just scored " + std::to_string(roundScore_) + " points on " + n + "x" + n +
                      " puzzles in competitive play mode!  Download and play for free at " + s_.smartURLFull +
                      "!",
       .type = "Time Score",
       .value = std::to_string(roundScore_),
       .listener = visit().guard(
           [this](bool success) { shareDone(success, "post", postRewarded_, "thanks for posting!"); })});
}

// Works like tapPost, but with smartURL in place of smartURLFull and with its own reward key and
// flag.
void TimePlayScene::tapTweet() {
  const std::string n = std::to_string(size_);
  s_.twitter.tweet({.message = "I scored " + std::to_string(roundScore_) + " points on " + n + "x" + n +
                               " puzzles playing @zarnickgame. Download free at " + s_.smartURL + " #zarnick",
                    .type = "Time Score",
                    .value = std::to_string(roundScore_),
                    .listener = visit().guard([this](bool success) {
                      shareDone(success, "tweet", tweetRewarded_, "thanks for tweeting!");
                    })});
}

}  // namespace zarnick::play
