/*
 * Checks that what the scene switch, the progress and the store layer hold ends up in the
 * analytics events. Each test gives the logging layer pointers to its sources, logs the same tap
 * before and after they have something to tell, and reads what last reached the services. The
 * logging is declared after its sources and so is destroyed before the objects it points to.
 */
#include "analytics/sources.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "analytics/analyticsHarness.hpp"
#include "economy/desktopStore.hpp"
#include "economy/iap.hpp"
#include "platform/scenes.hpp"
#include "platform/stage.hpp"
#include "puzzle/progress.hpp"
#include "ui/storyboardManager.hpp"

namespace zarnick::analytics {
namespace {

// The real scene switch and progress, called directly: what the events carry follows them.
TEST(Sources, TheSceneSwitchAndProgressFeedThePipeline) {
  testkit::AnalyticsHarness a;
  platform::Stage stage{a.t().runtime(), platform::Screen{}, nullptr};
  platform::SceneLibrary library{stage};
  library.registerScene("home", std::make_shared<testkit::PlainScene>());
  ui::StoryboardManager storyboard{library, a.t().runtime(), nullptr};
  puzzle::Progress progress{{a.h.storage, a.h.logger, a.t().bus()},
                            {"1.7.1", [] { return "id"; }, std::nullopt}};
  Logging logging{{a.t().bus(), a.t().clock(), a.stats, a.flurry, a.manager, a.h.logger,
                   Sources{.scenes = &storyboard, .progress = &progress}, DeviceFacts{}}};
  logging.initialize(Record{{"flurry", true}, {"mixpanel", true}});

  const Record tap{{"name", "ui"}, {"event", "tap"}, {"type", "button"}, {"element", "Play"}};
  logging.logEvent(tap);
  EXPECT_FALSE(a.lastFlurry().params.contains("Scene"));
  // Before its source has started, a property is left out altogether, not sent as zero or empty.
  EXPECT_FALSE(a.lastMixpanelProperties().contains("Quest Mode Score"));

  storyboard.gotoScene("home");
  a.t().advance(50);
  // Scene parameters travel as keys of their own beside the scene's name.
  storyboard.setSceneParams(Record{{"Page", 2}});
  progress.initialize();
  logging.logEvent(tap);
  EXPECT_EQ(a.lastFlurry().params["Scene"], "home");
  EXPECT_EQ(a.lastFlurry().params["Page"], 2);
  const Record p = a.lastMixpanelProperties();
  EXPECT_EQ(p["Scene"], "home");
  // Once the progress is initialized, a zero is a real value and has to be present.
  EXPECT_EQ(p["Quest Mode Score"], 0);
  EXPECT_EQ(p["# Puzzles Solved"], 0);
  EXPECT_EQ(p["Quest Mode Rank"], progress.getRank().value_or("none"));
}

// The store layer, called directly: no balance before it starts, then the balance and revenue it holds.
TEST(Sources, TheStoreLayerFeedsBalancesAndRevenue) {
  testkit::AnalyticsHarness a;
  economy::UnavailableStore store;
  economy::Iap iap{{.storage = a.h.storage,
                    .bus = a.t().bus(),
                    .http = a.t().runtime().http(),
                    .clock = a.t().clock(),
                    .store = store,
                    .log = a.h.logger,
                    .platform = {}},
                   [](economy::Iap& iap) { iap.registerItem({.itemID = "coin", .defaultValue = 200}); }};
  Logging logging{{a.t().bus(), a.t().clock(), a.stats, a.flurry, a.manager, a.h.logger,
                   Sources{.store = &iap}, DeviceFacts{}}};
  logging.initialize(Record{{"mixpanel", true}});
  const Record tap{{"name", "ui"}, {"event", "tap"}, {"type", "button"}, {"element", "Play"}};

  logging.logEvent(tap);
  // The registered default of 200 must not show up as a balance while the store layer has not been
  // initialized.
  EXPECT_FALSE(a.lastMixpanelProperties().contains("Coin Balance"));

  iap.initialize({});
  // Starting from the default, 200 - 50 leaves the 150 expected below.
  iap.consumeItem({.itemID = "coin", .value = 50, .reason = "consume"});
  iap.addRevenue(2.99);
  logging.logEvent(tap);
  const Record p = a.lastMixpanelProperties();
  EXPECT_EQ(p["Coin Balance"], 150);
  EXPECT_DOUBLE_EQ(record::number(p, "Total Revenue"), 2.99);
}

}  // namespace
}  // namespace zarnick::analytics
