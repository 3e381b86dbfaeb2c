// The first-run routing at the end of the loading schedule: one rule per case, on the player's state
// as the earlier loading steps leave it, with stand-ins for the screens this build does not have.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/standInScene.hpp"
#include "support/app/testApp.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

// The whole game from the application start, with the loading steps run early so a case can shape
// the player's state before the routing reads it. Returns the scene on view after the routing.
struct RoutingRun {
  explicit RoutingRun(bool withOnboarding = true) : t({}, TestApp::Startup::game) {
    t.setSpeedTestMs(80);
    if (withOnboarding) {
      tutorial = registerStandIn(t.scenes(), ui::scenes::tutorial);
      offer = registerStandIn(t.scenes(), ui::scenes::skinSelectInitialOffer);
    }
    t.app().startup().runAll();
  }
  // A previous run of the given version, as the versioning reads it at start.
  void previousRun(const std::string& version) {
    t.app().storage().save({.filename = "version.txt", .data = Record{{"lastRunVersion", version}}});
    t.app().versioning().initialize({t.app().info().appVersion, t.app().info().appVersionHistory});
  }
  void onboarded() {
    t.app().progress().setTutorialComplete();
    t.app().stats().logEvent("Scene Exited skinSelectInitialOffer");
  }
  std::string route() {
    t.advance(500 + 1200 + 3500 + 800);
    return t.scenes().currentSceneName();
  }
  [[nodiscard]] double item(const std::string& id) { return t.app().iap().getItemValue(id).value_or(-1); }

  TestApp t;
  std::shared_ptr<StandInScene> tutorial, offer;
};

TEST(FirstRunRouting, ANewInstallIsReportedOnceAndGoesThroughTheTutorialToTheColourOffer) {
  RoutingRun run;
  EXPECT_EQ(run.route(), ui::scenes::tutorial);
  EXPECT_EQ(run.t.app().stats().getEventStats("App Installed").total.count, 1);
  EXPECT_EQ(record::text(run.tutorial->entry, "nextSceneName"), ui::scenes::skinSelectInitialOffer);
  EXPECT_TRUE(record::truthy(record::get(run.tutorial->entry, "nextSceneParams"), "logo"));
}

TEST(FirstRunRouting, EachRuleInItsTurn) {
  struct Case {
    const char* name;
    std::function<void(RoutingRun&)> setUp;
    const char* expected;
    std::function<void(RoutingRun&)> check;
  };
  const std::string bundle = RoutingRun().t.app().info().bundleID;
  const Case cases[] = {
      {"a progress reset never sends the player back to the tutorial",
       [](RoutingRun& r) { r.t.app().stats().logEvent("Gameplay Progress Reset"); },
       ui::scenes::skinSelectInitialOffer, nullptr},
      {"the colour offer comes back until it was once left",
       [](RoutingRun& r) { r.t.app().progress().setTutorialComplete(); }, ui::scenes::skinSelectInitialOffer,
       nullptr},
      {"old hints become coins, whatever the coin balance was",
       [](RoutingRun& r) {
         r.onboarded();
         r.t.app().iap().setItemValue("coin", 1234);
         r.t.app().iap().registerItem({.itemID = "hint"});
         r.t.app().iap().setItemValue("hint", 3);
       },
       ui::scenes::coinsExplanation,
       [](RoutingRun& r) {
         EXPECT_EQ(r.item("coin"), 500);
         EXPECT_EQ(r.item("hint"), 0);
         EXPECT_FALSE(r.t.app().iap().isContentPurchased("energy_unlimited")) << "no update gifts as well";
       }},
      {"an update from before 1.6.0 gifts unlimited energy and 5000 coins",
       [](RoutingRun& r) {
         r.onboarded();
         r.previousRun("1.5.0");
       },
       ui::scenes::energyExplanation,
       [](RoutingRun& r) {
         EXPECT_TRUE(r.t.app().iap().isContentPurchased("energy_unlimited"));
         EXPECT_EQ(r.item("coin"), 5200);
       }},
      {"an update from 1.6.0 goes home",
       [](RoutingRun& r) {
         r.onboarded();
         r.previousRun("1.6.0");
       },
       ui::scenes::home, [](RoutingRun& r) { EXPECT_EQ(r.item("coin"), 200); }},
      {"an update from a version outside the history goes home",
       [](RoutingRun& r) {
         r.onboarded();
         r.previousRun("0.9");
       },
       ui::scenes::home, nullptr},
      {"an update on which the tutorial applies gives no gifts",
       [](RoutingRun& r) { r.previousRun("1.5.0"); }, ui::scenes::tutorial,
       [](RoutingRun& r) { EXPECT_FALSE(r.t.app().iap().isContentPurchased("energy_unlimited")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoutingRun run;
    c.setUp(run);
    EXPECT_EQ(run.route(), c.expected);
    if (c.check) {
      c.check(run);
    }
    EXPECT_EQ(run.t.app().stats().getEventStats("App Installed").total.count,
              run.t.app().versioning().isNew() ? 1 : 0);
  }
  EXPECT_FALSE(bundle.empty());
}

TEST(FirstRunRouting, AScreenThisBuildLacksGoesHome) {
  RoutingRun run(/*withOnboarding=*/false);
  // A build without the tutorial.
  run.t.scenes().registerScene(ui::scenes::tutorial, nullptr);
  EXPECT_EQ(run.route(), ui::scenes::home);
  EXPECT_TRUE(run.t.isShowing(ui::scenes::home));
}

}  // namespace
}  // namespace zarnick::testkit
