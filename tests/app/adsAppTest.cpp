// Ads in the whole game against the local ad server: a banner asked of the policy comes from an HTTP
// network, slides in at the bottom centre and is drawn, at phone and tablet sizes; after the
// remove-ads purchase the banner cycle ends and no further banner is asked for.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ads/localAdServer.hpp"
#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"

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

}  // namespace
}  // namespace zarnick::testkit
