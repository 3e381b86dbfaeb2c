#include "analytics/sources.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "analytics/analyticsHarness.hpp"
#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "puzzle/progress.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::analytics {
namespace {

struct Plain : platform::Scene {
  void create(platform::Group& /*view*/, const Record& /*params*/) override {}
};

// The real scene switch and progress behind the faces: what the events carry follows them.
TEST(Sources, TheSceneSwitchAndProgressFeedThePipeline) {
  testkit::AnalyticsHarness a;
  platform::Stage stage{a.t().runtime(), platform::Screen{}, nullptr};
  platform::SceneLibrary library{stage};
  library.registerScene("home", std::make_shared<Plain>());
  ui::StoryboardManager storyboard{library, a.t().runtime(), nullptr};
  puzzle::Progress progress{{a.h.storage, a.h.logger, a.t().bus()},
                            {"1.7.1", [] { return "id"; }, std::nullopt}};
  const SceneReadings scenes{storyboard};
  const ProgressReadings readings{progress};
  Logging logging{{a.t().bus(), a.t().clock(), a.stats, a.flurry, a.manager, a.h.logger,
                   contracts::AnalyticsSources{.scenes = &scenes, .progress = &readings}, DeviceFacts{}}};
  logging.initialize(Record{{"flurry", true}, {"mixpanel", true}});

  const Record tap{{"name", "ui"}, {"event", "tap"}, {"type", "button"}, {"element", "Play"}};
  logging.logEvent(tap);
  EXPECT_FALSE(a.lastFlurry().params.contains("Scene"));
  EXPECT_FALSE(a.lastMixpanelProperties().contains("Quest Mode Score"));

  storyboard.gotoScene("home");
  a.t().advance(50);
  storyboard.setSceneParams(Record{{"Page", 2}});
  progress.initialize();
  logging.logEvent(tap);
  EXPECT_EQ(a.lastFlurry().params["Scene"], "home");
  EXPECT_EQ(a.lastFlurry().params["Page"], 2);
  const Record p = a.lastMixpanelProperties();
  EXPECT_EQ(p["Scene"], "home");
  EXPECT_EQ(p["Quest Mode Score"], 0);
  EXPECT_EQ(p["# Puzzles Solved"], 0);
  EXPECT_EQ(p["Quest Mode Rank"], progress.getRank().value_or("none"));
}

}  // namespace
}  // namespace zarnick::analytics
