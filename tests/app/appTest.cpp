// App wiring: the services start in order on a fresh documents folder and keep what the player chose
// across a restart.
#include "app/app.hpp"

#include <gtest/gtest.h>

#include "support/testRuntime.hpp"

namespace zarnick::app {
namespace {

Options optionsIn(const testkit::TempDir& dir) {
  Options options;
  options.documents = dir.path().string();
  options.server = "http://127.0.0.1:9";  // nothing listens there; the game stays on its defaults
  return options;
}

TEST(App, TheChosenColourSchemeIsActiveAgainAfterARestart) {
  testkit::TempDir documents;
  {
    App app(optionsIn(documents), std::make_unique<platform::ManualClock>());
    app.startup().runAll();
    EXPECT_EQ(app.skins().getActiveSkin(), "default");
    app.skins().setActiveSkin("night");
    app.runtime().dispatchSystem("applicationSuspend");
  }
  App again(optionsIn(documents), std::make_unique<platform::ManualClock>());
  again.startup().runAll();
  EXPECT_EQ(again.skins().getActiveSkin(), "night");
}

TEST(App, AnExceptionInAHandlerIsReportedAndTheLoopGoesOn) {
  testkit::TempDir documents;
  App app(optionsIn(documents), std::make_unique<platform::ManualClock>());
  app.startup().runAll();
  bool later = false;
  app.runtime().timers().after(0, [] { throw std::runtime_error("handler fault"); });
  app.runtime().timers().after(50, [&] { later = true; });
  app.runtime().advance(100);
  EXPECT_TRUE(later);
  EXPECT_EQ(app.runtime().guard().reportCount(), 1);
}

}  // namespace
}  // namespace zarnick::app
