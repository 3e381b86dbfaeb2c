// A scene that stands in for a screen this build does not have yet: it keeps the entry parameters of
// its last visit and counts its visits, so a test can see where a route led and with what.
#pragma once

#include <memory>
#include <string>

#include "platform/scenes.hpp"

namespace zarnick::testkit {

class StandInScene : public platform::Scene {
 public:
  void create(platform::Group& /*view*/, const Record& params) override {
    entry = params;
    ++visits;
  }
  void willEnter(const Record& /*params*/) override { isActive = true; }
  void exit(const Record& /*params*/) override { isActive = false; }

  Record entry;
  int visits = 0;
};

inline std::shared_ptr<StandInScene> registerStandIn(platform::SceneLibrary& library,
                                                     const std::string& name) {
  auto scene = std::make_shared<StandInScene>();
  library.registerScene(name, scene);
  return scene;
}

}  // namespace zarnick::testkit
