// The online and ads layers in the whole game: the profile read by the analytics pipeline and handed
// to the ad networks, progress registered with sync, the energy offer's ads served by the ad layer,
// and a game with no backend address playing offline.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "support/app/testApp.hpp"
#include "support/httpServer.hpp"

namespace zarnick::testkit {
namespace {

// Frames until done, with real time passing for outside answers (at most 10 s).
bool runUntil(TestApp& t, const std::function<bool()>& done) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < limit) {
    t.advance(17);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

TEST(OnlineAdsAppTest, TheProfileReachesTheAnalyticsPipelineAndTheAdNetworks) {
  TestApp t;
  online::UserInfoManager& profile = t.app().online().userInfoManager;
  EXPECT_FALSE(record::text(profile.get(), "uuid").empty());
  EXPECT_TRUE(std::filesystem::exists(t.documents() / online::UserInfoManager::kFileName))
      << "the new uuid is saved at once";
  EXPECT_FALSE(t.app().adsLayer().adManager.demographics().gender);

  profile.set({{"gender", "female"}, {"birthday", {{"year", "1990"}, {"month", "5"}, {"day", "12"}}}});
  const Record properties = t.app().logging().withSuperProperties(Record::object());
  EXPECT_EQ(record::text(properties, "Gender"), "Female");
  const ads::Demographics& demographics = t.app().adsLayer().adManager.demographics();
  EXPECT_EQ(demographics.gender, "female");
  EXPECT_EQ(demographics.birthday, "5/12/1990");
  EXPECT_TRUE(demographics.age);
}

TEST(OnlineAdsAppTest, ProgressTakesPartInSync) {
  TestApp t;
  online::SyncManager& sync = t.app().online().syncManager;
  t.app().progress().reset();
  EXPECT_TRUE(sync.isSynced("progress_full"));
  EXPECT_TRUE(sync.isSynced("progress_summary"));
}

TEST(OnlineAdsAppTest, WithoutABackendAddressTheGameNeverLogsIn) {
  TestApp t;
  EXPECT_TRUE(t.app().startup().hasRun("parse"));
  EXPECT_FALSE(t.app().online().parse.isInitialized());
  EXPECT_FALSE(t.app().online().parse.isLoggedIn());
  t.setOnline(true);
  t.runtime().dispatchSystem("applicationTrueResume");
  t.advance(100);
  EXPECT_FALSE(t.app().online().parse.isInitialized());
}

TEST(OnlineAdsAppTest, TheEnergyOffersAdsGoThroughTheAdLayerWhenTheOutsideGivesNoStandIn) {
  HttpServer appData;
  const Record weights = {{"interstitial", {{"AdBuddiz", 1}}}};
  const Record record = {{"version", "1.7.1"},
                         {"updateFrequency", 3600},
                         {"timeouts", Record::object()},
                         {"startTime", Record::object()},
                         {"showFrequency", Record::object()},
                         {"firstDisplay", Record::object()},
                         {"refreshFrequency", {{"banner", 30}}},
                         {"iPhone", {{"servicePriorities", {{"US", weights}, {"default", weights}}}}}};
  appData.reply("/config/ad_config.txt", {.body = record::encode(Record{{"1.7.1", record}})});
  app::Options options;
  options.server = appData.url();
  TestApp t(options, TestApp::Startup::atOnce, TestApp::Ads::layer);
  t.setOnline(true);
  ASSERT_TRUE(runUntil(t, [&t] { return t.app().adsLayer().adConfig.isAdConfigLoaded(); }));

  std::vector<contracts::AdResult> heard;
  t.app().ads().displayAd("interstitial",
                          {.listener = [&heard](const contracts::AdResult& r) { heard.push_back(r); }}, {});
  EXPECT_TRUE(heard.empty()) << "reported inside the call";
  t.advance(100);
  // The desktop's AdBuddiz stand-in has nothing ready: the layer fails "No fill", which only the real
  // layer says (a missing layer would fail "No config").
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().status, contracts::AdStatus::failed);
  EXPECT_EQ(heard.back().reason, "No fill");
}

// Off the simulator every SDK and ad-library network is asked on the desktop; their stand-in packages
// have nothing to show, so each request falls through them to "No fill" and nothing claims to show.
TEST(OnlineAdsAppTest, TheDesktopsStandInPackagesNeverClaimAnAd) {
  HttpServer appData;
  const Record weights = {
      {"interstitial", {{"ChartBoost", 1}, {"AdBuddiz", 1}, {"RevMob", 1}, {"Vungle", 1}}},
      {"banner", {{"RevMob", 1}, {"iAds", 1}}},
      {"realReward", {{"Kiip", 1}}},
      {"wall", {{"PlayHaven", 1}}}};
  const Record record = {{"version", "1.7.1"},
                         {"updateFrequency", 3600},
                         {"timeouts", Record::object()},
                         {"startTime", Record::object()},
                         {"showFrequency", Record::object()},
                         {"firstDisplay", Record::object()},
                         {"refreshFrequency", {{"banner", 30}}},
                         {"iPhone", {{"servicePriorities", {{"default", weights}}}}}};
  appData.reply("/config/ad_config.txt", {.body = record::encode(Record{{"1.7.1", record}})});
  app::Options options;
  options.server = appData.url();
  options.environment = "device";
  TestApp t(options, TestApp::Startup::atOnce, TestApp::Ads::layer);
  t.setOnline(true);
  ASSERT_TRUE(runUntil(t, [&t] { return t.app().adsLayer().adConfig.isAdConfigLoaded(); }));
  std::set<std::string> attempted;
  platform::Subscription ads = t.runtime().bus().onEach("ad", [&attempted](const Record& e) {
    if (record::text(e, "event") == "adAttempted") {
      attempted.insert(record::text(e, "adType") + " " + record::text(e, "adService"));
    }
  });
  const struct {
    const char* adType;
    std::set<std::string> networks;  // every one asked, none of them filling
  } cases[] = {
      {"interstitial",
       {"interstitial ChartBoost", "interstitial AdBuddiz", "interstitial RevMob", "interstitial Vungle"}},
      {"banner", {"banner RevMob", "banner iAds"}},
      {"realReward", {"realReward Kiip"}},
      {"wall", {"wall PlayHaven"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adType);
    attempted.clear();
    std::vector<std::string> heard;
    t.app().adsLayer().adManager.displayAd({.adType = c.adType, .listener = [&heard](const ads::AdResult& r) {
                                              heard.push_back(std::string(ads::statusName(r.status)) +
                                                              (r.reason.empty() ? "" : " " + r.reason));
                                            }});
    ASSERT_TRUE(runUntil(t, [&heard] { return !heard.empty() && heard.back() != "adAttempted"; }));
    EXPECT_EQ(heard.back(), "adFailed No fill");
    for (const std::string& status : heard) {
      EXPECT_TRUE(status == "adAttempted" || status == "adFailed No fill") << status;
    }
    EXPECT_EQ(attempted, c.networks);
  }
}

}  // namespace
}  // namespace zarnick::testkit
