// The dare windows and rewards: the notice and coins of a dare sent, the beaten window with its beat
// and post rewards, the listed names, and the open-dares windows with their delete buttons.
#include "online/daresExperience.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/appConfigDefaults.hpp"
#include "online/dareMethods.hpp"
#include "scriptedSocialNetwork.hpp"
#include "ui/kitFixture.hpp"

namespace zarnick {
namespace {

using online::DaresExperience;
using testkit::ScriptedNetwork;

// Mode and subject are the same value, and the last argument is fixed, so dares built here differ
// only in friend, subject and score. The friend's name comes from the id: "1" gives "Friend 1".
Record received(const char* friendId, const char* subject, int score) {
  return online::newDare("received", "timeTrialScore", subject, Record{{"mode", subject}, {"score", score}},
                         Record{{"id", friendId}, {"name", std::string("Friend ") + friendId}},
                         1'800'000'000);
}

// Puts the real dare, Facebook and config objects on top of a scripted network, and records what
// they hand out: coins in credits, messages in banners, tracked events in gameplay. Members are
// built in declaration order and later ones take references to earlier ones, so reordering them
// can bind a service to an object that does not exist yet.
class DaresExperienceTest : public ui::KitTest {
 protected:
  ui::GraphicText graphicText{fonts, textures, t.runtime().log()};
  ui::Windows windows{stage, animation, graphicText, textures, colors, nullptr, geometry};
  // The callback accepts whatever host and port it is given, so availability does not depend on a
  // real connection.
  core::Networking networking{t.timers(), h.logger, nullptr,
                              [](const std::string&, int, int) { return true; }};
  ScriptedNetwork network;
  core::Stats stats{t.bus(), t.clock(), h.storage, h.logger};
  struct NoOpener : platform::UrlOpener {
    bool open(const std::string&) override { return true; }
  } opener;
  online::FacebookManager facebook{{network, h.storage, networking, t.bus(), random, h.logger, {}}};
  online::FacebookExperience experience{{facebook, networking, stats, t.bus(), t.timers(), opener, {}, {}}};
  // These three are rebuilt by configure(). dareUi refers to dares and appConfig, and dares refers
  // to appConfig, so declaring them in this order also destroys the users before what they use.
  std::unique_ptr<core::AppConfig> appConfig;
  std::unique_ptr<online::DaresManager> dares;
  std::unique_ptr<DaresExperience> dareUi;
  // Coins are granted as a consumption with a negative value; the sign is flipped when recorded,
  // so a gift of 4 appears here as 4.
  std::vector<double> credits;
  std::vector<std::string> banners;
  int errorBanners = 0;
  // Read through a callback each time the dare windows ask, so a test changes scene by plain
  // assignment.
  std::string scene = "home";
  std::vector<std::string> gameplay;
  platform::Subscription listening =
      t.bus().onEach("gameplay", [this](const Record& e) { gameplay.push_back(e["event"]); });

  // The order matters: the network has to be available before the login, and the scripted login
  // and the request that follows it are answered before any dare object is built. Tests that need
  // rewards call configure() again with their own amounts.
  void SetUp() override {
    KitTest::SetUp();
    h.storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}, {"secure", true}});
    networking.initialize({});
    ASSERT_TRUE(t.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    online::FacebookParams p;
    p.facebookAppID = "1";
    p.allowPublicActions = true;
    facebook.initialize(p);
    experience.initialize({});
    facebook.login({std::vector<std::string>{"public_profile"}, {}, {}});
    network.answerLastLogin(ScriptedNetwork::opened());
    network.answerLastRequest({false, "{}"});
    configure(0, 0, 0);
  }
  // Rebuilds the config and both dare objects with the given coin rewards. The users are dropped
  // first because the old AppConfig is destroyed when the new one is assigned, and nothing may
  // still refer to it then.
  void configure(double dare, double beat, double post) {
    dareUi.reset();
    dares.reset();
    // Removed so that the new config starts from the defaults set below and not from a file left
    // by an earlier call.
    std::filesystem::remove(t.documents() / "app_config.txt");
    Record defaults = core::appConfigDefaults("x@y.invalid");
    defaults["coins"]["rewards"]["dare"] = dare;
    defaults["coins"]["rewards"]["beat"] = beat;
    defaults["coins"]["rewards"]["post"] = post;
    appConfig = std::make_unique<core::AppConfig>(
        core::AppConfigServices{t.timers(), t.bus(), t.runtime().http(), t.clock(), h.storage, h.logger},
        defaults);
    appConfig->initialize(Record{{"version", "1.7.1"}, {"maxRetries", 0}});
    // Lets the config's requests finish before the dare objects start reading from it.
    t.pumpUntil([this] { return t.runtime().http().inFlight() == 0; });
    dares = std::make_unique<online::DaresManager>(
        online::DaresServices{h.storage, t.bus(), t.clock(), *appConfig, experience, nullptr, {}, h.logger});
    dares->initialize({{"s_4", "s_5", "s_6"}, {}, "1.7.1", "d", false});
    dareUi = std::make_unique<DaresExperience>(online::DaresExperienceServices{
        *dares, experience, *appConfig, windows, [this](ui::AlertOptions a) { banners.push_back(a.message); },
        [this] { ++errorBanners; }, stage, colors, nullptr, t.timers(), t.bus(), t.clock(),
        [this](const economy::ConsumeItemParams& c) { credits.push_back(-c.value); },
        [this] { return scene; }});
    dareUi->initialize({"http://zarnick.invalid/get"});
  }
  // Taps at the object's own origin, converted to content coordinates, so the press takes the same
  // route as a user's touch.
  void press(const platform::DisplayObject& object) {
    const auto p = object.localToContent({0, 0});
    tap(p.x, p.y);
  }
};

TEST_F(DaresExperienceTest, TheNoticeOfADareSentSaysWhatWentOutAndPaysForNewFriendsOnly) {
  // Each case is the number of dares that went out, the number of friends picked, the coins per
  // dare and the text. The coins are multiplied by the first number: 2 sent at 2 each gives 4.
  // Nothing sent, or a reward of 0, leaves the coins out.
  const std::vector<std::tuple<std::size_t, std::size_t, double, std::string>> cases = {
      {2, 3, 2,
       "you dared 2 friends to beat your score (you already sent better dares to some of the friends you "
       "picked) - "
       "here are 4 free coins!"},
      {0, 1, 2, "you sent a better dare to that friend already - try daring other friends!"},
      {0, 3, 2, "you sent better dares to those friends already - try daring other friends!"},
      {1, 1, 1, "you dared a friend to beat your score - here is a free coin!"},
      {3, 3, 0, "you dared 3 friends to beat your score"},
  };
  for (const auto& [n, m, reward, text] : cases)
    EXPECT_EQ(DaresExperience::sentNotice(n, m, reward), text);

  // Through the dialog: one of three friends already holds this dare.
  configure(2, 0, 0);
  const Record info{{"mode", "s_6"}, {"score", 40}};
  dareUi->dareFriends({.subject = "s_6", .info = info});
  ASSERT_EQ(network.dialogParams.size(), 1U);
  EXPECT_EQ(network.dialogParams[0].second["message"],
            "I just scored 40 points on 6x6 puzzles.  I dare you to beat me!");
  // Names friend 3 alone, which earns 2 coins. The second answer names friends 1, 2 and 3 with the
  // same score, so just two dares are new and 2 x 2 = 4 coins follow.
  network.answerDialog(0, {true, false, std::string("fbconnect://success?request=4&to%5B0%5D=3")});
  dareUi->dareFriends({.subject = "s_6", .info = info});
  network.answerDialog(
      1, {true, false, std::string("fbconnect://success?request=5&to%5B0%5D=1&to%5B1%5D=2&to%5B2%5D=3")});
  EXPECT_EQ(credits, (std::vector<double>{2, 4}));
  ASSERT_EQ(banners.size(), 2U);
  EXPECT_EQ(banners[1], DaresExperience::sentNotice(2, 3, 2));
  // Four matches one event per friend named in the answers (1 + 3), not one per dare paid for (1 +
  // 2).
  EXPECT_EQ(std::ranges::count(gameplay, "Sent"), 4);
  EXPECT_TRUE(dares->getMatchingDares({{"direction", "issued"}, {"hasDareBeenDisplayed", false}}).empty());

  // A round without points is refused before any dialog.
  dareUi->dareFriends({.subject = "s_6", .info = Record{{"mode", "s_6"}, {"score", 0}}});
  EXPECT_EQ(network.dialogParams.size(), 2U);
  EXPECT_EQ(windows.openCount(), 1U);
}

TEST_F(DaresExperienceTest, ABeatenWindowPaysForEachDareOnceAndForOnePost) {
  configure(0, 5, 10);
  // Against the score of 50 used below, 10, 20 and 30 are beaten and 90 is not, so the payment is
  // 3 x 5 = 15.
  dares->merge({received("1", "s_5", 10), received("2", "s_5", 20), received("3", "s_5", 30),
                received("4", "s_5", 90)},
               "sync");
  t.advance(1000);
  // Cleared in a loop, so that the window examined later is the beaten one however many were open.
  while (windows.top() != nullptr) {  // the "new" window of that intake
    windows.hideTop();
    t.advance(1000);
  }
  bool completed = false;
  dareUi->showBeatenDaresInWindow({.subject = "s_5",
                                   .info = Record{{"mode", "s_5"}, {"score", 50}},
                                   .onComplete = [&] { completed = true; }});
  EXPECT_EQ(std::ranges::count(gameplay, "Beaten"), 3);
  // The window is already up at 500 but the coins are not yet paid; by 1100 they have arrived as a
  // single credit of 15, not three of 5.
  t.advance(500);
  ASSERT_NE(dareUi->window(), nullptr);
  EXPECT_TRUE(credits.empty());
  t.advance(600);
  EXPECT_EQ(credits, std::vector<double>{15});
  EXPECT_EQ(banners.back(), "for beating 3 dares, you earned 15 free coins!");

  // Two posts from the window: one reward.
  auto* window = dareUi->window();
  for (int i = 0; i < 2; ++i) {
    press(*window->buttons()[0]);
    t.advance(100);
    ASSERT_EQ(network.dialogParams.back().second["description"],
              "I just beat 3 dares from friends on 5x5 puzzles!  Download and play for free at "
              "http://zarnick.invalid/get!");
    // Answers the newest dialog, since each press opens another one.
    network.answerDialog(network.dialogs.size() - 1,
                         {true, false, std::string("fbconnect://success?post_id=1")});
  }
  EXPECT_EQ(credits, (std::vector<double>{15, 10}));
  EXPECT_EQ(banners[banners.size() - 2], "you've just earned 10 free coins");
  EXPECT_EQ(banners.back(), "thanks for posting!");
  windows.hideTop();
  t.advance(1000);
  EXPECT_TRUE(completed);

  // Marked: the next round lists nothing and completes at once.
  bool again = false;
  // A score of 60 would beat the same three dares again, and 90 still stands. With nothing to
  // list, onComplete runs inside the call, which is why no time is advanced before the check.
  dareUi->showBeatenDaresInWindow({.subject = "s_5",
                                   .info = Record{{"mode", "s_5"}, {"score", 60}},
                                   .onComplete = [&] { again = true; }});
  EXPECT_TRUE(again);
  EXPECT_EQ(credits.size(), 2U);
}

TEST_F(DaresExperienceTest, NamesAreListedInLowerCaseAndCutAtACharacterBoundary) {
  EXPECT_EQ(DaresExperience::listedName("Ada Lovelace"), "ada lovelace");
  // Sixteen bytes is the longest name kept whole. The next one has 17, so its first 16 stay and
  // "..." is added after them.
  EXPECT_EQ(DaresExperience::listedName("Exactly16Bytes!!"), "exactly16bytes!!");
  EXPECT_EQ(DaresExperience::listedName("Seventeen bytes!!"), "seventeen bytes!...");
  // "é" takes bytes 15 and 16: the cut goes before it.
  EXPECT_EQ(DaresExperience::listedName("Fifteen bytes! \xC3\xA9tc"), "fifteen bytes! ...");
}

TEST_F(DaresExperienceTest, TheNewWindowWaitsOutTheRoundAndADeletedDareLeavesTheCount) {
  // During this scene the new dare is counted at once, but its window is held back.
  scene = "gameplayTime";
  dares->merge({received("1", "s_4", 10)}, "apprequest");
  t.advance(500);
  EXPECT_EQ(windows.openCount(), 0U);
  EXPECT_EQ(dareUi->getNumUnbeatenDares(), 1);

  scene = "home";
  dareUi->showUnbeatenDaresInWindow({.style = "play", .type = "timeTrialScore", .subject = "s_4"});
  t.advance(1000);
  ASSERT_EQ(windows.openCount(), 1U);
  windows.hideTop();
  t.advance(1000);
  // Displayed now: the "info" window offers "(delete)".
  dareUi->showUnbeatenDaresInWindow({});
  t.advance(1000);
  ASSERT_NE(dareUi->window(), nullptr);
  platform::Button* remove = nullptr;
  // A std::function, because the lambda has to call itself to walk nested groups. With one dare
  // listed there is one "(delete)" button to find.
  std::function<void(platform::DisplayObject&)> find = [&](platform::DisplayObject& o) {
    if (auto* b = dynamic_cast<platform::Button*>(&o); b != nullptr && b->label() == "(delete)")
      remove = b;
    if (auto* g = dynamic_cast<platform::Group*>(&o))
      for (const auto& child : g->children())
        find(*child);
  };
  find(*dareUi->window());
  ASSERT_NE(remove, nullptr);
  press(*remove);
  // The same button switches its label and stays in place, so the pointer can be pressed again to
  // undo the deletion; the count goes 1, 0, 1.
  EXPECT_EQ(remove->label(), "(undelete)");
  EXPECT_EQ(dareUi->getNumUnbeatenDares(), 0);
  press(*remove);
  EXPECT_EQ(dareUi->getNumUnbeatenDares(), 1);
  EXPECT_EQ(std::ranges::count(gameplay, "Deleted"), 1);
  EXPECT_EQ(std::ranges::count(gameplay, "Undeleted"), 1);
}

}  // namespace
}  // namespace zarnick
