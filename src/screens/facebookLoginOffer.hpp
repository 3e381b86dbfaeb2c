// The screen that offers the social-network login: the logo, two lines on what the login brings,
// the network's login button, "skip", and two lines promising nothing is posted unasked. Its login
// waits a moment after success (longer on a slow device, at most 5 s) so the profile and the backend
// session can arrive, then goes home; "skip" goes home at once. Nothing in the game leads here yet;
// `--scene facebookLoginOffer` shows it.
#pragma once

#include <functional>
#include <optional>

#include "platform/scope.hpp"
#include "platform/timers.hpp"
#include "ui/alerts.hpp"
#include "ui/sceneNames.hpp"
#include "ui/screen.hpp"

namespace zarnick::screens {

// What the offer asks of the social side; empty ones are a device without it (a login that fails).
struct LoginOfferHooks {
  // Logs in with "public_profile"; the answer comes later, true when it succeeded.
  std::function<void(std::function<void(bool succeeded)>)> login;
  std::function<void(bool on)> setActivityIndicator;
  // The device's speed factor from the start-up speed test (none before it ran).
  std::function<std::optional<double>()> speedFactor;
};

class FacebookLoginOffer : public ui::Screen {
 public:
  static constexpr const char* kName = ui::scenes::facebookLoginOffer;
  static constexpr double kAfterLoginMs = 4000;
  static constexpr double kEnterDelayMs = 884;
  static constexpr double kExitMs = 632;

  FacebookLoginOffer(Frame frame, const LoginOfferHooks& hooks);

  // The wait after a successful login for a device of speed factor s.
  [[nodiscard]] static double waitAfterLogin(std::optional<double> speedFactor);

  [[nodiscard]] platform::Button* loginButton() const { return login_.get(); }
  [[nodiscard]] platform::Button* skipButton() const { return skip_.get(); }

 protected:
  void build(platform::Group& view, const Record& params) override;

 private:
  void logIn();
  void goHome();
  void indicator(bool on) const;

  const LoginOfferHooks& hooks_;  // read at each use
  platform::DisplayHandle<platform::Button> login_;
  platform::DisplayHandle<platform::Button> skip_;
  platform::Scope scope_;  // the login's answer and the wait after it; last: ends first
};

}  // namespace zarnick::screens
