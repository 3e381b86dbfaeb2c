/*
 * Runs the HTTP ad adapters, NativeX included, against a scripted local server and compares what
 * they send, what they report and what lands on the stage. A test scripts answers by network name
 * and calls start, which wires everything together; it then asks through request, by way of the
 * manager, or through direct, straight at one adapter. Both helpers pump the loop until a result
 * is in. The listener's results are kept in the fixture, while the failures of single networks are
 * read from the event log, since the manager does not pass them on. The parser tests need no
 * server.
 */
#include "ads/directAdapters.hpp"
#include "ads/nativeX.hpp"

#include <gtest/gtest.h>

#include <list>

#include "adManagerFixture.hpp"
#include "localAdServer.hpp"
#include "platform/digest.hpp"
#include "platform/fonts.hpp"
#include "platform/stage.hpp"
#include "platform/widgets.hpp"

namespace zarnick::ads {
namespace {

using testing::Answer;
using testing::configWith;
using testing::SeenRequest;
using Strings = std::vector<std::string>;

platform::Screen screen() {
  platform::Screen s;
  s.pixelWidth = 320;
  s.pixelHeight = 568;
  s.contentWidth = 320;
  s.contentHeight = 568;
  s.scale = 1;
  return s;
}

// Owns the server, the stage and the adapters for one test. The order of the members matters:
// fonts and stage are built from f, and service and nativeX, made later in start, are handed f's
// manager and the stage, so they are declared after both and destroyed before them.
class DirectAdaptersTest : public ::testing::Test {
 protected:
  explicit DirectAdaptersTest(const std::string& persona = "iphone-640x1136", AdDeviceOptions options = {})
      : f(persona, std::move(options)) {}

  // The five direct networks installed, each with IDs per type; the rest stay fakes.
  void start(const Record& weights, UserAgentSource* userAgent = nullptr,
             const Record& timeouts = Record{{"banner", 0}}) {
    // The order below follows what each step needs: the IDs and the address script go in before
    // f.start, the manager is handed to the service only after it, and the adapters are built on
    // that service and registered before initialize.
    hosts.jumptapPublisherID = "pub-77";
    hosts.tapitPluginTag = "zarnick-desktop-1.0";
    for (const char* name : {"Jumptap", "Millennial", "inneractive", "tapit", "madvertise"}) {
      hosts.endpoints[name] = ad.base();
      for (const char* platform : {"iPhone", "iPad", "Android"}) {
        f.ids[platform][name]["banner"] = std::string(name) + " banner zone";
        f.ids[platform][name]["rectangle"] = std::string(name) + "-rect";
        f.ids[platform][name]["popup"] = std::string(name) + "-text";
      }
    }
    for (const char* platform : {"iPhone", "iPad", "Android"}) {
      // With one text to choose from, the drawn banner's wording is the same whatever the random
      // source gives.
      f.ids[platform]["NativeX"]["CallsToAction"] = {"free download!"};
    }
    f.ipScript = ad.url("/scripts/getip.php");
    f.start(configWith(weights, timeouts), false, userAgent);
    service = std::make_unique<GenericService>(GenericServiceServices{
        .manager = *f.manager,
        .http = f.h.t.runtime().http(),
        .timers = f.h.t.timers(),
        .files = f.h.t.files(),
        .stage = stage,
        .clock = f.h.t.clock(),
        .geometry = geometry,
        .openUrl = [this](const std::string& url) { opened.push_back(url); },
        .showTextAd = [this](TextAdAlert alert) { textAds.push_back(std::move(alert)); },
        .dismissTextAd = [this] { ++textAdsDismissed; },
        .log = f.h.logger,
        .connectTimeoutMs = 500,
        .timeoutMs = 1000});
    for (auto& [name, adapter] : makeDirectAdapters(*f.manager, *service, hosts)) {
      f.registry.setAdapter(name, adapter);
    }
    nativeX = std::make_shared<NativeX>(
        NativeXServices{.manager = *f.manager,
                        .http = f.h.t.runtime().http(),
                        .files = f.h.t.files(),
                        .stage = stage,
                        .random = random,
                        .openUrl = [this](const std::string& url) { opened.push_back(url); },
                        .log = f.h.logger,
                        .endpoint = ad.base(),
                        .connectTimeoutMs = 500,
                        .timeoutMs = 1000});
    f.registry.setAdapter("NativeX", nativeX);
    f.manager->initialize(f.params());
    f.manager->setDemographics({.gender = "female", .age = 31, .email = "ann@example.org"});
    // Millennial sends this address and fails when it is missing, so waiting here keeps the tests
    // from depending on how fast the server answers.
    ASSERT_TRUE(f.h.t.pumpUntil([&] { return f.manager->ipAddress().has_value(); }));
  }
  // Asks for an ad and runs the loop until the listener hears how it ended.
  // The results live as long as the fixture: a shown ad reports clicks after this returns.
  std::vector<AdResult> request(const std::string& adType) {
    // heard must stay valid while later requests add their own lists, which a std::list guarantees
    // and a vector would not. The manager's reports go into this element, whereas the caller gets
    // a copy frozen at the moment the request ended.
    std::vector<AdResult>& heard = results.emplace_back();
    f.manager->displayAd(f.request(adType, heard));
    // Attempted and Loaded are steps on the way; a further status counts as the end. The empty
    // check comes first because back() on an empty vector is undefined.
    const auto ended = [&] {
      return !heard.empty() && heard.back().status != AdStatus::Attempted &&
             heard.back().status != AdStatus::Loaded;
    };
    EXPECT_TRUE(f.h.t.pumpUntil(ended));
    return heard;
  }
  // What an adapter reports for a load asked of it directly (a network the manager would not pick
  // here: it shows only HTML, and this platform has no web view).
  AdResult direct(const std::string& network, const std::string& adType = "banner") {
    // The callback fills got, possibly during loadAd itself, since an adapter can fail before it
    // sends anything. If nothing arrives, the expectation fails and a default result keeps the
    // test from reading an empty optional.
    std::optional<AdResult> got;
    f.registry.find(network)->adapter->loadAd({.adID = 999,
                                               .adType = adType,
                                               .methods = MethodSet::all(),
                                               .managerCallback = [&](const AdResult& r) { got = r; }});
    EXPECT_TRUE(f.h.t.pumpUntil([&] { return got.has_value(); }));
    return got.value_or(AdResult{});
  }
  // Finds an image ad by its shape: a group in the overlay layer whose first child is a button.
  // Groups without one are passed over, and null means that no such ad is on screen, which the
  // check after closing relies on.
  platform::Button* shownButton() {
    for (std::size_t i = 0; i < stage.overlayLayer().numChildren(); ++i) {
      auto* group = dynamic_cast<platform::Group*>(stage.overlayLayer().child(i).get());
      if (group != nullptr && group->numChildren() > 0) {
        if (auto* button = dynamic_cast<platform::Button*>(group->child(0).get())) {
          return button;
        }
      }
    }
    return nullptr;
  }

  testing::AdManagerFixture f;
  testing::LocalAdServer ad;
  DirectAdHosts hosts;
  std::shared_ptr<platform::Fonts> fonts = std::make_shared<platform::Fonts>(
      std::vector<std::filesystem::path>{std::filesystem::path(ZARNICK_BINARY_DIR) / "resources"},
      f.h.t.runtime().log());
  platform::Stage stage{f.h.t.runtime(), screen(), fonts};
  core::ScreenGeometry geometry{.W = 320, .H = 568, .UL = {0, 0}, .BL = {0, 568}, .C = {160, 284}};
  std::unique_ptr<GenericService> service;
  platform::Random random{3};
  std::shared_ptr<NativeX> nativeX;
  Strings opened;
  std::vector<TextAdAlert> textAds;
  std::list<std::vector<AdResult>> results;
  int textAdsDismissed = 0;
};

const std::vector<std::string> kFive = {"Jumptap", "Millennial", "inneractive", "tapit", "madvertise"};
const Record kAllFive{
    {"banner", {{"Jumptap", 1}, {"Millennial", 1}, {"inneractive", 1}, {"tapit", 1}, {"madvertise", 1}}}};

const std::string kIPhoneAgent =
    "Mozilla/5.0 (iPhone; U; CPU iPhone OS 4_2 like Mac OS X; en) AppleWebKit/533.17.9 (KHTML, like Gecko) "
    "Version/5.0.2 Mobile/8F190 Safari/6533.18.5";

// The exact request of each network: method, path, headers and every key, decoded.
TEST_F(DirectAdaptersTest, EachNetworkAsksInItsOwnForm) {
  const std::string idfa = AdDeviceOptions{}.advertisingIdentifier;
  using Keys = std::map<std::string, std::string>;
  // The keys are compared as a whole map, so an extra key fails as surely as a missing one, while
  // for headers only the listed names are checked. Hashes are computed here from the same
  // identifier: Millennial's haid is the prefix mmh_, then the MD5 and the SHA-1 joined by an
  // underscore.
  const struct {
    std::string network, method, path;
    std::map<std::string, std::string> headers;
    Keys keys;
  } cases[] = {
      {"Jumptap",
       "GET",
       "/a/ads",
       {{"User-Agent", kIPhoneAgent}},
       {{"pub", "pub-77"},
        {"a", "notallowed"},
        {"site", "Jumptap-app"},
        {"spot", "Jumptap banner zone"},
        {"idfa", idfa},
        {"idflag", "Y"},
        {"mt-gender", "f"},
        {"mt-age", "31"}}},
      {"Millennial",
       "GET",
       "/getAd.php5",
       {{"User-Agent", kIPhoneAgent}},
       {{"ua", kIPhoneAgent},
        {"uip", "203.0.113.9"},
        {"gender", "female"},
        {"age", "31"},
        {"apid", "Millennial banner zone"},
        {"haid", "mmh_" + platform::md5Hex(idfa) + "_" + platform::sha1Hex(idfa)}}},
      {"inneractive",
       "GET",
       "/simpleM2M/clientRequestEnhancedHtmlAd",
       {{"Content-Type", "application/json"}},
       {{"aid", "inneractive-app"},
        {"v", "Sm2m-2.0.1"},
        {"idfa", idfa},
        {"g", "f"},
        {"a", "31"},
        {"f", "20"},
        {"fs", "True"},
        {"rw", "320"},
        {"rh", "50"}}},
      {"tapit",
       "GET",
       "/adrequest.php",
       {},
       {{"ua", kIPhoneAgent},
        {"format", "json"},
        {"connection_speed", "1"},
        {"plugin", "zarnick-desktop-1.0"},
        {"zone", "tapit banner zone"},
        {"idfa", idfa}}},
      {"madvertise",
       "POST",
       "/site/madvertise-app",
       {{"Accept", "application/json"}},
       {{"ua", kIPhoneAgent},
        {"requester", "madvertise_api"},
        {"version", "api_2.1"},
        {"country", "US"},
        {"debug", "true"},
        {"must_have_banner", "true"},
        {"banner_type", "mma"}}},
  };
  start(kAllFive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network);
    // The case before may have left its banner shown, and each case has to start without one.
    f.manager->closeAd("banner");
    // Every other network answers nothing, so the request ends on this one.
    for (const char* other : {"Jumptap", "Millennial", "inneractive", "tapit", "madvertise"}) {
      ad.script(other, other == c.network ? Answer::Fill : Answer::NoFill);
    }
    if (c.network == "inneractive") {
      direct(c.network);
    } else {
      request("banner");
    }
    // A network may have been asked in an earlier case too, where it answered with nothing, so the
    // newest request is the one that belongs to this case.
    const std::vector<SeenRequest> seen = ad.seen(c.network);
    ASSERT_FALSE(seen.empty());
    const SeenRequest& r = seen.back();
    EXPECT_EQ(r.method, c.method);
    EXPECT_EQ(r.path, c.path);
    EXPECT_EQ(r.keys, c.keys);
    for (const auto& [name, value] : c.headers) {
      // An absent header reads as (none), which gives a plain mismatch instead of the exception
      // that at() would throw.
      EXPECT_EQ(r.headers.count(name) ? r.headers.at(name) : "(none)", value) << name;
    }
  }
}

struct AnswerCase {
  std::string network;
  Answer answer;
  std::string ended;  // the network's last "ad" event: "adDisplayed" or "adFailed <reason>"
};

// Each answer kind mapped to its result; with one network, a failure ends the request in "No fill".
TEST_F(DirectAdaptersTest, EachAnswerKindEndsInItsResult) {
  // Failures arise at different stages. A body that cannot be used ends in a parse or fill reason,
  // while a missing or broken picture shows up only after the answer itself was parsed. The
  // wording differs by network: an error body is Parse invalid for Jumptap but Parse empty for
  // tapit and madvertise.
  const std::vector<AnswerCase> cases = {
      {"Jumptap", Answer::Fill, "adDisplayed"},
      {"Jumptap", Answer::Slow, "adDisplayed"},
      {"Jumptap", Answer::NoFill, "adFailed No fill"},
      {"Jumptap", Answer::ErrorBody, "adFailed Parse invalid"},  // an error status is still parsed
      {"Jumptap", Answer::Garbage, "adFailed Parse invalid"},
      {"Jumptap", Answer::Hang, "adFailed No fill"},  // the request's own limit, with no time-out
      {"Jumptap", Answer::BrokenImage, "adFailed Image failed"},
      {"Jumptap", Answer::MissingImage, "adFailed Image failed"},  // a 404 is no picture
      {"Millennial", Answer::Fill, "adDisplayed"},
      {"Millennial", Answer::ErrorBody, "adFailed Parse invalid"},
      {"inneractive", Answer::Fill, "adFailed Parse invalid"},  // HTML only, and no web view here
      {"inneractive", Answer::WrongSize, "adFailed Wrong fill"},
      {"inneractive", Answer::Garbage, "adFailed Wrong fill"},
      {"tapit", Answer::Fill, "adDisplayed"},
      {"tapit", Answer::ErrorBody, "adFailed Parse empty"},
      {"tapit", Answer::Garbage, "adFailed Parse empty"},
      {"tapit", Answer::NoFill, "adFailed No fill"},
      {"madvertise", Answer::Fill, "adDisplayed"},
      {"madvertise", Answer::ErrorBody, "adFailed Parse empty"},
      {"madvertise", Answer::Hang, "adFailed No fill"},
  };
  start(kAllFive);
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.network + " answer " + std::to_string(static_cast<int>(c.answer)));
    f.manager->closeAd("banner");
    for (const std::string& other : kFive) {
      ad.script(other, other == c.network ? c.answer : Answer::NoFill);
    }
    f.events.events.clear();
    if (c.network == "inneractive") {
      const AdResult result = direct(c.network);
      EXPECT_EQ("adFailed " + result.reason, c.ended);
      continue;
    }
    const auto heard = request("banner");
    // Puts the ad type and the network into the short form. For Jumptap, "adFailed No fill" loses
    // its first 8 characters, which leaves " No fill", and becomes "adFailed banner Jumptap No
    // fill".
    const std::string expected =
        c.ended == "adDisplayed"
            ? "adDisplayed banner " + c.network
            : "adFailed banner " + c.network + c.ended.substr(std::string("adFailed").size());
    const Strings events = f.adEvents();
    EXPECT_NE(std::ranges::find(events, expected), events.end()) << ::testing::PrintToString(events);
    EXPECT_EQ(heard.back().status, c.ended == "adDisplayed" ? AdStatus::Displayed : AdStatus::Failed);
  }
}

// The manager over the real adapters and the scripted server: each bad answer moves the request on to
// the next network (drawn here in name order), and only the final result reaches the listener.
TEST_F(DirectAdaptersTest, TheManagerFallsThroughEveryBadAnswerToASlowFill) {
  start(Record{{"banner", {{"Jumptap", 1}, {"Millennial", 1}, {"madvertise", 1}, {"tapit", 1}}}});
  ad.script("Jumptap", Answer::Garbage);
  ad.script("Millennial", Answer::ErrorBody);
  ad.script("madvertise", Answer::NoFill);
  ad.script("tapit", Answer::Slow);
  f.events.events.clear();
  const auto heard = request("banner");
  Strings failures;
  for (const std::string& event : f.adEvents()) {
    if (event.starts_with("adFailed")) {
      failures.push_back(event);
    }
  }
  // Name order puts capitals before small letters, as in ASCII, so Jumptap and Millennial come
  // before madvertise, and tapit is last. That is why three failures precede the fill.
  EXPECT_EQ(failures,
            (Strings{"adFailed banner Jumptap Parse invalid", "adFailed banner Millennial Parse invalid",
                     "adFailed banner madvertise No fill"}));
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front().status, AdStatus::Attempted);
  EXPECT_EQ(heard.back().status, AdStatus::Displayed);
  EXPECT_EQ(heard.back().serviceName, "tapit");
  for (const AdResult& r : heard) {
    EXPECT_NE(r.status, AdStatus::Failed) << "a network's failure reached the listener";
  }
  EXPECT_EQ(ad.seen("tapit").size(), 1U);
}

TEST_F(DirectAdaptersTest, TheRequestsTimeOutEndsAHangAndItsLateAnswerMovesNothingOn) {
  // A time-out of one second of game time, far inside the hang and the HTTP layer's own limit.
  start(Record{{"banner", {{"Jumptap", 1}, {"tapit", 1}}}}, nullptr, Record{{"banner", 1}});
  ad.script("Jumptap", Answer::Hang);
  ad.script("tapit", Answer::Fill);
  f.events.events.clear();
  const auto heard = request("banner");
  EXPECT_EQ(testing::AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adFailed Timeout"}));
  // The hung request ends in the HTTP layer later; the request has failed, so no other network is tried.
  f.h.t.pumpUntil([] { return false; }, std::chrono::milliseconds(1500));
  // heard is the copy taken at the time-out and results.back() the list that still receives
  // reports, so equal sizes show that nothing came later. The wait of 1500 milliseconds outlasts
  // the service's limit of 1000, so the hung request has ended by then.
  EXPECT_EQ(results.back().size(), heard.size()) << "a report after the time-out";
  EXPECT_TRUE(ad.seen("tapit").empty());
  const Strings events = f.adEvents();
  EXPECT_EQ(std::ranges::count(events, "adAttempted banner tapit"), 0);
  EXPECT_FALSE(f.manager->isAdDisplayedByType("banner"));
}

TEST_F(DirectAdaptersTest, AnImageAdFetchesItsPixelsAndPictureAndShowsAClickableButton) {
  start({{"banner", {{"Jumptap", 1}}}});
  const auto heard = request("banner");
  ASSERT_EQ(heard.back().status, AdStatus::Displayed);
  EXPECT_EQ(heard.back().width, 320);
  EXPECT_EQ(heard.back().height, 50);
  EXPECT_EQ(heard.back().x, 0);  // the manager's default point, the ad's centre
  // Two distinct pixels, each once, and the picture once.
  ASSERT_TRUE(f.h.t.pumpUntil([&] { return ad.seen("pixel").size() >= 2; }));
  Strings pixels;
  for (const SeenRequest& p : ad.seen("pixel")) {
    pixels.push_back(p.keys.at("n"));
  }
  EXPECT_EQ(pixels.size(), 2U);
  EXPECT_EQ(ad.seen("image").size(), 1U);
  // The file is named after network, ad type and format, so ads of different types do not
  // overwrite each other's picture.
  EXPECT_TRUE(f.h.t.files().pathFor("Jumptap_banner.png", platform::Dir::Temporary).has_value());

  platform::Button* button = shownButton();
  ASSERT_NE(button, nullptr);
  EXPECT_DOUBLE_EQ(button->xScale, 1.0);
  // The ad's centre lies at 0, 0, so a touch there lands on the button; began followed by ended
  // makes the click.
  stage.injectTouch(platform::TouchPhase::began, 0, 0);
  stage.injectTouch(platform::TouchPhase::ended, 0, 0);
  EXPECT_EQ(opened, Strings{ad.url("/click?ad=Jumptap&to=store")});
  EXPECT_EQ(f.adEvents().back(), "adClicked banner Jumptap");
  // Closing takes the picture off the screen a millisecond later.
  f.manager->closeAd("banner");
  f.h.t.advance(20);
  EXPECT_EQ(shownButton(), nullptr);
}

TEST_F(DirectAdaptersTest, AClickOpensOnlyWebAddresses) {
  start({{"banner", {{"Jumptap", 1}}}});
  ad.script("Jumptap", Answer::BadClick);
  // The bad address does not stop the ad from being shown; it is held back at the click, where
  // nothing is opened.
  ASSERT_EQ(request("banner").back().status, AdStatus::Displayed);
  ASSERT_NE(shownButton(), nullptr);
  stage.injectTouch(platform::TouchPhase::began, 0, 0);
  stage.injectTouch(platform::TouchPhase::ended, 0, 0);
  EXPECT_TRUE(opened.empty());
  EXPECT_FALSE(service->openClickUrl("file:///etc/passwd"));
  EXPECT_TRUE(service->openClickUrl("https://example.org/x"));
}

TEST_F(DirectAdaptersTest, MillennialWithoutAnIpAddressFailsWithoutAsking) {
  start({{"banner", {{"Millennial", 1}}}});
  f.h.t.bus().dispatch(Record{{"name", "system"}, {"type", "applicationResume"}});  // forgets the address
  std::vector<AdResult> heard;
  f.manager->displayAd(f.request("banner", heard));
  // No pumping is needed, as the failure comes within displayAd. The network's own reason appears
  // in the event log, right after the first event, while the listener hears the manager's final No
  // fill.
  EXPECT_EQ(f.adEvents()[1], "adFailed banner Millennial Missing IP Address");
  EXPECT_EQ(heard.back().reason, "No fill");
  EXPECT_TRUE(ad.seen("Millennial").empty());
}

TEST_F(DirectAdaptersTest, ATapitTextAdShowsAtOnceAndReportsItsChoice) {
  start({{"popup", {{"tapit", 1}}}});
  ad.script("tapit", Answer::TextAd);
  auto heard = request("popup");
  EXPECT_EQ(testing::AdManagerFixture::statuses(heard), (Strings{"adAttempted", "adDisplayed"}));
  ASSERT_EQ(textAds.size(), 1U);
  EXPECT_EQ(textAds[0].prompt, "Try Dragon Farm");
  EXPECT_EQ(textAds[0].declineString, "No thanks");
  EXPECT_EQ(textAds[0].callToAction, "Download");
  // Choice 2 takes the offer and opens its address; choice 1 declines it and is reported as
  // dismissed.
  textAds[0].onChoice(2);
  EXPECT_EQ(opened, Strings{ad.url("/click?ad=tapit-text")});
  EXPECT_EQ(f.adEvents().back(), "adClicked popup tapit");
  textAds[0].onChoice(1);
  EXPECT_EQ(f.adEvents().back(), "adDismissed popup tapit");
  EXPECT_EQ(textAdsDismissed, 1);  // the manager closed it
}

// A user agent is outside text: control characters in it must not end the header line.
TEST_F(DirectAdaptersTest, HeaderValuesLoseTheirControlCharacters) {
  testing::LaterUserAgent userAgent;
  // With web views on, the agent comes from the given source and arrives later. Both must be in
  // place before start, by whose end the source has been asked once.
  f.device.hasWebViews = true;
  start({{"banner", {{"Jumptap", 1}}}}, &userAgent);
  ASSERT_EQ(userAgent.discoveries, 1);
  userAgent.pending("Mozilla/5.0\r\nX-Injected: yes");
  request("banner");
  const SeenRequest r = ad.seen("Jumptap").back();
  EXPECT_EQ(r.headers.at("User-Agent"), "Mozilla/5.0X-Injected: yes");
  EXPECT_EQ(r.headers.count("X-Injected"), 0U);
  // The literal is split after \x7f because a hex escape takes in each following hex digit and
  // would swallow the c. The length of 6 counts a, tab, b, 0x7f, c and 0x01; the tab is dropped as
  // well.
  EXPECT_EQ(headerSafe(std::string("a\tb\x7f"
                                   "c\x01",
                                   6)),
            "abc");
}

class DirectAdaptersOnAndroidTest : public DirectAdaptersTest {
 protected:
  DirectAdaptersOnAndroidTest() : DirectAdaptersTest("android-phone", {.osVersion = "3.2"}) {}
};

// Before Android 4 there is no advertising identifier: each network sends its device-identifier form.
TEST_F(DirectAdaptersOnAndroidTest, WithoutAnAdvertisingIdentifierTheDeviceIdentifierIsSent) {
  const std::string device = AdDeviceOptions{}.deviceIdentifier;
  const struct {
    std::string network, key, value;
  } cases[] = {{"Jumptap", "hid_sha1", platform::sha1Hex(device)},
               {"Millennial", "mmid", "mmh_" + platform::md5Hex(device) + "_" + platform::sha1Hex(device)},
               {"inneractive", "amd", platform::md5Hex(device)},
               {"tapit", "android_id", device}};
  start(kAllFive);
  // The gender "other" leads to no gender key at all, which the list of absent keys below checks
  // for each network's spelling.
  f.manager->setDemographics({.gender = "other"});
  for (const std::string& network : kFive) {
    ad.script(network, Answer::NoFill);
  }
  request("banner");
  direct("inneractive");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.network);
    ASSERT_EQ(ad.seen(c.network).size(), 1U);
    const SeenRequest r = ad.seen(c.network).back();
    EXPECT_EQ(r.keys.at(c.key), c.value);
    for (const char* absent : {"aaid", "adid", "idfa", "mt-gender", "gender", "g"}) {
      EXPECT_EQ(r.keys.count(absent), 0U) << absent;
    }
  }
}

TEST(DirectParsersTest, JumptapTakesTheFirstLinkTheFirstPictureAndDistinctPixels) {
  // The first picture, inside the link, is the ad; the later ones count as pixels. The sample
  // brings in an escaped ampersand, spaces around an address, both kinds of quotes and a repeated
  // pixel, and the pixels keep the order in which they first appear.
  const auto ad = parseJumptap(
      R"(<a href="http://c.example/x?a=1&amp;b=2"><img src=" http://i.example/b.gif "></a>)"
      R"(<img src='http://p.example/1'><img class="t" src="http://p.example/2"><img src="http://p.example/1">)");
  ASSERT_TRUE(ad.has_value());
  EXPECT_EQ(ad->clickUrl, "http://c.example/x?a=1&b=2");
  EXPECT_EQ(ad->imageUrl, "http://i.example/b.gif");
  EXPECT_EQ(ad->adFormat, "gif");
  EXPECT_EQ(ad->pixelUrls, (Strings{"http://p.example/1", "http://p.example/2"}));
  EXPECT_TRUE(ad->isSnippet);
  const auto jpeg = parseJumptap(R"(<html><a href="x"><img src="http://i.example/b.jpeg"></a></html>)");
  EXPECT_FALSE(jpeg->adFormat.has_value());  // no image ad: only its HTML remains
  EXPECT_FALSE(jpeg->isSnippet);
}

TEST(DirectParsersTest, MadvertiseWithoutTrackingHasNoPixels) {
  const auto ad = parseMadvertise(R"({"click_url":"http://c","banner_url":"http://i/b.png"})");
  EXPECT_TRUE(ad->pixelUrls.empty());
  EXPECT_EQ(ad->adFormat, "png");
  // Two outcomes are kept apart: with an unsupported picture ending the ad is still returned, but
  // without a format, while a body that is no JSON gives no ad at all.
  EXPECT_FALSE(parseMadvertise(R"({"click_url":"http://c","banner_url":"http://i/b.webp"})")->adFormat);
  EXPECT_FALSE(parseMadvertise("not json").has_value());
}

}  // namespace
}  // namespace zarnick::ads

namespace zarnick::ads {
namespace {

// Adds the session to the fixture: NativeX opens one by a call of its own after start, and its
// offer and click calls carry the ID it got back. The other adapters are installed too but are
// given no weight here.
class NativeXTest : public DirectAdaptersTest {
 protected:
  // Starts with NativeX as the only banner and rectangle network, once its session is open.
  void startNativeX(Answer session = Answer::Fill) {
    // The answer has to be scripted before start, because the session call goes out without an ad
    // being asked for.
    ad.script("NativeX session", session);
    start({{"banner", {{"NativeX", 1}}}, {"rectangle", {{"NativeX", 1}}}});
    ASSERT_TRUE(f.h.t.pumpUntil([&] { return ad.seen("NativeX session").size() == 1; }));
    // Waits without asserting, since with a garbage answer no ID arrives and the test has to go on
    // after 300 milliseconds.
    f.h.t.pumpUntil([&] { return nativeX->sessionID().has_value(); }, std::chrono::milliseconds(300));
  }
  // Gives the first failure NativeX logged, or an empty text when there is none. The log grows
  // over a test, so a loop over cases has to clear it before each request.
  [[nodiscard]] std::string nativeXFailure() const {
    for (const std::string& e : f.adEvents()) {
      if (e.starts_with("adFailed") && e.find("NativeX") != std::string::npos) {
        return e;
      }
    }
    return "";
  }
};

TEST_F(NativeXTest, TheSessionCallCarriesTheDeviceRecord) {
  startNativeX();
  EXPECT_EQ(nativeX->sessionID(), "s-42");
  const SeenRequest session = ad.seen("NativeX session").front();
  EXPECT_EQ(session.method, "POST");
  EXPECT_EQ(session.headers.at("Accept"), "application/json");
  EXPECT_EQ(session.headers.at("Content-Type"), "application/json");
  EXPECT_EQ(session.headers.at("User-Agent"), kIPhoneAgent);
  const Record body = record::decode(session.body);
  EXPECT_EQ(body["UDIDs"],
            (Record::array({{{"Value", AdDeviceOptions{}.advertisingIdentifier}, {"Type", 11}}})));
  EXPECT_EQ(body["AppId"], "NativeX-app");
  EXPECT_EQ(body["OSVersion"], "6.1.3");
  EXPECT_EQ(body["IsUsingSDK"], false);
  EXPECT_EQ(body["PublisherSDKVersion"], "API");
}

TEST_F(NativeXTest, ABannerIsDrawnFromTheOfferAndAClickOpensTheRedirect) {
  startNativeX();
  const auto heard = request("banner");
  ASSERT_EQ(heard.back().status, AdStatus::Displayed) << nativeXFailure();
  EXPECT_EQ(record::decode(ad.seen("NativeX").back().body), (Record{{"Session", {{"SessionId", "s-42"}}}}));
  EXPECT_EQ(ad.seen("image").back().path, "/img/ad.png");  // the small icon for a banner
  EXPECT_TRUE(f.h.t.files().pathFor("NativeX_banner.png", platform::Dir::Temporary).has_value());
  platform::Group* group = heard.back().reference.displayGroup.get();
  ASSERT_NE(group, nullptr);
  Strings texts;
  for (std::size_t i = 0; i < group->numChildren(); ++i) {
    if (auto* text = dynamic_cast<platform::Text*>(group->child(i).get())) {
      texts.push_back(text->text());
      if (text->text().starts_with("Dragon")) {
        // The name is squeezed through xScale, so its shown width is the text's own width times
        // that scale. The limit is 210, and the 1e-9 allows for rounding in the product.
        EXPECT_LE(text->localBounds().width() * text->xScale, 210.0 + 1e-9);  // squeezed to fit
      }
    }
  }
  EXPECT_EQ(texts, (Strings{"Dragon Farm Deluxe Adventure Edition", "free download!"}));
  // A cancelled touch counts as a click.
  stage.injectTouch(platform::TouchPhase::began, 0, 0);
  stage.injectTouch(platform::TouchPhase::cancelled, 0, 0);
  // A click first asks the server for the redirect, so an address is opened only after the answer,
  // and it is the one from that answer.
  ASSERT_TRUE(f.h.t.pumpUntil([&] { return !opened.empty(); }));
  EXPECT_EQ(opened, Strings{ad.url("/store/app-9")});
  EXPECT_EQ(record::decode(ad.seen("NativeX click").back().body),
            (Record{{"Session", {{"SessionId", "s-42"}}}, {"OfferId", "9"}}));
  EXPECT_EQ(f.adEvents().back(), "adClicked banner NativeX");
  // A click answered without an address opens nothing and reports nothing.
  ad.script("NativeX click", Answer::NoFill);
  stage.injectTouch(platform::TouchPhase::began, 0, 0);
  stage.injectTouch(platform::TouchPhase::ended, 0, 0);
  // The count tells only that the call reached the server; the advance after it gives the answer
  // time to be handled before the check that nothing more was opened.
  ASSERT_TRUE(f.h.t.pumpUntil([&] { return ad.seen("NativeX click").size() == 2; }));
  f.h.t.advance(100);
  EXPECT_EQ(opened.size(), 1U);
  f.manager->closeAd("banner");
  // heard is a copy, yet its group is gone: displayGroup follows the displayed object and does not
  // keep it alive after the close.
  EXPECT_EQ(heard.back().reference.displayGroup.get(), nullptr);
}

TEST_F(NativeXTest, ARectangleUsesTheLargeIconInItsOwnFile) {
  startNativeX();
  ASSERT_EQ(request("rectangle").back().status, AdStatus::Displayed) << nativeXFailure();
  EXPECT_EQ(ad.seen("image").back().path, "/img/ad.gif");
  EXPECT_TRUE(f.h.t.files().pathFor("NativeX_rectangle.gif", platform::Dir::Temporary).has_value());
}

TEST_F(NativeXTest, EachOfferAnswerEndsInItsReason) {
  const std::vector<std::pair<Answer, std::string>> cases = {
      {Answer::ErrorBody, "No fill"},        {Answer::NoFill, "No fill"},
      {Answer::Incomplete, "Parse invalid"}, {Answer::BadIcon, "Parse invalid"},
      {Answer::BrokenImage, "Image failed"},
  };
  startNativeX();
  for (const auto& [answer, reason] : cases) {
    SCOPED_TRACE(reason);
    f.events.events.clear();
    ad.script("NativeX", answer);
    request("banner");
    EXPECT_EQ(nativeXFailure(), "adFailed banner NativeX " + reason);
  }
}

TEST_F(NativeXTest, ASessionAnsweredWithoutASessionIsStartedAgainAtTheNextPick) {
  startNativeX(Answer::Garbage);
  EXPECT_FALSE(nativeX->sessionID().has_value());
  EXPECT_TRUE(nativeX->startFailed());
  ad.script("NativeX session", Answer::Fill);
  // This pick finds no session, so it fails and sends the session call again. The request is not
  // held back for the answer, which is why a second request is needed to show an ad.
  request("banner");
  EXPECT_EQ(nativeXFailure(), "adFailed banner NativeX Missing sessionID");
  ASSERT_TRUE(f.h.t.pumpUntil([&] { return nativeX->sessionID().has_value(); }));
  EXPECT_EQ(ad.seen("NativeX session").size(), 2U);
  f.events.events.clear();
  EXPECT_EQ(request("banner").back().status, AdStatus::Displayed);
}

}  // namespace
}  // namespace zarnick::ads
