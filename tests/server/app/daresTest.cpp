// Dares between two friends, each on an install of their own (two documents folders, two social
// accounts of the graph stand-in) on the local backend: the dare sent from one install's time-trial
// results through the request dialog's window arrives on the other as a received dare, is beaten there
// in a round, and the beat is shown with its reward once; the redare from the beaten window goes back
// to the first friend, who finds it on a new install.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/servedConfig.hpp"
#include "online/desktopSocialNetwork.hpp"
#include "play/timePlay.hpp"
#include "server/app/gameInstall.hpp"
#include "support/httpServer.hpp"

namespace zarnick::testkit {
namespace {

using play::TimePlayScene;
using PlayState = TimePlayScene::PlayState;

// Frames of the manual clock alone until done (at most `ms` of game time), for what the game's timers
// decide without the network.
bool framesUntil(TestApp& t, const std::function<bool()>& done, double ms = 10000) {
  for (double passed = 0; !done() && passed < ms; passed += platform::Runtime::kFrameMs)
    t.advance(platform::Runtime::kFrameMs);
  return done();
}

std::filesystem::path shots() {
  const std::filesystem::path dir = std::filesystem::path(ZARNICK_BINARY_DIR) / "screenshots";
  std::filesystem::create_directories(dir);
  return dir;
}

platform::Point centreOf(const platform::DisplayObject& object) {
  const platform::Bounds b = object.contentBounds();
  return {(b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2};
}

// A player of one install: the rewards served, the time trial's one-time windows seen.
struct Player {
  explicit Player(const std::string& social) : install(social) {
    TestApp& t = install.t;
    EXPECT_TRUE(
        serveConfig(t, configServer,
                    Record{{"coins", Record{{"rewards", Record{{"dare", 1}, {"beat", 5}, {"post", 0}}}}}}));
    t.app().stats().logEvent("UI Explain Time Mode Popup Displayed");
    t.app().stats().logEvent("UI Change Username Popup Displayed");
    t.app().iap().setItemValue("energy", 5);
  }
  TestApp& t() { return install.t; }
  TimePlayScene& scene() { return dynamic_cast<TimePlayScene&>(*t().scenes().scene(TimePlayScene::kName)); }
  ui::WindowObject* window() { return t().app().kit().windows.top(); }
  online::DesktopSocialNetwork& social() {
    return dynamic_cast<online::DesktopSocialNetwork&>(*t().app().online().socialLayers.network);
  }
  double coins() { return t().app().iap().getItemValue("coin").value_or(-1); }
  std::vector<online::DareRef> dares(const Record& filter) {
    return t().app().online().daresManager.getMatchingDares(filter);
  }

  void tapOn(const platform::DisplayObject* object) {
    ASSERT_NE(object, nullptr);
    const platform::Point at = centreOf(*object);
    t().tap(at.x, at.y);
  }
  // Waits for a window that shows `text` on top and for its buttons to take taps.
  ui::WindowObject* awaitWindow(const std::string& text) {
    const bool up = frameUntil(t(), [&] {
      return window() != nullptr && !window()->isClosing() && window()->isActive() && shows(*window(), text);
    });
    EXPECT_TRUE(up) << "no window showing \"" << text << "\"";
    return up ? window() : nullptr;
  }

  // A 4x4 round entered as the size selection enters it (the open dares shown first, when there are),
  // running until the board is in play.
  void startRound() {
    ASSERT_TRUE(t().open(TimePlayScene::kName, Record{{"timeModeID", "s_4"}, {"showDares", true}}));
  }
  void awaitPlay() {
    ASSERT_TRUE(framesUntil(t(), [this] { return scene().playState() == PlayState::playing; }));
    t().advance(1000);  // the board turns ready
  }
  // Draws the loop of the puzzle on the board in one touch, then waits for the next puzzle.
  void solve() {
    const auto& stored = scene().storedPuzzle();
    ASSERT_TRUE(stored && stored->solution);
    puzzle::PuzzleBoard& board = *scene().board();
    int x = stored->solution->x, y = stored->solution->y;
    std::vector<platform::Point> points{board.localToContent(board.pointPosition(x, y))};
    for (char step : stored->solution->path) {
      x += step == 'r' ? 1 : step == 'l' ? -1 : 0;
      y += step == 'd' ? 1 : step == 'u' ? -1 : 0;
      points.push_back(board.localToContent(board.pointPosition(x, y)));
    }
    t().drag(points);
    ASSERT_EQ(scene().playState(), PlayState::solved);
    ASSERT_TRUE(framesUntil(t(), [this] { return scene().playState() == PlayState::playing; }));
    t().advance(1000);
  }
  // Runs the clock out and waits until the results take taps.
  void runOut() {
    t().advance(scene().timeLeft() * 1000 + 2 * platform::Runtime::kFrameMs);
    ASSERT_TRUE(framesUntil(t(), [this] { return scene().playState() == PlayState::ended; }));
  }

  // The requests waiting for this player on the graph, seen through a session of its own.
  std::size_t waitingRequests() {
    const std::string base = social().baseUrl();
    std::optional<platform::HttpResponse> got;
    const auto ask = [&](const std::string& url) {
      got.reset();
      t().runtime().http().send({.url = url}, [&got](const platform::HttpResponse& r) { got = r; });
      EXPECT_TRUE(frameUntil(t(), [&got] { return got.has_value(); }));
      return got ? record::decode(got->body) : Record();
    };
    const std::string token = record::text(
        ask(base + "/oauth/access_token?client_id=" + t().app().info().facebookAppID), "access_token");
    const Record list = record::get(ask(base + "/me/apprequests?access_token=" + token), "data");
    EXPECT_TRUE(list.is_array());
    return list.size();
  }

  HttpServer configServer;
  Install install;
};

TEST(Dares, ADareSentFromOneInstallsResultsIsBeatenOnTheFriendsInstallAndItsBeatShownOnce) {
  ASSERT_FALSE(graphUrl().empty()) << "the fixture starts the graph stand-in";
  int dareScore = 0;
  {
    // Chiara and Ben: accounts of their own, which the other whole-game tests do not play.
    Player chiara(graphUrl() + "/as/1003");
    chiara.install.sync();
    ASSERT_EQ(record::text(chiara.t().app().online().userInfoManager.get(), "facebookID"), "1003");

    chiara.startRound();
    chiara.awaitPlay();
    chiara.solve();
    chiara.runOut();
    dareScore = chiara.scene().roundScore();
    ASSERT_GT(dareScore, 0);

    // "dare friends": the request dialog's window lists her friends; she picks Ben and sends.
    chiara.tapOn(chiara.scene().dareButton());
    ASSERT_NE(chiara.awaitWindow("I just scored " + std::to_string(dareScore) + " points on 4x4 puzzles"),
              nullptr);
    const auto& pickers = chiara.social().friendPickers();
    ASSERT_EQ(pickers.size(), 5U);
    EXPECT_EQ(pickers[1]->label(), "[  ] Ben Okafor");
    const double coinsBefore = chiara.coins();
    chiara.tapOn(pickers[1].get());
    EXPECT_EQ(pickers[1]->label(), "[x] Ben Okafor");
    EXPECT_TRUE(chiara.t().screenshot(shots() / "dareRequestDialog-iphone-640x1136.png"));
    chiara.tapOn(chiara.window()->buttons().at(0).get());
    ASSERT_TRUE(
        frameUntil(chiara.t(), [&] { return says(chiara.t(), "you dared a friend to beat your score"); }));
    EXPECT_TRUE(says(chiara.t(), "you dared a friend to beat your score - here is a free coin!"));
    EXPECT_EQ(chiara.coins(), coinsBefore + 1);
    const auto issued = chiara.dares({{"direction", "issued"}});
    ASSERT_EQ(issued.size(), 1U);
    EXPECT_EQ(record::text(record::get(*issued[0], "party"), "id"), "1002");
    EXPECT_EQ(record::get(*issued[0], "hasDareBeenDisplayed"), true);
  }

  int redareScore = 0;
  {
    Player ben(graphUrl() + "/as/1002");
    ben.install.sync();
    ASSERT_EQ(record::text(ben.t().app().online().userInfoManager.get(), "facebookID"), "1002");

    // The login brought Chiara's dare in: it waits at home in the window of new dares, her name in
    // lower case cut to 16 bytes.
    ui::WindowObject* dared = ben.awaitWindow("you've been dared!");
    ASSERT_NE(dared, nullptr);
    EXPECT_TRUE(shows(*dared, "chiara montgomer... - " + std::to_string(dareScore) + " points"));
    EXPECT_TRUE(ben.t().screenshot(shots() / "daresNewWindow-iphone-640x1136.png"));
    auto received = ben.dares({{"direction", "received"}});
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(record::get(*received[0], "party"),
              (Record{{"id", "1003"}, {"name", "Chiara Montgomery-Åberg"}}));
    EXPECT_EQ(record::get(record::get(*received[0], "info"), "score"), dareScore);
    ben.tapOn(dared->buttons().at(0).get());  // "accept"
    ASSERT_TRUE(frameUntil(ben.t(), [&] { return !ben.t().app().kit().windows.isWindowOpen(); }));

    // Before the round, the open dares of the size; then two solves beat her one.
    ben.startRound();
    ui::WindowObject* before = ben.awaitWindow("try beating these dares!");
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(ben.t().screenshot(shots() / "daresPlayWindow-iphone-640x1136.png"));
    ben.tapOn(before->buttons().at(0).get());
    ben.awaitPlay();
    ben.solve();
    ben.solve();
    ben.runOut();
    ASSERT_GT(ben.scene().roundScore(), dareScore);

    ui::WindowObject* beaten = ben.awaitWindow("you beat a dare!");
    ASSERT_NE(beaten, nullptr);
    const double coinsAtBeat = ben.coins();
    ASSERT_TRUE(
        frameUntil(ben.t(), [&] { return says(ben.t(), "for beating a dare, you earned 5 free coins!"); }));
    EXPECT_EQ(ben.coins(), coinsAtBeat + 5);
    EXPECT_TRUE(ben.t().screenshot(shots() / "daresBeatenWindow-iphone-640x1136.png"));
    received = ben.dares({{"direction", "received"}});
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(record::get(*received[0], "hasBeenBeaten"), true);
    EXPECT_EQ(record::get(*received[0], "hasBeatBeenDisplayed"), true);

    // "redare": the request dialog with Chiara ticked sends Ben's round back to her.
    ben.tapOn(beaten->buttons().at(1).get());
    redareScore = ben.scene().roundScore();
    ASSERT_NE(ben.awaitWindow("I just scored " + std::to_string(redareScore) + " points"), nullptr);
    const auto& pickers = ben.social().friendPickers();
    ASSERT_EQ(pickers.size(), 5U);
    EXPECT_EQ(pickers[1]->label(), "[x] Chiara Montgomery-Åberg") << "the friend whose dare was beaten";
    ben.tapOn(ben.window()->buttons().at(0).get());
    ASSERT_TRUE(frameUntil(ben.t(), [&] { return says(ben.t(), "you dared a friend to beat your score"); }));
    ASSERT_TRUE(frameUntil(ben.t(), [&] { return ben.window() == beaten; }));
    ben.tapOn(beaten->closeButton());
    ASSERT_TRUE(frameUntil(ben.t(), [&] { return !ben.t().app().kit().windows.isWindowOpen(); }));

    // A second look: another round beating the dare again, and the requests loaded once more, show
    // nothing and pay nothing.
    ASSERT_TRUE(ben.t().open(ui::scenes::home));
    ben.t().app().online().daresExperience.loadNewDares();
    ben.t().advance(3000);
    ben.startRound();
    ben.awaitPlay();
    ben.solve();
    ben.solve();
    ben.runOut();
    const double coinsAfter = ben.coins();
    ben.t().advance(3000);
    EXPECT_FALSE(ben.t().app().kit().windows.isWindowOpen()) << "no second beaten window";
    EXPECT_EQ(ben.coins(), coinsAfter);
    EXPECT_EQ(ben.dares({{"direction", "received"}}).size(), 1U);
    EXPECT_EQ(ben.waitingRequests(), 0U) << "the request was deleted on the social network once taken in";
  }

  // Chiara, on a new install, gets Ben's dare back.
  Player again(graphUrl() + "/as/1003");
  again.install.sync();
  ui::WindowObject* back = again.awaitWindow("you've been dared!");
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(shows(*back, "ben okafor - " + std::to_string(redareScore) + " points"));
}

}  // namespace
}  // namespace zarnick::testkit
