// The main menu's start-of-visit pop-ups, each against a configuration served by the local HTTP
// fixture: the first candidate selected is the only one considered, displays are counted per
// campaign, a gift's count is on disk before its products are, and the promotion's purchase closes
// only its own window and only for its own product.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/servedConfig.hpp"
#include "core/stats.hpp"
#include "screens/homePopups.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

// Holds one app and the server of its configuration. A test drives it in rounds: visitHome opens
// the menu, the helpers read the overlay and the statistics, and leaveHome clears up for the next
// round. The app stays the same across rounds, so two visits belong to one session.
struct PopupFixture {
  explicit PopupFixture(Record config) {
    t.setOnline(true);
    // A constructor cannot hold gtest's fatal assertions, which return from the function, so a
    // configuration that fails to arrive is reported here and the test still runs on.
    EXPECT_TRUE(serveConfig(t, server, std::move(config)));
  }
  // One visit of the menu, then back to the gallery so the next visit builds it anew.
  void visitHome() {
    ASSERT_TRUE(t.open(ui::scenes::home));
    t.advance(1500);
  }
  // Windows go first, from the top down, with 600 ms after each hide. Alerts are collected
  // separately and taken off the layer by hand, since the loop asks only the window manager.
  void leaveHome() {
    while (t.app().kit().windows.isWindowOpen()) {
      t.app().kit().windows.hideTop();
      t.advance(600);
    }
    // alerts() hands back its own list, so taking an alert off the layer does not disturb the
    // walk. The search yields const pointers, hence the cast.
    for (const platform::Alert* alert : alerts()) {
      const_cast<platform::Alert*>(alert)->removeSelf();
    }
    ASSERT_TRUE(t.open(ui::scenes::first));
  }
  // Matches part of a text, on the overlay layer only: with texts("news") both the title "news"
  // and the message "news text" satisfy says("news"). Text in the scene underneath is not seen.
  [[nodiscard]] bool says(const std::string& text) {
    std::vector<const platform::Text*> texts;
    collect(t.stage().overlayLayer(), texts);
    return std::any_of(texts.begin(), texts.end(), [&](const platform::Text* shown) {
      return shown->text().find(text) != std::string::npos;
    });
  }
  std::vector<const platform::Alert*> alerts() {
    std::vector<const platform::Alert*> found;
    collect(t.stage().overlayLayer(), found);
    return found;
  }
  std::int64_t count(const std::string& name) { return t.app().stats().getEventStats(name).total.count; }
  // A missing coin item reads as -1, so it fails the comparison instead of passing for an empty
  // balance.
  double coins() { return t.app().iap().getItemValue("coin").value_or(-1); }
  // Calls the pop-ups' own digest function with this build's two gift words and this device's ID,
  // so a served gift can name the very device the test runs on.
  std::string digest() {
    const core::BuildInfo& info = t.app().info();
    return screens::HomePopups::deviceDigestFor(info.giftWords.first, info.giftWords.second,
                                                t.app().device().bestID().value_or(""));
  }

  // Declared before the app and therefore destroyed after it, so the app does not outlive the
  // server it fetches from.
  HttpServer server;
  TestApp t;
};

Record active() {
  return Record{{"iOS", true}, {"Android", true}};
}
Record frenchOnly() {
  return Record{{"fr", Record{{"title", "nouvelles"}, {"message", "m"}, {"dismiss", "ok"}}}};
}
Record texts(const std::string& title) {
  return Record{{"en", Record{{"title", title}, {"message", title + " text"}, {"dismiss", "got it"}}}};
}

TEST(HomePopups, AGiftForThisDeviceIsGivenOnceAndCountedOnDiskBeforeItsProducts) {
  // The gift needs the digest and the digest needs a running app, so the app starts on an empty
  // configuration and gets the real one from the second serveConfig.
  PopupFixture f{Record::object()};
  const std::string digest = f.digest();
  ASSERT_TRUE(serveConfig(
      f.t, f.server,
      Record{{"iap", Record{{"gift", Record{{"on", true},
                                            {"device", digest},
                                            {"id", "g1"},
                                            {"productIDSuffixes", Record::array({"coins_5000"})}}}}},
             {"announcement", Record{{"isActive", active()},
                                     {"id", "a1"},
                                     {"sessions", 0},
                                     {"count", 0},
                                     {"numDisplays", 5},
                                     {"localizations", texts("news")}}}}));
  f.visitHome();
  // The balance starts at 200 coins and the coins_5000 product adds 5000.
  EXPECT_EQ(f.coins(), 5200);
  EXPECT_EQ(f.count("UI Gift Popup Displayed g1"), 1);
  EXPECT_EQ(f.alerts().size(), 1U) << "Congratulations";
  EXPECT_FALSE(f.says("news")) << "one candidate per visit";
  // What a run killed now leaves on disk: the display count with the credited coins.
  core::Stats onDisk(f.t.runtime().bus(), f.t.runtime().clock(), f.t.app().storage(), f.t.app().logger());
  // This second statistics object shares the app's storage but none of its counts in memory, so it
  // can know the event only if it was already written. The test does nothing beforehand to make
  // the app save.
  core::StatsParams params;
  params.version = f.t.app().info().appVersion;
  params.secure = true;
  onDisk.initialize(params);
  EXPECT_TRUE(onDisk.eventDidOccur("UI Gift Popup Displayed g1"));

  f.leaveHome();
  f.visitHome();
  // The served gift is still switched on and still names this device; giving it again would bring
  // 10200.
  EXPECT_EQ(f.coins(), 5200) << "never twice";
  EXPECT_TRUE(f.says("news")) << "the next candidate once the gift is spent";
}

TEST(HomePopups, EachCandidateInItsOrder) {
  struct Case {
    const char* name;
    Record config;
    const char* shown;     // a text of the window shown; empty: none
    const char* notShown;  // a text that must not show
    const char* counted;   // the statistics name counted once
  };
  // Two of the cases configure a pair to test precedence: the gift for device 0123 does not match,
  // so announcement a2 appears, while giveaway w1 wins over announcement a3. The others test one
  // condition on a single candidate, such as a4 with its count of 10 on a player who has solved
  // nothing.
  const Case cases[] = {
      {"a gift for another device is passed over",
       Record{{"iap", Record{{"gift", Record{{"on", true},
                                             {"device", "0123"},
                                             {"id", "g2"},
                                             {"productIDSuffixes", Record::array({"coins_5000"})}}}}},
              {"announcement", Record{{"isActive", active()},
                                      {"id", "a2"},
                                      {"sessions", 0},
                                      {"count", 0},
                                      {"numDisplays", 1},
                                      {"localizations", texts("news")}}}},
       "news", "", "UI Announcement Popup Displayed a2"},
      {"a giveaway on a first run shows and gives",
       Record{{"giveaway", Record{{"isActive", active()},
                                  {"id", "w1"},
                                  {"numDisplays", 3},
                                  {"localizations", texts("free coins")},
                                  {"productIDSuffixes", Record::array({"coins_5000"})}}},
              {"announcement", Record{{"isActive", active()},
                                      {"id", "a3"},
                                      {"sessions", 0},
                                      {"count", 0},
                                      {"numDisplays", 1},
                                      {"localizations", texts("news")}}}},
       "free coins", "news", "UI Giveaway Popup Displayed w1"},
      {"an announcement the player has not solved enough for",
       Record{{"announcement", Record{{"isActive", active()},
                                      {"id", "a4"},
                                      {"sessions", 0},
                                      {"count", 10},
                                      {"numDisplays", 1},
                                      {"localizations", texts("news")}}}},
       "", "news", ""},
      {"an announcement inactive on this platform",
       Record{{"announcement", Record{{"isActive", Record{{"iOS", false}, {"Android", true}}},
                                      {"id", "a5"},
                                      {"sessions", 0},
                                      {"count", 0},
                                      {"numDisplays", 1},
                                      {"localizations", texts("news")}}}},
       "", "news", ""},
      {"an announcement without texts for the language or English shows nothing",
       Record{{"announcement", Record{{"isActive", active()},
                                      {"id", "a6"},
                                      {"sessions", 0},
                                      {"count", 0},
                                      {"numDisplays", 1},
                                      {"localizations", frenchOnly()}}}},
       "", "nouvelles", ""},
      {"a promotion names its product's price",
       Record{{"iapPromotion", Record{{"isActive", active()},
                                      {"id", "p1"},
                                      {"productIDSuffix", "unlock_all_phone"},
                                      {"sessions", 0},
                                      {"count", 0},
                                      {"numDisplays", 2},
                                      {"title", "all packs"},
                                      {"message", "every pack for <price>!"}}}},
       "every pack for $2.99!", "<price>", "UI IAP Offer Popup Displayed p1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PopupFixture f{c.config};
    f.visitHome();
    // Looks at the first character, which in an empty string is the terminator. The guard matters
    // because says("") would match the first text it finds.
    if (*c.shown != 0) {
      EXPECT_TRUE(f.says(c.shown));
    } else {
      EXPECT_FALSE(f.t.app().kit().windows.isWindowOpen());
    }
    if (*c.notShown != 0) {
      EXPECT_FALSE(f.says(c.notShown));
    }
    if (*c.counted != 0) {
      EXPECT_EQ(f.count(c.counted), 1);
      // At most once a session.
      f.leaveHome();
      f.visitHome();
      // The giveaway allows 3 displays and the promotion 2, so for them the display cap alone
      // would have let a second one through.
      EXPECT_EQ(f.count(c.counted), 1);
    }
  }
}

TEST(HomePopups, ThePromotionsPurchaseClosesOnlyItsOwnWindowAndOnlyForItsProduct) {
  PopupFixture f{Record{{"iapPromotion", Record{{"isActive", active()},
                                                {"id", "p2"},
                                                {"productIDSuffix", "unlock_all_phone"},
                                                {"sessions", 0},
                                                {"count", 0},
                                                {"numDisplays", 2},
                                                {"title", "all packs"},
                                                {"message", "every pack for <price>!"}}}}};
  // The configuration carries just the suffix; the store's product is the bundle ID, a dot and
  // that suffix.
  const std::string product = f.t.app().info().bundleID + ".unlock_all_phone";
  f.t.store().setOutcome(product, {.state = "cancelled"});
  f.visitHome();
  ui::Windows& windows = f.t.app().kit().windows;
  ASSERT_EQ(windows.openCount(), 1U);
  // Searches the overlay anew on each call and taps the middle of the first button labelled "buy
  // now". Returns false when there is none, which the callers treat as fatal because the steps
  // after it need a purchase under way.
  const auto buyNow = [&] {
    std::vector<const platform::Button*> buttons;
    collect(f.t.stage().overlayLayer(), buttons);
    for (const platform::Button* b : buttons) {
      if (b->label() == "buy now") {
        const platform::Bounds box = b->contentBounds();
        f.t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(buyNow());
  f.t.advance(2000);
  EXPECT_EQ(windows.openCount(), 1U) << "a cancelled purchase leaves it open";
  EXPECT_EQ(f.count("UI IAP Offer Popup Tapped"), 1);

  // Bought now, while another window stands on top of it by the time the store answers.
  f.t.store().setOutcome(product, {.state = "purchased", .delayMs = 1500});
  ASSERT_TRUE(buyNow());
  f.t.advance(700);
  // Here 700 of the store's 1500 ms have passed, so the purchase is still pending when this window
  // opens. The answer comes about 800 ms later, within the 3000 ms that follow.
  windows.showAlert({.title = "on top", .message = "another window"});
  f.t.advance(3000);
  // Two windows were open, so one must have closed. The count does not tell which; the two text
  // checks below do.
  ASSERT_EQ(windows.openCount(), 1U);
  EXPECT_TRUE(f.says("another window")) << "the window on top is not the promotion's";
  EXPECT_FALSE(f.says("every pack for")) << "the promotion's own window closed";
}

}  // namespace
}  // namespace zarnick::testkit
