// The desktop's ads: every request fails as without an ad configuration, on a later frame, and a
// request made by something that is gone by then reports to nobody.
#include "app/standInAds.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/scope.hpp"
#include "support/testRuntime.hpp"

namespace zarnick::app {
namespace {

TEST(StandInAdsTest, EveryAdFailsForWantOfAConfigurationOnALaterFrame) {
  testkit::TestRuntime t;
  StandInAds ads(t.runtime());
  std::vector<contracts::AdResult> heard;
  for (const char* type : {"virtualReward", "interstitial"}) {
    ads.displayAd(type, {.listener = [&heard](const contracts::AdResult& r) { heard.push_back(r); }}, {});
  }
  EXPECT_TRUE(heard.empty()) << "reported inside the call";
  t.advance(20);
  ASSERT_EQ(heard.size(), 2U);
  EXPECT_EQ(heard[0].status, contracts::AdStatus::failed);
  EXPECT_EQ(heard[0].adType, "virtualReward");
  EXPECT_EQ(heard[0].reason, "No config");
  EXPECT_EQ(heard[1].adType, "interstitial");
}

TEST(StandInAdsTest, NothingIsReportedOnceTheServiceIsGone) {
  testkit::TestRuntime t;
  int heard = 0;
  {
    auto ads = std::make_unique<StandInAds>(t.runtime());
    ads->displayAd("interstitial", {.listener = [&heard](const contracts::AdResult&) { ++heard; }}, {});
  }
  t.advance(20);
  EXPECT_EQ(heard, 0);
}

// A request whose asker has ended by the time the answer comes reports to nobody; one asked for by
// nobody in particular, or by an asker still there, is heard.
TEST(StandInAdsTest, AnAnswerForAnAskerThatHasEndedIsDropped) {
  testkit::TestRuntime t;
  StandInAds ads(t.runtime());
  std::vector<std::string> heard;
  platform::Scope gone;
  platform::Scope staying;
  for (auto [name, owner] :
       {std::pair{"gone", gone.owner()}, {"staying", staying.owner()}, {"nobody", platform::Owner{}}}) {
    ads.displayAd("interstitial",
                  {.listener = [&heard, name](const contracts::AdResult&) { heard.emplace_back(name); }},
                  owner);
  }
  gone.reset();
  t.advance(20);
  EXPECT_EQ(heard, (std::vector<std::string>{"staying", "nobody"}));
}

}  // namespace
}  // namespace zarnick::app
