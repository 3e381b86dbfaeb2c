// The desktop's ads: every request fails as without an ad configuration, on a later frame, and a
// request made by something that is gone by then reports to nobody.
#include "app/standInAds.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/testRuntime.hpp"

namespace zarnick::app {
namespace {

TEST(StandInAdsTest, EveryAdFailsForWantOfAConfigurationOnALaterFrame) {
  testkit::TestRuntime t;
  StandInAds ads(t.runtime());
  std::vector<contracts::AdResult> heard;
  for (const char* type : {"virtualReward", "interstitial"}) {
    ads.displayAd(type, {.listener = [&heard](const contracts::AdResult& r) { heard.push_back(r); }});
  }
  EXPECT_TRUE(heard.empty()) << "reported inside the call";
  t.advance(20);
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[0].status, "adFailed");
  EXPECT_EQ(heard[0].adType, "virtualReward");
  EXPECT_EQ(heard[0].reason, "No config");
  EXPECT_EQ(heard[1].adType, "interstitial");
}

TEST(StandInAdsTest, NothingIsReportedOnceTheServiceIsGone) {
  testkit::TestRuntime t;
  int heard = 0;
  {
    auto ads = std::make_unique<StandInAds>(t.runtime());
    ads->displayAd("interstitial", {.listener = [&heard](const contracts::AdResult&) { ++heard; }});
  }
  t.advance(20);
  EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace zarnick::app
