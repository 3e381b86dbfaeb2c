// Coins in the whole game: started with the store, the totals read by the analytics profile and
// written on suspend, and the coin button and coin-pack window drawn on a phone and a tablet.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/app/testApp.hpp"

namespace zarnick::testkit {
namespace {

// Walks the tree depth first and returns the wide buttons in child order. The pointers are
// borrowed from the group, so they hold only while the tree keeps those children.
std::vector<const platform::Button*> rowsIn(const platform::Group& group) {
  std::vector<const platform::Button*> rows;
  for (const auto& child : group.children()) {
    // The test is strict: a button exactly 200 wide is not taken as a row. A button that is taken
    // is not searched for further buttons inside it.
    if (const auto* button = dynamic_cast<const platform::Button*>(child.get());
        button && button->width() > 200) {
      rows.push_back(button);
    } else if (const auto* inner = dynamic_cast<const platform::Group*>(child.get())) {
      for (const platform::Button* row : rowsIn(*inner)) {
        rows.push_back(row);
      }
    }
  }
  return rows;
}

TEST(CoinsAppTest, TheGameCountsCoinsFromTheStartForTheProfileAndWritesTheTotalsOnSuspend) {
  TestApp t;
  // consumeItem takes away, so a negative value adds: -50 counts as 50 earned, and the 20 below as
  // 20 consumed. The two totals grow separately and are not netted to 30.
  t.app().iap().consumeItem({.itemID = "coin", .value = -50, .reason = "earn"});
  t.app().iap().consumeItem({.itemID = "coin", .value = 20, .reason = "consume"});
  EXPECT_EQ(record::number(t.app().coinsExperience().getCoinsStats(), "numEarned"), 50);
  EXPECT_EQ(record::number(t.app().coinsExperience().getCoinsStats(), "numConsumed"), 20);
  const Record properties = t.app().logging().withSuperProperties(Record::object());
  EXPECT_EQ(properties["Coins Earned"], 50) << "the analytics profile reads the live totals";
  EXPECT_EQ(properties["Coins Consumed"], 20);
  EXPECT_EQ(properties["Coins Credited"], 50);
  const auto file = t.documents() / economy::CoinsExperience::kFilename;
  // Checked before the suspend event, so the file found afterwards can only come from that event
  // and not from the two coin changes above.
  EXPECT_FALSE(std::filesystem::exists(file));
  t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}});
  EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(CoinsAppTest, TheButtonAndTheWindowFitOnAPhoneAndATablet) {
  for (const char* device : {"iphone-640x1136", "ipad-768x1024"}) {
    app::Options options;
    options.device = device;
    TestApp t(options);
    const core::ScreenGeometry& g = t.app().geometry();
    auto button = t.app().coinsExperience().newButton();
    // The widget is placed by its centre, so half its size is added to keep a 10 unit margin from
    // the corner. A button 80 wide gets x = UL.x + 50.
    button->widget()->x = g.UL.x + 10 + button->buttonWidth() / 2;
    button->widget()->y = g.UL.y + 10 + button->buttonHeight() / 2;
    t.stage().sceneLayer().insert(button->widget());
    t.app().coinsExperience().offerCoinPacks({.reason = "Hint"});
    // The window gets a second of game time to come in, so the bounds below are those of rows at
    // rest.
    t.advance(1000);

    const auto rows = rowsIn(t.stage().overlayLayer());
    // Without the exact count, an empty list would pass the bounds loop unchecked. A failure here
    // leaves the whole test, so the tablet is not tried after a failed phone.
    ASSERT_EQ(rows.size(), 3U) << device;
    for (const platform::Button* row : rows) {
      const platform::Bounds b = row->contentBounds();
      EXPECT_GE(b.xMin, g.UL.x) << device;
      EXPECT_LE(b.xMax, g.BR.x) << device;
      EXPECT_GE(b.yMin, g.UL.y) << device;
      EXPECT_LE(b.yMax, g.BR.y) << device;
    }
    const auto shots = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    ASSERT_TRUE(t.screenshot(shots / (std::string("coins-") + device + ".png")));
  }
}

}  // namespace
}  // namespace zarnick::testkit
