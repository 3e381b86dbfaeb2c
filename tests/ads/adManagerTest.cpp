/*
 * Checks how the manager takes a request through refusal, choice of network, loading, showing,
 * fallback and closing. Each test starts an AdManagerFixture with a weight table or none and sends
 * requests, and the fake networks answer when the test says so. The outcome is read in three
 * places: the results the listener hears, the "ad" events on the bus, and the journal of calls
 * made to the networks. These can differ: a network's failure during fallback is an event, but the
 * listener is not told. Time-outs are reached by advancing a manual clock.
 */
#include "ads/adManager.hpp"

#include <gtest/gtest.h>

#include "adManagerFixture.hpp"

namespace zarnick::ads {
namespace {

using testing::AdManagerFixture;
using testing::configWith;
using Strings = std::vector<std::string>;

// The weights add up to 4. A draw of 1, the default, gives Jumptap, and once it has failed tapit
// is the only one left.
const Record kBannerWeights{{"banner", {{"Jumptap", 3}, {"tapit", 1}}}};

// The checks run in a fixed order; each refusal is one result, with no record and no "ad" event.
TEST(AdManagerTest, RequestsAreCheckedInOrderAndRefusedWithOneResult) {
  // The first and third cases fail two checks at once, which shows the order: a missing
  // configuration is reported before a missing network, and unfinished start-up before an unknown
  // type.
  const struct {
    std::string name;
    bool config, online, initialize;
    std::string adType;
    std::string heard;
  } cases[] = {
      {"no config, offline", false, false, true, "banner", "adFailed No config"},
      {"offline", true, false, true, "banner", "adFailed No network"},
      {"not started, unknown type", true, true, false, "poster", "adFailed Initializing"},
      {"unknown type", true, true, true, "poster", "error Unrecognized adType"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AdManagerFixture f;
    f.online = c.online;
    f.start(c.config ? configWith(kBannerWeights) : Record(), c.initialize);
    std::vector<AdResult> heard;
    f.manager->displayAd(f.request(c.adType, heard));
    EXPECT_EQ(AdManagerFixture::statuses(heard), Strings{c.heard});
    EXPECT_TRUE(f.adEvents().empty());
    EXPECT_EQ(f.manager->getAdIdRecord(1), nullptr);
    // The last entry may be a network's start, but not a load or a display.
    EXPECT_TRUE(f.journal.empty() || f.journal.back().find("init") != std::string::npos);
  }
}

TEST(AdManagerTest, TheDrawPicksEachNetworkInProportionToItsWeight) {
  // Candidates are walked by name: Jumptap holds 1..3, tapit 4.
  const struct {
    // The draw is made only over the candidates left after filtering. A zero weight drops out, so
    // {0, 2} is drawn up to 2 and a draw of 1 already gives tapit. With nobody left there is no
    // draw at all. In the last case even weights of 5 do not help, as none of the three can serve
    // this banner.
    Record weights;
    std::int64_t draw;
    std::string picked;  // empty: no fill
  } cases[] = {{kBannerWeights, 1, "Jumptap"},
               {kBannerWeights, 3, "Jumptap"},
               {kBannerWeights, 4, "tapit"},
               {{{"banner", {{"Jumptap", 0}, {"tapit", 2}}}}, 1, "tapit"},
               {{{"banner", {{"Jumptap", 0}, {"tapit", 0}}}}, 1, ""},
               {{{"rectangle", {{"Jumptap", 1}}}}, 1, ""},
               {{{"banner", {{"inMobi", 5}, {"ChartBoost", 5}, {"AdMob", 5}}}}, 1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(record::toText(c.weights) + " draw " + std::to_string(c.draw));
    AdManagerFixture f;
    f.start(configWith(c.weights));
    f.draws = {c.draw};
    std::vector<AdResult> heard;
    f.manager->displayAd(f.request("banner", heard));
    if (c.picked.empty()) {
      EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adFailed No fill"}));
      EXPECT_EQ(f.adEvents(), Strings{"adFailed banner No fill"});
      EXPECT_TRUE(f.drawn.empty());
      continue;
    }
    const auto total = static_cast<std::int64_t>(record::number(c.weights["banner"], "Jumptap") +
                                                 record::number(c.weights["banner"], "tapit"));
    EXPECT_EQ(f.drawn, (std::vector<std::int64_t>{total}));
    // A display request for a banner starts with loadAd; the showing waits for the network's
    // Loaded report.
    EXPECT_EQ(f.journal.back(), c.picked + " loadAd banner");
    EXPECT_EQ(f.adEvents(), Strings{"adAttempted banner " + c.picked});
  }
}

TEST(AdManagerTest, AFailedNetworkIsReplacedByTheNextAndOnlyTheFinalResultIsHeard) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights));
  // Jumptap refuses at once, inside its own loadAd; tapit loads later and then shows.
  f.fake("Jumptap").onRequest = [](testing::FakeAdapter& a, const AdapterRequest&) {
    a.report(AdStatus::Failed, "No fill");
  };
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("banner", heard));
  EXPECT_EQ(f.journal, (Strings{"Jumptap loadAd banner", "tapit loadAd banner"}));
  f.fake("tapit").report(AdStatus::Loaded);
  EXPECT_EQ(f.journal.back(), "tapit displayAd banner loaded");
  f.fake("tapit").report(AdStatus::Displayed);
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adLoaded", "adDisplayed"}));
  EXPECT_EQ(f.adEvents(),
            (Strings{"adAttempted banner Jumptap", "adFailed banner Jumptap No fill",
                     "adAttempted banner tapit", "adLoaded banner tapit", "adDisplayed banner tapit"}));
  EXPECT_TRUE(f.manager->isAdDisplayedByType("banner"));
  // The first draw is over 3 + 1 = 4. Jumptap is then out for this request, so the second is over
  // tapit's 1 alone.
  EXPECT_EQ(f.drawn, (std::vector<std::int64_t>{4, 1}));
}

TEST(AdManagerTest, OneTimeOutCoversEveryFallback) {
  AdManagerFixture f;
  // Names are walked with capitals first: Jumptap, madvertise, tapit. The failures come at 1 s and
  // 2 s. A timer restarted for tapit would run until 7 s, but the single one ends the request at 5
  // s, between the checks at 4.9 s and 5.1 s.
  f.start(configWith({{"banner", {{"Jumptap", 1}, {"tapit", 1}, {"madvertise", 1}}}}, {{"banner", 5}}));
  std::vector<AdResult> heard;
  f.manager->loadAd(f.request("banner", heard));
  f.h.t.advance(1000);
  f.fake("Jumptap").report(AdStatus::Failed, "No fill");
  f.h.t.advance(1000);
  f.fake("madvertise").report(AdStatus::Failed, "Image failed");
  f.h.t.advance(2900);
  EXPECT_EQ(AdManagerFixture::statuses(heard), Strings{"adAttempted"});
  f.h.t.advance(200);  // 5 s after the request, on its third network
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adFailed Timeout"}));
  EXPECT_TRUE(f.manager->isAdClosedOrFailed(1));
  // The third network's load comes late: released, never heard.
  f.fake("tapit").report(AdStatus::Loaded);
  EXPECT_EQ(f.journal.back(), "tapit unloadAd banner with its data");
  EXPECT_EQ(heard.size(), 2U);
  EXPECT_FALSE(f.manager->isAdLoadedByType("banner"));
  // The failed record goes after five minutes; a new request is accepted meanwhile.
  f.h.t.advance(AdManager::kFailedRecordLifetimeMs);
  EXPECT_EQ(f.manager->getAdIdRecord(1), nullptr);
}

TEST(AdManagerTest, ATimeOutOfZeroNeverFailsARequest) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights, {{"banner", 0}}));
  std::vector<AdResult> heard;
  f.manager->loadAd(f.request("banner", heard));
  // Ten minutes pass with no answer; the request is still open, and the load is accepted when it
  // comes.
  f.h.t.advance(600000);
  EXPECT_EQ(AdManagerFixture::statuses(heard), Strings{"adAttempted"});
  f.fake("Jumptap").report(AdStatus::Loaded);
  EXPECT_TRUE(f.manager->isAdLoadedByType("banner"));
}

TEST(AdManagerTest, APreloadedAdIsShownByTheLaterDisplayWithoutChecks) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights, {{"banner", 5}}));
  std::vector<AdResult> loading;
  f.manager->loadAd(f.request("banner", loading));
  f.fake("Jumptap").report(AdStatus::Loaded);
  EXPECT_EQ(AdManagerFixture::statuses(loading), (Strings{"adAttempted", "adLoaded"}));
  // Closing a loaded ad leaves it loaded.
  f.manager->closeAd("banner");
  EXPECT_TRUE(f.manager->isAdLoadedByType("banner"));
  f.online = false;      // no check runs for a loaded ad
  f.h.t.advance(10000);  // nor a time-out
  std::vector<AdResult> showing;
  // The display takes over the record that loadAd left behind: nothing is loaded again, and
  // reports now go to this request's listener.
  f.manager->displayAd(f.request("banner", showing));
  const AdapterRequest& show = f.fake("Jumptap").requests.back();
  EXPECT_EQ(f.journal.back(), "Jumptap displayAd banner loaded");
  EXPECT_EQ(std::any_cast<std::string>(show.data), "Jumptap creative");
  EXPECT_EQ(show.x, -10);  // the visible area's top left when no point is named
  EXPECT_EQ(show.y, 5);
  f.fake("Jumptap").report(AdStatus::Displayed);
  f.fake("Jumptap").report(AdStatus::Clicked);
  EXPECT_EQ(AdManagerFixture::statuses(showing), (Strings{"adDisplayed", "adClicked"}));
  EXPECT_EQ(loading.size(), 2U);  // the earlier listener hears no more
  EXPECT_TRUE(f.manager->isAdDisplayedByType("banner"));
}

TEST(AdManagerTest, APreloadedAdThatFailsToShowFailsTheRequestWithoutFallback) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights));
  std::vector<AdResult> heard;
  f.manager->loadAd(f.request("banner", heard));
  f.fake("Jumptap").report(AdStatus::Loaded);
  std::vector<AdResult> showing;
  f.manager->displayAd(f.request("banner", showing));
  f.fake("Jumptap").report(AdStatus::Failed, "WebView error");
  // tapit still has weight 1 but is not tried: falling back belongs to fetching an ad, and this
  // one had already been reported as loaded.
  EXPECT_EQ(AdManagerFixture::statuses(showing), Strings{"adFailed WebView error"});
  EXPECT_TRUE(f.manager->isAdClosedOrFailed(1));
  EXPECT_EQ(f.journal.back(), "Jumptap displayAd banner loaded");  // no other network tried
  f.h.t.advance(AdManager::kFailedRecordLifetimeMs + 1000);
  EXPECT_NE(f.manager->getAdIdRecord(1), nullptr);  // kept: it did not fail in the request core
}

TEST(AdManagerTest, ALoadRequestNeverPicksANetworkThatCannotPreload) {
  AdManagerFixture f;
  f.start(configWith({{"interstitial", {{"PlayHaven", 5}, {"ChartBoost", 1}}}}));
  std::vector<AdResult> heard;
  f.manager->loadAd(f.request("interstitial", heard));
  // PlayHaven's 5 is left out of the total, so the draw is up to 1 and not 6.
  EXPECT_EQ(f.drawn, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(f.journal.back(), "ChartBoost loadAd interstitial");
  // A display request to a network that cannot preload is shown at once.
  f.fake("ChartBoost").report(AdStatus::Failed, "No fill");
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adFailed No fill"}));
  std::vector<AdResult> shown;
  f.draws = {6};  // ChartBoost holds 1, PlayHaven 2..6
  f.manager->displayAd(f.request("interstitial", shown));
  EXPECT_EQ(f.drawn.back(), 6);
  EXPECT_EQ(f.journal.back(), "PlayHaven displayAd interstitial");
}

TEST(AdManagerTest, ASecondRequestIsAbortedUnlessItReplacesTheShownAd) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights));
  std::vector<AdResult> first, second, third;
  f.manager->displayAd(f.request("banner", first));
  // A request of the same type is still loading, so this one is refused with a single result. The
  // same happens once the ad is shown, unless replace is set.
  f.manager->displayAd(f.request("banner", second));
  EXPECT_EQ(AdManagerFixture::statuses(second), Strings{"adAborted"});
  f.fake("Jumptap").report(AdStatus::Loaded);
  f.fake("Jumptap").report(AdStatus::Displayed);
  f.manager->displayAd(f.request("banner", second));
  EXPECT_EQ(AdManagerFixture::statuses(second), (Strings{"adAborted", "adAborted"}));
  AdRequest replacing = f.request("banner", third);
  replacing.replace = true;
  f.manager->displayAd(std::move(replacing));
  EXPECT_EQ(AdManagerFixture::statuses(third), Strings{"adAttempted"});
  // The shown ad is closed, with its own reference, before the new load begins, so the two banners
  // do not overlap.
  EXPECT_EQ(f.journal, (Strings{"Jumptap loadAd banner", "Jumptap displayAd banner loaded",
                                "Jumptap closeAd banner with its ad", "Jumptap loadAd banner"}));
  EXPECT_TRUE(f.manager->isAdClosedOrFailed(1));
}

// A late dismissal used to close whatever ad of the type was on screen, a newer one included.
TEST(AdManagerTest, LateResultsOfAClosedRequestChangeNothing) {
  AdManagerFixture f;
  f.start(configWith({{"interstitial", {{"AdBuddiz", 1}}}, {"banner", {{"tapit", 1}}}}));
  std::vector<AdResult> first, second;
  f.manager->displayAd(f.request("interstitial", first));
  // A copy, because the next request to this fake may move the stored ones. It still carries the
  // first request's adID and callback.
  const AdapterRequest old = f.fake("AdBuddiz").requests.back();
  f.fake("AdBuddiz").report(AdStatus::Displayed, "", &old);
  f.manager->closeAd("interstitial");
  f.manager->displayAd(f.request("interstitial", second));
  f.fake("AdBuddiz").report(AdStatus::Displayed);
  const std::size_t before = f.journal.size();
  const std::size_t eventsBefore = f.events.events.size();
  // On a live request these would have an effect: a dismissal closes the ad and a failure moves on
  // to another network, for instance. With the old adID they must leave the newer ad, the journal
  // and the events as they were.
  for (AdStatus late :
       {AdStatus::Dismissed, AdStatus::Clicked, AdStatus::Rewarded, AdStatus::Failed, AdStatus::Displayed}) {
    f.fake("AdBuddiz").report(late, "late", &old);
  }
  EXPECT_TRUE(f.manager->isAdDisplayedByType("interstitial"));
  EXPECT_EQ(f.journal.size(), before);  // nothing closed, nothing tried
  EXPECT_EQ(f.events.events.size(), eventsBefore);
  EXPECT_EQ(AdManagerFixture::statuses(first), (Strings{"adAttempted", "adDisplayed"}));
  EXPECT_EQ(AdManagerFixture::statuses(second), (Strings{"adAttempted", "adDisplayed"}));
  // A result of a request still being fetched but closed meanwhile is dropped too.
  f.manager->displayAd(f.request("banner", first));
  f.manager->closeAd("banner");
  f.fake("tapit").report(AdStatus::Displayed);
  EXPECT_FALSE(f.manager->isAdDisplayedByType("banner"));
  EXPECT_EQ(first.back().status, AdStatus::Attempted);
}

TEST(AdManagerTest, AReportFromANetworkTheRequestHasMovedPastIsIgnored) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights));
  std::vector<AdResult> heard;
  f.manager->loadAd(f.request("banner", heard));
  const AdapterRequest jumptap = f.fake("Jumptap").requests.back();
  f.fake("Jumptap").report(AdStatus::Failed, "No fill", &jumptap);
  f.fake("Jumptap").report(AdStatus::Loaded, "", &jumptap);  // changes its mind, too late
  // The request is now waiting on tapit, so Jumptap's creative has no use and is handed back,
  // while tapit's load still completes the request.
  EXPECT_EQ(f.journal.back(), "Jumptap unloadAd banner with its data");
  EXPECT_FALSE(f.manager->isAdLoadedByType("banner"));
  f.fake("tapit").report(AdStatus::Loaded);
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adLoaded"}));
  EXPECT_EQ(heard.back().serviceName, "tapit");
}

TEST(AdManagerTest, AFailureWhileShownClosesTheAdBeforeTheNextNetwork) {
  AdManagerFixture f;
  f.start(configWith({{"interstitial", {{"AdBuddiz", 1}, {"Vungle", 1}}}}));
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  f.fake("AdBuddiz").report(AdStatus::Displayed);
  // The close comes before the next request, so the failed ad is gone when Vungle is asked. The
  // listener hears no failure, just a second adDisplayed for the replacement.
  f.fake("AdBuddiz").report(AdStatus::Failed, "Playback error");
  EXPECT_EQ(f.journal,
            (Strings{"AdBuddiz displayAd interstitial", "AdBuddiz closeAd interstitial with its ad",
                     "Vungle displayAd interstitial"}));
  f.fake("Vungle").report(AdStatus::Displayed);
  f.fake("Vungle").report(AdStatus::Dismissed);
  EXPECT_EQ(AdManagerFixture::statuses(heard),
            (Strings{"adAttempted", "adDisplayed", "adDisplayed", "adDismissed"}));
  EXPECT_EQ(f.journal.back(), "Vungle closeAd interstitial with its ad");
  EXPECT_TRUE(f.manager->isAdClosedOrFailed(1));
}

TEST(AdManagerTest, DismissAdTellsTheListenerAndCloses) {
  AdManagerFixture f;
  f.start(configWith({{"interstitial", {{"AdBuddiz", 1}}}}));
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  f.fake("AdBuddiz").report(AdStatus::Displayed);
  // Here the app dismisses the ad, with no report from the network: the manager makes the result
  // itself and fills in the network's name.
  f.manager->dismissAd("interstitial");
  EXPECT_EQ(heard.back().status, AdStatus::Dismissed);
  EXPECT_EQ(heard.back().serviceName, "AdBuddiz");
  EXPECT_EQ(f.journal.back(), "AdBuddiz closeAd interstitial with its ad");
  EXPECT_EQ(f.adEvents().back(), "adDismissed interstitial AdBuddiz");
}

TEST(AdManagerTest, ClosingWithoutAConfigurationDoesNothing) {
  AdManagerFixture f;
  f.start(Record());
  f.manager->closeAd("banner");
  EXPECT_FALSE(f.h.t.log().contains("requested to be closed"));
}

// Requests before the start-up finished used to start a discovery each, and a second start doubled
// every network's start and resume hook.
TEST(AdManagerTest, RequestsBeforeStartUpFinishedStartOneDiscoveryAndNetworksStartOnce) {
  // Declared before the fixture so that it outlives the manager, which is given a pointer to it.
  testing::LaterUserAgent userAgent;
  // With web views the manager has to learn the user agent first, so start-up stays open until
  // pending is called.
  AdManagerFixture f("iphone-640x1136", {.hasWebViews = true});
  f.fake("ChartBoost").withResume = true;
  f.start(configWith(kBannerWeights), true, &userAgent);
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("banner", heard));
  f.manager->displayAd(f.request("banner", heard));
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adFailed Initializing", "adFailed Initializing"}));
  EXPECT_EQ(userAgent.discoveries, 1);
  userAgent.pending("Mozilla/5.0 (test)");
  EXPECT_TRUE(f.manager->isInitialized());
  EXPECT_EQ(f.manager->userAgent(), "Mozilla/5.0 (test)");
  // A second initialize must not start anything again: the init counts stay at 1, and ChartBoost's
  // resume hook runs once, not twice, on the resume event.
  f.manager->initialize(f.params());
  f.manager->displayAd(f.request("banner", heard));
  EXPECT_EQ(userAgent.discoveries, 1);
  for (const auto& [name, fake] : f.fakes) {
    EXPECT_EQ(fake->inits, name == "inMobi" ? 0 : 1) << name;
  }
  f.h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  EXPECT_EQ(f.fake("ChartBoost").resumes, 1);
  // The two refused requests used up no ad ID, so the first accepted one has ID 1.
  EXPECT_EQ(f.manager->getAdIdRecord(1)->adType, "banner");  // the ad IDs count on
}

TEST(AdManagerTest, WithoutWebViewsNoRequestAsksForHtml) {
  AdManagerFixture f;
  f.start(configWith({{"banner", {{"inneractive", 1}, {"Jumptap", 1}}}}));
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("banner", heard));
  // inneractive drops out, which leaves a total of 1 where both networks would make 2.
  EXPECT_EQ(f.drawn, (std::vector<std::int64_t>{1}));  // inneractive shows only HTML
  EXPECT_EQ(f.fake("Jumptap").requests.back().methods, (MethodSet{DisplayMethod::Image, DisplayMethod::Sdk}));
  EXPECT_FALSE(f.manager->canDisplayAdByType("rectangle"));
  EXPECT_TRUE(f.manager->canDisplayAdByType("banner"));
}

TEST(AdManagerTest, NetworksStartOnlyWhereUsableAndSupported) {
  AdManagerFixture f("android-phone", {.osVersion = "3.2"});
  // A network needs an ID as well as support for the platform and OS version; taking tapit's ID
  // away keeps it from starting.
  f.ids["Android"].erase("tapit");
  f.start(configWith(kBannerWeights));
  Strings started;
  // The counters are read because start clears the journal. The map is ordered by name with
  // capitals first, as in the expected list.
  for (const auto& [name, fake] : f.fakes) {
    if (fake->inits > 0) {
      started.push_back(name);
    }
  }
  EXPECT_EQ(started, (Strings{"AdBuddiz", "AppLeads", "ChartBoost", "Jumptap", "Kiip", "Millennial",
                              "NativeX", "inneractive", "madvertise"}));
}

TEST(AdManagerTest, DemographicsAreKeptButEmailAndBirthdayNeverLogged) {
  AdManagerFixture f;
  f.start(configWith(kBannerWeights));
  f.manager->setDemographics(
      {.gender = "female", .age = 31, .birthday = "03/14/1995", .email = "ann@example.org"});
  // Fields left out keep their earlier values, so only the age changes here.
  f.manager->setDemographics({.age = 32});
  EXPECT_EQ(f.manager->demographics().gender, "female");
  EXPECT_EQ(f.manager->demographics().age, 32);
  EXPECT_EQ(f.manager->demographics().email, "ann@example.org");
  EXPECT_TRUE(f.h.t.log().contains("Setting user demographic\tgender\tfemale"));
  for (const std::string& line : f.h.t.log().lines()) {
    EXPECT_EQ(line.find("ann@example.org"), std::string::npos) << line;
    // Searching for the year alone also catches a birthday logged in another format.
    EXPECT_EQ(line.find("1995"), std::string::npos) << line;
  }
}

TEST(AdManagerTest, TheIpAddressCountsOnlyAsAnIpLiteralWithStatus200) {
  // A trailing newline is trimmed, but the rest of the body must be one IPv4 or IPv6 address and
  // nothing else: markup around it or a further line makes it no answer. A good address with
  // status 500 is refused as well.
  const struct {
    int status;
    std::string body;
    std::optional<std::string> ip;
  } cases[] = {{200, "203.0.113.7\n", "203.0.113.7"},
               {200, "2001:db8::1", "2001:db8::1"},
               {500, "203.0.113.7", std::nullopt},
               {404, "<html>not found</html>", std::nullopt},
               {200, "<html>203.0.113.7</html>", std::nullopt},
               {200, "203.0.113.7\r\nX-Evil: 1", std::nullopt},
               {200, "", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    testkit::HttpServer server;
    server.reply("/scripts/getip.php", {c.status, c.body});
    AdManagerFixture f;
    // Must be set before start, which reads it through params().
    f.ipScript = server.url("/scripts/getip.php");
    f.start(configWith(kBannerWeights));
    // The request goes to a real local server, so the test pumps until the server has seen it and
    // nothing is in flight. Only then does an absent address mean a refused answer and not one
    // still on its way.
    ASSERT_TRUE(f.h.t.pumpUntil(
        [&] { return f.h.t.runtime().http().inFlight() == 0 && server.receivedCount() == 1; }));
    f.h.t.advance(100);
    EXPECT_EQ(f.manager->ipAddress(), c.ip);
    if (c.ip) {
      // A resume forgets it until the new answer comes.
      f.h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
      // Checked before any pumping, so the old address has to be dropped inside the dispatch. The
      // second fetch then brings the server's total to two.
      EXPECT_FALSE(f.manager->ipAddress().has_value());
      ASSERT_TRUE(f.h.t.pumpUntil([&] { return f.manager->ipAddress().has_value(); }));
      EXPECT_EQ(server.receivedCount(), 2U);
    }
  }
}

}  // namespace
}  // namespace zarnick::ads
