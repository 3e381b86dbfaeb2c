// The whole game's store: coin packs bought through the sandbox store, the alerts and the activity
// indicator on the stage, and the store parameters the configuration in force gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/widgets.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "support/httpServer.hpp"

namespace zarnick::testkit {
namespace {

// Collects the widgets of one type from the overlay layer as it stands now. The pointers are
// borrowed from the display tree, so call this again after moving the clock instead of keeping an
// old result.
template <class T>
std::vector<const T*> overlay(TestApp& t) {
  std::vector<const T*> found;
  collect(t.stage().overlayLayer(), found);
  return found;
}

std::vector<std::string> overlayTexts(TestApp& t) {
  std::vector<std::string> texts;
  for (const platform::Text* text : overlay<platform::Text>(t))
    texts.push_back(text->text());
  return texts;
}

// An indicator that is present but stopped does not count, so the tests need not care whether it
// is removed or only halted.
bool animating(TestApp& t) {
  for (const platform::ActivityIndicator* spinner : overlay<platform::ActivityIndicator>(t)) {
    if (spinner->isAnimating())
      return true;
  }
  return false;
}

// The game online, so the store sees a network, with a local server for the configuration.
struct StoreApp {
  explicit StoreApp(app::Options options = {}) : t(std::move(options)) { t.setOnline(true); }
  // Frames while real network answers come in, until done() holds or ten seconds pass.
  bool frameUntil(const std::function<bool()>& done) {
    // The limit is wall-clock time because the answers come over a real socket, which advancing
    // the game's clock does not hurry. The short sleep in each pass gives them time to arrive.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < limit) {
      t.advance(platform::Runtime::kFrameMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Asking once more lets a condition met by the very last frame count, and gives false on a
    // timeout.
    return done();
  }
  // A missing item reads as -1, which cannot be confused with an empty balance of 0.
  [[nodiscard]] double coins() { return t.app().iap().getItemValue("coin").value_or(-1); }
  // Reads the stored record back instead of the value in memory, so a credit that was never saved
  // shows up as a difference from `coins()`.
  [[nodiscard]] double savedCoins() {
    const Record saved = t.app().storage().load({.filename = "iap.txt", .secure = true}).value;
    return record::number(record::path(saved, {"items", "coin"}), "value", -1);
  }

  // Declared before the app, the server is built first and destroyed last, so it is there for the
  // app's whole life.
  HttpServer server;
  TestApp t;
};

TEST(StoreApp, ACoinPackBoughtThroughTheSandboxIsCreditedAndSaved) {
  StoreApp s;
  app::App& app = s.t.app();
  const std::string pack = app.products().productID("coins_1000");
  EXPECT_EQ(pack, app.info().bundleID + ".coins_1000");
  ASSERT_EQ(s.coins(), 200);
  // With a 2000 ms delay the purchase is still pending at the first look, 1000 ms in, and settled
  // at the second, 4000 ms in. The balance goes from 200 to 200 + 1000 = 1200.
  s.t.store().setOutcome(pack, {.state = "purchased", .delayMs = 2000});
  app.storeTransactions().purchase({pack});
  s.t.advance(1000);
  EXPECT_TRUE(animating(s.t)) << "no activity indicator while the store works";
  EXPECT_EQ(s.coins(), 200);
  s.t.advance(3000);
  EXPECT_EQ(s.coins(), 1200);
  EXPECT_EQ(s.savedCoins(), 1200);
  EXPECT_FALSE(animating(s.t));
  EXPECT_TRUE(s.t.store().unfinished().empty());
  EXPECT_DOUBLE_EQ(app.iap().getTotalRevenue(), 0.99);
  EXPECT_TRUE(overlay<platform::Alert>(s.t).empty()) << "a coin pack shows no alert";
}

TEST(StoreApp, FailuresAndSuccessesShowTheSystemAlert) {
  struct Case {
    std::string suffix;
    std::string state;
    std::string title;
    std::string text;
  };
  // The two failures differ on purpose: a failed unlock adds the hint about restoring purchases, a
  // failed coin pack does not.
  const std::vector<Case> cases = {
      {"coins_500", "failed", "Oops", "Something went wrong.  Please try again."},
      {"unlock_p_5", "failed", "Oops",
       "Something went wrong.  If you already bought this item, try restoring your purchases in the options "
       "menu."},
      {"unlock_all", "purchased", "Success", "You have unlocked all of the extra puzzle packs."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    // A fresh game for each case keeps an earlier alert out of the count of exactly one below.
    StoreApp s;
    app::App& app = s.t.app();
    const std::string id = app.products().productID(c.suffix);
    s.t.store().setOutcome(id, {.state = c.state, .errorType = "billing", .errorString = "declined"});
    app.storeTransactions().purchase({id});
    s.t.advance(1000);
    ASSERT_EQ(overlay<platform::Alert>(s.t).size(), 1U);
    const std::vector<std::string> texts = overlayTexts(s.t);
    // Texts are matched whole, double spaces included, so a change of wording in the game must be
    // repeated in the table above.
    for (const std::string& wanted : {c.title, c.text, std::string("OK")})
      EXPECT_NE(std::ranges::find(texts, wanted), texts.end()) << wanted;
  }
}

TEST(StoreApp, AValidConfigurationRebuildsTheStoreParameters) {
  StoreApp s;
  app::App& app = s.t.app();
  const economy::StoreParams& params = app.iap().params();
  EXPECT_EQ(params.timeout, 30);
  EXPECT_EQ(params.resumeEvent, "applicationTrueResume");
  EXPECT_EQ(params.products.url, app.info().appDataURL + "/config/iap.txt");
  EXPECT_FALSE(params.products.getLocalizedPriceByValue) << "an iOS build prices from the store";

  // The settings sit under the app's own version and then "default", so the document is built with
  // the version this app reports. Its timeout of 12 differs from the initial 30, which makes the
  // change visible.
  const Record document = {
      {app.info().appVersion, {{"default", {{"updateFrequency", 3600}, {"iap", {{"timeout", 12}}}}}}}};
  s.server.reply("/config/app_config.txt", {200, record::encode(document)});
  app.appConfig().setParams({{"url", s.server.url("/config/app_config.txt")}});
  app.appConfig().download();
  // The result is not checked here because the next line fails by itself if the wait timed out.
  // `params()` is called anew each time, so the check does not depend on the reference taken
  // before the rebuild.
  s.frameUntil([&app] { return app.iap().params().timeout == 12; });
  EXPECT_EQ(app.iap().params().timeout, 12);
  // The rest of the record is rebuilt with it, not lost.
  EXPECT_EQ(app.iap().params().resumeEvent, "applicationTrueResume");
  // Asserted first, so the test stops before calling an empty handler.
  ASSERT_TRUE(app.iap().params().products.suffixHandler);
  EXPECT_EQ(app.iap().params().products.suffixHandler("remove_ads"), app.info().bundleID + ".remove_ads");
}

// A development build lets a person play the store: a purchase with no scripted outcome waits on the
// "sandbox store" window, and only "buy" there sells it. Other builds sell it at once.
TEST(StoreApp, AnUnscriptedPurchaseAsksInTheSandboxWindowOfDevelopmentBuilds) {
  StoreApp s;
  app::App& app = s.t.app();
  const std::string pack = app.products().productID("coins_1000");
  // Looks the button up afresh on each call and gives null when no such label is on the overlay,
  // which is also how the test sees that the window has closed.
  const auto button = [&s](const std::string& label) -> const platform::Button* {
    for (const platform::Button* b : overlay<platform::Button>(s.t)) {
      if (b->label() == label)
        return b;
    }
    return nullptr;
  };
  const auto press = [&s](const platform::Button& b) {
    // The button's own origin is converted to content coordinates because taps are given in those,
    // so the layout can move without breaking the test.
    const platform::Point at = b.localToContent({0, 0});
    s.t.tap(at.x, at.y);
  };
  app.storeTransactions().purchase({pack});
  s.t.advance(1500);
  // The build type is fixed at compile time, so one run of this test covers only one of the two
  // behaviours.
  if (core::compiledBuildType() != "Development") {
    EXPECT_EQ(s.coins(), 1200);
    EXPECT_EQ(button("buy"), nullptr);
    return;
  }
  const std::vector<std::string> texts = overlayTexts(s.t);
  EXPECT_NE(std::ranges::find(texts, "sandbox store"), texts.end());
  EXPECT_NE(std::ranges::find(texts, "a purchase of " + pack), texts.end());
  EXPECT_EQ(s.coins(), 200) << "sold before the window was answered";
  ASSERT_NE(button("buy"), nullptr);
  press(*button("buy"));
  s.t.advance(1500);
  EXPECT_EQ(s.coins(), 1200);
  EXPECT_EQ(button("buy"), nullptr) << "the window stayed open";

  // The back key closes the window, which cancels the purchase.
  app.storeTransactions().purchase({pack});
  s.t.advance(1500);
  ASSERT_NE(button("buy"), nullptr);
  EXPECT_TRUE(s.t.key("back"));
  s.t.advance(1500);
  EXPECT_EQ(button("buy"), nullptr);
  EXPECT_EQ(s.coins(), 1200);
  // A cancelled purchase must leave no open transaction behind, just as a completed one does; the
  // balance stays at the 1200 from the first purchase.
  EXPECT_TRUE(s.t.store().unfinished().empty());
}

}  // namespace
}  // namespace zarnick::testkit
