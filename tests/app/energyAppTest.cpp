// Energy in the whole game: started with the store, refilling on the game's clock, read by the
// analytics profile, and the offer's ad row on the desktop, where every ad fails for want of an ad
// configuration and the fallback credits the reward.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"

namespace zarnick::testkit {
namespace {

const platform::DisplayObject* findRow(const platform::Group& group, const std::string& id) {
  for (const auto& child : group.children()) {
    if (record::text(child->userData, "row") == id) {
      return child.get();
    }
    if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
      if (const platform::DisplayObject* found = findRow(*inner, id)) {
        return found;
      }
    }
  }
  return nullptr;
}

double energy(TestApp& t) {
  return t.app().iap().getItemValue("energy").value_or(-1);
}

TEST(EnergyAppTest, TheGameStartsEnergyWithTheStoreAndRefillsOnItsClock) {
  TestApp t;
  economy::EnergyExperience& e = t.app().energyExperience();
  ASSERT_EQ(energy(t), 5);
  t.app().iap().consumeItem({.itemID = "energy", .value = 2});
  ASSERT_TRUE(e.refillTime());
  EXPECT_TRUE(std::filesystem::exists(t.documents() / "energy.txt"));
  t.runtime().manualClock()->shiftEpoch(600);
  t.advance(20);
  EXPECT_EQ(energy(t), 4);
  EXPECT_EQ(e.secondsToNextUnit(), 600);
}

TEST(EnergyAppTest, TheAnalyticsProfileReadsTheMaximumAndUnlimitedEnergy) {
  TestApp t;
  Record properties = t.app().logging().withSuperProperties(Record::object());
  EXPECT_EQ(properties["Energy Unlimited"], false);
  EXPECT_EQ(properties["Energy Maximum"], 5);
  // A gift of unlimited energy (as for players updating from old versions) holds it at 999 at once.
  t.app().storeTransactions().gift({t.app().products().productID("energy_unlimited")});
  EXPECT_EQ(energy(t), 999);
  properties = t.app().logging().withSuperProperties(Record::object());
  EXPECT_EQ(properties["Energy Unlimited"], true);
  EXPECT_FALSE(properties.contains("Energy Maximum"));
  EXPECT_FALSE(properties.contains("Energy Balance"));
}

TEST(EnergyAppTest, OnTheDesktopTheAdRowCreditsTheRewardThroughTheFallbackWhenOnline) {
  for (const bool online : {true, false}) {
    TestApp t;
    t.setOnline(online);
    t.app().stats().logEvent("New User Energy Refill Gift");
    t.app().iap().consumeItem({.itemID = "energy", .value = 5});
    auto window = t.app().energyUi().offerEnergyOptions("Quest Mode Play");
    t.advance(1000);
    const platform::DisplayObject* row = findRow(t.stage().overlayLayer(), "ad");
    ASSERT_TRUE(row);
    const platform::Point at = row->localToContent({0, 0});
    t.tap(at.x, at.y);
    t.advance(2000);
    EXPECT_EQ(energy(t), online ? 3 : 0) << (online ? "online" : "offline");
    EXPECT_EQ(window->isClosing(), online) << (online ? "online" : "offline");
    // The request reached the outside's ads (TestApp's fake), online only.
    EXPECT_EQ(t.ads().requests().empty(), !online);
  }
}

}  // namespace
}  // namespace zarnick::testkit
