// The relays App hands the lower modules before the online and ads services exist: calls reach the
// attached service only while its subscription stands, and without one they get the offline answers.
#include "app/faceRelays.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/testRuntime.hpp"

namespace zarnick::app {
namespace {

struct CountingAds : contracts::AdService {
  void displayAd(const std::string& adType, contracts::AdDisplayOptions, platform::Owner) override {
    shown.push_back(adType);
  }
  using contracts::AdService::closeAd;
  void closeAd(const std::string& adType, double /*direction*/) override { closed.push_back(adType); }
  std::vector<std::string> shown, closed;
};

TEST(FaceRelays, CallsReachTheAttachedServiceOnlyWhileItsSubscriptionStands) {
  testkit::TestRuntime t;
  AdRelay relay(t.runtime());
  CountingAds first, second;
  platform::Subscription one = relay.attach(first);
  relay.displayAd("banner", {}, {});
  platform::Subscription two = relay.attach(second);
  one.reset();  // the replaced attachment's end leaves the newer one in place
  relay.closeAd("banner");
  two.reset();
  relay.closeAd("interstitial");
  EXPECT_EQ(first.shown, std::vector<std::string>{"banner"});
  EXPECT_TRUE(first.closed.empty());
  EXPECT_EQ(second.closed, std::vector<std::string>{"banner"});
}

TEST(FaceRelays, WithNothingAttachedEveryAdFailsForWantOfAConfigurationOnALaterFrame) {
  testkit::TestRuntime t;
  std::vector<contracts::AdResult> heard;
  {
    AdRelay relay(t.runtime());
    relay.displayAd("virtualReward",
                    {.listener = [&heard](const contracts::AdResult& r) { heard.push_back(r); }}, {});
    EXPECT_TRUE(heard.empty()) << "reported inside the call";
    t.advance(20);
    ASSERT_EQ(heard.size(), 1U);
    EXPECT_EQ(heard[0].status, contracts::AdStatus::failed);
    EXPECT_EQ(heard[0].reason, "No config");
    relay.displayAd("interstitial",
                    {.listener = [&heard](const contracts::AdResult& r) { heard.push_back(r); }}, {});
  }
  t.advance(20);
  EXPECT_EQ(heard.size(), 1U) << "a relay that is gone reports nothing";
}

}  // namespace
}  // namespace zarnick::app
