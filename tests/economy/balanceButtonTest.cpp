// The coin button: its label for a balance, the count toward a new balance, the grow on a gain, its
// colours and badge, what is left of a dropped button, and the window a release opens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "economyKitFixture.hpp"

namespace zarnick::economy {
namespace {

using BalanceButtonTest = EconomyKitTest;

// "5,200" -> 5200; -1 when the text is not a whole number with thousands separators.
long wholeNumberOf(const std::string& text) {
  // Commas are skipped wherever they stand, without a check of their places. Any other character
  // ends the scan with -1, so "coins" fails at its first letter and "201.5" at the point, which is
  // how the count test catches a fraction on the label.
  std::string digits;
  for (char c : text) {
    if (c == ',') {
      continue;
    }
    if (c < '0' || c > '9') {
      return -1;
    }
    digits += c;
  }
  // std::stol throws on an empty string, so a text without digits is answered with -1 first.
  return digits.empty() ? -1 : std::stol(digits);
}

TEST_F(BalanceButtonTest, LabelTextAndSizeFollowTheBalance) {
  struct Case {
    double balance;
    const char* text;
    // The size goes by the text shown: 15 up to three digits, 14 for four, 12 for five and 11 from
    // six on. 999.6 is rounded to 1,000 first and so gets 14, not 15.
    double size;
  };
  const std::vector<Case> cases = {
      {0, "coins", 15},           {1, "1", 15},          {999, "999", 15},      {1000, "1,000", 14},
      {9999, "9,999", 14},        {10000, "10,000", 12}, {99999, "99,999", 12}, {100000, "100,000", 11},
      {1234567, "1,234,567", 11}, {999.6, "1,000", 14},
  };
  for (const Case& c : cases) {
    iap.setItemValue("coin", c.balance);
    auto button = coins->newButton();
    EXPECT_EQ(button->label().text(), c.text) << c.balance;
    EXPECT_EQ(button->label().options().fontSize, c.size) << c.balance;
    // count() keeps the balance unrounded: 999.6 here, while the label reads 1,000.
    EXPECT_EQ(button->count(), c.balance);
  }
}

TEST_F(BalanceButtonTest, ACreditOfOneShowsAtOnceAndStillGrows) {
  auto button = coins->newButton();
  stage.sceneLayer().insert(button->widget());
  ASSERT_EQ(button->label().text(), "200");
  credit(1);
  EXPECT_EQ(button->label().text(), "201") << "a change of one unit does not count";
  EXPECT_FALSE(button->isCounting());
  double largest = 0;
  for (int i = 0; i < 60; ++i) {
    frame();
    // Sampled on every frame, since the peak lies between two moments at which the scale is 1.
    largest = std::max(largest, button->widget()->xScale);
  }
  EXPECT_GT(largest, 1.1) << "a gain grows the button";
  EXPECT_DOUBLE_EQ(button->widget()->xScale, 1) << "and it shrinks back";
}

TEST_F(BalanceButtonTest, ACountFromTwoHundredToFiveThousandTwoHundredShowsWholeNumbersOnTheWay) {
  auto button = coins->newButton();
  stage.sceneLayer().insert(button->widget());
  credit(5000);
  EXPECT_TRUE(button->isCounting());
  std::vector<long> shown;
  // These 40 frames have to hold the whole count, because the final text is expected right after
  // the loop.
  for (int i = 0; i < 40; ++i) {
    frame();
    const long n = wholeNumberOf(button->label().text());
    ASSERT_GE(n, 0) << button->label().text();
    // Repeats are dropped, so the size of shown is the number of distinct steps and a label that
    // jumps straight to 5,200 fails.
    if (shown.empty() || shown.back() != n) {
      shown.push_back(n);
    }
  }
  ASSERT_GE(shown.size(), 5U) << "the count moves in several steps";
  EXPECT_GT(shown.front(), 200);
  EXPECT_TRUE(std::ranges::is_sorted(shown)) << "the count only rises toward a higher balance";
  EXPECT_EQ(button->label().text(), "5,200");
  // The size has to follow the count as well: three digits started at 15, four need 14.
  EXPECT_EQ(button->label().options().fontSize, 14);
  EXPECT_EQ(button->count(), 5200);
  EXPECT_FALSE(button->isCounting());
}

TEST_F(BalanceButtonTest, ASpendingCountsDownWithoutGrowing) {
  iap.setItemValue("coin", 1000);
  auto button = coins->newButton();
  stage.sceneLayer().insert(button->widget());
  iap.consumeItem({.itemID = "coin", .value = 400, .reason = "consume"});
  bool sawBetween = false;
  for (int i = 0; i < 40; ++i) {
    frame();
    EXPECT_DOUBLE_EQ(button->widget()->xScale, 1);
    const long n = wholeNumberOf(button->label().text());
    // Both bounds are strict, so a label that jumps from 1,000 to 600 never sets the flag.
    sawBetween = sawBetween || (n > 600 && n < 1000);
  }
  EXPECT_TRUE(sawBetween);
  EXPECT_EQ(button->label().text(), "600");
}

TEST_F(BalanceButtonTest, ChangesOfOtherItemsAndOtherEventsLeaveTheLabel) {
  auto button = coins->newButton();
  t.bus().dispatch(Record{{"name", "iap"}, {"event", "itemChange"}, {"itemID", "energy"}, {"delta", 3}});
  t.bus().dispatch(Record{{"name", "iap"}, {"event", "transaction"}, {"type", "purchase"}});
  // The balance is 900 from here on, yet the label must stay at 200: a live button follows coin
  // itemChange events and does not poll the balance.
  iap.setItemValue("coin", 900);
  frame();
  EXPECT_EQ(button->label().text(), "200");
  EXPECT_DOUBLE_EQ(button->widget()->xScale, 1);
}

TEST_F(BalanceButtonTest, ADroppedButtonStopsMidCountAndItsWidgetLeftOnScreenOpensNothing) {
  auto button = coins->newButton();
  // This shared pointer keeps the widget, and the label taken from it below, alive once the button
  // is reset.
  std::shared_ptr<platform::Button> widget = button->widget();
  widget->x = 60;
  widget->y = 40;
  stage.sceneLayer().insert(widget);
  credit(5000);
  frame();
  frame();
  platform::Text& label = *widget->labelText();
  const std::string midway = label.text();
  // Proves that the count is still under way after two frames; with a finished count the checks
  // below would show nothing.
  ASSERT_NE(midway, "5,200");
  // The widget stays in its view (sliding out with a leaving screen) after its button is gone.
  button.reset();
  t.advance(1000);
  EXPECT_EQ(label.text(), midway) << "the count ran on after its button went";
  // A further balance change must not reach the label either, so the button has to give up its
  // event subscription along with its running count.
  credit(1);
  EXPECT_EQ(label.text(), midway);
  press(*widget);
  EXPECT_EQ(kit.windows.openCount(), 0U) << "a tap on the widget of a dropped button reached it";
  widget->removeSelf();
}

TEST_F(BalanceButtonTest, DisplayOnlyButtonsAreLightWithoutABadge) {
  const ui::SkinData& skin = colors.active();
  auto plain = coins->newButton();
  auto displayOnly = coins->newButton({.displayOnly = true});
  EXPECT_EQ(plain->label().fill, skin.navButton.dark.label.normal);
  // The two kinds swap skin sets: a display-only label takes the light one, while the plain button
  // has a dark label and uses the light set for its plus and badge.
  EXPECT_EQ(displayOnly->label().fill, skin.navButton.light.label.normal);
  ASSERT_NE(plain->plus(), nullptr);
  ASSERT_NE(plain->badge(), nullptr);
  EXPECT_EQ(plain->plus()->fill, skin.navButton.light.label.over);
  EXPECT_EQ(plain->badge()->fill, skin.navButton.light.bkg.normal);
  EXPECT_GT(plain->badge()->x, 0);
  EXPECT_GT(plain->badge()->y, 0);
  EXPECT_EQ(displayOnly->plus(), nullptr);
  EXPECT_EQ(record::text(plain->widget()->userData, "id"), "buttonCoins");
  EXPECT_EQ(plain->buttonWidth(), textures.main()->size("button_medium").width);
  EXPECT_EQ(plain->buttonHeight(), textures.main()->size("button_medium").height);
}

TEST_F(BalanceButtonTest, EveryReleaseOpensTheCoinWindowFromAButton) {
  auto depletions = countCurrencyEvents();
  std::vector<std::string> currency;
  auto heard = t.bus().onEach("currency", [&](const Record&) { currency.emplace_back("currency"); });
  // displayOnly changes the look but not the tap: both kinds must open the window.
  for (bool displayOnly : {false, true}) {
    auto button = coins->newButton({.displayOnly = displayOnly});
    button->widget()->x = 60;
    button->widget()->y = 40;
    stage.sceneLayer().insert(button->widget());
    press(*button->widget());
    ASSERT_EQ(kit.windows.openCount(), 1U) << displayOnly;
    EXPECT_NE(joinedTexts(*kit.windows.top()).find("get more coins"), std::string::npos);
    kit.windows.hideTop();
    // Gives the window time to finish closing, so that the next round can again expect exactly one
    // open.
    t.advance(1000);
    button->widget()->removeSelf();
  }
  EXPECT_TRUE(currency.empty()) << "a tap on a balance button is no depletion";
}

}  // namespace
}  // namespace zarnick::economy
