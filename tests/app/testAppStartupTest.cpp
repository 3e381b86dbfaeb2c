// TestApp's two ways of starting the game, and the outside it hands the App (fakes, a fixed locale)
// reaching the services that use them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display.hpp"
#include "platform/widgets.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

bool hasAlert(const platform::Group& group) {
  for (const auto& child : group.children()) {
    if (dynamic_cast<const platform::Alert*>(child.get()) != nullptr) {
      return true;
    }
    const auto* inner = dynamic_cast<const platform::Group*>(child.get());
    if (inner != nullptr && hasAlert(*inner)) {
      return true;
    }
  }
  return false;
}

bool alertShown(TestApp& t) {
  return hasAlert(t.stage().overlayLayer());
}

TEST(TestAppStartup, OnScheduleTheLoadingStepsRunAtTheirTimes) {
  TestApp t({}, TestApp::Startup::onSchedule);
  app::StartupTable& table = t.app().startup();
  EXPECT_TRUE(table.hasRun("lifecycle"));
  EXPECT_FALSE(table.hasRun("appData"));
  t.scheduleStartup(
      {{1, "appData"}, {67, "puzzleCache"}, {200, "progress"}, {650, "store"}, {3100, "sounds"}});
  t.advance(100);
  EXPECT_TRUE(table.hasRun("appData"));
  EXPECT_TRUE(table.hasRun("puzzleCache"));
  EXPECT_FALSE(table.hasRun("progress"));
  EXPECT_FALSE(t.app().iap().getItemValue("coin").has_value()) << "the store is not up before its step";
  // The application start was handled on the loop while the loading steps waited.
  EXPECT_TRUE(t.isShowing(ui::scenes::first));
  t.advance(600);
  EXPECT_EQ(t.app().iap().getItemValue("coin"), 200);
  EXPECT_FALSE(table.finished());
  t.advance(2500);
  EXPECT_TRUE(table.finished());
}

// A start straight onto a scene runs every step before the loop: the board's pieces are still cut
// from the atlas (built before it, they would be blank and a board would show only its labels).
TEST(TestAppStartup, AStartStraightOntoASceneCutsTheBoardsPiecesFromTheAtlas) {
  for (const auto startup : {TestApp::Startup::atOnce, TestApp::Startup::onSchedule}) {
    SCOPED_TRACE(startup == TestApp::Startup::atOnce ? "at once" : "on schedule");
    TestApp t({}, startup);
    t.advance(20);  // on schedule, the application start is handled on the loop first
    t.app().startup().runAll();
    const platform::Group* pool = t.app().boardDisplay().poolGroup();
    ASSERT_NE(pool, nullptr);
    int images = 0;
    int blank = 0;
    for (const auto& piece : pool->children()) {
      if (const auto* image = dynamic_cast<const platform::Image*>(piece.get())) {
        ++images;
        blank += image->frame() == nullptr ? 1 : 0;
      }
    }
    EXPECT_GT(images, 0);
    EXPECT_EQ(blank, 0) << "of " << images << " pieces";
  }
}

TEST(TestAppStartup, TheFakeStoreAndConnectivityReachTheStore) {
  TestApp t;
  EXPECT_EQ(&t.app().store(), &t.store());
  // The game's ads go to the fake standing in for the ads layer.
  t.app().ads().displayAd("interstitial", {}, {});
  EXPECT_EQ(t.ads().requests(), std::vector<std::string>{"interstitial"});

  // Offline, a purchase stops at the no-network alert and never reaches the store.
  const std::string pack = t.app().products().productID("coins_1000");
  t.store().setOutcome(pack, {.state = "purchased"});
  t.app().storeTransactions().purchase({pack});
  t.advance(500);
  EXPECT_TRUE(alertShown(t));
  EXPECT_EQ(t.app().iap().getItemValue("coin"), 200);

  // Online, the same purchase goes through the fake store.
  t.setOnline(true);
  t.app().storeTransactions().purchase({pack});
  t.advance(2000);
  EXPECT_EQ(t.app().iap().getItemValue("coin"), 1200);

  // The analytics pipeline reads the store layer and the coin totals directly.
  const Record properties = t.app().logging().withSuperProperties(Record::object());
  EXPECT_EQ(record::number(properties, "Coin Balance"), 1200);
  EXPECT_EQ(record::number(properties, "Coins Purchased"), 1000);
  EXPECT_DOUBLE_EQ(record::number(properties, "Total Revenue"), 0.99);
}

TEST(TestAppStartup, TheAnalyticsPipelineDescribesTheDeviceAndTheSceneOnView) {
  struct Case {
    const char* device;
    const char* os;
    const char* osVersion;
    const char* formFactor;
  };
  for (const Case& c : {Case{"iphone-640x1136", "iOS", "6.1.3", "Phone"},
                        Case{"android-tablet", "Android", "4.1.2", "Tablet"}}) {
    SCOPED_TRACE(c.device);
    app::Options options;
    options.device = c.device;
    TestApp t(options);
    const Record properties = t.app().logging().withSuperProperties(Record::object());
    EXPECT_EQ(record::text(properties, "OS"), c.os);
    EXPECT_EQ(record::text(properties, "OS Version"), c.osVersion);
    EXPECT_EQ(record::text(properties, "Form Factor"), c.formFactor);
    // TestApp's outside runs in the locale "en_US.UTF-8".
    EXPECT_EQ(record::text(properties, "Language"), "en");
    EXPECT_EQ(record::text(properties, "Country"), "US");
    EXPECT_EQ(record::text(properties, "Scene"), ui::scenes::first);
  }
}

}  // namespace
}  // namespace zarnick::testkit
