#include "screens/homeSync.hpp"

namespace zarnick::screens {

void HomeSync::ui(Record fields) {
  fields["name"] = "ui";
  s_.bus.dispatch(fields);
}

void HomeSync::indicator(bool on) {
  if (s_.setActivityIndicator) {
    s_.setActivityIndicator(on);
  }
}

void HomeSync::fail() {
  wait_.reset();
  indicator(false);
  s_.alerts.showErrorAlert();
  running_ = false;
}

void HomeSync::start() {
  ui({{"event", "tap"}, {"type", "button"}, {"element", "Sync"}});
  if (running_) {
    return;  // one flow at a time
  }
  if (s_.isNetworkAvailable && !s_.isNetworkAvailable()) {
    if (s_.showNoNetworkAlert) {
      s_.showNoNetworkAlert();
    }
    return;
  }
  running_ = true;
  explainThenLogin();
}

void HomeSync::explainThenLogin() {
  if (s_.stats.eventDidOccur("UI Explain Sync Popup Tapped")) {
    loginThenSync();
    return;
  }
  ui({{"event", "display"}, {"type", "popup"}, {"element", "Explain Sync"}});
  ui::WindowOptions w;
  w.title = "play on multiple devices";
  w.message =
      "tap 'sync' on one device to upload your progress, then tap it on another device to download your "
      "progress.  requires facebook.";
  w.align = platform::TextAlign::left;
  // The flow lives as long as the app, like the windows; nothing here outlives it.
  w.buttons = {{.label = "sync",
                .onTap =
                    [this] {
                      ui({{"event", "tap"}, {"type", "popup"}, {"element", "Explain Sync"}});
                      scope_.after(s_.timers, kAfterExplanationMs, [this] { loginThenSync(); });
                      return true;
                    },
                .icon = "fbIcon"}};
  w.onWillClose = [this](const std::string& reason) {
    if (reason != "action") {
      ui({{"event", "close"}, {"type", "popup"}, {"element", "Explain Sync"}});
      running_ = false;
    }
  };
  s_.windows.showAlert(std::move(w));
}

void HomeSync::loginThenSync() {
  const HomeSyncHooks& h = s_.hooks;
  if (h.isLoggedIn && h.isLoggedIn()) {
    if (h.onSocialSession && h.onSocialSession()) {
      sync();
    } else {
      // Logged in to the social network, but the backend session is another one (the anonymous
      // user): wait for the social account's backend login before syncing anything.
      indicator(true);
      waitForBackend();
    }
    return;
  }
  if (!h.login) {
    fail();
    return;
  }
  indicator(true);
  h.login(scope_.guard([this](bool succeeded) {
    if (!succeeded) {
      fail();
      return;
    }
    waitForBackend();
  }));
}

void HomeSync::waitForBackend() {
  wait_.reset();
  wait_.on(s_.bus, "parse", [this](const Record& event) {
    const std::string what = record::text(event, "event");
    if ((what == "login" && record::text(event, "service") == "facebook") || what == "became") {
      wait_.reset();
      scope_.after(s_.timers, kAfterBackendMs, [this] { sync(); });
    }
    return false;
  });
  wait_.after(s_.timers, kBackendWaitMs, [this] { fail(); });
}

void HomeSync::sync() {
  const HomeSyncHooks& h = s_.hooks;
  // A "became" of another session (the anonymous one) ends the wait too: the sync runs only on the
  // social account's session.
  if (!(h.onSocialSession && h.onSocialSession()) || !h.syncAll) {
    fail();
    return;
  }
  indicator(true);
  h.syncAll(scope_.guard([this](bool isError) {
    const bool social = s_.hooks.onSocialSession && s_.hooks.onSocialSession();
    indicator(false);
    running_ = false;
    if (isError || !social) {
      s_.alerts.showErrorAlert();
    } else {
      s_.alerts.show({.message = kSynced});
    }
  }));
}

}  // namespace zarnick::screens
