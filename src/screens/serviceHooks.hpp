// What the settings, about and progress-reset screens ask of the services above the screens' reach:
// the social network's session and fan page, the rating prompts and the feedback mail, the username
// window, restoring purchases, syncing every client and the system browser. ScreensModule holds one
// set, which App fills in from the modules that own the services; each may be empty, and then the
// screen does what a device without that service would (no login, no rating screen, no page).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace zarnick::screens {

struct ServiceHooks {
  // The social network (Facebook): its session, the login with the permissions asked for, the
  // logout and the game's fan page.
  std::function<bool()> isFacebookLoggedIn;
  std::function<void(const std::vector<std::string>& permissions, std::function<void()> succeeded,
                     std::function<void()> failed)>
      facebookLogin;
  std::function<void()> facebookLogout;
  std::function<void()> openFanPage;
  // The store's rate-app screen and the feedback mail composer.
  std::function<void()> openRatingScreen;
  std::function<void()> showEmailPopup;
  // The username window without options.
  std::function<void()> showUsernameDialog;
  // The store's restore, without a listener.
  std::function<void()> restorePurchases;
  // Uploads every sync client (those marked as synced without a download first).
  std::function<void()> syncAll;
  // The platform's activity indicator, on or off.
  std::function<void(bool)> activityIndicator;
  // Opens an address in the system browser.
  std::function<void(const std::string&)> openUrl;
};

// Calls a hook when it is set.
template <class F, class... Args>
void callHook(const F& hook, Args&&... args) {
  if (hook) {
    hook(std::forward<Args>(args)...);
  }
}

}  // namespace zarnick::screens
