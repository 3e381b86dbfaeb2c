/*
 * Builds the options list and carries out what its rows do. build() reads the stored settings, the
 * active skin and the login state once, and makes each row through one local helper that also
 * records its button in rows_. Taps then go to the settings store, to another scene or to a
 * service hook. The login takes the longest path: offerLogin() opens a window, its button calls
 * the hook, and on success loggedIn() finishes after a pause held in logins_, which does not
 * depend on the visit.
 */
#include "screens/settingsScene.hpp"

#include <algorithm>

#include "screens/screenParts.hpp"
#include "ui/colors.hpp"

namespace zarnick::screens {

namespace {

ui::ScreenValues settingsValues() {
  ui::ScreenValues values;
  values.returnTo = ui::scenes::home;
  values.backLabel = "main";
  values.logo = true;
  values.balanceBar = true;
  values.header = "options";
  values.exitTimeMs = SettingsScene::kExitTimeMs;
  return values;
}

const char* onOff(bool on) {
  return on ? "on" : "off";
}

}  // namespace

SettingsScene::SettingsScene(Frame frame, SettingsServices services)
    : Screen(std::move(frame), settingsValues()), s_(std::move(services)) {}

// Null has two causes: no row has the key, or the row's button no longer exists and its handle
// gives null.
platform::Button* SettingsScene::row(const std::string& key) const {
  for (const Row& r : rows_) {
    if (r.key == key) {
      return r.button.get();
    }
  }
  return nullptr;
}

// An unmeasured speed counts as 1 and gives 1500 ms. A factor of 0.5 doubles that to 3000 ms, and
// from 0.4 downwards it stays at 3750 ms.
double SettingsScene::loginPauseMs() const {
  return kLoginPauseMs * core::Benchmark::delayMultiplier(s_.benchmark.getSpeedFactor().value_or(1));
}

// Works on a copy and sets the name last, so a "name" among the given fields would be replaced.
void SettingsScene::ui(const Record& fields) const {
  Record event = fields;
  event["name"] = "ui";
  s_.bus.dispatch(event);
}

void SettingsScene::build(platform::Group& view, const Record& /*params*/) {
  s_.logger.log(s_.appLog, "Options screen displayed");
  const ui::Colors colors(kit().skins);
  const core::ScreenGeometry& g = geometry();
  // Rows of an earlier visit must go first: row() returns the first match and would otherwise stop
  // at an old row whose button is gone.
  rows_.clear();

  // The list fills the screen from under the header to the bottom edge.
  const double listTop = header() != nullptr ? header()->contentBounds().yMax : g.C.y - 40;
  auto list = view.insert(platform::newScrollView({.width = g.W,
                                                   .height = g.BR.y - listTop,
                                                   .bottomPadding = kSpaceAfterRows,
                                                   .hideBackground = true,
                                                   .runtime = &kit().stage.runtime()}));
  // The list is placed by its middle. With listTop 120 and the bottom edge at 480 it is 360 high
  // and its y is 300.
  list->x = (g.UL.x + g.BR.x) / 2;
  list->y = listTop + (g.BR.y - listTop) / 2;
  list_ = list;

  auto click = [this] {
    return anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  };
  // The list is as wide as the screen, so taking off UL.x turns a screen position into one in the
  // content: centre 160 and left edge 0 give 80.
  const double left = g.C.x - kRowsLeftOfCentre - g.UL.x;  // in the list's content
  double top = kRowGap;
  double index = 0;
  // An empty value makes the label itself the button; otherwise the label is plain text and only
  // the value beside it can be tapped. The captures by reference are sound because addRow is used
  // only inside build().
  auto addRow = [&](const std::string& key, const std::string& label, const std::string& value,
                    ButtonHandler onRelease) {
    auto row = list->insertContent(platform::newGroup());
    std::shared_ptr<platform::Button> button;
    if (value.empty()) {
      button =
          row->insert(newTextButton(kit(), label, kRowSize, colors.header(), click(), std::move(onRelease)));
      placeAt(*button, 0, 0);
    } else {
      auto text = row->insert(newLine(kit(), label, kRowSize, colors.header().normal));
      placeAt(*text, 0, 0);
      // The label's right edge in the row's own coordinates; placeAt has moved the text's origin,
      // so x must be added to xMax.
      const double right = text->x + text->localBounds().xMax;
      button = row->insert(
          newTextButton(kit(), value, kRowSize, colors.subheader(), click(), std::move(onRelease)));
      const platform::Bounds box = button->localBounds();
      button->x = right + kValueGap - box.xMin;
      // Label and value share font and size, so giving them the same y lines them up.
      button->y = text->y;
    }
    // top already holds the usual gap of 10 from the row before, so only the remaining 20 is added
    // to make 30.
    if (key == "username") {
      top += kGapBeforeUsername - kRowGap;
    }
    top = placeAt(*row, left, top) + kRowGap;
    rows_.push_back({key, button});
    // The first row is revealed at 133 ms and dismissed at 133 ms; the seventh, index 6, at 535 ms
    // and 331 ms. A new row also needs kExitTimeMs looked at, as its last term counts seven rows.
    addElement(row, {133 + 67 * index, 133 + 33 * index});
    index += 1;
  };

  const bool sounds = record::truthy(s_.settings.get("sounds"));
  addRow("sounds", "sounds:", onOff(sounds),
         anyTime([this](platform::Button& b, const platform::TouchEvent&) { toggle("sounds", "Sound", b); }));
  const ui::SkinData& skin = kit().skins.getActiveSkinData();
  addRow("colors", "colors:", skin.name, whileActive([this](platform::Button&, const platform::TouchEvent&) {
           kit().storyboard.gotoScene(ui::scenes::skinSelect, {.currentScene = {{"direction", -1}}});
         }));
  // The hook may be empty, and calling an empty std::function throws, so it is tested first;
  // without it the row reads "log in".
  const bool loggedIn = s_.hooks.isFacebookLoggedIn && s_.hooks.isFacebookLoggedIn();
  addRow("facebook", "facebook:", loggedIn ? "log off" : "log in",
         anyTime([this](platform::Button& b, const platform::TouchEvent&) {
           // The session is asked again at the tap, since it may have changed after the label was
           // made.
           if (s_.hooks.isFacebookLoggedIn && s_.hooks.isFacebookLoggedIn()) {
             b.setLabel("log in");
             callHook(s_.hooks.facebookLogout);
           } else {
             offerLogin();
           }
         }));
  const bool notifications = record::truthy(s_.settings.get("notifications"));
  addRow("notifications", "notifications:", onOff(notifications),
         anyTime([this](platform::Button& b, const platform::TouchEvent&) {
           toggle("notifications", "Notifications", b);
         }));
  addRow("username", "change username", "",
         whileActive([this](platform::Button&, const platform::TouchEvent&) {
           callHook(s_.hooks.showUsernameDialog);
         }));
  addRow("restore", "restore purchases", "", anyTime([this](platform::Button&, const platform::TouchEvent&) {
           callHook(s_.hooks.restorePurchases);
         }));
  addRow("reset", "reset progress", "", whileActive([this](platform::Button&, const platform::TouchEvent&) {
           kit().storyboard.gotoScene(ui::scenes::resetProgress, {.currentScene = {{"direction", -1}}});
         }));
}

// The new state comes from the stored setting, not from the label. With "sounds" on, a tap stores
// false, shows "off" and reports "Off". A setting that is not truthy counts as off, so its first
// tap turns it on.
void SettingsScene::toggle(const char* setting, const char* option, platform::Button& button) {
  const bool on = !record::truthy(s_.settings.get(setting));
  s_.settings.set(Record{{setting, on}});
  button.setLabel(onOff(on));
  s_.bus.dispatch(
      Record{{"name", "options"}, {"option", option}, {"params", {{"Switch", on ? "On" : "Off"}}}});
}

// Explains the login before starting it, and reports the window's display, the tap on its button
// and its cancelling as separate events. The callbacks capture this, so the scene must outlive the
// window and the login.
void SettingsScene::offerLogin() {
  ui({{"event", "display"}, {"type", "popup"}, {"element", "Explain Facebook"}});
  ui::WindowOptions w;
  w.title = "log in with facebook";
  w.message = "log in with facebook to play with friends and sync across your devices!";
  w.align = platform::TextAlign::left;
  w.buttons = {{.label = "log in",
                .onTap =
                    [this] {
                      ui({{"event", "tap"},
                          {"type", "popup"},
                          {"element", "Explain Facebook"},
                          {"params", {{"Choice", "Login"}}}});
                      if (s_.hooks.facebookLogin) {
                        s_.hooks.facebookLogin(
                            {"public_profile"}, [this] { loggedIn(); },
                            [this] { kit().alerts.showErrorAlert(); });
                      } else {
                        // No social network in this build: the login fails as it would without one.
                        kit().alerts.showErrorAlert();
                      }
                      return true;
                    },
                .icon = "fbIcon"}};
  w.onWillClose = [this](const std::string& reason) {
    // Other reasons for closing send no close event, so the login button is reported by its tap
    // alone.
    if (reason == "cancel") {
      ui({{"event", "close"}, {"type", "popup"}, {"element", "Explain Facebook"}, {"choice", "cancel"}});
    }
  };
  kit().windows.showAlert(std::move(w));
}

// Finds the row at the moment the login succeeds and relabels it only after the pause. The
// indicator stays on for the length of the pause.
void SettingsScene::loggedIn() {
  callHook(s_.hooks.activityIndicator, true);
  // The visit on view when the login succeeded; its row is relabelled only while it is still shown.
  platform::DisplayHandle<platform::Button> facebookRow;
  for (const Row& r : rows_) {
    if (r.key == "facebook") {
      facebookRow = r.button;
    }
  }
  // Noted now because the player may leave and come back during the pause; the later test of
  // isActive and the scene's name cannot tell one visit from another.
  const bool onView = kit().storyboard.currentSceneName() == kName && isActive;
  logins_.after(timers(), loginPauseMs(), [this, facebookRow, onView] {
    callHook(s_.hooks.activityIndicator, false);
    auto* button = facebookRow.get();
    if (onView && button != nullptr && isActive && kit().storyboard.currentSceneName() == kName) {
      button->setLabel("log off");
    }
    // Outside the condition above, so the banner appears even when there is no row left to
    // relabel.
    kit().alerts.show({.message = kLoggedInBanner});
  });
}

}  // namespace zarnick::screens
