// Invitations: the count per friend in "invites.txt", the reward for each friend within the limit,
// and the banner of each kind of batch; end to end through the request dialog.
#include "online/invites.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/appConfigDefaults.hpp"
#include "scriptedSocialNetwork.hpp"
#include "support/testRuntime.hpp"

namespace zarnick {
namespace {

using online::Invites;
using testkit::ScriptedNetwork;

// Sends invitations through a real FacebookManager and FacebookExperience on top of the scripted
// network, and records the credits and banners that Invites produces. configure() rebuilds the
// configuration and Invites for a given reward and limit. One test feeds batches of friends
// straight to countInvited(); the other goes through the request dialog and its answer address.
// The counts are checked in the saved file.
struct InvitesTest : ::testing::Test {
  testkit::TestRuntime rt;
  core::Logger logger{rt.log().log()};
  core::Storage storage{rt.files(), logger};
  core::Networking networking{rt.timers(), logger, nullptr,
                              [](const std::string&, int, int) { return true; }};
  platform::Random random{9};
  ScriptedNetwork network;
  core::Stats stats{rt.bus(), rt.clock(), storage, logger};
  struct NoOpener : platform::UrlOpener {
    bool open(const std::string&) override { return true; }
  } opener;
  online::FacebookManager facebook{{network, storage, networking, rt.bus(), random, logger, {}}};
  online::FacebookExperience experience{{facebook, networking, stats, rt.bus(), rt.timers(), opener, {}, {}}};
  std::unique_ptr<core::AppConfig> appConfig;
  std::vector<economy::ConsumeItemParams> credits;
  std::vector<std::string> banners;
  std::unique_ptr<Invites> invites;

  void SetUp() override {
    storage.initialize(Record{{"version", "1.7.1"}, {"salt", "s"}});
    networking.initialize({});
    ASSERT_TRUE(rt.pumpUntil([&] { return networking.isNetworkAvailable(); }));
    online::FacebookParams p;
    p.facebookAppID = "1";
    p.allowPublicActions = true;
    facebook.initialize(p);
    experience.initialize({});
    configure(5);
  }
  void configure(double reward, double maxPerFriend = 2) {
    // Invites was built on the current appConfig, so it has to go before that object is replaced
    // below.
    invites.reset();
    std::filesystem::remove(rt.documents() / "app_config.txt");  // the last configuration kept
    Record defaults = core::appConfigDefaults("x@y.invalid");
    defaults["coins"]["rewards"]["invite"] = reward;
    defaults["invites"]["maxPerFriend"] = maxPerFriend;
    appConfig = std::make_unique<core::AppConfig>(
        core::AppConfigServices{rt.timers(), rt.bus(), rt.runtime().http(), rt.clock(), storage, logger},
        defaults);
    // The built-in configuration in force; no document server is given, so its download fails at once.
    appConfig->initialize(Record{{"version", "1.7.1"}, {"maxRetries", 0}});
    // Lets the download attempt end before Invites is built on the configuration.
    rt.pumpUntil([this] { return rt.runtime().http().inFlight() == 0; });
    invites = std::make_unique<Invites>(
        online::InvitesServices{experience, *appConfig, storage,
                                [this](const economy::ConsumeItemParams& c) { credits.push_back(c); },
                                [this](ui::AlertOptions a) { banners.push_back(a.message); }});
    invites->initialize({});
  }
  // Reads the file anew on each call, so it shows what was saved and not what Invites holds in
  // memory.
  Record counts() { return storage.load({.filename = Invites::kFileName}).value; }
};

// One batch of invited friends with the counts before and after. The stored key is "fb" followed
// by the friend's id.
struct BatchCase {
  const char* name;
  double reward;
  Record before;
  std::vector<std::string> to;
  Record after;
  std::optional<double> credited;  // none: no credit at all
  std::optional<std::string> banner;
};

// The limit is 2 per friend: going from 0 to 1 or from 1 to 2 earns the reward, going from 2 to 3
// is counted but earns nothing. With a reward of 5, two new friends and one already at 2 give 2 x
// 5 = 10 coins.
TEST_F(InvitesTest, EachBatchIsCountedAndRewardedWithinTheLimit) {
  const std::vector<BatchCase> cases = {
      {"a new friend",
       5,
       Record::object(),
       {"111"},
       Record{{"fb111", 1}},
       -5,
       "you've just earned 5 free coins"},
      {"one coin", 1, Record::object(), {"111"}, Record{{"fb111", 1}}, -1, "you've just earned a free coin"},
      {"the second invitation still counts",
       5,
       Record{{"fb111", 1}},
       {"111"},
       Record{{"fb111", 2}},
       -5,
       "you've just earned 5 free coins"},
      {"two new and one invited twice",
       5,
       Record{{"fb333", 2}},
       {"111", "222", "333"},
       Record{{"fb111", 1}, {"fb222", 1}, {"fb333", 3}},
       -10,
       "you've just earned 10 free coins (you had already invited some of the friends you picked)"},
      {"one friend too often",
       5,
       Record{{"fb333", 2}},
       {"333"},
       Record{{"fb333", 3}},
       0,
       "you've invited that friend already - try inviting other friends"},
      {"several friends too often",
       5,
       Record{{"fb1", 2}, {"fb2", 4}},
       {"1", "2"},
       Record{{"fb1", 3}, {"fb2", 5}},
       0,
       "you've invited those friends already -  try inviting other friends"},
      {"no reward configured",
       0,
       Record::object(),
       {"111", "222"},
       Record{{"fb111", 1}, {"fb222", 1}},
       std::nullopt,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    configure(c.reward);
    // The counts are replaced after configure() has made Invites, so the cases rely on
    // countInvited() reading them from storage when it is called.
    std::filesystem::remove(rt.documents() / Invites::kFileName);
    if (!c.before.empty())
      storage.save({.filename = Invites::kFileName, .data = c.before});
    credits.clear();
    banners.clear();
    invites->countInvited(c.to);
    EXPECT_EQ(counts(), c.after);
    // A batch wholly over the limit still makes one credit, of 0; only a reward of 0 makes none.
    if (c.credited) {
      ASSERT_EQ(credits.size(), 1U);
      EXPECT_EQ(credits[0].itemID, "coin");
      // Credits go through the consume call, so earned coins are negative: 10 coins earned is -10.
      EXPECT_EQ(credits[0].value, *c.credited);
      EXPECT_EQ(credits[0].reason, "earn");
    } else {
      EXPECT_TRUE(credits.empty());
    }
    EXPECT_EQ(banners, c.banner ? std::vector<std::string>{*c.banner} : std::vector<std::string>{});
  }
}

TEST_F(InvitesTest, TheDialogsRecipientsAreCountedAndAFailedDialogCountsNothing) {
  facebook.login({std::vector<std::string>{"public_profile"}, {}, {}});
  network.answerLastLogin(ScriptedNetwork::opened());
  // Answers the profile fetch that follows the login, so no request is left open before the
  // dialog.
  network.answerLastRequest({false, "{}"});

  invites->inviteFriends();
  ASSERT_EQ(network.dialogParams.size(), 1U);
  EXPECT_EQ(network.dialogParams[0].second["title"], "Invite your friends to play");
  // The data field is a record encoded as a string, so it is decoded before its type is compared.
  EXPECT_EQ(record::decode(network.dialogParams[0].second["data"].get<std::string>())["requestType"],
            "invite");
  // "to%5B0%5D" is "to[0]" in encoded form; its value 111 is counted under "fb111".
  network.answerDialog(0, {true, false, std::string("fbconnect://success?request=9&to%5B0%5D=111")});
  EXPECT_EQ(counts(), (Record{{"fb111", 1}}));
  EXPECT_EQ(credits.size(), 1U);

  invites->inviteFriends();
  network.answerDialog(1, {false, false, std::nullopt});
  invites->inviteFriends();
  // This dialog succeeds but names no recipient, so it adds no count and no credit either.
  network.answerDialog(2, {true, false, std::string("fbconnect://success?request=10")});
  // Still 1 after three dialogs: only the first one brought back a recipient.
  EXPECT_EQ(counts(), (Record{{"fb111", 1}}));
  EXPECT_EQ(credits.size(), 1U);
}

}  // namespace
}  // namespace zarnick
