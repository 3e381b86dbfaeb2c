// The desktop social network against a local stand-in of the graph service: the session, graph
// requests carrying the token, and the two dialogs as game windows, driven through the session and
// the game's side as the screens use them.
#include "online/desktopSocialNetwork.hpp"

#include <gtest/gtest.h>

#include "core/plimLib.hpp"
#include "online/facebookExperience.hpp"
#include "support/httpServer.hpp"
#include "ui/kitFixture.hpp"

namespace zarnick {
namespace {

using testkit::ReceivedRequest;
using testkit::ScriptedReply;

// Reports success without opening a browser.
struct NoOpener : platform::UrlOpener {
  bool open(const std::string&) override { return true; }
};

// The graph stand-in: grants a token for the game's app id, and answers only requests that carry it.
struct FakeGraph {
  testkit::HttpServer server;
  // The handlers are registered before any client knows the address. Those that need a token share
  // one check and one refusal.
  FakeGraph() {
    // The client_id has to be the app id that SetUp passes to the manager; any other gets a 400
    // and no session starts.
    server.handle("/oauth/access_token", [](const ReceivedRequest& r) {
      if (r.query.find("client_id=100000000000001") == std::string::npos)
        return ScriptedReply{400, R"({"error":{"code":101}})", "application/json"};
      return ScriptedReply{200, R"({"access_token":"tok-1","expires_at":2000000000})", "application/json"};
    });
    // The token may come in the query or in a form body, so both are searched as one string.
    const auto authorized = [](const ReceivedRequest& r) {
      return (r.query + "&" + r.body).find("access_token=tok-1") != std::string::npos;
    };
    // Code 190 is what the client takes as a refused token, ending its session.
    const auto refused = ScriptedReply{400, R"({"error":{"code":190}})", "application/json"};
    // The handlers outlive this constructor, so they capture the check and the refusal by copy.
    server.handle("/me/", [=](const ReceivedRequest& r) {
      return authorized(r) ? ScriptedReply{200, R"({"id":"77","first_name":"Ada"})", "application/json"}
                           : refused;
    });
    server.handle("/me/feed", [=](const ReceivedRequest& r) {
      return authorized(r) ? ScriptedReply{200, R"({"id":"77_1"})", "application/json"} : refused;
    });
    server.handle("/me/friends", [=](const ReceivedRequest& r) {
      return authorized(r) ? ScriptedReply{200,
                                           R"({"data":[{"id":"111","name":"Bea"},{"id":"222","name":"Cy"},)"
                                           R"({"id":"333","name":"Di"}]})",
                                           "application/json"}
                           : refused;
    });
    // A request goes to the recipients of its form body's "to".
    server.handle("/me/apprequests", [=](const ReceivedRequest& r) {
      if (!authorized(r))
        return refused;
      if (r.method == "GET")
        return ScriptedReply{200, R"({"data":[]})", "application/json"};
      // The body is decoded first, so that escaped commas between the ids become plain ones before
      // the list is split.
      const std::string decoded = core::plimLib::urlDecode(r.body);
      const std::size_t at = decoded.find("to=");
      Record to = Record::array();
      if (at != std::string::npos) {
        // Takes the text after "to=" up to the next "&". When "to" is the last field, find gives
        // npos, the count becomes huge, and substr stops at the end of the string.
        std::string ids = decoded.substr(at + 3, decoded.find('&', at) - at - 3);
        for (std::size_t from = 0; from < ids.size();) {
          // For "111,333" the first comma is at 3, giving "111" and a new start at 4. No comma
          // follows, so min turns npos into the length 7, giving "333"; the start becomes 8 and
          // the loop ends.
          const std::size_t comma = std::min(ids.find(',', from), ids.size());
          to.push_back(ids.substr(from, comma - from));
          from = comma + 1;
        }
      }
      // Echoes the recipients it read, so a test can see from the answer whom the client really
      // addressed.
      return ScriptedReply{200, Record{{"request", "123"}, {"to", to}}.dump(), "application/json"};
    });
  }
};

// Joins the window kit of KitTest with a real HTTP exchange. Tests call the experience as a screen
// would, then pump until the local server's answers arrive and tap the windows that open. The
// graph is declared before the network, which needs its address at construction.
class DesktopSocialNetworkTest : public ui::KitTest {
 protected:
  FakeGraph graph;
  ui::GraphicText graphicText{fonts, textures, t.runtime().log()};
  ui::Windows windows{stage, animation, graphicText, textures, colors, nullptr, geometry};
  core::Networking networking{t.timers(), h.logger, nullptr,
                              [](const std::string&, int, int) { return true; }};
  online::DesktopSocialNetwork network{t.runtime().http(), windows, stage, colors, graph.server.url("")};
  core::Stats stats{t.bus(), t.clock(), h.storage, h.logger};
  NoOpener opener;
  online::FacebookManager facebook{{network, h.storage, networking, t.bus(), random, h.logger, {}}};
  online::FacebookExperience experience{{facebook, networking, stats, t.bus(), t.timers(), opener, {}, {}}};
  // Collects the "facebook" events from construction on; logIn relies on this to see the login and
  // the profile arrive.
  std::vector<Record> events;
  platform::Subscription listening =
      t.bus().onEach("facebook", [this](const Record& e) { events.push_back(e); });

  // The base class sets up first, since storage and the stage come from it. The network must be
  // seen as available before a login, as the experience checks for it.
  void SetUp() override {
    KitTest::SetUp();
    h.storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}, {"secure", true}});
    networking.initialize({});
    ASSERT_TRUE(t.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    stats.initialize({});
    online::FacebookParams p;
    // Must equal the client_id that FakeGraph accepts, or each login here is refused.
    p.facebookAppID = "100000000000001";
    p.allowPublicActions = true;
    facebook.initialize(p);
    experience.initialize(
        {.pageURL = "http://x.invalid", .postLink = "http://zarnick.invalid/get", .version = "1.7.1"});
  }
  // Taps the object's own origin, converted to content coordinates. The object must be on the
  // stage and at rest, so the tests advance the clock after a window opens.
  void press(const platform::DisplayObject& object) {
    const auto p = object.localToContent({0, 0});
    tap(p.x, p.y);
  }
  // Waits for the login to end either way, since both callbacks set the flag, and then for two
  // events: the login itself and the profile. Tests read them as events[0] and events[1].
  void logIn() {
    bool done = false;
    experience.login({std::vector<std::string>{"public_profile"},
                      [&](const platform::SocialSessionResult&) { done = true; }, [&] { done = true; }});
    ASSERT_TRUE(t.pumpUntil([&] { return done; }));
    ASSERT_TRUE(t.pumpUntil([&] { return events.size() >= 2; })) << "no profile";
  }
};

TEST_F(DesktopSocialNetworkTest, TheSessionTheProfileAndBothDialogsGoThroughTheGraph) {
  logIn();
  EXPECT_TRUE(facebook.isLoggedIn());
  // The value of expires_at in the token answer, carried through unchanged.
  EXPECT_EQ(facebook.getAccessTokenInfo().expiration, 2000000000.0);
  EXPECT_EQ(events[0]["event"], "login");
  EXPECT_EQ(events[1]["firstName"], "Ada");

  std::optional<Record> sent;
  experience.showRequestDialog({.title = "A dare",
                                .message = "Beat my time",
                                .data = Record{{"requestType", "dare"}},
                                .to = {"111", "222"},
                                .listener = [&](const Record& r) { sent = r; }});
  // The dialog opens only once the friends have come from the server, so the test has to pump for
  // it rather than just move the clock.
  ASSERT_TRUE(t.pumpUntil([&] { return network.dialogWindow() != nullptr; }));
  t.advance(1000);
  // The friends to pick from, the preselected ticked; the player unticks one and ticks another.
  const auto labels = [&] {
    // Read from the pickers on each call, because the tick is part of the label and changes with a
    // tap.
    std::vector<std::string> shown;
    for (const auto& b : network.friendPickers())
      shown.push_back(b->label());
    return shown;
  };
  EXPECT_EQ(labels(), (std::vector<std::string>{"[x] Bea", "[x] Cy", "[  ] Di"}));
  // The pickers keep the order of the server's list: index 1 is Cy, who was preselected, and index
  // 2 is Di, who was not.
  press(*network.friendPickers()[1]);
  press(*network.friendPickers()[2]);
  EXPECT_EQ(labels(), (std::vector<std::string>{"[x] Bea", "[  ] Cy", "[x] Di"}));
  press(*network.dialogWindow()->buttons()[0]);
  ASSERT_TRUE(t.pumpUntil([&] { return sent.has_value(); }));
  // The server echoes the ids it was sent, so this shows that the unticked 222 was left out and
  // the added 333 went along.
  EXPECT_EQ((*sent)["response"], (Record{{"request", "123"}, {"to", Record::array({"111", "333"})}}));

  // With nobody picked, "send" sends nothing and the dialog stays.
  std::optional<Record> unsent;
  experience.showRequestDialog({.title = "A dare",
                                .message = "Beat my time",
                                .data = Record{{"requestType", "dare"}},
                                .listener = [&](const Record& r) { unsent = r; }});
  // The window of the first request may still be closing, so a window alone is not enough: wait
  // for one that is not closing and has its three friends.
  ASSERT_TRUE(t.pumpUntil([&] {
    return network.dialogWindow() != nullptr && !network.dialogWindow()->isClosing() &&
           network.friendPickers().size() == 3;
  }));
  t.advance(1000);
  EXPECT_EQ(labels(), (std::vector<std::string>{"[  ] Bea", "[  ] Cy", "[  ] Di"}));
  // Counted before the press, so that a request of any kind sent by it would be noticed.
  const std::size_t requestsBefore = graph.server.received().size();
  press(*network.dialogWindow()->buttons()[0]);
  t.advance(1000);
  EXPECT_FALSE(network.dialogWindow()->isClosing());
  EXPECT_EQ(graph.server.received().size(), requestsBefore);
  press(*network.dialogWindow()->closeButton());
  t.advance(1000);
  // Closing the request dialog leaves its listener uncalled, whereas a closed feed dialog reports
  // false, as checked further down.
  EXPECT_FALSE(unsent.has_value());

  // A list rather than a flag, so that a listener called twice would show.
  std::vector<bool> posted;
  experience.showFeedDialog({.description = "I solved every 8x8 puzzle",
                             .type = "Progression",
                             .value = "p1_8",
                             .listener = [&](bool p) { posted.push_back(p); }});
  // The feed dialog has nothing to load first, so moving the clock is enough before the press.
  t.advance(1000);
  press(*network.dialogWindow()->buttons()[0]);
  ASSERT_TRUE(t.pumpUntil([&] { return !posted.empty(); }));
  EXPECT_EQ(posted, std::vector<bool>{true});

  // Closed with its own button: no post, and the caller hears it.
  experience.showFeedDialog({.description = "again", .listener = [&](bool p) { posted.push_back(p); }});
  t.advance(1000);
  press(*network.dialogWindow()->closeButton());
  t.advance(1000);
  EXPECT_EQ(posted, (std::vector<bool>{true, false}));
  // Two feed dialogs were shown, but the one closed with its own button must not have reached the
  // server.
  std::size_t feedPosts = 0;
  for (const auto& r : graph.server.received())
    feedPosts += r.path == "/me/feed" ? 1 : 0;
  EXPECT_EQ(feedPosts, 1U);
}

// The request dialog waits for the friends; a feed dialog asked for meanwhile replaces it, and the
// friends arriving later open nothing over it.
TEST_F(DesktopSocialNetworkTest, ARequestDialogReplacedWhileItsFriendsLoadNeverOpens) {
  logIn();
  bool requestAnswered = false;
  // Starts loading the friends. Nothing is pumped before the feed dialog below, so the request
  // dialog is still waiting when it is replaced.
  experience.showRequestDialog({.title = "A dare",
                                .message = "Beat my time",
                                .data = Record{{"requestType", "dare"}},
                                .listener = [&](const Record&) { requestAnswered = true; }});
  std::vector<bool> posted;
  experience.showFeedDialog({.description = "I solved every 8x8 puzzle",
                             .type = "Progression",
                             .value = "p1_8",
                             .listener = [&](bool p) { posted.push_back(p); }});
  // The friends are asked for even though their dialog has been replaced. Waiting for that request
  // makes sure the late answer is really on its way before the checks.
  ASSERT_TRUE(t.pumpUntil([&] {
    for (const auto& r : graph.server.received()) {
      if (r.path == "/me/friends")
        return true;
    }
    return false;
  }));
  t.advance(1000);
  ASSERT_NE(network.dialogWindow(), nullptr);
  EXPECT_FALSE(network.dialogWindow()->isClosing()) << "the feed dialog stays";
  EXPECT_TRUE(network.friendPickers().empty()) << "no request dialog opened over it";
  // The feed dialog's listener has not been called either, so the arriving friends did not close
  // it.
  EXPECT_TRUE(posted.empty());
  press(*network.dialogWindow()->buttons()[0]);
  ASSERT_TRUE(t.pumpUntil([&] { return !posted.empty(); }));
  EXPECT_EQ(posted, std::vector<bool>{true});
  // The replaced dialog ends silently: its listener is not told that it was given up.
  EXPECT_FALSE(requestAnswered);
}

TEST_F(DesktopSocialNetworkTest, ARefusedTokenEndsTheSessionAndAnUnreachableServiceKeepsTheAuthorization) {
  logIn();
  // Logs out on the network directly, behind the manager's back. The manager still believes in the
  // session and sends the request, which is how the refusal is provoked.
  network.logout();  // the service no longer sees the token: it answers code 190
  bool failed = false;
  facebook.request({.path = "me/", .requestFailed = [&] { failed = true; }});
  ASSERT_TRUE(t.pumpUntil([&] { return failed; }));
  // The two states are separate: the refusal ends the session, while the knowledge that the player
  // once authorized the game stays.
  EXPECT_FALSE(facebook.isLoggedIn());
  EXPECT_TRUE(facebook.isAuthorized());

  // The next start cannot reach the service: the silent login fails and the account stays known.
  online::DesktopSocialNetwork unreachable{
      t.runtime().http(), windows, stage, colors,
      "http://127.0.0.1:" + std::to_string(testkit::HttpServer::refusedPort())};
  // Shares storage with the first manager, as the next start of the game would, so what it knows
  // of the account is what the first one saved.
  online::FacebookManager next{{unreachable, h.storage, networking, t.bus(), random, h.logger, {}}};
  online::FacebookParams p;
  p.facebookAppID = "100000000000001";
  p.allowPublicActions = true;
  next.initialize(p);
  // The silent login runs against a port that refuses connections, so it fails without any answer
  // from a service; that must not be taken for a withdrawn authorization.
  ASSERT_TRUE(t.pumpUntil([&] { return !next.isLoggedIn(); }));
  EXPECT_TRUE(next.isAuthorized());
}

}  // namespace
}  // namespace zarnick
