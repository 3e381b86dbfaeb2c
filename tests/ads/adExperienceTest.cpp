/*
 * Checks the rules that decide whether an ad may show and when it is due, and the cycle that
 * slides banners and rectangles in, closes them and asks for new ones. Nothing happens by itself
 * here: a test calls the policy, plays the network's part by reporting statuses through f.fake,
 * and moves time on with advance. It then reads the requests in the journal and the positions of
 * the image groups. The policy asks for purchases, solves and the network state through callbacks
 * on fixture members, so changing a member after start takes effect at its next question.
 */
#include "ads/adExperience.hpp"

#include <gtest/gtest.h>

#include "adManagerFixture.hpp"
#include "platform/random.hpp"

namespace zarnick::ads {
namespace {

using testing::AdManagerFixture;
using testing::configWith;
using Strings = std::vector<std::string>;

// Each type has exactly one network, so a test knows which fake will get the request. The banner
// needs 10 solves and the interstitial none; rectangle and wall are left out of firstDisplay. The
// interstitial waits 300 s at first, then 120 s between showings.
Record policyConfig() {
  Record c = configWith({{"banner", {{"tapit", 1}}},
                         {"rectangle", {{"Jumptap", 1}}},
                         {"interstitial", {{"AdBuddiz", 1}}},
                         {"wall", {{"ChartBoost", 1}}}});
  c["firstDisplay"] = {{"banner", 10}, {"interstitial", 0}};
  c["startTime"] = {{"interstitial", 300}};
  c["showFrequency"] = {{"interstitial", 120}};
  c["refreshFrequency"] = {{"banner", 30}};
  c["params"] = {{"moreGames", {{"iOS", {{"on", true}, {"badgeNum", "1"}, {"badgeResetTime", 86400}}}}}};
  return c;
}

class AdExperienceTest : public ::testing::Test {
 protected:
  // The manager and the ad configuration come out of f.start, so it has to run before the policy
  // is built from them. The numbers 160, 568 and 284 set in geometry come back as the placements
  // the tests expect.
  void start(const Record& config = policyConfig()) {
    f.start(config);
    geometry = {.W = 320, .H = 568, .UL = {0, 0}, .BL = {0, 568}, .C = {160, 284}};
    // The lambdas read the fixture's members when they are called, not now, which lets a test buy
    // "remove ads" or go offline halfway through.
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
        .removeAdsBought = [this] { return removeAds; },
        .purchaseDisablesAds = [this] { return purchaseDisables; },
        .anyPurchaseMade = [this] { return purchased; },
        .numSolved = [this] { return solved; },
        .secondsSinceMoreGamesTapped = [this] { return sinceTapped; },
        .isNetworkAvailable = [this] { return f.online; },
        .showNoNetworkAlert = [this] { alerts.push_back("no network"); },
        .showAlert = [this](const std::string& title, const std::string& message,
                            const std::vector<std::string>&) { alerts.push_back(title + ": " + message); },
        .setActivityIndicator = [this](bool on) { indicator.push_back(on); }});
    policy->initialize();
  }
  // The requests the networks got, in order.
  Strings requests() const {
    Strings out;
    for (const std::string& line : f.journal) {
      // Other journal lines are passed over. The list covers everything since the journal was last
      // cleared, so tests clear it just before the step they want to judge.
      if (line.find("loadAd") != std::string::npos || line.find("displayAd") != std::string::npos ||
          line.find("closeAd") != std::string::npos) {
        out.push_back(line);
      }
    }
    return out;
  }

  // Members are built in this order: tweens need the runtime in f, and animation needs tweens,
  // random and geometry. Keep policy below them, so that it is destroyed before the objects it was
  // given.
  AdManagerFixture f;
  ui::PlimTransition tweens{f.h.t.runtime()};
  platform::Random random{7};
  core::ScreenGeometry geometry;
  ui::Animation animation{tweens, random, geometry};
  std::unique_ptr<AdExperience> policy;
  bool removeAds = false;
  bool purchaseDisables = true;
  bool purchased = false;
  // An empty value stands for progress that is not loaded yet.
  std::optional<int> solved = 10;
  // Far beyond the badge's reset time of 86400 s, so by default a past tap does not hide the
  // badge.
  double sinceTapped = 9999999999;
  Strings alerts;
  std::vector<bool> indicator;
};

TEST_F(AdExperienceTest, GatesFollowSolvesPurchasesAndTheConfiguration) {
  start();
  // Nine solves, or progress not loaded, hold back the banner but not the interstitial, whose
  // requirement is 0. A purchase stops both only while purchaseDisables is set, and even then ads
  // still count as possible; buying "remove ads" is what makes them impossible.
  const struct {
    std::string name;
    std::optional<int> solved;
    bool removeAds, disables, purchased;
    bool banner, interstitial, possible;
  } cases[] = {
      {"nine solved", 9, false, true, false, false, true, true},
      {"ten solved", 10, false, true, false, true, true, true},
      {"progress not loaded", std::nullopt, false, true, false, false, true, true},
      {"remove ads bought", 10, true, true, false, false, false, false},
      {"a purchase turns ads off", 10, false, true, true, false, false, true},
      {"a purchase that does not", 10, false, false, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    solved = c.solved;
    removeAds = c.removeAds;
    purchaseDisables = c.disables;
    purchased = c.purchased;
    EXPECT_EQ(policy->mayDisplayAd("banner"), c.banner);
    EXPECT_EQ(policy->mayDisplayAd("interstitial"), c.interstitial);
    EXPECT_EQ(policy->areAdsPossible(), c.possible);
    EXPECT_EQ(policy->areAdsProhibited(), c.removeAds);
    // A type the configuration leaves out of firstDisplay needs no solves.
    EXPECT_EQ(policy->mayDisplayAd("wall"), c.interstitial);
  }
}

TEST_F(AdExperienceTest, NothingMayShowWithoutAConfiguration) {
  // A null record, so there is neither a priority list nor a params entry; each question must then
  // get a negative or empty answer.
  start(Record());
  EXPECT_FALSE(policy->mayDisplayAd("interstitial"));
  EXPECT_FALSE(policy->shouldDisplayAd("interstitial"));
  EXPECT_FALSE(policy->areAdsPossible());
  EXPECT_FALSE(policy->canShowMoreGames());
  EXPECT_EQ(policy->getMoreGamesBadgeNum(), "");
}

TEST_F(AdExperienceTest, ShouldWaitsForTheStartTimeThenTheShowFrequency) {
  start();
  f.h.t.advance(300000);
  EXPECT_FALSE(policy->shouldDisplayAd("interstitial"));  // strictly more than 300 s
  f.h.t.advance(1000);
  EXPECT_TRUE(policy->shouldDisplayAd("interstitial"));
  // Displayed and Dismissed are reported at the same moment, so the 120 s run from both. This wait
  // is strict like the first: exactly 120 s is too soon, 121 s is enough.
  policy->displayAd("interstitial", AdOptions{});
  f.fake("AdBuddiz").report(AdStatus::Displayed);
  f.fake("AdBuddiz").report(AdStatus::Dismissed);
  f.h.t.advance(120000);
  EXPECT_FALSE(policy->shouldDisplayAd("interstitial"));
  f.h.t.advance(1000);
  EXPECT_TRUE(policy->shouldDisplayAd("interstitial"));
  // A return after a long break starts the wait again.
  f.h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationTrueResume"}});
  EXPECT_FALSE(policy->shouldDisplayAd("interstitial"));
  // The last showing is 121 s back by now, yet the full 300 s of the start time have to pass
  // again, which is why 301 s are needed.
  f.h.t.advance(301000);
  EXPECT_TRUE(policy->shouldDisplayAd("interstitial"));
}

TEST_F(AdExperienceTest, ABannerIsReplacedEveryRefreshPeriodAndAfterATap) {
  start();
  // The group stands for the ad's picture; the policy slides it, and its y is the offset from the
  // resting place.
  f.fake("tapit").image = platform::newGroup();
  std::vector<AdResult> heard;
  policy->displayAd("banner", AdOptions{.listener = [&](const AdResult& r) { heard.push_back(r); }});
  // A copy, because later requests are added to the same list.
  const AdapterRequest first = f.fake("tapit").requests.back();
  EXPECT_EQ(first.methods, (MethodSet{DisplayMethod::Image, DisplayMethod::Sdk}));  // no web views here
  f.fake("tapit").report(AdStatus::Loaded);
  EXPECT_EQ(f.fake("tapit").requests.back().x, 160);
  EXPECT_EQ(f.fake("tapit").requests.back().y, 568);
  EXPECT_EQ(f.fake("tapit").requests.back().referencePoint, "BottomCenter");
  f.fake("tapit").report(AdStatus::Displayed);
  platform::Group& banner = *f.fake("tapit").image;
  f.h.t.advance(100);
  EXPECT_GT(banner.y, 0);  // sliding up from 50 below
  f.h.t.advance(1000);
  EXPECT_DOUBLE_EQ(banner.y, 0);

  f.journal.clear();
  // The steps so far add up to 100 + 1000 + 28800 = 29900 ms. The next 200 ms pass the 30 s mark,
  // where the slide starts, but the network is told to close only when the slide is over.
  f.h.t.advance(28800);  // 29.9 s after it showed
  EXPECT_TRUE(requests().empty());
  f.h.t.advance(200);  // 30 s: slides down 75, then closed
  EXPECT_TRUE(requests().empty());
  f.h.t.advance(300);
  EXPECT_EQ(requests(), Strings{"tapit closeAd banner"});
  EXPECT_DOUBLE_EQ(banner.y, 75);
  // The clock is now at 30700 ms, just past the new request due at 30600 ms. That leaves the old
  // banner time to slide out and close first.
  f.h.t.advance(300);  // 600 ms after the refresh: asked for again with the same placement
  EXPECT_EQ(requests(), (Strings{"tapit closeAd banner", "tapit loadAd banner"}));
  f.fake("tapit").report(AdStatus::Loaded);
  EXPECT_EQ(f.fake("tapit").requests.back().y, 568);
  f.fake("tapit").report(AdStatus::Displayed);
  f.fake("tapit").report(AdStatus::Clicked);
  f.journal.clear();
  // The journal was cleared after the click and still catches the close, so a tapped banner also
  // slides out before it is closed. The steps then reach 4900 ms with no new request and 5100 ms
  // with one: the wait after a tap is 5 s, not the refresh period.
  f.h.t.advance(400);
  EXPECT_EQ(requests(), Strings{"tapit closeAd banner"});
  f.h.t.advance(4500);
  EXPECT_EQ(requests(), Strings{"tapit closeAd banner"});
  f.h.t.advance(200);
  EXPECT_EQ(requests(), (Strings{"tapit closeAd banner", "tapit loadAd banner"}));
  // Each result reached the caller once.
  EXPECT_EQ(AdManagerFixture::statuses(heard),
            (Strings{"adAttempted", "adLoaded", "adDisplayed", "adAttempted", "adLoaded", "adDisplayed",
                     "adClicked", "adAttempted"}));
}

TEST_F(AdExperienceTest, AFailedBannerIsAskedForAgainAfterTheRefreshPeriod) {
  start();
  policy->displayAd("banner", AdOptions{});
  f.fake("tapit").report(AdStatus::Failed, "No fill");
  EXPECT_TRUE(policy->hasRefreshTimer("banner"));
  f.journal.clear();
  // 30 s of refresh period plus the 600 ms pause, with 100 ms to spare. No close is expected,
  // since the failed banner was never shown.
  f.h.t.advance(30000 + 600 + 100);
  EXPECT_EQ(requests(), Strings{"tapit loadAd banner"});
}

// The delayed re-display used to be a loose timer: a screen that closed its banner during it got a
// new banner (and its listener called) after it had gone.
TEST_F(AdExperienceTest, AScreensCloseAdStopsTheCycleInEveryPhase) {
  start();
  int heard = 0;
  policy->displayAd("banner", AdOptions{.listener = [&](const AdResult&) { ++heard; }});
  f.fake("tapit").report(AdStatus::Loaded);
  f.fake("tapit").report(AdStatus::Displayed);
  f.fake("tapit").report(AdStatus::Clicked);  // closed, new banner due in 5 s
  const int before = heard;
  policy->closeAd("banner");
  EXPECT_FALSE(policy->hasRefreshTimer("banner"));
  f.journal.clear();
  // Long enough to cover both the 5 s wait after a tap and the 30 s refresh period, so a timer
  // left over from either would show up as a request.
  f.h.t.advance(60000);
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(heard, before);
  // A request still being fetched when the screen leaves is never heard of again.
  policy->displayAd("banner");
  const int during = heard;
  policy->closeAd("banner");
  // A failure normally starts the refresh timer, as the test above shows; after closeAd it must
  // not, or the cycle would begin again on a screen that is gone.
  f.fake("tapit").report(AdStatus::Failed, "No fill");
  EXPECT_EQ(heard, during);
  EXPECT_FALSE(policy->hasRefreshTimer("banner"));
}

// The cycle used to ask again without looking: a remove-ads purchase left banners coming.
TEST_F(AdExperienceTest, ARemoveAdsPurchaseEndsTheBannerCycle) {
  start();
  policy->displayAd("banner", AdOptions{});
  f.fake("tapit").report(AdStatus::Loaded);
  f.fake("tapit").report(AdStatus::Displayed);
  // Set while a banner is on view. No event announces it, so the policy has to find out by asking
  // its callback.
  removeAds = true;
  f.journal.clear();
  // Four refresh periods, yet just one request is allowed: the close. A cycle that merely skipped
  // one turn would be caught by a later load.
  f.h.t.advance(120000);
  EXPECT_EQ(requests(), Strings{"tapit closeAd banner with its ad"});
  EXPECT_FALSE(policy->hasRefreshTimer("banner"));
}

// A network that reports no dismissal after a click used to hold its type "displayed" for the run.
TEST_F(AdExperienceTest, CloseAdClosesAnyType) {
  start();
  std::vector<AdResult> heard;
  policy->displayAd("interstitial", AdOptions{.listener = [&](const AdResult& r) { heard.push_back(r); }});
  f.fake("AdBuddiz").report(AdStatus::Displayed);
  // No Dismissed follows the click, so only the closeAd call below can free the type.
  f.fake("AdBuddiz").report(AdStatus::Clicked);
  policy->closeAd("interstitial");
  EXPECT_FALSE(f.manager->isAdDisplayedByType("interstitial"));
  policy->displayAd("interstitial", AdOptions{});
  // A type still held as displayed would get no new request, so the last journal line proves that
  // it is free again.
  EXPECT_EQ(f.journal.back(), "AdBuddiz displayAd interstitial");
}

TEST_F(AdExperienceTest, ARectangleSlidesInFromTheRightAndLeavesToTheGivenSide) {
  start();
  f.fake("Jumptap").image = platform::newGroup();
  policy->displayAd("rectangle", AdOptions{});
  f.fake("Jumptap").report(AdStatus::Loaded);
  EXPECT_EQ(f.fake("Jumptap").requests.back().x, 160);
  EXPECT_EQ(f.fake("Jumptap").requests.back().y, 284);
  f.fake("Jumptap").report(AdStatus::Displayed);
  platform::Group& rectangle = *f.fake("Jumptap").image;
  f.h.t.advance(50);
  EXPECT_GT(rectangle.x, 0);
  f.h.t.advance(500);
  EXPECT_DOUBLE_EQ(rectangle.x, 0);
  // The second argument is the side to leave to: -1 sends the rectangle left, to a negative x,
  // though it came in from the right.
  policy->closeAd("rectangle", -1);
  f.h.t.advance(100);
  // The type counts as displayed until the slide has ended, so another rectangle cannot be taken
  // for due while this one is still moving.
  EXPECT_TRUE(f.manager->isAdDisplayedByType("rectangle"));  // still leaving
  f.h.t.advance(400);
  EXPECT_LT(rectangle.x, -300);
  EXPECT_FALSE(f.manager->isAdDisplayedByType("rectangle"));
}

TEST_F(AdExperienceTest, TheMoreGamesBadgeAndWall) {
  start();
  EXPECT_TRUE(policy->canShowMoreGames());
  EXPECT_EQ(policy->getMoreGamesBadgeNum(), "1");
  // The reset time has to be exceeded: at exactly 86400 s the badge stays hidden, one second later
  // it is back.
  sinceTapped = 86400;
  EXPECT_EQ(policy->getMoreGamesBadgeNum(), "");
  sinceTapped = 86401;
  EXPECT_TRUE(policy->shouldShowMoreGamesBadge());

  testing::AdHarness::Recorder ui;
  // Recording begins before the offline attempt, so the test can show that a tap without a network
  // sends no event, only the alert.
  f.h.record("ui", ui);
  f.online = false;
  policy->showMoreGames();
  EXPECT_EQ(alerts, Strings{"no network"});
  EXPECT_TRUE(ui.events.empty());

  f.online = true;
  policy->showMoreGames();
  ASSERT_EQ(ui.events.size(), 1U);
  EXPECT_EQ(ui.events[0],
            (Record{{"name", "ui"}, {"event", "tap"}, {"type", "button"}, {"element", "More Games"}}));
  // The indicator is on as soon as showMoreGames returns; the request to the network is looked for
  // 50 ms later.
  EXPECT_EQ(indicator, std::vector<bool>{true});
  f.h.t.advance(50);
  EXPECT_EQ(f.journal.back(), "ChartBoost loadAd wall");
  // A failed wall has to switch the indicator off as well as raise the alert, or the player would
  // be left with a busy screen. The text checked is title and message, joined with ": " by the
  // fixture's callback.
  f.fake("ChartBoost").report(AdStatus::Failed, "No fill");
  EXPECT_EQ(indicator, (std::vector<bool>{true, false}));
  EXPECT_EQ(alerts.back(), "no more games: there are no more games right now.  please try again later.");
}

TEST_F(AdExperienceTest, NoBadgeWithoutAWallNetwork) {
  Record c = policyConfig();
  // Only the wall's weights go; the moreGames params stay. The entry therefore remains available
  // while the badge does not, and with the default sinceTapped the reset time cannot be the
  // reason.
  c["iPhone"]["servicePriorities"]["default"].erase("wall");
  start(c);
  EXPECT_TRUE(policy->canShowMoreGames());
  EXPECT_FALSE(policy->shouldShowMoreGamesBadge());
}

}  // namespace
}  // namespace zarnick::ads
