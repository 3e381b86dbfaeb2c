// RevMob over a scripted client package: what the adapter makes and asks of the package, every row
// of its event table, and ads that come or show for a request already over.
#include "ads/revMob.hpp"

#include <gtest/gtest.h>

#include "adManagerFixture.hpp"
#include "platform/fonts.hpp"
#include "platform/stage.hpp"

namespace zarnick::ads {
namespace {

using testing::AdManagerFixture;
using testing::configWith;
using Strings = std::vector<std::string>;

// Pixels and content units have the same size at scale 1, so positions need no conversion: a
// 320x50 banner with its top left at (0, 100) has its centre at exactly (160, 125).
platform::Screen screen() {
  platform::Screen s;
  s.pixelWidth = 320;
  s.pixelHeight = 568;
  s.contentWidth = 320;
  s.contentHeight = 568;
  s.scale = 1;
  return s;
}

// The package and the ads it makes write into one calls list, so a test can check the order of
// calls across objects. The ads vector shares ownership of each ad, so a test can still emit an
// event on an ad the adapter has released.
struct ScriptedRevMob : RevMobPackage {
  struct ScriptedAd : Ad {
    ScriptedAd(ScriptedRevMob& package, std::string kind, Listener listener)
        : package(package), kind(std::move(kind)), listener(std::move(listener)) {}
    void load() override { package.calls.push_back(kind + " load"); }
    void move(double x, double y) override {
      package.calls.push_back(kind + " move " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    }
    void show() override { package.calls.push_back(kind + " show"); }
    void open() override { package.calls.push_back(kind + " open"); }
    void hide() override { package.calls.push_back(kind + " hide"); }
    void release() override { package.calls.push_back(kind + " release"); }
    // Runs the listener directly, before emit returns. Event fields other than type keep their
    // defaults.
    void emit(const std::string& type) { listener({.type = type}); }
    ScriptedRevMob& package;
    std::string kind;
    Listener listener;
  };
  void startSession(const Record& ids) override { calls.push_back("session " + record::encode(ids)); }
  std::shared_ptr<Ad> createBanner(const Banner& b, Listener l) override {
    calls.push_back("banner " + std::to_string(int(b.width)) + "x" + std::to_string(int(b.height)) +
                    (b.autoshow ? " autoshow" : ""));
    return made("banner", std::move(l));
  }
  std::shared_ptr<Ad> createFullscreen(bool autoshow, Listener l) override {
    calls.push_back(std::string("fullscreen") + (autoshow ? " autoshow" : ""));
    return made("fullscreen", std::move(l));
  }
  // Unlike banners and full-screen ads, making a pop-up or a link records nothing, so its first
  // entry in calls comes from a call on the ad itself.
  std::shared_ptr<Ad> createPopup(Listener l) override { return made("popup", std::move(l)); }
  std::shared_ptr<Ad> createAdLink(Listener l) override { return made("link", std::move(l)); }
  std::shared_ptr<Ad> made(const std::string& kind, Listener l) {
    auto ad = std::make_shared<ScriptedAd>(*this, kind, std::move(l));
    ads.push_back(ad);
    return ad;
  }
  // Needs at least one ad to have been made, since back() on an empty vector is undefined.
  ScriptedAd& last() { return *ads.back(); }
  Strings calls;
  std::vector<std::shared_ptr<ScriptedAd>> ads;
};

class RevMobTest : public ::testing::Test {
 protected:
  // The adapter is registered before the manager is initialized, so the manager can find it under
  // "RevMob". A test may call this repeatedly: each call makes a new adapter over the same
  // package, whose calls and ads stay until the test clears them.
  void start(const Record& timeouts = Record{{"banner", 0}}) {
    for (const char* platform : {"iPhone", "Android"}) {
      f.ids[platform]["RevMob"] = {{"AppID", std::string("rm-") + platform}};
    }
    f.start(configWith({{"banner", {{"RevMob", 1}}},
                        {"interstitial", {{"RevMob", 1}}},
                        {"popup", {{"RevMob", 1}}},
                        {"link", {{"RevMob", 1}}}},
                       timeouts),
            false);
    f.registry.setAdapter(
        "RevMob", std::make_shared<RevMobAdapter>(RevMobServices{*f.manager, stage, f.h.logger}, package));
    f.manager->initialize(f.params());
  }
  // With "TopLeft" the request's x and y name the ad's corner, while the package is moved by its
  // centre, so the adapter has to convert between them.
  void display(const std::string& type, double x = 0, double y = 0) {
    AdRequest request = f.request(type, heard);
    request.x = x;
    request.y = y;
    request.referencePoint = "TopLeft";
    f.manager->displayAd(request);
  }
  Strings statuses() const { return AdManagerFixture::statuses(heard); }

  AdManagerFixture f;
  // Members are initialized in declaration order: f comes first because fonts and stage take its
  // log and runtime, then fonts, because stage takes it.
  std::shared_ptr<platform::Fonts> fonts =
      std::make_shared<platform::Fonts>(std::vector<std::filesystem::path>{}, f.h.t.runtime().log());
  platform::Stage stage{f.h.t.runtime(), screen(), fonts};
  ScriptedRevMob package;
  std::vector<AdResult> heard;
};

TEST_F(RevMobTest, TheSessionStartsWithBothPlatformsIds) {
  start();
  ASSERT_FALSE(package.calls.empty());
  // The id configured under "iPhone" is expected under the key "iPhone OS", while "Android" keeps
  // its name.
  EXPECT_EQ(package.calls.front(), R"(session {"Android":"rm-Android","iPhone OS":"rm-iPhone"})");
}

TEST_F(RevMobTest, EachPackageEventIsReportedByTheTable) {
  const struct {
    const char* adType;
    const char* event;
    Strings reported;  // the network's reports, as "ad" events
    Strings calls;     // what the adapter then asked of the ad object
  } cases[] = {
      {"interstitial", "adNotReceived", {"adFailed interstitial RevMob No fill"}, {}},
      {"interstitial", "adClosed", {"adDismissed interstitial RevMob"}, {}},
      {"interstitial", "somethingElse", {"adFailed interstitial RevMob Unknown"}, {}},
      // The adapter hides a clicked full-screen ad, so it reports the close as well.
      {"interstitial",
       "adClicked",
       {"adClicked interstitial RevMob", "adDismissed interstitial RevMob"},
       {"fullscreen hide"}},
      {"banner", "adClicked", {"adClicked banner RevMob"}, {"banner release"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.adType) + " " + c.event);
    // Reports and calls of the previous row would otherwise be compared with this row's
    // expectations.
    f.events.events.clear();
    package.calls.clear();
    start();
    display(c.adType);
    // Taken after the request, so the calls that made and loaded the ad fall outside the
    // comparison and what follows the event is left.
    const std::size_t before = package.calls.size();
    package.last().emit(c.event);
    Strings reported;
    // Lines without the network's name are not the network's reports, and adAttempted comes from
    // the request rather than from the event, so both are skipped.
    for (const std::string& line : f.adEvents()) {
      if (line.find(" RevMob") != std::string::npos && !line.starts_with("adAttempted")) {
        reported.push_back(line);
      }
    }
    EXPECT_EQ(reported, c.reported);
    EXPECT_EQ(Strings(package.calls.begin() + static_cast<std::ptrdiff_t>(before), package.calls.end()),
              c.calls);
  }
}

TEST_F(RevMobTest, ABannerIsMadeMovedToItsCentreShownAndDrawnAsAGroupOnce) {
  start();
  display("banner", 0, 100);
  // The first entry is the session call from start(). It is copied into the expected list because
  // another test checks its text.
  EXPECT_EQ(package.calls, (Strings{package.calls.front(), "banner 320x50", "banner load"}));
  package.last().emit("adReceived");
  // The centre is 0 + 320 / 2 = 160 across and 100 + 50 / 2 = 125 down. The move has to precede
  // the show, or the banner would appear somewhere else first.
  EXPECT_EQ(package.calls, (Strings{package.calls.front(), "banner 320x50", "banner load",
                                    "banner move 160 125", "banner show"}))
      << "shown from the object it loaded, the request's point as its top left";
  package.last().emit("adDisplayed");
  package.last().emit("adDisplayed");
  // The event was emitted twice, yet one adDisplayed is expected: a repeat must not reach the
  // request.
  ASSERT_EQ(statuses(), (Strings{"adAttempted", "adLoaded", "adDisplayed"}));
  const AdResult& shown = heard.back();
  EXPECT_EQ(shown.x, 160);
  EXPECT_EQ(shown.y, 125);
  EXPECT_EQ(shown.width, 320);
  EXPECT_EQ(shown.height, 50);
  // Asserted while the banner is up, so that the check after closeAd proves the close took the
  // group away, not that there never was one.
  ASSERT_TRUE(shown.reference.displayGroup);
  EXPECT_TRUE(shown.reference.sdk);

  f.manager->closeAd("banner");
  EXPECT_EQ(package.calls.back(), "banner release");
  EXPECT_FALSE(shown.reference.displayGroup) << "the banner's group goes with it";
}

TEST_F(RevMobTest, APreloadedFullScreenAdIsShownFromTheObjectItLoaded) {
  start();
  // A load request stops at adLoaded when the ad is received. The show call waits for the display
  // request below.
  f.manager->loadAd(f.request("interstitial", heard));
  EXPECT_EQ(package.calls.back(), "fullscreen load");
  package.last().emit("adReceived");
  ASSERT_EQ(statuses().back(), "adLoaded");
  display("interstitial");
  EXPECT_EQ(package.ads.size(), 1U) << "no second object";
  EXPECT_EQ(package.calls.back(), "fullscreen show");
  package.last().emit("adDisplayed");
  EXPECT_EQ(statuses().back(), "adDisplayed");
}

TEST_F(RevMobTest, PopUpsShowAndAdLinksOpen) {
  for (const char* type : {"popup", "link"}) {
    SCOPED_TRACE(type);
    package.calls.clear();
    package.ads.clear();
    start();
    display(type);
    package.last().emit("adReceived");
    // Holds for each type because the ads of the previous round were cleared. A second object
    // would mean the loaded ad was not the one shown.
    EXPECT_EQ(package.ads.size(), 1U);
    EXPECT_EQ(package.calls.back(), std::string(type) + (std::string(type) == "link" ? " open" : " show"));
  }
}

TEST_F(RevMobTest, ABannerThatComesAfterItsRequestTimedOutIsReleasedUnreported) {
  start(Record{{"banner", 1}});
  display("banner");
  // The banner timeout is 1 second, so 1100 ms passes it while the package has still sent nothing.
  f.h.t.advance(1100);
  ASSERT_EQ(statuses(), (Strings{"adAttempted", "adFailed Timeout"}));
  package.last().emit("adDisplayed");
  EXPECT_EQ(statuses().size(), 2U);
  EXPECT_EQ(package.calls.back(), "banner release");
}

}  // namespace
}  // namespace zarnick::ads
