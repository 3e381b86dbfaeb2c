/*
 * Builds the main menu: a column of text entries and a few buttons in the lower corners. build
 * first unlocks competitive play if it has been earned, then makes the column, then the corners,
 * whose delays depend on the number of entries. After that, bus events keep the marks current,
 * with refreshLock reading the statistics and hooks again. Taps that change the scene end in goTo,
 * which checks that the scene exists; those that start a game pass through play, which puts an
 * unfinished tutorial first. Hooks are optional, so each is tested before it is called.
 */
#include "screens/homeScene.hpp"

#include <array>

#include "puzzle/appData.hpp"
#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::screens {

namespace {

constexpr const char* kFont = "vadovezad";
constexpr double kEntrySize = 24;
constexpr double kSuperscriptSize = 16;
constexpr double kCornerMargin = 6;
constexpr double kCornerGap = 8;

ui::ScreenValues homeValues() {
  ui::ScreenValues values;
  values.returnTo = std::nullopt;  // with no window open the back key leaves the app
  values.logo = true;
  values.balanceBar = true;
  values.motions.energy = {33, 16};
  values.motions.coins = {33, 33};
  values.motions.logo = {0, 67};
  return values;
}

// A top-level number of the configuration, or the fallback when it is absent or not a number.
double numberOr(const Record& value, double fallback) {
  return value.is_number() ? value.get<double>() : fallback;
}

// One row of the column. gap multiplies kMenuGap for the space above the row, so the 2 on
// "options" and "invite" sets them off from the row before; the first row's gap is not used. key
// is what the tap handler, the superscripts and refreshLock compare with, so a change to it must
// be made there too.
struct MenuEntry {
  const char* key;
  const char* label;
  double gap;
};

// The column, top to bottom; the double gaps split it into play, settings and about, friends.
constexpr std::array<MenuEntry, 6> kMenu = {{{"casual", "casual play", 1},
                                             {"compete", "competitive play", 1},
                                             {"options", "options", 2},
                                             {"about", "about", 1},
                                             {"invite", "tell friends", 2},
                                             {"moreGames", "more games", 1}}};

}  // namespace

HomeScene::HomeScene(Frame frame, HomeServices services)
    : Screen(std::move(frame), homeValues()), s_(std::move(services)) {}

// Returns null for an entry that was not built, such as "moreGames" when its hook keeps it out.
platform::Button* HomeScene::entry(const std::string& key) const {
  for (const Entry& e : entries_) {
    if (e.key == key) {
      return e.button.get();
    }
  }
  return nullptr;
}

platform::Button* HomeScene::corner(const std::string& id) const {
  for (const Corner& c : corners_) {
    if (c.id == id) {
      return c.button.get();
    }
  }
  return nullptr;
}

// Tells what is on view, not what the statistics say: without a lock image the answer is false
// even while the mode is locked.
bool HomeScene::lockShown() const {
  for (const Entry& e : entries_) {
    if (e.key == "compete") {
      const auto* image = e.image.get();
      return image != nullptr && image->isVisible;
    }
  }
  return false;
}

bool HomeScene::isTimeModeLocked() const {
  // The lock has no field of its own: the mode is open as soon as the unlock event has been
  // counted.
  return !s_.stats.eventDidOccur(kUnlocked);
}

void HomeScene::ui(const Record& fields) {
  Record event = fields;
  event["name"] = "ui";
  s_.bus.dispatch(event);
}

void HomeScene::unlockTimeModeIfEarned() {
  // Once the unlock is counted this returns early, so later visits do not report it again.
  if (!isTimeModeLocked()) {
    return;
  }
  const double points = numberOr(s_.appConfig.get("pointsToUnlockTimeMode"), 200);
  std::string reason;
  // The score is tried first, so a player who meets both conditions is reported with "score". With
  // the fallback of 200 a score of 200 is enough and 199 is not; a missing score counts as 0.
  if (s_.progress.getScore().value_or(0) >= points) {
    reason = "score";
  } else if (s_.progress.getNumTimeModeTries(puzzle::AppData::timeLimitDefault) > 0) {
    reason = "played";
  }
  if (!reason.empty()) {
    // Counted at once by the analytics pipeline, so the lock mark built next shows the new state.
    s_.bus.dispatch(Record{{"name", "gameplay"},
                           {"mode", "Time Mode"},
                           {"topic", "Lock"},
                           {"event", "Unlocked"},
                           {"params", Record{{"Reason", reason}}}});
  }
}

void HomeScene::build(platform::Group& view, const Record& /*params*/) {
  s_.logger.log(s_.appLog, "Main menu screen displayed");
  // entries_.size() serves below as row index and row count, so rows left from an earlier build
  // would shift the delays and the exit time.
  entries_.clear();
  corners_.clear();
  unlockTimeModeIfEarned();
  buildMenu(view);
  buildCorners(view);
  // Set after the menu is made because it depends on the rows really built: each row starts its
  // exit one stagger later, so a menu without "more games" needs one stagger less.
  setExitTime(300 + kDismissStaggerMs * static_cast<double>(entries_.size()));
  // The lock mark follows every "ui" event and the unlock itself (casual play or a dare may lift it
  // while the menu stands).
  visit().onEach(s_.bus, "ui", [this](const Record&) { refreshLock(); });
  // The unlock event carries the name "gameplay", so the "ui" listener above does not receive it.
  visit().onEach(s_.bus, "gameplay", [this](const Record& event) {
    if (record::text(event, "topic") == "Lock" && record::text(event, "event") == "Unlocked") {
      refreshLock();
    }
  });
}

// Runs after every "ui" event, so it only updates images and texts that exist and builds nothing.
// Besides the lock it renews the "more games" badge and its number.
void HomeScene::refreshLock() {
  for (Entry& e : entries_) {
    if (e.key == "compete") {
      if (auto* image = e.image.get()) {
        image->isVisible = isTimeModeLocked();
      }
    }
    if (e.key == "moreGames" && s_.hooks.shouldShowMoreGamesBadge) {
      if (auto* image = e.image.get()) {
        image->isVisible = s_.hooks.shouldShowMoreGamesBadge();
      }
      if (auto* text = e.superscript.get(); text != nullptr && s_.hooks.moreGamesBadgeNum) {
        text->setText(s_.hooks.moreGamesBadgeNum());
      }
    }
  }
}

void HomeScene::buildMenu(platform::Group& view) {
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();
  const double left = g.C.x - kMenuLeftOfCentre;
  double top = g.C.y - kMenuTopAboveCentre;
  bool first = true;
  for (const MenuEntry& m : kMenu) {
    const std::string key = m.key;
    // A missing hook counts as no. A skipped row takes no index, so the staggered delays have no
    // hole.
    if (key == "moreGames" && !(s_.hooks.canShowMoreGames && s_.hooks.canShowMoreGames())) {
      continue;
    }
    platform::ButtonOptions b;
    b.label = m.label;
    b.font = kFont;
    b.fontSize = kEntrySize;
    b.labelDefault = colors.header().normal;
    b.labelOver = colors.header().over;
    b.defaultFill = b.overFill = platform::Color{1, 1, 1, 0};
    b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
    // key is captured by value because the local string ends with this turn of the loop, long
    // before a tap.
    b.onRelease = whileActive([this, key](platform::Button&, const platform::TouchEvent&) {
      if (key == "casual") {
        play(ui::scenes::packSelectQuest);
      } else if (key == "compete") {
        // The lock is read at the tap and not at build time, so an unlock during the visit takes
        // effect at once.
        if (isTimeModeLocked()) {
          showLockWindow();
        } else {
          play(ui::scenes::sizeSelectTime);
        }
      } else if (key == "options") {
        goTo(ui::scenes::settingsSelect, {.currentScene = Record{{"direction", -1}}});
      } else if (key == "about") {
        goTo(ui::scenes::about, {.currentScene = Record{{"direction", -1}}});
      } else if (key == "invite") {
        if (s_.hooks.inviteFriends) {
          s_.hooks.inviteFriends();
        }
      } else if (key == "moreGames") {
        if (s_.hooks.showMoreGames) {
          s_.hooks.showMoreGames();
        }
      }
    });
    auto button = view.insert(platform::newButton(kit().stage, std::move(b)));
    // Measured before the image and the superscript are inserted, so that they do not count in the
    // row's size.
    const platform::Bounds box = button->localBounds();
    if (!first) {
      top += kMenuGap * m.gap;
    }
    first = false;
    // Subtracting the box's minimum puts its left and upper edges at left and top, wherever the
    // button's origin lies. With top 100 and a box from -15 to 15, y becomes 115 and top moves on
    // to 130, the lower edge from which the next gap is counted.
    button->x = left - box.xMin;
    button->y = top - box.yMin;
    top = button->y + box.yMax;

    Entry e{key, button, {}, {}};
    // The superscripts: an image at the label's upper right, a text on it (or right of the label).
    const double imageX = button->x + box.xMax + 4;
    const double imageY = button->y + box.yMin + 4;
    std::string frame;
    platform::Color tint = colors.header().normal;
    double scale = 1;
    if (key == "compete") {
      frame = "lock";
    } else if (key == "moreGames") {
      frame = "badge";
      tint = colors.badge().bkg;
      scale = 0.75;
    }
    // Without the atlas or the frame the row simply has no image; refreshLock and lockShown allow
    // for that.
    if (!frame.empty() && kit().textures.main() != nullptr) {
      if (auto image = kit().textures.main()->newImage(frame)) {
        image->fill = tint;
        image->xScale = image->yScale = scale;
        image->x = imageX;
        image->y = imageY;
        image->isVisible = key == "compete"
                               ? isTimeModeLocked()
                               : (s_.hooks.shouldShowMoreGamesBadge && s_.hooks.shouldShowMoreGamesBadge());
        button->insert(image);
        // The position was worked out in the view's coordinates; as a child of the button the
        // image needs it relative to the button.
        image->x -= button->x;
        image->y -= button->y;
        e.image = image;
      }
    }
    std::string superscript;
    platform::Color superColor = colors.subheader().normal;
    if (key == "compete") {
      const int dares = s_.hooks.numUnbeatenDares ? s_.hooks.numUnbeatenDares() : 0;
      // No dares give an empty text instead of a 0. The text object is made all the same, so the
      // "daresNew" listener has something to fill.
      superscript = dares > 0 ? std::to_string(dares) : "";
      superColor = colors.highlight().normal;
    } else if (key == "invite") {
      superscript =
          record::number(record::get(s_.appConfig.get("coins"), "rewards"), "invite", 0) > 0 ? "+" : "";
    } else if (key == "moreGames" && s_.hooks.moreGamesBadgeNum) {
      superscript = s_.hooks.moreGamesBadgeNum();
      superColor = colors.badge().label;
    }
    if (key == "compete" || key == "invite" || key == "moreGames") {
      auto text = button->insert(platform::newText(
          kit().stage.fonts(), {superscript, kFont, kSuperscriptSize, 0, platform::TextAlign::center}));
      text->fill = superColor;
      // Centred on the image when there is one; otherwise moved 6 points further right, away from
      // the label.
      text->x = imageX - button->x + (e.image ? 0 : 6);
      text->y = imageY - button->y;
      e.superscript = text;
    }
    if (key == "compete") {
      // The dare count follows the dare store.
      visit().onEach(s_.bus, "daresNew", [this](const Record&) {
        // The entry is looked up at each event because it is not yet in entries_ when the listener
        // is added.
        for (Entry& en : entries_) {
          if (en.key == "compete" && en.superscript) {
            const int dares = s_.hooks.numUnbeatenDares ? s_.hooks.numUnbeatenDares() : 0;
            en.superscript.get()->setText(dares > 0 ? std::to_string(dares) : "");
          }
        }
      });
    }
    // Read before the push, so the first row has index 0 and starts without a delay.
    const double index = static_cast<double>(entries_.size());
    addElement(button, {kMenuStaggerMs * index, kDismissStaggerMs * index});
    entries_.push_back(std::move(e));
  }
}

void HomeScene::buildCorners(platform::Group& view) {
  const core::ScreenGeometry& g = geometry();
  const double n = static_cast<double>(entries_.size());
  // Makes a corner button and records it under its id for corner(); placing it and adding it to
  // the reveal are left to the caller, since the two sides are laid out differently.
  auto make = [&](const std::string& id, const std::string& label, double size, bool icon,
                  std::function<void()> onTap) {
    platform::ButtonOptions b = ui::navButtonOptions(
        kit().textures, kit().skins,
        {.frame = "button", .colorKey = "light", .fallbackWidth = 64, .fallbackHeight = 44});
    b.label = label;
    b.font = kFont;
    b.fontSize = size;
    b.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
    // The corner buttons act even during the exit animation.
    b.onRelease =
        anyTime([onTap = std::move(onTap)](platform::Button&, const platform::TouchEvent&) { onTap(); });
    auto button = view.insert(platform::newButton(kit().stage, std::move(b)));
    if (icon && kit().textures.main() != nullptr) {
      if (auto image = kit().textures.main()->newImage("fbIcon")) {
        const platform::Bounds box = button->localBounds();
        image->xScale = image->yScale = 0.5;
        image->x = box.xMax - 8;
        image->y = box.yMax - 8;
        button->insert(image);
      }
    }
    corners_.push_back({id, button});
    return button;
  };

  double right = g.BR.x - kCornerMargin;
  // Packs buttons leftwards from the lower right corner. A 64-point button with a box from -32 to
  // 32 gets its origin 38 points from the screen's edge, and the next button's right edge lies 78
  // points from it (6 + 64 + 8).
  auto placeRight = [&](const std::shared_ptr<platform::Button>& button) {
    const platform::Bounds box = button->localBounds();
    button->x = right - box.xMax;
    button->y = g.BR.y - kCornerMargin - box.yMax;
    right = button->x + box.xMin - kCornerGap;
  };

  if (s_.hooks.areAdsPossible && s_.hooks.areAdsPossible()) {
    auto noAds = make("buttonRemoveAds", "no ads", 14, false,
                      [this] { s_.transactions.purchase({s_.bundleID + ".remove_ads"}); });
    placeRight(noAds);
    // The corners follow the column: with 6 rows "sync" has a reveal delay of 435 ms, "like" 452
    // and this button 469.
    addElement(noAds, {67 * n + 67, 33 * n + 16});
    platform::DisplayHandle<platform::Button> handle = noAds;
    visit().onEach(s_.bus, "adChange", [this, handle](const Record&) {
      // Both callbacks go through the handle because the button may be gone by the time they run.
      // "like" is not moved up when this button leaves; it takes the corner only when the menu is
      // built without "no ads".
      auto* button = handle.get();
      if (button != nullptr && s_.hooks.areAdsProhibited && s_.hooks.areAdsProhibited()) {
        kit().animation.hide(button, {.onComplete = [handle] {
                               if (auto* gone = handle.get()) {
                                 gone->removeSelf();
                               }
                             }});
      }
    });
  }
  const double likeFrom = numberOr(s_.appConfig.get("showLikeButton"), 25);
  // With the fallback, 25 solved are enough and 24 are not. A missing count is taken as 0, so a
  // configured 0 shows the button to everyone.
  if (s_.progress.getNumSolved().value_or(0) >= likeFrom) {
    auto like = make("buttonLike", "like", 15, true, [this] {
      ui({{"event", "tap"}, {"type", "button"}, {"element", "Facebook Like"}});
      ui::WindowOptions w;
      w.title = "like us on facebook";
      w.message = "you'll be redirected to our Facebook page.  tap 'like' to stay up to date about the game!";
      w.hideCloseButton = true;
      w.buttons = {{.label = "ok", .onTap = [this] {
                      if (s_.hooks.openFanPage) {
                        s_.hooks.openFanPage();
                      }
                      return true;
                    }}};
      kit().windows.showAlert(std::move(w));
    });
    placeRight(like);
    addElement(like, {67 * n + 50, 33 * n + 16});
  }
  auto sync = make("buttonSync", "sync", 15, true, [this] {
    if (s_.hooks.sync) {
      s_.hooks.sync();
    }
  });
  const platform::Bounds box = sync->localBounds();
  // The only button on the left side, so it is placed directly and leaves the running right edge
  // alone.
  sync->x = g.UL.x + kCornerMargin - box.xMin;
  sync->y = g.BR.y - kCornerMargin - box.yMax;
  addElement(sync, {67 * n + 33, 33 * n + 16});
}

void HomeScene::play(const char* selection) {
  if (s_.progress.isTutorialComplete()) {
    goTo(selection, {.currentScene = Record{{"direction", -1}}});
    return;
  }
  // Through the tutorial first, which passes the player on to the chosen selection.
  goTo(ui::scenes::tutorial,
       {.currentScene = Record{{"direction", -1}, {"logo", true}},
        .nextScene = Record{{"nextSceneName", selection}, {"nextSceneParams", Record{{"logo", true}}}}});
}

void HomeScene::goTo(const std::string& name, ui::SceneSwitchParams params) {
  // A scene the library does not have leaves the player on the menu, with a log line as the only
  // trace of the tap.
  if (kit().storyboard.library().scene(name) == nullptr) {
    s_.logger.log(s_.appLog, "Main menu: no scene " + name + " in this build");
    return;
  }
  kit().storyboard.gotoScene(name, std::move(params));
}

void HomeScene::showLockWindow() {
  ui({{"event", "display"}, {"type", "popup"}, {"element", "Explain Time Mode Lock"}});
  // Uses the same key and fallback as unlockTimeModeIfEarned; change both together, or the window
  // names a score that does not open the mode.
  const double points = numberOr(s_.appConfig.get("pointsToUnlockTimeMode"), 200);
  ui::WindowOptions w;
  w.title = "competitive play locked";
  w.message =
      "score " + record::numberToText(points) + " points in casual play mode to unlock competitive play!";
  w.hideCloseButton = true;
  w.defaultButtonLabel = "ok";
  kit().windows.showAlert(std::move(w));
}

void HomeScene::entered(const Record& /*params*/) {
  if (s_.hooks.startOfVisit) {
    s_.hooks.startOfVisit();
  }
}

}  // namespace zarnick::screens
