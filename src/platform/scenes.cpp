/*
 * Keeps scenes by name and gives each a view in the stage's scene layer for the length of a visit.
 * switchTo builds a missing view, shows it, hides or purges the one left behind, and only then
 * calls the scene's entry handler. purge takes the view and the visit away but keeps the
 * registration, so the next switch builds the scene again.
 */
#include "platform/scenes.hpp"

namespace zarnick::platform {

SceneLibrary::~SceneLibrary() {
  purgeAll();
  for (auto& [name, entry] : scenes_) {
    // purge passes over scenes without a view, but anyone may have used such a scene's public
    // visit(), so these scopes are ended here.
    if (entry.scene) {
      entry.scene->visit_.reset();
    }
  }
}

void SceneLibrary::purgeAll() {
  for (auto& [name, entry] : scenes_) {
    purge(name);
  }
}

void SceneLibrary::registerScene(std::string name, std::shared_ptr<Scene> scene) {
  auto& entry = scenes_[std::move(name)];
  entry.scene = std::move(scene);
}

std::vector<std::string> SceneLibrary::names() const {
  std::vector<std::string> names;
  names.reserve(scenes_.size());
  for (const auto& [name, entry] : scenes_) {
    names.push_back(name);
  }
  return names;
}

Scene* SceneLibrary::scene(std::string_view name) const {
  const auto it = scenes_.find(name);
  return it == scenes_.end() ? nullptr : it->second.scene.get();
}

Group* SceneLibrary::view(std::string_view name) const {
  const auto it = scenes_.find(name);
  return it == scenes_.end() || !it->second.view ? nullptr : it->second.view.get();
}

bool SceneLibrary::switchTo(std::string_view name, const Record& params) {
  const auto it = scenes_.find(name);
  if (it == scenes_.end() || !it->second.scene) {
    stage_.runtime().log().write("ERROR: no scene named \"" + std::string(name) + "\"");
    return false;
  }
  const std::string leaving = current_;
  Entry& entry = it->second;
  // A switch to the current scene re-enters it without building it again.
  if (leaving != name) {
    // Re-entry leaves previous_ alone: after a switch from a to b and then b again, it is still a.
    previous_ = leaving;
    current_ = std::string(name);
  }
  if (!entry.view) {
    // A new visit: nothing of an earlier one carries over.
    entry.scene->visit_.reset();
    entry.view = stage_.sceneLayer().insert(newGroup());
    stage_.runtime().guard().run("scene create", [&] { entry.scene->create(*entry.view, params); });
  }
  entry.view->isVisible = true;
  entry.view->toFront();
  if (!leaving.empty() && leaving != name) {
    if (Group* old = view(leaving)) {
      old->isVisible = false;
    }
    if (purgeOnChange_) {
      purge(leaving);
    }
  }
  Scene& scene = *entry.scene;
  stage_.runtime().guard().run("scene enter", [&] {
    if (scene.isPassThrough()) {
      scene.enter(params);
    } else {
      scene.willEnter(params);
    }
  });
  return true;
}

void SceneLibrary::purge(std::string_view name) {
  const auto it = scenes_.find(name);
  if (it == scenes_.end() || !it->second.view) {
    return;
  }
  // The entry gives up its view before the scope ends, so an ending that purges this name again
  // returns at once. The local pointer keeps the view alive until removeSelf, after the endings
  // have run.
  auto view = std::move(it->second.view);
  it->second.view.reset();
  if (it->second.scene) {
    it->second.scene->visit_.reset();
  }
  view->removeSelf();
}

}  // namespace zarnick::platform
