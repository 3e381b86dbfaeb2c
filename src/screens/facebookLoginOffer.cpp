/*
 * Lays out a screen with a network login and a way past it, and takes the player home by either.
 * build fills the view and wires the two buttons: "skip" calls goHome directly, while the login
 * button calls logIn, which turns the activity indicator on and hands a guarded callback to the
 * login hook. A failed answer shows the error alert and leaves the player here; a successful one
 * starts a timer whose length waitAfterLogin gives, and goHome follows when it fires. The hooks
 * are held by reference, so they must outlive the screen.
 */
#include "screens/facebookLoginOffer.hpp"

#include <algorithm>

#include "ui/colors.hpp"
#include "ui/navButton.hpp"

namespace zarnick::screens {

namespace {

constexpr const char* kFont = "vadovezad";

ui::ScreenValues offerValues() {
  ui::ScreenValues values;
  values.writesBackRoute = false;  // the back route of the screen before stays in force
  values.logo = true;
  values.motions.logo = {0, 67};
  values.enterDelayMs = FacebookLoginOffer::kEnterDelayMs;
  values.exitTimeMs = FacebookLoginOffer::kExitMs;
  return values;
}

}  // namespace

FacebookLoginOffer::FacebookLoginOffer(Frame frame, const LoginOfferHooks& hooks)
    : Screen(std::move(frame), offerValues()), hooks_(hooks) {}

double FacebookLoginOffer::waitAfterLogin(std::optional<double> speedFactor) {
  const double s = speedFactor.value_or(1);
  // The factor is held between 0.8 and 1, so the wait runs from 4000 to 5000 ms: 0.9 gives about
  // 4444, 0.5 counts as 0.8 and gives 5000, and a missing factor or one above 1 gives 4000.
  return kAfterLoginMs / std::max(std::min(1.0, s), 0.8);
}

void FacebookLoginOffer::build(platform::Group& view, const Record& /*params*/) {
  const core::ScreenGeometry& g = geometry();
  const ui::Colors colors(kit().skins);
  // Registers the line with addElement as well as inserting it, so that it takes part in the
  // reveal and the exit with its own motion.
  const auto line = [&](const char* text, double size, double y, ui::Motion motion) {
    auto shown = view.insert(
        platform::newText(kit().stage.fonts(), {text, kFont, size, 0, platform::TextAlign::center}));
    shown->fill = colors.header().normal;
    shown->x = g.C.x;
    shown->y = y;
    addElement(shown, motion);
  };
  line("use facebook to play friends", 20, g.C.y - 40, {0, 0});
  line("and sync across your devices", 20, g.C.y - 16, {66, 66});

  platform::ButtonOptions login;
  // Both the atlas and the frame must be there; a missing frame alone also leads to the text
  // button.
  if (const ui::TextureSet* atlas = kit().textures.main();
      atlas != nullptr && atlas->frame("facebook_login")) {
    login.atlas = atlas->sheet();
    login.defaultFrame = "facebook_login";
    login.overFrame = "facebook_login_over";
  } else {
    // Without the atlas: the button's words in the header colours.
    login.label = "log in with facebook";
    login.fontSize = 18;
    login.labelDefault = colors.header().normal;
    login.labelOver = colors.header().over;
    login.defaultFill = login.overFill = platform::Color{1, 1, 1, 0};
    login.width = 220;
    login.height = 44;
  }
  login.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  // The click sounds on any press, but the login starts only while the screen is active, so a
  // release during the reveal or the exit does nothing.
  login.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) { logIn(); });
  auto loginButton = view.insert(platform::newButton(kit().stage, std::move(login)));
  loginButton->x = g.C.x;
  loginButton->y = g.C.y + 44;
  login_ = loginButton;

  platform::ButtonOptions skip = ui::navButtonOptions(
      kit().textures, kit().skins,
      {.frame = "button", .colorKey = "dark", .fallbackWidth = 80, .fallbackHeight = 40});
  skip.label = "skip";
  skip.font = kFont;
  skip.fontSize = 15;
  skip.onPress = anyTime([this](platform::Button&, const platform::TouchEvent&) { playSound("click"); });
  skip.onRelease = whileActive([this](platform::Button&, const platform::TouchEvent&) { goHome(); });
  auto skipButton = view.insert(platform::newButton(kit().stage, std::move(skip)));
  skipButton->x = g.C.x;
  skipButton->y = g.C.y + 108;
  skip_ = skipButton;

  // The order of the reveal: the upper lines, "skip", the login button, the lower lines.
  addElement(skipButton, {99, 133});
  addElement(loginButton, {133, 166});
  line("we will never post to your timeline", 15, g.C.y + 160, {199, 166});
  line("without your permission", 15, g.C.y + 180, {265, 232});
}

void FacebookLoginOffer::indicator(bool on) const {
  // The hook is optional, and calling an empty std::function would throw.
  if (hooks_.setActivityIndicator) {
    hooks_.setActivityIndicator(on);
  }
}

void FacebookLoginOffer::logIn() {
  indicator(true);
  if (!hooks_.login) {
    indicator(false);
    kit().alerts.showErrorAlert();
    return;
  }
  // The answer and the wait belong to the screen, not the visit: the indicator goes off even when the
  // player has left meanwhile, and only a visit still on view goes home.
  hooks_.login(scope_.guard([this](bool succeeded) {
    if (!succeeded) {
      indicator(false);
      kit().alerts.showErrorAlert();
      return;
    }
    const double wait = waitAfterLogin(hooks_.speedFactor ? hooks_.speedFactor() : std::nullopt);
    // The indicator stays on through the wait and goes off just before the switch home.
    scope_.after(timers(), wait, [this] {
      indicator(false);
      if (isActive) {
        goHome();
      }
    });
  }));
}

void FacebookLoginOffer::goHome() {
  kit().storyboard.gotoScene(ui::scenes::home, {.currentScene = Record{{"direction", -1}}});
}

}  // namespace zarnick::screens
