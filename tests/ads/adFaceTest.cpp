// The ad policy as the energy offer calls it: reports by their status names, and never one inside the
// call that asked, whatever the manager does at once.
#include "ads/adFace.hpp"

#include <gtest/gtest.h>

#include "adManagerFixture.hpp"
#include "platform/random.hpp"

namespace zarnick::ads {
namespace {

using testing::AdManagerFixture;
using testing::configWith;
using Strings = std::vector<std::string>;

class AdFaceTest : public ::testing::Test {
 protected:
  // Takes the objects down from the outside in: the face refers to the policy, and the policy to
  // the manager and configuration that f.start replaces. Some tests call this once per case on the
  // same fixture, so earlier requests and saved configurations stay behind.
  void start(const Record& config) {
    face.reset();
    policy.reset();
    f.start(config);
    policy = std::make_unique<AdExperience>(AdExperienceServices{
        .adManager = *f.manager,
        .adConfig = *f.adConfig,
        .clock = f.h.t.clock(),
        .timers = f.h.t.timers(),
        .bus = f.h.t.bus(),
        .tweens = tweens,
        .animation = animation,
        .geometry = geometry,
        .isiOS = true,
        .removeAdsBought = [] { return false; },
        .purchaseDisablesAds = [] { return true; },
        .anyPurchaseMade = [] { return false; },
        .numSolved = [] { return std::optional<int>(10); },
        .secondsSinceMoreGamesTapped = [] { return 9999999999.0; },
        .isNetworkAvailable = [this] { return f.online; },
        .showNoNetworkAlert = [] {},
        .showAlert = [](const std::string&, const std::string&, const std::vector<std::string>&) {},
        .setActivityIndicator = [](bool) {}});
    policy->initialize();
    face = std::make_unique<AdFace>(*policy, f.h.t.runtime());
  }
  contracts::AdDisplayOptions heard() {
    // Each report becomes "status adType reason", with the reason left out when empty, for example
    // "adFailed virtualReward No config". The listener writes into this fixture, so it must not
    // run once the test has ended.
    return {.listener = [this](const contracts::AdResult& r) {
      reports.push_back(std::string(contracts::statusText(r.status)) + " " + r.adType +
                        (r.reason.empty() ? "" : " " + r.reason));
    }};
  }

  // Declaration order matters: tweens needs the runtime in f, and animation needs tweens, random
  // and geometry. Destruction runs backwards, so the face and then the policy go before the
  // manager inside f.
  AdManagerFixture f;
  ui::PlimTransition tweens{f.h.t.runtime()};
  platform::Random random{7};
  core::ScreenGeometry geometry{.W = 320, .H = 568, .UL = {0, 0}, .BL = {0, 568}, .C = {160, 284}};
  ui::Animation animation{tweens, random, geometry};
  std::unique_ptr<AdExperience> policy;
  std::unique_ptr<AdFace> face;
  Strings reports;
};

TEST_F(AdFaceTest, ARefusalMadeInsideTheCallIsHeardOnALaterFrame) {
  // The case without a configuration has to come first. A null Record saves nothing, and a
  // configuration saved by an earlier case would still be in the fixture's storage.
  const struct {
    const char* name;
    bool withConfig;
    bool online;
    const char* report;
  } cases[] = {
      {"no configuration", false, true, "adFailed virtualReward No config"},
      {"offline", true, false, "adFailed virtualReward No network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    reports.clear();
    f.online = c.online;
    start(c.withConfig ? configWith({{"virtualReward", {{"ChartBoost", 1}}}}) : Record());
    face->displayAd("virtualReward", heard(), {});
    EXPECT_TRUE(reports.empty()) << "reported inside the call";
    f.h.t.advance(20);
    EXPECT_EQ(reports, Strings{c.report});
  }
}

TEST_F(AdFaceTest, ReportsBehindAHeldOneKeepTheirOrderAndLaterOnesPassStraightThrough) {
  start(configWith({{"interstitial", {{"AdBuddiz", 1}}}}));
  // The network answers inside the request: attempted (the manager's), shown.
  f.fake("AdBuddiz").onRequest = [](testing::FakeAdapter& fake, const AdapterRequest&) {
    fake.report(AdStatus::Displayed);
  };
  face->displayAd("interstitial", heard(), {});
  EXPECT_TRUE(reports.empty());
  f.h.t.advance(20);
  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), "adDisplayed interstitial");
  // The held reports have drained by now. The dismissal that follows is sent with no further
  // advance, so only direct delivery can raise this count by one.
  const std::size_t before = reports.size();
  f.fake("AdBuddiz").report(AdStatus::Dismissed);
  ASSERT_EQ(reports.size(), before + 1) << "a report after the call is delivered at once";
  EXPECT_EQ(reports.back(), "adDismissed interstitial");
}

TEST_F(AdFaceTest, NoReportReachesACallerWhoseOwnerHasEnded) {
  // Only interstitial has a network, so virtualReward is refused inside the call, while the
  // interstitial stays open for AdBuddiz to report on later.
  start(configWith({{"interstitial", {{"AdBuddiz", 1}}}}));
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held from the call" : "after the call");
    reports.clear();
    auto token = std::make_shared<int>(0);
    face->displayAd(held ? "virtualReward" : "interstitial", heard(), platform::Owner(token));
    // The owner ends before the first frame, so whatever was held from the call is dropped in both
    // cases. The interstitial case then adds a report that would otherwise pass straight through.
    token.reset();
    f.h.t.advance(20);
    if (!held) {
      f.fake("AdBuddiz").report(AdStatus::Displayed);
    }
    EXPECT_TRUE(reports.empty());
  }
}

// The face carries the caller's place to the policy, which otherwise centres the rectangle; with or
// without a listener.
TEST_F(AdFaceTest, ARectangleGoesWhereTheCallerSaysOrAtTheScreenCentre) {
  const struct {
    const char* name;
    bool listener;
    std::optional<double> x, y;
    double wantX, wantY;
  } cases[] = {
      {"placed, heard", true, 100, 333, 100, 333},
      {"placed, unheard", false, 90, 310, 90, 310},
      {"centred, heard", true, std::nullopt, std::nullopt, 160, 284},
      {"centred, unheard", false, std::nullopt, std::nullopt, 160, 284},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(configWith({{"rectangle", {{"Jumptap", 1}}}}));
    contracts::AdDisplayOptions options = c.listener ? heard() : contracts::AdDisplayOptions{};
    options.x = c.x;
    options.y = c.y;
    // The fake keeps its requests across cases, so the check counts from here: one for the preload
    // and one for the showing, whose coordinates are the ones compared.
    const std::size_t before = f.fake("Jumptap").requests.size();
    face->displayAd("rectangle", options, {});
    f.fake("Jumptap").report(AdStatus::Loaded);  // the network preloads, then shows
    ASSERT_EQ(f.fake("Jumptap").requests.size(), before + 2);
    EXPECT_EQ(f.fake("Jumptap").requests.back().x, c.wantX);
    EXPECT_EQ(f.fake("Jumptap").requests.back().y, c.wantY);
  }
}

// A shown rectangle closed through the face leaves towards the side the caller names, the right one
// when it names none.
TEST_F(AdFaceTest, ARectangleClosedThroughTheFaceLeavesTowardsTheGivenSide) {
  for (const std::optional<double> direction : {std::optional<double>(-1), std::optional<double>()}) {
    SCOPED_TRACE(direction ? "to the left" : "unnamed");
    start(configWith({{"rectangle", {{"Jumptap", 1}}}}));
    // With an image set, the fake reports an ad drawn by the app, with a display group that can be
    // slid. The fake's own pointer keeps the group alive, so its x can still be read after the
    // close.
    f.fake("Jumptap").image = platform::newGroup();
    face->displayAd("rectangle", {}, {});
    f.fake("Jumptap").report(AdStatus::Loaded);
    f.fake("Jumptap").report(AdStatus::Displayed);
    platform::Group& rectangle = *f.fake("Jumptap").image;
    f.h.t.advance(500);
    ASSERT_DOUBLE_EQ(rectangle.x, 0) << "slid in";
    if (direction) {
      face->closeAd("rectangle", *direction);
    } else {
      face->closeAd("rectangle");
    }
    f.h.t.advance(500);
    if (direction) {
      EXPECT_LT(rectangle.x, -300);
    } else {
      EXPECT_GT(rectangle.x, 300);
    }
  }
}

TEST_F(AdFaceTest, AReportHeldForALaterFrameReachesNoOneOnceTheFaceIsGone) {
  start(Record());
  face->displayAd("interstitial", heard(), {});
  // The refusal for want of a configuration is already waiting for a frame. Destroying the face
  // first must drop it, although the policy and the listener's target are still alive.
  face.reset();
  f.h.t.advance(20);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace zarnick::ads
