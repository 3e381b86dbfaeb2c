// A tweet as the player makes it on the desktop: the tweet window, the authorization page handed to
// the browser, the PIN typed into the game's window, and the posted update at the local provider.
#include "online/twitterExperience.hpp"

#include <gtest/gtest.h>

#include "online/desktopTwitterAuthorizer.hpp"
#include "support/oauthProvider.hpp"
#include "ui/kitFixture.hpp"

namespace zarnick {
namespace {

using testkit::OAuthProvider;

// Drives the tweet flow through windows, networking and OAuth signing against a local provider,
// with only the browser and the connectivity probe replaced. share starts a tweet and press taps a
// window's button; the authorizer then passes the page's address to the opener, which records it
// and reports success. The tests take the token from that address, ask the provider for its PIN,
// type it in and wait for the listener. Results are read from the listener's answers, the bus
// events, the system alerts and the provider's own state.
struct RecordingOpener : platform::UrlOpener {
  std::vector<std::string> opened;
  bool open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// Members are built in the order written and destroyed in reverse, so each service stands after
// those handed to it: the authorizer after the opener and the windows, the manager after the
// authorizer, the experience after the manager. The recording vectors likewise stand before the
// subscriptions that fill them.
class TwitterExperienceTest : public ui::KitTest {
 protected:
  OAuthProvider provider;
  ui::GraphicText graphicText{fonts, textures, t.runtime().log()};
  ui::Windows windows{stage, animation, graphicText, textures, colors, nullptr, geometry};
  bool networkUp = true;
  core::Networking networking{t.timers(), h.logger, nullptr,
                              [this](const std::string&, int, int) { return networkUp; }};
  std::vector<std::string> systemAlerts;
  platform::Subscription alertPresenter = networking.setAlertPresenter(
      [this](const core::AlertText& alert) { systemAlerts.push_back(alert.message); });
  platform::OAuth1 oauth{t.runtime().http(), t.clock()};
  RecordingOpener opener;
  online::DesktopTwitterAuthorizer authorizer{opener, windows, stage, colors};
  online::TwitterManager twitter{
      {oauth, h.storage, networking, t.bus(), random, h.logger, authorizer, {}, {}}};
  online::TwitterExperience experience{{twitter, networking, windows, t.timers(), t.bus()}};
  std::vector<Record> events;
  platform::Subscription listening =
      t.bus().onEach("twitter", [this](const Record& e) { events.push_back(e); });
  std::vector<bool> heard;

  void SetUp() override {
    KitTest::SetUp();
    ASSERT_TRUE(provider.running()) << "the local provider did not start";
    h.storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}, {"secure", true}});
    networking.initialize({});
    // The probe's answer arrives while the loop is pumped; without this wait a test could begin as
    // if offline.
    ASSERT_TRUE(t.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    online::TwitterParams p;
    p.consumerKey = OAuthProvider::kConsumerKey;
    p.consumerSecret = OAuthProvider::kConsumerSecret;
    p.apiBase = provider.url("");
    p.logPrefix = "TWITTER:";
    twitter.initialize(p);
    experience.initialize({});
  }

  // The object's own origin is converted to content coordinates at the moment of the call, so an
  // object still in motion is tapped where it is now. The tests advance the time before pressing.
  void press(const platform::DisplayObject& object) {
    const auto p = object.localToContent({0, 0});
    tap(p.x, p.y);
  }
  // The type and value here are the ones event() puts into its expected record, so the two must
  // change together.
  void share(const std::string& message) {
    experience.tweet(
        {.message = message, .type = "Time Score", .value = "1234", .listener = [this](bool posted) {
           heard.push_back(posted);
         }});
    t.advance(1000);
  }
  // Tells the window only by its being on top with exactly one button, so it means something only
  // straight after share. It returns null when nothing is open.
  ui::WindowObject* tweetWindow() {
    auto* top = windows.top();
    return top != nullptr && top->buttons().size() == 1 ? top : nullptr;
  }
  Record event(const char* phase, std::optional<bool> isError = std::nullopt) {
    Record e{
        {"name", "twitter"}, {"event", "tweet"}, {"phase", phase}, {"type", "Time Score"}, {"value", "1234"}};
    // Records are compared with all their keys, so isError is added only when given: "attempted"
    // carries none, "completed" carries true or false.
    if (isError)
      e["isError"] = *isError;
    return e;
  }
};

TEST_F(TwitterExperienceTest, TheFirstTweetAuthorizesInTheBrowserWithThePinAndPosts) {
  share("I scored 1234 in the time trial!");
  ASSERT_NE(tweetWindow(), nullptr);
  EXPECT_EQ(events, std::vector<Record>{event("attempted")});
  press(*tweetWindow()->buttons()[0]);
  // The tweet goes on only after this delay from the button press; the extra 50 ms steps past its
  // end.
  t.advance(online::TwitterExperience::kTweetDelayMs + 50);
  // The page's address needs a request token from the provider, so the PIN window waits for a real
  // HTTP reply and not just for the clock.
  ASSERT_TRUE(t.pumpUntil([&] { return authorizer.window() != nullptr; }));
  t.advance(1000);
  ASSERT_EQ(opener.opened.size(), 1U);
  EXPECT_TRUE(opener.opened[0].starts_with(provider.url("/oauth/authorize?oauth_token=")));

  // An empty PIN keeps the window open; the copied one goes on.
  ASSERT_NE(authorizer.pinField(), nullptr);
  ui::WindowObject* pinWindow = authorizer.window();
  press(*pinWindow->buttons()[0]);
  t.advance(500);
  EXPECT_TRUE(pinWindow->isShown());
  const std::string& url = opener.opened[0];
  // 12 is the length of "oauth_token=", so an address ending in "oauth_token=abc" gives "abc". The
  // rest of the address is taken whole, which needs the token to be the last parameter.
  authorizer.pinField()->setText(provider.verifierFor(url.substr(url.find("oauth_token=") + 12)));
  press(*pinWindow->buttons()[0]);
  ASSERT_TRUE(t.pumpUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, std::vector<bool>{true});
  EXPECT_EQ(record::decode(provider.stateText())["statuses"],
            Record::array({"I scored 1234 in the time trial!"}));
  ASSERT_EQ(events.size(), 3U);
  EXPECT_EQ(events[1]["event"], "login");
  EXPECT_EQ(events[2], event("completed", false));
}

TEST_F(TwitterExperienceTest, ClosingEitherWindowEndsWithoutAPost) {
  // The tweet window's own close button: nothing more happens.
  share("not now");
  ASSERT_NE(tweetWindow(), nullptr);
  press(*tweetWindow()->closeButton());
  t.advance(1000);
  // Closing the tweet window reports no "completed" phase and leaves the listener unanswered,
  // unlike closing the PIN window below.
  EXPECT_EQ(events, std::vector<Record>{event("attempted")});
  EXPECT_TRUE(heard.empty());
  EXPECT_TRUE(opener.opened.empty());

  // The PIN window closed: the login and the tweet fail, and the listener hears it.
  events.clear();
  share("later");
  press(*tweetWindow()->buttons()[0]);
  t.advance(online::TwitterExperience::kTweetDelayMs + 50);
  ASSERT_TRUE(t.pumpUntil([&] { return authorizer.window() != nullptr; }));
  t.advance(1000);
  press(*authorizer.window()->closeButton());
  t.advance(1000);
  EXPECT_EQ(heard, std::vector<bool>{false});
  EXPECT_EQ(events.back(), event("completed", true));
  EXPECT_TRUE(record::decode(provider.stateText())["statuses"].empty());
}

TEST_F(TwitterExperienceTest, OfflineOnlyTheNoNetworkAlertShows) {
  networkUp = false;
  // The yes from SetUp still stands, so the condition asks again with true until the probe's new
  // answer is no.
  ASSERT_TRUE(t.pumpUntil([&] { return !networking.isNetworkAvailable(true); }));
  share("offline");
  EXPECT_EQ(windows.openCount(), 0U);
  // Not even "attempted" is sent: the network is checked before the tweet counts as begun.
  EXPECT_TRUE(events.empty());
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(systemAlerts, std::vector<std::string>{"Please check your internet connection and try again."});
}

}  // namespace
}  // namespace zarnick
