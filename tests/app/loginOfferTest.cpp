// The social-network login offer: its lines and buttons, "skip" home, a login that goes home once the
// wait after it (longer on slow devices) has passed, a failed login's error banner; and what it and
// the social network's dialog windows look like on a phone and a tablet.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screens/facebookLoginOffer.hpp"
#include "support/app/testApp.hpp"
#include "support/displaySearch.hpp"
#include "support/httpServer.hpp"
#include "ui/sceneNames.hpp"

namespace zarnick::testkit {
namespace {

using screens::FacebookLoginOffer;

bool shows(const platform::Group& layer, const std::string& text) {
  return showsText(layer, text);
}

void press(TestApp& t, const platform::DisplayObject& object) {
  const auto p = object.localToContent({0, 0});
  t.tap(p.x, p.y);
}

// Returns a reference into the screens the app holds, so it must not be used after the TestApp has
// gone.
FacebookLoginOffer& offer(TestApp& t) {
  return *t.app().screens().loginOffer;
}

TEST(LoginOffer, TheWaitAfterALoginGrowsOnSlowDevicesUpToAFifth) {
  // The expected waits follow 4000 ms divided by the factor, with the factor held between 0.8 and
  // 1. So 0.9 gives about 4444 ms and 0.8 gives 5000 ms, while 0.4 would give 10000 ms but stops
  // at 5000. A fast device (2.5) waits no less than 4000 ms, and no measured factor counts as 1.
  const std::vector<std::pair<std::optional<double>, double>> cases = {
      {std::nullopt, 4000}, {1.0, 4000}, {2.5, 4000}, {0.9, 4000 / 0.9}, {0.8, 5000}, {0.4, 5000}};
  for (const auto& [factor, ms] : cases)
    EXPECT_DOUBLE_EQ(FacebookLoginOffer::waitAfterLogin(factor), ms) << factor.value_or(-1);
}

TEST(LoginOffer, ShowsItsLinesAndSkipGoesHome) {
  TestApp t;
  ASSERT_TRUE(t.open(ui::scenes::facebookLoginOffer));
  const platform::Group& view = t.stage().sceneLayer();
  for (const char* line : {"use facebook to play friends", "and sync across your devices",
                           "we will never post to your timeline", "without your permission"})
    EXPECT_TRUE(shows(view, line)) << line;
  // These are ASSERTs because press needs a real object: a missing button must end the test here
  // instead of being dereferenced.
  ASSERT_NE(offer(t).skipButton(), nullptr);
  ASSERT_NE(offer(t).loginButton(), nullptr);
  press(t, *offer(t).skipButton());
  t.advance(1500);
  EXPECT_TRUE(t.isShowing(ui::scenes::home));
}

TEST(LoginOffer, ALoginGoesHomeAfterItsWaitAndAFailedOneSaysSo) {
  TestApp t;
  t.setOnline(true);
  ASSERT_TRUE(t.open(ui::scenes::facebookLoginOffer));
  // The scripted network keeps each login request in logins and answers when the test says so,
  // which lets the test look at the offer between the press and the answer.
  ScriptedNetwork& network = *t.social();

  press(t, *offer(t).loginButton());
  ASSERT_EQ(network.logins.size(), 1U);
  EXPECT_EQ(network.logins[0].permissions, std::vector<std::string>{"public_profile"});
  // An error answer must leave the player on the offer, with the banner on the overlay layer above
  // the scene.
  network.answerLastLogin({.isError = true});
  t.advance(100);
  EXPECT_TRUE(shows(t.stage().overlayLayer(), "oops, something went wrong"));
  EXPECT_TRUE(t.isShowing(ui::scenes::facebookLoginOffer));

  t.advance(4000);  // the banner goes
  press(t, *offer(t).loginButton());
  // A count of 2 shows that the button works again after a failed login.
  ASSERT_EQ(network.logins.size(), 2U);
  network.answerLastLogin(ScriptedNetwork::opened());
  // 3800 ms is just short of the 4000 ms wait, so the offer must still be showing. The next
  // advance brings the total to 4100 ms and adds 1500 ms for the change of scene.
  t.advance(3800);
  EXPECT_TRUE(t.isShowing(ui::scenes::facebookLoginOffer)) << "the wait after the login is 4000 ms";
  t.advance(300 + 1500);
  EXPECT_TRUE(t.isShowing(ui::scenes::home));
}

// The screenshots: the offer, and the desktop social network's feed and request dialog windows,
// which show what would be posted and whom the request goes to.
TEST(LoginOffer, ScreenshotsOfTheOfferAndTheSocialDialogs) {
  const std::filesystem::path dir = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  for (const char* device : {"iphone-640x1136", "ipad-768x1024"}) {
    // The server is declared before the TestApp and so outlives it, and each device gets its own.
    // Its address has to be in the options before the app is built from them.
    HttpServer graph;
    graph.reply("/oauth/access_token",
                {200, R"({"access_token":"tok","expires_at":2000000000})", "application/json"});
    graph.reply("/me/", {200, R"({"id":"1001","first_name":"Ann"})", "application/json"});
    graph.reply("/me/apprequests", {200, R"({"data":[]})", "application/json"});
    graph.reply(
        "/me/friends",
        {200,
         R"({"data":[{"id":"2002","name":"Ben Okafor"},{"id":"3003","name":"Chiara Montgomery-Åberg"},)"
         R"({"id":"4004","name":"Dee"}]})",
         "application/json"});
    app::Options options;
    options.device = device;
    options.social = graph.url();
    TestApp t(options);
    t.setOnline(true);
    ASSERT_TRUE(t.open(ui::scenes::facebookLoginOffer));
    t.advance(1000);
    EXPECT_TRUE(t.screenshot(dir / (std::string("loginOffer-") + device + ".png")));

    online::FacebookExperience& facebook = t.app().online().facebookExperience;
    facebook.showFeedDialog({.description = "I just solved every 6x6 puzzle of the first pack!",
                             .type = "Progression",
                             .value = "p_1_6"});
    // The graph's answers arrive in real time while the game's clock moves only through advance,
    // so the limit is taken from the steady clock. Counting frames alone could run out before an
    // answer came.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.app().kit().windows.isWindowOpen() && std::chrono::steady_clock::now() < limit)
      t.advance(platform::Runtime::kFrameMs);
    ASSERT_TRUE(t.app().kit().windows.isWindowOpen()) << "the feed dialog's window";
    t.advance(1000);
    EXPECT_TRUE(shows(t.stage().overlayLayer(), "I just solved every 6x6 puzzle")) << device;
    EXPECT_TRUE(t.screenshot(dir / (std::string("feedDialog-") + device + ".png")));
    // The feed window has to be gone before the next dialog is asked for, or the wait below would
    // end at once on the old window.
    t.app().kit().windows.hideTop();
    t.advance(1000);

    // The request names 2002 and 3003 but not 4004, so the dialog must show Chiara ticked and Dee
    // unticked.
    facebook.showRequestDialog({.title = "Dare Your Friends",
                                .message = "I just scored 40 points on 6x6 puzzles.  I dare you to beat me!",
                                .data = Record{{"requestType", "dare"}},
                                .to = {"2002", "3003"}});
    const auto asked = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!t.app().kit().windows.isWindowOpen() && std::chrono::steady_clock::now() < asked)
      t.advance(platform::Runtime::kFrameMs);  // the friends come from the graph first
    ASSERT_TRUE(t.app().kit().windows.isWindowOpen()) << "the request dialog's window";
    t.advance(1000);
    EXPECT_TRUE(shows(t.stage().overlayLayer(), "I dare you to beat me")) << device;
    EXPECT_TRUE(shows(t.stage().overlayLayer(), "[x] Chiara Montgomery-Åberg")) << device;
    EXPECT_TRUE(shows(t.stage().overlayLayer(), "[  ] Dee")) << device;
    EXPECT_TRUE(t.screenshot(dir / (std::string("requestDialog-") + device + ".png")));
  }
}

}  // namespace
}  // namespace zarnick::testkit
