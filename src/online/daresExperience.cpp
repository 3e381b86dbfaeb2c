/*
 * Turns the stored dares into windows, banners, feed posts, coins and analytics events, and a
 * finished round into new dares. A round's score first goes to the store, and the dares it beat
 * are then queried back by their flags, listed and marked, so the flags decide what a later call
 * shows or pays. Windows work on refs to the stored records and write back through markDares. The
 * listing has to be built before the flags change, because its marks are read from them. For dares
 * sent out, the store's merge results decide the reward and the notice.
 */
#include "online/daresExperience.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/plimLib.hpp"
#include "online/dareMethods.hpp"
#include "puzzle/appData.hpp"

namespace zarnick::online {

namespace {

// The caller passes the nouns so that they can carry punctuation: 1 with "coin!" gives "a free
// coin!", 15 with "coins!" gives "15 free coins!".
std::string coinsText(double coins, const char* one, const char* many) {
  return (coins == 1 ? std::string("a") : core::plimLib::toText(coins)) + " free " +
         (coins == 1 ? one : many);
}

// An unknown id gives an empty name, which beatPost takes as a sign to use a more general
// sentence. dareDialogParams gets this function as its modeName.
std::string modeName(const std::string& id) {
  for (const auto& mode : puzzle::AppData::timeModeInfo()) {
    if (mode.id == id)
      return mode.name;
  }
  return {};
}

// Empty when the score is not a number, so that beatPost can tell a missing score from a score of
// 0.
std::string scoreText(const Record& info) {
  const Record& score = record::get(info, "score");
  return score.is_number() ? core::plimLib::toText(score.get<double>()) : std::string();
}

// Takes a whole dare, not its info. A score that is no number counts as 0: it sorts first in the
// listing, and dareFriends refuses a round that has it.
double scoreOf(const Record& d) {
  const Record& s = record::get(record::get(d, "info"), "score");
  return s.is_number() ? s.get<double>() : 0;
}

}  // namespace

std::int64_t DaresExperience::now() const {
  return static_cast<std::int64_t>(std::floor(s_.clock.epochSeconds()));
}

// A reward missing from the configuration is 0, and the callers pay and announce coins only above
// 0.
double DaresExperience::reward(const char* key) const {
  return s_.appConfig.number({"coins", "rewards", key}, 0);
}

void DaresExperience::showBanner(ui::AlertOptions options) const {
  if (s_.banner)
    s_.banner(std::move(options));
}

// Coins are added by consuming a negative amount: credit(5) asks for -5 coins with the reason
// "earn".
void DaresExperience::credit(double coins) {
  if (s_.consumeItem)
    s_.consumeItem({"coin", -coins, "earn"});
}

// The redare parameter is added only when it is true, so an ordinary dare and an event that has
// nothing to do with redares look alike.
void DaresExperience::gameplayEvent(const char* event, const Record& info, std::optional<bool> redare) const {
  Record params{{"Dare Puzzle Mode", record::get(info, "mode")}, {"Dare Score", record::get(info, "score")}};
  if (redare && *redare)
    params["Dare is Redare"] = true;
  s_.events.dispatch(Record{
      {"name", "gameplay"}, {"mode", "Time Mode"}, {"topic", "Dare"}, {"event", event}, {"params", params}});
}

// Two handlers listen to the same event. The first opens the window for dares from any source,
// sync included; in the three scenes named it does nothing, and the dares stay undisplayed, so a
// later "daresNew" can still show them. The second only reports, and only for app requests. Dares
// sent from the dialog carry that source too, but their received lists are empty, so they add no
// events here.
void DaresExperience::start() {
  scope_.onEach(s_.events, "daresNew", [this](const Record& /*event*/) {
    const std::string scene = s_.currentScene ? s_.currentScene() : std::string();
    if (scene != "gameplayTime" && scene != "tutorial" && scene != "facebookLoginOffer")
      showUnbeatenDaresInWindow({.style = "new"});
  });
  scope_.onEach(s_.events, "daresNew", [this](const Record& event) {
    if (record::text(event, "source") != "apprequest")
      return;
    const Record& results = record::get(event, "results");
    for (const auto& d : record::get(results, "allDaresReceived"))
      gameplayEvent("Received", record::get(d, "info"));
    for (const auto& d : record::get(results, "newUnbeatenDaresReceived"))
      gameplayEvent("Stored", record::get(d, "info"));
  });
}

// A dare counts only if it holds both flags as false, since the store's filter does not match a
// key that is absent.
int DaresExperience::getNumUnbeatenDares(const std::optional<std::string>& type,
                                         const std::optional<std::string>& subject) const {
  Record filter{{"direction", "received"}, {"hasBeenBeaten", false}, {"hasDareBeenDeleted", false}};
  if (type)
    filter["type"] = *type;
  if (subject)
    filter["subject"] = *subject;
  return static_cast<int>(s_.dares.getMatchingDares(filter).size());
}

// The limit is in bytes, not characters: a name of 16 bytes stays whole, while one of 17 is cut to
// at most 16 and gets "...".
std::string DaresExperience::listedName(const std::string& name) {
  std::string lower = name;
  // Only A to Z change. The bytes of multi-byte characters lie outside that range and pass through
  // as they are.
  std::ranges::transform(lower, lower.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  if (lower.size() <= kNameBytes)
    return lower;
  // Cut at a character boundary: never inside a multi-byte sequence.
  std::size_t cut = kNameBytes;
  // lower[cut] is the first byte to be dropped. If it continues a character, the cut moves back to
  // that character's start: with 15 plain letters and then a two-byte letter, byte 16 is a
  // continuation, so the cut becomes 15 and the whole letter goes.
  while (cut > 0 && (static_cast<unsigned char>(lower[cut]) & 0xC0U) == 0x80U)
    --cut;
  return lower.substr(0, cut) + "...";
}

// Builds the rows from top to bottom, with y as the top of the next one. Dares are grouped under a
// heading for each time mode of page 1, in that page's order; a dare of another type or mode gets
// no row, and a mode without dares gets no heading.
std::shared_ptr<platform::Group> DaresExperience::listing(const std::vector<DareRef>& dares) {
  auto content = platform::newGroup();
  content->insert(platform::newBoundsPoint(140, 0));
  double y = 6;
  // Each row is 24 high with its text centred 12 below the top, so the first has its middle at 18
  // and leaves y at 30. Setting x to 12 plus half the width puts the left edge of every text at
  // 12, whatever its length.
  const auto line = [&](const std::string& text) {
    auto shown = content->insert(platform::newText(s_.stage.fonts(), {.text = text, .fontSize = 17}));
    shown->fill = s_.colors.header().normal;
    shown->x = 12 + shown->width() / 2;
    shown->y = y + 12;
    y += 24;
    return shown;
  };
  for (const auto& modeId : puzzle::AppData::getTimeModesByPageAsArray(1)) {
    std::vector<DareRef> group;
    for (const auto& d : dares) {
      if (record::text(*d, "type") == "timeTrialScore" &&
          record::text(record::get(*d, "info"), "mode") == modeId)
        group.push_back(d);
    }
    if (group.empty())
      continue;
    // Lowest score first, so the easiest dare to beat leads its group; equal scores keep the
    // store's order.
    std::ranges::stable_sort(group,
                             [](const DareRef& a, const DareRef& b) { return scoreOf(*a) < scoreOf(*b); });
    line(modeName(modeId) + " puzzles");
    for (const auto& d : group) {
      // line() moves y on to the next row, so this row's top is kept for placing the mark.
      const double lineY = y;
      auto shown = line(listedName(record::text(record::get(*d, "party"), "name")) + " - " +
                        scoreText(record::get(*d, "info")) + " points");
      const bool displayed = record::get(*d, "hasDareBeenDisplayed") == true;
      const bool beaten = record::get(*d, "hasBeenBeaten") == true;
      std::shared_ptr<platform::DisplayObject> mark;
      // An undisplayed dare is marked "new" even if it is already beaten. A displayed one can be
      // deleted while it is open, and a displayed, beaten one has no mark.
      if (!displayed) {
        auto text = content->insert(platform::newText(s_.stage.fonts(), {.text = "new", .fontSize = 17}));
        text->fill = s_.colors.header().normal;
        mark = text;
      } else if (!beaten) {
        platform::ButtonOptions o;
        o.label = "(delete)";
        o.fontSize = 17;
        o.defaultFill = o.overFill = platform::Color{1, 1, 1, 0};
        o.labelDefault = s_.colors.header().normal;
        o.labelOver = s_.colors.header().normal;
        // The ref is captured by value, because group is gone by the time the button is tapped.
        o.onRelease = [this, d](platform::Button& button, const platform::TouchEvent&) {
          if (s_.sounds)
            s_.sounds->play("click");
          // The label is the button's only state, so each tap reverses the one before. Undeleting
          // leaves deletedOn in the record, which does no harm: the store's expiry reads it only
          // while the deleted flag is set.
          const bool deleting = button.label() == "(delete)";
          if (deleting) {
            s_.dares.markDares({d}, {{"hasDareBeenDeleted", true}, {"deletedOn", now()}});
          } else {
            s_.dares.markDares({d}, {{"hasDareBeenDeleted", false}});
          }
          button.setLabel(deleting ? "(undelete)" : "(delete)");
          gameplayEvent(deleting ? "Deleted" : "Undeleted", record::get(*d, "info"));
        };
        mark = content->insert(platform::newButton(s_.stage, o));
      }
      // The mark at the right edge, room kept for "(undelete)"; a line too long for what is left
      // is drawn smaller rather than under the mark.
      constexpr double kRight = 278, kMarkRoom = 92, kLeft = 12;
      // That leaves 278 - 92 - 12 = 174 beside a mark and 266 without one.
      const double room = (mark ? kRight - kMarkRoom : kRight) - kLeft;
      // A text 232 wide beside a mark is scaled by 174 / 232 = 0.75. Its centre then moves to 12 +
      // 87 = 99, which keeps the left edge at 12.
      if (const double w = shown->width(); w > room) {
        shown->xScale = shown->yScale = room / w;
        shown->x = kLeft + room / 2;
      }
      if (mark) {
        mark->x = kRight - kMarkRoom / 2;
        mark->y = lineY + 12;
      }
    }
  }
  // A heading with two dares takes y from 6 to 78, so this point lies at 84, leaving the same gap
  // of 6 below the last row as above the first.
  content->insert(platform::newBoundsPoint(140, y + 6));
  return content;
}

// With no dares there is no window to close, so onComplete runs at once; otherwise it runs when
// the window has closed. The caller may change the flags as soon as this returns, although the
// window itself opens only after kOpenDelayMs.
void DaresExperience::openDareWindow(const std::vector<DareRef>& dares, const std::string& title,
                                     std::vector<ui::WindowButtonSpec> buttons, bool hideClose,
                                     std::function<void()> onComplete) {
  if (dares.empty()) {
    if (onComplete)
      onComplete();
    return;
  }
  auto content = listing(dares);  // now, so the marks show the dares as they were
  scope_.after(s_.timers, kOpenDelayMs,
               [this, content, title, buttons = std::move(buttons), hideClose,
                onComplete = std::move(onComplete)]() mutable {
                 ui::WindowOptions options;
                 options.title = title;
                 options.content = content;
                 options.buttons = std::move(buttons);
                 options.hideCloseButton = hideClose;
                 options.onDidClose = [onComplete](const std::string&) {
                   if (onComplete)
                     onComplete();
                 };
                 // window_ holds the window beyond this callback and is what window() returns; the
                 // next dare window takes its place.
                 window_ = s_.windows.make(std::move(options));
                 s_.windows.show(window_.get());
               });
}

// The style sets the filter as well as the title: "new" lists only undisplayed dares, the others
// every open one. When nothing matches, "info" tells the player so in an alert, while "new" and
// "play" go straight to onComplete.
void DaresExperience::showUnbeatenDaresInWindow(DareWindowRequest request) {
  Record filter{{"direction", "received"}, {"hasBeenBeaten", false}, {"hasDareBeenDeleted", false}};
  if (request.type)
    filter["type"] = *request.type;
  if (request.subject)
    filter["subject"] = *request.subject;
  if (request.style == "new")
    filter["hasDareBeenDisplayed"] = false;
  const auto dares = s_.dares.getMatchingDares(filter);
  const auto uiEvent = [this](std::size_t n) {
    s_.events.dispatch(Record{{"name", "ui"},
                              {"event", "display"},
                              {"type", "popup"},
                              {"element", "Unbeaten Dares"},
                              {"params", Record{{"Dares", n}}}});
  };
  if (!dares.empty()) {
    const bool isNew = request.style == "new";
    const std::string title = isNew                     ? "you've been dared!"
                              : request.style == "play" ? "try beating these dares!"
                                                        : "dares to beat";
    ui::WindowButtonSpec button;
    button.label = isNew ? "accept" : "ok";
    openDareWindow(dares, title, {button}, true, std::move(request.onComplete));
    // The marking waits 300 ms, by which time the window, due after 100 ms, has been asked to
    // open. The rows are already built, so their "new" marks stay.
    scope_.after(s_.timers, kMarkDelayMs, [this, dares] {
      s_.dares.markDares(dares, {{"hasDareBeenDisplayed", true}});
    });
    uiEvent(dares.size());
    return;
  }
  if (request.style == "info") {
    ui::WindowOptions alert;
    alert.title = "you have no dares";
    alert.message =
        "you don't have any dares right now.  try playing a round and then daring your friends to beat your "
        "score!";
    alert.hideCloseButton = true;
    alert.defaultButtonLabel = "ok";
    alert.onDidClose = [onComplete = std::move(request.onComplete)](const std::string&) {
      if (onComplete)
        onComplete();
    };
    s_.windows.showAlert(std::move(alert));
    uiEvent(0);
    return;
  }
  if (request.onComplete)
    request.onComplete();
}

std::string DaresExperience::beatPost(const std::vector<Record>& beaten) const {
  const std::size_t n = beaten.size();
  std::string post;
  const Record& first = beaten.empty() ? Record() : beaten.front();
  const std::string name = record::text(record::get(first, "party"), "name");
  const std::string mode = modeName(record::text(record::get(first, "info"), "mode"));
  const std::string score = scoreText(record::get(first, "info"));
  if (n == 1 && !name.empty() && !mode.empty() && !score.empty()) {
    post = "I just beat " + name + "'s dare to get " + score + " points on " + mode + " puzzles!";
  } else if (n > 1 && !mode.empty()) {
    post = "I just beat " + std::to_string(n) + " dares from friends on " + mode + " puzzles!";
  } else {
    post = "I just beat " + (n == 1 ? std::string("a dare") : std::to_string(n) + " dares") + " playing!";
  }
  return post + "  Download and play for free at " + params_.postLink + "!";
}

// The round must be tested first, since that sets the beaten flag the query looks for. The query
// also finds dares beaten earlier whose win was never displayed.
void DaresExperience::showBeatenDaresInWindow(DareRound round) {
  s_.dares.testDaresAsBeaten({round.type, round.subject, round.info});
  const auto dares = s_.dares.getMatchingDares({{"direction", "received"},
                                                {"type", round.type},
                                                {"subject", round.subject},
                                                {"hasBeenBeaten", true},
                                                {"hasDareBeenDeleted", false},
                                                {"hasBeatBeenDisplayed", false}});
  if (dares.empty()) {
    if (round.onComplete)
      round.onComplete();
    return;
  }
  // Copies, so the post and the events describe the dares as they were at this moment, whatever
  // the store does with them later.
  std::vector<Record> beaten;
  std::vector<std::string> friends;
  for (const auto& d : dares) {
    beaten.push_back(*d);
    friends.push_back(record::text(record::get(*d, "party"), "id"));
  }
  const std::size_t n = dares.size();
  const std::string title = "you beat " + (n == 1 ? std::string("a dare!") : std::to_string(n) + " dares!");
  // Shared by the tap handler and its listeners, so the post reward is paid once for this window;
  // a further post only gets the thanks.
  auto postPaid = std::make_shared<bool>(false);
  ui::WindowButtonSpec post;
  post.label = "post";
  post.icon = "fbIcon";
  post.onTap = [this, beaten, round, postPaid] {
    s_.facebook.showFeedDialog(
        {.description = beatPost(beaten),
         .type = "Beat Dare",
         .value = scoreText(round.info),
         .listener = scope_.guard([this, postPaid](bool posted) {
           if (!posted) {
             if (s_.errorBanner)
               s_.errorBanner();
             return;
           }
           const double coins = reward("post");
           if (coins > 0 && !*postPaid) {
             *postPaid = true;
             credit(coins);
             showBanner({.message = "you've just earned " + coinsText(coins, "coin", "coins")});
           } else {
             showBanner({.message = "thanks for posting!"});
           }
         })});
    return false;
  };
  ui::WindowButtonSpec redare;
  redare.label = "redare";
  redare.icon = "fbIcon";
  // The beaten dares' senders are preselected. onComplete is left empty because it belongs to the
  // closing of this window.
  redare.onTap = [this, round, friends] {
    DareRound again{round.type, round.subject, round.info, friends, true, {}};
    dareFriends(std::move(again));
    return false;
  };
  openDareWindow(dares, title, {post, redare}, false, round.onComplete);
  // Three beaten dares at 5 coins pay 15 in one credit. The payment hangs on this timer alone, not
  // on the player closing the window or tapping a button.
  scope_.after(s_.timers, kBeatRewardDelayMs, [this, n] {
    const double each = reward("beat");
    if (!(each > 0))
      return;
    const double coins = static_cast<double>(n) * each;
    credit(coins);
    showBanner({.message = "for beating " + (n == 1 ? std::string("a dare") : std::to_string(n) + " dares") +
                           ", you earned " + coinsText(coins, "coin!", "coins!")});
  });
  for (const auto& d : beaten)
    gameplayEvent("Beaten", record::get(d, "info"));
  // Marked at once rather than after a delay: a second call before the reward is paid then finds
  // nothing, and the same dares are not paid twice.
  s_.dares.markDares(dares, {{"hasDareBeenDisplayed", true}, {"hasBeatBeenDisplayed", true}});
}

// n counts the new dares and m all that were sent, so n is at most m. With n = 2, m = 3 and 5
// coins each, the text says 2 friends were dared, that some already had better dares, and "here
// are 10 free coins!". The caller leaves out m = 0, which would read as "0 friends".
std::string DaresExperience::sentNotice(std::size_t n, std::size_t m, double rewardEach) {
  const std::string friends = n == 1 ? std::string("a friend") : std::to_string(n) + " friends";
  std::string text;
  if (n == m) {
    text = "you dared " + friends + " to beat your score";
  } else if (n == 0 && m == 1) {
    text = "you sent a better dare to that friend already - try daring other friends!";
  } else if (n == 0) {
    text = "you sent better dares to those friends already - try daring other friends!";
  } else {
    text = "you dared " + friends +
           " to beat your score (you already sent better dares to some of the friends you picked)";
  }
  if (n > 0 && rewardEach > 0) {
    const double coins = static_cast<double>(n) * rewardEach;
    text += " - here " + (coins == 1 ? std::string("is a") : "are " + core::plimLib::toText(coins)) +
            " free " + (coins == 1 ? "coin" : "coins") + "!";
  }
  return text;
}

void DaresExperience::dareFriends(DareRound round) {
  // scoreOf expects a dare, so the info is wrapped in one.
  if (scoreOf(Record{{"info", round.info}}) == 0) {
    ui::WindowOptions alert;
    alert.title = "you can do better than that";
    alert.message = "to dare your friends, play another round and solve at least one puzzle";
    alert.hideCloseButton = true;
    alert.defaultButtonLabel = "ok";
    s_.windows.showAlert(std::move(alert));
    return;
  }
  const auto params = dareDialogParams(round.type, round.subject, round.info, modeName);
  if (!params)
    return;
  const DareRequest request{round.type, round.subject, round.info};
  s_.facebook.showRequestDialog(
      {.title = params->title,
       .message = params->message,
       .data = params->data,
       .to = round.to,
       .listener = scope_.guard([this, request, isRedare = round.isRedare](const Record& result) {
         const Record& to = record::get(record::get(result, "response"), "to");
         // One event for each friend in the answer, sent before the store has judged the dares, so
         // those it drops are counted too. An answer without a list sends none.
         for (std::size_t i = 0; to.is_array() && i < to.size(); ++i)
           gameplayEvent("Sent", request.info, isRedare);
         // The store calls back before processDialogResponse returns, and not at all when no
         // friend was picked.
         s_.dares.processDialogResponse(request, result, [this](const DareMergeResults& results) {
           const std::size_t n = results.newDaresIssued.size();
           const std::size_t m = results.allDaresIssued.size();
           if (m > 0) {
             const double each = reward("dare");
             if (n > 0 && each > 0)
               credit(static_cast<double>(n) * each);
             showBanner({.message = sentNotice(n, m, each)});
           }
           // The results hold copies, so the stored records are looked up again for marking. The
           // mark matters for coins: when the same friend is sent an equivalent dare again, the
           // store carries the flag over and no longer counts it as new, so n is 0 and nothing is
           // paid.
           std::vector<DareRef> issued;
           for (const auto& d : results.allDaresIssued) {
             for (const auto& stored : s_.dares.getMatchingDares({{"direction", "issued"},
                                                                  {"party", d["party"]},
                                                                  {"subject", d["subject"]},
                                                                  {"info", d["info"]}}))
               issued.push_back(stored);
           }
           s_.dares.markDares(issued, {{"hasDareBeenDisplayed", true}});
         });
       })});
}

}  // namespace zarnick::online
