// The energy button and the energy offer window on a real stage with the kit: the button's label,
// countdown and badge as the balance moves, its taps, and the window's rows, lines and close button,
// played with touches.
#include "economy/energyUi.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "economy/energyFixture.hpp"
#include "platform/displayFixture.hpp"
#include "ui/kit.hpp"
#include "ui/kitFixture.hpp"

namespace zarnick::economy {
namespace {

// Each test gets its own stage, window kit and EnergyUi on top of the services inherited from
// testkit::OfferFixture. A test changes the balance with spend, moves time with t.advance, and
// then reads what the widgets show. Taps enter the stage as touches, and rows are found by the
// "row" key in the userData of display objects. The members at the end are built in the order they
// are declared and later ones take earlier ones (fonts, then stage, then kit, then energyUi), so
// moving a declaration can hand over an object that is not yet built.
struct UiFixture : testkit::OfferFixture {
  UiFixture() { EXPECT_TRUE(textures.initialize()) << "build the zarnick_assets target first"; }
  // Every row button of the window on top, by id, in the order shown.
  [[nodiscard]] std::vector<std::string> rowsShown() const {
    std::vector<std::string> ids;
    // With no window open the list stays empty, so a comparison fails with a readable difference
    // instead of a null access.
    if (ui::WindowObject* window = kit.windows.top()) {
      walk(window->scrollView(), [&ids](const platform::DisplayObject& o) {
        if (record::has(o.userData, "row")) {
          ids.push_back(record::text(o.userData, "row"));
        }
      });
    }
    return ids;
  }
  // The texts of the window on top.
  [[nodiscard]] std::vector<std::string> windowTexts() const {
    std::vector<std::string> texts;
    if (ui::WindowObject* window = kit.windows.top()) {
      walk(*window, [&texts](const platform::DisplayObject& o) {
        // Objects that are not a Text fail the cast and are skipped, and so are texts that are
        // empty at the moment.
        if (const auto* text = dynamic_cast<const platform::Text*>(&o); text && !text->text().empty()) {
          texts.push_back(text->text());
        }
      });
    }
    return texts;
  }
  // The match is on the whole string of one Text object, so a sentence split over several texts is
  // not found by its full wording.
  [[nodiscard]] bool showsText(const std::string& text) const {
    const std::vector<std::string> texts = windowTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
  // Depth first, a parent before its children and the children in group order, which is what gives
  // rowsShown its order. Anything that is not a Group ends the descent.
  static void walk(const platform::DisplayObject& object,
                   const std::function<void(const platform::DisplayObject&)>& fn) {
    fn(object);
    if (const auto* group = dynamic_cast<const platform::Group*>(&object)) {
      for (const auto& child : group->children()) {
        walk(*child, fn);
      }
    }
  }
  // A tap takes 40 ms of test time, 20 between the two touches and 20 after them, and this counts
  // towards any countdown read later.
  void tapAt(platform::Point p) {
    stage.injectTouch(platform::TouchPhase::began, p.x, p.y);
    t.advance(20);
    stage.injectTouch(platform::TouchPhase::ended, p.x, p.y);
    t.advance(20);
  }
  void tapRow(const std::string& id) {
    ui::WindowObject* window = kit.windows.top();
    // A failed ASSERT leaves only this helper, not the test that called it, so the lines after
    // tapRow still run.
    ASSERT_TRUE(window);
    const platform::DisplayObject* found = nullptr;
    walk(window->scrollView(), [&](const platform::DisplayObject& o) {
      if (record::text(o.userData, "row") == id) {
        found = &o;
      }
    });
    ASSERT_TRUE(found) << "no row " << id;
    // The row's own origin is turned into content coordinates, because tapAt takes its point in
    // those.
    tapAt(found->localToContent({0, 0}));
  }
  // The caller must keep the returned pointer: the widget stays in the scene layer without it, but
  // stops following the balance once the EnergyButton is gone.
  std::shared_ptr<EnergyButton> button(EnergyButtonOptions options = {}) {
    auto b = energyUi.newButton(options);
    b->widget()->x = 200;
    b->widget()->y = 30;
    stage.sceneLayer().insert(b->widget());
    return b;
  }

  std::shared_ptr<platform::Fonts> fonts = std::make_shared<platform::Fonts>(
      std::vector<std::filesystem::path>{std::filesystem::path(ZARNICK_BINARY_DIR) / "resources",
                                         "/usr/share/fonts/truetype/quicksand"},
      t.runtime().log());
  platform::Stage stage{t.runtime(), platform::testScreen(), fonts};
  platform::SceneLibrary library{stage};
  ui::Textures textures{{std::filesystem::path(ZARNICK_BINARY_DIR) / "resources"}, t.runtime().log()};
  ui::Skins skins{settings};
  // A fixed seed makes the random numbers the same on each run.
  platform::Random random{20261227};
  core::ScreenGeometry geometry = ui::kitGeometry();
  ui::Kit kit{stage, library, textures, skins, nullptr, random, geometry};
  EnergyUi energyUi{{.energy = *energy,
                     .offer = offer,
                     .iap = *iap,
                     .runtime = t.runtime(),
                     .kit = kit,
                     .sounds = nullptr}};
};

TEST(EnergyUiTest, TheButtonShowsFullACountAndTheCountdown) {
  UiFixture f;
  auto b = f.button();
  EXPECT_EQ(b->widget()->label(), "full");
  EXPECT_EQ(b->caption()->text(), "");
  EXPECT_TRUE(b->badge()->isVisible);
  // The balance starts at its maximum of 5, so spending one leaves "4" and starts the countdown to
  // the next unit.
  f.spend(1);
  EXPECT_EQ(b->widget()->label(), "4");
  f.t.advance(20);
  EXPECT_EQ(b->caption()->text(), "+1 in 0:10:00");
  f.t.advance(1000);
  EXPECT_EQ(b->caption()->text(), "+1 in 0:09:59");
  f.spend(3);
  f.t.advance(500);
  EXPECT_EQ(b->widget()->label(), "1");
  // At 1 of 5 four units are missing, and at ten minutes each they need 4 * 600 = 2400 seconds,
  // just enough to be full again.
  f.awayFor(2400);
  f.t.advance(500);
  EXPECT_EQ(b->widget()->label(), "full");
  EXPECT_EQ(b->caption()->text(), "");
}

TEST(EnergyUiTest, ALargeChangeIsPacedByTheCountAndADroppedButtonStopsFollowing) {
  UiFixture f;
  f.configure({{"initialMax", 40}});
  // A negative spend adds energy: 5 + 35 = 40, the new maximum.
  f.spend(-35);
  auto b = f.button();
  f.spend(30);
  // The balance is already 10 here, but the running count has had no time to move and still stands
  // at 40.
  EXPECT_EQ(b->numEnergy(), 40) << "the count jumped";
  f.t.advance(200);
  EXPECT_GT(b->numEnergy(), 10);
  EXPECT_LT(b->numEnergy(), 40);
  EXPECT_EQ(b->widget()->label(), "10") << "the label shows the balance, not the running count";
  f.t.advance(300);
  EXPECT_EQ(b->numEnergy(), 10);
  f.spend(-1);  // a change of one shows at once
  EXPECT_EQ(b->widget()->label(), "11");
  EXPECT_EQ(b->numEnergy(), 11);
  // This pointer keeps the widget readable after b, the only owner of the EnergyButton in the
  // test, is reset.
  std::shared_ptr<platform::Button> widget = b->widget();
  b.reset();
  // A button that still followed would show 11 + 5 = 16.
  f.spend(-5);
  f.t.advance(500);
  EXPECT_EQ(widget->label(), "11") << "the widget of a dropped button kept following the balance";
}

TEST(EnergyUiTest, UnlimitedEnergyShowsAndTapsDifferently) {
  UiFixture f;
  // One button is built before the purchase and one after it, so both the update of a living
  // button and the building of a new one are checked.
  auto before = f.button();
  f.transactions->purchase({"test.energy_unlimited"});
  f.t.advance(1000);
  auto after = f.button();
  EXPECT_EQ(after->widget()->label(), "unlimited");
  EXPECT_FALSE(after->caption()) << "a button built with unlimited energy has a countdown";
  EXPECT_FALSE(after->badge()->isVisible);
  EXPECT_EQ(before->widget()->label(), "unlimited");
  // The earlier button keeps its caption object and only its text is blank, while the later one
  // has a null caption.
  EXPECT_EQ(before->caption()->text(), "");
  EXPECT_FALSE(before->badge()->isVisible);
  EXPECT_EQ(after->widget()->labelText()->options().fontSize, 11);
  EXPECT_EQ(before->widget()->labelText()->options().fontSize, 11);
  f.tapAt(after->widget()->localToContent({0, 0}));
  EXPECT_FALSE(f.kit.windows.isWindowOpen());
  // The tap answers with a banner in place of a window. The expected text contains the icon markup
  // from energyIcon, so the two scales must match as well.
  EXPECT_EQ(f.banners, std::vector<std::string>{"you already have unlimited " + energyIcon(0.5, 0.6) + " !"});
}

TEST(EnergyUiTest, ADisplayOnlyButtonHasNoBadge) {
  UiFixture f;
  f.spend(2);
  auto b = f.button({.displayOnly = true});
  EXPECT_FALSE(b->badge()->isVisible);
  EXPECT_FALSE(b->plus()->isVisible);
  EXPECT_EQ(b->widget()->label(), "3");
}

TEST(EnergyUiTest, TheButtonOpensTheOfferWithTheFreeRefillAndTheUnlimitedPurchase) {
  UiFixture f;
  f.spend(2);
  auto b = f.button();
  f.tapAt(b->widget()->localToContent({0, 0}));
  // The tap and this wait use 840 ms of the ten minutes, so the window reads 0:09:59.
  f.t.advance(800);
  ASSERT_TRUE(f.kit.windows.isWindowOpen());
  EXPECT_EQ(f.rowsShown(), (std::vector<std::string>{"refill", "unlimited"}));
  EXPECT_TRUE(f.showsText("or wait 0:09:59 for +1 energy"));
  EXPECT_FALSE(f.showsText("free gift to new players!"));
  ASSERT_TRUE(f.kit.windows.top()->closeButton());
  EXPECT_TRUE(f.kit.windows.top()->closeButton()->isVisible);
  f.t.advance(1000);
  EXPECT_TRUE(f.showsText("or wait 0:09:58 for +1 energy"));
  f.tapRow("refill");
  f.t.advance(1000);
  EXPECT_EQ(f.balance(), 5);
  EXPECT_FALSE(f.kit.windows.isWindowOpen()) << "the gift did not close the window";
  // Free refills are over: the next offer has the ad instead.
  f.spend(1);
  // Called without a reason, unlike the tests below that name the mode the player wanted to start.
  f.energyUi.offerEnergyOptions();
  f.t.advance(800);
  EXPECT_EQ(f.rowsShown(), (std::vector<std::string>{"ad", "unlimited"}));
}

TEST(EnergyUiTest, TheForcedOfferShowsOnlyThePulsingRefillAndNoCloseButton) {
  UiFixture f;
  f.spend(5);
  auto window = f.energyUi.offerEnergyOptions("Quest Mode Play");
  // Stops at 400 ms, before the first pulse, so that the loop below sees all of them begin.
  f.t.advance(400);
  EXPECT_EQ(f.rowsShown(), (std::vector<std::string>{"refill"}));
  EXPECT_TRUE(f.showsText("free gift to new players!"));
  // No close button exists here at all, whereas a held back one exists but is invisible.
  EXPECT_FALSE(window->closeButton());
  // The row pulses three times, from 500 ms on.
  const platform::DisplayObject* row = nullptr;
  UiFixture::walk(window->scrollView(), [&row](const platform::DisplayObject& o) {
    if (record::text(o.userData, "row") == "refill") {
      row = &o;
    }
  });
  ASSERT_TRUE(row);
  int pulses = 0;
  bool grown = false;
  for (double ms = 400; ms < 6000; ms += 20) {
    f.t.advance(20);
    const bool now = row->xScale > 1.001;
    // Counts only the step from rest to grown. A pulse that stays above 1.001 for several 20 ms
    // samples still adds one, because grown remembers the sample before.
    pulses += now && !grown ? 1 : 0;
    grown = now;
  }
  EXPECT_EQ(pulses, 3);
}

TEST(EnergyUiTest, AnOfferForWantOfEnergyHoldsTheCloseButtonBack) {
  UiFixture f;
  // With the gift already logged the player no longer counts as new, so the ad row takes the place
  // of the free refill.
  f.stats.logEvent("New User Energy Refill Gift");
  f.spend(5);
  auto window = f.energyUi.offerEnergyOptions("Time Mode Play");
  f.t.advance(800);
  EXPECT_EQ(f.rowsShown(), (std::vector<std::string>{"ad", "unlimited"}));
  ASSERT_TRUE(window->closeButton());
  EXPECT_FALSE(window->closeButton()->isVisible);
  f.t.advance(3500);
  EXPECT_TRUE(window->closeButton()->isVisible);
  // The ad: the fake rewards it.
  f.ads.script(zarnick::testkit::FakeAds::shownThen(contracts::AdStatus::rewarded));
  f.tapRow("ad");
  f.t.advance(1500);
  EXPECT_EQ(f.balance(), 3);
  EXPECT_TRUE(window->isClosing());
}

// A button and a window left in a view after their EnergyUi has gone stop following it: the
// button's countdown stands still and the window's countdown and pulses reach nothing, while the
// button's count still shows the balance.
TEST(EnergyUiTest, AButtonAndAWindowOutlivingTheirMakerStopFollowingIt) {
  UiFixture f;
  f.spend(5);
  // A second EnergyUi is used because the fixture's own lives as long as the kit and stage. This
  // one can be destroyed while everything it was given stays alive.
  auto maker = std::make_unique<EnergyUi>(EnergyUiServices{.energy = *f.energy,
                                                           .offer = f.offer,
                                                           .iap = *f.iap,
                                                           .runtime = f.t.runtime(),
                                                           .kit = f.kit,
                                                           .sounds = nullptr});
  // Made by maker directly, since f.button() would tie the button to the fixture's EnergyUi.
  std::shared_ptr<EnergyButton> b = maker->newButton();
  f.stage.sceneLayer().insert(b->widget());
  std::shared_ptr<ui::WindowObject> window = maker->offerEnergyOptions("Quest Mode Play");
  f.t.advance(100);
  ASSERT_NE(b->caption(), nullptr);
  const std::string caption = b->caption()->text();
  ASSERT_FALSE(caption.empty());
  maker.reset();
  // Long enough to cover the pulses and several countdown seconds, so a callback still reaching
  // the destroyed maker would run here.
  f.t.advance(6000);
  EXPECT_EQ(b->caption()->text(), caption) << "the button's countdown followed a gone EnergyUi";
  f.spend(-2);
  f.t.advance(500);
  EXPECT_EQ(b->widget()->label(), "2");
}

}  // namespace
}  // namespace zarnick::economy
