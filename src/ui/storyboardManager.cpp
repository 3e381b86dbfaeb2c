/*
 * Carries out scene switches in two halves: gotoScene() checks the target, runs the exit handler
 * and sets a timer, and finish() does the rest when that timer fires. pending_ blocks a second
 * switch from the first half until just before the new scene is entered. finishing_ spans the
 * entry and the old scene's teardown, while afterSwitch() queues work. purgeDue_ names the left
 * scenes whose timed purge is outstanding. The back key joins the same path through back(), once
 * windows and inactive scenes have had their say.
 */
#include "ui/storyboardManager.hpp"

#include <cmath>

namespace zarnick::ui {

StoryboardManager::StoryboardManager(platform::SceneLibrary& library, platform::Runtime& runtime,
                                     Windows* windows, std::function<void()> quit)
    : library_(library), runtime_(runtime), windows_(windows), quit_(std::move(quit)) {
  if (!quit_) {
    quit_ = [&runtime] { runtime.requestExit(); };
  }
  // The switch purges the old scene itself, 1 ms after the switch.
  library_.setPurgeOnSceneChange(false);
}

StoryboardManager::~StoryboardManager() {
  // A visit may hold things that use the kit this switch belongs to (a balance bar's count runs on
  // its tweens): its scenes are purged before the rest of the kit goes.
  library_.purgeAll();
}

double StoryboardManager::nowSeconds() const {
  // Rounded down before any subtraction, so a visit from 1900 ms to 2100 ms counts as 2 - 1 = 1
  // second.
  return std::floor(runtime_.clock().nowMs() / 1000);
}

void StoryboardManager::gotoScene(const std::string& name, SceneSwitchParams params,
                                  SceneSwitchOptions options) {
  if (pending_) {
    log("storyboardManager: ignoring the switch to \"" + name + "\" while the switch to \"" + *pending_ +
        "\" is under way");
    return;
  }
  const std::string old = library_.currentSceneName();
  if (!old.empty() && old == name) {
    log("storyboardManager: ignoring the switch to \"" + name + "\", the scene on view");
    return;
  }
  if (!library_.scene(name)) {
    log("ERROR: storyboardManager: no scene named \"" + name + "\"");
    return;
  }
  // Set before the exit handler runs, so that a gotoScene() made inside that handler is already
  // refused. The refusals above return before this point and leave no switch pending.
  pending_ = name;
  platform::Scene* leaving = old.empty() ? nullptr : library_.scene(old);
  double wait = 0;
  if (leaving) {
    shown_.reset();
    leaving->isActive = false;
    runtime_.guard().run("scene exit", [&] { leaving->exit(params.currentScene); });
    wait = std::max(0.0, leaving->exitSceneTransitionTime);
  }
  // The names and parameters are held by value, because the callback outlives this call and its
  // arguments.
  scope_.after(runtime_.timers(), wait, [this, name, old, params = std::move(params), options] {
    finish(name, old, params, options);
  });
}

void StoryboardManager::finish(const std::string& name, const std::string& old,
                               const SceneSwitchParams& params, SceneSwitchOptions options) {
  platform::Scene* leaving = old.empty() ? nullptr : library_.scene(old);
  if (leaving) {
    runtime_.guard().run("scene did-exit", [&] { leaving->didExit(params.currentScene); });
    if (!options.suppressExit) {
      const auto start = startTimes_.find(old);
      const double spent = start == startTimes_.end() ? 0 : nowSeconds() - start->second;
      runtime_.bus().dispatch({{"name", "scene"},
                               {"event", "exit"},
                               {"sceneName", old},
                               {"time", static_cast<std::int64_t>(spent)}});
    }
  }
  // Emptied only after the exit event, whose listeners can still read the old scene's parameters,
  // and before the switch, so that what the new scene sets on entry stays.
  sceneParams_ = Record::object();
  // A scene entered here may switch on at once (a pass-through scene forwarding): that is a new switch.
  pending_.reset();
  // Back to a scene whose purge is still due (through a pass-through scene): purge it now, so this
  // visit builds it anew too.
  if (purgeDue_.erase(name) > 0) {
    library_.purge(name);
  }
  finishing_ = true;
  library_.switchTo(name, params.nextScene);
  if (!options.suppressEnter) {
    runtime_.bus().dispatch({{"name", "scene"}, {"event", "enter"}, {"sceneName", name}});
  }
  startTimes_[name] = nowSeconds();
  if (leaving) {
    runtime_.guard().run("scene destroy", [&] { leaving->destroy(params.currentScene); });
    purgeDue_.insert(old);
    scope_.after(runtime_.timers(), kPurgeDelayMs, [this, old] {
      // A scene on view again is live and never purged.
      if (purgeDue_.erase(old) > 0 && library_.currentSceneName() != old) {
        library_.purge(old);
      }
    });
  }
  finishing_ = false;
  std::vector<std::function<void()>> queued;
  // The queue is moved to a local and finishing_ is already false, so an afterSwitch() call made
  // by one of these functions runs at once and does not change the list being walked.
  queued.swap(afterSwitch_);
  for (auto& fn : queued) {
    runtime_.guard().run("after the scene switch", fn);
  }
}

void StoryboardManager::afterSwitch(std::function<void()> fn) {
  if (finishing_) {
    afterSwitch_.push_back(std::move(fn));
  } else if (fn) {
    fn();
  }
}

void StoryboardManager::noteEntered() {
  if (scriptLines_) {
    log("Scene entered: " + library_.currentSceneName() + " at " +
        record::numberToText(std::floor(runtime_.clock().nowMs())) + " ms");
  }
}

void StoryboardManager::setSceneParams(const Record& record, bool replace) {
  if (replace) {
    // Replacing with something that is not an object clears the parameters, whereas merging such a
    // record changes nothing.
    sceneParams_ = record.is_object() ? record : Record::object();
    return;
  }
  if (record.is_object()) {
    for (const auto& [key, value] : record.items()) {
      sceneParams_[key] = value;
    }
  }
}

bool StoryboardManager::back() {
  if (pending_) {
    return true;
  }
  if (windows_ && windows_->isWindowOpen()) {
    windows_->hideTop();
    return true;
  }
  const std::string& current = library_.currentSceneName();
  const platform::Scene* scene = current.empty() ? nullptr : library_.scene(current);
  if (!scene) {
    return true;
  }
  const platform::ReturnRoute& route = library_.returnRoute();
  if (!scene->isActive) {
    // A return route takes precedence over the permission to quit: an inactive scene that has one
    // ignores the key.
    if (!route.returnTo && quitWhileInactive_.contains(current)) {
      quit_();
    }
    return true;
  }
  if (!route.returnTo) {
    quit_();
    return true;
  }
  gotoScene(*route.returnTo, {route.currentSceneParams, route.returnToSceneParams});
  return true;
}

void StoryboardManager::listenToBackKey() {
  scope_.on(runtime_.bus(), "key", [this](const Record& event) {
    if (event.value("keyName", "") != "back") {
      return false;
    }
    // Acting on one phase only makes one press of the key one step back.
    if (event.value("phase", "") != "up") {
      return false;
    }
    return back();
  });
}

}  // namespace zarnick::ui
