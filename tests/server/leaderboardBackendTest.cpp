// The weekly leaderboards against the real backend: the game's hash is the one the server's recipe
// checks, a score under another recipe is refused and stays pending, and two players' uploads come
// back in one board with the own best merged once.
#include <gtest/gtest.h>

#include "online/leaderboardHarness.hpp"
#include "platform/digest.hpp"
#include "server/backendHarness.hpp"

namespace zarnick {
namespace {

using testkit::LeaderboardHarness;

std::string uniqueMode() {
  return "t" + platform::toHex(platform::secureRandomBytes(5));
}

struct Player {
  explicit Player(const std::string& mode, const Record& leaderboard = Record::object())
      : h(testkit::backendUrls().at(0), leaderboard) {
    // The server's week ends at its own now: play on the real clock's date.
    h.rt.clock().shiftEpoch(static_cast<double>(std::time(nullptr)) - h.rt.clock().epochSeconds());
    h.modes = {mode};
    h.restart();
    const auto r = h.await([&](auto cb) {
      h.parse.loginWithAuthData(
          {"anonymous", Record{{"id", platform::toHex(platform::secureRandomBytes(16))}}, cb});
    });
    EXPECT_FALSE(r.isError) << r.error;
  }
  void settle() {
    h.rt.pumpUntil([&] { return h.rt.runtime().http().inFlight() == 0; });
  }
  LeaderboardHarness h;
};

TEST(BackendLeaderboards, TheGamesHashWordsAreTheServers) {
  const Record settings = record::decode(testkit::readWhole(ZARNICK_BUILD_SETTINGS_FILE));
  const Record server = record::path(testkit::serverConfig(), {"scoreHash", "words"});
  EXPECT_EQ(online::scoreHashWords(settings), server.get<std::vector<std::string>>());
  EXPECT_EQ(testkit::kTestHashWords, server.get<std::vector<std::string>>());
}

TEST(BackendLeaderboards, ScoresOfTwoPlayersComeBackInOneBoard) {
  const std::string mode = uniqueMode();
  Player ada(mode);
  Player bob(mode);
  ada.h.profile.set(Record{{"screenName", "Ada"}});
  ada.h.boards->registerScore(40, mode);
  ada.h.boards->registerScore(55, mode);
  bob.h.boards->registerScore(70, mode);
  ada.settle();
  bob.settle();
  for (Player* p : {&ada, &bob}) {
    for (const auto& s : p->h.boards->store()[mode]["player"]["scores"]) {
      if (s["points"] != 40) {
        EXPECT_EQ(s["uploaded"], true) << s.dump();
      }
    }
  }
  std::optional<bool> done;
  ada.h.boards->downloadLeaderboard(mode, [&](bool ok) { done = ok; });
  ASSERT_TRUE(ada.h.rt.pumpUntil([&] { return done.has_value(); }));
  ASSERT_TRUE(*done);
  const Record list = ada.h.boards->getLeaderboard(mode);
  ASSERT_EQ(list.size(), 2U) << list.dump();  // ada's best came back in the download: once
  EXPECT_EQ(list[0]["points"], 70);
  EXPECT_EQ(list[0]["displayName"], "Anonymous");
  EXPECT_EQ(list[1]["points"], 55);
  EXPECT_EQ(list[1]["displayName"], "Ada");
}

TEST(BackendLeaderboards, AScoreUnderAnotherRecipeIsRefusedAndStaysPending) {
  const std::string mode = uniqueMode();
  for (const char* recipe : {"hash2", "hash9"}) {
    SCOPED_TRACE(recipe);
    Player p(mode, Record{{"hash", recipe}});
    p.h.boards->registerScore(90, mode);
    p.settle();
    EXPECT_EQ(p.h.scoreEvents.back()["isError"], true);
    EXPECT_EQ(p.h.boards->store()[mode]["player"]["scores"][0]["uploaded"], false);
  }
}

}  // namespace
}  // namespace zarnick
