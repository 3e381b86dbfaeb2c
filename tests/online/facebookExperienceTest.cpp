// The game's side of the social network over a scripted library: the request and feed dialogs and
// what they report, received requests and the invite conversion, the checks before a login, the fan
// page.
#include "online/facebookExperience.hpp"

#include <gtest/gtest.h>

#include "scriptedSocialNetwork.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using online::FacebookExperience;
using testkit::ScriptedNetwork;

// Notes each address and reports success, so a test can tell whether the web page was opened and
// how often.
struct RecordingOpener : platform::UrlOpener {
  std::vector<std::string> opened;
  bool open(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
};

// The stats, the manager and the experience are held by pointer so that launch can rebuild them,
// while storage and the scripted network last for the whole test.
struct FacebookExperienceTest : ::testing::Test {
  testkit::TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  // The probe reads this at each check, so a test can take the network down while the game runs.
  bool networkUp = true;
  core::Networking networking{rt.timers(), logger, nullptr,
                              [this](const std::string&, int, int) { return networkUp; }};
  // Messages shown through networking's own presenter, kept apart from the alerts that the manager
  // and the experience raise.
  std::vector<std::string> systemAlerts;
  platform::Subscription presenter =
      networking.setAlertPresenter([this](const core::AlertText& a) { systemAlerts.push_back(a.message); });
  platform::Random random{5};
  ScriptedNetwork network;
  std::vector<platform::AlertOptions> alerts;
  std::unique_ptr<core::Stats> stats;
  std::unique_ptr<online::FacebookManager> facebook;
  RecordingOpener opener;
  std::unique_ptr<FacebookExperience> experience;
  std::vector<Record> events;
  platform::Subscription listening =
      rt.bus().onEach("facebook", [this](const Record& e) { events.push_back(e); });

  void SetUp() override {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}, {"secure", true}});
    networking.initialize({});
    ASSERT_TRUE(rt.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    launch();
  }
  // One launch of the game: the usage record counts it.
  void launch(bool isIOS = false) {
    // The experience refers to the manager and the stats, so it goes first, then the manager;
    // after that the stats can be replaced.
    experience.reset();
    facebook.reset();
    stats = std::make_unique<core::Stats>(rt.bus(), rt.clock(), storage, logger);
    // Reads the same storage as the launch before, which is how a second launch is known as such.
    stats->initialize({});
    facebook = std::make_unique<online::FacebookManager>(
        online::FacebookServices{network, storage, networking, rt.bus(), random, logger,
                                 [this](platform::AlertOptions a) { alerts.push_back(std::move(a)); }});
    online::FacebookParams p;
    p.facebookAppID = "100000000000001";
    p.allowPublicActions = true;
    p.isIOS = isIOS;
    facebook->initialize(p);
    experience = std::make_unique<FacebookExperience>(online::FacebookExperienceServices{
        *facebook,
        networking,
        *stats,
        rt.bus(),
        rt.timers(),
        opener,
        [this](platform::AlertOptions a) { alerts.push_back(std::move(a)); },
        {}});
    experience->initialize({"200000000000002", "http://127.0.0.1:8765/redirect/facebook.html", "loops",
                            "a loop game", "http://zarnick.invalid/get", "1.7.1", isIOS});
  }
  // Opens a session and clears the events it caused, so that a test's checks start from an empty
  // list.
  void logIn() {
    facebook->login({std::vector<std::string>{"public_profile"}, {}, {}});
    network.answerLastLogin(ScriptedNetwork::opened());
    network.answerLastRequest({false, "{}"});  // the profile
    events.clear();
  }
  // Puts event and phase into one string, such as "dialog completed"; an event without a phase
  // gives its name alone, such as "conversion".
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : events)
      out.push_back(e["event"].get<std::string>() +
                    (e.contains("phase") ? " " + e["phase"].get<std::string>() : ""));
    return out;
  }
};

TEST_F(FacebookExperienceTest, ARequestDialogReportsItsRequestAndRecipientsInOrder) {
  logIn();
  std::vector<Record> heard;
  experience->showRequestDialog({.title = "A dare",
                                 .message = "Beat my time",
                                 .data = Record{{"requestType", "dare"}},
                                 .to = {"111", "222"},
                                 .listener = [&](const Record& r) { heard.push_back(r); }});
  ASSERT_EQ(network.dialogParams.size(), 1U);
  const auto& [action, params] = network.dialogParams[0];
  EXPECT_EQ(action, "apprequests");
  // The recipients go to the library as one string joined by commas, not as an array.
  EXPECT_EQ(params["to"], "111,222");
  // The caller's data is sent as encoded text, with the game's version added by the experience.
  EXPECT_EQ(record::decode(params["data"].get<std::string>()),
            (Record{{"requestType", "dare"}, {"version", "1.7.1"}}));
  // The result is an address whose query holds the request id and the recipients; %5B0%5D is "[0]"
  // escaped, so the keys are to[0] and to[1].
  network.answerDialog(
      0, {true, false, std::string("fbconnect://success?request=123&to%5B0%5D=111&to%5B1%5D=222")});
  // One "request" event follows for each recipient, so two here, after the completion that gives
  // their number.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"dialog attempted", "dialog completed", "request", "request"}));
  EXPECT_EQ(events[1]["num"], 2);
  EXPECT_EQ(events[1]["type"], "dare");
  ASSERT_EQ(heard.size(), 1U);
  EXPECT_EQ(heard[0],
            (Record{{"response", Record{{"request", "123"}, {"to", Record::array({"111", "222"})}}}}));

  // Sent to nobody: nothing more is said.
  events.clear();
  experience->showRequestDialog(
      {.title = "t", .message = "m", .listener = [&](const Record& r) { heard.push_back(r); }});
  network.answerDialog(1, {true, false, std::string("fbconnect://success?request=124")});
  // Without a recipient in the address there is no completion event, and the listener is not
  // called: its count stays at the 1 from before.
  EXPECT_EQ(names(), std::vector<std::string>{"dialog attempted"});
  EXPECT_EQ(heard.size(), 1U);
}

TEST_F(FacebookExperienceTest, AFeedPostCountsOnlyWithAPostId) {
  logIn();
  // Both answers are successes to the library. The post id alone tells a real post from a dialog
  // that ended without one.
  for (const auto& [response, posted] : std::vector<std::pair<std::string, bool>>{
           {"fbconnect://success?post_id=77_88", true}, {"fbconnect://success", false}}) {
    SCOPED_TRACE(response);
    events.clear();
    std::vector<bool> heard;
    experience->showFeedDialog(
        {.type = "Promotion", .value = "novice", .listener = [&](bool p) { heard.push_back(p); }});
    const auto& params = network.dialogParams.back().second;
    EXPECT_EQ(params["caption"], "loops");
    EXPECT_EQ(params["link"], "http://zarnick.invalid/get");
    EXPECT_EQ(params["actions"], "[{'name':'Play Now', 'link':'http://zarnick.invalid/get'}]");
    // The scripted network keeps the dialogs of both cases, so the last index is the one just
    // opened.
    network.answerDialog(network.dialogs.size() - 1, {true, false, response});
    EXPECT_EQ(heard, std::vector<bool>{posted});
    ASSERT_EQ(events.size(), 2U);
    // The phase is "completed" in both cases; a missing post id shows only in isError, which is
    // the opposite of what the listener hears.
    EXPECT_EQ(events[1], (Record{{"name", "facebook"},
                                 {"event", "feed"},
                                 {"phase", "completed"},
                                 {"isError", !posted},
                                 {"type", "Promotion"},
                                 {"value", "novice"}}));
  }
}

TEST_F(FacebookExperienceTest, OfflineTheLoginFailsAtOnceAndTheAlertFollows) {
  networkUp = false;
  // Pumps until the loss is noticed, since changing the flag alone does not tell networking about
  // it.
  ASSERT_TRUE(rt.pumpUntil([&] { return !networking.isNetworkAvailable(true); }));
  bool failed = false;
  experience->login({std::vector<std::string>{"public_profile"}, {}, [&] { failed = true; }});
  // The failure callback has already run when login returns, but the alert waits for its delay, so
  // it is still missing on the next line.
  EXPECT_TRUE(failed);
  EXPECT_TRUE(systemAlerts.empty());
  // 50 ms past the delay, so the timer has surely come due.
  rt.advance(FacebookExperience::kNoNetworkAlertDelayMs + 50);
  EXPECT_EQ(systemAlerts.size(), 1U);
  // Unlike the login, an offline feed dialog tells its caller nothing; it only raises the second
  // alert.
  experience->showFeedDialog({.listener = [&](bool) { ADD_FAILURE() << "no listener offline"; }});
  rt.advance(FacebookExperience::kNoNetworkAlertDelayMs + 50);
  EXPECT_EQ(systemAlerts.size(), 2U);
  EXPECT_TRUE(events.empty());
  // The check comes before the library is touched: neither the login nor the dialog reached it.
  EXPECT_TRUE(network.logins.empty());
  EXPECT_TRUE(network.dialogs.empty());
}

TEST_F(FacebookExperienceTest, TheInviteConversionIsCountedOnlyOnTheFirstLaunch) {
  logIn();
  std::vector<std::string> heard;
  experience->loadApprequests([&](const std::string& r) { heard.push_back(r); });
  ASSERT_EQ(network.requests.back().path, "me/apprequests");
  // One received request on a first launch counts as a player won by an invite, hence the
  // "conversion" event.
  network.answerLastRequest({false, R"({"data":[{"id":"5"}]})"});
  EXPECT_EQ(names(), std::vector<std::string>{"conversion"});
  EXPECT_EQ(heard.size(), 1U);

  // The same storage makes this the second launch. The session has to be opened again, because the
  // manager is new.
  launch();
  logIn();
  experience->loadApprequests([&](const std::string& r) { heard.push_back(r); });
  network.answerLastRequest({false, R"({"data":[{"id":"6"}]})"});
  EXPECT_TRUE(events.empty()) << "a second launch is no conversion";
  // The listener gets the requests on both launches; only the conversion event depends on the
  // launch.
  EXPECT_EQ(heard.size(), 2U);

  // A request is deleted by its own id as the path, with no "me/" before it.
  experience->deleteApprequest("6");
  EXPECT_EQ(network.requests.back().path, "/6");
  EXPECT_EQ(network.requests.back().method, "DELETE");
}

TEST_F(FacebookExperienceTest, TheFanPageOpensTheAppWhereThereIsOneElseTheWebPage) {
  std::vector<std::string> asked;
  // The callback is the attempt to open the network's app, and its result says whether that
  // worked. It must not be asked at all before the launch for iOS below.
  experience->openFanPage([&](const std::string& url) {
    asked.push_back(url);
    return true;
  });
  EXPECT_TRUE(asked.empty()) << "only one platform has the network's app";
  EXPECT_EQ(opener.opened, std::vector<std::string>{"http://127.0.0.1:8765/redirect/facebook.html"});
  launch(true);
  experience->openFanPage([&](const std::string& url) {
    asked.push_back(url);
    return true;
  });
  // The app's address is built from the page id given to initialize. The callback returned true,
  // so the web page is not opened as well and the opener's count stays at 1.
  EXPECT_EQ(asked, std::vector<std::string>{"fb://profile/200000000000002"});
  EXPECT_EQ(opener.opened.size(), 1U);
  // The app could not be opened, so the web page is used after all and the count rises to 2.
  experience->openFanPage([](const std::string&) { return false; });
  EXPECT_EQ(opener.opened.size(), 2U);
}

}  // namespace
}  // namespace zarnick
