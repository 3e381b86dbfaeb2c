// The scene library: which handlers it calls, current and previous names, purging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "displayFixture.hpp"
#include "platform/scenes.hpp"

namespace zarnick::platform {
namespace {

// Records the handler calls of several scenes in one shared log while a SceneLibrary is switched
// and purged, then compares the log as a whole, so a missing, extra or misplaced call fails the
// test. The scenes hold the log by reference, which means it has to outlive them. Each creation
// also puts a rect into the view.
class LoggingScene : public Scene {
 public:
  LoggingScene(std::string name, std::vector<std::string>& log, bool passThrough = false)
      : name_(std::move(name)), log_(log), passThrough_(passThrough) {}
  void create(Group& view, const Record& params) override {
    // Without an "n" the entry ends in a space, as in "play.create ".
    log_.push_back(name_ + ".create " + params.value("n", std::string()));
    view.insert(newRect(10, 10));
  }
  void willEnter(const Record&) override { log_.push_back(name_ + ".willEnter"); }
  void enter(const Record&) override { log_.push_back(name_ + ".enter"); }
  void exit(const Record&) override { log_.push_back(name_ + ".exit"); }
  void destroy(const Record&) override { log_.push_back(name_ + ".destroy"); }
  [[nodiscard]] bool isPassThrough() const override { return passThrough_; }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  bool passThrough_;
};

TEST_F(StageTest, SceneLibraryCreatesOnEntryCallsOnlyItsOwnHandlersAndPurges) {
  std::vector<std::string> log;
  SceneLibrary library(stage);
  library.registerScene("menu", std::make_shared<LoggingScene>("menu", log));
  library.registerScene("play", std::make_shared<LoggingScene>("play", log));
  // The one pass-through scene: on a switch it gets enter, while the others get willEnter.
  library.registerScene("cut", std::make_shared<LoggingScene>("cut", log, true));

  EXPECT_FALSE(library.switchTo("nowhere"));
  EXPECT_TRUE(library.switchTo("menu", Record{{"n", "1"}}));
  EXPECT_TRUE(library.switchTo("play"));
  EXPECT_EQ(library.currentSceneName(), "play");
  EXPECT_EQ(library.previousSceneName(), "menu");
  ASSERT_TRUE(library.isCreated("menu"));
  EXPECT_FALSE(library.view("menu")->isVisible) << "the former scene is hidden until purged";

  // Menu still exists, so this logs willEnter alone and the "2" never reaches create.
  library.switchTo("menu", Record{{"n", "2"}});
  library.purge("play");
  EXPECT_FALSE(library.isCreated("play"));
  library.switchTo("cut");
  // Set only after the switch to cut, so the next switch purges cut but leaves menu, hidden
  // earlier, in place.
  library.setPurgeOnSceneChange(true);
  library.switchTo("play");
  EXPECT_FALSE(library.isCreated("cut"));

  // exit and destroy belong to the game's own switch, never to the library.
  EXPECT_EQ(log, (std::vector<std::string>{"menu.create 1", "menu.willEnter", "play.create ",
                                           "play.willEnter", "menu.willEnter", "cut.create ", "cut.enter",
                                           "play.create ", "play.willEnter"}));
  EXPECT_EQ(stage.sceneLayer().numChildren(), 2U);  // menu (hidden) and play
}

}  // namespace
}  // namespace zarnick::platform
