// Ads in the whole game against the local ad server: a banner asked of the policy comes from an HTTP
// network, slides in at the bottom centre and is drawn, at phone and tablet sizes; after the
// remove-ads purchase the banner cycle ends and no further banner is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ads/localAdServer.hpp"
#include "play/timePlay.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "support/httpServer.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

bool runUntil(TestApp& t, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    t.advance(17);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

Record bannerConfig() {
  const Record weights = {{"banner", {{"tapit", 1}}}};
  Record record = {{"version", "1.7.1"},
                   {"updateFrequency", 3600},
                   {"timeouts", {{"banner", 10}}},
                   {"startTime", Record::object()},
                   {"showFrequency", Record::object()},
                   {"firstDisplay", Record::object()},
                   {"refreshFrequency", {{"banner", 30}}}};
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    record[platform] = {{"servicePriorities", {{"US", weights}, {"default", weights}}}};
  }
  return Record{{"1.7.1", record}};
}

bool isAdBlue(std::uint32_t pixel) {
  const auto r = (pixel >> 24U) & 0xFFU, g = (pixel >> 16U) & 0xFFU, b = (pixel >> 8U) & 0xFFU;
  return r < 80 && g > 90 && g < 150 && b > 180;
}

TEST(AdsAppTest, ABannerFromTheLocalAdServerSlidesInAtTheBottomAndGoesForGoodWithRemoveAds) {
  struct Case {
    const char* device;
    int width, height;
  };
  for (const Case& c : {Case{"iphone-640x1136", 640, 1136}, Case{"ipad-768x1024", 768, 1024}}) {
    SCOPED_TRACE(c.device);
    ads::testing::LocalAdServer ad;
    HttpServer appData;
    appData.reply("/config/ad_config.txt", {.body = record::encode(bannerConfig())});
    app::Options options;
    options.device = c.device;
    options.server = appData.url();
    options.adServer = ad.base();
    TestApp t(options, TestApp::Startup::atOnce, TestApp::Ads::layer);
    t.setOnline(true);
    ads::AdExperience& policy = t.app().adsLayer().adExperience;
    ASSERT_TRUE(runUntil(t, [&t] { return t.app().adsLayer().adConfig.isAdConfigLoaded(); }));
    ASSERT_TRUE(policy.mayDisplayAd("banner"));

    bool shown = false;
    policy.displayAd("banner", ads::AdOptions{.listener = [&shown](const ads::AdResult& r) {
                       shown = shown || r.status == ads::AdStatus::Displayed;
                     }});
    ASSERT_TRUE(runUntil(t, [&shown] { return shown; }));
    t.advance(1000);  // the slide-in
    EXPECT_EQ(ad.seen("tapit").size(), 1U);
    EXPECT_TRUE(isAdBlue(t.pixel(c.width / 2, c.height - 8))) << "the banner sits at the bottom centre";
    EXPECT_FALSE(isAdBlue(t.pixel(c.width / 2, c.height / 2)));
    t.screenshot(std::string("/tmp/zarnick-banner-") + c.device + ".png");

    const std::string removeAds = t.app().products().productID(economy::Products::kRemoveAds);
    t.app().storeTransactions().gift({removeAds});
    t.advance(100);
    EXPECT_FALSE(policy.mayDisplayAd("banner"));
    // The refresh closes the banner and, with ads removed, asks for none again.
    t.advance(32000);
    EXPECT_FALSE(isAdBlue(t.pixel(c.width / 2, c.height - 8)));
    EXPECT_EQ(ad.seen("tapit").size(), 1U);
    EXPECT_FALSE(policy.hasRefreshTimer("banner"));
  }
}

// An AdBuddiz package with an interstitial to show: a full-screen magenta card laid over the game,
// announced as the plug-in announces it, and taken down when the test plays the player's close.
class ShowingAdBuddiz : public ads::AdBuddizPackage {
 public:
  explicit ShowingAdBuddiz(platform::Runtime& runtime) : runtime_(runtime) {}
  void setPublisherKey(const std::string&, const std::string&) override {}
  void cacheAds() override {}
  [[nodiscard]] bool isReadyToShowAd() const override { return true; }
  void showAd() override {
    ++shows;
    runtime_.post([this] {
      if (stage != nullptr) {
        card = stage->overlayLayer().insert(platform::newRect(4000, 4000));
        card->fill = {1, 0, 1, 1};
      }
      runtime_.bus().dispatch(Record{{"name", "AdBuddizEvent"}, {"value", "didShowAd"}});
    });
  }
  // The player closes the ad.
  void close() {
    if (auto* shown = card.get()) {
      shown->removeSelf();
    }
    runtime_.bus().dispatch(Record{{"name", "AdBuddizEvent"}, {"value", "didHideAd"}});
  }

  platform::Stage* stage = nullptr;
  platform::DisplayHandle<platform::Shape> card;
  int shows = 0;

 private:
  platform::Runtime& runtime_;
};

Record interstitialConfig() {
  const Record weights = {{"interstitial", {{"AdBuddiz", 1}}}};
  Record record = {{"version", "1.7.1"},
                   {"updateFrequency", 3600},
                   {"timeouts", {{"interstitial", 10}}},
                   {"startTime", Record::object()},
                   {"showFrequency", Record::object()},
                   {"firstDisplay", Record::object()},
                   {"refreshFrequency", {{"banner", 30}}}};
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    record[platform] = {{"servicePriorities", {{"US", weights}, {"default", weights}}}};
  }
  return Record{{"1.7.1", record}};
}

bool isMagenta(std::uint32_t pixel) {
  const auto r = (pixel >> 24U) & 0xFFU, g = (pixel >> 16U) & 0xFFU, b = (pixel >> 8U) & 0xFFU;
  return r > 230 && g < 30 && b > 230;
}

// Leaving a puzzle through the pass-through scene with the game's own ads layer: the interstitial the
// policy allows is shown there, the scene waits for it, and the puzzle list follows its close; with
// remove-ads bought the scene forwards at once and no interstitial is asked for.
TEST(AdsAppTest, AnInterstitialShowsInThePassThroughSceneAndThePuzzleListFollowsItsClose) {
  struct Case {
    const char* device;
    int width, height;
  };
  for (const Case& c : {Case{"iphone-640x1136", 640, 1136}, Case{"ipad-768x1024", 768, 1024}}) {
    SCOPED_TRACE(c.device);
    HttpServer appData;
    appData.reply("/config/ad_config.txt", {.body = record::encode(interstitialConfig())});
    app::Options options;
    options.device = c.device;
    options.environment = "device";  // the package runs only off the simulator
    options.server = appData.url();
    ShowingAdBuddiz* adBuddiz = nullptr;
    TestApp t(options, TestApp::Startup::atOnce, TestApp::Ads::layer,
              [&adBuddiz](platform::Runtime& runtime) {
                app::AdPackages packages;
                auto package = std::make_unique<ShowingAdBuddiz>(runtime);
                adBuddiz = package.get();
                packages.adBuddiz = std::move(package);
                return packages;
              });
    ASSERT_NE(adBuddiz, nullptr);
    adBuddiz->stage = &t.stage();
    t.setOnline(true);
    ads::AdExperience& policy = t.app().adsLayer().adExperience;
    ASSERT_TRUE(runUntil(t, [&t] { return t.app().adsLayer().adConfig.isAdConfigLoaded(); }));
    t.advance(2000);  // past the session's start
    ASSERT_TRUE(policy.shouldDisplayAd("interstitial"));

    const Record toList{{"nextSceneName", ui::scenes::puzzleSelect},
                        {"nextSceneParams", Record{{"logo", true}, {"packID", "p_1"}, {"puzzleNum", 1}}}};
    t.app().kit().storyboard.gotoScene(ui::scenes::interstitialScene, {.nextScene = toList});
    ASSERT_TRUE(runUntil(t, [adBuddiz] { return adBuddiz->card.get() != nullptr; }));
    t.advance(500);
    EXPECT_EQ(adBuddiz->shows, 1);
    EXPECT_EQ(t.scenes().currentSceneName(), ui::scenes::interstitialScene) << "it waits for the ad";
    EXPECT_TRUE(isMagenta(t.pixel(c.width / 2, c.height / 2)));
    t.screenshot(std::string("/tmp/zarnick-interstitial-") + c.device + ".png");

    adBuddiz->close();
    ASSERT_TRUE(runUntil(t, [&t] { return t.isShowing(ui::scenes::puzzleSelect); }));
    EXPECT_FALSE(isMagenta(t.pixel(c.width / 2, c.height / 2)));

    const std::string removeAds = t.app().products().productID(economy::Products::kRemoveAds);
    t.app().storeTransactions().gift({removeAds});
    t.advance(100);
    EXPECT_FALSE(policy.shouldDisplayAd("interstitial"));
    t.app().kit().storyboard.gotoScene(ui::scenes::interstitialScene, {.nextScene = toList});
    t.advance(100);
    EXPECT_NE(t.scenes().currentSceneName(), ui::scenes::interstitialScene);
    ASSERT_TRUE(runUntil(t, [&t] { return t.isShowing(ui::scenes::puzzleSelect); }));
    EXPECT_EQ(adBuddiz->shows, 1) << "an interstitial after remove-ads";
  }
}

Record moreGamesConfig() {
  const Record weights = {{"wall", {{"ChartBoost", 1}}}};
  Record record = {
      {"version", "1.7.1"},
      {"updateFrequency", 3600},
      {"timeouts", {{"wall", 10}}},
      {"startTime", Record::object()},
      {"showFrequency", Record::object()},
      {"firstDisplay", Record::object()},
      {"refreshFrequency", {{"banner", 30}}},
      {"params", {{"moreGames", {{"iOS", {{"on", true}, {"badgeNum", "2"}, {"badgeResetTime", 86400}}}}}}}};
  for (const char* platform : {"iPhone", "iPad", "Android"}) {
    record[platform] = {{"servicePriorities", {{"US", weights}, {"default", weights}}}};
  }
  return Record{{"1.7.1", record}};
}

bool overlaySays(TestApp& t, const std::string& text) {
  return showsText(t.stage().overlayLayer(), text);
}

// The time trial's pause overlay with the game's own ads layer: the "more games" button and its badge
// come from the policy's configuration, and a tap on the button counts the tap (which uses the badge
// up) and opens the wall, here a stand-in with nothing to show.
TEST(AdsAppTest, TheTimeTrialsPauseOverlayOffersMoreGamesWithThePolicysBadge) {
  HttpServer appData;
  appData.reply("/config/ad_config.txt", {.body = record::encode(moreGamesConfig())});
  app::Options options;
  options.device = "iphone-640x1136";
  options.environment = "device";  // the wall's package runs only off the simulator
  options.server = appData.url();
  TestApp t(options, TestApp::Startup::atOnce, TestApp::Ads::layer);
  t.setOnline(true);
  ASSERT_TRUE(runUntil(t, [&t] { return t.app().adsLayer().adConfig.isAdConfigLoaded(); }));
  ASSERT_TRUE(t.app().adsLayer().adExperience.shouldShowMoreGamesBadge());
  t.app().stats().logEvent("UI Explain Time Mode Popup Displayed");
  t.app().stats().logEvent("UI Change Username Popup Displayed");
  ASSERT_TRUE(t.open(play::TimePlayScene::kName, Record{{"timeModeID", "s_4"}, {"showDares", false}}));
  auto& scene = dynamic_cast<play::TimePlayScene&>(*t.scenes().scene(play::TimePlayScene::kName));
  t.advance(play::TimePlayScene::kEnterAtMs + play::TimePlayScene::kBoardAfterCountdownMs + 1000);
  ASSERT_EQ(scene.playState(), play::TimePlayScene::PlayState::playing);
  platform::Button* more = scene.moreGamesButton();
  ASSERT_NE(more, nullptr) << "more games are on in the configuration";
  ASSERT_EQ(scene.moreGamesBadges().size(), 1U);
  const platform::Group* badge = scene.moreGamesBadges()[0].get();
  ASSERT_NE(badge, nullptr);
  std::vector<const platform::Text*> badgeTexts;
  collect(*badge, badgeTexts);
  ASSERT_EQ(badgeTexts.size(), 1U);
  EXPECT_EQ(badgeTexts[0]->text(), "2");

  t.runtime().bus().dispatch(Record{{"name", "system"}, {"type", "applicationSuspend"}});
  t.advance(500);
  ASSERT_TRUE(scene.pauseOverlay()->isVisible);
  EXPECT_TRUE(badge->isVisible);
  const platform::Bounds box = more->contentBounds();
  t.tap((box.xMin + box.xMax) / 2, (box.yMin + box.yMax) / 2);
  EXPECT_EQ(t.app().stats().getEventStats("UI More Games Button Tapped").total.count, 1);
  EXPECT_FALSE(badge->isVisible) << "the tap used the badge up";
  ASSERT_TRUE(runUntil(t, [&t] { return overlaySays(t, "there are no more games right now."); }));
}

}  // namespace
}  // namespace zarnick::testkit
