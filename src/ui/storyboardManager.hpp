// The game's scene switch on top of the platform's scene library. Every switch has the same shape:
// the leaving scene is made inactive and its exit handler slides its items out and says how long
// that takes; the switch waits that long, calls did-exit, posts the "scene" exit event with the
// seconds spent, empties the scene's analytics parameters, switches (handing the next scene its entry
// parameters), posts the "scene" enter event, notes the new scene's start, calls the old scene's
// destroy handler and purges the old scene 1 ms later, so every visit builds its scene anew.
//
// One switch at a time: a gotoScene while a switch waits is ignored with a log line (running the exit
// handler twice would leak the first target's listeners), and so is a switch to the scene on view
// (it would purge the live scene). The back key follows the scene's return route (see back()).
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/record.hpp"
#include "platform/runtime.hpp"
#include "platform/scenes.hpp"
#include "platform/scope.hpp"
#include "ui/windows.hpp"

namespace zarnick::ui {

struct SceneSwitchParams {
  Record currentScene = Record::object();  // the leaving scene's exit parameters: direction, logo
  Record nextScene = Record::object();     // the next scene's entry parameters
};

struct SceneSwitchOptions {
  bool suppressExit = false;   // no "scene" exit event
  bool suppressEnter = false;  // no "scene" enter event
};

class StoryboardManager {
 public:
  static constexpr double kPurgeDelayMs = 1;

  // `windows` may be null (no window closes on the back key then). `quit` ends the app; by default it
  // asks the runtime to exit.
  StoryboardManager(platform::SceneLibrary& library, platform::Runtime& runtime, Windows* windows,
                    std::function<void()> quit = {});
  // Ends the visits still open (purging their scenes) while what they used still stands.
  ~StoryboardManager();
  StoryboardManager(const StoryboardManager&) = delete;
  StoryboardManager& operator=(const StoryboardManager&) = delete;

  // Returns at once; the switch happens after the leaving scene's exit time.
  void gotoScene(const std::string& name, SceneSwitchParams params = {}, SceneSwitchOptions options = {});

  // Without `replace`, merges the record's keys into the current scene's analytics parameters; with
  // it the record becomes them.
  void setSceneParams(const Record& record, bool replace = false);
  [[nodiscard]] const Record& getSceneParams() const { return sceneParams_; }

  // The back key: does nothing during a switch; closes the top window when one is open; does nothing
  // while the scene on view is inactive; leaves the app from an active scene without a return route
  // (and from the scenes allowed to quit while inactive, such as the loading scene); otherwise goes
  // along the route. Always handled.
  bool back();
  // Listens to the "key" events of the bus: the "back" key's "up" phase goes to back().
  void listenToBackKey();
  // A scene whose back key leaves the app even while it is inactive.
  void allowQuitWhileInactive(std::string sceneName) { quitWhileInactive_.insert(std::move(sceneName)); }

  [[nodiscard]] bool isSwitching() const { return pending_.has_value(); }
  // Runs `fn` once the switch under way has finished its work (the old scene's purge scheduled):
  // a scene entered by the switch starts its own delayed steps here, so that they come after the
  // purge of the scene that led to it. Outside a switch's finish, at once.
  void afterSwitch(std::function<void()> fn);
  // Scripted runs read when a scene's enter ran ("Scene entered: NAME at T ms", the game clock);
  // written only while script lines are on (development builds).
  void noteEntered();
  void setScriptLines(bool on) { scriptLines_ = on; }
  [[nodiscard]] bool scriptLines() const { return scriptLines_; }
  [[nodiscard]] const std::string& currentSceneName() const { return library_.currentSceneName(); }
  platform::ReturnRoute& returnRoute() { return library_.returnRoute(); }
  // What the scene on view runs while it is shown (listeners of its balance buttons, say): ended at
  // its exit, before the exit handler runs.
  platform::Scope& whileShown() { return shown_; }
  platform::SceneLibrary& library() { return library_; }

 private:
  void finish(const std::string& name, const std::string& old, const SceneSwitchParams& params,
              SceneSwitchOptions options);
  [[nodiscard]] double nowSeconds() const;
  void log(const std::string& line) const { runtime_.log().write(line); }

  platform::SceneLibrary& library_;
  platform::Runtime& runtime_;
  Windows* windows_;
  std::function<void()> quit_;
  Record sceneParams_ = Record::object();
  std::map<std::string, double, std::less<>> startTimes_;  // whole seconds of the runtime's clock
  std::optional<std::string> pending_;                     // the target of the switch under way
  std::set<std::string, std::less<>> quitWhileInactive_;
  std::set<std::string, std::less<>> purgeDue_;  // left scenes whose purge is still to come
  std::vector<std::function<void()>> afterSwitch_;
  bool finishing_ = false;
  bool scriptLines_ = false;
  platform::Scope shown_;
  platform::Scope scope_;  // last: ends first
};

}  // namespace zarnick::ui
