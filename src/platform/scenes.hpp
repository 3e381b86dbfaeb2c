// The scene library: scenes registered by name, each built into its own group of the stage's scene
// layer when it is entered and thrown away when it is purged. The game's own switch (exit handler,
// waiting for the exit animation, did-exit, destroy, purge) is built on top of switchTo and purge;
// the library itself calls only create and will-enter (enter for pass-through scenes).
//
// A scene object outlives its views. What one visit starts (listeners, timers, tweens, requests)
// belongs to the scene's visit scope, which the library makes afresh before create and ends when
// the view is purged, so a second visit never inherits the first one's listeners.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/display.hpp"
#include "platform/record.hpp"
#include "platform/scope.hpp"
#include "platform/stage.hpp"

namespace zarnick::platform {

class Scene {
 public:
  virtual ~Scene() = default;

  // Builds the scene into `view`, which the library made for this visit.
  virtual void create(Group& view, const Record& params) = 0;
  virtual void willEnter(const Record& /*params*/) {}
  virtual void enter(const Record& /*params*/) {}
  virtual void exit(const Record& /*params*/) {}
  virtual void didExit(const Record& /*params*/) {}
  virtual void destroy(const Record& /*params*/) {}
  // A pass-through scene only forwards to another: the library calls its enter instead of willEnter.
  [[nodiscard]] virtual bool isPassThrough() const { return false; }

  // False until enter runs and again from exit on; delayed steps of a scene check it first.
  bool isActive = false;
  // How long a switch away waits for the exit animations, ms; set by exit.
  double exitSceneTransitionTime = 0;

  // What the current visit owns; ended at purge. Take listeners and timers of create and the
  // handlers here rather than in members of the scene.
  [[nodiscard]] Scope& visit() { return visit_; }

 private:
  friend class SceneLibrary;
  Scope visit_;
};

// Where the back key leads from the scene on view; each scene writes it when it is created.
struct ReturnRoute {
  std::optional<std::string> returnTo;  // none: the back key leaves the app
  Record currentSceneParams = Record::object();
  Record returnToSceneParams = Record::object();
};

class SceneLibrary {
 public:
  explicit SceneLibrary(Stage& stage) : stage_(stage) {}
  // Ends every visit still open and removes the views.
  ~SceneLibrary();
  SceneLibrary(const SceneLibrary&) = delete;
  SceneLibrary& operator=(const SceneLibrary&) = delete;

  void registerScene(std::string name, std::shared_ptr<Scene> scene);
  [[nodiscard]] Scene* scene(std::string_view name) const;
  // Every registered name, in order.
  [[nodiscard]] std::vector<std::string> names() const;

  // Makes `name` the current scene: creates it when it has no view (calling create with params),
  // shows its view on top of the scene layer, hides the former scene's view, then calls will-enter
  // (enter for a pass-through scene). False for an unknown name.
  bool switchTo(std::string_view name, const Record& params = Record::object());
  // Ends the scene's visit scope and removes its view, so that the next visit creates it again. The
  // current scene can be purged too (its view disappears).
  void purge(std::string_view name);
  // Purges every scene that has a view.
  void purgeAll();
  // The former scene is purged at every switch when this is set.
  void setPurgeOnSceneChange(bool purge) { purgeOnChange_ = purge; }

  [[nodiscard]] const std::string& currentSceneName() const { return current_; }
  [[nodiscard]] const std::string& previousSceneName() const { return previous_; }
  [[nodiscard]] Group* view(std::string_view name) const;
  [[nodiscard]] bool isCreated(std::string_view name) const { return view(name) != nullptr; }

  ReturnRoute& returnRoute() { return route_; }

 private:
  struct Entry {
    std::shared_ptr<Scene> scene;
    std::shared_ptr<Group> view;
  };

  Stage& stage_;
  std::map<std::string, Entry, std::less<>> scenes_;
  std::string current_, previous_;
  ReturnRoute route_;
  bool purgeOnChange_ = false;
};

}  // namespace zarnick::platform
