/*
 * Runs the iAds and Vungle adapters under a real manager, with a scripted library in place of the
 * ad library. A request goes from the manager to the adapter, which picks its provider at once and
 * calls show a little later, hence the 150 ms advances before a test looks for it. The test then
 * plays the library by emitting an event, which comes back through adapter and manager to the
 * listener. Both providers share one library, so an event goes to whichever was made current last.
 * Clicks and dismissals of iAds interstitials are made by touching the stage.
 */
#include "ads/adLibraryAdapters.hpp"

#include <gtest/gtest.h>

#include "adManagerFixture.hpp"
#include "platform/fonts.hpp"

namespace zarnick::ads {
namespace {

using testing::AdManagerFixture;
using testing::configWith;
using Strings = std::vector<std::string>;

// Writes each call as one line of text and keeps one listener per provider. Starting a provider
// again replaces its listener, so after a second start only the newest adapter hears events.
struct ScriptedLibrary : AdLibrary {
  void start(const std::string& provider, const std::string& id,
             std::function<void(const Record&)> l) override {
    calls.push_back("start " + provider + " " + id);
    listeners[provider] = std::move(l);
  }
  void setCurrentProvider(const std::string& provider) override {
    current = provider;
    calls.push_back("current " + provider);
  }
  void show(const std::string& unit, const Record& options) override {
    calls.push_back("show " + unit + " " + record::encode(options));
  }
  void hide() override { calls.push_back("hide"); }
  // Needs a current provider that has been started, as at() throws otherwise, so a test emits only
  // after a request has reached the adapter.
  void emit(const Record& event) { listeners.at(current)(event); }
  Strings calls;
  std::map<std::string, std::function<void(const Record&)>> listeners;
  std::string current;
};

platform::Screen screenOf(double width, double height) {
  platform::Screen s;
  s.pixelWidth = static_cast<int>(width);
  s.pixelHeight = static_cast<int>(height);
  s.contentWidth = width;
  s.contentHeight = height;
  s.scale = 1;
  return s;
}

class AdLibraryAdaptersTest : public ::testing::Test {
 protected:
  explicit AdLibraryAdaptersTest(const std::string& persona = "iphone-640x1136") : f(persona) {}

  // f.start is told not to initialize, so the real adapters can take the place of the fakes before
  // the manager starts its networks. They are made anew each time because their services refer to
  // the manager that f.start has just created.
  void start(const Record& weights, const Record& params = Record::object(), bool soundOn = true) {
    // iAds needs no AppID: its entry is an empty object, and the provider is started with the
    // bundle ID from the parameters.
    f.ids["iPhone"]["iAds"] = Record::object();
    f.ids["iPad"]["iAds"] = Record::object();
    f.ids["iPhone"]["Vungle"] = {{"AppID", "vungle-app"}};
    f.ids["iPad"]["Vungle"] = {{"AppID", "vungle-app"}};
    Record config = configWith(weights);
    config["params"] = params;
    f.start(config, false);
    const AdLibraryServices services{*f.manager, library,  router,    f.h.t.timers(),
                                     stage,      geometry, f.h.logger};
    f.registry.setAdapter("iAds", std::make_shared<IAdsAdapter>(services));
    f.registry.setAdapter("Vungle", std::make_shared<VungleAdapter>(services));
    AdManagerParams p = f.params();
    p.isSoundOn = [soundOn] { return soundOn; };
    f.manager->initialize(p);
  }
  void tap(double x, double y) {
    stage.injectTouch(platform::TouchPhase::began, x, y);
    stage.injectTouch(platform::TouchPhase::ended, x, y);
  }

  AdManagerFixture f;
  ScriptedLibrary library;
  AdLibraryRouter router;
  core::ScreenGeometry geometry{.W = 320, .H = 568, .UL = {0, 0}, .BL = {0, 568}, .C = {160, 284}};
  std::shared_ptr<platform::Fonts> fonts =
      std::make_shared<platform::Fonts>(std::vector<std::filesystem::path>{}, f.h.t.runtime().log());
  platform::Stage stage{f.h.t.runtime(), screenOf(320, 568), fonts};
};

TEST_F(AdLibraryAdaptersTest, ProvidersStartWithTheirIds) {
  start({{"banner", {{"iAds", 1}}}});
  EXPECT_NE(std::ranges::find(library.calls, "start iads org.example.zarnick"), library.calls.end());
  EXPECT_NE(std::ranges::find(library.calls, "start vungle vungle-app"), library.calls.end());
}

TEST_F(AdLibraryAdaptersTest, AnIAdBannerSpansTheWidthWithItsBottomAtTheRequestedPoint) {
  start({{"banner", {{"iAds", 1}}}});
  library.calls.clear();
  std::vector<AdResult> heard;
  AdRequest request = f.request("banner", heard);
  request.x = 160;
  request.y = 568;
  request.referencePoint = "BottomCenter";
  f.manager->displayAd(request);
  EXPECT_EQ(library.calls, (Strings{"hide", "current iads"}));
  f.h.t.advance(150);
  // The banner is 50 high and its bottom centre was asked for at (160, 568), so its top is 568 -
  // 50 = 518 and its left edge 0. The result gives the middle instead: 518 + 25 = 543.
  EXPECT_EQ(library.calls.back(), R"(show banner {"x":0,"y":518.0})");
  library.emit(Record::object());
  ASSERT_EQ(heard.back().status, AdStatus::Displayed);
  EXPECT_EQ(heard.back().width, 320);
  EXPECT_EQ(heard.back().height, 50);
  EXPECT_EQ(heard.back().y, 543);
  ASSERT_NE(heard.back().reference.displayGroup.get(), nullptr);
  // The library reporting the same banner again keeps its reference.
  const platform::DisplayHandle<platform::Group> group = heard.back().reference.displayGroup;
  library.emit(Record::object());
  EXPECT_EQ(heard.back().reference.displayGroup.get(), group.get());
  f.manager->closeAd("banner");
  EXPECT_EQ(library.calls.back(), "hide");
  EXPECT_EQ(group.get(), nullptr);
}

TEST_F(AdLibraryAdaptersTest, AnIAdInterstitialLearnsOfAClickThroughItsButton) {
  start({{"interstitial", {{"iAds", 1}}}});
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  f.h.t.advance(150);
  EXPECT_EQ(library.calls.back(), "show interstitial {}");
  library.emit(Record::object());
  EXPECT_EQ(heard.back().status, AdStatus::Displayed);
  tap(200, 400);  // anywhere within 1.5 s
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adDisplayed", "adClicked"}));
  tap(200, 400);
  EXPECT_EQ(heard.size(), 3U);  // no button is left behind
  // Past 1.5 s an untouched ad would get its dismiss button at the top left. After a click none
  // may appear, so the next tap is not heard.
  f.h.t.advance(2000);
  tap(20, 20);
  EXPECT_EQ(heard.size(), 3U);
}

TEST_F(AdLibraryAdaptersTest, AnIAdInterstitialLeftAloneGetsItsDismissButton) {
  start({{"interstitial", {{"iAds", 1}}}});
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  f.h.t.advance(150);
  library.emit(Record::object());
  // 1.6 s is just past the 1.5 s in which a tap counts as a click, so a tap in the top left corner
  // now dismisses the ad instead.
  f.h.t.advance(1600);
  library.calls.clear();
  tap(20, 20);
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adDisplayed", "adDismissed"}));
  EXPECT_EQ(library.calls.front(), "hide");
  tap(160, 284);
  EXPECT_EQ(heard.size(), 3U);
  EXPECT_FALSE(f.manager->isAdDisplayedByType("interstitial"));
}

TEST_F(AdLibraryAdaptersTest, AnIAdErrorFailsAndALateEventHidesTheAd) {
  // With Vungle's weight at 0 there is no network to fall back on, so the iAds error becomes the
  // request's final result.
  start({{"interstitial", {{"iAds", 1}, {"Vungle", 0}}}});
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("interstitial", heard));
  f.h.t.advance(150);
  library.emit(Record{{"isError", true}});
  EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adFailed No fill"}));
  library.calls.clear();
  library.emit(Record::object());  // the library shows it after all
  EXPECT_EQ(library.calls, Strings{"hide"});
  EXPECT_EQ(heard.size(), 2U);
}

TEST_F(AdLibraryAdaptersTest, AVungleVideoFollowsTheSoundSettingAndItsEvents) {
  // Both options default to true and the configuration can turn either off, but the sound setting
  // wins: with sound off, a configured isSoundEnabled of true still goes out as false.
  const struct {
    bool soundOn;
    Record params;
    std::string options;
  } cases[] = {
      {true, Record::object(), R"({"isCloseShown":true,"isSoundEnabled":true})"},
      {true,
       {{"Vungle", {{"isCloseShown", false}, {"isSoundEnabled", false}}}},
       R"({"isCloseShown":false,"isSoundEnabled":false})"},
      {false, {{"Vungle", {{"isSoundEnabled", true}}}}, R"({"isCloseShown":true,"isSoundEnabled":false})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    library.calls.clear();
    start({{"interstitial", {{"Vungle", 1}}}}, c.params, c.soundOn);
    std::vector<AdResult> heard;
    f.manager->displayAd(f.request("interstitial", heard));
    f.h.t.advance(150);
    EXPECT_EQ(library.calls.back(), "show interstitial " + c.options);
    library.emit(Record{{"type", "adStart"}});
    library.emit(Record{{"type", "adEnd"}});
    EXPECT_EQ(AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adDisplayed", "adDismissed"}));
  }
  std::vector<AdResult> failed;
  f.manager->displayAd(f.request("interstitial", failed));
  f.h.t.advance(150);
  library.emit(Record{{"type", "adStart"}, {"isError", true}});
  // The last event belongs to the request as a whole, which has run out of networks; the one
  // before it names Vungle. isError counts even on an adStart event.
  EXPECT_EQ(f.adEvents()[f.adEvents().size() - 2], "adFailed interstitial Vungle No fill");
}

class AdLibraryOnAndroidTest : public AdLibraryAdaptersTest {
 protected:
  AdLibraryOnAndroidTest() : AdLibraryAdaptersTest("android-phone") {}
};

TEST_F(AdLibraryOnAndroidTest, AnIAdDisplayElsewhereThanIOSFails) {
  start({{"interstitial", {{"Vungle", 1}}}});
  std::optional<AdResult> got;
  // Built by hand and called directly, so the platform check is reached without the manager having
  // to choose iAds. The refusal arrives inside the call, as no time is advanced before it is
  // checked.
  IAdsAdapter iads({*f.manager, library, router, f.h.t.timers(), stage, geometry, f.h.logger});
  iads.displayAd(
      {.adID = 5, .adType = "banner", .methods = MethodSet::all(), .managerCallback = [&](const AdResult& r) {
         got = r;
       }});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->reason, "Wrong platform");
}

}  // namespace
}  // namespace zarnick::ads
