// The scene switch on the manual clock: its steps and their timing, the "scene" events, the analytics
// parameters, the guards against a second switch, and the back key's table.
#include <string>
#include <vector>

#include "kitFixture.hpp"
#include "platform/scenes.hpp"
#include "ui/storyboardManager.hpp"
#include "ui/windows.hpp"

namespace zarnick::ui {
namespace {

// A scene that records its handlers: "<scene>.<handler> <params>" at the clock's ms.
class Recorded : public platform::Scene {
 public:
  // Calls and timers are kept by reference, so both have to outlive the scene.
  Recorded(std::string name, std::vector<std::string>& calls, platform::Timers& timers)
      : name_(std::move(name)), calls_(calls), timers_(timers) {}

  // Sets the return route just when the test gave one; otherwise the route left by an earlier
  // scene stays in place.
  void create(platform::Group& view, const Record& params) override {
    view.insert(platform::newRect(10, 10));
    note("create", params);
    if (route) {
      *route_ = *route;
    }
  }
  void willEnter(const Record& params) override {
    note("willEnter", params);
    // Entering 1 ms later leaves a gap in which the scene is on view but inactive, which the back
    // key tests use. The lambda copies params because the reference may be gone by then.
    visit().after(timers_, 1, [this, params] { enter(params); });
  }
  void enter(const Record& params) override {
    note("enter", params);
    isActive = true;
    if (onEnter) {
      onEnter();
    }
  }
  void exit(const Record& params) override {
    note("exit", params);
    // This is how a scene tells the manager how long to wait before the switch; 0 means no wait
    // for an exit animation.
    exitSceneTransitionTime = exitTime;
  }
  void didExit(const Record& params) override { note("didExit", params); }
  void destroy(const Record& params) override { note("destroy", params); }
  [[nodiscard]] bool isPassThrough() const override { return passThrough; }

  double exitTime = 0;
  bool passThrough = false;
  std::optional<platform::ReturnRoute> route;
  // Set by add() to the library's own route. It has to be set before create runs with a route, or
  // the write goes through null.
  platform::ReturnRoute* route_ = nullptr;
  std::function<void()> onEnter;

 private:
  void note(const char* handler, const Record& params) {
    // Empty parameters add nothing, so a line reads "home.exit" or, with parameters, home.exit
    // {"direction":-1}.
    calls_.push_back(name_ + "." + handler + (params.empty() ? "" : " " + params.dump()));
  }
  std::string name_;
  std::vector<std::string>& calls_;
  platform::Timers& timers_;
};

class StoryboardTest : public KitTest {
 protected:
  platform::SceneLibrary library{stage};
  GraphicText graphicText{fonts, textures, t.runtime().log()};
  Windows windows{stage, animation, graphicText, textures, colors, nullptr, geometry};
  int quits = 0;
  // Quitting is passed in as a callback, so the tests can count it instead of ending the process.
  StoryboardManager storyboard{library, t.runtime(), &windows, [this] { ++quits; }};
  std::vector<std::string> calls;
  std::vector<std::string> events;
  // Turns each event into a line such as "enter home" or "exit home 5", the number being the time
  // field when present. Declared after events, so the list its callback fills is destroyed later
  // than it.
  platform::Subscription listening = t.bus().onEach("scene", [this](const Record& e) {
    events.push_back(e["event"].get<std::string>() + " " + e["sceneName"].get<std::string>() +
                     (e.contains("time") ? " " + e["time"].dump() : ""));
  });

  // The library shares ownership of the scene, so the returned reference stays usable for setting
  // exit times and hooks after this returns.
  Recorded& add(const std::string& name) {
    auto scene = std::make_shared<Recorded>(name, calls, t.timers());
    scene->route_ = &library.returnRoute();
    library.registerScene(name, scene);
    return *scene;
  }
  // Goes through the runtime's key dispatch, so nothing happens unless listenToBackKey was called
  // first.
  void back() { t.runtime().dispatchKey("back", "up"); }
};

TEST_F(StoryboardTest, ASwitchWaitsTheExitTimeThenSwitchesAndPurgesTheOldScene) {
  Recorded& home = add("home");
  add("packs");
  storyboard.gotoScene("home");
  // The switch itself needs a frame even with no scene to leave. No exit event is sent, because
  // nothing was on view.
  frame();
  EXPECT_EQ(library.currentSceneName(), "home");
  EXPECT_EQ(events, (std::vector<std::string>{"enter home"}));
  until(5200);
  ASSERT_TRUE(home.isActive);
  home.exitTime = 600;
  calls.clear();
  // The first record goes to the handlers of the scene being left, the second to those of the
  // scene being entered.
  storyboard.gotoScene("packs", {.currentScene = {{"direction", -1}}, .nextScene = {{"logo", true}}});
  // The old scene goes inactive and gets its exit call at once, while it is still the current
  // scene for the whole wait.
  EXPECT_FALSE(home.isActive);
  EXPECT_EQ(calls, (std::vector<std::string>{R"(home.exit {"direction":-1})"}));
  EXPECT_TRUE(storyboard.isSwitching());
  // Asked at 5200 with an exit time of 600, the switch is due at 5800; 5790 and 5805 lie just on
  // either side.
  until(5790);
  EXPECT_EQ(library.currentSceneName(), "home");
  until(5805);
  EXPECT_EQ(library.currentSceneName(), "packs");
  EXPECT_FALSE(storyboard.isSwitching());
  EXPECT_EQ(calls,
            (std::vector<std::string>{R"(home.exit {"direction":-1})", R"(home.didExit {"direction":-1})",
                                      R"(packs.create {"logo":true})", R"(packs.willEnter {"logo":true})",
                                      R"(home.destroy {"direction":-1})"}));
  // Entered at frame 1 (second 0), left at 5.8 s: 5 whole seconds.
  EXPECT_EQ(events, (std::vector<std::string>{"enter home", "exit home 5", "enter packs"}));
  // The destroy handler has already run by now, but the library counts home as created until the
  // next frame.
  EXPECT_TRUE(library.isCreated("home"));
  frame();
  EXPECT_FALSE(library.isCreated("home"));
  EXPECT_EQ(calls.back(), R"(packs.enter {"logo":true})");
}

TEST_F(StoryboardTest, SuppressedEventsStillRecordTheStartAndEmptyTheParameters) {
  add("a");
  add("b");
  add("c");
  storyboard.gotoScene("a");
  frame();
  storyboard.setSceneParams({{"Puzzle Pack", 3}});
  storyboard.setSceneParams({{"Puzzle Size", 8}});
  // A second call adds to the record by default, so both keys are there.
  EXPECT_EQ(storyboard.getSceneParams(), (Record{{"Puzzle Pack", 3}, {"Puzzle Size", 8}}));
  until(3000);
  storyboard.gotoScene("b", {}, {.suppressExit = true, .suppressEnter = true});
  frame();
  // The switch empties the parameters even though no event carried them, so they cannot leak into
  // a later scene's event.
  EXPECT_EQ(storyboard.getSceneParams(), Record::object());
  EXPECT_EQ(events, (std::vector<std::string>{"enter a"}));
  storyboard.setSceneParams({{"Skin", "night"}, {"Time Left", 4}});
  // With true the new record replaces the old one instead of merging, which is why "Skin" is gone
  // below.
  storyboard.setSceneParams({{"Time Left", 3}}, true);
  EXPECT_EQ(storyboard.getSceneParams(), (Record{{"Time Left", 3}}));
  until(5500);
  storyboard.gotoScene("c");
  frame();
  // b started at second 3 although its enter event was not sent.
  EXPECT_EQ(events, (std::vector<std::string>{"enter a", "exit b 2", "enter c"}));
}

TEST_F(StoryboardTest, AScenEnteredBeforeTheSwitchReportsNoTime) {
  add("loading");
  add("home");
  // Goes straight to the library, past the manager, so no start time is recorded. The exit then
  // reports 0 although 4 seconds have passed.
  library.switchTo("loading");
  until(4000);
  storyboard.gotoScene("home");
  frame();
  EXPECT_EQ(events, (std::vector<std::string>{"exit loading 0", "enter home"}));
}

TEST_F(StoryboardTest, ASecondSwitchWhileOneWaitsIsIgnoredAndSoIsTheSceneOnView) {
  Recorded& home = add("home");
  add("packs");
  add("settings");
  storyboard.gotoScene("home");
  until(100);
  storyboard.gotoScene("home");
  EXPECT_TRUE(t.log().contains("ignoring the switch to \"home\", the scene on view"));
  // Time has to pass before the next two checks: a switch wrongly started would have left or
  // purged home by now.
  until(200);
  EXPECT_TRUE(library.isCreated("home"));
  EXPECT_TRUE(home.isActive);
  home.exitTime = 300;
  calls.clear();
  storyboard.gotoScene("packs");
  // Falls into the 300 ms wait for packs. It is dropped, not queued: settings is still not created
  // at 1000.
  storyboard.gotoScene("settings");
  EXPECT_TRUE(
      t.log().contains("ignoring the switch to \"settings\" while the switch to \"packs\" is under way"));
  until(1000);
  EXPECT_EQ(library.currentSceneName(), "packs");
  EXPECT_FALSE(library.isCreated("settings"));
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "home.exit"), 1);
  storyboard.gotoScene("nowhere");
  EXPECT_TRUE(t.log().contains("no scene named \"nowhere\""));
  // An unknown name must not leave the manager in its switching state, or later switches would be
  // refused.
  EXPECT_FALSE(storyboard.isSwitching());
}

TEST_F(StoryboardTest, APassThroughSceneEntersDirectlyAndMayForwardAtOnce) {
  add("home");
  Recorded& cut = add("cutScene");
  cut.passThrough = true;
  // Runs inside the cut scene's own entry, so the first switch must no longer count as under way
  // at that point, or the guard would drop this one.
  cut.onEnter = [&] { storyboard.gotoScene("home", {.nextScene = {{"logo", true}}}); };
  storyboard.gotoScene("home");
  until(100);
  calls.clear();
  storyboard.gotoScene("cutScene");
  until(200);
  // A pass-through scene gets create and then enter, with no willEnter between them. home.destroy
  // has to come before home.create, or the old home would be shown again without its new
  // parameters.
  EXPECT_EQ(library.currentSceneName(), "home");
  // home was left and is built afresh, although the cut scene forwarded before home's purge was due.
  EXPECT_EQ(calls, (std::vector<std::string>{"home.exit", "home.didExit", "cutScene.create", "cutScene.enter",
                                             "cutScene.exit", "home.destroy", "cutScene.didExit",
                                             "home.create {\"logo\":true}", "home.willEnter {\"logo\":true}",
                                             "cutScene.destroy", "home.enter {\"logo\":true}"}));
  EXPECT_TRUE(library.isCreated("home"));
  EXPECT_FALSE(library.isCreated("cutScene"));
}

TEST_F(StoryboardTest, WhatTheSceneRunsWhileShownEndsAtItsExit) {
  add("home");
  add("packs");
  storyboard.gotoScene("home");
  until(100);
  int heard = 0;
  storyboard.whileShown().onEach(t.bus(), "progressChange", [&](const Record&) { ++heard; });
  t.bus().dispatch({{"name", "progressChange"}});
  storyboard.gotoScene("packs");
  // Sent with no frame after gotoScene, so the listener has to end with the exit call itself and
  // not with the later switch.
  t.bus().dispatch({{"name", "progressChange"}});
  EXPECT_EQ(heard, 1);
}

TEST_F(StoryboardTest, TheBackKeyTable) {
  Recorded& home = add("home");
  Recorded& packs = add("packs");
  // Copied into the library when packs is created; its two records become the exit and entry
  // parameters on the way back.
  packs.route = platform::ReturnRoute{"home", {{"direction", 1}}, {{"logo", true}}};
  storyboard.listenToBackKey();
  storyboard.gotoScene("home");
  frame();
  // Inactive (before its enter): nothing, not even with no route.
  back();
  EXPECT_EQ(quits, 0);
  until(100);
  storyboard.gotoScene("packs");
  // During the switch (home already inactive, no route yet): nothing.
  back();
  EXPECT_EQ(quits, 0);
  until(200);
  ASSERT_TRUE(packs.isActive);
  // A window open: only the window closes.
  windows.showAlert({.title = "sure?", .message = "really"});
  back();
  // The window takes the key, so the route to home is not followed although packs is active and
  // has one.
  EXPECT_FALSE(windows.isWindowOpen());
  EXPECT_EQ(library.currentSceneName(), "packs");
  // Along the route, with its exit and entry parameters.
  calls.clear();
  back();
  until(300);
  EXPECT_EQ(library.currentSceneName(), "home");
  EXPECT_EQ(calls.front(), R"(packs.exit {"direction":1})");
  // Entries 0 and 1 are the exit and didExit of packs, so the create of home is the third.
  EXPECT_EQ(calls[2], R"(home.create {"logo":true})");
  // The route of packs stays until a scene sets its own; home sets none here, so clear it.
  library.returnRoute().returnTo.reset();
  ASSERT_TRUE(home.isActive);
  // An active scene with no window open and no route is the case in which the key quits.
  back();
  EXPECT_EQ(quits, 1);
  // Other keys and phases are not handled.
  EXPECT_FALSE(t.runtime().dispatchKey("back", "down"));
  EXPECT_FALSE(t.runtime().dispatchKey("menu", "up"));
  EXPECT_EQ(quits, 1);
}

TEST_F(StoryboardTest, ASceneAllowedToQuitWhileInactiveLeavesTheApp) {
  add("loading");
  storyboard.allowQuitWhileInactive("loading");
  storyboard.gotoScene("loading");
  frame();
  // Makes sure enter has not run yet; an active scene without a route would quit anyway and prove
  // nothing about the permission.
  ASSERT_FALSE(library.scene("loading")->isActive);
  EXPECT_TRUE(storyboard.back());
  EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace zarnick::ui
