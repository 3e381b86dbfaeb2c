// The options screen: each toggle stored at its tap with its event, the rows that lead on and the
// ones that call a service, and the social login's offer, outcomes and delayed end (which relabels
// the row only while the screen is still on view).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/standInScene.hpp"
#include "screens/settingsScene.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::SettingsScene;

// The game with the social network and the other services scripted through the screens' hooks.
struct SettingsFixture {
  // The hooks and both bus handlers capture this, so a fixture has to stay where it was built.
  // They share the one calls list, whose order is therefore the order in which services were
  // called and events were posted, across both kinds.
  SettingsFixture() {
    screens::ServiceHooks& hooks = t.app().screens().serviceHooks;
    hooks.isFacebookLoggedIn = [this] { return loggedIn; };
    hooks.facebookLogout = [this] {
      calls.emplace_back("logout");
      loggedIn = false;
    };
    // The scripted login answers before the hook returns. The session flag is set ahead of
    // succeeded(), so a callback that asks isFacebookLoggedIn already gets true. Only the first
    // permission is logged, and an empty list would throw at at(0).
    hooks.facebookLogin = [this](const std::vector<std::string>& permissions, std::function<void()> succeeded,
                                 std::function<void()> failed) {
      calls.push_back("login " + permissions.at(0));
      if (loginWorks) {
        loggedIn = true;
        succeeded();
      } else {
        failed();
      }
    };
    hooks.showUsernameDialog = [this] { calls.emplace_back("username"); };
    hooks.restorePurchases = [this] { calls.emplace_back("restore"); };
    hooks.activityIndicator = [this](bool on) { indicator.push_back(on); };
    // An options event becomes its option and its Switch parameter with a space between, so
    // switching sounds off is logged as "Sound Off".
    events = t.runtime().bus().onEach("options", [this](const Record& e) {
      calls.push_back(record::text(e, "option") + " " + record::text(record::get(e, "params"), "Switch"));
    });
    uiEvents = t.runtime().bus().onEach("ui", [this](const Record& e) {
      calls.push_back("ui " + record::text(e, "event") + " " + record::text(e, "element"));
    });
  }
  SettingsScene& open() {
    EXPECT_TRUE(t.open(ui::scenes::settingsSelect));
    t.advance(1500);  // every row has popped in
    return *settings();
  }
  // Looked up afresh at each call, so a test that opens the screen again gets the scene of that
  // moment. The cast gives null when the scene is of another class.
  SettingsScene* settings() {
    return dynamic_cast<SettingsScene*>(t.scenes().scene(ui::scenes::settingsSelect));
  }
  // The tap lands at the centre of the bounds: edges at 10 and 50 give 30. A failed ASSERT_NE
  // leaves only this helper, so with a null object no tap is made but the calling test runs on.
  void tap(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Bounds box = object->contentBounds();
    t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  }
  // Depth first, a parent before its children. Hidden objects are handed to fn as well, so a
  // caller that cares about visibility must check it.
  static void walk(const platform::DisplayObject& o,
                   const std::function<void(const platform::DisplayObject&)>& fn) {
    fn(o);
    if (const auto* g = dynamic_cast<const platform::Group*>(&o)) {
      for (const auto& child : g->children()) {
        walk(*child, fn);
      }
    }
  }
  // The overlay's visible button labelled `label` (a window's).
  platform::Button* windowButton(const std::string& label) {
    // Each match overwrites the one before, so the last in walk order wins, and null means no
    // match. Only the button's own isVisible is read, not that of the groups around it.
    const platform::Button* found = nullptr;
    walk(t.stage().overlayLayer(), [&](const platform::DisplayObject& o) {
      const auto* b = dynamic_cast<const platform::Button*>(&o);
      if (b != nullptr && b->isVisible && b->label() == label) {
        found = b;
      }
    });
    // The walk hands out const references, while callers get a pointer they may change.
    return const_cast<platform::Button*>(found);
  }
  // The words of the banner on screen.
  std::string banner() {
    // Several text objects are joined with nothing between them, in walk order. The result is
    // empty when no banner is current, so comparing it with a message also proves that a banner is
    // there.
    std::string text;
    if (platform::Group* b = t.app().kit().alerts.current()) {
      walk(*b, [&](const platform::DisplayObject& o) {
        if (const auto* line = dynamic_cast<const platform::Text*>(&o)) {
          text += line->text();
        }
      });
    }
    return text;
  }

  TestApp t;
  bool loggedIn = false;
  bool loginWorks = true;
  std::vector<std::string> calls;
  std::vector<bool> indicator;
  // Declared last and so destroyed first: both subscriptions go before the list their handlers
  // write to and before the game that owns the bus.
  platform::Subscription events, uiEvents;
};

TEST(SettingsScene, EachToggleIsStoredAtTheTapAndReportedBothWays) {
  struct Case {
    const char* row;
    const char* setting;
    const char* option;
  };
  for (const Case c :
       {Case{"sounds", "sounds", "Sound"}, Case{"notifications", "notifications", "Notifications"}}) {
    SCOPED_TRACE(c.row);
    SettingsFixture f;
    core::Settings& settings = f.t.app().core().settings;
    // The labels and events below assume a setting that starts on, so the case stops here if it
    // does not.
    ASSERT_TRUE(record::truthy(settings.get(c.setting)));
    SettingsScene& scene = f.open();
    EXPECT_EQ(scene.row(c.row)->label(), "on");
    f.tap(scene.row(c.row));
    EXPECT_FALSE(record::truthy(settings.get(c.setting)));
    EXPECT_EQ(scene.row(c.row)->label(), "off");
    // Stored at once: a fresh read of the saved file has it.
    const core::LoadResult saved = f.t.app().core().storage.load({"settings.txt"});
    // Compared with an explicit false, not by truthiness, so that an absent value cannot pass for
    // a stored "off".
    EXPECT_EQ(record::get(saved.value, c.setting), Record(false));
    f.tap(scene.row(c.row));
    EXPECT_TRUE(record::truthy(settings.get(c.setting)));
    EXPECT_EQ(scene.row(c.row)->label(), "on");
    // The whole list is compared, so the two taps must give exactly one event each and call none
    // of the logged services.
    EXPECT_EQ(f.calls,
              (std::vector<std::string>{std::string(c.option) + " Off", std::string(c.option) + " On"}));
  }
}

// Each case has either a target or a call, the other being null. A row with a target must change
// the scene; a row with a call must make exactly that call and leave the options on view.
TEST(SettingsScene, TheRowsThatLeadOnAndTheServicesTheOthersCall) {
  struct Case {
    const char* row;
    const char* target;  // a scene, or none
    const char* call;
  };
  for (const Case c :
       {Case{"colors", ui::scenes::skinSelect, nullptr}, Case{"reset", ui::scenes::resetProgress, nullptr},
        Case{"username", nullptr, "username"}, Case{"restore", nullptr, "restore"}}) {
    SCOPED_TRACE(c.row);
    SettingsFixture f;
    std::shared_ptr<StandInScene> standIn;
    if (c.target != nullptr) {
      standIn = registerStandIn(f.t.scenes(), c.target);
    }
    SettingsScene& scene = f.open();
    f.tap(scene.row(c.row));
    // Long enough for a scene change to finish, which also gives the service rows time to show one
    // that should not happen.
    f.t.advance(1000);
    if (c.target != nullptr) {
      EXPECT_TRUE(f.t.isShowing(c.target));
    } else {
      EXPECT_EQ(f.calls, std::vector<std::string>{c.call});
      EXPECT_TRUE(f.t.isShowing(ui::scenes::settingsSelect));
    }
  }
}

// The scheme is set before the screen opens, so the row is built with it. The label must be the
// scheme's name from its data, not the id that setActiveSkin takes.
TEST(SettingsScene, TheColoursRowShowsTheActiveSchemesName) {
  SettingsFixture f;
  ui::Skins& skins = f.t.app().skins();
  const std::string picked = skins.getSkinsAsArray().back();
  skins.setActiveSkin(Record(picked));
  EXPECT_EQ(f.open().row("colors")->label(), skins.getSkinData(picked)->name);
}

// No frames run between the tap and the checks, so the logout and the new label must both come
// from the tap itself. The list holding only "logout" also rules out the window's ui events.
TEST(SettingsScene, LoggedInTheRowLogsOffAtOnceWithoutAWindow) {
  SettingsFixture f;
  f.loggedIn = true;
  SettingsScene& scene = f.open();
  EXPECT_EQ(scene.row("facebook")->label(), "log off");
  f.tap(scene.row("facebook"));
  EXPECT_EQ(scene.row("facebook")->label(), "log in");
  EXPECT_EQ(f.calls, std::vector<std::string>{"logout"});
  EXPECT_FALSE(f.t.app().kit().windows.isWindowOpen());
}

TEST(SettingsScene, TheLoginOfferAndItsTwoOutcomes) {
  for (const bool works : {true, false}) {
    SCOPED_TRACE(works ? "logged in" : "login failed");
    SettingsFixture f;
    f.loginWorks = works;
    SettingsScene& scene = f.open();
    f.tap(scene.row("facebook"));
    f.t.advance(1000);
    ASSERT_TRUE(f.t.app().kit().windows.isWindowOpen());
    // The row behind the window is labelled "log in" too; windowButton searches just the overlay
    // layer and so finds the window's own.
    f.tap(f.windowButton("log in"));
    // One short step: the login has been called and answered, but the pause after a success is
    // still running.
    f.t.advance(16);
    EXPECT_EQ(f.calls, (std::vector<std::string>{"ui display Explain Facebook", "ui tap Explain Facebook",
                                                 "login public_profile"}));
    if (!works) {
      f.t.advance(1000);
      EXPECT_EQ(f.banner(), ui::Alerts::kErrorMessage);
      EXPECT_EQ(scene.row("facebook")->label(), "log in");
      // A failed login never turns the indicator on, so there is nothing to turn off.
      EXPECT_TRUE(f.indicator.empty());
      continue;
    }
    EXPECT_EQ(f.indicator, std::vector<bool>{true});
    // The two steps straddle the end of the pause. With 1500 ms, the 16 already run plus 1400 make
    // 1416, still before it, and another 200 make 1616, past it.
    const double pause = scene.loginPauseMs();
    f.t.advance(pause - 100);
    EXPECT_EQ(scene.row("facebook")->label(), "log in") << "not before the pause ends";
    f.t.advance(200);
    EXPECT_EQ(f.indicator, (std::vector<bool>{true, false}));
    EXPECT_EQ(scene.row("facebook")->label(), "log off");
    // The banner is read later than the label because it needs further frames to come up.
    f.t.advance(600);
    EXPECT_EQ(f.banner(), SettingsScene::kLoggedInBanner);
  }
}

TEST(SettingsScene, TheLoginPauseFollowsTheSpeedTest) {
  struct Case {
    double loopMs;  // what the speed test measured: 100 ms is a factor of 1
    double pauseMs;
  };
  // The table fits 1500 ms times the factor, with the factor held between 1 and 2.5: 50 ms gives
  // 0.5, raised to 1, hence 1500; 200 gives 2, hence 3000; 1000 gives 10, cut to 2.5, hence 3750.
  for (const Case c : {Case{50, 1500}, Case{100, 1500}, Case{200, 3000}, Case{250, 3750}, Case{1000, 3750}}) {
    SCOPED_TRACE(c.loopMs);
    SettingsFixture f;
    SettingsScene& scene = f.open();
    core::Benchmark& benchmark = f.t.app().core().benchmark;
    // The measurement is replaced after the screen has opened, so loginPauseMs has to read the
    // benchmark when called and not keep a value from when the screen was built.
    benchmark.setLoop([&] { return c.loopMs; });
    benchmark.initialize();
    EXPECT_DOUBLE_EQ(scene.loginPauseMs(), c.pauseMs);
  }
}

TEST(SettingsScene, ALoginThatEndsAfterTheScreenIsLeftOnlyTurnsTheIndicatorOffAndSaysSo) {
  SettingsFixture f;
  auto home = registerStandIn(f.t.scenes(), ui::scenes::home);
  SettingsScene& scene = f.open();
  f.tap(scene.row("facebook"));
  f.t.advance(1000);
  f.tap(f.windowButton("log in"));
  f.t.advance(16);
  // Proves that the login succeeded and its pause is running; without that, leaving now would test
  // nothing.
  ASSERT_EQ(f.indicator, std::vector<bool>{true});
  EXPECT_TRUE(f.t.key("back"));  // leaves for the main menu while the pause runs
  f.t.advance(scene.loginPauseMs() + 100);
  EXPECT_TRUE(f.t.isShowing(ui::scenes::home));
  EXPECT_EQ(f.indicator, (std::vector<bool>{true, false}));
  // The scene object is still there to be asked after the screen is left, but row gives null, so
  // the delayed end has no row to relabel.
  EXPECT_EQ(scene.row("facebook"), nullptr) << "the left visit's rows are gone";
  f.t.advance(600);
  EXPECT_EQ(f.banner(), SettingsScene::kLoggedInBanner);
  // Built again, the row reads the session as it is now.
  EXPECT_TRUE(f.t.open(ui::scenes::settingsSelect));
  // Read with no frames run since opening: the label comes from the session while the row is being
  // built. The login had set the flag although the screen was left.
  EXPECT_EQ(f.settings()->row("facebook")->label(), "log off");
}

TEST(SettingsScene, ClosingTheLoginWindowByItsCloseButtonIsReportedButNotByTheBackKey) {
  for (const bool byBackKey : {false, true}) {
    SCOPED_TRACE(byBackKey ? "back key" : "close button");
    SettingsFixture f;
    SettingsScene& scene = f.open();
    f.tap(scene.row("facebook"));
    f.t.advance(1000);
    ASSERT_TRUE(f.t.app().kit().windows.isWindowOpen());
    if (byBackKey) {
      EXPECT_TRUE(f.t.key("back"));
    } else {
      f.tap(f.t.app().kit().windows.top()->closeButton());
    }
    f.t.advance(1000);
    EXPECT_FALSE(f.t.app().kit().windows.isWindowOpen());
    // Searched for rather than compared as a whole list, since opening the window has already
    // logged its display event.
    const bool reported =
        std::find(f.calls.begin(), f.calls.end(), "ui close Explain Facebook") != f.calls.end();
    EXPECT_EQ(reported, !byBackKey);
    // The back key must be used up by the window: it closes that and does not leave the options as
    // well.
    EXPECT_TRUE(f.t.isShowing(ui::scenes::settingsSelect));
  }
}

}  // namespace
}  // namespace zarnick::testkit
