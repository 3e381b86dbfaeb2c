// The main menu's sync flow with a scripted social network, backend and sync service: the
// explanation once, the wait for the social account's backend login, and the "synced" banner only
// for a sync that ran on that session.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "screens/homeSync.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::HomeSync;

constexpr const char* kOops = "oops, something went wrong - please try again";

// The social side and the backend as a script: login answers as told, "parse" events come when the
// test sends them, the session in use is the social one or not.
struct SyncFixture {
  SyncFixture() {
    t.setOnline(true);
    screens::HomeSyncHooks& hooks = t.app().screens().syncHooks;
    hooks.isLoggedIn = [this] { return loggedIn; };
    hooks.login = [this](std::function<void(bool)> done) {
      ++logins;
      t.runtime().timers().after(200, [this, done] {
        loggedIn = loginSucceeds;
        done(loginSucceeds);
      });
    };
    hooks.onSocialSession = [this] { return socialSession; };
    hooks.syncAll = [this](std::function<void(bool)> done) {
      ++syncs;
      t.runtime().timers().after(300, [done, this] { done(syncFails); });
    };
    EXPECT_TRUE(t.open(ui::scenes::home));
    t.advance(1000);
  }
  void tapSync() { t.app().screens().homeSync->start(); }
  void tapExplanationButton() {
    std::vector<const platform::Button*> buttons;
    collect(t.stage().overlayLayer(), buttons);
    for (const platform::Button* b : buttons) {
      if (b->label() == "sync") {
        const platform::Bounds box = b->contentBounds();
        t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
        return;
      }
    }
    ADD_FAILURE() << "no explanation window";
  }
  void backendEvent(Record event) {
    event["name"] = "parse";
    t.runtime().bus().dispatch(event);
  }
  bool says(const std::string& text) {
    std::vector<const platform::Text*> texts;
    collect(t.stage().overlayLayer(), texts);
    return std::any_of(texts.begin(), texts.end(), [&](const platform::Text* shown) {
      return shown->text().find(text) != std::string::npos;
    });
  }

  TestApp t;
  bool loggedIn = false;
  bool loginSucceeds = true;
  bool socialSession = false;
  bool syncFails = false;
  int logins = 0;
  int syncs = 0;
};

TEST(HomeSync, ExplainedOnceThenLoginBackendAndSync) {
  SyncFixture f;
  f.tapSync();
  f.t.advance(800);
  ASSERT_TRUE(f.says("play on multiple devices"));
  f.tapExplanationButton();
  f.t.advance(600);
  EXPECT_EQ(f.logins, 1);
  // An anonymous backend login does not end the wait; the social account's does.
  f.backendEvent({{"event", "login"}, {"service", "anonymous"}});
  f.t.advance(200);
  EXPECT_EQ(f.syncs, 0);
  f.socialSession = true;
  f.backendEvent({{"event", "login"}, {"service", "facebook"}});
  f.t.advance(600);
  EXPECT_EQ(f.syncs, 1);
  EXPECT_TRUE(f.says(HomeSync::kSynced));

  // Once its button was tapped the explanation is skipped; logged in on the social session, the sync
  // runs at once.
  f.t.app().kit().alerts.hideAll();
  f.t.advance(600);
  f.tapSync();
  f.t.advance(600);
  EXPECT_FALSE(f.says("play on multiple devices"));
  EXPECT_EQ(f.logins, 1);
  EXPECT_EQ(f.syncs, 2);
}

TEST(HomeSync, EveryOtherEndingShowsTheErrorBanner) {
  struct Case {
    const char* name;
    std::function<void(SyncFixture&)> during;  // after the login has been answered
    bool loginSucceeds;
    bool syncFails;
    int syncs;
  };
  const Case cases[] = {
      {"the login fails", [](SyncFixture&) {}, false, false, 0},
      {"no backend login within 7500 ms", [](SyncFixture& f) { f.t.advance(7600); }, true, false, 0},
      {"the wait ends on another session becoming current",
       [](SyncFixture& f) {
         f.backendEvent({{"event", "became"}});
       },
       true, false, 0},
      {"the sync fails",
       [](SyncFixture& f) {
         f.socialSession = true;
         f.backendEvent({{"event", "became"}});
       },
       true, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SyncFixture f;
    f.t.app().stats().logEvent("UI Explain Sync Popup Tapped");
    f.loginSucceeds = c.loginSucceeds;
    f.syncFails = c.syncFails;
    f.tapSync();
    f.t.advance(400);
    c.during(f);
    f.t.advance(800);
    EXPECT_EQ(f.syncs, c.syncs);
    EXPECT_TRUE(f.says(kOops));
    EXPECT_FALSE(f.says(HomeSync::kSynced));
    EXPECT_FALSE(f.t.app().screens().homeSync->running());
  }
}

TEST(HomeSync, OfflineItOnlySaysSo) {
  SyncFixture f;
  f.t.setOnline(false);
  f.tapSync();
  f.t.advance(800);
  EXPECT_FALSE(f.says("play on multiple devices"));
  EXPECT_TRUE(f.says("Please check your internet connection and try again."));
}

}  // namespace
}  // namespace zarnick::testkit
