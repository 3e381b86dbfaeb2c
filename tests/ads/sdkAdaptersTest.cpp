/*
 * Runs the ChartBoost, AdBuddiz, Kiip and PlayHaven adapters under the ad manager, with scripted
 * packages in place of the plug-ins. A request goes from the manager through an adapter into a
 * package, which records the call; the test then plays the plug-in's event back through the stored
 * listener, or over the bus for AdBuddiz, and reads the results the request heard. Time moves by
 * f.h.t.advance, which makes the adapters' delays testable to the millisecond. Every test calls
 * start() first, since it registers the adapters and initializes the manager.
 */
#include "ads/sdkAdapters.hpp"

#include <gtest/gtest.h>

#include "adManagerFixture.hpp"

namespace zarnick::ads {
namespace {

using testing::AdManagerFixture;
using testing::configWith;
using Strings = std::vector<std::string>;

// One listener, handed over at start, serves all ad types, and the event's type tells them apart.
// Emitting before start would call an empty std::function, which throws.
struct ScriptedChartBoost : ChartBoostPackage {
  void start(const std::string& appID, const std::string& signature,
             std::function<void(const Event&)> l) override {
    calls.push_back("start " + appID + " " + signature);
    listener = std::move(l);
  }
  // The signature passed with a session restart is not recorded, so tests can check the app id
  // alone here.
  void startSession(const std::string& appID, const std::string&) override {
    calls.push_back("session " + appID);
  }
  void cache(const std::string& type) override { calls.push_back("cache " + type); }
  void show(const std::string& type) override { calls.push_back("show " + type); }
  // The info value carries the amount of a reward; other events leave it null.
  void emit(const std::string& type, const std::string& response, const Record& info = nullptr) {
    listener({.type = type, .response = response, .info = info});
  }
  Strings calls;
  std::function<void(const Event&)> listener;
};

// Has no listener, because this plug-in's events arrive on the bus under the name "AdBuddizEvent".
// A test sets ready to false to play a network that has no ad.
struct ScriptedAdBuddiz : AdBuddizPackage {
  void setPublisherKey(const std::string& platform, const std::string& key) override {
    calls.push_back("key " + platform + " " + key);
  }
  void cacheAds() override { calls.push_back("cache"); }
  [[nodiscard]] bool isReadyToShowAd() const override { return ready; }
  void showAd() override { calls.push_back("show"); }
  Strings calls;
  bool ready = true;
};

// The listener comes with each moment and replaces the one before, so emit speaks to the latest
// request. The optional start record lets a test tell "never started" from "started with empty
// values".
struct ScriptedKiip : KiipPackage {
  void start(const Start& s) override { started = s; }
  void saveMoment(const Moment& m, std::function<void(const Event&)> l) override {
    moments.push_back(m);
    listener = std::move(l);
  }
  void emit(const std::string& phase, const std::string& error = "") {
    listener({.phase = phase, .errorDescription = error});
  }
  std::optional<Start> started;
  std::vector<Moment> moments;
  std::function<void(const Event&)> listener;
};

struct ScriptedPlayHaven : PlayHavenPackage {
  void start(std::function<void(const Record&)> h, const std::string& token,
             const std::string& secret) override {
    handler = std::move(h);
    calls.push_back("start " + token + " " + secret);
  }
  // The suffix " now" makes the flag visible in the recorded text, so a request without it would
  // fail the comparison.
  void contentRequest(const std::string& placement, bool now) override {
    calls.push_back("content " + placement + (now ? " now" : ""));
  }
  // An empty data argument leaves the key out of the event altogether, which is how the tests play
  // a dismissal that gives no reason.
  void emit(const std::string& status, const std::string& data = "") {
    Record event{{"status", status}};
    if (!data.empty()) {
      event["data"] = data;
    }
    handler(event);
  }
  Strings calls;
  std::function<void(const Record&)> handler;
};

class SdkAdaptersTest : public ::testing::Test {
 protected:
  // The simulator flag is set in the constructor so that it is in place before start() makes the
  // adapters and initializes the manager.
  explicit SdkAdaptersTest(bool simulator = false) : f("iphone-640x1136") {
    f.device.isSimulator = simulator;
  }

  // Gives ids to all four networks but priorities to ChartBoost and Kiip alone. Tests of AdBuddiz
  // and PlayHaven therefore save a configuration of their own after calling this.
  void start() {
    f.ids["iPhone"]["ChartBoost"] = {{"AppID", "cb-app"}, {"Signature", "cb-signature"}};
    f.ids["iPhone"]["AdBuddiz"] = {{"AppID", "ab-key"}};
    f.ids["iPhone"]["Kiip"] = {{"Key", "kiip-key"}, {"Secret", "kiip-secret"}};
    f.ids["iPhone"]["PlayHaven"] = {{"AppID", "ph-token"}, {"Secret", "ph-secret"}};
    Record config = configWith({{"interstitial", {{"ChartBoost", 1}}},
                                {"virtualReward", {{"ChartBoost", 1}}},
                                {"wall", {{"ChartBoost", 1}}},
                                {"realReward", {{"Kiip", 1}}}});
    // Copies the default priorities to the US entry, so a lookup by that country finds the same
    // networks as one that falls back to the default.
    config["iPhone"]["servicePriorities"]["US"] =
        config["iPhone"]["servicePriorities"]["default"];  // simulator
    f.start(config, false);
    const SdkAdapterServices services{*f.manager, f.h.t.timers(), f.h.t.bus(), f.h.logger};
    f.registry.setAdapter("ChartBoost", std::make_shared<ChartBoostAdapter>(services, chartBoost));
    f.registry.setAdapter("AdBuddiz", std::make_shared<AdBuddizAdapter>(services, adBuddiz));
    f.registry.setAdapter("Kiip", std::make_shared<KiipAdapter>(services, kiip));
    f.registry.setAdapter("PlayHaven", std::make_shared<PlayHavenAdapter>(services, playHaven));
    // Set before initialize because Kiip takes the demographics in its start call; given later,
    // they would miss it.
    f.manager->setDemographics({.gender = "male", .birthday = "01/02/1990", .email = "bo@example.org"});
    f.manager->initialize(f.params());
  }
  std::vector<std::string> heardOf(const std::vector<AdResult>& heard) const {
    return AdManagerFixture::statuses(heard);
  }

  AdManagerFixture f;
  ScriptedChartBoost chartBoost;
  ScriptedAdBuddiz adBuddiz;
  ScriptedKiip kiip;
  ScriptedPlayHaven playHaven;
};

TEST_F(SdkAdaptersTest, ChartBoostStartsWithItsIdsAndRestartsItsSessionOnResume) {
  start();
  EXPECT_EQ(chartBoost.calls.front(), "start cb-app cb-signature");
  // The adapter follows the app's life through system events on the bus, so a resume needs no call
  // from the manager.
  f.h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});
  EXPECT_EQ(chartBoost.calls.back(), "session cb-app");
}

// Every row of the event table, on a rewarded video: loaded once per cache, shown, rewarded, closed.
TEST_F(SdkAdaptersTest, ChartBoostEventsOfARewardedVideo) {
  start();
  std::vector<AdResult> loading;
  // The adapter translates the manager's ad types for the plug-in: "virtualReward" becomes
  // "rewardedVideo" and "wall" becomes "moreApps", while "interstitial" keeps its name.
  f.manager->loadAd(f.request("virtualReward", loading));
  EXPECT_EQ(chartBoost.calls.back(), "cache rewardedVideo");
  chartBoost.emit("rewardedVideo", "cached");
  // At 50 ms the 100 ms delay is still running, so nothing new is heard; the next step brings the
  // total to 150 ms.
  f.h.t.advance(50);
  EXPECT_EQ(heardOf(loading), Strings{"adAttempted"});
  f.h.t.advance(100);  // reported 100 ms after the plug-in's event
  EXPECT_EQ(heardOf(loading), (Strings{"adAttempted", "adLoaded"}));
  chartBoost.emit("rewardedVideo", "cached");  // the same cached ad again: not reported
  f.h.t.advance(200);
  EXPECT_EQ(loading.size(), 2U);

  std::vector<AdResult> showing;
  // The ad is already loaded, so this request hears neither adAttempted nor adLoaded and its
  // results begin with adDisplayed.
  f.manager->displayAd(f.request("virtualReward", showing));
  EXPECT_EQ(chartBoost.calls.back(), "show rewardedVideo");
  // Leaves no result of its own: the single adDisplayed expected below comes from "didDisplay".
  chartBoost.emit("rewardedVideo", "willDisplay");
  chartBoost.emit("rewardedVideo", "didDisplay");
  chartBoost.emit("rewardedVideo", "reward", 10);
  chartBoost.emit("rewardedVideo", "closed");
  // The close has been emitted but is held back, so the reward is still the last result and its
  // amount can be read from back().
  EXPECT_EQ(heardOf(showing), (Strings{"adDisplayed", "adRewarded"}));
  EXPECT_EQ(showing.back().amount, 10);
  // 700 ms is short of the 750 ms delay; the further 100 ms brings the total to 800 and lets the
  // close through.
  f.h.t.advance(700);
  EXPECT_EQ(showing.size(), 2U);
  f.h.t.advance(100);  // the close 750 ms after the plug-in's event, after the reward too
  EXPECT_EQ(heardOf(showing), (Strings{"adDisplayed", "adRewarded", "adDismissed"}));
  EXPECT_FALSE(f.manager->isAdDisplayedByType("virtualReward"));

  // After the close, the next cached ad of the type is reported again.
  std::vector<AdResult> next;
  // The close has to clear the mark that suppressed the repeated "cached" event earlier. If it
  // stayed set, this request would never hear adLoaded.
  f.manager->loadAd(f.request("virtualReward", next));
  chartBoost.emit("rewardedVideo", "cached");
  f.h.t.advance(150);
  EXPECT_EQ(heardOf(next), (Strings{"adAttempted", "adLoaded"}));
}

// A click used to end the adapter's reports, so the close never came and the type stayed displayed.
TEST_F(SdkAdaptersTest, AChartBoostInterstitialClickedThenClosedReportsBoth) {
  start();
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  EXPECT_EQ(chartBoost.calls.back(), "cache interstitial");  // it preloads, then shows
  chartBoost.emit("interstitial", "cached");
  // Passes the 100 ms delay of the load report, after which the waiting display request goes on to
  // show the ad.
  f.h.t.advance(150);
  EXPECT_EQ(chartBoost.calls.back(), "show interstitial");
  chartBoost.emit("interstitial", "didDisplay");
  chartBoost.emit("interstitial", "clicked");
  chartBoost.emit("interstitial", "closed");
  // Passes the 750 ms delay of the close. The click was reported before it and must not stop it.
  f.h.t.advance(800);
  EXPECT_EQ(heardOf(heard), (Strings{"adAttempted", "adLoaded", "adDisplayed", "adClicked", "adDismissed"}));
  EXPECT_FALSE(f.manager->isAdDisplayedByType("interstitial"));
}

TEST_F(SdkAdaptersTest, AChartBoostFailureAndLateEvents) {
  start();
  std::vector<AdResult> heard;
  f.manager->loadAd(f.request("wall", heard));
  EXPECT_EQ(chartBoost.calls.back(), "cache moreApps");
  chartBoost.emit("moreApps", "failed");
  // No time is advanced here: unlike "cached" and "closed", a failure is reported at once.
  EXPECT_EQ(heardOf(heard), (Strings{"adAttempted", "adFailed No fill"}));
  // Entry 0 is the attempt and entry 1 the network's own failure, which names ChartBoost. The
  // request's listener hears the reason without the network.
  EXPECT_EQ(f.adEvents()[1], "adFailed wall ChartBoost No fill");
  // A request closed while the plug-in fetches hears nothing of it later.
  std::vector<AdResult> closed;
  f.manager->loadAd(f.request("interstitial", closed));
  f.manager->closeAd("interstitial");
  chartBoost.emit("interstitial", "cached");
  // Waits twice the 100 ms report delay, so a report that was merely postponed would show up in
  // the check below.
  f.h.t.advance(200);
  EXPECT_EQ(heardOf(closed), Strings{"adAttempted"});
}

TEST_F(SdkAdaptersTest, AdBuddizShowsWhenReadyAndReportsTheCloseAfterAClick) {
  f.ids["iPhone"]["AdBuddiz"] = {{"AppID", "ab-key"}};
  Record c = configWith({{"interstitial", {{"AdBuddiz", 1}}}});
  start();
  // The platform reaches the plug-in as "iOS" although the ids are kept under "iPhone". Caching
  // begins at start, before any request.
  EXPECT_EQ(adBuddiz.calls, (Strings{"key iOS ab-key", "cache"}));
  // The configuration of this test names AdBuddiz alone.
  f.h.storage.save({.filename = "ad_config.txt", .data = c});
  // Initializing the configuration again makes it take up the file just saved; the priorities
  // given in start() would otherwise stay in force.
  f.adConfig->initialize({.url = "http://127.0.0.1:9", .version = "1.7.1"});

  // Without a ready ad the request fails immediately, with no wait on the clock.
  adBuddiz.ready = false;
  std::vector<AdResult> none;
  f.manager->displayAd(f.request("interstitial", none));
  EXPECT_EQ(heardOf(none), (Strings{"adAttempted", "adFailed No fill"}));

  adBuddiz.ready = true;
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  // The show call is deferred: after 50 ms the last call is still the cache from start, and after
  // 150 ms in all it is "show".
  f.h.t.advance(50);
  EXPECT_EQ(adBuddiz.calls.back(), "cache");
  f.h.t.advance(100);
  EXPECT_EQ(adBuddiz.calls.back(), "show");
  // Four events give three results, since "didCacheAd" is not reported. With adAttempted that
  // makes the four statuses expected below.
  for (const char* value : {"didCacheAd", "didShowAd", "didClick", "didHideAd"}) {
    f.h.t.bus().dispatch(Record{{"name", "AdBuddizEvent"}, {"value", value}});
  }
  EXPECT_EQ(heardOf(heard), (Strings{"adAttempted", "adDisplayed", "adClicked", "adDismissed"}));
  f.h.t.advance(20);
  f.h.t.bus().dispatch(Record{{"name", "AdBuddizEvent"}, {"value", "didShowAd"}});  // no one listens now
  EXPECT_EQ(heard.size(), 4U);

  std::vector<AdResult> failing;
  f.manager->displayAd(f.request("interstitial", failing));
  // Lets the deferred show call happen first, so the failure arrives for an ad that was really
  // asked for.
  f.h.t.advance(150);
  f.h.t.bus().dispatch(Record{{"name", "AdBuddizEvent"}, {"value", "didFailToShowAd"}});
  EXPECT_EQ(heardOf(failing), (Strings{"adAttempted", "adFailed No fill"}));
}

TEST_F(SdkAdaptersTest, KiipStartsWithTheDemographicsAndReportsEachPhase) {
  start();
  ASSERT_TRUE(kiip.started.has_value());
  EXPECT_EQ(kiip.started->appKey, "kiip-key");
  EXPECT_EQ(kiip.started->email, "bo@example.org");
  EXPECT_EQ(kiip.started->birthday, "01/02/1990");
  EXPECT_EQ(kiip.started->gender, "male");
  EXPECT_EQ(kiip.started->alias, "game_player");
  // The address was handed to the plug-in above, but personal data must not appear in any log
  // line.
  for (const std::string& line : f.h.t.log().lines()) {
    EXPECT_EQ(line.find("bo@example.org"), std::string::npos);
  }
  AdRequest request = [&] {
    AdRequest r{.adType = "realReward"};
    // The custom table carries the moment's name and value through the manager to the adapter,
    // which copies them into the moment it saves.
    r.custom = {{"momentName", "Pack Complete"}, {"value", 3}};
    return r;
  }();
  std::vector<AdResult> heard;
  request.listener = [&](const AdResult& r) { heard.push_back(r); };
  f.manager->displayAd(request);
  ASSERT_EQ(kiip.moments.size(), 1U);
  EXPECT_EQ(kiip.moments[0].momentName, "Pack Complete");
  EXPECT_EQ(kiip.moments[0].value, 3);
  kiip.emit("shown");
  kiip.emit("dismissed");
  EXPECT_EQ(heardOf(heard), (Strings{"adAttempted", "adDisplayed", "adDismissed"}));

  std::vector<AdResult> failed;
  f.manager->displayAd(f.request("realReward", failed));
  EXPECT_FALSE(kiip.moments.back().momentName.has_value());  // no moment name in the request
  kiip.emit("error", "Moment not found");
  // The last entry closes the request as a whole, so the network's own failure, with its name and
  // reason, is the one before it.
  EXPECT_EQ(f.adEvents()[f.adEvents().size() - 2], "adFailed realReward Kiip Moment not found");
  std::vector<AdResult> empty;
  f.manager->displayAd(f.request("realReward", empty));
  // This phase brings no error text, so the adapter supplies "No fill" itself, where "error"
  // passes the plug-in's description on.
  kiip.emit("noPoptart");
  EXPECT_EQ(f.adEvents()[f.adEvents().size() - 2], "adFailed realReward Kiip No fill");
}

TEST_F(SdkAdaptersTest, PlayHavenContentEventsByStatus) {
  start();
  EXPECT_EQ(playHaven.calls.front(), "start ph-token ph-secret");
  // PlayHaven alone serves the wall in this test.
  Record c = configWith({{"wall", {{"PlayHaven", 1}}}, {"interstitial", {{"PlayHaven", 1}}}});
  f.h.storage.save({.filename = "ad_config.txt", .data = c});
  f.adConfig->initialize({.url = "http://127.0.0.1:9", .version = "1.7.1"});
  // A dismissal can mean two things, told apart by the type inside its JSON data. A triggered
  // dismiss of the content unit closes a shown ad, while a no-content dismiss, or one without
  // data, counts as a failure. The first two events of the wall row give no result of their own.
  const struct {
    std::string adType, placement;
    std::vector<std::pair<std::string, std::string>> events;
    Strings heard;
  } cases[] = {
      {"wall",
       "more_games",
       {{"requestWillGetContent", ""},
        {"contentWillDisplay", ""},
        {"contentDidDisplay", ""},
        {"contentDidDismissWithType", R"({"type":"PHPublisherContentUnitTriggeredDismiss"})"}},
       {"adAttempted", "adDisplayed", "adDismissed"}},
      {"interstitial",
       "interstitial",
       {{"contentDidDismissWithType", R"({"type":"PHPublisherNoContentTriggeredDismiss"})"}},
       {"adAttempted", "adFailed No fill"}},
      {"interstitial",
       "interstitial",
       {{"contentDidDismissWithType", ""}},
       {"adAttempted", "adFailed No fill"}},
      {"interstitial", "interstitial", {{"requestDidFail", ""}}, {"adAttempted", "adFailed No fill"}},
      {"wall", "more_games", {{"contentFailed", ""}}, {"adAttempted", "adFailed No fill"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.adType + " " + c.events.back().first);
    std::vector<AdResult> heard;
    // Each row ends its request with a dismissal or a failure, so the same ad type can be asked
    // for again by the next row.
    f.manager->displayAd(f.request(c.adType, heard));
    EXPECT_EQ(playHaven.calls.back(), "content " + c.placement + " now");
    for (const auto& [status, data] : c.events) {
      playHaven.emit(status, data);
    }
    EXPECT_EQ(heardOf(heard), c.heard);  // the manager ends a lone network's failure in "No fill"
  }
}

// Runs the same set-up with the simulator flag on, so the ids and priorities are all present and
// the flag alone accounts for the different outcome.
class SdkAdaptersInTheSimulatorTest : public SdkAdaptersTest {
 protected:
  SdkAdaptersInTheSimulatorTest() : SdkAdaptersTest(true) {}
};

TEST_F(SdkAdaptersInTheSimulatorTest, ThePluginsAreNeitherStartedNorAsked) {
  start();
  EXPECT_TRUE(chartBoost.calls.empty());
  EXPECT_FALSE(kiip.started.has_value());
  for (const char* type : {"interstitial", "realReward"}) {
    std::vector<AdResult> heard;
    f.manager->displayAd(f.request(type, heard));
    // The failure is reported in the network's name with the reason "Simulator", as the entry
    // before the one that closes the request.
    EXPECT_EQ(f.adEvents()[f.adEvents().size() - 2],
              std::string("adFailed ") + type + " " +
                  (std::string(type) == "interstitial" ? "ChartBoost" : "Kiip") + " Simulator");
  }
  // Checked again after the requests: the first check covers starting, this one covers asking for
  // an ad.
  EXPECT_TRUE(chartBoost.calls.empty());
  EXPECT_TRUE(kiip.moments.empty());
}

}  // namespace
}  // namespace zarnick::ads
