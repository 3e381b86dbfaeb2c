// The loading screen: the speed test's multiplier stretches the whole schedule, every step runs at its
// own time whatever the others did, the bar moves only while the scene is active, and the game with
// no --scene goes from the application start through loading to its first screen.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "screens/loadingScene.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

constexpr const char* kProbe = "loadingProbe";

// A loading scene of its own on the game's frame, whose steps only note when they ran; one of them
// can be made to fail.
struct ProbeFixture {
  explicit ProbeFixture(double speedMs) {
    t.setSpeedTestMs(speedMs);
    scene = std::make_shared<screens::LoadingScene>(
        t.app().ui().screenFrame(),
        screens::LoadingServices{.benchmark = t.app().benchmark(),
                                 .logger = t.app().logger(),
                                 .appLog = t.app().info().logs.appLog,
                                 .runStep =
                                     [this](std::string_view step) {
                                       ran.push_back({std::string(step), t.runtime().clock().nowMs()});
                                       return step != failing;
                                     },
                                 .route =
                                     [this] {
                                       ++routes;
                                       routedAt = t.runtime().clock().nowMs();
                                     }});
    t.scenes().registerScene(kProbe, scene);
  }
  // Opens the scene and runs frames until its enter has run; the enter time.
  double enter() {
    t.app().kit().storyboard.gotoScene(kProbe);
    for (int i = 0; i < 200 && !scene->isActive; ++i) {
      t.advance(platform::Runtime::kFrameMs);
    }
    return t.runtime().clock().nowMs();
  }
  [[nodiscard]] double ranAt(const std::string& step) const {
    for (const auto& [name, at] : ran) {
      if (name == step) {
        return at;
      }
    }
    return -1;
  }

  TestApp t;
  std::shared_ptr<screens::LoadingScene> scene;
  std::vector<std::pair<std::string, double>> ran;
  std::string failing;
  int routes = 0;
  double routedAt = -1;
};

TEST(LoadingScene, TheSpeedTestStretchesEveryStepAndTheRouting) {
  struct Case {
    double loopMs;
    double k;
  };
  for (const Case c : {Case{80, 1}, Case{0, 1}, Case{150, 1.5}, Case{400, 2.5}}) {
    SCOPED_TRACE(c.loopMs);
    ProbeFixture f(c.loopMs);
    const double enteredAt = f.enter();
    ASSERT_TRUE(f.scene->delayMultiplier().has_value());
    EXPECT_DOUBLE_EQ(*f.scene->delayMultiplier(), c.k);
    f.t.advance(3500 * c.k - 40);
    EXPECT_EQ(f.routes, 0) << "routed before 3500 x k ms";
    f.t.advance(80);
    ASSERT_EQ(f.routes, 1);
    // Frames are 16.7 ms apart; a step runs in the first frame at or after its time.
    EXPECT_NEAR(f.routedAt - enteredAt, 3500 * c.k, 17);
    EXPECT_NEAR(f.ranAt("leaderboards") - enteredAt, 200 * c.k, 17);
    EXPECT_NEAR(f.ranAt("sounds") - enteredAt, 3100 * c.k, 17);
    // The two steps at t = 1 run in the order listed.
    ASSERT_GE(f.ran.size(), 2U);
    EXPECT_EQ(f.ran[0].first, "appData");
    EXPECT_EQ(f.ran[1].first, "analyticsProfile");
  }
}

TEST(LoadingScene, AFailedStepLosesOnlyItsOwnBarFraction) {
  ProbeFixture f(80);
  f.failing = "puzzleCache";
  // While the scene is not active the bar stays as built.
  f.t.app().kit().storyboard.gotoScene(kProbe);
  f.t.advance(platform::Runtime::kFrameMs);
  f.scene->updateBar(0.5);
  EXPECT_DOUBLE_EQ(f.scene->barFraction().value_or(-1), screens::LoadingScene::kInitialFill);

  const double enteredAt = f.enter();
  f.t.advance(100 - (f.t.runtime().clock().nowMs() - enteredAt));
  EXPECT_GE(f.ranAt("puzzleCache"), 0);
  EXPECT_DOUBLE_EQ(f.scene->barFraction().value_or(-1), 0.1) << "the failed step's 0.15 is lost";
  f.t.advance(80);
  EXPECT_DOUBLE_EQ(f.scene->barFraction().value_or(-1), 0.2) << "the next step moves the bar on";
  f.t.advance(3400);
  EXPECT_DOUBLE_EQ(f.scene->barFraction().value_or(-1), 1.0);
  EXPECT_EQ(f.routes, 1);
}

TEST(LoadingScene, TheGameStartsOnLoadingAndRunsItsStepsOnTheSchedule) {
  auto lines = std::make_shared<std::vector<std::string>>();
  TestApp t({}, TestApp::Startup::game);
  t.runtime().log().setSink([lines](std::string_view line) { lines->emplace_back(line); });
  t.setSpeedTestMs(80);
  app::StartupTable& table = t.app().startup();
  EXPECT_TRUE(table.hasRun("analytics")) << "analytics starts with the process";
  EXPECT_FALSE(table.hasRun("appData"));
  t.advance(app::App::kLoadingAfterMs + 100);
  EXPECT_EQ(t.scenes().currentSceneName(), ui::scenes::loading);
  EXPECT_FALSE(table.hasRun("appData")) << "the steps wait for the enter";

  // The back key while loading (not active yet) leaves the app.
  EXPECT_TRUE(t.key("back"));
  EXPECT_TRUE(t.runtime().exitRequested());
}

TEST(LoadingScene, WithoutAFastFactorTheGameReachesTheTutorialAfterTheSchedule) {
  auto lines = std::make_shared<std::vector<std::string>>();
  TestApp t({}, TestApp::Startup::game);
  t.runtime().log().setSink([lines](std::string_view line) { lines->emplace_back(line); });
  t.setSpeedTestMs(150);
  // 500 ms to loading, 1200 ms to its enter, 5250 ms of schedule, then the switch.
  t.advance(500 + 1200 + 5250 - 100);
  EXPECT_EQ(t.scenes().currentSceneName(), ui::scenes::loading);
  EXPECT_TRUE(t.app().startup().finished()) << "every loading step has run by 3350 x k";
  t.advance(1000);
  EXPECT_EQ(t.scenes().currentSceneName(), ui::scenes::tutorial) << "a new install's first screen";
  // Scripts read when each scene entered.
  auto has = [&](const std::string& fragment) {
    for (const auto& line : *lines) {
      if (line.find(fragment) != std::string::npos) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(has("Scene entered: loading at "));
  t.advance(1500);
  EXPECT_TRUE(has("Scene entered: tutorial at "));
  // Analytics ran: the new install and the scene changes reached the usage record.
  EXPECT_EQ(t.app().stats().getEventStats("App Installed").total.count, 1);
  EXPECT_TRUE(t.app().stats().eventDidOccur("Scene Exited loading"));
}

}  // namespace
}  // namespace zarnick::testkit
